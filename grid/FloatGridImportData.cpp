/*
 * A dialog that splits pasted or loaded text into fields and writes them into a grid. A line is
 * split either by a delimiter (tab, comma, space or typed text, with an optional qualifier
 * character) or by fixed 1-based character ranges listed in FloatGrid1. Almost every control
 * change calls Button1Click, which runs ImportData on the five-row preview StringGrid1.
 * ImportTableData prepares the form from the target grid, sets OrgColCount and the append boxes,
 * and runs it modally. When the dialog is accepted, it runs the same ImportData on the target. The
 * column checklist keeps one entry per preview column plus one per unchecked entry, so unchecked
 * fields are dropped without losing a column.
 */
#include "FloatGridImportData.h"

#include "base/MathUtils.h"
#include "base/SysUtils.h"
#include "controls/Dialogs.h"
#include "controls/OutsideText.h"
#include "controls/TextBounds.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBlock>
#include <QToolButton>
#include <memory>

namespace {

// Trims characters up to the blank at both ends; tabs stay when they delimit the fields, so that empty fields
// between tabs keep their columns.
QString TrimFor(const QString& s, const QString& delimiter) {
  // With any delimiter but a tab, the ordinary Trim applies.
  if (delimiter != QLatin1String("\t"))
    return Trim(s);
  // Blanks are characters at or below the space except the tab. With a tab delimiter, " \ta\t "
  // becomes "\ta\t", so the empty first and last fields survive.
  auto blank = [](QChar c) { return c <= QLatin1Char(' ') && c != u'\t'; };
  qsizetype first = 0, last = s.size();
  while (first < last && blank(s[first]))
    ++first;
  while (last > first && blank(s[last - 1]))
    --last;
  return s.mid(first, last - first);
}

// One qualifier is stripped at each end, even from a field that did not start with one. Doubled
// qualifiers collapse only for a qualified field: "say ""hi""" becomes say "hi".
QString Unqualify(QString field, QChar qualifier, bool qualified) {
  field = Trim(field);
  if (qualifier.isNull())
    return field;
  if (field.startsWith(qualifier))
    field.remove(0, 1);
  if (field.endsWith(qualifier))
    field.chop(1);
  if (qualified)
    field.replace(QString(2, qualifier), QString(qualifier));
  return field;
}

}  // namespace

TImportTableForm::TImportTableForm(QWidget* AOwner) : QDialog(AOwner) {
  setWindowTitle(QStringLiteral("Import data from text"));
  setFixedSize(616, 488);

  Label2 = new QLabel(QStringLiteral("Import data:"), this);
  Label2->setGeometry(8, 4, 300, 16);
  RichEdit1 = new TPlainTextEdit(this);
  ShowRefusedPastes(*RichEdit1, *this);
  RichEdit1->setGeometry(8, 22, 600, 150);
  RichEdit1->setLineWrapMode(QPlainTextEdit::NoWrap);
  RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont courier(QStringLiteral("Courier New"));
  courier.setStyleHint(QFont::Monospace);
  RichEdit1->setFont(courier);
  // Sample text, so the preview shows three columns before any data arrives.
  RichEdit1->setPlainText(QStringLiteral("Sample\tdata\nField 1\tField 2\tField 3\nField A\tField B\tField C"));

  RadioButton1 = new QRadioButton(QStringLiteral("Import delimited:"), this);
  RadioButton1->setGeometry(8, 180, 200, 20);
  RadioButton1->setChecked(true);
  GroupBox1 = new QGroupBox(QStringLiteral("Delimiter options"), this);
  GroupBox1->setGeometry(8, 202, 200, 118);
  RadioButton2 = new QRadioButton(QStringLiteral("Tab delimited"), GroupBox1);
  RadioButton2->setGeometry(8, 20, 180, 20);
  RadioButton2->setChecked(true);
  RadioButton3 = new QRadioButton(QStringLiteral("Comma delimited"), GroupBox1);
  RadioButton3->setGeometry(8, 42, 180, 20);
  RadioButton6 = new QRadioButton(QStringLiteral("Space delimited"), GroupBox1);
  RadioButton6->setGeometry(8, 64, 180, 20);
  RadioButton4 = new QRadioButton(QStringLiteral("Other:"), GroupBox1);
  RadioButton4->setGeometry(8, 86, 70, 20);
  Edit1 = new QLineEdit(QStringLiteral(","), GroupBox1);
  Edit1->setGeometry(80, 86, 60, 20);

  Label3 = new QLabel(QStringLiteral("Import only columns:"), this);
  Label3->setGeometry(216, 180, 180, 16);
  CheckListBox1 = new QListWidget(this);
  CheckListBox1->setGeometry(216, 198, 180, 122);

  RadioButton5 = new QRadioButton(QStringLiteral("Import fixed width:"), this);
  RadioButton5->setGeometry(404, 180, 200, 20);
  FloatGrid1 = new TFloatGrid(this);
  FloatGrid1->setGeometry(404, 202, 204, 94);
  // The field list: fixed column 0 numbers the rows, column 1 is the start and column 2 the end,
  // both 1-based and inclusive.
  FloatGrid1->SetColCount(3);
  FloatGrid1->SetFixedCols(1);
  FloatGrid1->SetFixedRows(1);
  FloatGrid1->SetRowCount(2);
  FloatGrid1->SetColWidths(0, 50);
  TStringList fieldFormats, fieldHeaders;
  for (const char* format : {"$", "i", "i"})
    fieldFormats.Add(QString::fromLatin1(format));
  for (const char* header : {"Field", "Start", "End"})
    fieldHeaders.Add(QString::fromLatin1(header));
  FloatGrid1->SetFormats(fieldFormats);
  FloatGrid1->SetFormatType(TFormatType::ftColumn);
  FloatGrid1->SetColumnHeaders(fieldHeaders);
  // Renumbers the fixed column whenever the row count changes, including the resize done by
  // ImportTableData.
  FloatGrid1->OnSizeChanged = [this](TCustomGridEx*) {
    for (int32_t r = 1; r < FloatGrid1->RowCount(); ++r)
      FloatGrid1->SetCells(0, r, QString::number(r));
  };
  SpeedButton1 = new QToolButton(this);
  SpeedButton1->setText(QStringLiteral("Add selection as field"));
  SpeedButton1->setGeometry(404, 298, 204, 22);

  Label1 = new QLabel(QStringLiteral("Data preview:"), this);
  Label1->setGeometry(8, 326, 300, 16);
  StringGrid1 = new TFloatGrid(this);
  StringGrid1->setGeometry(8, 344, 600, 100);
  StringGrid1->SetFixedCols(0);
  StringGrid1->SetFixedRows(0);
  StringGrid1->SetRowCount(5);
  StringGrid1->SetMayEdit(false);
  // Every preview cell is a "$" text cell, so fields show exactly as split and are never read as
  // numbers.
  StringGrid1->OnGetCellFormat = [](TCustomGridEx*, int32_t, int32_t, QString& format, TStringList*&, bool&) {
    format = QStringLiteral("$");
  };

  Label4 = new QLabel(QStringLiteral("Extra options:"), this);
  Label4->setGeometry(8, 450, 90, 16);
  Bevel1 = new QFrame(this);
  Bevel1->setFrameShape(QFrame::HLine);
  Bevel1->setGeometry(100, 457, 508, 2);
  CheckBox1 = new QCheckBox(QStringLiteral("Automatic append rows"), this);
  CheckBox1->setGeometry(8, 466, 160, 20);
  CheckBox2 = new QCheckBox(QStringLiteral("Automatic append columns"), this);
  CheckBox2->setGeometry(170, 466, 180, 20);
  Label5 = new QLabel(QStringLiteral("Text qualifier:"), this);
  Label5->setGeometry(352, 468, 80, 16);
  ComboBox1 = new QComboBox(this);
  ComboBox1->addItems({QStringLiteral("\""), QStringLiteral("'"), QStringLiteral("{none}")});
  ComboBox1->setCurrentIndex(0);
  ComboBox1->setGeometry(432, 466, 60, 20);

  Button3 = new QPushButton(QStringLiteral("Load File..."), this);
  Button3->setGeometry(404, 322, 100, 20);
  Button1 = new QPushButton(QStringLiteral("Cancel"), this);
  Button1->setGeometry(496, 466, 54, 20);
  Button2 = new QPushButton(QStringLiteral("OK"), this);
  Button2->setGeometry(554, 466, 54, 20);
  Button2->setDefault(true);

  // In an exclusive group, a switch fires toggled twice (off, then on). Reacting only to "on"
  // previews once.
  for (QRadioButton* radio : {RadioButton2, RadioButton3, RadioButton6, RadioButton4})
    connect(radio, &QRadioButton::toggled, this, [this](bool on) {
      if (on)
        Button1Click();
    });
  for (QRadioButton* radio : {RadioButton1, RadioButton5})
    connect(radio, &QRadioButton::toggled, this, [this](bool on) {
      if (on)
        RadioButton1Click();
    });
  connect(Edit1, &QLineEdit::textChanged, this, [this] { Button1Click(); });
  connect(RichEdit1, &QPlainTextEdit::textChanged, this, [this] { RichEdit1Change(); });
  connect(CheckBox2, &QCheckBox::toggled, this, [this] { Button1Click(); });
  connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] { Button1Click(); });
  connect(CheckListBox1, &QListWidget::itemChanged, this, [this] { CheckListBox1ClickCheck(); });
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
  connect(Button1, &QPushButton::clicked, this, [this] { reject(); });
  // The preview is refreshed before accepting. Writing into the target grid is left to
  // ImportTableData after ExecuteModal returns.
  connect(Button2, &QPushButton::clicked, this, [this] {
    Button1Click();
    accept();
  });
  // Sets the enabled state of both modes and fills the preview once.
  RadioButton1Click();
}

TImportTableForm::~TImportTableForm() = default;

QString TImportTableForm::Delimiter() const {
  if (RadioButton2->isChecked())
    return QStringLiteral("\t");
  if (RadioButton3->isChecked())
    return QStringLiteral(",");
  if (RadioButton6->isChecked())
    return QStringLiteral(" ");
  // "Other" returns the typed text as is. An empty text leaves every line as a single field,
  // because no end is ever found.
  return Edit1->text();
}

void TImportTableForm::ImportData(TFloatGrid& Grid) {
  // The preview and the target share one parsing path. Only the rows and the final write differ.
  const bool preview = &Grid == StringGrid1;
  // "{none}" (index 2) leaves the qualifier null, which turns off qualifier handling and Unqualify
  // stripping.
  QChar qualifier;
  if (ComboBox1->currentIndex() == 0)
    qualifier = u'"';
  else if (ComboBox1->currentIndex() == 1)
    qualifier = u'\'';

  TStringList text;
  text.SetText(RichEdit1->toPlainText());
  QStringList lines = text.ToStringList();
  // The preview always takes exactly five lines, padded or cut, to match StringGrid1's five rows.
  if (preview) {
    while (lines.size() < 5)
      lines << QString();
    lines = lines.mid(0, 5);
  } else {
    // At least one line, so that automatic rows never sets the target below one data row.
    if (lines.isEmpty())
      lines << QString();
    const int32_t dataRows = Grid.RowCount() - Grid.FixedRows();
    // With automatic rows, the row count follows the text and may shrink the grid: 3 lines and 1
    // fixed row give 4 rows. Otherwise, lines beyond the existing data rows are dropped.
    if (CheckBox1->isChecked())
      Grid.SetRowCount(static_cast<int32_t>(lines.size()) + Grid.FixedRows());
    else if (dataRows < lines.size())
      lines = lines.mid(0, dataRows);
  }

  // The fields of each line with their columns.
  const bool appendColumns = CheckBox2->isChecked();
  // oldColCount detects a preview width change after the resize below. limit stops the split at
  // the current width when columns are not appended.
  const int32_t oldColCount = Grid.ColCount();
  const int32_t limit = Grid.ColCount();
  const QString delimiter = Delimiter();
  std::vector<std::vector<std::pair<int32_t, QString>>> fields(static_cast<size_t>(lines.size()));
  int32_t highest = -1;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    auto& row = fields[static_cast<size_t>(i)];
    int32_t col = Grid.FixedCols();
    auto put = [&](const QString& field) {
      row.push_back({col, field});
      highest = std::max(highest, col);
    };
    // Delimited: fields are cut from the front of the trimmed line until nothing is left.
    if (RadioButton1->isChecked()) {
      QString rest = TrimFor(lines[i], delimiter);
      int32_t position = 0;
      while (!rest.isEmpty()) {
        bool qualified = false;
        qsizetype end = -1;
        // A qualified field ends at a qualifier followed by the delimiter, so delimiters inside
        // quotes stay in the field. With `"a,b",c`, the rest after the opening quote is `a,b",c`;
        // `",` is found at 3, and end becomes 4 so the closing quote stays for Unqualify. The
        // field is `a,b`.
        if (!qualifier.isNull() && rest.startsWith(qualifier)) {
          qualified = true;
          rest.remove(0, 1);
          if (!delimiter.isEmpty()) {
            end = rest.indexOf(QString(qualifier) + delimiter);
            if (end >= 0)
              ++end;
          }
        } else if (!delimiter.isEmpty()) {
          end = rest.indexOf(delimiter);
        }
        QString field;
        // With no delimiter ahead (or an unclosed qualifier), the rest of the line becomes the
        // last field.
        if (end < 0) {
          field = rest;
          rest.clear();
        } else {
          field = rest.left(end);
          // Skips the whole delimiter, which may be several characters, and trims the next field's
          // start.
          rest = TrimFor(rest.mid(end + delimiter.size()), delimiter);
        }
        put(Unqualify(field, qualifier, qualified));
        const int32_t count = CheckListBox1->count();
        // The column advances only for a checked entry, or from the last entry on. An unchecked
        // field shares its column with the next field, which overwrites it later. With entries
        // checked, unchecked, checked, the fields a, b, c land as a in the first column and c in
        // the second.
        if (position >= count - 1 || CheckListBox1->item(position)->checkState() == Qt::Checked)
          ++col;
        ++position;
        // Without appended columns, fields past the grid's width are not read.
        if (!appendColumns && col >= limit)
          break;
      }
    } else {
      // Fixed width: each row of FloatGrid1 is one field. Rows with no start, or with the end
      // before the start, are skipped.
      for (int32_t r = 1; r < FloatGrid1->RowCount(); ++r) {
        const int32_t start = static_cast<int32_t>(Trunc(FloatGrid1->GetCell(1, r)));
        const int32_t end = static_cast<int32_t>(Trunc(FloatGrid1->GetCell(2, r)));
        if (start <= 0 || end < start)
          continue;
        // Start 3 and end 5 take mid(2, 3), the characters 3 to 5. A range past the line's end
        // gives a shorter or empty field.
        put(Unqualify(lines[i].mid(start - 1, end - start + 1), qualifier, false));
        ++col;
        if (!appendColumns && col >= limit)
          break;
      }
    }
  }

  // Appending only ever widens the grid, up to the highest column used. Without it, the width
  // returns to OrgColCount data columns, which undoes earlier preview widening.
  if (appendColumns) {
    if (highest + 1 > Grid.ColCount())
      Grid.SetColCount(highest + 1);
  } else if (Grid.ColCount() != OrgColCount + Grid.FixedCols()) {
    Grid.SetColCount(OrgColCount + Grid.FixedCols());
  }

  const int32_t firstCol = Grid.FixedCols(), firstRow = Grid.FixedRows();
  // The preview is cleared, then filled directly, since it takes no edits.
  if (preview) {
    for (int32_t r = firstRow; r < Grid.RowCount(); ++r)
      for (int32_t c = firstCol; c < Grid.ColCount(); ++c)
        Grid.SetCells(c, r, QString());
    for (size_t i = 0; i < fields.size() && firstRow + static_cast<int32_t>(i) < Grid.RowCount(); ++i)
      for (const auto& [col, field] : fields[i])
        if (col < Grid.ColCount())
          Grid.SetCells(col, firstRow + static_cast<int32_t>(i), field);
    // A changed preview width needs a matching number of checklist entries.
    if (Grid.ColCount() != oldColCount)
      CheckListBox1Update();
    return;
  }
  // Every data cell of the target gets its field or becomes empty, through the path of typed texts.
  QList<QStringList> texts;
  // Builds one block covering all data cells. Cells without a field get an empty text.
  for (int32_t r = firstRow; r < Grid.RowCount(); ++r) {
    QStringList row;
    for (int32_t c = firstCol; c < Grid.ColCount(); ++c)
      row << QString();
    const size_t index = static_cast<size_t>(r - firstRow);
    if (index < fields.size())
      for (const auto& [col, field] : fields[index])
        if (col < Grid.ColCount())
          row[col - firstCol] = field;
    texts << row;
  }
  // One write as a paste, so the target treats the import like pasted texts.
  Grid.WriteCellTexts(firstCol, firstRow, texts, TFloatGridChangedState::csPaste);
}

void TImportTableForm::CheckListBox1Update() {
  // Blocks itemChanged so that adding and checking items does not rerun CheckListBox1ClickCheck
  // recursively.
  const QSignalBlocker blocker(CheckListBox1);
  int32_t unchecked = 0;
  for (int i = 0; i < CheckListBox1->count(); ++i)
    if (CheckListBox1->item(i)->checkState() != Qt::Checked)
      ++unchecked;
  // Each unchecked entry consumes a field without taking a column, so it needs one extra entry. A
  // 3-column preview with one unchecked entry has 4 entries. New entries come checked, and surplus
  // ones are removed from the end.
  const int32_t wanted = unchecked + StringGrid1->ColCount();
  while (CheckListBox1->count() < wanted) {
    auto* item = new QListWidgetItem(QStringLiteral("Column %1").arg(CheckListBox1->count() + 1), CheckListBox1);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
  }
  while (CheckListBox1->count() > wanted)
    delete CheckListBox1->takeItem(CheckListBox1->count() - 1);
}

// Called by ImportTableData once the preview width is set and before the dialog runs.
void TImportTableForm::FormShow() {
  CheckListBox1Update();
  Button1Click();
}

void TImportTableForm::Button1Click() {
  ImportData(*StringGrid1);
}

void TImportTableForm::RadioButton1Click() {
  const bool delimited = RadioButton1->isChecked();
  GroupBox1->setEnabled(delimited);
  CheckListBox1->setEnabled(delimited);
  Label3->setEnabled(delimited);
  FloatGrid1->setEnabled(!delimited);
  SpeedButton1->setEnabled(!delimited);
  Button1Click();
}

void TImportTableForm::SpeedButton1Click() {
  const QString text = RichEdit1->toPlainText();
  if (text.isEmpty()) {
    ShowMessage(QString::fromLatin1(SImportNoData), this);
    return;
  }
  const QTextCursor cursor = RichEdit1->textCursor();
  const int start = cursor.selectionStart();
  const int length = cursor.selectionEnd() - start;
  // Selections must start in the first line. The block length counts its line separator, hence the
  // - 1.
  if (start > RichEdit1->document()->firstBlock().length() - 1) {
    ShowMessage(QString::fromLatin1(SImportFirstLine), this);
    return;
  }
  // OnChange is detached so that the two SetCell calls do not each rerun the preview. It is
  // attached again afterwards, so later edits in the field list refresh the preview.
  FloatGrid1->OnChange = nullptr;
  const int32_t r = FloatGrid1->Row();
  // The 0-based selection becomes a 1-based inclusive range: a selection from 4 of length 3 gives
  // start 5 and end 7.
  FloatGrid1->SetCell(1, r, start + 1);
  FloatGrid1->SetCell(2, r, start + length);
  // A new row is added only at the last row and only with automatic columns on. The cursor then
  // moves down for the next field.
  if (r == FloatGrid1->RowCount() - 1 && CheckBox2->isChecked())
    FloatGrid1->SetRowCount(FloatGrid1->RowCount() + 1);
  if (r + 1 < FloatGrid1->RowCount())
    FloatGrid1->SetRow(r + 1);
  FloatGrid1->OnChange = [this](TCustomGridEx*) { Button1Click(); };
  Button1Click();
}

void TImportTableForm::GuessDelimiter() {
  const QString first = RichEdit1->document()->firstBlock().text();
  if (first.isEmpty())
    return;
  // Only the first line is examined, with the tab first, then the comma, then the space. Nothing
  // found keeps the current choice. A changed radio previews through its toggled handler.
  if (first.contains(u'\t'))
    RadioButton2->setChecked(true);
  else if (first.contains(u','))
    RadioButton3->setChecked(true);
  else if (first.contains(u' '))
    RadioButton6->setChecked(true);
}

void TImportTableForm::RichEdit1Change() {
  GuessDelimiter();
  Button1Click();
}

void TImportTableForm::Button3Click() {
  QString fileName;
  int filterIndex = 0;
  if (!ExecuteFileDialog({QStringLiteral("Open datafile"), {QStringLiteral("All files (*)")}, false}, fileName,
                         filterIndex, this))
    return;
  // Shared, so the reader lambda run off the GUI thread keeps the file open until it finishes.
  auto file = std::make_shared<QFile>(fileName);
  // Only a regular file is opened: the open of a FIFO would wait for a writer.
  const bool regular = QFileInfo(fileName).isFile();
  if (!regular || !file->open(QIODevice::ReadOnly)) {
    MessageDlg(QStringLiteral("Cannot open file \"%1\". %2")
                   .arg(fileName, regular ? file->errorString() : QStringLiteral("It is no regular file.")),
               TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, this);
    return;
  }
  // An empty file empties the box instead of starting a read.
  if (file->size() == 0) {
    RichEdit1->clear();
    return;
  }
  // The file is read and decided off the GUI thread as a paste is, within the same bounds: no more of it is read
  // than the longest text that goes in could take (4 bytes a character), so that a larger file is refused as too
  // long. Its text takes the box's place when done; the box's change guesses the delimiter and shows the columns.
  RichEdit1->ReplaceWithOutsideText([file] {
    const qint64 most = 4 * (TTextBounds().TextLength + 1);
    TStringList lines;
    lines.SetText(QString::fromUtf8(file->read(most)));
    TOutsideText text;
    text.Text = lines.ToStringList().join(u'\n');
    return text;
  });
}

void TImportTableForm::CheckListBox1ClickCheck() {
  // A check change alters the number of entries needed, then the split.
  CheckListBox1Update();
  Button1Click();
}

bool ImportTableData(TFloatGrid* Grid, const TStringList* Data) {
  // The dialog is parented to the target grid.
  TImportTableForm form(Grid);
  const int32_t dataCols = Grid->ColCount() - Grid->FixedCols();
  TFloatGrid& preview = *form.StringGrid1;
  // The preview shows at least one column even for a grid without data columns.
  preview.SetColCount(std::max(dataCols, 1));
  // Used by ImportData to restore the width whenever columns are not appended.
  form.OrgColCount = dataCols;
  form.CheckBox1->setEnabled(Grid->MayAddDelRows());
  form.CheckBox2->setEnabled(Grid->MayAddDelCols());
  // Automatic rows is on by default whenever the grid allows adding rows.
  form.CheckBox1->setChecked(form.CheckBox1->isEnabled());
  if (Data)
    form.RichEdit1->setPlainText(Data->ToStringList().join(u'\n'));
  // One field-list row per preview column, plus the header row.
  form.FloatGrid1->SetRowCount(preview.ColCount() + 1);
  form.FormShow();
  if (!ExecuteModal(form))
    return false;
  // Only an accepted dialog writes to the target, with the choices the user left in the controls.
  form.ImportData(*Grid);
  return true;
}
