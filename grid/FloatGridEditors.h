#pragma once

// The editors of the typed-cell grid beyond its string editor: the list popup of list cells and completions, the
// in-place editor with word completion, the masked date, time and duration editor, and the date picker.

#include "AutoCompletePopup.h"
#include "FloatGridBase.h"
#include "base/DateTime.h"

#include <QDateTimeEdit>
#include <QLineEdit>
#include <QTimer>
#include <functional>
#include <memory>

class TFloatGrid;
class TFloatEditInplaceEdit;

// Raised before a list entry of a grid cell is painted: Data is the entry's position, or for a list of attached
// numbers the number of the entry; clearing DefaultDraw leaves the entry to the handler.
using TGridDrawItemEvent = std::function<void(QPainter* Canvas, int32_t Row, int32_t Col, int32_t Data,
                                              const QString& Text, const TRect& Rect, TOwnerDrawState State,
                                              bool& DefaultDraw)>;

// The grid's list popup. DataType says what the cell holds and how a choice is written back:
// 0 an item's text (pick list), 1 an item's index (pick list), 2 the number attached to an item (pick list),
// 3 a text chosen or typed (editable), 4 the in-place editor's text with a completed word (completion).
class TFloatGridPopup : public TAutoCompletePopup {
public:
  explicit TFloatGridPopup(TFloatGrid* AGrid);

  TFloatGrid* FloatGrid;
  int32_t Row = -1;
  int32_t Col = -1;
  int32_t DataType = 0;
  // The editor that asked for a completion (DataType 4).
  TFloatEditInplaceEdit* InplaceEdit = nullptr;

  void Open() override;
  int32_t GetStyle() override;
  int32_t GetInitialIndex() override;
  QString GetInitialText() override;
  void DoGetItems(const QString& Line, TStringList& Items, QString& Prefix) override;
  void DrawItem(QPainter& Canvas, int32_t Index, const QString& Text, const TRect& Rect,
                TOwnerDrawState State) override;
  void ApplyValue(bool Cancel) override;

private:
  int32_t ItemNumber(qsizetype Index) const;
};

// The grid's string editor. Ctrl+Space, or half a second after one of the grid's AutoCompleteActivationChars,
// offers the completions of the word under the caret; the keypad's decimal key types the decimal separator.
class TFloatEditInplaceEdit : public TInplaceEdit {
public:
  explicit TFloatEditInplaceEdit(TFloatGrid* AGrid);
  ~TFloatEditInplaceEdit() override;

  // A completion was asked for and has not been answered yet.
  bool InAutoComplete = false;
  void StartAutoComplete();
  // Replaces the word under the caret by S; the caret goes right after S.
  void InsertAutoCompleteText(const QString& S);
  const QString& AutoCompleteTxt() const { return fAutoCompleteTxt; }
  QTimer* AutoCompleteTimer() const { return fAutoCompleteTimer.get(); }

protected:
  void KeyDown(int& Key, TShiftState Shift) override;
  void KeyPress(QChar& Key) override;
  bool focusNextPrevChild(bool next) override;

private:
  // The text before the word under the caret and the word itself.
  void WordAtCaret(QString& Prefix, QString& Word) const;

  TFloatGrid* fFloatGrid;
  QString fAutoCompleteTxt;
  std::unique_ptr<QTimer> fAutoCompleteTimer;
  bool fNumericalDecimalPressed = false;
};

// The edit mask of a date, time or duration format ("&Date", "&DateTime", "&durationlong", ...) in the notation
// of masked edits: "!", the pattern with every date and time letter turned into the digit place "9", and
// ";1; " (literals kept, blank for an empty place). The date part is the grid's short date pattern.
QString DateTimeEditMask(const QString& Format, bool IncludeSeconds);
// The same mask for a line edit's input mask.
QString LineEditInputMask(const QString& EditMask);

// The masked editor of date, time and duration cells. Up and Down step the one selected digit when the result
// is still a valid text; Space jumps to the time part.
class TDateTimeInplaceEdit : public QLineEdit {
public:
  explicit TDateTimeInplaceEdit(QWidget* AOwner = nullptr);

  int32_t Col = -1;
  int32_t Row = -1;
  // 0 normally, 1 after a digit was stepped, 2 after a jump to the time part (its space is dropped).
  int32_t Special = 0;

  // Reading parses the text with FormatStr (and keeps the value when it parses), else gives the last valid value.
  TDateTime DateTime();
  // Why the text is no date, time or length of time for FormatStr (DateTextRefusal); empty when it reads, and for
  // a text without a digit, which changes nothing.
  QString Refusal() const;
  void SetDateTime(TDateTime Value);
  const QString& FormatStr() const { return fFormatStr; }
  void SetFormatStr(const QString& Value);
  const QString& EditMask() const { return fEditMask; }
  void UpdateEditMask();

  static QString GetDateTimeStr(const QString& Format, TDateTime Value);
  static bool GetDateTimeValue(const QString& Format, const QString& s, TDateTime& Value);

  // Takes the focus when the editor hides itself (the grid).
  QWidget* FocusOwner = nullptr;
  std::function<void()> OnChange;
  std::function<void()> OnExit;
  TControlKeyPressEvent OnKeyPress;

protected:
  virtual void KeyDown(int& Key, TShiftState Shift);
  virtual void KeyPress(QChar& Key);
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool focusNextPrevChild(bool next) override;

private:
  bool StepDigit(int Step);

  TDateTime fDateTime = 0;
  QString fFormatStr = QStringLiteral("DateTime");
  QString fEditMask;
};

// The date picker of date cells with other patterns, with a calendar.
class TGridDateTimePicker : public QDateTimeEdit {
public:
  explicit TGridDateTimePicker(QWidget* AOwner = nullptr);

  int32_t Col = -1;
  int32_t Row = -1;

  // The value keeps its time of day; the picker changes the date.
  TDateTime DateTime() const { return fDateTime; }
  void SetDateTime(TDateTime Value);

  std::function<void()> OnChange;
  std::function<void()> OnExit;
  TControlKeyPressEvent OnKeyPress;

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool focusNextPrevChild(bool next) override;

private:
  TDateTime fDateTime = 0;
  bool fLoading = false;
};
