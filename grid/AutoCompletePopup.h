#pragma once

// The drop-down list that completes and chooses texts: a borderless popup over an anchor rectangle with a
// one-line header (an edit field or the current value, and a drop button) and an owner-drawn list. Items may be
// structured by separator characters ("Project.Task"); the list then shows one level at a time. Descendants
// supply the items, the first choice and where a choice goes (ApplyValue); this class writes nothing anywhere.

#include "FloatGridBase.h"
#include "base/Flags.h"
#include "base/StringList.h"

#include <QLineEdit>
#include <QListWidget>
#include <QWidget>
#include <functional>

class QPainter;

enum class TOwnerDrawStateFlag { odSelected, odFocused };
using TOwnerDrawState = TSet<TOwnerDrawStateFlag>;

// Clearing DefaultDraw leaves the entry to the handler.
using TAutoCompleteDrawItemEvent = std::function<void(QPainter* Canvas, int32_t Index, const QString& Text,
                                                      const TRect& Rect, TOwnerDrawState State, bool& DefaultDraw)>;
// Supplies entries for Line when the item list yields none; the handler may set Prefix.
using TAutoCompleteGetItems =
    std::function<void(QObject* Sender, const QString& Line, TStringList& Items, QString& Prefix)>;
// Key is a Qt key code (0 swallows it); Key of a key press is the typed character (null swallows it).
using TControlKeyEvent = std::function<void(int& Key, TShiftState Shift)>;
using TControlKeyPressEvent = std::function<void(QChar& Key)>;

// A combo box's drop-down button drawn into Rect, in the look of Control's style.
void DrawComboButton(QPainter& Canvas, const TRect& Rect, const QWidget* Control);

// The list of the popup: owner-drawn entries of one fixed height; Tab reaches its key handlers.
class TListBox2 : public QListWidget {
public:
  explicit TListBox2(QWidget* AOwner = nullptr);

  int32_t ItemHeight() const { return fItemHeight; }
  void SetItemHeight(int32_t Value);

  std::function<void(QPainter& Canvas, int32_t Row, const TRect& Rect, TOwnerDrawState State)> OnDrawItem;
  TControlKeyEvent OnKeyDown;
  TControlKeyPressEvent OnKeyPress;
  // A release of the left button over the list; a change of the current entry by the user.
  std::function<void()> OnMouseUp;
  std::function<void()> OnClick;

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool focusNextPrevChild(bool next) override;

private:
  int32_t fItemHeight = 16;
};

// An edit that shows InitialText in grey while it is empty and hands the mouse wheel to FocusControl; Tab
// reaches its key handlers.
class TFloatGridEdit : public QLineEdit {
public:
  explicit TFloatGridEdit(QWidget* AOwner = nullptr);

  const QString& InitialText() const { return fInitialText; }
  void SetInitialText(const QString& Value);
  QWidget* FocusControl = nullptr;

  // Sets the text without raising OnChange.
  void SetTextQuietly(const QString& Value);

  TControlKeyEvent OnKeyDown;
  TControlKeyPressEvent OnKeyPress;
  std::function<void()> OnChange;

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool focusNextPrevChild(bool next) override;

private:
  QString fInitialText;
  bool fQuiet = false;
};

// A plain area painted and clicked through its events.
class TGridPaintBox : public QWidget {
public:
  explicit TGridPaintBox(QWidget* AOwner = nullptr) : QWidget(AOwner) {}
  std::function<void(QPainter& Canvas)> OnPaint;
  std::function<void()> OnClick;

protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
};

class TAutoCompletePopup : public QWidget {
public:
  explicit TAutoCompletePopup(QWidget* AOwner = nullptr);
  ~TAutoCompletePopup() override;

  // Paints one entry: Index is the position of its item (an entry of the event keeps the object the event gave).
  virtual void DrawItem(QPainter& Canvas, int32_t Index, const QString& Text, const TRect& Rect,
                        TOwnerDrawState State);
  // The popup closes with a choice (Cancel false) or with Escape (Cancel true).
  virtual void ApplyValue(bool Cancel);
  // 0 editable text with a list, 1 pick list, 2 completion of a word typed elsewhere.
  virtual int32_t GetStyle();
  virtual int32_t GetInitialIndex();
  virtual QString GetInitialText();
  virtual void DoGetItems(const QString& Line, TStringList& Items, QString& Prefix);
  // Shows the popup for Items(), AutoCompleteRect and the style.
  virtual void Open();

  // Every item; an item may carry a number as its object.
  TStringList& Items() { return fItems2; }
  // Where the popup opens, in screen coordinates.
  TRect AutoCompleteRect;
  bool AutoAdjustWidth() const { return fAutoAdjustWidth; }
  void SetAutoAdjustWidth(bool Value) { fAutoAdjustWidth = Value; }
  // The separator characters of structured items.
  const QString& AutoCompleteChars() const { return fAutoCompleteChars; }
  void SetAutoCompleteChars(const QString& Value) { fAutoCompleteChars = Value; }

  // Shows the entries that match Text, selects the best one and puts Text into the edit field.
  void SetFilterText(const QString& Text);
  // The entries for Text (each with the position of its item as object), sorted without duplicates.
  void FilterItems(const QString& Text, TStringList& Items, QString& Prefix, bool& IsPartialResult);
  // Text is empty, or some item contains it (ignoring case); without items, the event gives an entry for it.
  bool HasMatch(const QString& Text);
  void UpdateBounds();
  void ShowEditField();

  // The selected entry with the prefix in front (empty when nothing is selected), and whether a text is complete:
  // one of the items, or any text of a list that shows every item.
  QString Choice() const;
  bool IsComplete(const QString& Text) const;
  const QString& Prefix() const { return fPrefix; }
  bool IsPartialResult() const { return fIsPartialResult; }
  bool Up() const { return fUp; }
  int32_t InitialHeight() const { return fInitialHeight; }
  bool ListboxChanged() const { return fListboxChanged; }

  TListBox2* ListBox = nullptr;
  QWidget* Header = nullptr;
  TFloatGridEdit* Editor = nullptr;
  TGridPaintBox* BtnPaintBox = nullptr;
  TGridPaintBox* EdtPaintBox = nullptr;

  TAutoCompleteDrawItemEvent OnDrawItem;
  TAutoCompleteGetItems OnGetItems;

protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool focusNextPrevChild(bool next) override;

  // Hides the popup, after ApplyValue(Cancel) when Apply is set.
  void CloseUp(bool Apply, bool Cancel);

  QString fPrefix;
  bool fIsPartialResult = false;
  bool fIsEditing = false;
  bool fListboxChanged = false;

private:
  void Activate();
  void AlignControls();
  void FillList(const TStringList& Entries);
  void MarkListChanged();
  void SelectEntry(int32_t Row);
  int32_t SelectedItemPosition() const;
  void SetEditTextAtEnd(const QString& Text);
  // A separator character while an entry is selected: the next level of the choice.
  void NextLevel(QChar Separator, bool KeepCompleteChoice);
  // Enter or Tab in the list; Enter in the edit field of a pick list.
  void ChooseFromList(bool Tab);

  void EditorKeyDown(int& Key, TShiftState Shift);
  void EditorKeyPress(QChar& Key);
  void EditorChange();
  void ListBoxKeyDown(int& Key, TShiftState Shift);
  void ListBoxKeyPress(QChar& Key);
  void ListBoxMouseUp();
  void ListBoxClick();
  void PaintButton(QPainter& Canvas);
  void PaintValue(QPainter& Canvas);
  void PaintEntry(QPainter& Canvas, int32_t Row, const TRect& Rect, TOwnerDrawState State);

  int32_t fInitialHeight = 0;
  int32_t fHeaderHeight = 16;
  bool fAutoAdjustWidth = true;
  bool fUp = true;
  bool fClosedWhileOpening = false;
  bool fOpening = false;
  TStringList fItems2;
  QString fAutoCompleteChars = QStringLiteral(".");
};
