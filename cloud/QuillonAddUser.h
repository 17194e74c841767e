#pragma once

// The dialog with which the owner or a moderator of a shared project adds users to it (an address typed or
// picked, or a named group of addresses of "users.ini", validated by the service before OK), or changes one
// user's role and settings.

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// "users.ini": a BOM selects UTF-8 or UTF-16, else the bytes are Windows-1252; the lines without their ends.
QStringList ReadUsersIni(const QByteArray& Bytes);
// The e-mail box's list from the file's lines: the group lines ("[" first) in file order, then every other line
// holding "@".
QStringList UsersIniChoices(const QStringList& Lines);
// The addresses of a group: the lines holding "@" after the line equal to Group up to the next group line.
QStringList UsersIniGroup(const QStringList& Lines, const QString& Group);

// The role numbers of the radio buttons, in their order (read only, read and write, personal, restricted,
// moderator), stored as last choice by their index.
inline constexpr int AddUserRoles[] = {3, 2, 4, 5, 10};

class TAddUserForm : public QDialog {
public:
  explicit TAddUserForm(QWidget* parent = nullptr);
  // Writes the last choices.
  ~TAddUserForm() override;

  bool Execute(const QString& ProjectName, int32_t ProjectID, QString& UserEmail, int32_t& UserLevel,
               QString& UserSettings);
  bool ExecuteEdit(const QString& ProjectName, int32_t ProjectID, const QString& UserEmail, int32_t& UserLevel,
                   QString& UserSettings);

  // The checked role (0 when none), and checking the button of a role (none for another value).
  int32_t CheckedRole() const;
  void CheckRole(int32_t Role);
  // The check of the typed address or group: the result label, and OK on success.
  void SpeedButton1Click();

  QLineEdit* edProjectName = nullptr;
  QComboBox* edUserEmail = nullptr;
  QPushButton* SpeedButton1 = nullptr;
  QLabel* Label4 = nullptr;
  QRadioButton* rbReadOnly = nullptr;
  QRadioButton* rbReadWrite = nullptr;
  QRadioButton* rbPersonal = nullptr;
  QRadioButton* rbRestricted = nullptr;
  QRadioButton* rbModerator = nullptr;
  QComboBox* cbPriceOption = nullptr;
  QComboBox* cbPriceUsage = nullptr;
  QCheckBox* cbInvoicer = nullptr;
  QCheckBox* cbInform = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;

private:
  QRadioButton* RoleButton(int index) const;
  void UpdateInvoicer();
  void EmailChange();
  void ShowResult(const QString& Text, bool Good);
  // The settings text of the choices, on the lines of Settings.
  QString ChosenSettings(const QString& Settings) const;

  int32_t fProjectID = 0;
  bool fEditMode = false;
  QStringList fUsers;
};

// Create, run and free the dialog; the out values are empty when cancelled.
bool ShowAddUserForm(const QString& ProjectName, int32_t ProjectID, QString& UserEmail, int32_t& UserLevel,
                     QString& UserSettings);
bool ShowEditUserForm(const QString& ProjectName, int32_t ProjectID, const QString& UserEmail, int32_t& UserLevel,
                      QString& UserSettings);
