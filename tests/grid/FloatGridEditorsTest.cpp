// The typed grid's editors: the list popup writing back by data type, word completion in the in-place editor,
// the masked date editor and the date picker.
#include "GridEditSupport.h"

#include <QListWidget>

namespace {

// Fixture for the editor tests: SetUp fills two lists that a test hands to Prepare, which hangs
// one on column 1's format. Key sends one keystroke and lets the events it queues run before the
// test checks anything.
class FloatGridEditorsTest : public GridEditTest {
protected:
  void SetUp() override {
    GridEditTest::SetUp();
    // Each item carries a number cast into its object pointer. A "lookuplist object" column stores
    // that number: with the cell at "20" the popup opens on Twenty, row 1, and Down then Return
    // writes "30".
    numbered.AddObject(QStringLiteral("Ten"), reinterpret_cast<void*>(10));
    numbered.AddObject(QStringLiteral("Twenty"), reinterpret_cast<void*>(20));
    numbered.AddObject(QStringLiteral("Thirty"), reinterpret_cast<void*>(30));
    // For the typed prefix "pr" the completion lists both words, Price as item 0 and Project as
    // item 1, and the Ctrl+Space test clicks item 1.
    words = Lines({"Project", "Price"});
  }

  // Column 1 has Format (with List), cell (1, 1) holds Text and is current; the grid has the focus.
  void Prepare(TTestFloatGrid& grid, const char* format, const char* text, TStringList* list = nullptr) {
    // Row 2 stays empty. It gives the button test a second cell for the mouse to pass over.
    SetUpGrid(grid, {"f", format}, {{"1", text}, {"2", ""}});
    if (list) {
      // formats is a local copy, so the list reaches the grid only once SetFormats writes the
      // changed copy back. The object goes on index 1, the entry for column 1.
      TStringList formats = grid.Formats();
      formats.SetObjects(1, list);
      grid.SetFormats(formats);
    }
    // The grid is shown first because a hidden widget cannot take the focus that FocusCell and the
    // later key clicks need.
    ShowGrid(grid);
    grid.FocusCell(1, 1, true);
  }

  // ASSERT_NE only leaves this void helper: a null target records a failure and the calling test
  // goes on. Settle lets the key's queued work run, such as closing a popup.
  static void Key(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
    Settle();
  }

  TStringList numbered;
  TStringList words;
};

}  // namespace

// A pick list of plain texts stores the chosen item's index. The text "1" opens on Mid, and Down
// then Return writes "2".
TEST_F(FloatGridEditorsTest, PickListsWriteTheChosenIndexTextOrNumber) {
  TTestFloatGrid grid;
  Prepare(grid, "[Low,Mid,High]", "1");
  TChangeLog log;
  log.Attach(grid);
  grid.EditCell(false);
  TFloatGridPopup* popup = grid.Popup();
  ASSERT_TRUE(popup->isVisible());
  // Style 1 belongs to index lists here. The text list below reports style 0 and the completion
  // popup style 2.
  EXPECT_EQ(popup->GetStyle(), 1);
  EXPECT_EQ(popup->ListBox->currentRow(), 1);
  EXPECT_EQ(popup->Editor->text(), "Mid");
  Key(popup->ListBox, Qt::Key_Down);
  Key(popup->ListBox, Qt::Key_Return);
  EXPECT_FALSE(popup->isVisible());
  EXPECT_EQ(grid.GetCells(1, 1), "2");
  EXPECT_EQ(log.entries, QStringList{"cell 1,1 user"});

  TTestFloatGrid objects;
  Prepare(objects, "lookuplist object", "20", &numbered);
  std::vector<int> drawn;
  objects.OnGridComboDrawItem = [&](QPainter*, int32_t row, int32_t col, int32_t data, const QString&, const TRect&,
                                    TOwnerDrawState, bool&) {
    EXPECT_EQ(row, 1);
    EXPECT_EQ(col, 1);
    drawn.push_back(data);
  };
  objects.EditCell(false);
  popup = objects.Popup();
  EXPECT_EQ(popup->DataType, 2);
  EXPECT_EQ(popup->ListBox->currentRow(), 1);
  (void)popup->ListBox->grab();
  EXPECT_NE(std::find(drawn.begin(), drawn.end(), 30), drawn.end());
  // Escape closes the popup without writing, so the cell keeps "20".
  Key(popup->ListBox, Qt::Key_Escape);
  EXPECT_EQ(objects.GetCells(1, 1), "20");
  // The popup pointer from the first edit is used again, so the test relies on the grid keeping
  // one popup across edits.
  objects.EditCell(false);
  Key(popup->ListBox, Qt::Key_Down);
  Key(popup->ListBox, Qt::Key_Return);
  EXPECT_EQ(objects.GetCells(1, 1), "30");
}

// A "$" list takes any typed text or the moved-to item's text, and stores text rather than an
// index.
TEST_F(FloatGridEditorsTest, TextListsTakeATypedTextOrTheMovedChoice) {
  TTestFloatGrid grid;
  Prepare(grid, "$[Red,Green]", "Red");
  grid.EditCell(false);
  TFloatGridPopup* popup = grid.Popup();
  ASSERT_TRUE(popup->isVisible());
  EXPECT_EQ(popup->GetStyle(), 0);
  popup->Editor->selectAll();
  // keyClick without Shift types lower-case letters, so the cell gets "blue".
  for (int key : {Qt::Key_B, Qt::Key_L, Qt::Key_U, Qt::Key_E})
    Key(popup->Editor, key);
  Key(popup->Editor, Qt::Key_Return);
  EXPECT_EQ(grid.GetCells(1, 1), "blue");

  grid.SetCells(1, 1, QStringLiteral("Red"));
  grid.EditCell(false);
  // Up moves the choice away from Red, and Return writes the item's text.
  Key(popup->Editor, Qt::Key_Up);
  Key(popup->Editor, Qt::Key_Return);
  EXPECT_EQ(grid.GetCells(1, 1), "Green");
}

// Called directly, OpenCellList throws when no list is attached. Through EditCell the same case
// becomes the message "Error, no list".
TEST_F(FloatGridEditorsTest, LookupWithoutAListIsAnError) {
  TTestFloatGrid grid;
  Prepare(grid, "lookuplist string", "x");
  EXPECT_THROW(grid.OpenCellList(1, 1), EFloatGridError);
  grid.EditCell(false);
  EXPECT_EQ(messages, QStringList{"Error, no list"});
}

TEST_F(FloatGridEditorsTest, CtrlSpaceCompletesTheWordUnderTheCaret) {
  TTestFloatGrid grid;
  Prepare(grid, "$", "", &words);
  // The first key goes to the focused grid, which opens the in-place editor and types the
  // character into it.
  for (int key : {Qt::Key_A, Qt::Key_Plus, Qt::Key_P, Qt::Key_R})
    Key(QApplication::focusWidget(), key);
  auto* editor = static_cast<TFloatEditInplaceEdit*>(grid.InplaceEditor());
  ASSERT_EQ(editor->text(), "a+pr");
  Key(editor, Qt::Key_Space, Qt::ControlModifier);
  TFloatGridPopup* popup = grid.Popup();
  ASSERT_TRUE(popup->isVisible());
  EXPECT_EQ(editor->text(), "a+pr");  // no space typed
  EXPECT_TRUE(editor->isVisible());   // the editor stays open under its completion
  EXPECT_TRUE(editor->InAutoComplete);
  // Completion works on the word before the caret, which starts after the "+", so only "pr" is
  // matched.
  EXPECT_EQ(editor->AutoCompleteTxt(), "pr");
  EXPECT_EQ(popup->DataType, 4);
  EXPECT_EQ(popup->GetStyle(), 2);
  const int prefixWidth = editor->fontMetrics().horizontalAdvance(QStringLiteral("a+"));
  // The popup's left edge is the editor's global x plus the width of "a+" plus 2. For an editor at
  // x 100 with "a+" 12 pixels wide, that is 114.
  EXPECT_EQ(popup->AutoCompleteRect.Left, editor->mapToGlobal(QPoint(0, 0)).x() + prefixWidth + 2);
  QListWidget* list = popup->ListBox;
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->item(1)->text(), "Project");
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
  Settle();
  EXPECT_FALSE(popup->isVisible());
  EXPECT_EQ(editor->text(), "a+Project");
  // The chosen word replaces only "pr", and the caret lands after it at 9, the length of
  // "a+Project".
  EXPECT_EQ(editor->cursorPosition(), 9);
  EXPECT_FALSE(editor->InAutoComplete);
  EXPECT_EQ(grid.GetCells(1, 1), "a+Project");
  // Typing goes on in the editor.
  EXPECT_EQ(QApplication::focusWidget(), editor);
  Key(QApplication::focusWidget(), Qt::Key_S);
  EXPECT_EQ(grid.GetCells(1, 1), "a+Projects");
}

TEST_F(FloatGridEditorsTest, ActivationCharacterStartsTheCompletionTimer) {
  TTestFloatGrid grid;
  Prepare(grid, "$", "", &words);
  Key(QApplication::focusWidget(), Qt::Key_X);
  auto* editor = static_cast<TFloatEditInplaceEdit*>(grid.InplaceEditor());
  // A period after text arms a 500 ms timer rather than opening the list at once.
  Key(editor, Qt::Key_Period);
  EXPECT_TRUE(editor->AutoCompleteTimer()->isActive());
  EXPECT_EQ(editor->AutoCompleteTimer()->interval(), 500);
  Key(editor, Qt::Key_Y);  // any key stops it
  EXPECT_FALSE(editor->AutoCompleteTimer()->isActive());
  Key(editor, Qt::Key_Period);
  // No item holds "x.y.": when the timer fires nothing opens, and the next character is typed all the same.
  ASSERT_TRUE(WaitUntil([&] { return !editor->AutoCompleteTimer()->isActive(); }));
  EXPECT_FALSE(grid.Popup()->isVisible());
  EXPECT_FALSE(editor->InAutoComplete);
  Key(editor, Qt::Key_Z);
  EXPECT_EQ(editor->text(), "x.y.z");
  // A matching word opens the completion when the timer fires.
  editor->setText(QStringLiteral("Pr"));
  editor->setCursorPosition(2);
  Key(editor, Qt::Key_Asterisk);
  // The caret goes back before the "*", so the word before it is "Pr" when the timer fires. That
  // word matches Price and Project.
  editor->setCursorPosition(2);
  EXPECT_TRUE(WaitUntil([&] { return grid.Popup()->isVisible(); }));
  Key(grid.Popup()->Editor, Qt::Key_Escape);
  EXPECT_EQ(editor->text(), "Pr*");
}

// With a comma decimal separator, the keypad's decimal key types "," and not ".".
TEST_F(FloatGridEditorsTest, KeypadDecimalTypesTheDecimalSeparator) {
  UseCommaDecimal();
  TTestFloatGrid grid;
  Prepare(grid, "0.00", "");
  Key(QApplication::focusWidget(), Qt::Key_1);
  Key(grid.InplaceEditor(), Qt::Key_Period, Qt::KeypadModifier);
  Key(grid.InplaceEditor(), Qt::Key_5);
  EXPECT_EQ(grid.InplaceEditor()->text(), "1,5");
  Key(grid.InplaceEditor(), Qt::Key_Return);
  EXPECT_EQ(grid.GetCells(1, 1), "1,5");
}

// Only with seconds does durationhours widen its hours to four digits. Without seconds it keeps
// the two-digit "!99:99" of Duration and Time.
TEST_F(FloatGridEditorsTest, DateEditorMasks) {
  struct {
    const char* format;
    bool seconds;
    const char* mask;
  } cases[] = {
      {"&Date", false, "!99-99-9999;1; "},
      {"&DateTime", false, "!99-99-9999 99:99;1; "},
      {"&DateTime", true, "!99-99-9999 99:99:99;1; "},
      {"&Time", false, "!99:99;1; "},
      {"&Time", true, "!99:99:99;1; "},
      {"&Duration", false, "!99:99;1; "},
      {"&durationlong", false, "!9999:99;1; "},
      {"&durationhours", false, "!99:99;1; "},
      {"&durationhours", true, "!9999:99:99;1; "},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DateTimeEditMask(QString::fromLatin1(c.format), c.seconds), QString::fromLatin1(c.mask)) << c.format;
  // For the line edit the leading "!" and the ";1" part are dropped, each 9 becomes 0, and the
  // space after the last ";" stays as the blank.
  EXPECT_EQ(LineEditInputMask(QStringLiteral("!99-99-9999 99:99;1; ")), "00-00-0000 00:00; ");
}

TEST_F(FloatGridEditorsTest, DateEditorStepsDigitsAndJumpsToTheTime) {
  TTestFloatGrid grid;
  Prepare(grid, "&DateTime", "45657.4270833333");  // 31-12-2024 10:15
  TChangeLog log;
  log.Attach(grid);
  grid.EditCell(false);
  TDateTimeInplaceEdit* editor = grid.DateEditor();
  ASSERT_TRUE(editor->isVisible());
  ASSERT_EQ(editor->text(), "31-12-2024 10:15");
  EXPECT_EQ(editor->cursorPosition(), 0);
  // Space jumps from the date to the time: 11 is the length of "31-12-2024 ".
  Key(editor, Qt::Key_Space);
  EXPECT_EQ(editor->selectionStart(), 11);
  EXPECT_EQ(editor->text(), "31-12-2024 10:15");  // the space itself is dropped
  // Position 15 is the last minute digit. Up steps it from 5 to 6 and keeps that one digit
  // selected.
  editor->setSelection(15, 1);
  Key(editor, Qt::Key_Up);
  EXPECT_EQ(editor->text(), "31-12-2024 10:16");
  EXPECT_EQ(editor->selectedText(), "6");
  EXPECT_EQ(editor->Special, 1);
  // The value reaches the cell when the edit ends, not digit by digit.
  EXPECT_NEAR(grid.GetCell(1, 1), EncodeDateTime(2024, 12, 31, 10, 15, 0, 0), 1e-9);
  EXPECT_TRUE(log.entries.isEmpty());
  // A month 22 is no date: the key goes to the masked edit and the text stays.
  editor->setSelection(3, 1);
  Key(editor, Qt::Key_Up);
  EXPECT_EQ(editor->text(), "31-12-2024 10:16");
  // After a step the next character is typed.
  editor->setSelection(15, 1);
  Key(editor, Qt::Key_Down);
  // Down turns 16 back to 15 with the 5 still selected, so the typed 7 replaces it and gives
  // 10:17.
  Key(editor, Qt::Key_7);
  EXPECT_EQ(editor->text(), "31-12-2024 10:17");
  // Enter hands the focus back; the editor stores its value and hides.
  Key(editor, Qt::Key_Return);
  EXPECT_FALSE(editor->isVisible());
  // Col -1 shows the hidden editor is no longer bound to any cell.
  EXPECT_EQ(editor->Col, -1);
  EXPECT_TRUE(grid.hasFocus());
  EXPECT_NEAR(grid.GetCell(1, 1), EncodeDateTime(2024, 12, 31, 10, 17, 0, 0), 1e-9);
  EXPECT_EQ(log.entries, QStringList{"cell 1,1 user"});
}

// An impossible date or time, typed into the date editor or pasted, is refused with its reason, and the cell
// keeps its value: never another date or time that some digits of it would make. A possible one is taken.
TEST_F(FloatGridEditorsTest, ImpossibleDatesAndTimesAreRefusedAndTheCellKeepsItsValue) {
  // One case per typed value, checked against the refusal text or, when refusal is empty, against
  // a taken value.
  struct Case {
    const char* format;
    const char* stored;
    const char* typed;  // over the mask, from its start
    const char* refusal;  // empty: taken
  } cases[] = {
      {"&Date", "46371", "29022027", "29-02-2027 is no date: February 2027 has the days 1 to 28."},
      {"&Date", "46371", "31042027", "31-04-2027 is no date: April 2027 has the days 1 to 30."},
      {"&Date", "46371", "00012027", "00-01-2027 is no date: January 2027 has the days 1 to 31."},
      {"&Date", "46371", "01132027", "01-13-2027 is no date: a month runs from 1 to 12."},
      {"&Date", "46371", "29022028", ""},
      {"&Time", "0.4583333333", "2459", "24:59 is no time: an hour runs from 0 to 23."},
      {"&Time", "0.4583333333", "2400", "24:00 is no time: an hour runs from 0 to 23."},
      {"&Time", "0.4583333333", "1260", "12:60 is no time: a minute runs from 0 to 59."},
      {"&Time", "0.4583333333", "9999", "99:99 is no time: an hour runs from 0 to 23."},
      {"&Time", "0.4583333333", "2359", ""},
      {"&DateTime", "46371.5", "3102202710",
       "31-02-2027 10:00 is no date and time: February 2027 has the days 1 to 28."},
      {"&Duration", "0.0625", "0161",
       "01:61 is no length of time: it does not read as hours:minutes, with minutes up to 60."},
      {"&Duration", "0.0625", "2530", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " " + c.typed);
    TTestFloatGrid grid;
    Prepare(grid, c.format, c.stored);
    TChangeLog log;
    log.Attach(grid);
    messages.clear();
    grid.EditCell(false);
    TDateTimeInplaceEdit* editor = grid.DateEditor();
    ASSERT_TRUE(editor->isVisible());
    editor->setCursorPosition(0);
    // The mask skips its separators, so the digits "29022027" fill "29-02-2027".
    QTest::keyClicks(editor, QString::fromLatin1(c.typed));
    Key(editor, Qt::Key_Return);
    EXPECT_FALSE(editor->isVisible());
    if (*c.refusal) {
      EXPECT_EQ(grid.GetCells(1, 1), c.stored);
      EXPECT_TRUE(log.entries.isEmpty());
      EXPECT_EQ(messages, QStringList{c.refusal});
    } else {
      // A taken value changes the cell's stored number: 29-02-2028 exists because 2028 is a leap
      // year.
      EXPECT_NE(grid.GetCells(1, 1), c.stored);
      EXPECT_EQ(log.entries, QStringList{"cell 1,1 user"});
      EXPECT_TRUE(messages.isEmpty());
    }
  }
}

TEST_F(FloatGridEditorsTest, PastedImpossibleDatesAndTimesAreRefusedAndTheCellsKeepTheirValues) {
  TTestFloatGrid grid;
  SetUpGrid(grid, {"f", "&Date", "&Time", "&Duration"}, {{"1", "46371", "0.5", "0.0625"}});
  ShowGrid(grid);
  TChangeLog log;
  log.Attach(grid);
  // One row of three texts is written from cell (1, 1) as a paste. TellRefusals then gives every
  // refusal of that write in one message, one line per refused cell.
  grid.WriteCellTexts(1, 1, {{"01-01-10000", "25:00", "25:00"}}, TFloatGridChangedState::csPaste);
  grid.TellRefusals();
  EXPECT_EQ(grid.GetCells(1, 1), "46371");
  EXPECT_EQ(grid.GetCells(2, 1), "0.5");
  // 25:00 is taken as a length of time, 25 hours, stored as 25/24 of a day.
  EXPECT_NEAR(grid.GetCell(3, 1), 25.0 / 24, 1e-9);  // a length of time may pass a day
  // Only the cell that changed is reported, first as a range and then as a cell.
  EXPECT_EQ(log.entries, (QStringList{"range 3,1-3,1 paste", "cell 3,1 paste"}));
  EXPECT_EQ(messages, QStringList{"01-01-10000 is no date: a number in it has too many digits.\n"
                                  "25:00 is no time: an hour runs from 0 to 23."});
}

TEST_F(FloatGridEditorsTest, TabLeavesTheDateEditorAndMovesOn) {
  TTestFloatGrid grid;
  SetUpGrid(grid, {"f", "&Date", "$"}, {{"1", "", "x"}});
  grid.SetOptions(grid.Options() + TGridOption::goTabs);
  ShowGrid(grid);
  grid.FocusCell(1, 1, true);
  grid.EditCell(false);
  TDateTimeInplaceEdit* editor = grid.DateEditor();
  EXPECT_EQ(editor->text(), "25-12-2024");  // an empty cell starts at today
  Key(editor, Qt::Key_Tab);
  EXPECT_FALSE(editor->isVisible());
  // 45651 is the day number of 25-12-2024, six less than 45657 for 31-12-2024 above.
  EXPECT_EQ(grid.GetCells(1, 1), "45651");
  EXPECT_EQ(grid.Col(), 2);
}

// "&dd-mm-yy" is not one of the masked date formats, so editing opens the date picker with its
// calendar popup.
TEST_F(FloatGridEditorsTest, PickerEditsOtherDatePatterns) {
  TTestFloatGrid grid;
  Prepare(grid, "&dd-mm-yy", "45651.5");
  TChangeLog log;
  log.Attach(grid);
  grid.EditCell(false);
  TGridDateTimePicker* picker = grid.DatePicker();
  ASSERT_TRUE(picker->isVisible());
  EXPECT_TRUE(picker->calendarPopup());
  EXPECT_EQ(picker->date(), QDate(2024, 12, 25));
  // The picker covers the cell's rectangle grown by one pixel on every side.
  EXPECT_EQ(picker->geometry(), grid.CellRect(1, 1).ToQRect().adjusted(-1, -1, 1, 1));
  picker->setDate(QDate(2024, 12, 27));
  // A new date is written at once, and the fraction .5 of the old value is kept: 45651.5 becomes
  // 45653.5.
  EXPECT_EQ(grid.GetCells(1, 1), "45653.5");  // the time of day stays
  EXPECT_EQ(log.entries, QStringList{"cell 1,1 user"});
  grid.setFocus();
  Settle();
  EXPECT_FALSE(picker->isVisible());
  EXPECT_EQ(picker->Col, -1);
}

// With no list attached, the owner's OnAutoCompleteGetItems supplies the candidates for the word
// being completed, which is "al" here.
TEST_F(FloatGridEditorsTest, OwnerSuppliesCompletionsWithoutAList) {
  TTestFloatGrid grid;
  Prepare(grid, "$", "");
  QStringList asked;
  grid.OnAutoCompleteGetItems = [&](QObject* sender, const QString& line, TStringList& items, QString&) {
    EXPECT_EQ(sender, &grid);
    asked << line;
    items = Lines({"alpha", "beta"});
  };
  Key(QApplication::focusWidget(), Qt::Key_A);
  auto* editor = static_cast<TFloatEditInplaceEdit*>(grid.InplaceEditor());
  Key(editor, Qt::Key_L);
  Key(editor, Qt::Key_Space, Qt::ControlModifier);
  TFloatGridPopup* popup = grid.Popup();
  ASSERT_TRUE(popup->isVisible());
  // Of the two supplied items only "alpha" is kept, since "beta" does not match "al".
  ASSERT_EQ(popup->ListBox->count(), 1);
  EXPECT_EQ(popup->ListBox->item(0)->text(), "alpha");
  QListWidget* list = popup->ListBox;
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
  Settle();
  EXPECT_EQ(editor->text(), "alpha");
  EXPECT_TRUE(asked.contains("al"));
}

TEST_F(FloatGridEditorsTest, ButtonCellsRaiseTheButtonEvent) {
  TTestFloatGrid grid;
  Prepare(grid, "pRestore", "1");
  std::vector<std::pair<int, int>> clicks;
  grid.OnButtonClick = [&](TCustomGridEx*, int32_t col, int32_t row) { clicks.push_back({col, row}); };
  // Space on a button cell raises OnButtonClick with the current cell's column and row.
  Key(&grid, Qt::Key_Space);
  EXPECT_EQ(clicks, (std::vector<std::pair<int, int>>{{1, 1}}));
  // The mouse first passes over cell (1, 2), so that it then enters cell (1, 1) and the cell's
  // button shows.
  QTest::mouseMove(grid.viewport(), CellCenter(grid, 1, 2));
  QTest::mouseMove(grid.viewport(), CellCenter(grid, 1, 1));
  ASSERT_TRUE(grid.CellButton()->isVisible());
  grid.CellButton()->click();
  EXPECT_EQ(clicks, (std::vector<std::pair<int, int>>{{1, 1}, {1, 1}}));
}
