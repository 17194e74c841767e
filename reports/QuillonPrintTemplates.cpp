#include "QuillonPrintTemplates.h"

#include "TemplateLibraryCheck.h"
#include "base/MathUtils.h"
#include "graphics/LoadFileImage.h"
#include "model/QuillonInvoices.h"
#include "model/QuillonUnit.h"
#include "platform/Folders.h"
#include "treefile/TreeFiler.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QHash>
#include <QSet>
#include <QPagedPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QTextLayout>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <unordered_map>

namespace {

// The loaded library and the module's lists and buffers.
struct TTemplateHost {
  QString Folder;  // set by a test; empty: "Templates/" in the program's library folder
  int PageLimit = 0;  // set by a test; 0: TEMPLATE_MAX_PAGES
  QStringList List;
  bool Listed = false;
  void* Handle = nullptr;
  std::vector<TDetachedObject> Objects;  // the objects loaded for templates, still loaded
  InitializeTemplate_t Initialize = nullptr;
  RenderPage_t Render = nullptr;
  FinalizeTemplate_t Finalize = nullptr;
  TemplateGetInfo_t GetInfo = nullptr;
  InitializeTemplatePart_t InitializePart = nullptr;
  QString Error;
  std::vector<char16_t> Info = std::vector<char16_t>(TEMPLATE_INFO_CAPACITY, 0);

  void Unload() {
    Initialize = nullptr;
    Render = nullptr;
    Finalize = nullptr;
    GetInfo = nullptr;
    InitializePart = nullptr;
    // A library that cannot be unloaded (linked with "-z nodelete", or with unique symbols) stays in memory, once:
    // loading it again finds it there.
    if (Handle)
      dlclose(Handle);
    Handle = nullptr;
    ReleaseUnloadedObjects(Objects);
  }
  // The library stays loaded until the next one or the program's exit.
  ~TTemplateHost() { Unload(); }
};

TTemplateHost& Host() {
  static TTemplateHost host;
  return host;
}

// A text laid out once in a font: its advance width and the glyphs that draw it. Laying text out (shaping) is
// the costly part of drawing it, and pages repeat most of their texts (dates, times, names, tasks).
struct TShapedText {
  int32_t Width = 0;
  qreal Ascent = 0;  // the baseline below the top of the glyph runs
  QList<QGlyphRun> Runs;
  bool Plain = false;  // a text with control characters: the painter lays it out at each draw
};

// A font on a device's resolution with its metrics and the texts laid out in it (on a device of that resolution).
struct TFontEntry {
  QFont Font;
  QFontMetrics Metrics;
  int32_t Ascent = 0;
  QHash<QString, TShapedText> Texts;  // the texts met more than once, laid out
  QSet<QString> Met;                  // the texts met once
  TShapedText Once;                   // the text met last for the first time (drawn by the painter)

  TFontEntry(const QFont& AFont, QPaintDevice* Device)
      : Font(AFont), Metrics(AFont, Device), Ascent(Metrics.ascent()) {}
};

// The texts kept per font; past this the font's texts are laid out afresh. Every thread that draws keeps its own,
// and a page repeats far fewer texts than this.
constexpr qsizetype MaxShapedTexts = 512;

// Each thread that draws keeps fonts of its own: pages are drawn on several threads at once.
std::unordered_map<QString, std::unique_ptr<TFontEntry>>& FontEntries() {
  thread_local std::unordered_map<QString, std::unique_ptr<TFontEntry>> entries;
  return entries;
}

int DeviceDpi(QPaintDevice* Device) {
  return Device ? Device->logicalDpiY() : 0;
}

TFontEntry& FontEntry(const QFont& Font, QPaintDevice* Device) {
  const QString key =
      Font.toString() + u'|' + Font.families().join(u',') + u'|' + QString::number(DeviceDpi(Device));
  std::unique_ptr<TFontEntry>& entry = FontEntries()[key];
  if (!entry)
    entry = std::make_unique<TFontEntry>(Font, Device);
  return *entry;
}

// Texts the painter lays out with rules of their own (line breaks, tabs) are drawn by it as before.
bool NeedsPainterLayout(const QString& Text) {
  for (const QChar c : Text)
    if (c.unicode() < 0x20 || c.unicode() == 0x85 || c.unicode() == 0x2028 || c.unicode() == 0x2029)
      return true;
  return false;
}

// Lays Text out on one line as the painter's drawText does: left to right, the advance of trailing blanks counted.
TShapedText Shape(const TFontEntry& Entry, const QString& Text, QPaintDevice* Device) {
  TShapedText shaped;
  if (NeedsPainterLayout(Text)) {
    shaped.Plain = true;
    shaped.Width = Entry.Metrics.horizontalAdvance(Text);
    return shaped;
  }
  QTextLayout layout(Text, Entry.Font, Device);
  QTextOption option;
  option.setTextDirection(Qt::LeftToRight);
  option.setWrapMode(QTextOption::NoWrap);
  option.setFlags(QTextOption::IncludeTrailingSpaces);
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  layout.endLayout();
  if (!line.isValid())
    return shaped;
  shaped.Width = static_cast<int32_t>(qRound(line.naturalTextWidth()));
  shaped.Ascent = line.ascent();
  shaped.Runs = layout.glyphRuns();
  return shaped;
}

// A text met for the first time is drawn by the painter: most such texts (descriptions, times) come once, and
// keeping their layout would cost more than it saves. From its second time on, its layout is kept.
const TShapedText& Shaped(TFontEntry& Entry, const QString& Text, QPaintDevice* Device) {
  if (const auto found = Entry.Texts.constFind(Text); found != Entry.Texts.constEnd())
    return found.value();
  if (!Entry.Met.contains(Text)) {
    if (Entry.Met.size() >= MaxShapedTexts)
      Entry.Met.clear();
    Entry.Met.insert(Text);
    Entry.Once.Plain = true;
    Entry.Once.Width = Entry.Metrics.horizontalAdvance(Text);
    return Entry.Once;
  }
  if (Entry.Texts.size() >= MaxShapedTexts)
    Entry.Texts.clear();
  return Entry.Texts.insert(Text, Shape(Entry, Text, Device)).value();
}

// The drawing state of a canvas: a page being drawn (Canvas) or recorded (Recording).
struct TCanvas {
  QPainter* Canvas = nullptr;
  QByteArray* Recording = nullptr;
  double Scale = 1.0;
  QString FallBackFont;
  QFont Font;
  TFontEntry* Entry = nullptr;
  QColor FontColor = Qt::black;
  int32_t CellHeight = 0;
  QPen Pen;
  QColor BrushColor = Qt::white;
  bool BrushSolid = false;
  QPoint PenPos;
  // The last filled rectangle and its colour, and the text boxes drawn on it since: a text's solid background
  // inside it, of its colour and clear of those boxes, would paint the same pixels again.
  QRect Filled;
  QColor FilledColor;
  std::vector<QRect> FilledTexts;
  // A recording measures its texts on the device its pages are drawn on later (none: the screen's resolution).
  QPaintDevice* Metrics = nullptr;

  QPaintDevice* Device() const { return Canvas ? Canvas->device() : Metrics; }
};

// The canvas of the page the callback draws now (none outside a page).
TCanvas gRun;
TCanvas* gCurrent = nullptr;

// A canvas in its starting state: "Arial" (and the fall-back font) at 10 template units, a clear brush and a pen
// of one black device pixel.
void StartCanvas(TCanvas& C, QPainter* Canvas, QByteArray* Recording, double Scale, const QString& FallBackFont,
                 QPaintDevice* Metrics = nullptr) {
  C = TCanvas();
  C.Canvas = Canvas;
  C.Recording = Recording;
  C.Metrics = Metrics;
  C.Scale = Scale;
  C.FallBackFont = FallBackFont;
  QStringList families{QStringLiteral("Arial")};
  if (!FallBackFont.isEmpty())
    families << FallBackFont;
  C.Font.setFamilies(families);
  // A letter spacing of 1/64 device unit keeps the shaper from joining letters into ligatures, whose glyphs the
  // PDF's text layer cannot map back to letters ("ti" would read as a blank).
  C.Font.setLetterSpacing(QFont::AbsoluteSpacing, 1.0 / 64);
  C.Pen = QPen(Qt::black, 0);
  C.Font.setPixelSize(std::max(1, static_cast<int>(Round(10 * Scale))));
  C.Entry = &FontEntry(C.Font, C.Device());
  C.CellHeight = C.Entry->Metrics.ascent() + C.Entry->Metrics.descent();
}

QColor ToColor(int32_t c) {
  return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// The pixel size at which the font's cell (ascent + descent) on the device is CellHeight, remembered per family,
// style, height and device resolution (per thread).
int PixelSizeForCell(QFont Font, int CellHeight, QPaintDevice* Device) {
  thread_local QHash<QString, int> known;
  const QString key = QStringLiteral("%1|%2|%3|%4|%5")
                          .arg(Font.families().join(u','))
                          .arg(Font.bold())
                          .arg(Font.italic())
                          .arg(CellHeight)
                          .arg(DeviceDpi(Device));
  if (const auto found = known.constFind(key); found != known.constEnd())
    return found.value();
  const auto cell = [&](int pixels) {
    Font.setPixelSize(std::max(pixels, 1));
    const QFontMetrics metrics(Font, Device);
    return metrics.ascent() + metrics.descent();
  };
  int pixels = std::max(CellHeight, 1);
  int best = pixels;
  int bestMiss = std::abs(cell(pixels) - CellHeight);
  for (int step = 0; step < 8 && bestMiss > 0; ++step) {
    const int h = cell(pixels);
    if (h <= 0)
      break;
    const int next = std::max(1, static_cast<int>(std::lround(static_cast<double>(pixels) * CellHeight / h)));
    pixels = next == pixels ? pixels + (h < CellHeight ? 1 : -1) : next;
    const int miss = std::abs(cell(pixels) - CellHeight);
    if (miss < bestMiss || (miss == bestMiss && pixels < best)) {
      best = pixels;
      bestMiss = miss;
    }
  }
  known.insert(key, best);
  return best;
}

QString TextOf(const char16_t* Text) {
  return Text ? QString::fromUtf16(Text) : QString();
}

// Glyph runs go straight to PDF and raster engines; others (pictures) would keep them as outlines.
bool DrawsGlyphRuns(QPainter& Painter) {
  const QPaintEngine* engine = Painter.paintEngine();
  return engine && (engine->type() == QPaintEngine::Pdf || engine->type() == QPaintEngine::Raster);
}

void DrawShaped(TCanvas& C, const TShapedText& Shaped, const QString& Text, QPoint Baseline) {
  QPainter& p = *C.Canvas;
  p.setPen(C.FontColor);
  if (Shaped.Plain || !DrawsGlyphRuns(p)) {
    p.setFont(C.Font);
    p.drawText(Baseline, Text);
    return;
  }
  const QPointF origin(Baseline.x(), Baseline.y() - Shaped.Ascent);
  for (const QGlyphRun& run : Shaped.Runs)
    p.drawGlyphRun(origin, run);
}

// The texts on one filled rectangle that are remembered; past them every background is painted.
constexpr size_t MaxFilledTexts = 64;

bool OnPlainGround(TCanvas& C, const QRect& Box) {
  if (!C.Filled.contains(Box) || C.FilledColor != C.BrushColor || C.FilledTexts.size() >= MaxFilledTexts)
    return false;
  for (const QRect& text : C.FilledTexts)
    if (text.intersects(Box))
      return false;
  return true;
}

void DrawText(TCanvas& C, int32_t X, int32_t Y, int32_t Alignment, int32_t Width, const QString& Text) {
  TFontEntry& entry = *C.Entry;
  const TShapedText* shaped = &Shaped(entry, Text, C.Device());
  TShapedText elided;
  QString shown = Text;
  const int32_t height = C.CellHeight;
  int32_t w = shaped->Width;
  QRect back;
  int32_t x = X;
  bool clip = false;
  if (Width > 0) {
    // Only a text wider than its box is cut (with an ellipsis) and clipped.
    if (w > Width) {
      shown = entry.Metrics.elidedText(Text, Qt::ElideRight, Width);
      elided = Shape(entry, shown, C.Device());
      shaped = &elided;
      w = elided.Width;
      clip = true;
    }
    if (Alignment == 1)
      x = X + Width - w;
    else if (Alignment == 2)
      x = X + (Width - w) / 2;
    back = QRect(X, Y, Width, height);
  } else {
    if (Alignment == 1)
      x = X - w;
    else if (Alignment == 2)
      x = X - w / 2;
    else if (Alignment != 0)
      return;
    back = QRect(x, Y, w, height);
  }
  QPainter& p = *C.Canvas;
  if (clip) {
    p.save();
    p.setClipRect(back, Qt::IntersectClip);
  }
  if (C.BrushSolid && !OnPlainGround(C, back))
    p.fillRect(back, C.BrushColor);
  if (C.Filled.isValid())
    C.FilledTexts.push_back(back);
  DrawShaped(C, *shaped, shown, QPoint(x, Y + entry.Ascent));
  if (clip)
    p.restore();
}

void SetFont(TCanvas& C, int32_t Size, int32_t Colour, int32_t Style, const QString& Family, int32_t* Result) {
  QFont& font = C.Font;
  QStringList families{Family};
  if (!C.FallBackFont.isEmpty())
    families << C.FallBackFont;
  font.setFamilies(families);
  if (Style >= 0 && Style <= 3) {
    font.setBold(Style & 1);
    font.setItalic(Style & 2);
  }
  C.CellHeight = static_cast<int32_t>(Round(Size * C.Scale));
  font.setPixelSize(PixelSizeForCell(font, C.CellHeight, C.Device()));
  C.Entry = &FontEntry(font, C.Device());
  C.FontColor = ToColor(Colour);
  if (Result)
    *Result = C.CellHeight;
}

void DrawImage(TCanvas& C, int32_t X, int32_t Y, int32_t BoxWidth, int32_t BoxHeight, const QString& Text,
               int32_t* Result) {
  QString fileName = Text;
  if (fileName.isEmpty())
    fileName = GetQuillon() ? GetQuillon()->Invoices().LogoFileName() : QString();
  else if (!QDir::isAbsolutePath(fileName))
    fileName = TemplatesFolder() + fileName;
  if (fileName.isEmpty() || !QFileInfo(fileName).isFile())
    return;
  bool transparent = false;
  const QImage picture = LoadImageFileBounded(fileName, BoxWidth, BoxHeight, transparent);
  if (picture.isNull())
    return;
  const int32_t alignment = Result ? *Result : 0;
  int32_t x = X;
  if (alignment == 1)
    x = X + BoxWidth - picture.width();
  else if (alignment == 2)
    x = X + (BoxWidth - picture.width()) / 2;
  if (C.Canvas && alignment >= 0 && alignment <= 2) {
    C.Filled = QRect();
    C.Canvas->drawImage(QPoint(x, Y), picture);
  }
  if (Result)
    *Result = picture.height();
}

void Line(TCanvas& C, QPoint From, QPoint To) {
  C.Filled = QRect();
  QPainter& p = *C.Canvas;
  p.setPen(C.Pen);
  p.drawLine(From, To);
}

// One command of a recorded page: the command, P1 to P4, the incoming Result and the text's length in UTF-16
// units (-1: no text), followed by the text.
struct TRecordedCommand {
  int32_t Command, P1, P2, P3, P4, Result, TextLength;
};

void Record(QByteArray& Page, int32_t Command, int32_t P1, int32_t P2, int32_t P3, int32_t P4, const char16_t* Text,
            const int32_t* Result) {
  const qsizetype length = Text ? static_cast<qsizetype>(std::char_traits<char16_t>::length(Text)) : -1;
  const TRecordedCommand command{Command, P1, P2, P3, P4, Result ? *Result : 0, static_cast<int32_t>(length)};
  Page.append(reinterpret_cast<const char*>(&command), sizeof command);
  if (length > 0)
    Page.append(reinterpret_cast<const char*>(Text), length * static_cast<qsizetype>(sizeof(char16_t)));
}

// Carries out a command on C: draws it, or, on a recording canvas, records it and answers what it asks.
void Execute(TCanvas& C, int32_t Command, int32_t P1, int32_t P2, int32_t P3, int32_t P4, const char16_t* Text,
             int32_t* Result) {
  const bool draw = C.Canvas != nullptr;
  if (C.Recording)
    Record(*C.Recording, Command, P1, P2, P3, P4, Text, Result);
  switch (Command) {
  case tdcDrawText:
    if (draw)
      DrawText(C, P1, P2, P3, P4, TextOf(Text));
    break;
  case tdcTextWidth:
    if (Result)
      *Result = Shaped(*C.Entry, TextOf(Text), C.Device()).Width;
    break;
  case tdcTextHeight:
    if (Result)
      *Result = C.CellHeight;
    break;
  case tdcSetFont: SetFont(C, P2, P3, P4, TextOf(Text), Result); break;
  case tdcMoveTo: C.PenPos = QPoint(P1, P2); break;
  case tdcLineTo:
    if (draw)
      Line(C, C.PenPos, QPoint(P1, P2));
    C.PenPos = QPoint(P1, P2);
    break;
  case tdcSetPen:
    C.Pen = QPen(ToColor(P3), std::max(P4, 0));
    C.Pen.setCapStyle(Qt::FlatCap);
    break;
  case tdcLine:
    if (draw)
      Line(C, QPoint(P1, P2), QPoint(P3, P4));
    break;
  case tdcDrawImage: DrawImage(C, P1, P2, P3, P4, TextOf(Text), Result); break;
  case tdcSetBrush:
    C.BrushColor = ToColor(P3);
    if (P4 == 0 || P4 == 1)
      C.BrushSolid = P4 == 1;
    break;
  case tdcFillRect:
    if (draw && C.BrushSolid && P3 > P1 && P4 > P2) {
      C.Filled = QRect(P1, P2, P3 - P1, P4 - P2);
      C.FilledColor = C.BrushColor;
      C.FilledTexts.clear();
      C.Canvas->fillRect(C.Filled, C.BrushColor);
    }
    break;
  default: break;
  }
}

TemplateRect ToTemplateRect(const QRect& r) {
  return TemplateRect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

QString CannotUse(const QString& File, const QString& Reason) {
  return QStringLiteral("Template \"%1\" cannot be used: %2").arg(File, Reason);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Module state and naming

QString TemplatesFolder() {
  const QString& folder = Host().Folder;
  if (!folder.isEmpty())
    return folder.endsWith(u'/') ? folder : folder + u'/';
  return ProgramLibraryFolder() + QStringLiteral("Templates/");
}

void SetTemplatesFolder(const QString& Folder) {
  Host().Folder = Folder;
  Host().Listed = false;
}

int TemplatePageLimit() {
  return Host().PageLimit > 0 ? Host().PageLimit : TEMPLATE_MAX_PAGES;
}

void SetTemplatePageLimit(int Pages) {
  Host().PageLimit = Pages;
}

TQuillonTemplateType GetTemplateTypeFromName(const QString& Name) {
  if (Name.left(7).compare(QLatin1String("invoice"), Qt::CaseInsensitive) == 0)
    return TQuillonTemplateType::rtInvoice;
  if (Name.left(6).compare(QLatin1String("report"), Qt::CaseInsensitive) == 0)
    return TQuillonTemplateType::rtReport;
  return TQuillonTemplateType::rtNone;
}

QString GetTemplateDisplayName(const QString& Name) {
  switch (GetTemplateTypeFromName(Name)) {
  case TQuillonTemplateType::rtInvoice: return Name.mid(7);
  case TQuillonTemplateType::rtReport: return Name.mid(6);
  default: return Name;
  }
}

QString TemplatePDFFileName(TQuillonTemplateType Type, const QString& Number, const QString& ClientName) {
  // A value as part of a file name: no folder and no control character in it, no space at its ends or doubled.
  const auto safe = [](QString text) {
    for (QChar& c : text)
      if (c == u'/' || c.category() == QChar::Other_Control)
        c = u'_';
    return text.simplified();
  };
  QStringList parts;
  switch (Type) {
  case TQuillonTemplateType::rtInvoice: parts << QStringLiteral("Invoice"); break;
  case TQuillonTemplateType::rtReport: parts << QStringLiteral("Report"); break;
  default: return {};
  }
  // An empty value leaves out its part.
  if (const QString number = safe(Number); !number.isEmpty())
    parts << number;
  if (const QString client = safe(ClientName); !client.isEmpty())
    parts << u'(' + client + u')';
  return parts.join(u' ') + QStringLiteral(".pdf");
}

// ---------------------------------------------------------------------------------------------------------------
// The drawing callback

void SetTemplateCanvas(QPainter* Canvas, double Scale, const QString& FallBackFont) {
  StartCanvas(gRun, Canvas, nullptr, Scale, FallBackFont);
  gCurrent = Canvas ? &gRun : nullptr;
}

const QFont& TemplateCanvasFont() {
  return gRun.Font;
}

void DrawTemplatePage(const TTemplatePage& Page, QPainter& Canvas, double Scale, const QString& FallBackFont) {
  DrawTemplateCommands(qUncompress(Page), Canvas, Scale, FallBackFont);
}

void DrawTemplateCommands(const TTemplateCommands& Commands, QPainter& Canvas, double Scale,
                          const QString& FallBackFont) {
  TCanvas canvas;
  StartCanvas(canvas, &Canvas, nullptr, Scale, FallBackFont);
  Canvas.save();
  Canvas.setBrush(Qt::NoBrush);
  for (qsizetype at = 0; at + static_cast<qsizetype>(sizeof(TRecordedCommand)) <= Commands.size();) {
    TRecordedCommand command;
    std::memcpy(&command, Commands.constData() + at, sizeof command);
    at += sizeof command;
    QString text;
    if (command.TextLength >= 0) {
      const qsizetype bytes = static_cast<qsizetype>(command.TextLength) * 2;
      if (at + bytes > Commands.size())
        break;
      text.resize(command.TextLength);
      std::memcpy(text.data(), Commands.constData() + at, static_cast<size_t>(bytes));
      at += bytes;
    }
    int32_t result = command.Result;
    Execute(canvas, command.Command, command.P1, command.P2, command.P3, command.P4,
            command.TextLength >= 0 ? reinterpret_cast<const char16_t*>(text.utf16()) : nullptr, &result);
  }
  Canvas.restore();
}

namespace {

class TTreeText : public TTemplateText {
public:
  explicit TTreeText(const TTreeFilerNode& Data) : fData(Data) {}
  bool Next(QByteArray& Piece) override {
    if (fDone)
      return false;
    fDone = true;
    QBuffer buffer(&Piece);
    buffer.open(QIODevice::WriteOnly | QIODevice::Append);
    fData.SaveToXML(buffer);
    return true;
  }

private:
  const TTreeFilerNode& fData;
  bool fDone = false;
};

// One UTF-16 unit per byte, zero-terminated, as the exports take a text.
void Widen(const QByteArray& Bytes, std::u16string& Units) {
  const size_t at = Units.size();
  Units.resize(at + static_cast<size_t>(Bytes.size()));
  for (qsizetype i = 0; i < Bytes.size(); ++i)
    Units[at + static_cast<size_t>(i)] = static_cast<unsigned char>(Bytes[i]);
}

}  // namespace

std::unique_ptr<TTemplateText> TreeTemplateText(const TTreeFilerNode& Data) {
  return std::make_unique<TTreeText>(Data);
}

extern "C" void TemplateDrawCallback(int32_t Command, int32_t P1, int32_t P2, int32_t P3, int32_t P4,
                                     const char16_t* Text, int32_t* Result) noexcept {
  if (!gCurrent)
    return;
  try {
    Execute(*gCurrent, Command, P1, P2, P3, P4, Text, Result);
  } catch (...) {
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Libraries

void TQuillonTemplate::RefreshDLLList() {
  TTemplateHost& host = Host();
  host.List.clear();
  host.Listed = true;
  const QDir folder(TemplatesFolder());
  for (const QString& file : folder.entryList({QStringLiteral("*.so")}, QDir::Files, QDir::Name))
    if (!file.contains(QLatin1String("_Preview.")))
      host.List << file.chopped(3);
}

const QStringList& TQuillonTemplate::DLLList() {
  if (!Host().Listed)
    RefreshDLLList();
  return Host().List;
}

std::vector<TTemplateEntry> TQuillonTemplate::GetTemplates(TQuillonTemplateType TemplateType) {
  std::vector<TTemplateEntry> entries;
  const QStringList& list = DLLList();
  for (int i = 0; i < list.size(); ++i)
    if (GetTemplateTypeFromName(list[i]) == TemplateType)
      entries.push_back({GetTemplateDisplayName(list[i]), i});
  return entries;
}

bool TQuillonTemplate::LoadTemplateLibrary(const QString& Path) {
  TTemplateHost& host = Host();
  host.Unload();
  host.Error.clear();
  // Loaded from its own file, so that it finds what lies beside it as it would anywhere: the helpers its RUNPATH
  // names through $ORIGIN, its own folder through dladdr.
  const QString path = QFileInfo(Path).absoluteFilePath();
  if (const QString problem = TemplateLibraryProblem(path); !problem.isEmpty()) {
    host.Error = CannotUse(Path, problem);
    return false;
  }
  const std::vector<uintptr_t> before = LoadedObjects();
  dlerror();
  void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    // The loader's reason, without the file's name it starts with.
    QString reason = QString::fromLocal8Bit(dlerror());
    if (reason.startsWith(path + QStringLiteral(": ")))
      reason.remove(0, path.size() + 2);
    host.Error = CannotUse(Path, reason.isEmpty() ? QStringLiteral("it cannot be loaded") : reason);
    return false;
  }
  host.Handle = handle;
  // The file may be cut or overwritten while the library is loaded: before the program calls it, the library and
  // the helpers it brought in from its folder hold copies of their bytes instead of their files.
  if (const QString problem = DetachLoadedObjects(before, QFileInfo(path).path(), host.Objects); !problem.isEmpty()) {
    host.Unload();
    host.Error = CannotUse(Path, problem);
    return false;
  }
  const auto bind = [handle](const char* name) { return dlsym(handle, name); };
  void* initialize = bind("InitializeTemplate");
  void* render = bind("RenderPage");
  void* finalize = bind("FinalizeTemplate");
  const char* missing = !initialize ? "InitializeTemplate" : !render ? "RenderPage" : !finalize ? "FinalizeTemplate"
                                                                                                : nullptr;
  if (missing) {
    host.Unload();
    host.Error = CannotUse(Path, QStringLiteral("the export \"%1\" is missing").arg(QLatin1String(missing)));
    return false;
  }
  host.Initialize = reinterpret_cast<InitializeTemplate_t>(initialize);
  host.Render = reinterpret_cast<RenderPage_t>(render);
  host.Finalize = reinterpret_cast<FinalizeTemplate_t>(finalize);
  host.GetInfo = reinterpret_cast<TemplateGetInfo_t>(bind("TemplateGetInfo"));
  host.InitializePart = reinterpret_cast<InitializeTemplatePart_t>(bind("InitializeTemplatePart"));
  return true;
}

void TQuillonTemplate::UnloadTemplateLibrary() {
  Host().Unload();
}

bool TQuillonTemplate::TemplateLibraryLoaded() {
  return Host().Handle != nullptr;
}

const QString& TQuillonTemplate::LoadError() {
  return Host().Error;
}

// ---------------------------------------------------------------------------------------------------------------
// The renderer

TQuillonTemplate::TQuillonTemplate(int TemplateIndex, TTreeFilerNode* TemplateData) {
  const QStringList& list = DLLList();
  if (TemplateIndex >= 0 && TemplateIndex < list.size())
    fTemplateName = list[TemplateIndex];
  if (TemplateData) {
    fData = TemplateData;
  } else {
    fOwnedData = std::make_unique<TTreeFilerNode>();
    fData = fOwnedData.get();
  }
}

TQuillonTemplate::~TQuillonTemplate() = default;

void TQuillonTemplate::SetData(TTreeFilerNode* Value) {
  fOwnedData.reset();
  fData = Value;
}

QString TQuillonTemplate::GetValue(const QString& Name) const {
  return fData && fData->GetNodeExists(Name) ? fData->ReadString(Name, {}) : QString();
}

bool TQuillonTemplate::InitializeTemplate() {
  if (fTemplateName.isEmpty()) {
    UnloadTemplateLibrary();
    Host().Error = CannotUse(TemplatesFolder(), QStringLiteral("no template library is chosen"));
    return false;
  }
  return LoadTemplateLibrary(TemplatesFolder() + fTemplateName + QStringLiteral(".so"));
}

QString TQuillonTemplate::GetTemplateInfo(int32_t Index) const {
  TTemplateHost& host = Host();
  if (!host.GetInfo)
    return {};
  if (Index == 0) {
    std::vector<char16_t> buffer(TEMPLATE_INFO_FONT_CAPACITY, 0);
    host.GetInfo(Index, buffer.data());
    buffer.back() = 0;
    return QString::fromUtf16(buffer.data());
  }
  std::fill(host.Info.begin(), host.Info.end(), 0);
  host.GetInfo(Index, host.Info.data());
  host.Info.back() = 0;
  return QString::fromUtf16(host.Info.data());
}

QString TQuillonTemplate::PDFFileName() const {
  return TemplatePDFFileName(TemplateType(), GetValue(QStringLiteral("Number")), GetValue(QStringLiteral("ClientName")));
}

void TQuillonTemplate::DoAddPage(int PageIndex, QPainter& Canvas, const QRect& PageRect, const QRect& PrintRect,
                                 bool& NeedMorePages) {
  bool started = false;
  if (PageIndex == 0)
    SendDocument({}, started);
  AddPage(PageIndex, &Canvas, nullptr, PageRect, PrintRect, NeedMorePages);
}

bool TQuillonTemplate::SendDocument(const TPageProgress& Progress, bool& Started) {
  TTemplateHost& host = Host();
  Started = false;
  const TTreeFilerNode empty;
  const TTreeFilerNode& data = fData ? *fData : empty;
  const std::unique_ptr<TTemplateText> text = fTextSource ? fTextSource(data) : TreeTemplateText(data);
  fPreparation = {};
  // Pieces of about this many bytes go to a template that takes pieces.
  constexpr qsizetype PieceBytes = 1 << 18;
  QByteArray piece;
  std::u16string units;
  int32_t pieces = 0;
  bool more = true;
  while (more) {
    more = text->Next(piece);
    fPreparation = text->Progress();
    if (host.InitializePart && (piece.size() >= PieceBytes || !more)) {
      units.clear();
      Widen(piece, units);
      piece.clear();
      host.InitializePart(pieces++, units.c_str(), !more);
      Started = true;
    } else if (!host.InitializePart) {
      Widen(piece, units);
      piece.clear();
    }
    if (more && Progress && !Progress(0))
      return false;
  }
  if (!host.InitializePart) {
    // The whole text in one call: a template without the pieces' export holds it whole in any case.
    piece = QByteArray();
    host.Initialize(units.c_str());
    Started = true;
  }
  return true;
}

void TQuillonTemplate::AddPage(int PageIndex, QPainter* Canvas, QByteArray* Recording, const QRect& PageRect,
                               const QRect& PrintRect, bool& NeedMorePages) {
  TTemplateHost& host = Host();
  NeedMorePages = false;
  if (!host.Render)
    return;
  if (Canvas)
    Canvas->setBrush(Qt::NoBrush);
  if (PageIndex == 0)
    fScale = ScaleFor(PrintRect);
  StartCanvas(gRun, Canvas, Recording, fScale, fFallBackFont, fMetrics);
  gCurrent = &gRun;
  const TemplateRect printRect = ToTemplateRect(PrintRect);
  const TemplateRect pageRect = ToTemplateRect(PageRect);
  NeedMorePages = host.Render(PageIndex, &printRect, &pageRect, fScale, TemplateDrawCallback);
  if (!NeedMorePages) {
    host.Finalize();
    gCurrent = nullptr;
  }
}

TTemplateRun TQuillonTemplate::Run(const QRect& PageRect, const QRect& PrintRect, const QString& FallBackFont,
                                   QPaintDevice* Metrics, const TPageStart& StartPage, const TPageProgress& Progress) {
  TTemplateRun run;
  fFallBackFont = FallBackFont;
  fMetrics = Metrics;
  if (!Host().Render) {
    run.Error = Host().Error;
    return run;
  }
  // Ends the document inside the library when the run stops before its last page.
  const auto stop = [] {
    Host().Finalize();
    gCurrent = nullptr;
  };
  bool started = false;
  if (!SendDocument(Progress, started)) {
    // A library that has not begun the document has none to end.
    if (started)
      stop();
    run.Cancelled = true;
    return run;
  }
  const int limit = TemplatePageLimit();
  for (int page = 0;; ++page) {
    if (page == limit) {
      stop();
      run.Error = QStringLiteral("Template \"%1\" did not finish: it still asked for more pages after %2 pages.")
                      .arg(fTemplateName)
                      .arg(limit);
      break;
    }
    QPainter* canvas = nullptr;
    QByteArray* recording = nullptr;
    if (!StartPage(page, canvas, recording)) {
      stop();
      run.Error = QStringLiteral("Template \"%1\" did not finish: no further page could be started.").arg(fTemplateName);
      break;
    }
    bool more = false;
    AddPage(page, canvas, recording, PageRect, PrintRect, more);
    ++run.Pages;
    if (!more) {
      run.Finished = true;
      break;
    }
    if (Progress && !Progress(run.Pages)) {
      stop();
      run.Cancelled = true;
      break;
    }
  }
  return run;
}

TTemplateRun TQuillonTemplate::RenderPages(QPainter& Painter, QPagedPaintDevice& Device, const QRect& PageRect,
                                           const QRect& PrintRect, const QString& FallBackFont,
                                           const std::function<bool(int Page)>& Wanted,
                                           const TPageProgress& Progress) {
  bool deviceHasPage = false;
  return Run(
      PageRect, PrintRect, FallBackFont, nullptr,
      [&](int Page, QPainter*& Canvas, QByteArray*&) {
        // A page that is not wanted is laid out without being drawn.
        if (Wanted && !Wanted(Page))
          return true;
        if (deviceHasPage && !Device.newPage())
          return false;
        deviceHasPage = true;
        Canvas = &Painter;
        return true;
      },
      Progress);
}

TTemplateRun TQuillonTemplate::RecordPages(const QRect& PageRect, const QRect& PrintRect,
                                           std::vector<TTemplatePage>& Pages, const TPageProgress& Progress) {
  Pages.clear();
  return RecordPages(
      PageRect, PrintRect,
      [&Pages](TTemplateCommands Commands) {
        // The compressed bytes without the room the compression took.
        TTemplatePage page = qCompress(Commands, 1);
        page.squeeze();
        Pages.push_back(std::move(page));
      },
      Progress,
      nullptr, {});
}

TTemplateRun TQuillonTemplate::RecordPages(const QRect& PageRect, const QRect& PrintRect, const TPageTake& Take,
                                           const TPageProgress& Progress, QPaintDevice* Metrics,
                                           const QString& FallBackFont) {
  QByteArray recording;
  const auto keep = [&] {
    Take(std::move(recording));
    recording = QByteArray();
  };
  const TTemplateRun run = Run(
      PageRect, PrintRect, FallBackFont, Metrics,
      [&](int Page, QPainter*&, QByteArray*& Recording) {
        if (Page > 0)
          keep();
        Recording = &recording;
        return true;
      },
      Progress);
  if (run.Pages > 0)
    keep();
  return run;
}
