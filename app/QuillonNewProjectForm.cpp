#include "QuillonNewProjectForm.h"

#include "QuillonMerge.h"
#include "controls/Dialogs.h"
#include "controls/MirelFrmUtilsWidgets.h"
#include "graphics/MirelFrmUtils.h"
#include "model/QuillonUnit.h"
#include "platform/Registry.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

const QString RegistryKey = QStringLiteral("\\Software\\Mirel\\Quillon");
const QString RegistryValue = QStringLiteral("AddProject");
const QString Label18Caption = QStringLiteral("Connect to Quillon Cloud to share projects...");

}  // namespace

TNewProjectForm::TNewProjectForm(QWidget* Parent)
    : QDialog(Parent),
      edProjectName(new QLineEdit(this)),
      rbLocalProject(new QRadioButton(QStringLiteral("Local project"), this)),
      rbNewCloudProject(new QRadioButton(QStringLiteral("Create new cloud project:"), this)),
      edRemoteProjectName(new QLineEdit(this)),
      rbLinkCloudProject(new QRadioButton(QStringLiteral("Link to existing cloud project:"), this)),
      cbCloudProjects(new QComboBox(this)),
      Label18(new QLabel(QStringLiteral("<a href=\"#\">%1</a>").arg(Label18Caption), this)),
      Button1(new QPushButton(QStringLiteral("OK"), this)),
      Button2(new QPushButton(QStringLiteral("Cancel"), this)) {
  setWindowTitle(QStringLiteral("New project"));
  edProjectName->setPlaceholderText(QStringLiteral("Enter project name here"));
  edRemoteProjectName->setPlaceholderText(QStringLiteral("Enter cloud project name here..."));
  rbLocalProject->setChecked(true);
  Button1->setDefault(true);
  Button1->setEnabled(false);

  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(QStringLiteral("Project name:"), this), 0, 0);
  grid->addWidget(edProjectName, 0, 1);
  grid->addWidget(rbLocalProject, 1, 0, 1, 2);
  grid->addWidget(rbNewCloudProject, 2, 0);
  grid->addWidget(edRemoteProjectName, 2, 1);
  grid->addWidget(rbLinkCloudProject, 3, 0);
  grid->addWidget(cbCloudProjects, 3, 1);
  grid->addWidget(Label18, 4, 0, 1, 2);
  grid->setColumnStretch(1, 1);
  edProjectName->setMinimumWidth(ScaleForDpi(220));
  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  grid->addLayout(buttons, 5, 0, 1, 2);
  resize(ScaleForDpi(440), sizeHint().height());
  ScaleFormForDpi(this);

  TRegistry registry(RegistryKey);
  if (registry.ValueExists(RegistryValue))
    fDefaultSetting = registry.ReadInteger(RegistryValue);

  connect(edProjectName, &QLineEdit::textChanged, this, [this] { edProjectNameChange(); });
  connect(Label18, &QLabel::linkActivated, this, [this] {
    fResult = TNewProjectResult::nprRegisterCloud;
    reject();
  });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

TNewProjectResult TNewProjectForm::Execute(QString& ProjectName, int32_t& ProjectID, bool /*EnableCloud*/) {
  // The cloud choices need the listing of the account's cloud projects: this dialog offers the local choice.
  for (QWidget* control : {static_cast<QWidget*>(rbNewCloudProject), static_cast<QWidget*>(edRemoteProjectName),
                           static_cast<QWidget*>(rbLinkCloudProject), static_cast<QWidget*>(cbCloudProjects)})
    control->setEnabled(false);
  Label18->show();
  if (!RegisterCloudAvailable)
    Label18->setText(Label18Caption);
  Label18->setEnabled(RegisterCloudAvailable);
  fResult = TNewProjectResult::nprCancel;
  CentreOnActiveWindow(*this);
  ExecuteModal(*this);
  ProjectName.clear();
  ProjectID = 0;
  if (fResult == TNewProjectResult::nprOK) {
    ProjectName = fProjectName;
    ProjectID = fProjectID;
  }
  return fResult;
}

void TNewProjectForm::edProjectNameChange() {
  Button1->setEnabled(!edProjectName->text().isEmpty());
}

int32_t TNewProjectForm::Choice() const {
  if (rbNewCloudProject->isChecked())
    return 1;
  if (rbLinkCloudProject->isChecked())
    return 2;
  return 0;
}

void TNewProjectForm::Button1Click() {
  fDefaultSetting = Choice();
  TRegistry registry(RegistryKey);
  registry.WriteInteger(RegistryValue, fDefaultSetting);
  registry.Sync();
  fProjectName = edProjectName->text();
  if (fDefaultSetting != 0)
    return;
  fProjectID = 0;
  fResult = TNewProjectResult::nprOK;
  accept();
}

TNewProjectResult ShowNewProjectForm(QString& ProjectName, int32_t& ProjectID, bool EnableCloud,
                                     bool RegisterCloudAvailable) {
  TNewProjectForm dialog;
  dialog.RegisterCloudAvailable = RegisterCloudAvailable;
  return dialog.Execute(ProjectName, ProjectID, EnableCloud);
}

TQuillonProject* AddNewProject(const QString& Name, int32_t ProjectID) {
  TQuillon* quillon = GetQuillon();
  TQuillonProject* project = quillon->Projects().Add();
  project->SetUniqueName(Name);
  project->SetdbID(ProjectID);
  if (ProjectID > 0)
    project->Synchronize(TQuillonSyncMode::smFull);
  quillon->ReSyncButtons();
  return project;
}
