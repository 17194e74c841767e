/*
 * A completion popup: a header row with an edit field, a painted value box and a drop button,
 * above or below a list of entries. Open sizes and places it against AutoCompleteRect, fills the
 * list with every item and filters once by the initial text. After that, typing in the editor goes
 * through SetFilterText, which rebuilds the list from FilterItems, selects a row and resizes the
 * popup. When completion characters are set, items are split into levels: only the segment after
 * fPrefix is listed, and Choice joins fPrefix with the selected entry. GetStyle's kinds 0, 1 and 2
 * decide how keys, clicks and empty results behave. The small list, edit and paint-box classes
 * turn Qt events into callbacks the popup assigns.
 */
#include "AutoCompletePopup.h"
#include "GridText.h"

#include "base/SysUtils.h"
#include "controls/LinePaste.h"
#include "graphics/Colors.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QStyledItemDelegate>

namespace {

// Paints the list's entries through the list's OnDrawItem, all of the list's item height.
class TEntryDelegate : public QStyledItemDelegate {
public:
  explicit TEntryDelegate(TListBox2* List) : QStyledItemDelegate(List), fList(List) {}

  // Draws nothing without OnDrawItem; otherwise it turns Qt's selected and focused states into
  // owner-draw flags.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (!fList->OnDrawItem)
      return;
    TOwnerDrawState state;
    if (option.state & QStyle::State_Selected)
      state.Include(TOwnerDrawStateFlag::odSelected);
    if (option.state & QStyle::State_HasFocus)
      state.Include(TOwnerDrawStateFlag::odFocused);
    const QRect r = option.rect;
    // Saving and restoring keeps the pen, brush and font the callback sets from carrying over to
    // the next row.
    painter->save();
    // Qt's right and bottom are inclusive, so +1 passes edges one past the row; a 100-pixel row at
    // x 0 goes as 0 to 100.
    fList->OnDrawItem(*painter, index.row(), {r.left(), r.top(), r.right() + 1, r.bottom() + 1}, state);
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    // Every row takes the list's item height, which is what makes setUniformItemSizes valid.
    return QSize(0, fList->ItemHeight());
  }

private:
  TListBox2* fList;
};

// The key press is queued rather than sent, so it arrives after the current key handling and the
// popup's closing have finished; a null target gets nothing.
void PostKey(QWidget* Target, int Key, const QString& Text) {
  if (Target)
    QCoreApplication::postEvent(Target, new QKeyEvent(QEvent::KeyPress, Key, Qt::NoModifier, Text));
}

bool StartsWithText(const QString& s, const QString& start) {
  // Every prefix test of the filtering is case-insensitive; SetFilterText's row search is the one
  // case-sensitive exception.
  return s.startsWith(start, Qt::CaseInsensitive);
}

}  // namespace

void DrawComboButton(QPainter& Canvas, const TRect& Rect, const QWidget* Control) {
  // The button face is filled one pixel beyond Rect on every side, then the control's style draws
  // a down arrow inside Rect.
  const QRect area(Rect.Left - 1, Rect.Top - 1, Rect.Width() + 2, Rect.Height() + 2);
  Canvas.fillRect(area, ToQColor(clBtnFace));
  QStyleOption option;
  option.initFrom(Control);
  option.rect = Rect.ToQRect();
  option.state |= QStyle::State_Enabled;
  Control->style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &option, &Canvas, Control);
}

// TListBox2

TListBox2::TListBox2(QWidget* AOwner) : QListWidget(AOwner) {
  setItemDelegate(new TEntryDelegate(this));
  setUniformItemSizes(true);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSelectionMode(QAbstractItemView::SingleSelection);
}

void TListBox2::SetItemHeight(int32_t Value) {
  // A height of zero or less becomes 1, and doItemsLayout lays the rows out again at the new
  // height.
  fItemHeight = std::max(Value, 1);
  doItemsLayout();
}

void TListBox2::keyPressEvent(QKeyEvent* event) {
  // The row from before the key lets a keyboard move trigger OnClick just as a mouse click does.
  const int before = currentRow();
  // Qt's own list handling, such as arrow navigation, runs only when the key steps pass the key on
  // and the list is shown.
  if (RunKeyPressSteps(event, OnKeyDown, OnKeyPress).PassOn() && isVisible())
    QListWidget::keyPressEvent(event);
  if (currentRow() != before && isVisible() && OnClick)
    OnClick();
  // Accepting keeps the key from travelling on to the parent popup.
  event->accept();
}

void TListBox2::mousePressEvent(QMouseEvent* event) {
  // OnClick runs after the base handler, so currentRow already shows the clicked row.
  QListWidget::mousePressEvent(event);
  if (OnClick)
    OnClick();
}

void TListBox2::mouseReleaseEvent(QMouseEvent* event) {
  QListWidget::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && OnMouseUp)
    OnMouseUp();
}

bool TListBox2::focusNextPrevChild(bool) {
  // Returning false sends Tab and Backtab to keyPressEvent instead of moving focus, so the popup's
  // key handlers see them.
  return false;
}

// TFloatGridEdit

TFloatGridEdit::TFloatGridEdit(QWidget* AOwner) : QLineEdit(AOwner) {
  HandlesItsPasteKeys(*this);
  // OnChange fires for the user's edits but not during SetTextQuietly.
  connect(this, &QLineEdit::textChanged, this, [this] {
    if (!fQuiet && OnChange)
      OnChange();
  });
}

void TFloatGridEdit::SetInitialText(const QString& Value) {
  fInitialText = Value;
  // The initial text shows as a placeholder while the field is empty.
  setPlaceholderText(Value);
}

void TFloatGridEdit::SetTextQuietly(const QString& Value) {
  // textChanged is emitted inside setText, so the flag is still set while the connected handler
  // runs.
  fQuiet = true;
  setText(Value);
  fQuiet = false;
}

void TFloatGridEdit::keyPressEvent(QKeyEvent* event) {
  // The line edit's own handling runs only when the key is passed on, the field is shown and
  // PasteKeyIntoLine did not take the key.
  if (RunKeyPressSteps(event, OnKeyDown, OnKeyPress).PassOn() && isVisible() && !PasteKeyIntoLine(*this, event))
    QLineEdit::keyPressEvent(event);
  event->accept();
}

void TFloatGridEdit::wheelEvent(QWheelEvent* event) {
  // With a FocusControl set, the wheel event is forwarded there after focusing it; in the popup
  // this scrolls the list while the pointer is over the edit field.
  if (FocusControl) {
    FocusControl->setFocus(Qt::OtherFocusReason);
    QCoreApplication::sendEvent(FocusControl, event);
    return;
  }
  QLineEdit::wheelEvent(event);
}

bool TFloatGridEdit::focusNextPrevChild(bool) {
  return false;
}

// TGridPaintBox

void TGridPaintBox::paintEvent(QPaintEvent*) {
  if (!OnPaint)
    return;
  QPainter painter(this);
  OnPaint(painter);
}

void TGridPaintBox::mouseReleaseEvent(QMouseEvent* event) {
  // A click is a left release inside the box, so a press that is dragged off the box before
  // release does nothing.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick)
    OnClick();
}

// TAutoCompletePopup

TAutoCompletePopup::TAutoCompletePopup(QWidget* AOwner) : QWidget(AOwner, Qt::Popup | Qt::FramelessWindowHint) {
  // The popup is activated when shown, so its editor or list can take keyboard focus.
  setAttribute(Qt::WA_ShowWithoutActivating, false);
  ListBox = new TListBox2(this);
  ListBox->OnDrawItem = [this](QPainter& canvas, int32_t row, const TRect& rect, TOwnerDrawState state) {
    PaintEntry(canvas, row, rect, state);
  };
  ListBox->OnKeyDown = [this](int& key, TShiftState shift) { ListBoxKeyDown(key, shift); };
  ListBox->OnKeyPress = [this](QChar& key) { ListBoxKeyPress(key); };
  ListBox->OnMouseUp = [this] { ListBoxMouseUp(); };
  ListBox->OnClick = [this] { ListBoxClick(); };

  Header = new QWidget(this);
  Header->setAutoFillBackground(true);
  QPalette palette = Header->palette();
  palette.setColor(QPalette::Window, ToQColor(clWindow));
  Header->setPalette(palette);
  Header->resize(Header->width(), fHeaderHeight);

  BtnPaintBox = new TGridPaintBox(Header);
  BtnPaintBox->OnPaint = [this](QPainter& canvas) { PaintButton(canvas); };
  // The drop button closes without applying the value.
  BtnPaintBox->OnClick = [this] { CloseUp(false, false); };
  EdtPaintBox = new TGridPaintBox(Header);
  EdtPaintBox->OnPaint = [this](QPainter& canvas) { PaintValue(canvas); };
  EdtPaintBox->OnClick = [this] {
    // Kind 0 brings back the edit field, kind 1 closes without applying, and kind 2 ignores the
    // click.
    switch (GetStyle()) {
    case 0: ShowEditField(); break;
    case 1: CloseUp(false, false); break;
    default: break;
    }
  };

  Editor = new TFloatGridEdit(Header);
  Editor->setFrame(false);
  // Wheel turns over the editor scroll the list.
  Editor->FocusControl = ListBox;
  Editor->OnKeyDown = [this](int& key, TShiftState shift) { EditorKeyDown(key, shift); };
  Editor->OnKeyPress = [this](QChar& key) { EditorKeyPress(key); };
  Editor->OnChange = [this] { EditorChange(); };
  // The popup stays hidden until Open shows it.
  hide();
}

TAutoCompletePopup::~TAutoCompletePopup() = default;

// Virtual operations

void TAutoCompletePopup::DrawItem(QPainter& Canvas, int32_t Index, const QString& Text, const TRect& Rect,
                                  TOwnerDrawState State) {
  bool defaultDraw = true;
  // OnDrawItem can clear defaultDraw to take over the drawing completely.
  if (OnDrawItem)
    OnDrawItem(&Canvas, Index, Text, Rect, State, defaultDraw);
  if (!defaultDraw)
    return;
  // The background uses the brush the caller set: the row colours from PaintEntry or the window
  // colour from PaintValue.
  Canvas.fillRect(Rect.ToQRect(), Canvas.brush());
  // A negative index, such as SelectedItemPosition with no selection, draws the background only.
  if (Index < 0)
    return;
  QRect textRect = Rect.ToQRect();
  const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
  // The text starts 2 pixels in from the side where reading begins.
  if (rightToLeft)
    textRect.setRight(textRect.right() - 2);
  else
    textRect.setLeft(textRect.left() + 2);
  Canvas.drawText(textRect, Qt::AlignVCenter | Qt::TextSingleLine | (rightToLeft ? Qt::AlignRight : Qt::AlignLeft),
                  ElideCellText(Canvas.fontMetrics(), Text, Qt::ElideRight, textRect.width()));
}

// By default, closing with Apply stores nothing.
void TAutoCompletePopup::ApplyValue(bool) {}

int32_t TAutoCompletePopup::GetStyle() {
  // Kind 0 shows the edit field and filters as the user types. Kind 1 starts in the list and only
  // accepts characters that some entry can continue. Kind 2 has no drop button and closes once
  // nothing matches.
  return 0;
}

int32_t TAutoCompletePopup::GetInitialIndex() {
  return -1;
}

QString TAutoCompletePopup::GetInitialText() {
  return QString();
}

void TAutoCompletePopup::DoGetItems(const QString& Line, TStringList& Items, QString& Prefix) {
  // Without a handler, Items stays empty.
  if (OnGetItems)
    OnGetItems(this, Line, Items, Prefix);
}

void TAutoCompletePopup::Open() {
  // Each opening starts again from a clean editing, prefix and partial-result state.
  fIsEditing = false;
  fPrefix.clear();
  fIsPartialResult = false;
  fClosedWhileOpening = false;
  const int32_t kind = GetStyle();

  // Rows and header take the rect's height less one, at least 1; a rect 21 pixels high gives
  // 20-pixel rows.
  fHeaderHeight = std::max(AutoCompleteRect.Height() - 1, 1);
  ListBox->SetItemHeight(fHeaderHeight);
  BtnPaintBox->setVisible(kind != 2);

  const QFontMetrics metrics(ListBox->font());
  int32_t width = this->width();
  if (fAutoAdjustWidth) {
    width = 0;
    // With auto width, the widest item's screen text plus 4 pixels sets the width.
    for (qsizetype i = 0; i < fItems2.Count(); ++i)
      width = std::max(width, ScreenTextWidth(*this, metrics, fItems2[i]));
    width += 4;
  }
  const int32_t count = static_cast<int32_t>(fItems2.Count());
  // Between 1 and 20 rows are shown; with 35 items of 20 pixels the list is 400 pixels tall and
  // needs a scroll bar's width more.
  const int32_t listHeight = std::clamp(count, 1, 20) * ListBox->ItemHeight();
  if (count > 20)
    width += style()->pixelMetric(QStyle::PM_ScrollBarExtent);

  const QScreen* screen = QGuiApplication::screenAt(QPoint(AutoCompleteRect.Left, AutoCompleteRect.Top));
  if (!screen)
    screen = QGuiApplication::primaryScreen();
  // With no screen at all, the huge area means the popup never opens upward.
  const QRect workArea = screen ? screen->availableGeometry() : QRect(0, 0, 1 << 20, 1 << 20);
  // The popup opens upward when the list does not fit below the rect; with a work-area bottom of
  // 1079 and a rect bottom of 1000 there are 80 pixels, so a 100-pixel list goes up.
  fUp = listHeight > workArea.bottom() + 1 - AutoCompleteRect.Bottom;

  // Content plus 4 pixels, capped at 200 but never narrower than the rect; 250 becomes 200, but
  // with a 230-pixel rect it stays 230.
  width = std::max(std::min(width + 4, 200), AutoCompleteRect.Width());
  // The full height with header and a 4-pixel border is the ceiling that UpdateBounds never
  // exceeds.
  fInitialHeight = listHeight + fHeaderHeight + 4;

  TStringList all;
  // Each entry's object is its index in fItems2, which FillList stores as the row's UserRole.
  for (qsizetype i = 0; i < fItems2.Count(); ++i)
    all.AddObject(fItems2[i], reinterpret_cast<void*>(static_cast<intptr_t>(i)));
  FillList(all);
  Editor->SetTextQuietly(GetInitialText());
  const int32_t initialIndex = GetInitialIndex();
  SelectEntry(initialIndex);
  Editor->setFixedHeight(QFontMetrics(ListBox->font()).height());

  // fOpening lets SetFilterText record that a kind 2 close happened inside Open.
  fOpening = true;
  // Kinds 0 and 2 filter by the initial text. Kind 1 keeps the full list in its given order,
  // unless there is no initial index; then it filters by empty text, which sorts and de-duplicates
  // the list and selects row 0.
  if (kind != 1)
    SetFilterText(Editor->text());
  else if (initialIndex < 0)
    SetFilterText(QString());
  fOpening = false;
  // A completion whose first filtering found nothing has closed already and stays closed.
  if (fClosedWhileOpening)
    return;

  // The editor stays hidden until showEvent's Activate decides by kind whether it appears.
  Editor->hide();
  resize(width, height());
  // UpdateBounds sets height and position and keeps the width set just above.
  UpdateBounds();
  show();
  UpdateBounds();
}

// Filtering

void TAutoCompletePopup::FilterItems(const QString& Text, TStringList& Items, QString& Prefix,
                                     bool& IsPartialResult) {
  // Example with '.' as completion character and items "a.b.c", "a.b.d", "a.x": text "a.b" gives
  // Prefix "a." and entries "b.c" and "b.d", both cut to "b" and merged, so one entry "b" is
  // listed.
  Items.Clear();
  QString text = Text;
  // Text that equals an item lists every item rather than only that item.
  for (qsizetype i = 0; i < fItems2.Count(); ++i)
    if (SameText(fItems2[i], text)) {
      text.clear();
      break;
    }
  TStringList entries;
  entries.SetSorted(true);
  // Sorting with duplicates ignored merges items that share the same next segment into one entry.
  entries.SetDuplicates(TDuplicates::dupIgnore);
  if (!text.isEmpty()) {
    // Prefix runs up to and including the last completion character; with none in the text, last
    // stays -1 and Prefix is empty.
    qsizetype last = -1;
    for (const QChar c : fAutoCompleteChars)
      last = std::max(last, text.lastIndexOf(c));
    Prefix = text.left(last + 1);
    for (qsizetype i = 0; i < fItems2.Count(); ++i) {
      const QString& item = fItems2[i];
      if (!StartsWithText(item, text))
        continue;
      // The entry is the rest after Prefix, cut at the next completion character.
      QString entry = item.mid(Prefix.size());
      qsizetype cut = -1;
      for (const QChar c : fAutoCompleteChars) {
        const qsizetype at = entry.indexOf(c);
        if (at >= 0 && (cut < 0 || at < cut))
          cut = at;
      }
      if (cut >= 0)
        entry.truncate(cut);
      entries.AddObject(entry, reinterpret_cast<void*>(static_cast<intptr_t>(i)));
    }
  } else {
    Prefix.clear();
    for (qsizetype i = 0; i < fItems2.Count(); ++i)
      entries.AddObject(fItems2[i], reinterpret_cast<void*>(static_cast<intptr_t>(i)));
  }
  // Copying the entries keeps their sorted order whatever Items' own settings are.
  for (qsizetype i = 0; i < entries.Count(); ++i)
    Items.AddObject(entries[i], entries.Objects(i));
  // Only when the own items match nothing are results asked from OnGetItems; those not starting
  // with the text after Prefix are dropped unless that rest is blank.
  if (Items.IsEmpty()) {
    DoGetItems(Text, Items, Prefix);
    if (!Items.IsEmpty()) {
      const QString rest = Text.mid(Prefix.size());
      if (!Trim(rest).isEmpty())
        for (qsizetype i = Items.Count() - 1; i >= 0; --i)
          if (!StartsWithText(Items[i], rest))
            Items.Delete(i);
    }
  }
  // Merged or filtered entries make the result partial; in the example 1 entry against 3 items is
  // partial.
  IsPartialResult = Items.Count() < fItems2.Count();
}

bool TAutoCompletePopup::HasMatch(const QString& Text) {
  if (Text.isEmpty())
    return true;
  // The match is by substring, looser than the prefix filter, and when there are own items their
  // result is final.
  for (qsizetype i = 0; i < fItems2.Count(); ++i)
    if (fItems2[i].contains(Text, Qt::CaseInsensitive))
      return true;
  if (!fItems2.IsEmpty())
    return false;
  // With no own items, only the OnGetItems route of FilterItems can find a match.
  TStringList items;
  QString prefix;
  bool partial = false;
  FilterItems(Text, items, prefix, partial);
  return !items.IsEmpty();
}

void TAutoCompletePopup::SetFilterText(const QString& Text) {
  TStringList entries;
  FilterItems(Text, entries, fPrefix, fIsPartialResult);
  FillList(entries);
  // Row 0 is the fallback; the row search below compares case-sensitively, so a row that differs
  // from the typed rest only in case leaves row 0 selected.
  if (ListBox->count() > 0) {
    SelectEntry(0);
    const QString rest = Text.mid(fPrefix.size());
    for (int i = 0; i < ListBox->count(); ++i)
      if (ListBox->item(i)->text().startsWith(rest)) {
        SelectEntry(i);
        break;
      }
  }
  UpdateBounds();
  // The text is set quietly so that EditorChange does not filter a second time.
  Editor->SetTextQuietly(Text);
  EdtPaintBox->update();
  // Kind 2 closes and applies once nothing matches; during Open this is recorded so Open does not
  // show the popup.
  if (ListBox->count() == 0 && GetStyle() == 2) {
    if (fOpening)
      fClosedWhileOpening = true;
    CloseUp(true, false);
  }
}

void TAutoCompletePopup::FillList(const TStringList& Entries) {
  // Disabling updates avoids one repaint per added row.
  ListBox->setUpdatesEnabled(false);
  ListBox->clear();
  for (qsizetype i = 0; i < Entries.Count(); ++i) {
    auto* item = new QListWidgetItem(Entries[i]);
    item->setData(Qt::UserRole, static_cast<int>(reinterpret_cast<intptr_t>(Entries.Objects(i))));
    ListBox->addItem(item);
  }
  ListBox->setUpdatesEnabled(true);
}

// Choices

QString TAutoCompletePopup::Choice() const {
  const QListWidgetItem* item = ListBox->currentItem();
  // The prefix is joined back on, so in the example row "b" gives "a.b"; with no row selected the
  // choice is empty.
  return item ? fPrefix + item->text() : QString();
}

bool TAutoCompletePopup::IsComplete(const QString& Text) const {
  // A full list makes any choice complete; a partial one is complete only when it equals a whole
  // item, so "a.b" is not.
  if (!fIsPartialResult)
    return true;
  for (qsizetype i = 0; i < fItems2.Count(); ++i)
    if (SameText(fItems2[i], Text))
      return true;
  return false;
}

int32_t TAutoCompletePopup::SelectedItemPosition() const {
  const QListWidgetItem* item = ListBox->currentItem();
  // The value is the entry's index in fItems2, or -1 with no row selected.
  return item ? item->data(Qt::UserRole).toInt() : -1;
}

void TAutoCompletePopup::SelectEntry(int32_t Row) {
  // Out-of-range rows, including -1, clear the selection.
  if (Row >= 0 && Row < ListBox->count())
    ListBox->setCurrentRow(Row);
  else
    ListBox->setCurrentRow(-1);
}

void TAutoCompletePopup::MarkListChanged() {
  // From now on the selected row is painted in highlight colours instead of button face.
  fListboxChanged = true;
  ListBox->viewport()->update();
}

void TAutoCompletePopup::SetEditTextAtEnd(const QString& Text) {
  Editor->SetTextQuietly(Text);
  Editor->setCursorPosition(static_cast<int>(Text.size()));
}

void TAutoCompletePopup::NextLevel(QChar Separator, bool KeepCompleteChoice) {
  QString text = Choice();
  // Unless a complete choice is to be kept, the separator takes the user one level down; "a.b"
  // becomes "a.b.", which lists "c" and "d".
  if (!(KeepCompleteChoice && IsComplete(text)))
    text += Separator;
  SetFilterText(text);
  Editor->setCursorPosition(static_cast<int>(Editor->text().size()));
}

// Placement and layout

void TAutoCompletePopup::UpdateBounds() {
  int32_t height = fHeaderHeight;
  // Height grows with the rows but stays below fInitialHeight; 3 rows of 20 with a 20-pixel header
  // give 84. An empty list shows the header only.
  if (ListBox->count() > 0)
    height = std::min(ListBox->count() * ListBox->ItemHeight() + fHeaderHeight + 4, fInitialHeight);
  // When opened upward, the bottom edge stays at the rect's bottom and the popup grows upward.
  const int32_t top = fUp ? AutoCompleteRect.Bottom - height : AutoCompleteRect.Top;
  setGeometry(AutoCompleteRect.Left, top, width(), height);
  AlignControls();
}

void TAutoCompletePopup::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  AlignControls();
}

void TAutoCompletePopup::AlignControls() {
  const int32_t w = width(), h = height();
  // When opened upward, the header sits at the bottom and the list fills the space above it.
  const int32_t headerTop = fUp ? h - fHeaderHeight : 0;
  Header->setGeometry(0, headerTop, w, fHeaderHeight);
  ListBox->setGeometry(0, fUp ? 0 : fHeaderHeight, w, std::max(h - fHeaderHeight, 0));
  // isVisibleTo also works while the popup itself is hidden; the button is a square of header
  // height.
  const int32_t buttonWidth = BtnPaintBox->isVisibleTo(this) ? fHeaderHeight : 0;
  BtnPaintBox->setGeometry(w - buttonWidth, 0, buttonWidth, fHeaderHeight);
  EdtPaintBox->setGeometry(0, 0, w - buttonWidth, fHeaderHeight);
  const int32_t editHeight = Editor->height();
  // Kind 2 has no button, so its editor spans the full width; the others are inset 3 pixels and
  // leave room for the button.
  if (GetStyle() == 2) {
    Editor->setGeometry(0, (fHeaderHeight - editHeight) / 2 + 1, w, editHeight);
  } else {
    Editor->setGeometry(3, (fHeaderHeight - editHeight) / 2, std::max(w - buttonWidth - 6, 1), editHeight);
  }
}

bool TAutoCompletePopup::focusNextPrevChild(bool) {
  // Tab reaches the key handlers rather than moving focus within the popup.
  return false;
}

// Activation

void TAutoCompletePopup::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  Activate();
}

void TAutoCompletePopup::Activate() {
  // Each showing starts with the selection in the plain button-face colours.
  fListboxChanged = false;
  AlignControls();
  if (GetStyle() == 1) {
    Editor->hide();
    ListBox->setFocus(Qt::PopupFocusReason);
  } else {
    ShowEditField();
  }
}

void TAutoCompletePopup::ShowEditField() {
  Editor->show();
  Editor->setFocus(Qt::PopupFocusReason);
  Editor->deselect();
  Editor->setCursorPosition(static_cast<int>(Editor->text().size()));
  // The header is repainted because PaintValue draws no value while the editor is visible.
  Header->update();
}

void TAutoCompletePopup::CloseUp(bool Apply, bool Cancel) {
  // Cancel tells ApplyValue the close came from Escape; hiding happens whether or not anything is
  // applied.
  if (Apply)
    ApplyValue(Cancel);
  hide();
}

// The edit field

void TAutoCompletePopup::EditorChange() {
  // Only the user's typing, with the editor focused, refilters; fIsEditing is set either way.
  if (Editor->hasFocus())
    SetFilterText(Editor->text());
  fIsEditing = true;
}

void TAutoCompletePopup::EditorKeyDown(int& Key, TShiftState) {
  const int count = ListBox->count();
  const int current = ListBox->currentRow();
  switch (Key) {
  // The navigation keys move the list selection while focus stays in the editor; a key of 0
  // swallows them. Pages are 10 rows.
  case Qt::Key_PageUp:
    if (current > 0)
      SelectEntry(std::max(current - 10, 0));
    MarkListChanged();
    Key = 0;
    break;
  case Qt::Key_PageDown:
    if (count > 0)
      SelectEntry(std::min(current + 10, count - 1));
    MarkListChanged();
    Key = 0;
    break;
  case Qt::Key_Up:
    if (current > 0)
      SelectEntry(current - 1);
    MarkListChanged();
    Key = 0;
    break;
  case Qt::Key_Down:
    // With no row selected, current is -1, so Down selects row 0.
    if (current < count - 1)
      SelectEntry(current + 1);
    MarkListChanged();
    Key = 0;
    break;
  case Qt::Key_Home:
  case Qt::Key_End:
    if (count > 0)
      SelectEntry(Key == Qt::Key_Home ? 0 : count - 1);
    MarkListChanged();
    // Home and End move focus into the list; kind 1 also hides the editor there.
    ListBox->setFocus(Qt::PopupFocusReason);
    if (GetStyle() == 1)
      Editor->hide();
    Key = 0;
    break;
  case Qt::Key_Right:
    // Right at the end of the text completes the editor text to the current choice.
    if (Editor->cursorPosition() == Editor->text().size() && ListBox->currentItem()) {
      MarkListChanged();
      SetEditTextAtEnd(Choice());
      Key = 0;
    }
    break;
  default: break;
  }
}

void TAutoCompletePopup::EditorKeyPress(QChar& Key) {
  const int32_t kind = GetStyle();
  switch (Key.unicode()) {
  case 13:
    Key = QChar();
    // Kinds 0 and 2 apply whatever is typed. Kind 1 applies only a complete choice and otherwise
    // descends one level with the first completion character.
    if (kind != 1) {
      CloseUp(true, false);
    } else if (IsComplete(Choice())) {
      if (ListBox->currentItem())
        Editor->SetTextQuietly(Choice());
      CloseUp(true, false);
    } else if (ListBox->currentItem() && !fAutoCompleteChars.isEmpty()) {
      NextLevel(fAutoCompleteChars[0], true);
    }
    return;
  case 8:
    // Backspace on an empty editor closes and applies; kind 2 also replays the Backspace to the
    // widget that has focus after closing.
    if (Editor->text().isEmpty()) {
      Key = QChar();
      CloseUp(true, false);
      if (kind == 2)
        PostKey(QApplication::focusWidget(), Qt::Key_Backspace, QString());
    }
    return;
  case 27:
    Key = QChar();
    CloseUp(true, true);
    return;
  default: break;
  }
  // Other control characters are left for the line edit.
  if (Key < QLatin1Char(' '))
    return;
  // A completion character with a row selected descends a level; kind 1 keeps a complete choice
  // without adding the separator.
  if (fAutoCompleteChars.contains(Key) && ListBox->currentItem()) {
    NextLevel(Key, kind == 1);
    Key = QChar();
    return;
  }
  // Kind 1 predicts the text after the key and swallows the key when no entry starts with the part
  // after Prefix; with entries "b" and "x" under "a.", typing 'q' is refused.
  if (kind == 1) {
    QString text = Editor->text();
    const int start = Editor->hasSelectedText() ? Editor->selectionStart() : Editor->cursorPosition();
    const int length = Editor->hasSelectedText() ? static_cast<int>(Editor->selectedText().size()) : 0;
    text.replace(start, length, Key);
    const QString rest = text.mid(fPrefix.size());
    bool matches = false;
    for (int i = 0; i < ListBox->count() && !matches; ++i)
      matches = StartsWithText(ListBox->item(i)->text(), rest);
    if (!matches)
      Key = QChar();
  }
}

// The list

void TAutoCompletePopup::ListBoxKeyDown(int& Key, TShiftState) {
  switch (Key) {
  // Tab hides without applying.
  case Qt::Key_Tab: hide(); break;
  case Qt::Key_Left:
    ShowEditField();
    Key = 0;
    break;
  case Qt::Key_Right:
    if (ListBox->currentItem())
      SetEditTextAtEnd(Choice());
    ShowEditField();
    Key = 0;
    break;
  default: break;
  }
}

void TAutoCompletePopup::ChooseFromList(bool Tab) {
  const QString choice = Choice();
  // An incomplete choice always descends with the separator added instead of closing.
  if (!IsComplete(choice)) {
    if (ListBox->currentItem() && !fAutoCompleteChars.isEmpty())
      NextLevel(fAutoCompleteChars[0], false);
    return;
  }
  // Kind 1 does not copy the choice into the editor before applying.
  if (GetStyle() != 1 && ListBox->currentItem())
    Editor->SetTextQuietly(choice);
  CloseUp(true, false);
  // The queued Tab reaches the widget focused after the close, so focus moves on.
  if (Tab)
    PostKey(QApplication::focusWidget(), Qt::Key_Tab, QStringLiteral("\t"));
}

void TAutoCompletePopup::ListBoxKeyPress(QChar& Key) {
  switch (Key.unicode()) {
  case 13:
  case 9:
    ChooseFromList(Key == QChar(9));
    Key = QChar();
    return;
  case 27:
    Key = QChar();
    CloseUp(true, true);
    return;
  case 8: {
    Key = QChar();
    const QString text = Editor->text();
    // Backspace in the list removes the last character of the editor text and refilters.
    if (!text.isEmpty())
      SetFilterText(text.left(text.size() - 1));
    ShowEditField();
    return;
  }
  default: break;
  }
  if (Key < QLatin1Char(' '))
    return;
  if (fAutoCompleteChars.contains(Key)) {
    if (ListBox->currentItem())
      NextLevel(Key, false);
    Key = QChar();
    return;
  }
  // Any other printable key goes into the editor with a normal setText; the editor has focus by
  // then, so EditorChange refilters.
  const QString text = Editor->text() + Key;
  Key = QChar();
  ShowEditField();
  Editor->setText(text);
  Editor->setCursorPosition(static_cast<int>(Editor->text().size()));
}

void TAutoCompletePopup::ListBoxMouseUp() {
  const QListWidgetItem* item = ListBox->currentItem();
  if (!item || !isVisible())
    return;
  const QString choice = Choice();
  // In a partial list, a choice that some item continues with the first completion character
  // descends a level instead of closing.
  if (fIsPartialResult && !fAutoCompleteChars.isEmpty()) {
    const QString next = choice + fAutoCompleteChars[0];
    for (qsizetype i = 0; i < fItems2.Count(); ++i)
      if (fItems2[i].contains(next, Qt::CaseInsensitive)) {
        SetFilterText(next);
        return;
      }
  }
  // Otherwise the editor gets the choice, or the bare entry when the list was full, and the value
  // is applied.
  Editor->SetTextQuietly(fIsPartialResult ? choice : item->text());
  CloseUp(true, false);
}

void TAutoCompletePopup::ListBoxClick() {
  // Only a list with focus reacts, so selection changes made by code do not hide the editor.
  if (!ListBox->hasFocus())
    return;
  MarkListChanged();
  Editor->hide();
  Header->update();
  EdtPaintBox->update();
}

// Drawing

void TAutoCompletePopup::PaintEntry(QPainter& Canvas, int32_t Row, const TRect& Rect, TOwnerDrawState State) {
  const QListWidgetItem* item = ListBox->item(Row);
  if (!item)
    return;
  const bool selected = State.Contains(TOwnerDrawStateFlag::odSelected);
  QColor background = ToQColor(clWindow), text = ToQColor(clWindowText);
  if (selected) {
    // A selected row keeps button-face colours until the user has moved through the list.
    background = ToQColor(fListboxChanged ? clHighlight : clBtnFace);
    text = ToQColor(fListboxChanged ? clHighlightText : clBtnText);
  }
  Canvas.setBrush(background);
  Canvas.setPen(text);
  Canvas.setFont(ListBox->font());
  // DrawItem gets the entry's index in fItems2, not its row.
  DrawItem(Canvas, item->data(Qt::UserRole).toInt(), item->text(), Rect, State);
}

void TAutoCompletePopup::PaintButton(QPainter& Canvas) {
  const QRect r = BtnPaintBox->rect();
  Canvas.fillRect(r, ToQColor(clWindow));
  Canvas.setPen(ToQColor(clBtnShadow));
  // Shadow lines go on the header's outer edge (the bottom when opened upward) and on the right
  // side; the arrow is inset by one pixel.
  if (fUp)
    Canvas.drawLine(r.bottomLeft(), r.bottomRight());
  else
    Canvas.drawLine(r.topLeft(), r.topRight());
  Canvas.drawLine(r.topRight(), r.bottomRight());
  DrawComboButton(Canvas, {r.left() + 1, r.top() + 1, r.right(), r.bottom()}, BtnPaintBox);
}

void TAutoCompletePopup::PaintValue(QPainter& Canvas) {
  const QRect r = EdtPaintBox->rect();
  Canvas.fillRect(r, ToQColor(clWindow));
  // Kind 2 gets no border lines.
  if (GetStyle() != 2) {
    Canvas.setPen(ToQColor(clBtnShadow));
    Canvas.drawLine(r.topLeft(), r.bottomLeft());
    if (fUp)
      Canvas.drawLine(r.bottomLeft(), r.bottomRight());
    else
      Canvas.drawLine(r.topLeft(), r.topRight());
  }
  // The value is painted only while the editor is hidden, using the selected item's index.
  if (Editor->isVisible())
    return;
  Canvas.setBrush(ToQColor(clWindow));
  Canvas.setPen(ToQColor(clWindowText));
  Canvas.setFont(ListBox->font());
  DrawItem(Canvas, SelectedItemPosition(), Editor->text(), {r.left() + 1, r.top() + 1, r.right(), r.bottom()}, {});
}
