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
#include <QHash>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPicture>
#include <dlfcn.h>

namespace {

// The loaded library and the module's lists and buffers.
struct TTemplateHost {
  QString Folder;  // set by a test; empty: "Templates/" beside the program
  QStringList List;
  bool Listed = false;
  void* Handle = nullptr;
  InitializeTemplate_t Initialize = nullptr;
  RenderPage_t Render = nullptr;
  FinalizeTemplate_t Finalize = nullptr;
  TemplateGetInfo_t GetInfo = nullptr;
  QString Error;
  std::vector<char16_t> Info = std::vector<char16_t>(TEMPLATE_INFO_CAPACITY, 0);

  void Unload() {
    Initialize = nullptr;
    Render = nullptr;
    Finalize = nullptr;
    GetInfo = nullptr;
    if (Handle)
      dlclose(Handle);
    Handle = nullptr;
  }
  // The library stays loaded until the next one or the program's exit.
  ~TTemplateHost() { Unload(); }
};

TTemplateHost& Host() {
  static TTemplateHost host;
  return host;
}

// The drawing state of the current canvas.
struct TCanvas {
  QPainter* Canvas = nullptr;
  double Scale = 1.0;
  QString FallBackFont;
  QFont Font;
  QColor FontColor = Qt::black;
  int32_t CellHeight = 0;
  QPen Pen;
  QColor BrushColor = Qt::white;
  bool BrushSolid = false;
  QPoint PenPos;
};

TCanvas gCanvas;

QColor ToColor(int32_t c) {
  return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// The pixel size at which the font's cell (ascent + descent) on the device is CellHeight, remembered per family,
// style, height and device resolution.
int PixelSizeForCell(QFont Font, int CellHeight, QPaintDevice* Device) {
  static QHash<QString, int> known;
  const QString key = QStringLiteral("%1|%2|%3|%4|%5")
                          .arg(Font.families().join(u','))
                          .arg(Font.bold())
                          .arg(Font.italic())
                          .arg(CellHeight)
                          .arg(Device ? Device->logicalDpiY() : 0);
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

void DrawText(int32_t X, int32_t Y, int32_t Alignment, int32_t Width, const QString& Text) {
  QPainter& p = *gCanvas.Canvas;
  const QFontMetrics metrics(gCanvas.Font, p.device());
  const int32_t height = gCanvas.CellHeight;
  QString shown = Text;
  int32_t w = metrics.horizontalAdvance(Text);
  QRect back;
  int32_t x = X;
  bool clip = false;
  if (Width > 0) {
    // Only a text wider than its box is cut (with an ellipsis) and clipped.
    if (w > Width) {
      shown = metrics.elidedText(Text, Qt::ElideRight, Width);
      w = metrics.horizontalAdvance(shown);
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
  if (clip) {
    p.save();
    p.setClipRect(back, Qt::IntersectClip);
  }
  if (gCanvas.BrushSolid)
    p.fillRect(back, gCanvas.BrushColor);
  p.setFont(gCanvas.Font);
  p.setPen(gCanvas.FontColor);
  p.drawText(QPoint(x, Y + metrics.ascent()), shown);
  if (clip)
    p.restore();
}

void SetFont(int32_t Size, int32_t Colour, int32_t Style, const QString& Family, int32_t* Result) {
  QFont& font = gCanvas.Font;
  QStringList families{Family};
  if (!gCanvas.FallBackFont.isEmpty())
    families << gCanvas.FallBackFont;
  font.setFamilies(families);
  if (Style >= 0 && Style <= 3) {
    font.setBold(Style & 1);
    font.setItalic(Style & 2);
  }
  gCanvas.CellHeight = static_cast<int32_t>(Round(Size * gCanvas.Scale));
  font.setPixelSize(PixelSizeForCell(font, gCanvas.CellHeight, gCanvas.Canvas->device()));
  gCanvas.FontColor = ToColor(Colour);
  if (Result)
    *Result = gCanvas.CellHeight;
}

void DrawImage(int32_t X, int32_t Y, int32_t BoxWidth, int32_t BoxHeight, const QString& Text, int32_t* Result) {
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
  if (alignment >= 0 && alignment <= 2)
    gCanvas.Canvas->drawImage(QPoint(x, Y), picture);
  if (Result)
    *Result = picture.height();
}

void Line(QPoint From, QPoint To) {
  QPainter& p = *gCanvas.Canvas;
  p.setPen(gCanvas.Pen);
  p.drawLine(From, To);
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
  return ExecutableFolder() + QStringLiteral("Templates/");
}

void SetTemplatesFolder(const QString& Folder) {
  Host().Folder = Folder;
  Host().Listed = false;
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
  const auto safe = [](QString text) {
    for (QChar& c : text)
      if (c == u'/' || c.category() == QChar::Other_Control)
        c = u'_';
    return text;
  };
  switch (Type) {
  case TQuillonTemplateType::rtInvoice:
    return QStringLiteral("Invoice %1 (%2).pdf").arg(safe(Number), safe(ClientName));
  case TQuillonTemplateType::rtReport:
    return QStringLiteral("Report %1 (%2).pdf").arg(safe(Number), safe(ClientName));
  default: return {};
  }
}

// ---------------------------------------------------------------------------------------------------------------
// The drawing callback

void SetTemplateCanvas(QPainter* Canvas, double Scale, const QString& FallBackFont) {
  gCanvas = TCanvas();
  gCanvas.Canvas = Canvas;
  gCanvas.Scale = Scale;
  gCanvas.FallBackFont = FallBackFont;
  QStringList families{QStringLiteral("Arial")};
  if (!FallBackFont.isEmpty())
    families << FallBackFont;
  gCanvas.Font.setFamilies(families);
  // A letter spacing of 1/64 device unit keeps the shaper from joining letters into ligatures, whose glyphs the
  // PDF's text layer cannot map back to letters ("ti" would read as a blank).
  gCanvas.Font.setLetterSpacing(QFont::AbsoluteSpacing, 1.0 / 64);
  gCanvas.Pen = QPen(Qt::black, 0);
  if (Canvas) {
    gCanvas.Font.setPixelSize(std::max(1, static_cast<int>(Round(10 * Scale))));
    const QFontMetrics metrics(gCanvas.Font, Canvas->device());
    gCanvas.CellHeight = metrics.ascent() + metrics.descent();
  }
}

const QFont& TemplateCanvasFont() {
  return gCanvas.Font;
}

QString TemplateDocumentText(const TTreeFilerNode& Data) {
  QByteArray xml;
  QBuffer buffer(&xml);
  buffer.open(QIODevice::WriteOnly);
  Data.SaveToXML(buffer);
  return QString::fromLatin1(xml);
}

extern "C" void TemplateDrawCallback(int32_t Command, int32_t P1, int32_t P2, int32_t P3, int32_t P4,
                                     const char16_t* Text, int32_t* Result) noexcept {
  if (!gCanvas.Canvas)
    return;
  try {
    switch (Command) {
    case tdcDrawText: DrawText(P1, P2, P3, P4, TextOf(Text)); break;
    case tdcTextWidth:
      if (Result)
        *Result = QFontMetrics(gCanvas.Font, gCanvas.Canvas->device()).horizontalAdvance(TextOf(Text));
      break;
    case tdcTextHeight:
      if (Result)
        *Result = gCanvas.CellHeight;
      break;
    case tdcSetFont: SetFont(P2, P3, P4, TextOf(Text), Result); break;
    case tdcMoveTo: gCanvas.PenPos = QPoint(P1, P2); break;
    case tdcLineTo:
      Line(gCanvas.PenPos, QPoint(P1, P2));
      gCanvas.PenPos = QPoint(P1, P2);
      break;
    case tdcSetPen:
      gCanvas.Pen = QPen(ToColor(P3), std::max(P4, 0));
      gCanvas.Pen.setCapStyle(Qt::FlatCap);
      break;
    case tdcLine: Line(QPoint(P1, P2), QPoint(P3, P4)); break;
    case tdcDrawImage: DrawImage(P1, P2, P3, P4, TextOf(Text), Result); break;
    case tdcSetBrush:
      gCanvas.BrushColor = ToColor(P3);
      if (P4 == 0 || P4 == 1)
        gCanvas.BrushSolid = P4 == 1;
      break;
    case tdcFillRect:
      if (gCanvas.BrushSolid && P3 > P1 && P4 > P2)
        gCanvas.Canvas->fillRect(QRect(P1, P2, P3 - P1, P4 - P2), gCanvas.BrushColor);
      break;
    default: break;
    }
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
  if (const QString problem = TemplateLibraryProblem(Path); !problem.isEmpty()) {
    host.Error = CannotUse(Path, problem);
    return false;
  }
  dlerror();
  void* handle = dlopen(QFile::encodeName(Path).constData(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* reason = dlerror();
    host.Error = CannotUse(Path, reason ? QString::fromLocal8Bit(reason) : QStringLiteral("it cannot be loaded"));
    return false;
  }
  const auto bind = [handle](const char* name) { return dlsym(handle, name); };
  void* initialize = bind("InitializeTemplate");
  void* render = bind("RenderPage");
  void* finalize = bind("FinalizeTemplate");
  const char* missing = !initialize ? "InitializeTemplate" : !render ? "RenderPage" : !finalize ? "FinalizeTemplate"
                                                                                                : nullptr;
  if (missing) {
    dlclose(handle);
    host.Error = CannotUse(Path, QStringLiteral("the export \"%1\" is missing").arg(QLatin1String(missing)));
    return false;
  }
  host.Handle = handle;
  host.Initialize = reinterpret_cast<InitializeTemplate_t>(initialize);
  host.Render = reinterpret_cast<RenderPage_t>(render);
  host.Finalize = reinterpret_cast<FinalizeTemplate_t>(finalize);
  host.GetInfo = reinterpret_cast<TemplateGetInfo_t>(bind("TemplateGetInfo"));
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
  TTemplateHost& host = Host();
  NeedMorePages = false;
  if (!host.Render)
    return;
  Canvas.setBrush(Qt::NoBrush);
  if (PageIndex == 0) {
    fScale = PrintRect.width() / 410.0;
    SetTemplateCanvas(&Canvas, fScale, fFallBackFont);
    const QString text = fData ? TemplateDocumentText(*fData) : QString();
    host.Initialize(reinterpret_cast<const char16_t*>(text.utf16()));
  } else {
    SetTemplateCanvas(&Canvas, fScale, fFallBackFont);
  }
  const TemplateRect printRect = ToTemplateRect(PrintRect);
  const TemplateRect pageRect = ToTemplateRect(PageRect);
  NeedMorePages = host.Render(PageIndex, &printRect, &pageRect, fScale, TemplateDrawCallback);
  if (!NeedMorePages) {
    host.Finalize();
    SetTemplateCanvas(nullptr, 1.0);
  }
}

TTemplateRun TQuillonTemplate::RenderPages(QPainter& Painter, QPagedPaintDevice& Device, const QRect& PageRect,
                                           const QRect& PrintRect, const QString& FallBackFont,
                                           const std::function<bool(int Page)>& Wanted) {
  TTemplateRun run;
  fFallBackFont = FallBackFont;
  if (!Host().Render) {
    run.Error = Host().Error;
    return run;
  }
  const auto stop = [this, &run](const QString& Reason) {
    Host().Finalize();
    SetTemplateCanvas(nullptr, 1.0);
    run.Error = QStringLiteral("Template \"%1\" did not finish: %2").arg(fTemplateName, Reason);
  };
  bool deviceHasPage = false;
  for (int page = 0;; ++page) {
    if (page == TEMPLATE_MAX_PAGES) {
      stop(QStringLiteral("it still asked for more pages after %1 pages.").arg(TEMPLATE_MAX_PAGES));
      break;
    }
    bool more = false;
    if (!Wanted || Wanted(page)) {
      if (deviceHasPage && !Device.newPage()) {
        stop(QStringLiteral("no further page could be started."));
        break;
      }
      deviceHasPage = true;
      DoAddPage(page, Painter, PageRect, PrintRect, more);
    } else {
      QPicture discarded;
      QPainter painter(&discarded);
      DoAddPage(page, painter, PageRect, PrintRect, more);
    }
    ++run.Pages;
    if (!more) {
      run.Finished = true;
      break;
    }
  }
  return run;
}
