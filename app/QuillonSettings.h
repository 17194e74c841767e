#pragma once

// The settings page: a scrolling column of six collapsible sections (General, Cloud, Tasks, Status, Backups,
// Invoices) through which the user edits the user settings, a few settings of the main window, the global tasks,
// the statuses, the invoice settings and the backups of the data file. Almost every control writes its setting
// into the model at once; nothing is saved until "Save" or the main window's own saves.

#include "DataFileStore.h"
#include "QuillonListBoxItems.h"
#include "QuillonSettingsRules.h"
#include "base/DateTime.h"

#include <QFrame>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class TPlainTextEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class TColorPickerButton;
class TFloatGrid;
class TQuillonTask;
class TTarvexRollUp;

// What the page reads and changes of the main window.
struct TSettingsWindow {
  std::function<QString()> DataFileName;
  // Writes the data on screen, as a save writes it, to a file beside the data file (the copy kept before a
  // restore); false with the reason.
  std::function<bool(const QString& FileName, QString& Error)> WriteDataCopy;
  // True: no save of the window's own starts until false is given (the page works on the data folder's files);
  // a save under way ends first.
  std::function<void(bool Hold)> HoldSaves;
  std::function<TDateTime()> LastSaveTime;
  std::function<int32_t()> UpdateUser;
  std::function<void(int32_t)> SetUpdateUser;
  std::function<TQuillonListBoxGrouping()> Grouping;
  std::function<void(TQuillonListBoxGrouping)> SetGrouping;
  std::function<bool()> DebugVisible;
  std::function<void(bool)> SetDebugVisible;
  // "Use Invoices" changed: the window shows or hides its invoice commands.
  std::function<void(bool)> UseInvoicesChanged;
};

class TQUILSettingsFrame : public QFrame {
  Q_OBJECT
public:
  explicit TQUILSettingsFrame(QWidget* Parent = nullptr);
  ~TQUILSettingsFrame() override;

  // Fills every control from the model; writes no setting.
  void ConfigToGUI();
  // Sends the global tasks edited since the page was last left to the cloud (or forgets them without a
  // connection).
  void UpdateCloud();
  void UpdateStatusList();
  void UpdateTaskList();
  // The backups beside the data file as they are now (the window calls it when a save ends); the selected row
  // stays on its backup where the list still holds its name.
  void UpdateBackupList();
  bool CloudReady() const { return fCloudReady; }
  void SetCloudReady(bool Value);
  // The edited tasks still to be sent, by identifier.
  const std::vector<int64_t>& TasksToUpdate() const { return fTasksToUpdate; }

  TSettingsWindow Window;
  // Events to the main window.
  std::function<void()> OnTaskChanged;
  std::function<void()> OnUpdateTaskList;
  std::function<void()> OnLoadSettings;
  // A save that ends before it returns (the relocation's), and the Save button's, which runs while the window
  // takes input and tells its outcome once it ends.
  std::function<void(bool& SaveResult)> OnSaveSettings;
  std::function<void(std::function<void(bool Saved)> Done)> OnSaveInBackground;
  std::function<void()> OnProjectListNeedsUpdate;
  // The cloud handlers of the main window: connection changed, full refresh of the cloud projects.
  std::function<void()> OnCloudConnectionChange;
  std::function<void()> OnCloudRefresh;
  // The price change dialog for a task name (empty: all tasks); the price buttons are disabled without it.
  std::function<void(const QString& TaskName)> QueryPriceChange;
  // The help tour: whether it is on, switch it, start it anew; the row is disabled without them.
  std::function<bool()> IntroHintsEnabled;
  std::function<void(bool)> SetIntroHintsEnabled;
  std::function<void()> ResetIntroHints;
  // Writes the data file when a backup is restored, and the files a relocation copies (tests put a failing writer
  // here).
  TFileWriter RestoreWriter = WriteFileAtomic;

  // Controls, by the names the main window and tests use.
  QLineEdit* edDataFile;
  QPushButton* btnRelocate;
  QPushButton* btnSave;
  QLabel* lbSaveStatus;
  QComboBox* cbReminder;
  QComboBox* cbPopupPosition;
  QComboBox* cbReportPeriod;
  QComboBox* cbDefaultDuration;
  QComboBox* cbMinimumDuration;
  TColorPickerButton* cpInactiveColor;
  QCheckBox* chkResetColor;
  QComboBox* cbCurrency;
  QCheckBox* chkIntroHints;
  QPushButton* btnResetHints;
  QComboBox* cbUpdateUser;
  QCheckBox* chkSeconds;
  QCheckBox* chkShowPrices;
  QCheckBox* chkProjectPrices;
  QCheckBox* chkKeepDuration;
  QComboBox* cbDecimals;
  QComboBox* cbGrouping;
  QComboBox* cbSortMode;
  QComboBox* cbClientDisplay;
  QComboBox* cbIdleTimeOut;
  QComboBox* cbGridFontSize;
  QLabel* lbDefaultFontSize;
  QComboBox* cbGridFontName;
  QPushButton* btnCloudRefresh;
  QLabel* lbCloudRefresh;
  QComboBox* cbSyncInterval;
  QCheckBox* chkCloudDebug;
  QPushButton* btnClearCredentials;
  QPushButton* btnAddTask;
  QPushButton* btnDeleteTask;
  QPushButton* btnUpdatePrice;
  QPushButton* btnUpdateAllPrices;
  TFloatGrid* pgTasks;
  QCheckBox* chkStartDefaultTask;
  QPushButton* btnAddStatus;
  QPushButton* btnDeleteStatus;
  TFloatGrid* fgStatus;
  QComboBox* cbBackupInterval;
  QPushButton* btnRestore;
  QPushButton* btnDeleteBackup;
  TFloatGrid* fgBackups;
  QCheckBox* chkUseInvoices;
  QLineEdit* edCompany;
  QLineEdit* edRepresentative;
  QLineEdit* edAddress1;
  QLineEdit* edAddress2;
  QLineEdit* edTaxID;
  QLineEdit* edPhone;
  QComboBox* cbDuePeriod;
  QLineEdit* edLogo;
  QPushButton* btnLogo;
  TPlainTextEdit* mmPayment;
  QLineEdit* edFileNameFormat;
  QCheckBox* chkUnderscore;
  QTimer tmSaveEnable;
  std::vector<TTarvexRollUp*> Sections;

  // The commands, as the buttons run them.
  void btnSaveClick();
  // The Save button's save has ended: its outcome and how long it took.
  void SaveEnded(bool Saved, int64_t ElapsedMs);
  void btnRelocateClick();
  void btnAddTaskClick();
  void btnDeleteTaskClick();
  void btnAddStatusClick();
  void btnDeleteStatusClick();
  void btnRestoreClick();
  void btnDeleteBackupClick();
  void btnClearCredentialsClick();
  // One edited cell of the task or status table.
  void TaskCellChanged(int Col, int Row);
  void StatusCellChanged(int Col, int Row);

private:
  QWidget* AddSection(const QString& Caption, bool WithImages);
  void FitSection(QWidget* Content);
  void InvoiceFieldChanged();
  void RememberTask(const TQuillonTask* Task);
  void ShowDataFile();
  // The backups in the table's order, as the table shows them.
  std::vector<TListedBackup> fBackups;
  QVBoxLayout* fColumn;
  QScrollArea* fScroll;
  bool fUpdating = false;
  std::vector<int64_t> fTasksToUpdate;
  bool fCloudReady = false;
};
