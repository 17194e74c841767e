/*
 * Manages a formatting toolbar for a QTextEdit, with edit commands, a font name box, a size box,
 * bold, italic, underline, an alignment group and bullets. SetEditor hooks the editor's cursor and
 * selection signals to EditorSelectionChange, which copies the format at the cursor into the
 * controls and updates which commands are enabled. Each control's handler writes through
 * TTextAttributes and then calls NotifyEditorChange. TTextAttributes formats the selection when
 * text is selected, and the document's default font otherwise. Handlers do nothing while Idle()
 * holds, and an event filter on the editor turns the bold, italic and underline keys into style
 * toggles.
 */
#include "RichEditToolbar.h"

#include "base/MathUtils.h"
#include "graphics/MirelFrmUtils.h"
#include "graphics/RichTextStorage.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QFontDatabase>
#include <QIcon>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextList>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The default toolbar colour, and the end of the default background gradient.
constexpr TColor clSkyBlue = RGBColor(166, 202, 240);
constexpr TColor DefaultHotTrackColor = RGBColor(198, 211, 239);
// The largest size a rich edit control takes, in points.
constexpr int MaxFontSize = 1638;

// "Short|Long": the short hint is the tool tip, the long one the status tip.
template <class T>
void SetHint(T* target, const QString& hint) {
  // Example: "Bullets|Enter bullet mode" gives the tool tip "Bullets" and the status tip "Enter
  // bullet mode"; without a bar, both get the whole hint.
  const qsizetype bar = hint.indexOf(u'|');
  target->setToolTip(bar < 0 ? hint : hint.left(bar));
  target->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
}

QString CssColor(TColor color) {
  return ToQColor(color).name();
}

// The font as the editor shows it, its own properties over the document's default font.
QFont ResolvedFont(const QTextEdit* editor, const QTextCharFormat& format) {
  // Properties the character format leaves unset are filled from the document's default font.
  return format.font().resolve(editor->document()->defaultFont());
}

int PointSize(const QFont& font) {
  // Pixel-sized fonts are converted at 96 dpi, so 16 px gives 16 * 72 / 96 = 12 points.
  return static_cast<int>(Round(font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 72.0 / 96.0));
}

// The formatting that gives the styles in Changed the state they have in Value.
QTextCharFormat StyleFormat(TFontStyles Changed, TFontStyles Value) {
  // Only the styles in Changed are set. Merging this format then leaves the other styles of a
  // mixed selection as they are in each run. Example: Changed {bold} with Value {} sets only a
  // normal weight.
  QTextCharFormat format;
  if (Changed.Contains(TFontStyle::fsBold))
    format.setFontWeight(Value.Contains(TFontStyle::fsBold) ? QFont::Bold : QFont::Normal);
  if (Changed.Contains(TFontStyle::fsItalic))
    format.setFontItalic(Value.Contains(TFontStyle::fsItalic));
  if (Changed.Contains(TFontStyle::fsUnderline))
    format.setFontUnderline(Value.Contains(TFontStyle::fsUnderline));
  if (Changed.Contains(TFontStyle::fsStrikeOut))
    format.setFontStrikeOut(Value.Contains(TFontStyle::fsStrikeOut));
  return format;
}

}  // namespace

// Whether text is selected is captured once here; every later call on this object goes by that
// snapshot.
TTextAttributes::TTextAttributes(QTextEdit* editor)
    : fSelection(editor->textCursor().hasSelection()), fEditor(editor) {}

// Without a selection, the toolbar shows and edits the document's default font rather than the
// format at the cursor.
QFont TTextAttributes::Font() const {
  return fSelection ? ResolvedFont(fEditor, fEditor->currentCharFormat()) : fEditor->document()->defaultFont();
}

TFontStyles TTextAttributes::Style() const {
  return FontStylesOf(Font());
}

void TTextAttributes::SetStyle(TFontStyles value) {
  // The bits that differ between the current and the wanted styles. Example: current {bold,
  // italic} and value {italic} give changed {bold}.
  const TFontStyles changed = TFontStyles::FromBits(value.ToBits() ^ Style().ToBits());
  // Without a selection, the whole style set is written into the default font, which restyles all
  // text that has no style of its own.
  if (!fSelection) {
    QFont font = fEditor->document()->defaultFont();
    SetFontStyles(font, value);
    fEditor->document()->setDefaultFont(font);
    return;
  }
  // Only the changed styles are merged, so a style the user did not touch is not forced onto the
  // whole selection.
  fEditor->mergeCurrentCharFormat(StyleFormat(changed, value));
}

void TTextAttributes::SetName(const QString& value) {
  if (!fSelection) {
    QFont font = fEditor->document()->defaultFont();
    font.setFamilies({value});
    fEditor->document()->setDefaultFont(font);
    return;
  }
  QTextCharFormat format;
  format.setFontFamilies({value});
  fEditor->mergeCurrentCharFormat(format);
}

void TTextAttributes::SetSize(int value) {
  if (!fSelection) {
    QFont font = fEditor->document()->defaultFont();
    font.setPointSize(value);
    fEditor->document()->setDefaultFont(font);
    return;
  }
  QTextCharFormat format;
  // The value is in points, as the size box shows it.
  format.setFontPointSize(value);
  fEditor->mergeCurrentCharFormat(format);
}

// The order matters: CreateToolBar adds the actions that CreateActions makes, GetFontNames fills
// the combo box that CreateToolBar creates, and ApplyColors styles that toolbar.
TRichEditToolbar::TRichEditToolbar(QWidget* aOwner)
    : QWidget(aOwner),
      fColor(clSkyBlue),
      fGradientStartColor(clWindow),
      fGradientEndColor(clSkyBlue),
      fHotTrackColor(DefaultHotTrackColor) {
  CreateActions();
  CreateToolBar();
  GetFontNames();
  StandardToolBar->setFixedHeight(ScaleForDpi(31));
  for (QToolButton* button : StandardToolBar->findChildren<QToolButton*>())
    button->setFixedSize(ScaleForDpi(26), ScaleForDpi(23));
  ApplyColors();
}

void TRichEditToolbar::CreateActions() {
  // Every action is tagged with the category "Edit" and takes its icon from the ":/controls/"
  // resources; a null image gives no icon.
  const auto action = [this](const char* name, const QString& caption, const QString& hint, const char* image) {
    auto* a = new QAction(caption, this);
    a->setObjectName(QLatin1String(name));
    a->setProperty("Category", QStringLiteral("Edit"));
    SetHint(a, hint);
    if (image)
      a->setIcon(QIcon(QStringLiteral(":/controls/") + QLatin1String(image)));
    return a;
  };
  EditUndoCmd = action("EditUndoCmd", QStringLiteral("&Undo"), QStringLiteral("Undo the last action"), "toolbar-undo.png");
  EditCutCmd = action("EditCutCmd", QStringLiteral("Cu&t"), QStringLiteral("Delete selected item"), "toolbar-cut.png");
  EditCopyCmd =
      action("EditCopyCmd", QStringLiteral("&Copy"), QStringLiteral("Copy selected item to clipboard"), "toolbar-copy.png");
  EditPasteCmd =
      action("EditPasteCmd", QStringLiteral("&Paste"), QStringLiteral("Paste contents of clipboard"), "toolbar-paste.png");
  EditFontCmd = action("EditFontCmd", QStringLiteral("&Font..."), QString(), nullptr);
  // Each edit command does nothing while no editor is set.
  connect(EditUndoCmd, &QAction::triggered, this, [this] {
    if (fEditor)
      fEditor->undo();
  });
  connect(EditCutCmd, &QAction::triggered, this, [this] {
    if (fEditor)
      fEditor->cut();
  });
  connect(EditCopyCmd, &QAction::triggered, this, [this] {
    if (fEditor)
      fEditor->copy();
  });
  connect(EditPasteCmd, &QAction::triggered, this, [this] {
    if (fEditor)
      fEditor->paste();
  });

  // The caption is taken from the tool tip that SetHint sets, so "Bullets|Enter bullet mode" gets
  // the text "Bullets".
  const auto check = [&](const char* name, const QString& hint, const char* image) {
    QAction* a = action(name, QString(), hint, image);
    a->setText(a->toolTip());
    a->setCheckable(true);
    return a;
  };
  BoldButton = check("BoldButton", QStringLiteral("Bold"), "toolbar-bold.png");
  ItalicButton = check("ItalicButton", QStringLiteral("Italic"), "toolbar-italic.png");
  UnderlineButton = check("UnderlineButton", QStringLiteral("Underline"), "toolbar-underline.png");
  LeftAlign = check("LeftAlign", QStringLiteral("Align Left"), "toolbar-left.png");
  CenterAlign = check("CenterAlign", QStringLiteral("Center"), "toolbar-center.png");
  RightAlign = check("RightAlign", QStringLiteral("Align Right"), "toolbar-right.png");
  BulletsButton = check("BulletsButton", QStringLiteral("Bullets|Enter bullet mode"), "toolbar-bullets.png");
  // The data indexes the table in AlignClick: 0 left, 1 right, 2 centre. This is not the order of
  // the buttons.
  LeftAlign->setData(0);
  CenterAlign->setData(2);
  RightAlign->setData(1);
  // Being in an exclusive action group keeps exactly one alignment checked.
  fAlignGroup = new QActionGroup(this);
  for (QAction* a : {LeftAlign, CenterAlign, RightAlign})
    fAlignGroup->addAction(a);
  LeftAlign->setChecked(true);

  connect(BoldButton, &QAction::triggered, this, &TRichEditToolbar::BoldButtonClick);
  connect(ItalicButton, &QAction::triggered, this, &TRichEditToolbar::ItalicButtonClick);
  connect(UnderlineButton, &QAction::triggered, this, &TRichEditToolbar::UnderlineButtonClick);
  for (QAction* a : {LeftAlign, CenterAlign, RightAlign})
    connect(a, &QAction::triggered, this, [this, a] { AlignClick(a); });
  connect(BulletsButton, &QAction::triggered, this, &TRichEditToolbar::BulletsButtonClick);
}

void TRichEditToolbar::CreateToolBar() {
  StandardToolBar = new QToolBar(this);
  StandardToolBar->setObjectName(QStringLiteral("StandardToolBar"));
  StandardToolBar->setIconSize(QSize(16, 16));
  StandardToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  StandardToolBar->setFloatable(false);
  StandardToolBar->setMovable(false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(StandardToolBar);

  const auto button = [this](QAction* a, const char* name) {
    StandardToolBar->addAction(a);
    StandardToolBar->widgetForAction(a)->setObjectName(QLatin1String(name));
  };
  const auto separator = [this](const char* name) { StandardToolBar->addSeparator()->setObjectName(QLatin1String(name)); };
  button(EditCutCmd, "CutButton");
  button(EditCopyCmd, "CopyButton");
  button(EditPasteCmd, "PasteButton");
  button(EditUndoCmd, "UndoButton");
  separator("ToolButton10");

  FontName = new QComboBox(StandardToolBar);
  FontName->setObjectName(QStringLiteral("FontName"));
  // Typed names are never added to the list; only a change of the current index reaches
  // FontNameChange.
  FontName->setEditable(true);
  FontName->setInsertPolicy(QComboBox::NoInsert);
  FontName->setMaxVisibleItems(10);
  FontName->setFixedWidth(ScaleForDpi(173));
  SetHint(FontName, QStringLiteral("Font Name|Select font name"));
  StandardToolBar->addWidget(FontName);
  connect(FontName, &QComboBox::currentIndexChanged, this, &TRichEditToolbar::FontNameChange);
  separator("ToolButton11");

  FontSize = new QSpinBox(StandardToolBar);
  FontSize->setObjectName(QStringLiteral("FontSize"));
  // The range stops at the largest size a rich edit control takes.
  FontSize->setRange(1, MaxFontSize);
  FontSize->setValue(10);
  FontSize->setFixedWidth(ScaleForDpi(42) + ScaleForDpi(16));
  SetHint(FontSize, QStringLiteral("Font Size|Select font size"));
  StandardToolBar->addWidget(FontSize);
  // textChanged fires on each keystroke; FontSizeChange parses the clean text and skips text that
  // is not yet a valid size.
  connect(FontSize, &QSpinBox::textChanged, this, &TRichEditToolbar::FontSizeChange);
  separator("ToolButton2");

  button(BoldButton, "BoldButton");
  button(ItalicButton, "ItalicButton");
  button(UnderlineButton, "UnderlineButton");
  separator("ToolButton16");
  button(LeftAlign, "LeftAlign");
  button(CenterAlign, "CenterAlign");
  button(RightAlign, "RightAlign");
  separator("ToolButton20");
  button(BulletsButton, "BulletsButton");
}

void TRichEditToolbar::GetFontNames() {
  QStringList names = QFontDatabase::families();
  names.sort(Qt::CaseInsensitive);
  // Signals are blocked so that filling the list and clearing the selection do not call
  // FontNameChange.
  const QSignalBlocker blocker(FontName);
  FontName->addItems(names);
  FontName->setCurrentIndex(-1);
}

void TRichEditToolbar::SetColor(TColor aColor) {
  // All three colours are set to the same value, so the background becomes a flat colour.
  fColor = fGradientStartColor = fGradientEndColor = aColor;
  ApplyColors();
}

void TRichEditToolbar::ApplyColors() {
  const QColor hot = ToQColor(fHotTrackColor);
  // %1 and %2 run the gradient from top to bottom, and %3 is the hover background. %4, the hot
  // colour darkened by 140%, borders both hovered and checked buttons. %5, darkened by 115%, fills
  // checked buttons.
  StandardToolBar->setStyleSheet(
      QStringLiteral("QToolBar#StandardToolBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, "
                     "stop:1 %2); border: none; padding: 2px; spacing: 0px; }"
                     "QToolBar#StandardToolBar QToolButton { border: 1px solid transparent; border-radius: 2px; "
                     "background: transparent; }"
                     "QToolBar#StandardToolBar QToolButton:hover { background: %3; border-color: %4; }"
                     "QToolBar#StandardToolBar QToolButton:checked { background: %5; border-color: %4; }")
          .arg(CssColor(fGradientStartColor), CssColor(fGradientEndColor), hot.name(), hot.darker(140).name(),
               hot.darker(115).name()));
}

void TRichEditToolbar::SetEditor(QTextEdit* Value) {
  // The previous editor's signals and filter are dropped before the switch, so that editor stops
  // driving the toolbar.
  for (const QMetaObject::Connection& c : fEditorConnections)
    disconnect(c);
  fEditorConnections.clear();
  if (fEditor)
    fEditor->removeEventFilter(this);
  fEditor = Value;
  if (!fEditor)
    return;
  fEditor->installEventFilter(this);
  fEditorConnections.push_back(
      connect(fEditor, &QTextEdit::cursorPositionChanged, this, &TRichEditToolbar::EditorSelectionChange));
  fEditorConnections.push_back(
      connect(fEditor, &QTextEdit::selectionChanged, this, &TRichEditToolbar::EditorSelectionChange));
  // When the editor is destroyed, the pointer is cleared so every handler sees no editor; its
  // connections went with it.
  fEditorConnections.push_back(connect(fEditor, &QObject::destroyed, this, [this] {
    fEditor = nullptr;
    fEditorConnections.clear();
  }));
  // Brings the controls in line with the new editor at once.
  EditorSelectionChange();
}

// A new snapshot each time, so it reflects whether text is selected at the moment of the call.
TTextAttributes TRichEditToolbar::CurrText() const {
  return TTextAttributes(fEditor);
}

void TRichEditToolbar::EditorSelectionChange() {
  if (Idle())
    return;
  {
    // FUpdating is true while the controls are set from the editor; the scope guard resets it on
    // leaving this block, before the command states below are updated.
    FUpdating = true;
    const auto done = qScopeGuard([this] { FUpdating = false; });
    const QTextCursor cursor = fEditor->textCursor();
    const QFont font = ResolvedFont(fEditor, fEditor->currentCharFormat());
    const TFontStyles styles = FontStylesOf(font);
    BoldButton->setChecked(styles.Contains(TFontStyle::fsBold));
    ItalicButton->setChecked(styles.Contains(TFontStyle::fsItalic));
    UnderlineButton->setChecked(styles.Contains(TFontStyle::fsUnderline));
    BulletsButton->setChecked(cursor.currentList() != nullptr);
    FontSize->setValue(PointSize(font));
    FontName->setCurrentText(font.family());
    // Justified or other alignments match no case and leave the group's previous choice checked.
    switch (cursor.blockFormat().alignment() & Qt::AlignHorizontal_Mask) {
    case Qt::AlignLeft:
      LeftAlign->setChecked(true);
      break;
    case Qt::AlignRight:
      RightAlign->setChecked(true);
      break;
    case Qt::AlignHCenter:
      CenterAlign->setChecked(true);
      break;
    default:
      break;
    }
  }
  // Cut and copy need a selection, undo needs the document's undo stack, and paste needs content
  // the editor can take.
  const bool selection = fEditor->textCursor().hasSelection();
  EditCutCmd->setEnabled(selection);
  EditCopyCmd->setEnabled(selection);
  EditUndoCmd->setEnabled(fEditor->document()->isUndoAvailable());
  EditPasteCmd->setEnabled(fEditor->canPaste());
}

std::optional<TFontStyle> TRichEditToolbar::StyleOfKey(const QKeyEvent& Key) {
  // Matches the platform's standard bindings, such as Ctrl+B.
  if (Key.matches(QKeySequence::Bold))
    return TFontStyle::fsBold;
  if (Key.matches(QKeySequence::Italic))
    return TFontStyle::fsItalic;
  if (Key.matches(QKeySequence::Underline))
    return TFontStyle::fsUnderline;
  return std::nullopt;
}

// Ctrl+B, Ctrl+I and Ctrl+U in the editor (the text editor has no formatting keys of its own); a shortcut of the
// window on the same key gives way while the editor has the focus.
bool TRichEditToolbar::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == fEditor && (Event->type() == QEvent::ShortcutOverride || Event->type() == QEvent::KeyPress)) {
    // The ShortcutOverride is accepted so that a window shortcut on the same key gives way. The
    // style is toggled only on the KeyPress that follows, so it changes once per press.
    if (const std::optional<TFontStyle> style = StyleOfKey(*static_cast<QKeyEvent*>(Event))) {
      if (Event->type() == QEvent::KeyPress)
        StyleKeyPress(*style);
      Event->accept();
      return true;
    }
  }
  return QWidget::eventFilter(Watched, Event);
}

void TRichEditToolbar::StyleKeyPress(TFontStyle Style) {
  if (Idle())
    return;
  // With a selection, trigger() flips the button's checked state, and StyleButtonClick applies
  // that new state through TTextAttributes.
  if (fEditor->textCursor().hasSelection()) {
    (Style == TFontStyle::fsBold ? BoldButton : Style == TFontStyle::fsItalic ? ItalicButton : UnderlineButton)
        ->trigger();
    return;
  }
  // Without a selection, the style is toggled in the format for the next typed text, not in the
  // default font. Example: at a bold spot, Ctrl+B merges a normal weight.
  TFontStyles styles = FontStylesOf(ResolvedFont(fEditor, fEditor->currentCharFormat()));
  if (styles.Contains(Style))
    styles.Exclude(Style);
  else
    styles.Include(Style);
  fEditor->mergeCurrentCharFormat(StyleFormat({Style}, styles));
  // Merging a format does not move the cursor, so the buttons are refreshed here.
  EditorSelectionChange();
}

void TRichEditToolbar::BoldButtonClick() {
  StyleButtonClick(BoldButton, TFontStyle::fsBold);
}

void TRichEditToolbar::ItalicButtonClick() {
  StyleButtonClick(ItalicButton, TFontStyle::fsItalic);
}

void TRichEditToolbar::UnderlineButtonClick() {
  StyleButtonClick(UnderlineButton, TFontStyle::fsUnderline);
}

void TRichEditToolbar::StyleButtonClick(QAction* button, TFontStyle style) {
  if (Idle())
    return;
  TTextAttributes attributes = CurrText();
  TFontStyles styles = attributes.Style();
  // When this runs, the action has already toggled its checked state, so that state is the wanted
  // one.
  if (button->isChecked())
    styles.Include(style);
  else
    styles.Exclude(style);
  attributes.SetStyle(styles);
  NotifyEditorChange();
}

void TRichEditToolbar::AlignClick(QAction* button) {
  if (Idle())
    return;
  // Indexed by the action's data, set in CreateActions.
  static const Qt::Alignment Alignments[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter};
  fEditor->setAlignment(Alignments[button->data().toInt()]);
  NotifyEditorChange();
}

void TRichEditToolbar::BulletsButtonClick() {
  if (Idle())
    return;
  QTextCursor cursor = fEditor->textCursor();
  if (BulletsButton->isChecked()) {
    // Checking the button turns the selected blocks into a new disc list, unless the cursor is
    // already in a disc list.
    if (!cursor.currentList() || cursor.currentList()->format().style() != QTextListFormat::ListDisc)
      cursor.createList(QTextListFormat::ListDisc);
  } else {
    QTextDocument* document = fEditor->document();
    // Unchecking walks every block from the selection's start to its end, removes it from its list
    // and sets its indent to 0. The edit block makes the whole change one undo step.
    QTextBlock block = document->findBlock(cursor.selectionStart());
    const QTextBlock last = document->findBlock(cursor.selectionEnd());
    cursor.beginEditBlock();
    for (;; block = block.next()) {
      if (QTextList* list = block.textList()) {
        list->remove(block);
        QTextCursor at(block);
        QTextBlockFormat format = block.blockFormat();
        format.setIndent(0);
        at.setBlockFormat(format);
      }
      // The loop stops at the selection's last block, or at the end of the document.
      if (block == last || !block.next().isValid())
        break;
    }
    cursor.endEditBlock();
  }
  NotifyEditorChange();
}

void TRichEditToolbar::FontNameChange(int index) {
  // An index of -1, such as after the list is cleared, is ignored.
  if (Idle() || index < 0)
    return;
  CurrText().SetName(FontName->itemText(index));
  NotifyEditorChange();
}

void TRichEditToolbar::FontSizeChange(const QString&) {
  if (Idle())
    return;
  bool ok = false;
  // cleanText drops any prefix and suffix. Empty or unparsable text fails and changes nothing.
  const int size = FontSize->cleanText().toInt(&ok);
  if (!ok || size < 1)
    return;
  CurrText().SetSize(size);
  NotifyEditorChange();
}

// The editor reports its own formatting changes but not those of its default attributes; its change signal
// after every command lets the owner's handler run as it does for typing.
void TRichEditToolbar::NotifyEditorChange() {
  if (fEditor)
    emit fEditor->textChanged();
}

QString TRichEditToolbar::GetCompressedString() const {
  // Gives an empty string while no editor is set.
  return fEditor ? CompressedString(*fEditor->document()) : QString();
}

void TRichEditToolbar::SetCompressedString(const QString& Value) {
  if (fEditor)
    ::SetCompressedString(*fEditor->document(), Value);
}

QString TRichEditToolbar::DecompressString(const QString& Memo) {
  // Passes straight to the free function of the same name.
  return ::DecompressString(Memo);
}
