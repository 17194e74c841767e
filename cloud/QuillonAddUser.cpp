/*
 * Builds the dialog for adding users to a project or editing one user's role and settings, and
 * parses the users.ini address book. The constructor loads users.ini into fUsers and reads the
 * last role and price choices from the registry; the destructor writes those choices back whether
 * the dialog was accepted or not. In add mode any change to the address disables OK until
 * SpeedButton1Click has the service validate the address, or each address of a bracketed group.
 * Execute and ExecuteEdit fill the dialog and run it modally; on OK they return the role number
 * from AddUserRoles and the settings text from ChosenSettings. fEditMode keeps EmailChange from
 * resetting OK while editing.
 */
#include "QuillonAddUser.h"

#include "QuillonCloud.h"
#include "base/Format.h"
#include "base/Windows1252.h"
#include "controls/Dialogs.h"
#include "controls/MirelFrmUtilsWidgets.h"
#include "model/QuillonUnit.h"
#include "platform/Registry.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

namespace {

// The constructor and destructor both use this key, so the last choices are read from where they
// were written.
const QString RegistryKey = QStringLiteral("\\Software\\Mirel\\Quillon");

// A line counts as a group by its first character alone, even when it also holds '@'.
bool IsGroupLine(const QString& Line) {
  return Line.startsWith(u'[');
}

}  // namespace

QStringList ReadUsersIni(const QByteArray& Bytes) {
  QString text = DecodeAnsiText(Bytes);
  // CRLF must be replaced before lone CR; otherwise each CRLF would become two line ends with an
  // empty line between them.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(u'\r', u'\n');
  QStringList lines = text.split(u'\n');
  // Drops only the one empty piece left by a final line end; other empty lines stay, and
  // UsersIniChoices leaves them out.
  if (!lines.isEmpty() && lines.last().isEmpty())
    lines.removeLast();
  return lines;
}

// Lines that are neither groups nor hold '@', such as blank lines, are dropped. Example: "[Team]",
// "a@x", "[Ops]" gives "[Team]", "[Ops]", "a@x".
QStringList UsersIniChoices(const QStringList& Lines) {
  QStringList groups, addresses;
  for (const QString& line : Lines)
    if (IsGroupLine(line))
      groups << line;
    else if (line.contains(u'@'))
      addresses << line;
  return groups + addresses;
}

// Group must equal the whole line, brackets included. Addresses before the first group line are
// never taken, and a group that appears twice yields both sections in file order.
QStringList UsersIniGroup(const QStringList& Lines, const QString& Group) {
  QStringList addresses;
  bool inGroup = false;
  for (const QString& line : Lines) {
    if (IsGroupLine(line))
      inGroup = line == Group;
    else if (inGroup && line.contains(u'@'))
      addresses << line;
  }
  return addresses;
}

TAddUserForm::TAddUserForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("AddUserForm"));
  setWindowTitle(QStringLiteral("Add user"));

  edProjectName = new QLineEdit(this);
  edProjectName->setReadOnly(true);
  edUserEmail = new QComboBox(this);
  edUserEmail->setObjectName(QStringLiteral("edUserEmail"));
  edUserEmail->setEditable(true);
  edUserEmail->lineEdit()->setPlaceholderText(QStringLiteral("Enter user email here..."));
  // NoInsert keeps typed text out of the list of choices.
  edUserEmail->setInsertPolicy(QComboBox::NoInsert);
  SpeedButton1 = new QPushButton(QStringLiteral("validate"), this);
  SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
  // Stays disabled until EmailChange sees text in the box.
  SpeedButton1->setEnabled(false);
  Label4 = new QLabel(QStringLiteral("Please press validate..."), this);
  Label4->setObjectName(QStringLiteral("Label4"));
  Label4->setTextFormat(Qt::PlainText);

  rbReadOnly = new QRadioButton(QStringLiteral("Read only"), this);
  rbReadWrite = new QRadioButton(QStringLiteral("Read and write"), this);
  rbPersonal = new QRadioButton(QStringLiteral("Personal (user can read and write, but only its own activities)"), this);
  rbRestricted = new QRadioButton(QStringLiteral("Restricted (user can only start and stop timers)"), this);
  rbModerator = new QRadioButton(QStringLiteral("Moderator (user can do almost the same as owner)"), this);
  // Read only is the fallback when the registry holds no usable index.
  rbReadOnly->setChecked(true);

  cbPriceOption = new QComboBox(this);
  cbPriceOption->addItems({QStringLiteral("Display prices"), QStringLiteral("Display no prices")});
  cbPriceUsage = new QComboBox(this);
  cbPriceUsage->addItems({QStringLiteral("Default"), QStringLiteral("Read-only")});
  cbInvoicer = new QCheckBox(QStringLiteral("User can invoice on this project"), this);
  cbInform = new QCheckBox(QStringLiteral("Inform new users on status change"), this);
  btnOK = new QPushButton(QStringLiteral("OK"), this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setDefault(true);
  // OK is enabled only by a successful validation or by ExecuteEdit.
  btnOK->setEnabled(false);
  btnCancel = new QPushButton(QStringLiteral("Cancel"), this);

  auto* top = new QGridLayout;
  top->addWidget(new QLabel(QStringLiteral("Project:"), this), 0, 0);
  top->addWidget(edProjectName, 0, 1, 1, 2);
  top->addWidget(new QLabel(QStringLiteral("New user:"), this), 1, 0);
  top->addWidget(edUserEmail, 1, 1);
  top->addWidget(SpeedButton1, 1, 2);
  top->addWidget(Label4, 2, 1, 1, 2);
  top->setColumnStretch(1, 1);
  auto* settings = new QGridLayout;
  settings->addWidget(new QLabel(QStringLiteral("Display prices:"), this), 0, 0);
  settings->addWidget(cbPriceOption, 0, 1);
  settings->addWidget(new QLabel(QStringLiteral("Task price usage:"), this), 1, 0);
  settings->addWidget(cbPriceUsage, 1, 1);
  settings->addWidget(cbInvoicer, 2, 0, 1, 2);
  settings->addWidget(cbInform, 3, 0, 1, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(new QLabel(QStringLiteral("User gets the following rights:"), this));
  // The buttons share the dialog as parent, so Qt keeps them mutually exclusive.
  for (int i = 0; i < 5; ++i)
    layout->addWidget(RoleButton(i));
  layout->addWidget(new QLabel(QStringLiteral("User gets the following settings:"), this));
  layout->addLayout(settings);
  layout->addLayout(buttons);

  for (int i = 0; i < 5; ++i)
    connect(RoleButton(i), &QRadioButton::toggled, this, [this] { UpdateInvoicer(); });
  connect(edUserEmail, &QComboBox::editTextChanged, this, [this] { EmailChange(); });
  connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

  // The address book: group lines first, then the single addresses.
  QFile file(QDir(GetDataFolder()).filePath(QStringLiteral("users.ini")));
  // A missing or unreadable file leaves fUsers empty, and Execute then offers the account's users
  // instead.
  if (file.open(QIODevice::ReadOnly))
    fUsers = ReadUsersIni(file.readAll());
  if (!fUsers.isEmpty()) {
    edUserEmail->clear();
    edUserEmail->addItems(UsersIniChoices(fUsers));
    // Index -1 leaves the edit box empty instead of showing the first choice.
    edUserEmail->setCurrentIndex(-1);
  }

  const TRegistry registry(RegistryKey);
  const int rights = registry.ReadInteger(QStringLiteral("AddUserRights"), 0);
  // Only the indexes 0 to 4 of the five buttons are used; any other stored value keeps Read only
  // checked.
  if (rights >= 0 && rights <= 4)
    RoleButton(rights)->setChecked(true);
  // Both boxes have two items, so stored values are clamped to 0 and 1.
  cbPriceOption->setCurrentIndex(std::clamp(registry.ReadInteger(QStringLiteral("AddUserPriceOption"), 0), 0, 1));
  cbPriceUsage->setCurrentIndex(std::clamp(registry.ReadInteger(QStringLiteral("AddUserPriceUsage"), 0), 0, 1));
  UpdateInvoicer();
  ScaleControlForDpi(this);
}

// Runs after OK, after Cancel and in edit mode too, so an edited user's role also becomes the last
// choice; with no button checked it stores 0.
TAddUserForm::~TAddUserForm() {
  TRegistry registry(RegistryKey);
  int rights = 0;
  for (int i = 0; i < 5; ++i)
    if (RoleButton(i)->isChecked())
      rights = i;
  registry.WriteInteger(QStringLiteral("AddUserRights"), rights);
  registry.WriteInteger(QStringLiteral("AddUserPriceOption"), cbPriceOption->currentIndex());
  registry.WriteInteger(QStringLiteral("AddUserPriceUsage"), cbPriceUsage->currentIndex());
}

// index must be 0 to 4; the order matches AddUserRoles.
QRadioButton* TAddUserForm::RoleButton(int index) const {
  const std::array<QRadioButton*, 5> buttons = {rbReadOnly, rbReadWrite, rbPersonal, rbRestricted, rbModerator};
  return buttons[static_cast<size_t>(index)];
}

// Maps the checked button's index to its role number, e.g. the fourth button gives 5.
int32_t TAddUserForm::CheckedRole() const {
  for (int i = 0; i < 5; ++i)
    if (RoleButton(i)->isChecked())
      return AddUserRoles[i];
  return 0;
}

// Example: Role 10 checks Moderator, while a value not in AddUserRoles, such as 7, leaves no
// button checked.
void TAddUserForm::CheckRole(int32_t Role) {
  // Exclusive buttons cannot all be cleared one by one.
  for (int i = 0; i < 5; ++i)
    RoleButton(i)->setAutoExclusive(false);
  for (int i = 0; i < 5; ++i)
    RoleButton(i)->setChecked(AddUserRoles[i] == Role);
  // Exclusivity is restored so that later clicks behave normally.
  for (int i = 0; i < 5; ++i)
    RoleButton(i)->setAutoExclusive(true);
  UpdateInvoicer();
}

void TAddUserForm::UpdateInvoicer() {
  // Only read and write (role 2) and moderator (role 10) can invoice, the same roles
  // ChosenSettings checks.
  cbInvoicer->setEnabled(rbReadWrite->isChecked() || rbModerator->isChecked());
}

void TAddUserForm::ShowResult(const QString& Text, bool Good) {
  Label4->setText(Text);
  // Green for success, red otherwise, including the neutral "press validate" prompt.
  Label4->setStyleSheet(Good ? QStringLiteral("color: #008000") : QStringLiteral("color: #FF0000"));
}

void TAddUserForm::EmailChange() {
  // In edit mode the address is fixed and OK must stay enabled.
  if (fEditMode)
    return;
  SpeedButton1->setEnabled(!edUserEmail->currentText().isEmpty());
  // Any edit voids an earlier validation.
  btnOK->setEnabled(false);
  ShowResult(QStringLiteral("Please press validate..."), false);
}

void TAddUserForm::SpeedButton1Click() {
  const QString text = edUserEmail->currentText();
  TQuillonCloudFacade cloud;
  // A text without a leading '[', or any text when no address book was loaded, is checked as one
  // address; only a bracketed text with users.ini loaded is taken as a group name.
  if (!text.startsWith(u'[') || fUsers.isEmpty()) {
    bool transportFailed = false;
    const int32_t result = cloud.ValidateUserEmail(fProjectID, text, &transportFailed);
    // On a transport failure the code's text is shown and OK stays disabled.
    if (transportFailed) {
      ShowResult(TQuillonCloudFacade::CodeStr(result), false);
      return;
    }
    // Result 0 is the only one that enables OK; 1 to 3 all mean the user is already in the
    // project.
    switch (result) {
    case 0:
      ShowResult(QStringLiteral("User exists and can be added to the project"), true);
      btnOK->setEnabled(true);
      return;
    case -3: ShowResult(QStringLiteral("User is the project owner"), false); return;
    case -2: ShowResult(QStringLiteral("User is not available in the cloud..."), false); return;
    case 1:
    case 2:
    case 3: ShowResult(QStringLiteral("User is already part of project"), false); return;
    default: ShowResult(TQuillonCloudFacade::CodeStr(result), false); return;
    }
  }
  QStringList kept;
  int skipped = 0;
  // Each address is validated on its own, and any nonzero result counts as skipped. An unknown
  // group name yields no addresses, so the message reports 0 skipped.
  for (const QString& address : UsersIniGroup(fUsers, text)) {
    if (cloud.ValidateUserEmail(fProjectID, address) == 0)
      kept << address;
    else
      ++skipped;
  }
  if (kept.isEmpty()) {
    ShowResult(Format(QStringLiteral("No user can be added to the project, %d users skipped..."), {skipped}), false);
    return;
  }
  {
    // Blocking signals keeps EmailChange from running on this change, which would disable OK again
    // and reset the label.
    const QSignalBlocker block(edUserEmail);
    // The group name is replaced by its accepted addresses joined with ';', and Execute returns
    // that text as UserEmail. Example: a group of 3 with 2 accepted gives "a@x;b@x" and "2 user in
    // group can be added to the project, 1 users skipped".
    edUserEmail->setEditText(kept.join(u';'));
  }
  ShowResult(Format(QStringLiteral("%d user in group can be added to the project, %d users skipped"),
                    {static_cast<int>(kept.size()), skipped}),
             true);
  btnOK->setEnabled(true);
}

// Starting from the given settings text keeps its other values; an empty text starts from default
// settings.
QString TAddUserForm::ChosenSettings(const QString& Settings) const {
  TQuillonCloudSettings settings =
      Settings.isEmpty() ? TQuillonCloudSettings() : TQuillonCloudSettings::CreateAs(Settings);
  settings.SetValueAsInteger(QStringLiteral("PriceOption"), cbPriceOption->currentIndex());
  settings.SetValueAsInteger(QStringLiteral("PriceUsage"), cbPriceUsage->currentIndex());
  const int32_t role = CheckedRole();
  // The box can be checked while disabled, e.g. as loaded by ExecuteEdit, so the role is tested
  // again here.
  settings.SetInvoicer(cbInvoicer->isChecked() && (role == 2 || role == 10));
  return settings.CloudSettings();
}

bool TAddUserForm::Execute(const QString& ProjectName, int32_t ProjectID, QString& UserEmail, int32_t& UserLevel,
                           QString& UserSettings) {
  // The outputs are cleared first, so they stay empty when the dialog is cancelled.
  UserEmail.clear();
  UserSettings.clear();
  UserLevel = 0;
  edProjectName->setText(ProjectName);
  fProjectID = ProjectID;
  UpdateInvoicer();
  cbInform->setChecked(GetQuillon()->InformProjectUsers());
  // Without users.ini the account's users fill the list, fetched from the service on each run.
  if (fUsers.isEmpty()) {
    // Without a users.ini, the addresses offered are the account's users.
    TQuillonProjectUserList users;
    TQuillonCloudFacade().listUsers(users);
    edUserEmail->clear();
    for (qsizetype i = 0; i < users.Count(); ++i)
      edUserEmail->addItem(users.GetUser(i)->Email());
    edUserEmail->setCurrentIndex(-1);
  }
  // Sets the validate button, OK and the label to match the current address.
  EmailChange();
  if (!ExecuteModal(*this))
    return false;
  UserEmail = edUserEmail->currentText();
  UserLevel = CheckedRole();
  // An empty text makes ChosenSettings start from default settings.
  UserSettings = ChosenSettings(QString());
  // The inform flag is saved only on OK.
  GetQuillon()->SetInformProjectUsers(cbInform->isChecked());
  return true;
}

bool TAddUserForm::ExecuteEdit(const QString& ProjectName, int32_t ProjectID, const QString& UserEmail,
                               int32_t& UserLevel, QString& UserSettings) {
  edProjectName->setText(ProjectName);
  fProjectID = ProjectID;
  // Set before the address is filled in, so EmailChange ignores that change and OK stays enabled.
  fEditMode = true;
  SpeedButton1->hide();
  Label4->hide();
  // The address is shown but cannot be edited, and it is not returned.
  edUserEmail->setEditText(UserEmail);
  edUserEmail->setEnabled(false);
  btnOK->setEnabled(true);
  CheckRole(UserLevel);
  cbInform->setChecked(GetQuillon()->InformProjectUsers());
  // Prices and invoicer come from the user's current settings, overriding the registry values the
  // constructor loaded.
  const TQuillonCloudSettings settings = TQuillonCloudSettings::CreateAs(UserSettings);
  cbPriceOption->setCurrentIndex(std::clamp(settings.GetValueAsInteger(QStringLiteral("PriceOption")), 0, 1));
  cbPriceUsage->setCurrentIndex(std::clamp(settings.GetValueAsInteger(QStringLiteral("PriceUsage")), 0, 1));
  cbInvoicer->setChecked(settings.Invoicer());
  UpdateInvoicer();
  // On cancel, UserLevel and UserSettings are left as they came in.
  if (!ExecuteModal(*this))
    return false;
  UserLevel = CheckedRole();
  // The user's existing settings are the base, so values this dialog does not show are kept.
  UserSettings = ChosenSettings(UserSettings);
  GetQuillon()->SetInformProjectUsers(cbInform->isChecked());
  return true;
}

bool ShowAddUserForm(const QString& ProjectName, int32_t ProjectID, QString& UserEmail, int32_t& UserLevel,
                     QString& UserSettings) {
  // The form lives on the stack, so its destructor, which writes the last choices, runs before the
  // result is returned.
  TAddUserForm form(QApplication::activeWindow());
  return form.Execute(ProjectName, ProjectID, UserEmail, UserLevel, UserSettings);
}

bool ShowEditUserForm(const QString& ProjectName, int32_t ProjectID, const QString& UserEmail, int32_t& UserLevel,
                      QString& UserSettings) {
  TAddUserForm form(QApplication::activeWindow());
  return form.ExecuteEdit(ProjectName, ProjectID, UserEmail, UserLevel, UserSettings);
}
