// Shows the own controls in their states: gradient panels, buttons in each state, roll-up panels and every icon of
// the icon library at 16, 24 and 32 pixels; colour picker buttons with an open colour popup; the rich-text toolbar on
// formatted text with bevel combo boxes.
//   quillon_controls_showcase               the windows on the screen
//   quillon_controls_showcase --shot DIR    a PNG of each window in DIR, drawn offscreen

#include "controls/AeroPanel.h"
#include "controls/BevelCombo.h"
#include "controls/ColorPickerButton.h"
#include "controls/RichEditToolbar.h"
#include "controls/TarvexRollUp.h"
#include "graphics/IconLibrary.h"
#include "graphics/RichTextStorage.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QLabel>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTextEdit>
#include <QVBoxLayout>
#include <cstdio>
#include <memory>

namespace {

void SetState(TAeroButton* button, TAeroButtonState state) {
  if (state == TAeroButtonState::bsHot || state == TAeroButtonState::bsPressed) {
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(button, &enter);
  }
  if (state == TAeroButtonState::bsPressed)
    button->SetDown(true);
  if (state == TAeroButtonState::bsDisabled)
    button->setEnabled(false);
  button->DoDraw();
}

// Gradient panels, buttons, roll-up panels and the icon library.
std::unique_ptr<QWidget> BasicsShowcase(TIconListLibrary& library) {
  auto owner = std::make_unique<QWidget>();
  QWidget& window = *owner;
  window.setWindowTitle(QStringLiteral("Panels, buttons and icons"));
  window.resize(760, 520);
  window.setStyleSheet(QStringLiteral("background: white"));

  // gradient panels in several looks, one with progress and images
  const TAeroStyle looks[] = {TAeroStyle::asGlass, TAeroStyle::asRound, TAeroStyle::asLinear, TAeroStyle::asFadeToDark};
  const char* lookNames[] = {"Glass", "Round", "Linear", "Fade to dark"};
  for (int i = 0; i < 4; ++i) {
    auto* panel = new TAeroPanel(&window);
    panel->setGeometry(10, 10 + i * 36, 360, 32);
    panel->SetColor(0xE0B070);
    panel->SetAeroStyle(looks[i]);
    panel->SetCaption(QString::fromLatin1(lookNames[i]));
    panel->SetAlignment(TAlignment::taLeftJustify);
    panel->SetBorderWidth(4);
    panel->SetImages(&library.SmallImageList());
    panel->SetImageIndex(library.GetImageListIndex(QStringLiteral("Help")));
    panel->SetImageLeft(4);
    if (i == 2)
      panel->SetProgress(400);
  }

  // buttons in each state on a panel whose background they borrow, and on their own
  auto* bar = new TAeroPanel(&window);
  bar->setGeometry(10, 160, 740, 40);
  bar->SetColor(0x5A4A3A);
  bar->SetAeroStyle(TAeroStyle::asLinear);
  const char* stateNames[] = {"Normal", "Hot", "Pressed", "Disabled"};
  for (int i = 0; i < 4; ++i) {
    auto* b = new TAeroButton(bar);
    b->setGeometry(8 + i * 120, 6, 112, 28);
    b->SetColor(0x5A4A3A);
    b->SetAeroStyle(TAeroStyle::asLinear);
    b->SetImages(&library.SmallImageList());
    b->SetImageIndex(library.GetImageListIndex(i % 2 ? QStringLiteral("PauseButton") : QStringLiteral("PlayButton")));
    b->SetCaption(QString::fromLatin1(stateNames[i]));
    SetState(b, static_cast<TAeroButtonState>(i));
  }
  auto* arrow = new TAeroButton(bar);
  arrow->setGeometry(500, 6, 120, 28);
  arrow->SetColor(0x5A4A3A);
  arrow->SetUseParent(true);
  arrow->SetHasSubFolderArrow(true);
  arrow->SetCaption(QStringLiteral("Sub-folder"));
  auto* separator = new TAeroButton(bar);
  separator->setGeometry(628, 6, 8, 28);
  separator->SetUseParent(true);
  separator->SetStyle(TAeroButtonStyle::bsSeparator);
  auto* chevron = new TAeroButton(bar);
  chevron->setGeometry(640, 6, 28, 28);
  chevron->SetColor(0x5A4A3A);
  chevron->SetStyle(TAeroButtonStyle::bsCheveron);
  chevron->SetCheveronDirection(TDrawEdge::deRight);
  for (int i = 0; i < 4; ++i) {
    auto* b = new TAeroButton(&window);
    b->setGeometry(10 + i * 120, 206, 112, 28);
    b->SetColor(0xF0F0F0);
    b->SetDrawEdges(true);
    b->SetDisabledGray(true);
    b->SetTextShadow(true);
    b->SetCaption(QString::fromLatin1(stateNames[i]));
    SetState(b, static_cast<TAeroButtonState>(i));
  }

  // two roll-up sections, one open and one closed
  auto* sections = new QWidget(&window);
  sections->setGeometry(390, 10, 360, 140);
  auto* layout = new QVBoxLayout(sections);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  for (bool open : {true, false}) {
    auto* section = new QWidget(sections);
    layout->addWidget(section);
    SetControlAlign(section, TAlign::alTop);
    section->setFixedHeight(100);
    auto* rollUp = new TTarvexRollUp(section);
    rollUp->setGeometry(0, 0, 360, 26);
    rollUp->SetColor(0xF5F5F5);
    rollUp->SetAeroStyle(TAeroStyle::asNone);
    rollUp->SetDrawEdges(TDrawEdges{TDrawEdge::deBottom});
    rollUp->SetImages(&library.SmallImageList());
    rollUp->SetOpenImageIndex(library.OpenImageIndex());
    rollUp->SetCloseImageIndex(library.CloseImageIndex());
    rollUp->SetImageLeft(4);
    rollUp->SetAlignment(TAlignment::taLeftJustify);
    rollUp->SetCaption(open ? QStringLiteral("General (open)") : QStringLiteral("Backups (closed)"));
    auto* content = new QLabel(QStringLiteral("Section content"), section);
    content->setGeometry(24, 34, 200, 40);
    rollUp->SetDefaultIsOpen(open);
    rollUp->Loaded();
  }
  layout->addStretch();

  // every icon of the library at 16, 24 and 32 pixels
  auto* icons = new QLabel(&window);
  icons->setGeometry(10, 246, 740, 264);
  QImage sheet(740, 264, QImage::Format_ARGB32);
  sheet.fill(Qt::white);
  {
    QPainter p(&sheet);
    const TIconList& list = library.Icons();
    for (int i = 0; i < list.Count(); ++i) {
      const int column = i % 5;
      const int row = i / 5;
      const int x = column * 148;
      const int y = row * 86;
      const int index = library.GetImageListIndex(list.Names(i));
      library.Draw(p, x + 4, y + 8 + 8, true, TIconListSize::ic16, index);
      library.Draw(p, x + 26, y + 8 + 4, true, TIconListSize::ic24, index);
      library.Draw(p, x + 56, y + 8, true, TIconListSize::ic32, index);
      library.Draw(p, x + 96, y + 8 + 8, false, TIconListSize::ic16, index);
      p.setPen(Qt::black);
      p.drawText(QRect(x, y + 46, 146, 20), Qt::AlignLeft, list.Names(i));
    }
  }
  icons->setPixmap(QPixmap::fromImage(sheet));
  return owner;
}

// Colour picker buttons as the program sets them up, in their looks, one of them dropped down with the custom
// area unfolded. The popup is a window of its own.
struct ColorPickerShowcase {
  std::unique_ptr<QWidget> window;
  TColorPickerButton* open = nullptr;
};

TColorPickerButton* AddColorPicker(QWidget* parent, QRect geometry, TColor color) {
  auto* button = new TColorPickerButton(parent);
  button->setGeometry(geometry);
  button->SetDefaultText(QStringLiteral("Standard"));
  button->SetCustomText(QStringLiteral("Custom"));
  button->SetFlat(true);
  button->SetPopupSpacing(8);
  button->SetShowSystemColors(true);
  button->SetSelectionColor(color);
  return button;
}

ColorPickerShowcase MakeColorPickerShowcase() {
  ColorPickerShowcase showcase;
  showcase.window = std::make_unique<QWidget>();
  QWidget* window = showcase.window.get();
  window->setWindowTitle(QStringLiteral("Colour picker"));
  window->resize(430, 470);
  const auto label = [window](const QString& text, int x, int y) {
    auto* l = new QLabel(text, window);
    l->setGeometry(x, y, 170, 21);
  };
  label(QStringLiteral("Flat, as the program uses it"), 10, 10);
  AddColorPicker(window, QRect(190, 10, 38, 21), RGBColor(51, 153, 102));
  auto* disabled = AddColorPicker(window, QRect(240, 10, 38, 21), RGBColor(255, 102, 0));
  disabled->setEnabled(false);
  label(QStringLiteral("Indicator borders"), 10, 40);
  const TIndicatorBorder borders[] = {TIndicatorBorder::ibNone, TIndicatorBorder::ibFlat, TIndicatorBorder::ibSunken,
                                      TIndicatorBorder::ibRaised};
  for (int i = 0; i < 4; ++i) {
    auto* b = AddColorPicker(window, QRect(190 + i * 50, 40, 45, 22), PaletteEntries[8 + i].Color);
    b->SetFlat(false);
    b->SetIndicatorBorder(borders[i]);
  }
  label(QStringLiteral("With a caption"), 10, 72);
  auto* captioned = AddColorPicker(window, QRect(190, 70, 110, 26), RGBColor(51, 102, 255));
  captioned->SetFlat(false);
  captioned->SetCaption(QStringLiteral("&Timer colour"));
  label(QStringLiteral("Dropped down"), 10, 112);
  showcase.open = AddColorPicker(window, QRect(190, 110, 38, 21), RGBColor(0, 0, 0));
  showcase.open->SetShowHint(true);
  return showcase;
}

// Opens the popup on a colour of the colour comb (the custom area unfolds) with an entry under the mouse.
void OpenColorPopup(TColorPickerButton* button) {
  TColorPopupState probe;
  probe.FCustomText = button->CustomText();
  probe.LayoutPopup(QSize(40, 13), QSize(40, 13));
  button->SetSelectionColor(probe.FColorCombs[48].Color);
  button->SetDroppedDown(true);
  button->ColorPopup()->SetHoverEntry(21);
}

// The window with its popup drawn where it stands.
QImage WithPopup(QWidget* window, TColorPickerButton* button) {
  const QPixmap face = window->grab();
  TColorPopup* popup = button->ColorPopup();
  const QPoint at = popup->geometry().topLeft() - window->mapToGlobal(QPoint(0, 0));
  QImage shot(QRect(QPoint(0, 0), face.size()).united(QRect(at, popup->size())).size(), QImage::Format_RGB32);
  shot.fill(Qt::white);
  QPainter p(&shot);
  p.drawPixmap(0, 0, face);
  p.drawPixmap(at, popup->grab());
  return shot;
}

// The rich-text toolbar on notes with every kind of formatting, the caret in bold centred text; bevel combo boxes
// below.
std::unique_ptr<QWidget> RichEditToolbarShowcase() {
  auto window = std::make_unique<QWidget>();
  window->setWindowTitle(QStringLiteral("Rich-text toolbar"));
  window->resize(640, 330);
  auto* layout = new QVBoxLayout(window.get());
  auto* toolbar = new TRichEditToolbar(window.get());
  auto* editor = new QTextEdit(window.get());
  layout->addWidget(toolbar);
  layout->addWidget(editor);

  TRichCharFormat body;
  body.fontName = QStringLiteral("DejaVu Sans");
  body.halfPoints = 20;
  TRichCharFormat title = body, bold = body, italic = body, underline = body, red = body;
  title.halfPoints = 28;
  title.bold = bold.bold = true;
  italic.italic = true;
  underline.underline = true;
  red.color = RGBColor(200, 30, 40);
  TRichText notes;
  notes.paragraphs.push_back({TRichAlignment::raCenter, TRichNumbering::rnNone, {{u"Client notes"_qs, title}}});
  notes.paragraphs.push_back({TRichAlignment::raLeft, TRichNumbering::rnNone,
                              {{u"Invoices go to the "_qs, body}, {u"accounts"_qs, bold}, {u" department, "_qs, body},
                               {u"never"_qs, italic}, {u" to the "_qs, body}, {u"project lead"_qs, underline},
                               {u"."_qs, body}}});
  notes.paragraphs.push_back({TRichAlignment::raLeft, TRichNumbering::rnBullet, {{u"Hourly rate agreed"_qs, body}}});
  notes.paragraphs.push_back({TRichAlignment::raLeft, TRichNumbering::rnBullet,
                              {{u"Travel billed "_qs, body}, {u"separately"_qs, red}}});
  notes.paragraphs.push_back({TRichAlignment::raRight, TRichNumbering::rnNone, {{u"updated in March"_qs, italic}}});
  editor->document()->setDefaultFont(QFont(body.fontName, 10));
  toolbar->SetEditor(editor);
  toolbar->SetCompressedString(StorageTextOf(WriteRtf(notes)));
  QTextCursor cursor(editor->document());
  cursor.setPosition(static_cast<int>(editor->toPlainText().indexOf(u"notes")) + 2);
  editor->setTextCursor(cursor);

  auto* combos = new QWidget(window.get());
  auto* row = new QHBoxLayout(combos);
  row->setContentsMargins(0, 0, 0, 0);
  for (const char* text : {"Client: Meridian Ltd", "Status: open"}) {
    auto* combo = new TSComboBox(combos);
    combo->addItem(QString::fromLatin1(text));
    combo->SetBevelKind(TBevelKind::bkFlat);
    combo->SetBevelEdges({});
    combo->SetBevelInner(TBevelCut::bvNone);
    combo->SetBevelOuter(TBevelCut::bvNone);
    combo->SetCtl3D(false);
    combo->setFixedSize(200, 22);
    row->addWidget(combo);
  }
  row->addStretch();
  layout->addWidget(combos);
  return window;
}

bool SaveShot(const QImage& image, const QDir& folder, const char* name) {
  const QString path = folder.filePath(QString::fromLatin1(name));
  if (image.save(path, "PNG"))
    return true;
  std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const bool shot = argc == 3 && QByteArray(argv[1]) == "--shot";
  if (argc != 1 && !shot) {
    std::fprintf(stderr, "usage: %s [--shot <folder>]\n", argv[0]);
    return 2;
  }
  if (shot)
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  TIconListLibrary library(QStringLiteral(QUILLON_ICONLIB_FILE));
  if (!library.LoadError().isEmpty())
    std::fprintf(stderr, "%s\n", qPrintable(library.LoadError()));

  const auto basics = BasicsShowcase(library);
  const ColorPickerShowcase colors = MakeColorPickerShowcase();
  const auto richText = RichEditToolbarShowcase();
  if (!shot) {
    colors.window->move(770, 0);
    richText->move(770, 520);
  }
  for (QWidget* w : {basics.get(), colors.window.get(), richText.get()})
    w->show();
  QCoreApplication::processEvents();
  OpenColorPopup(colors.open);
  if (!shot)
    return app.exec();

  QCoreApplication::processEvents();
  const QDir folder(QString::fromLocal8Bit(argv[2]));
  folder.mkpath(QStringLiteral("."));
  const bool ok = SaveShot(basics->grab().toImage(), folder, "controls.png") &&
                  SaveShot(WithPopup(colors.window.get(), colors.open), folder, "colorpicker.png") &&
                  SaveShot(richText->grab().toImage(), folder, "richedittoolbar.png");
  return ok ? 0 : 1;
}
