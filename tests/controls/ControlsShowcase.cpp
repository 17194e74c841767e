// Shows the own controls in their states: gradient panels, buttons in each state, roll-up panels and every icon of
// the icon library at 16, 24 and 32 pixels; colour picker buttons with an open colour popup; the rich-text toolbar on
// formatted text with bevel combo boxes; symbol-font buttons with a pulse, the busy indicator and an open drop-down;
// balloon hints in the four positions.
//   quillon_controls_showcase               the windows on the screen
//   quillon_controls_showcase --shot DIR    a PNG of each window in DIR, drawn offscreen

#include "controls/AeroPanel.h"
#include "controls/BevelCombo.h"
#include "controls/ColorPickerButton.h"
#include "controls/DropDownFrameUnit.h"
#include "controls/Indicator.h"
#include "controls/MirelTransparentButton.h"
#include "controls/QuickHelpBalloon.h"
#include "controls/RichEditToolbar.h"
#include "controls/TarvexRollUp.h"
#include "graphics/IconLibrary.h"
#include "graphics/RichTextStorage.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Drives a button into a state through the events a user would cause, then calls DoDraw so the
// state is drawn. An enter event makes it hot, SetDown adds the pressed look on top of hot, and
// disabling covers the disabled state.
void SetState(TAeroButton* button, TAeroButtonState state) {
  if (state == TAeroButtonState::bsHot || state == TAeroButtonState::bsPressed) {
    // sendEvent delivers the event at once rather than posting it, so the hot state is set before
    // DoDraw runs.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(button, &enter);
  }
  // Pressed reaches this line only after the enter event above, so a pressed button is also under
  // the mouse.
  if (state == TAeroButtonState::bsPressed)
    button->SetDown(true);
  if (state == TAeroButtonState::bsDisabled)
    button->setEnabled(false);
  button->DoDraw();
}

// Gradient panels, buttons, roll-up panels and the icon library.
std::unique_ptr<QWidget> BasicsShowcase(TIconListLibrary& library) {
  // The caller owns the returned window, and every panel, button and label below is a Qt child of
  // it.
  auto owner = std::make_unique<QWidget>();
  QWidget& window = *owner;
  window.setWindowTitle(QStringLiteral("Panels, buttons and icons"));
  window.resize(760, 520);
  window.setStyleSheet(QStringLiteral("background: white"));

  // gradient panels in several looks, one with progress and images
  const TAeroStyle looks[] = {TAeroStyle::asGlass, TAeroStyle::asRound, TAeroStyle::asLinear, TAeroStyle::asFadeToDark};
  const char* lookNames[] = {"Glass", "Round", "Linear", "Fade to dark"};
  // Four rows 36 pixels apart and 32 high, starting at y 10: the last one ends at 10 + 3*36 + 32 =
  // 150, above the button bar at 160.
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
    // Only the third look, Linear, gets a progress value.
    if (i == 2)
      panel->SetProgress(400);
  }

  // buttons in each state on a panel whose background they borrow, and on their own
  auto* bar = new TAeroPanel(&window);
  bar->setGeometry(10, 160, 740, 40);
  bar->SetColor(0x5A4A3A);
  bar->SetAeroStyle(TAeroStyle::asLinear);
  const char* stateNames[] = {"Normal", "Hot", "Pressed", "Disabled"};
  // The loop index is cast straight to TAeroButtonState, so stateNames must list the states in
  // that enum's order. Buttons are 112 wide at 120-pixel steps, so the fourth ends at 8 + 3*120 +
  // 112 = 480.
  for (int i = 0; i < 4; ++i) {
    auto* b = new TAeroButton(bar);
    b->setGeometry(8 + i * 120, 6, 112, 28);
    b->SetColor(0x5A4A3A);
    b->SetAeroStyle(TAeroStyle::asLinear);
    b->SetImages(&library.SmallImageList());
    // Odd indices get the pause icon and even ones the play icon.
    b->SetImageIndex(library.GetImageListIndex(i % 2 ? QStringLiteral("PauseButton") : QStringLiteral("PlayButton")));
    b->SetCaption(QString::fromLatin1(stateNames[i]));
    SetState(b, static_cast<TAeroButtonState>(i));
  }
  // After the state buttons come the arrow button at 500 to 620, the separator at 628 and the
  // chevron at 640. The arrow and the separator take their look from the bar through SetUseParent.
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
  // The same four states again, directly on the white window at y 206, below the bar that ends at
  // 200, with edges, grey disabled drawing and a text shadow.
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
  // Each section is 100 pixels high and aligned to the top: a 26-pixel roll-up header and a label
  // beneath it at y 34.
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
    // The default open state is set only once the content label is a child of the section, and
    // Loaded() comes after it.
    rollUp->SetDefaultIsOpen(open);
    rollUp->Loaded();
  }
  // The stretch keeps both sections at the top of the 140-pixel area.
  layout->addStretch();

  // every icon of the library at 16, 24 and 32 pixels
  auto* icons = new QLabel(&window);
  icons->setGeometry(10, 246, 740, 264);
  // The icon sheet is painted into one image and shown as the label's pixmap. At 264 pixels high
  // it fits three rows of 86 pixels (258), so up to 15 icons show in full at five per row, and any
  // later rows are cut off at the image's edge.
  QImage sheet(740, 264, QImage::Format_ARGB32);
  sheet.fill(Qt::white);
  {
    QPainter p(&sheet);
    const TIconList& list = library.Icons();
    // Each cell is 148 by 86 pixels. The 16, 24 and 32 pixel copies start at y+16, y+12 and y+8,
    // so all three are centred on y+24.
    for (int i = 0; i < list.Count(); ++i) {
      const int column = i % 5;
      const int row = i / 5;
      const int x = column * 148;
      const int y = row * 86;
      // Every icon is drawn by the image-list index looked up from its name, the same lookup the
      // panels and buttons use.
      const int index = library.GetImageListIndex(list.Names(i));
      library.Draw(p, x + 4, y + 8 + 8, true, TIconListSize::ic16, index);
      library.Draw(p, x + 26, y + 8 + 4, true, TIconListSize::ic24, index);
      library.Draw(p, x + 56, y + 8, true, TIconListSize::ic32, index);
      // A fourth copy at 16 pixels, drawn with the boolean argument false, sits to the right of
      // the three sizes.
      library.Draw(p, x + 96, y + 8 + 8, false, TIconListSize::ic16, index);
      p.setPen(Qt::black);
      // The icon's name goes under its images, at y+46 in the cell.
      p.drawText(QRect(x, y + 46, 146, 20), Qt::AlignLeft, list.Names(i));
    }
  }
  icons->setPixmap(QPixmap::fromImage(sheet));
  return owner;
}

// Colour picker buttons as the program sets them up, in their looks, one of them dropped down with the custom
// area unfolded. The popup is a window of its own.
struct ColorPickerShowcase {
  // Owns the window and everything in it.
  std::unique_ptr<QWidget> window;
  // A child of the window, kept so the caller can drop it down later.
  TColorPickerButton* open = nullptr;
};

// Applies the setup every picker here shares and returns the button, so callers can override
// flatness or borders afterwards.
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
  // Labels fill a 170-pixel left column, and the pickers start at x 190.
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
  // Four pickers 50 pixels apart, one for each border style, coloured from PaletteEntries[8] to
  // [11], so that table needs at least 12 entries.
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
  // Starts on black; OpenColorPopup later replaces the selection with a comb colour.
  showcase.open = AddColorPicker(window, QRect(190, 110, 38, 21), RGBColor(0, 0, 0));
  showcase.open->SetShowHint(true);
  return showcase;
}

// Opens the popup on a colour of the colour comb (the custom area unfolds) with an entry under the mouse.
void OpenColorPopup(TColorPickerButton* button) {
  // A separate popup state, with the button's custom text and laid out on its own, gives the
  // colour at comb position 48 without opening anything. It relies on FColorCombs holding at least
  // 49 entries after LayoutPopup.
  TColorPopupState probe;
  probe.FCustomText = button->CustomText();
  probe.LayoutPopup(QSize(40, 13), QSize(40, 13));
  button->SetSelectionColor(probe.FColorCombs[48].Color);
  button->SetDroppedDown(true);
  // The hover entry is set after SetDroppedDown, on the popup the button returns at that point.
  button->ColorPopup()->SetHoverEntry(21);
}

// The window with its popup drawn where it stands.
QImage WithPopup(QWidget* window, TColorPickerButton* button) {
  // window->grab() does not contain the popup. Its offset is its global top-left minus the
  // window's global origin, and the image is the union of both rectangles. For example, a 430 by
  // 470 window with a popup reaching y 520 gives a 430 by 520 image, the area outside both filled
  // white.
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

  // 20 half points is the 10-point size the editor's default font gets below; the title uses 28.
  TRichCharFormat body;
  body.fontName = QStringLiteral("DejaVu Sans");
  body.halfPoints = 20;
  // Each variant starts as a copy of body and changes one attribute; title and bold both set bold
  // on the same line.
  TRichCharFormat title = body, bold = body, italic = body, underline = body, red = body;
  title.halfPoints = 28;
  title.bold = bold.bold = true;
  italic.italic = true;
  underline.underline = true;
  red.color = RGBColor(200, 30, 40);
  TRichText notes;
  // A paragraph is its alignment, its numbering and a list of runs, each a piece of text with its
  // format.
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
  // The notes take the program's storage path: written as RTF, turned into storage text and loaded
  // through the toolbar. SetEditor comes first, so the toolbar already has the editor to fill.
  toolbar->SetCompressedString(StorageTextOf(WriteRtf(notes)));
  QTextCursor cursor(editor->document());
  // The caret goes two characters into the first "notes" in the plain text, which is the bold
  // centred title. If the word were missing, indexOf would give -1 and the caret would land at
  // position 1.
  cursor.setPosition(static_cast<int>(editor->toPlainText().indexOf(u"notes")) + 2);
  editor->setTextCursor(cursor);

  auto* combos = new QWidget(window.get());
  auto* row = new QHBoxLayout(combos);
  row->setContentsMargins(0, 0, 0, 0);
  // Two fixed-size combo boxes with a flat bevel, no bevel edges and no inner or outer cut; the
  // stretch keeps them on the left.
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

// Reports a failed write on stderr and returns false, so callers can fold the result into their ok
// flag.
bool SaveShot(const QImage& image, const QDir& folder, const char* name) {
  const QString path = folder.filePath(QString::fromLatin1(name));
  if (image.save(path, "PNG"))
    return true;
  std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
  return false;
}

// Runs a nested event loop for the given time, so timers and animations keep advancing while the
// code waits.
void Wait(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// The window's picture with the tool windows that belong to it painted over it where they stand, each within
// its shape.
QImage Composite(QWidget& window, const std::vector<QWidget*>& tools) {
  // Tool windows are separate top-level windows, so the window's grab lacks them; each is painted
  // at its position minus the window's position.
  QImage image = window.grab().toImage();
  QPainter p(&image);
  for (QWidget* tool : tools) {
    if (!tool->isVisible())
      continue;
    const QPoint at = tool->pos() - window.pos();
    // An empty mask means the tool has no shape, so its whole rectangle is used as the clip.
    const QRegion shape = tool->mask().isEmpty() ? QRegion(tool->rect()) : tool->mask();
    p.setClipRegion(shape.translated(at));
    p.drawPixmap(at, tool->grab());
  }
  return image;
}

void SetBackground(QWidget* w, const QColor& color) {
  // Without auto-fill a plain QWidget would not paint the Window colour set in its palette.
  w->setAutoFillBackground(true);
  QPalette p = w->palette();
  p.setColor(QPalette::Window, color);
  w->setPalette(p);
}

// Makes a small grey caption 60 pixels wide, starting 10 pixels left of x. Under a 40-pixel button
// at x it spans x-10 to x+50, so both share the centre x+20.
QLabel* Caption(QWidget* parent, int x, int y, const QString& text) {
  auto* label = new QLabel(text, parent);
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, QColor(0xC8, 0xC8, 0xC8));
  label->setPalette(p);
  QFont font = label->font();
  font.setPixelSize(10);
  label->setFont(font);
  label->setGeometry(x - 10, y, 60, 14);
  label->setAlignment(Qt::AlignHCenter);
  return label;
}

// A 40 by 33 symbol-font button at y 16 on the bar, with its caption placed under it at y 52.
TMiTransparentButton* SymbolButton(QWidget* parent, int x, char16_t glyph, const QString& name) {
  auto* b = new TMiTransparentButton(parent);
  QFont font(QStringLiteral("FontAwesome"));
  font.setPixelSize(20);
  b->SetGlyphFont(font);
  b->SetGlyphFontChar(QChar(glyph));
  b->SetGlyphFontColor(0xE6E6E6);
  b->SetGlyphDownColor(0x00FFFF);
  b->SetHotTrack(true);
  b->SetHotTrackFontColor(0xFFB050);
  b->setGeometry(x, 16, 40, 33);
  Caption(parent, x, 52, name);
  return b;
}

void Enter(QWidget* w) {
  // The same synthetic enter as in SetState, which puts hot-tracking into effect without a real
  // mouse.
  QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
  QCoreApplication::sendEvent(w, &enter);
}

// A frame of the kind the program drops down: a list of projects and a field for a new one.
QWidget* ProjectMenuFrame() {
  // The frame is made without a parent and handed to TDropDownFrame::Execute by ShowDropDown.
  auto* frame = new QWidget;
  frame->resize(230, 170);
  auto* layout = new QVBoxLayout(frame);
  layout->setContentsMargins(4, 4, 4, 4);
  auto* list = new QListWidget(frame);
  list->addItems({QStringLiteral("Website redesign"), QStringLiteral("Quarterly report"),
                  QStringLiteral("Support (internal)"), QStringLiteral("Travel")});
  list->setCurrentRow(1);
  layout->addWidget(list);
  auto* edit = new QLineEdit(frame);
  edit->setPlaceholderText(QStringLiteral("New project..."));
  layout->addWidget(edit);
  return frame;
}

// Symbol-font buttons in each state on the main window's dark bar, one pulsing, the busy indicator and page
// buttons with captions.
std::unique_ptr<QWidget> ShowButtons(TIconListLibrary& library, const QString& shotDir) {
  auto window = std::make_unique<QWidget>();
  window->setWindowTitle(QStringLiteral("Buttons and drop-down"));
  // On screen it sits right of the basics window, at x 790; in shot mode it stands at the origin.
  window->setGeometry(shotDir.isEmpty() ? 790 : 0, 0, 800, 330);
  SetBackground(window.get(), Qt::white);
  auto* bar = new QWidget(window.get());
  bar->setGeometry(0, 0, 800, 110);
  SetBackground(bar, QColor(0x4D, 0x3D, 0x3D));

  SymbolButton(bar, 20, 0xF0C2, QStringLiteral("normal"));
  Enter(SymbolButton(bar, 90, 0xF0C2, QStringLiteral("hot")));
  SymbolButton(bar, 160, 0xF059, QStringLiteral("down"))->SetDown(true);
  // The pressed look needs both the hover and a left-button press. No release follows, so the
  // button stays pressed.
  TMiTransparentButton* pressed = SymbolButton(bar, 230, 0xF013, QStringLiteral("pressed"));
  Enter(pressed);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, {});
  QCoreApplication::sendEvent(pressed, &press);
  SymbolButton(bar, 300, 0xF0C0, QStringLiteral("disabled"))->setEnabled(false);
  // A still copy in the starting colour sits next to the button that Animate() makes pulse.
  TMiTransparentButton* pulseStart = SymbolButton(bar, 370, 0xF0C2, QStringLiteral("pulse from"));
  pulseStart->SetGlyphFontColor(0x3090F0);
  TMiTransparentButton* pulsing = SymbolButton(bar, 440, 0xF0C2, QStringLiteral("pulsing"));
  pulsing->SetGlyphFontColor(0x3090F0);
  pulsing->Animate();
  // The glyph is cleared so the button shows the Help image from the image list.
  TMiTransparentButton* bitmap = SymbolButton(bar, 510, 0, QStringLiteral("bitmap"));
  bitmap->SetGlyphFontChar(QChar());
  bitmap->SetImages(&library.SmallImageList());
  bitmap->SetImageIndex(library.GetImageListIndex(QStringLiteral("Help")));
  // An opaque button with a 2-pixel regular frame, against the transparent ones beside it.
  TMiTransparentButton* framed = SymbolButton(bar, 580, 0xF067, QStringLiteral("framed"));
  framed->SetFrameStyle(TFrameStyle::fsRegular);
  framed->SetBorderWidth(2);
  framed->SetTransparent(false);
  framed->SetColor(0x5A4A4A);
  auto* indicator = new TIndicator(bar);
  indicator->move(672, 24);
  indicator->SetActive(true);
  Caption(bar, 660, 52, QStringLiteral("busy"));

  // page buttons with captions: the hot one in the hot-track font's colour, the down one in the down colour
  const char* pages[] = {"Projects", "Reports", "Invoices"};
  std::vector<TMiTransparentButton*> pageButtons;
  // Three page buttons 140 wide at 160-pixel steps: x 20, 180 and 340, in a row at y 74 under the
  // symbol buttons.
  for (int i = 0; i < 3; ++i) {
    auto* b = new TMiTransparentButton(bar);
    QFont glyphFont(QStringLiteral("FontAwesome"));
    glyphFont.setPixelSize(14);
    b->SetGlyphFont(glyphFont);
    b->SetGlyphFontChar(i == 0 ? QChar(0xF0D7) : QChar(0xF0A1));
    b->SetGlyphFontColor(0xE6E6E6);
    b->SetGlyphDownColor(0x00FFFF);
    b->SetTextAlign(TTextAlign::ttaLeft);
    b->SetCaption(QString::fromLatin1(pages[i]));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(18);
    b->setFont(font);
    b->SetFontColor(0xE6E6E6);
    b->SetHotTrack(true);
    b->SetHotTrackFontColor(0xFFB050);
    b->setGeometry(20 + 160 * i, 74, 140, 30);
    // The object name lets ShowDropDown find the Projects button with findChild.
    b->setObjectName(QString::fromLatin1(pages[i]));
    pageButtons.push_back(b);
  }
  // Reports becomes hot and Invoices is held down, so each caption colour shows once.
  Enter(pageButtons[1]);
  pageButtons[2]->SetDown(true);

  auto* note = new QLabel(QStringLiteral("The project menu: a frame dropped down under its button."), window.get());
  note->setGeometry(300, 130, 400, 20);
  // The window is shown and pending events handled before it is returned, ahead of the drop-down
  // that opens on one of its buttons.
  window->show();
  QCoreApplication::processEvents();
  return window;
}

// The project menu dropped down under its button on the buttons' window. In shot mode writes buttons.png.
void ShowDropDown(QWidget& window, const QString& shotDir, bool& ok) {
  // LastDropDownCloseTick is set 100000 ticks before DropDownTickCount(), so the last close lies
  // well in the past when Execute opens the frame.
  LastDropDownCloseTick = DropDownTickCount() - 100000;
  TDropDownFrame::Execute(window.findChild<QWidget*>(QStringLiteral("Projects")), nullptr, ProjectMenuFrame(), true,
                          false, true);
  QCoreApplication::processEvents();
  if (shotDir.isEmpty())
    return;
  Wait(1260);  // half way through the pulse's first rise to white
  // Drop-down frames are separate top-level windows, found by type among all top-level widgets.
  std::vector<QWidget*> tools;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<TDropDownFrame*>(w))
      tools.push_back(w);
  // SaveShot is on the left of the &&, so it runs even when an earlier shot has already failed,
  // and ok keeps that earlier failure.
  ok = SaveShot(Composite(window, tools), shotDir, "buttons.png") && ok;
}

// ---- balloon hints ----

// Balloons in the four positions, each with a header, an icon and a close button, two with links, and an
// application hint. In shot mode writes balloons.png.
std::unique_ptr<QWidget> ShowBalloons(TIconListLibrary& library, const QString& shotDir, bool& ok) {
  using enum TJvBalloonPosition;
  auto window = std::make_unique<QWidget>();
  window->setWindowTitle(QStringLiteral("Balloon hints"));
  // On screen it sits below the buttons window at (790, 360); in shot mode it stands at the
  // origin.
  window->setGeometry(shotDir.isEmpty() ? 790 : 0, shotDir.isEmpty() ? 360 : 0, 800, 560);
  SetBackground(window.get(), QColor(0xF5, 0xF5, 0xF5));
  window->show();
  QCoreApplication::processEvents();

  struct Item {
    TJvBalloonPosition position;
    QPoint anchor;
    const char* header;
    const char* text;
    TJvIconKind icon;
    QStringList links;
  };
  // Anchors lie 40 pixels in from each corner of the 800 by 560 window: (40, 40), (760, 40), (40,
  // 520) and (760, 520).
  const Item items[] = {
      {bpRightDown, {40, 40}, "Your projects", "Click a project to start its timer.\nClick it again to stop.",
       TJvIconKind::ikCustom, {QStringLiteral("<< Prev"), QStringLiteral("Next >>")}},
      {bpLeftDown, {760, 40}, "Synchronisation", "The cloud copy is up to date.", TJvIconKind::ikInformation, {}},
      {bpRightUp, {40, 520}, "Disk almost full", "Backups may fail.\nFree some space on the data drive.",
       TJvIconKind::ikWarning, {QStringLiteral("Details"), QString(), QStringLiteral("Ignore")}},
      {bpLeftUp, {760, 520}, "", "A balloon without header: the small stem.", TJvIconKind::ikError, {}},
  };
  std::vector<TQuickHelpBalloonHint*> hints;
  for (const Item& item : items) {
    auto* marker = new QLabel(window.get());
    // A 7 by 7 red square centred on the anchor, from anchor-3 to anchor+3, marks where each
    // balloon points.
    marker->setGeometry(item.anchor.x() - 3, item.anchor.y() - 3, 7, 7);
    SetBackground(marker, QColor(0xD0, 0x40, 0x40));
    marker->show();
    auto* hint = new TQuickHelpBalloonHint(window.get());
    hint->SetImages(&library.LargeImageList());
    hint->SetDefaultBalloonPosition(item.position);
    hint->SetOptions({TJvBalloonOption::boShowCloseBtn, TJvBalloonOption::boCustomAnimation});
    hint->SetCustomAnimationTime(250);
    hint->SetLinks(item.links);
    hints.push_back(hint);
  }

  // an application hint without "~": the default header; shown first, as it cancels a component's balloon
  auto* target = new QLabel(QStringLiteral("A control with a tool tip"), window.get());
  target->setGeometry(300, 250, 200, 24);
  target->setAlignment(Qt::AlignCenter);
  SetBackground(target, QColor(0xDD, 0xE6, 0xF0));
  target->setToolTip(QStringLiteral("Shows the running activity of every project"));
  target->show();
  hints.front()->SetDefaultHeader(QStringLiteral("Quillon"));
  hints.front()->SetUseBalloonAsApplicationHint(true);
  // The hint is placed at (100, 12) inside the 200 by 24 label, which is its centre.
  GetGlobalCtrl()->ShowApplicationHint(target, target->mapToGlobal(QPoint(100, 12)));
  // The application hint's window is the first of the tools painted over the window's picture.
  std::vector<QWidget*> tools{GetGlobalCtrl()->ApplicationHintWindow()};

  // hints and items share indices, because hints[i] was built from items[i].
  for (size_t i = 0; i < hints.size(); ++i) {
    const Item& item = items[i];
    // The Help image index is passed to every balloon, but only the first asks for a custom icon.
    hints[i]->ActivateHintPos(window.get(), item.anchor, QString::fromLatin1(item.header),
                              QString::fromLatin1(item.text), 0, item.icon,
                              library.GetImageListIndex(QStringLiteral("Help")));
    // Each balloon's window is a separate top-level window, so it is collected for Composite.
    tools.push_back(&hints[i]->HintWindow());
  }
  QCoreApplication::processEvents();
  if (!shotDir.isEmpty())
    ok = SaveShot(Composite(*window, tools), shotDir, "balloons.png") && ok;
  return window;
}

}  // namespace

int main(int argc, char** argv) {
  // Shot mode needs exactly two arguments: the flag and a folder.
  const bool shot = argc == 3 && QByteArray(argv[1]) == "--shot";
  if (argc != 1 && !shot) {
    std::fprintf(stderr, "usage: %s [--shot <folder>]\n", argv[0]);
    return 2;
  }
  // The platform must be chosen before QApplication is constructed, and offscreen drawing needs no
  // display.
  if (shot)
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  TIconListLibrary library(QStringLiteral(QUILLON_ICONLIB_FILE));
  // A load error is only printed, and the showcase carries on with whatever the library holds.
  if (!library.LoadError().isEmpty())
    std::fprintf(stderr, "%s\n", qPrintable(library.LoadError()));

  const auto basics = BasicsShowcase(library);
  const ColorPickerShowcase colors = MakeColorPickerShowcase();
  const auto richText = RichEditToolbarShowcase();
  // On screen the other windows are placed beside and below the basics window; in shot mode they
  // stay where they are.
  if (!shot) {
    colors.window->move(770, 0);
    richText->move(770, 520);
  }
  for (QWidget* w : {basics.get(), colors.window.get(), richText.get()})
    w->show();
  QCoreApplication::processEvents();
  const QString shotDir = shot ? QString::fromLocal8Bit(argv[2]) : QString();
  bool ok = true;
  if (shot) {
    QDir().mkpath(shotDir);
    // The popup is opened before the grabs, as colorpicker.png needs it; basics->grab() leaves it
    // out because it is a window of its own.
    OpenColorPopup(colors.open);
    QCoreApplication::processEvents();
    // The && chain stops at the first failed write, so the later shots of this group are not
    // written.
    ok = SaveShot(basics->grab().toImage(), shotDir, "controls.png") &&
         SaveShot(WithPopup(colors.window.get(), colors.open), shotDir, "colorpicker.png") &&
         SaveShot(richText->grab().toImage(), shotDir, "richedittoolbar.png");
    colors.window->hide();  // the open popup holds mouse and keyboard
  }
  // the pressed button's synthetic press would cancel the application hint: buttons first, the drop-down last
  const std::unique_ptr<QWidget> buttons = ShowButtons(library, shotDir);
  // The balloons come before the drop-down, so the drop-down opens last.
  const std::unique_ptr<QWidget> balloons = ShowBalloons(library, shotDir, ok);
  ShowDropDown(*buttons, shotDir, ok);
  // On screen the popup opens last and the event loop runs until the windows close. In shot mode
  // the exit code is 0 when every shot was written and 1 otherwise; bad arguments give 2.
  if (!shot) {
    OpenColorPopup(colors.open);
    return app.exec();
  }
  return ok ? 0 : 1;
}
