// Keys, mouse, hints, the cell button and the context menu of the typed grid, driven by Qt's events offscreen.
#include "GridEditSupport.h"
#include "controls/PlainText.h"
#include "support/Wait.h"

#include <QAction>
#include <QMenu>

namespace {

// One key press to send; without a modifier the plain key is sent.
struct TStroke {
  int key;
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

// Keypad plus and minus step values, while the same keys on the main keyboard do not. The modifier
// is what tells them apart.
constexpr Qt::KeyboardModifiers Keypad = Qt::KeypadModifier;
constexpr Qt::KeyboardModifiers Ctrl = Qt::ControlModifier;

class FloatGridKeysTest : public GridEditTest {
protected:
  void SetUp() override {
    GridEditTest::SetUp();
    statuses = Lines({"Open", "Closed", "Lost"});
    // Integers stored as object pointers are what "lookuplist object" cells write back, so a cell
    // shows 10, 20 or 30.
    numbered.AddObject(QStringLiteral("Ten"), reinterpret_cast<void*>(10));
    numbered.AddObject(QStringLiteral("Twenty"), reinterpret_cast<void*>(20));
    numbered.AddObject(QStringLiteral("Thirty"), reinterpret_cast<void*>(30));
  }

  // A grid whose column 1 has Format (with List as its items), 3 data rows holding Text, shown with the focus
  // on cell (1, 1).
  void Prepare(TTestFloatGrid& grid, const char* format, const char* text, TStringList* list = nullptr) {
    // Column 1 of all three rows holds the same text, so a test can prove that only the focused
    // row changed.
    SetUpGrid(grid, {"f", format, "$"}, {{"1", text, "a"}, {"2", text, "b"}, {"3", text, "c"}});
    if (list) {
      // The list rides as the object of the format entry at index 1, which is column 1. It is set
      // before the grid is shown.
      TStringList formats = grid.Formats();
      formats.SetObjects(1, list);
      grid.SetFormats(formats);
    }
    ShowGrid(grid);
    grid.FocusCell(1, 1, true);
  }

  static void Type(const std::vector<TStroke>& strokes) {
    for (const TStroke& stroke : strokes) {
      // The focus is looked up again for each key, because a key can move the focus into an editor
      // or popup.
      QWidget* target = QApplication::focusWidget();
      ASSERT_NE(target, nullptr);
      // The ASSERT inside this void helper ends only Type, not the calling test.
      QTest::keyClick(target, static_cast<Qt::Key>(stroke.key), stroke.modifiers);
      // Settling after each key lets queued events finish before the next key is sent.
      Settle();
    }
  }

  TStringList statuses;
  TStringList numbered;
};

}  // namespace

TEST_F(FloatGridKeysTest, KeysEditStepAndToggleByKind) {
  // Worked rows: keypad plus alone leaves a number unchanged, but Ctrl+keypad plus adds 1 (1.5 to
  // 2.5). Index steps stop at 0 and 2, and a trailing "#" blocks keypad minus and digits. F2
  // followed by a key replaces the text unless End comes first. "&Time" typed as "09" is 9/24 =
  // 0.375.
  struct {
    const char* format;
    const char* text;
    std::vector<TStroke> keys;
    const char* expected;
    int list = 0;  // 1: the status names, 2: names with attached numbers
  } cases[] = {
      {"0.00", "1.5", {{Qt::Key_Plus, Keypad}}, "1.5"},
      {"0.00", "1.5", {{Qt::Key_Plus, Ctrl | Keypad}}, "2.5"},
      {"0.00", "1.5", {{Qt::Key_5}, {Qt::Key_Return}}, "5"},
      {"0.00", "1.5", {{Qt::Key_A}}, "1.5"},
      {"r0.00", "1.5", {{Qt::Key_5}, {Qt::Key_Return}}, "1.5"},
      {"[Standard,Fix Price,Budget]", "1", {{Qt::Key_Plus, Keypad}}, "2"},
      {"[Standard,Fix Price,Budget]", "2", {{Qt::Key_Plus, Keypad}}, "2"},  // stops at the last entry
      {"[Standard,Fix Price,Budget]", "0", {{Qt::Key_Minus, Keypad}}, "0"},
      {"[Standard,Fix Price,Budget]#", "1", {{Qt::Key_Minus, Keypad}}, "1"},
      {"[Standard,Fix Price,Budget]#", "1", {{Qt::Key_2}}, "1"},
      {"[Standard,Fix Price,Budget]", "1", {{Qt::Key_0}, {Qt::Key_Return}}, "0"},
      {"lookuplist string", "Open", {{Qt::Key_Minus, Keypad}}, "Open", 1},
      {"lookuplist string", "Open", {{Qt::Key_Plus, Keypad}}, "Closed", 1},
      {"lookuplist string", "Lost", {{Qt::Key_Plus, Keypad}}, "Lost", 1},
      {"lookuplist index", "2", {{Qt::Key_Plus, Keypad}}, "2", 1},
      {"lookuplist index", "0", {{Qt::Key_Plus, Keypad}, {Qt::Key_Plus, Keypad}}, "2", 1},
      {"lookuplist object", "20", {{Qt::Key_Plus, Keypad}}, "30", 2},
      {"lookuplist object", "30", {{Qt::Key_Plus, Keypad}}, "30", 2},
      {"b", "0", {{Qt::Key_Space}}, "1"},
      {"b", "1", {{Qt::Key_Space}}, "0"},
      {"b", "1", {{Qt::Key_Minus, Keypad}}, "0"},
      {"$", "abc", {{Qt::Key_X}, {Qt::Key_Y}, {Qt::Key_Return}}, "xy"},
      {"$", "abc", {{Qt::Key_F2}, {Qt::Key_D}, {Qt::Key_Return}}, "d"},
      {"$", "abc", {{Qt::Key_F2}, {Qt::Key_End}, {Qt::Key_D}, {Qt::Key_Return}}, "abcd"},
      {"r$", "abc", {{Qt::Key_F2}, {Qt::Key_D}, {Qt::Key_Return}}, "abc"},
      {"$", "abc", {{Qt::Key_Space}, {Qt::Key_D}, {Qt::Key_Return}}, "d"},
      {"$", "abc", {{Qt::Key_F2}, {Qt::Key_End}, {Qt::Key_D}, {Qt::Key_Escape}}, "abcd"},
      {"*", "secret", {{Qt::Key_F2}, {Qt::Key_P}, {Qt::Key_W}, {Qt::Key_Return}}, "pw"},
      {"$", "abc", {{Qt::Key_Delete}}, ""},
      {"r$", "abc", {{Qt::Key_Delete}}, "abc"},
      {"$", "abc", {{Qt::Key_X, Ctrl}}, ""},
      {"&Date", "45651", {{Qt::Key_1}, {Qt::Key_Return}}, "45641"},
      {"&Time", "0.5", {{Qt::Key_0}, {Qt::Key_9}, {Qt::Key_Return}}, "0.375"},
  };
  for (const auto& c : cases) {
    // A new grid for each row keeps the edits and popups of one case out of the next.
    TTestFloatGrid grid;
    // Rows marked 1 use the status names; rows marked 2 use the names with numbers as objects.
    TStringList* list = c.list == 1 ? &statuses : c.list == 2 ? &numbered : nullptr;
    Prepare(grid, c.format, c.text, list);
    Type(c.keys);
    EXPECT_EQ(grid.GetCells(1, 1), QString::fromUtf8(c.expected)) << c.format << " " << c.text;
    EXPECT_EQ(grid.GetCells(1, 2), QString::fromUtf8(c.text)) << c.format << ": only the current cell changes";
  }
}

TEST_F(FloatGridKeysTest, EnterMovesOnAndReportsTheEdit) {
  TTestFloatGrid grid;
  Prepare(grid, "0.00", "1.5");
  TChangeLog log;
  // Each user edit is logged as "cell col,row user".
  log.Attach(grid);
  Type({{Qt::Key_7}, {Qt::Key_Return}});
  EXPECT_EQ(grid.GetCells(1, 1), "7");
  // Return both stores the edit and moves the focus to the next row.
  EXPECT_EQ(grid.Row(), 2);
  EXPECT_EQ(log.entries, QStringList{"cell 1,1 user"});
  // With this switch off, Return stores the edit but leaves the focus on row 2.
  grid.SetNextCellOnEnter(false);
  Type({{Qt::Key_8}, {Qt::Key_Return}});
  EXPECT_EQ(grid.Row(), 2);
  // A typed text that breaks a limit is corrected when the edit ends.
  grid.SetLimits(Lines({"", "0,100", ""}));
  Type({{Qt::Key_1}, {Qt::Key_5}, {Qt::Key_0}, {Qt::Key_Tab}});
  grid.Click();
  EXPECT_EQ(grid.GetCells(1, 2), "100");
}

TEST_F(FloatGridKeysTest, SpaceStepsEveryCheckedCellOfTheSelectionAndReportsOneRange) {
  TTestFloatGrid grid;
  Prepare(grid, "b", "0");
  // Without range select the selection could not cover three cells.
  grid.SetOptions(grid.Options() + TGridOption::goRangeSelect);
  grid.SetSelection({1, 1, 1, 3});
  TChangeLog log;
  log.Attach(grid, true);
  Type({{Qt::Key_Space}});
  for (int32_t r = 1; r <= 3; ++r)
    EXPECT_EQ(grid.GetCells(1, r), "1");
  // All three boxes toggle, but the change is reported as one range entry rather than three cell
  // entries.
  EXPECT_EQ(log.entries, QStringList{"range 1,1-1,3 user"});
}

TEST_F(FloatGridKeysTest, ModifyEventCanSwallowKeys) {
  TTestFloatGrid grid;
  Prepare(grid, "$", "abc");
  QStringList asked;
  bool allow = false;
  // The handler records column, row and option for each key. The defaultAction value it returns
  // decides whether the grid carries out the key.
  grid.OnModify = [&](TCustomGridEx*, int32_t row, int32_t col, TGridModifyOption option, bool& defaultAction) {
    asked << QStringLiteral("%1,%2 %3").arg(col).arg(row).arg(static_cast<int>(option));
    defaultAction = allow;
  };
  Type({{Qt::Key_Delete}, {Qt::Key_Insert, Qt::AltModifier}, {Qt::Key_Plus, Ctrl | Keypad},
        {Qt::Key_Minus, Ctrl | Keypad}});
  // Delete, Alt+Insert and Ctrl+keypad plus and minus each reach the handler in turn. With the
  // default action refused, the cell keeps "abc".
  EXPECT_EQ(asked, (QStringList{"1,1 2", "1,1 0", "1,1 1", "1,1 3"}));
  EXPECT_EQ(grid.GetCells(1, 1), "abc");
  allow = true;
  Type({{Qt::Key_Delete}});
  EXPECT_EQ(grid.GetCells(1, 1), "");
}

TEST_F(FloatGridKeysTest, KeysOnListsAndLookupEditOpenThePopup) {
  TTestFloatGrid grid;
  Prepare(grid, "lookupedit", "Old", &statuses);
  // A letter on a lookupedit cell opens the popup, empties the cell and hands the letter on to the
  // popup's editor.
  Type({{Qt::Key_C}});
  TFloatGridPopup* popup = grid.Popup();
  ASSERT_TRUE(popup->isVisible());
  EXPECT_EQ(grid.GetCells(1, 1), "");
  EXPECT_EQ(popup->Editor->text(), "c");  // the key goes on to the popup
  Type({{Qt::Key_L}, {Qt::Key_Return}});
  EXPECT_FALSE(popup->isVisible());
  EXPECT_EQ(grid.GetCells(1, 1), "cl");

  TTestFloatGrid list;
  Prepare(list, "[Low,Mid,High]", "1");
  Type({{Qt::Key_Space}});
  ASSERT_TRUE(list.Popup()->isVisible());
  EXPECT_EQ(list.Popup()->DataType, 1);
  // Escape closes the list popup without changing the stored index.
  Type({{Qt::Key_Escape}});
  EXPECT_EQ(list.GetCells(1, 1), "1");
}

TEST_F(FloatGridKeysTest, ClicksToggleCheckBoxesOpenListsAndGroups) {
  TTestFloatGrid grid;
  Prepare(grid, "b", "0");
  TChangeLog log;
  log.Attach(grid);
  QWidget* viewport = grid.viewport();
  // A click at the centre hits the check box, toggles it and logs one user edit.
  QTest::mouseClick(viewport, Qt::LeftButton, {}, CellCenter(grid, 1, 2));
  EXPECT_EQ(grid.GetCells(1, 2), "1");
  EXPECT_EQ(log.entries, QStringList{"cell 1,2 user"});
  // Away from the box nothing toggles, but the click still ends the cell's change.
  QTest::mouseClick(viewport, Qt::LeftButton, {}, grid.CellRect(1, 2).ToQRect().topLeft() + QPoint(2, 2));
  EXPECT_EQ(grid.GetCells(1, 2), "1");
  // Pressed in one cell and released in another toggles nothing.
  QTest::mousePress(viewport, Qt::LeftButton, {}, CellCenter(grid, 1, 1));
  // The press and the release land in different cells, so neither box toggles.
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, CellCenter(grid, 1, 3));
  EXPECT_EQ(grid.GetCells(1, 1), "0");
  EXPECT_EQ(grid.GetCells(1, 3), "0");

  TTestFloatGrid lists;
  Prepare(lists, "lookuplist string", "Open", &statuses);
  const TRect rect = lists.CellRect(1, 2);
  QTest::mouseClick(lists.viewport(), Qt::LeftButton, {}, QPoint(rect.Left + 5, rect.Top + 5));
  EXPECT_FALSE(lists.Popup()->isVisible());
  // Only a click near the right edge, 4 px in, opens the list popup, and the popup records the
  // clicked row. With editing switched off, the same click opens nothing.
  QTest::mouseClick(lists.viewport(), Qt::LeftButton, {}, QPoint(rect.Right - 4, rect.Top + 5));
  EXPECT_TRUE(lists.Popup()->isVisible());
  EXPECT_EQ(lists.Popup()->Row, 2);
  lists.Popup()->hide();
  lists.SetMayEdit(false);
  QTest::mouseClick(lists.viewport(), Qt::LeftButton, {}, QPoint(rect.Right - 4, rect.Top + 5));
  EXPECT_FALSE(lists.Popup()->isVisible());

  // A click on the glyph of a group header collapses and expands its rows.
  TTestFloatGrid groups;
  groups.SetColCount(3);
  groups.SetRowCount(6);
  // With ftRows, the formats apply per row, so rows 1 and 4 are group headers.
  groups.SetFormats(Lines({"f", "h", "0.00", "0.00", "h", "0.00"}));
  groups.SetFormatType(TFormatType::ftRows);
  groups.Loaded();
  ShowGrid(groups);
  const TRect header = groups.CellRect(0, 1);
  const QPoint glyph(header.Left + 9, (header.Top + header.Bottom) / 2);
  // Clicking the glyph of the header in row 1 hides rows 2 and 3. Row 5 belongs to the header in
  // row 4 and stays visible.
  QTest::mouseClick(groups.viewport(), Qt::LeftButton, {}, glyph);
  EXPECT_FALSE(groups.GetRowVisible(2));
  EXPECT_FALSE(groups.GetRowVisible(3));
  EXPECT_TRUE(groups.GetRowVisible(5));
  EXPECT_FALSE(groups.GetRowVisible(1));
  QTest::mouseClick(groups.viewport(), Qt::LeftButton, {}, glyph);
  EXPECT_TRUE(groups.GetRowVisible(1));
}

TEST_F(FloatGridKeysTest, HoverShowsTheCellButtonAndHints) {
  TTestFloatGrid grid;
  SetUpGrid(grid, {"f", "$p", "pRestore", "*", "0.00"},
            {{"1", "file.txt", "", "a very long secret password", "1"}, {"2", "", "x", "", "2"}});
  TStringList hints = Lines({"", "File", "Action", "Password", "Amount hint"});
  grid.SetValueHints(hints);
  grid.SetColumnHeaders(Lines({"", "File", "Action", "Password", "Amount"}));
  std::vector<std::pair<int, int>> buttonHints;
  // The handler records each cell it is asked about and supplies the hint text for the button.
  grid.OnButtonHint = [&](TCustomGridEx*, int32_t col, int32_t row, QString& hint) {
    buttonHints.push_back({col, row});
    hint = QStringLiteral("Pick a file");
  };
  ShowGrid(grid);
  QWidget* viewport = grid.viewport();
  const TRect file = grid.CellRect(1, 1);
  // Near the right edge of a "$p" cell the "..." button shows with the handler's hint; moving to
  // the left side hides it again.
  QTest::mouseMove(viewport, QPoint(file.Right - 3, file.Top + 5));
  ASSERT_TRUE(grid.CellButton()->isVisible());
  EXPECT_EQ(grid.CellButton()->text(), "...");
  EXPECT_EQ(HintText(grid.CellButton()->toolTip()), "Pick a file");
  EXPECT_EQ(buttonHints, (std::vector<std::pair<int, int>>{{1, 1}}));
  QTest::mouseMove(viewport, QPoint(file.Left + 3, file.Top + 5));
  EXPECT_FALSE(grid.CellButton()->isVisible());
  // A push button with an empty text shows no button; with a text the whole cell is one.
  QTest::mouseMove(viewport, CellCenter(grid, 2, 1));
  EXPECT_FALSE(grid.CellButton()->isVisible());
  QTest::mouseMove(viewport, CellCenter(grid, 2, 2));
  EXPECT_TRUE(grid.CellButton()->isVisible());
  EXPECT_EQ(grid.CellButton()->text(), "");
  // The push button covers the whole cell, grown by 1 px on each side.
  EXPECT_EQ(grid.CellButton()->geometry(), grid.CellRect(2, 2).ToQRect().adjusted(-1, -1, 1, 1));
  // A long password hints its stars, never its text.
  QTest::mouseMove(viewport, CellCenter(grid, 3, 1));
  // The hint shows 12 stars even though the password is longer, so its length is not shown either.
  EXPECT_EQ(grid.HintWindow()->text(), "************");
  EXPECT_TRUE(grid.CellHintTimer()->isActive());
  // A header whose text fits hints the value's hint; it shows when the pointer rests and comes again after
  // a move within the cell.
  QTest::mouseMove(viewport, CellCenter(grid, 4, 0));
  EXPECT_EQ(grid.HintWindow()->text(), "Amount hint");
  // A short interval lets WaitUntil see the hint without waiting for the default delay.
  grid.CellHintTimer()->setInterval(10);
  QTest::mouseMove(viewport, CellCenter(grid, 4, 0) + QPoint(1, 0));
  EXPECT_TRUE(grid.CellHintTimer()->isActive());
  EXPECT_TRUE(WaitUntil([&] { return grid.HintWindow()->isVisible(); }));
  QTest::mouseMove(viewport, CellCenter(grid, 4, 0) + QPoint(2, 0));
  // A further move hides the shown hint and starts the timer again.
  EXPECT_FALSE(grid.HintWindow()->isVisible());
  EXPECT_TRUE(grid.CellHintTimer()->isActive());
  // Hiding the hint before the grid is destroyed keeps the timer from firing afterwards.
  grid.HideCellHint();
}

TEST_F(FloatGridKeysTest, ContextMenuFollowsTheEditSwitches) {
  TTestFloatGrid grid;
  SetUpGrid(grid, {"f", "$"}, {{"1", "a"}});
  auto names = [&] {
    QStringList result;
    for (QAction* action : grid.PopupMenu()->actions())
      result << (action->isSeparator() ? QStringLiteral("-") : action->objectName());
    return result;
  };
  EXPECT_EQ(names(), (QStringList{"import", "export", "-", "copytoclipboard", "copyalltoclipboard",
                                  "copytoclipboardaspicture", "cuttoclipboard", "PasteFromClipboard"}));
  grid.SetMayAddDelRows(true);
  grid.SetMayAddDelCols(true);
  EXPECT_EQ(names(), (QStringList{"import", "export", "-", "copytoclipboard", "copyalltoclipboard",
                                  "copytoclipboardaspicture", "cuttoclipboard", "PasteFromClipboard", "-", "addrow",
                                  "addmultiplerow", "deleterow", "-", "addcol", "deletecol"}));
  grid.SetCellsEnabled(false);
  // With cells disabled, the row and column commands go again and the menu is back to its first
  // eight entries. Entry 3, after the separator, is captioned "Copy".
  EXPECT_EQ(names().size(), 8);
  EXPECT_EQ(grid.PopupMenu()->actions().at(3)->text(), "Copy");
}

TEST_F(FloatGridKeysTest, MenuCommandsAddAndRemoveRowsAndColumns) {
  TTestFloatGrid grid;
  SetUpGrid(grid, {"f", "$", "$"}, {{"1", "a", "b"}, {"2", "c", "d"}, {"3", "e", "f"}, {"4", "g", "h"}, {"5", "i", "j"}});
  grid.SetMayAddDelRows(true);
  grid.SetMayAddDelCols(true);
  auto run = [&](const char* name) {
    // Actions are found by object name and triggered directly, without opening the menu.
    grid.PopupMenu()->findChild<QAction*>(QString::fromLatin1(name))->trigger();
  };
  inputAnswers = {QStringLiteral("6")};
  run("addmultiplerow");
  // The prompt offers the current count of 5 data rows. The answer sets the number of data rows,
  // so 6 gives 7 rows with the fixed row.
  EXPECT_EQ(prompts, QStringList{"Set Rows|How many rows:|5"});
  EXPECT_EQ(grid.RowCount(), 7);
  EXPECT_EQ(grid.Row(), 6);
  inputAnswers = {QStringLiteral("six")};
  run("addmultiplerow");
  EXPECT_EQ(grid.RowCount(), 7);
  // A non-number answer leaves the row count alone and shows a message.
  EXPECT_EQ(messages, QStringList{"'six' is not a valid integer value"});
  grid.FocusCell(1, 2, true);
  run("deleterow");
  EXPECT_EQ(grid.RowCount(), 6);
  // Deleting row 2 moves the row that held "e" up into its place.
  EXPECT_EQ(grid.GetCells(1, 2), "e");
  run("addrow");
  EXPECT_EQ(grid.RowCount(), 7);
  run("addcol");
  EXPECT_EQ(grid.ColCount(), 4);
  EXPECT_EQ(grid.Col(), 3);
  run("deletecol");
  EXPECT_EQ(grid.ColCount(), 3);
  inputAnswers = {QStringLiteral("0")};
  run("addmultiplerow");
  // An answer of 0 leaves only the fixed row.
  EXPECT_EQ(grid.RowCount(), 1);
}
