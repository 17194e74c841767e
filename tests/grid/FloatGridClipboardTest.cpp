// The typed grid's cells as text: copy and paste, pictures, exports compared with golden files, one row as text,
// and the import dialog reading the exports back.
#include "GridEditSupport.h"
#include "GridFixture.h"
#include "grid/FloatGridImportData.h"
#include "base/SysUtils.h"
#include "controls/TextBounds.h"
#include "support/TestData.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <QTextCursor>

namespace {

QString Clipboard() {
  return QApplication::clipboard()->text();
}

void SetClipboard(const QString& text) {
  QApplication::clipboard()->setText(text);
}

// The grid's paste, once it has been decided and has gone in.
void Paste(TFloatGrid& grid) {
  grid.PasteFromClipboard();
  ASSERT_TRUE(WaitUntil([&grid] { return !grid.PastePending(); }));
}

QStringList ReadLines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return {QStringLiteral("cannot open ") + path};
  QString text = QString::fromUtf8(file.readAll());
  EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n"))) << path.toStdString();
  text.chop(2);
  return text.split(QStringLiteral("\r\n"));
}

// The texts a grid shows, as the exports write them.
QString ShownText(TFloatGrid& grid, int32_t c, int32_t r) {
  if (c == 6 && r > 0)
    return QStringLiteral("***");
  return Trim(grid.CellDisplayText(c, r, true));
}

class FloatGridClipboardTest : public GridEditTest {
protected:
  // Cells (1..3, 1..3) hold "c,r"; column 3 is read-only.
  void Prepare(TTestFloatGrid& grid) {
    SetUpGrid(grid, {"f", "$", "$", "r$", "$"},
              {{"1", "1,1", "2,1", "3,1", "4,1"}, {"2", "1,2", "2,2", "3,2", "4,2"}, {"3", "1,3", "2,3", "3,3", "4,3"}});
    grid.SetOptions(grid.Options() + TGridOption::goRangeSelect);
  }
  QTemporaryDir dir;
};

}  // namespace

TEST_F(FloatGridClipboardTest, CopyWritesTabSeparatedLines) {
  TTestFloatGrid grid;
  SetUpGrid(grid, {"f", "$", "$", "*", "r*", "&h:0.0h"}, {{"1", " a ", "b", "pw", "pw2", "0.5"}, {"2", "c", "d", "", "", ""}});
  grid.SetColumnHeaders(Lines({" # ", "One", "Two", "Secret", "Kept", "Hours"}));
  grid.SetSelection({1, 1, 2, 2});
  grid.CopyToClipboard(false);
  EXPECT_EQ(Clipboard(), "a\tb\r\nc\td\r\n");
  // Passwords never leave the grid, whatever their prefix; numbers copy in shown units.
  grid.SetSelection({3, 1, 5, 1});
  grid.CopyToClipboard(false);
  EXPECT_EQ(Clipboard(), "***\t***\t12\r\n");
  grid.CopyAlltoClipboard(true);
  EXPECT_EQ(Clipboard(), " # \tOne\tTwo\tSecret\tKept\tHours\r\n"
                         "1\ta\tb\t***\t***\t12.0h\r\n"
                         "2\tc\td\t***\t***\t0.0h\r\n");
}

TEST_F(FloatGridClipboardTest, CopiedRangesPasteBackIdentically) {
  TTestFloatGrid source;
  SetUpGrid(source, {"f", "$", "$", "0.00"},
            {{"1", "Hello, world", "tab\there", "1.5"}, {"2", "two\r\nlines", "\"quoted\"", "-3"}});
  source.SetSelection({1, 1, 3, 2});
  source.CopyToClipboard(false);
  TTestFloatGrid target;
  SetUpGrid(target, {"f", "$", "$", "0.00"}, {{"1", "", "", ""}, {"2", "", "", ""}, {"3", "", "", ""}});
  target.SetSelection({1, 2, 1, 2});
  TChangeLog log;
  log.Attach(target, true);
  Paste(target);
  for (int32_t r = 1; r <= 2; ++r)
    for (int32_t c = 1; c <= 3; ++c)
      EXPECT_EQ(target.GetCells(c, r + 1), source.GetCells(c, r)) << c << "," << r;
  EXPECT_EQ(target.Selection(), (TGridRect{1, 2, 3, 3}));
  EXPECT_EQ(log.entries, QStringList{"range 1,2-3,3 paste"});
  EXPECT_TRUE(target.GetRowUpdate(2));
  EXPECT_TRUE(target.GetColUpdate(3));
}

TEST_F(FloatGridClipboardTest, PasteSplitsOnlyAtTabsAndLineBreaks) {
  TTestFloatGrid grid;
  Prepare(grid);
  grid.SetSelection({1, 1, 1, 1});
  SetClipboard(QStringLiteral("Hello, world"));
  Paste(grid);
  EXPECT_EQ(grid.GetCells(1, 1), "Hello, world");
  EXPECT_EQ(grid.GetCells(2, 1), "2,1");
  // One value fills the whole selection.
  grid.SetSelection({1, 2, 2, 3});
  SetClipboard(QStringLiteral("x\r\n"));
  Paste(grid);
  for (int32_t r = 2; r <= 3; ++r)
    for (int32_t c = 1; c <= 2; ++c)
      EXPECT_EQ(grid.GetCells(c, r), "x");
  // Fields beyond the last column are dropped when the grid may not grow.
  grid.SetSelection({4, 1, 4, 1});
  SetClipboard(QStringLiteral("1\t2\t3"));
  Paste(grid);
  EXPECT_EQ(grid.GetCells(4, 1), "1");
  EXPECT_EQ(grid.ColCount(), 5);
  // Nothing without MayEdit, nothing from an empty clipboard.
  grid.SetMayEdit(false);
  SetClipboard(QStringLiteral("y"));
  Paste(grid);
  EXPECT_EQ(grid.GetCells(4, 1), "1");
  grid.SetMayEdit(true);
  QApplication::clipboard()->clear();
  TChangeLog log;
  log.Attach(grid);
  Paste(grid);
  EXPECT_TRUE(log.entries.isEmpty());
}

TEST_F(FloatGridClipboardTest, PasteCutAndDeleteLeaveReadOnlyCells) {
  TTestFloatGrid grid;
  Prepare(grid);
  ShowGrid(grid);
  TChangeLog log;
  log.Attach(grid, true);
  grid.SetSelection({2, 1, 4, 2});
  SetClipboard(QStringLiteral("a\tb\tc\r\nd\te\tf\r\n"));
  Paste(grid);
  EXPECT_EQ(grid.GetCells(2, 1), "a");
  EXPECT_EQ(grid.GetCells(3, 1), "3,1");
  EXPECT_EQ(grid.GetCells(4, 2), "f");
  // The owner hears of exactly the written cells.
  EXPECT_EQ(log.entries, (QStringList{"range 2,1-2,2 paste", "range 4,1-4,2 paste"}));
  log.entries.clear();
  grid.FocusCell(2, 1, true);
  grid.SetSelection({2, 1, 4, 1});
  QTest::keyClick(&grid, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(Clipboard(), "a\t3,1\tc\r\n");
  EXPECT_EQ(grid.GetCells(2, 1), "");
  EXPECT_EQ(grid.GetCells(3, 1), "3,1");
  EXPECT_EQ(grid.GetCells(4, 1), "");
  EXPECT_EQ(log.entries, (QStringList{"range 2,1-2,1 clear", "range 4,1-4,1 clear"}));
  grid.SetSelection({3, 2, 4, 3});
  grid.PopupMenu()->findChild<QAction*>(QStringLiteral("cuttoclipboard"))->trigger();
  EXPECT_EQ(grid.GetCells(3, 2), "3,2");
  EXPECT_EQ(grid.GetCells(4, 3), "");
}

TEST_F(FloatGridClipboardTest, PasteBelowTheGridAsksOrInsertsRows) {
  TTestFloatGrid grid;
  Prepare(grid);
  grid.SetMayAddDelRows(true);
  grid.SetSelection({1, 3, 1, 3});
  SetClipboard(QStringLiteral("p\r\nq\r\nr\r\n"));
  messageAnswers = {TModalResult::mrCancel};
  Paste(grid);
  EXPECT_EQ(messages, QStringList{"The data on the clipboard exceeds the dimensions of the \rgrid, resize grid to fit?"});
  EXPECT_EQ(grid.GetCells(1, 3), "1,3");
  messageAnswers = {TModalResult::mrNo};
  Paste(grid);
  EXPECT_EQ(grid.RowCount(), 4);
  EXPECT_EQ(grid.GetCells(1, 3), "p");
  messageAnswers = {TModalResult::mrYes};
  grid.SetSelection({1, 3, 1, 3});
  Paste(grid);
  EXPECT_EQ(grid.RowCount(), 6);
  EXPECT_EQ(grid.GetCells(1, 5), "r");

  // Without MayAddDelRows the owner is asked for each missing row.
  TTestFloatGrid owned;
  Prepare(owned);
  std::vector<int> rows;
  owned.OnModify = [&](TCustomGridEx*, int32_t row, int32_t col, TGridModifyOption option, bool&) {
    EXPECT_EQ(col, 0);
    EXPECT_EQ(option, TGridModifyOption::gmoInsertRow);
    rows.push_back(row);
    owned.SetRowCount(owned.RowCount() + 1);
  };
  owned.SetSelection({1, 3, 1, 3});
  Paste(owned);
  EXPECT_EQ(rows, (std::vector<int>{3, 4}));
  EXPECT_EQ(owned.GetCells(1, 5), "r");
}

// A paste is bounded as the text boxes' are, by the lines and the characters of its text, and refused past the bounds
// with their words, told once it has been decided; the grid stays as it was. At the bounds it goes in whole, a row
// for each line (a final line break opens none).
TEST_F(FloatGridClipboardTest, APastePastTheBoundsIsRefusedAndChangesNothing) {
  const QString line = QStringLiteral("06:00 INFO 0000001\n");
  const struct {
    const char* what;
    QString text;
    const char* refusal;  // none: it goes in
  } cases[] = {
      {"a log of 1,000,000 lines (19 MB)", line.repeated(1000000), "The text is too long to go in here"},
      {"one line past the most lines", line.repeated(int(MaxPastedTextLines) + 1),
       "The text has too many lines to go in here: at most 8,192 lines go in at once."},
      {"the most lines, each ended by a line break", line.repeated(int(MaxPastedTextLines)), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TTestFloatGrid grid;
    Prepare(grid);
    grid.SetMayAddDelRows(true);
    grid.SetSelection({1, 1, 1, 1});
    SetClipboard(c.text);
    messages.clear();
    messageAnswers = {TModalResult::mrYes};
    TChangeLog log;
    log.Attach(grid);
    Paste(grid);
    if (!c.refusal) {
      EXPECT_EQ(grid.RowCount(), 1 + MaxPastedTextLines);
      EXPECT_EQ(grid.GetCells(1, int32_t(MaxPastedTextLines)), "06:00 INFO 0000001");
      continue;
    }
    ASSERT_TRUE(WaitUntil([this] { return !messages.isEmpty(); })) << "the refusal is not told";
    EXPECT_TRUE(messages.first().startsWith(QLatin1String(c.refusal))) << messages.first().toStdString();
    EXPECT_EQ(grid.RowCount(), 4);
    EXPECT_EQ(grid.GetCells(1, 1), "1,1");
    EXPECT_TRUE(log.entries.isEmpty());
  }
}

TEST_F(FloatGridClipboardTest, PictureOfTheWholeGrid) {
  TTestFloatGrid grid;
  Prepare(grid);
  grid.SetColWidths(1, 100);
  grid.CopyToClipboardAsPicture();
  const QImage image = QApplication::clipboard()->image();
  EXPECT_EQ(image.width(), 1 + (60 + 1) * 4 + (100 + 1));
  EXPECT_EQ(image.height(), 1 + (20 + 1) * 4);
}

TEST_F(FloatGridClipboardTest, ExportsMatchTheGoldenFiles) {
  TTestFloatGrid grid;
  MakeFixtureGrid(grid);
  struct {
    QString delimiter;
    const char* golden;
  } cases[] = {{QStringLiteral(","), "fixture.csv"}, {QStringLiteral("\t"), "fixture.txt"}, {QStringLiteral("f"), "fixture_fixed.txt"}};
  for (const auto& c : cases) {
    const QString path = dir.filePath(QString::fromLatin1(c.golden));
    ASSERT_TRUE(grid.ExportData(c.delimiter, path, nullptr, false, true, true));
    EXPECT_EQ(ReadLines(path), ReadLines(TestDataPath(QStringLiteral("grid/") + QString::fromLatin1(c.golden))))
        << c.golden;
  }
}

TEST_F(FloatGridClipboardTest, ExportChoosesItsFileAndRange) {
  TTestFloatGrid grid;
  MakeFixtureGrid(grid);
  fileAnswer = dir.filePath(QStringLiteral("table"));
  fileFilterIndex = 1;
  ASSERT_TRUE(grid.ExportData(QString(), QString(), nullptr, true, true, true));
  EXPECT_EQ(fileRequests, QStringList{"Export to|Comma seperated file (*.csv)|Tab delimited file (*.txt)"});
  EXPECT_EQ(ReadLines(dir.filePath(QStringLiteral("table.txt"))), ReadLines(TestDataPath(QStringLiteral("grid/fixture.txt"))));
  fileFilterIndex = 0;
  ASSERT_TRUE(grid.ExportData(QString(), QString(), nullptr, true, true, true));
  EXPECT_EQ(ReadLines(dir.filePath(QStringLiteral("table.csv"))), ReadLines(TestDataPath(QStringLiteral("grid/fixture.csv"))));
  fileAnswer.clear();
  EXPECT_FALSE(grid.ExportData(QString(), QString(), nullptr, true, true, true));

  // A selection of more than one cell exports only itself, left-aligned in fixed width.
  TStringList lines;
  grid.SetSelection({1, 1, 2, 2});
  grid.ExportData(QStringLiteral("f"), QString(), &lines, true, true, true);
  EXPECT_EQ(lines.ToStringList(), (QStringList{"Design work  1234.50", "Hello, world 0.00   "}));
  lines.Clear();
  grid.SetSelection({1, 1, 1, 1});
  grid.ExportData(QStringLiteral(","), QString(), &lines, true, true, false);
  EXPECT_EQ(lines.Count(), 3);
  // A column wider than 65 characters keeps all of its text.
  const QString wide(80, u'w');
  grid.SetCells(1, 1, wide);
  lines.Clear();
  grid.ExportData(QStringLiteral("f"), QString(), &lines, false, true, false);
  EXPECT_TRUE(lines[0].startsWith(wide + u' '));
  // A file that cannot be written is an input/output error.
  EXPECT_THROW(grid.ExportData(QStringLiteral(","), dir.filePath(QStringLiteral("no/such/dir.csv")), nullptr, false,
                               true, true),
               EInOutError);
}

TEST_F(FloatGridClipboardTest, ListSeparatorFollowsTheDecimalSeparator) {
  UseCommaDecimal();
  TTestFloatGrid grid;
  SetUpGrid(grid, {"f", "$", "0.00"}, {{"1", "1,5", "2,5"}, {"2", "a;b", "1"}});
  TStringList lines;
  grid.ExportData(QString(FormatSettings().ListSeparator), QString(), &lines, false, true, false);
  EXPECT_EQ(lines.ToStringList(), (QStringList{"1,5;2,50", "\"a;b\";1,00"}));
  lines.Clear();
  grid.ExportData(QStringLiteral("\t"), QString(), &lines, false, true, false);
  EXPECT_EQ(lines.ToStringList(), (QStringList{"1,5\t2,50", "a;b\t1,00"}));
}

TEST_F(FloatGridClipboardTest, RowToTextRightAlignsShownTexts) {
  TTestFloatGrid grid;
  MakeFixtureGrid(grid);
  // Longer texts lose their first characters; a password shows as in exports.
  EXPECT_EQ(grid.RowToText(1, false, 8), "ign work  1234.50     1.5h     True Standard      *** -12-2024          ");
  EXPECT_EQ(grid.RowToText(1, true, 2).left(3), " 1 ");
}

TEST_F(FloatGridClipboardTest, ImportDialogReadsTheExportsBack) {
  TTestFloatGrid source;
  MakeFixtureGrid(source);
  struct {
    const char* golden;
    int mode;  // 0 comma, 1 tab, 2 fixed width
  } cases[] = {{"fixture.csv", 0}, {"fixture.txt", 1}, {"fixture_fixed.txt", 2}};
  for (const auto& c : cases) {
    TTestFloatGrid target;
    target.SetFixedCols(0);
    target.SetFixedRows(0);
    target.SetColCount(9);
    target.SetRowCount(4);
    target.OnGetCellFormat = [](TCustomGridEx*, int32_t, int32_t, QString& format, TStringList*&, bool&) {
      format = QStringLiteral("$");
    };
    target.Loaded();
    TChangeLog log;
    log.Attach(target, true);
    fileAnswer = TestDataPath(QStringLiteral("grid/") + QString::fromLatin1(c.golden));
    modalAnswer = [&](QDialog& dialog) {
      auto& form = static_cast<TImportTableForm&>(dialog);
      form.Button3Click();  // loads the file off the GUI thread and guesses the delimiter
      EXPECT_TRUE(WaitUntil([&] { return !form.RichEdit1->PastePending(); }));
      if (c.mode == 2) {
        // Fixed-width files have no qualifier.
        form.ComboBox1->setCurrentIndex(2);
        form.RadioButton5->setChecked(true);
        // The columns of the fixed-width file: the widths of the fixture's shown texts.
        int32_t start = 1;
        form.FloatGrid1->SetRowCount(10);
        for (int32_t col = 0; col < 9; ++col) {
          int32_t width = 0;
          for (int32_t row = 0; row < 4; ++row)
            width = std::max(width, static_cast<int32_t>(ShownText(source, col, row).size()));
          form.FloatGrid1->SetCell(1, col + 1, start);
          form.FloatGrid1->SetCell(2, col + 1, start + width - 1);
          start += width + 1;
        }
      }
      EXPECT_EQ(form.RadioButton3->isChecked(), c.mode == 0);
      EXPECT_EQ(form.RadioButton2->isChecked(), c.mode == 1);
      return true;
    };
    ASSERT_TRUE(target.ImportData(nullptr));
    for (int32_t r = 0; r < 4; ++r)
      for (int32_t col = 0; col < 9; ++col)
        EXPECT_EQ(target.GetCells(col, r), ShownText(source, col, r)) << c.golden << " " << col << "," << r;
    EXPECT_EQ(log.entries, QStringList{"range 0,0-8,3 paste"}) << c.golden;
  }
}

// A file opened in the import box is read off the GUI thread within a paste's bounds: a log of 1,000,000 lines is
// refused with a paste's words and the box keeps its text.
TEST_F(FloatGridClipboardTest, ImportDialogRefusesAFilePastThePasteBounds) {
  const QString path = dir.filePath(QStringLiteral("log.txt"));
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("06:00 INFO 0000001\n").repeated(1000000));
  }
  TImportTableForm form;
  const QString before = form.RichEdit1->toPlainText();
  fileAnswer = path;
  messages.clear();
  form.Button3Click();
  EXPECT_TRUE(form.RichEdit1->PastePending()) << "read on the GUI thread";
  ASSERT_TRUE(WaitUntil([this] { return !messages.isEmpty(); })) << "the refusal is not told";
  EXPECT_TRUE(messages.first().startsWith("The text is too long to go in here")) << messages.first().toStdString();
  EXPECT_EQ(form.RichEdit1->toPlainText(), before);
  fileAnswer.clear();
}

// A FIFO chosen in the import box is refused without waiting for a writer; an empty file empties the box.
TEST_F(FloatGridClipboardTest, ImportDialogRefusesAFIFOAndTakesAnEmptyFile) {
  const QString fifo = dir.filePath(QStringLiteral("fifo"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const QString empty = dir.filePath(QStringLiteral("empty.txt"));
  ASSERT_TRUE(QFile(empty).open(QIODevice::WriteOnly));
  TImportTableForm form;
  const QString before = form.RichEdit1->toPlainText();
  fileAnswer = fifo;
  messages.clear();
  form.Button3Click();
  EXPECT_EQ(messages, QStringList{"Cannot open file \"" + fifo + "\". It is no regular file."});
  EXPECT_EQ(form.RichEdit1->toPlainText(), before);
  fileAnswer = empty;
  form.Button3Click();
  EXPECT_FALSE(form.RichEdit1->PastePending());
  EXPECT_EQ(form.RichEdit1->toPlainText(), "");
  fileAnswer.clear();
}

TEST_F(FloatGridClipboardTest, ImportDialogFieldRules) {
  TImportTableForm form;
  TFloatGrid& preview = *form.StringGrid1;
  preview.SetColCount(3);
  form.OrgColCount = 3;
  form.FormShow();
  EXPECT_EQ(form.CheckListBox1->count(), 3);
  EXPECT_EQ(form.CheckListBox1->item(2)->text(), "Column 3");
  auto row = [&](int32_t r) {
    return QStringList{preview.GetCells(0, r), preview.GetCells(1, r), preview.GetCells(2, r)};
  };
  form.RichEdit1->setPlainText(QStringLiteral("\"a,b\",c\na,,c\n'x',\"5\"\" disk\""));
  EXPECT_TRUE(form.RadioButton3->isChecked());  // guessed from the first line
  EXPECT_EQ(row(0), (QStringList{"a,b", "c", ""}));
  EXPECT_EQ(row(1), (QStringList{"a", "", "c"}));
  EXPECT_EQ(row(2), (QStringList{"'x'", "5\" disk", ""}));
  form.ComboBox1->setCurrentIndex(1);
  EXPECT_EQ(row(2), (QStringList{"x", "\"5\"\" disk\"", ""}));
  form.ComboBox1->setCurrentIndex(0);
  // Empty fields between tabs keep their columns; runs of blanks are one delimiter.
  form.RichEdit1->setPlainText(QStringLiteral("a\t\tc\n\tb"));
  EXPECT_EQ(row(0), (QStringList{"a", "", "c"}));
  EXPECT_EQ(row(1), (QStringList{"", "b", ""}));
  form.RichEdit1->setPlainText(QStringLiteral("a   b c"));
  EXPECT_TRUE(form.RadioButton6->isChecked());
  EXPECT_EQ(row(0), (QStringList{"a", "b", "c"}));
  // An empty "Other:" delimiter takes the whole line as one field.
  form.RadioButton4->setChecked(true);
  form.Edit1->clear();
  EXPECT_EQ(row(0), (QStringList{"a   b c", "", ""}));
  // An unchecked column is overwritten by the next field.
  form.RadioButton6->setChecked(true);
  form.CheckListBox1->item(0)->setCheckState(Qt::Unchecked);
  EXPECT_EQ(form.CheckListBox1->count(), 4);
  EXPECT_EQ(row(0), (QStringList{"b", "c", ""}));
}

TEST_F(FloatGridClipboardTest, ImportWritesThroughTheTypedPathAndReportsIt) {
  TTestFloatGrid grid;
  SetUpGrid(grid, {"f", "0.00", "r$", "$"}, {{"1", "5", "keep", "x"}, {"2", "6", "keep", "y"}, {"3", "7", "keep", "z"}});
  grid.SetLimits(Lines({"", "0,100", "", ""}));
  grid.SetMayAddDelRows(true);
  TChangeLog log;
  log.Attach(grid);
  modalAnswer = [](QDialog& dialog) {
    auto& form = static_cast<TImportTableForm&>(dialog);
    EXPECT_TRUE(form.CheckBox1->isChecked());
    EXPECT_FALSE(form.CheckBox2->isEnabled());
    EXPECT_EQ(form.StringGrid1->GetCells(0, 0), "150");  // the preview shows the fields as they are
    return true;
  };
  TStringList data = Lines({"150\tnew\tp", "abc\tnew\tq"});
  ASSERT_TRUE(grid.ImportData(&data));
  // Two lines leave two data rows; the read-only column keeps its texts; numbers are checked as typed ones: a
  // text that is no number is refused, its cell keeps its value and is not reported.
  EXPECT_EQ(grid.RowCount(), 3);
  EXPECT_EQ(grid.GetCells(1, 1), "100");
  EXPECT_EQ(grid.GetCells(1, 2), "6");
  EXPECT_EQ(grid.GetCells(2, 1), "keep");
  EXPECT_EQ(grid.GetCells(3, 2), "q");
  EXPECT_EQ(log.entries, (QStringList{"range 1,1-1,1 paste", "cell 1,1 paste", "range 3,1-3,1 paste", "cell 3,1 paste",
                                      "range 3,2-3,2 paste", "cell 3,2 paste"}));
  EXPECT_EQ(messages, QStringList{"\"abc\" is not a number: it holds \"abc\". The cell keeps its value."});
  // Cancel leaves the grid as it is.
  modalAnswer = nullptr;
  data = Lines({"1\t2\t3"});
  EXPECT_FALSE(grid.ImportData(&data));
  EXPECT_EQ(grid.GetCells(3, 1), "p");
}
