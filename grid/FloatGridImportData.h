#pragma once

// The import dialog of the typed grid: text typed, pasted or loaded into its text area is split into fields
// (delimited, with a text qualifier, or by fixed character positions), shown in a preview of its first lines and
// written into the grid on OK. A paste or drop into the text area goes in as into the program's other plain text boxes
// (controls/PlainTextEdit.h): decided off the GUI thread within the bounds of plain text, else refused and told.

#include "FloatGrid.h"
#include "controls/PlainTextEdit.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QToolButton;

inline constexpr const char* SImportNoData = "Please type, paste or load data in import editor...";
inline constexpr const char* SImportFirstLine = "Only select text in first line...";

class TImportTableForm : public QDialog {
public:
  explicit TImportTableForm(QWidget* AOwner = nullptr);
  ~TImportTableForm() override;

  QLabel* Label2 = nullptr;
  TPlainTextEdit* RichEdit1 = nullptr;
  QRadioButton* RadioButton1 = nullptr;
  QGroupBox* GroupBox1 = nullptr;
  QRadioButton* RadioButton2 = nullptr;
  QRadioButton* RadioButton3 = nullptr;
  QRadioButton* RadioButton6 = nullptr;
  QRadioButton* RadioButton4 = nullptr;
  QLineEdit* Edit1 = nullptr;
  QLabel* Label3 = nullptr;
  QListWidget* CheckListBox1 = nullptr;
  QRadioButton* RadioButton5 = nullptr;
  // The field breaks of the fixed-width mode: one row per field, column 1 its first and column 2 its last
  // character position (from 1).
  TFloatGrid* FloatGrid1 = nullptr;
  QToolButton* SpeedButton1 = nullptr;
  QLabel* Label1 = nullptr;
  // The preview of the first five lines.
  TFloatGrid* StringGrid1 = nullptr;
  QLabel* Label4 = nullptr;
  QFrame* Bevel1 = nullptr;
  QCheckBox* CheckBox1 = nullptr;
  QCheckBox* CheckBox2 = nullptr;
  QLabel* Label5 = nullptr;
  QComboBox* ComboBox1 = nullptr;
  QPushButton* Button3 = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* Button2 = nullptr;

  // The data columns of the target grid when the dialog opened.
  int32_t OrgColCount = 0;

  // Fills Grid from the text by the dialog's settings: the preview directly, a target grid through the typed
  // path of its cells (read-only cells stay), reporting the written cells as pasted.
  void ImportData(TFloatGrid& Grid);
  // Keeps one entry per preview column beyond the unchecked ones.
  void CheckListBox1Update();

  void FormShow();
  // Refreshes the preview.
  void Button1Click();
  void RadioButton1Click();
  void SpeedButton1Click();
  void RichEdit1Change();
  void Button3Click();
  void CheckListBox1ClickCheck();

private:
  QString Delimiter() const;
  // Guesses the delimiter from the first line of the text.
  void GuessDelimiter();
};

// Opens the import dialog for Grid (its text area filled with Data when given) and imports on OK.
bool ImportTableData(TFloatGrid* Grid, const TStringList* Data);
