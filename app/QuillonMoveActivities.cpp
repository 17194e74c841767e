/*
 * Runs the dialog that picks where copied or moved activities go: an existing project from the
 * combo box, or a new one. Execute words the label by IsCopy and fills the combo from
 * OtherEditableProjects. With no candidates it disables the existing-project choice and preselects
 * the new one. After acceptance it either returns the combo's project or runs the new-project
 * dialog and adds the project it describes to the model; NewProject turns true only on that path.
 */
#include "QuillonMoveActivities.h"

#include "ProjectPageRules.h"
#include "QuillonMerge.h"
#include "QuillonNewProjectForm.h"
#include "base/Format.h"
#include "controls/Dialogs.h"
#include "controls/MirelFrmUtilsWidgets.h"
#include "graphics/MirelFrmUtils.h"
#include "model/QuillonUnit.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

TMoveActivitiesForm::TMoveActivitiesForm(QWidget* Parent)
    : QDialog(Parent),
      Label1(new QLabel(this)),
      rbExistingProject(new QRadioButton(QStringLiteral("Existing project:"), this)),
      cbProjects(new QComboBox(this)),
      rbNewProject(new QRadioButton(QStringLiteral("Create new project..."), this)),
      Button1(new QPushButton(QStringLiteral("OK"), this)),
      Button2(new QPushButton(QStringLiteral("Cancel"), this)) {
  setWindowTitle(QStringLiteral("Move activities"));
  Label1->setTextFormat(Qt::PlainText);  // it names a project
  rbExistingProject->setChecked(true);
  Button1->setDefault(true);
  auto* grid = new QGridLayout(this);
  grid->addWidget(Label1, 0, 0, 1, 2);
  grid->addWidget(rbExistingProject, 1, 0);
  grid->addWidget(cbProjects, 1, 1);
  grid->addWidget(rbNewProject, 2, 0, 1, 2);
  grid->setColumnStretch(1, 1);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  grid->addLayout(buttons, 3, 0, 1, 2);
  resize(ScaleForDpi(400), sizeHint().height());
  ScaleFormForDpi(this);
  // Picking an entry in the combo (activated fires on user choices only) also checks the
  // existing-project option, so choosing a project implies it.
  connect(cbProjects, &QComboBox::activated, rbExistingProject, [this] { rbExistingProject->setChecked(true); });
  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

TQuillonProject* TMoveActivitiesForm::Execute(int ActivityCount, TQuillonProject* SourceProject, bool IsCopy,
                                              bool& NewProject) {
  // Reset first, so every nullptr return leaves it false.
  NewProject = false;
  TMoveActivitiesForm dialog;
  dialog.Label1->setText(Format(IsCopy ? QStringLiteral("Copy %d activities from \"%s\" to:")
                                       : QStringLiteral("Move %d activities from \"%s\" to:"),
                                {ActivityCount, SourceProject->Name()}));
  const std::vector<TQuillonProject*> targets = OtherEditableProjects(SourceProject);
  FillProjectCombo(*dialog.cbProjects, targets);
  // Checking rbNewProject unchecks rbExistingProject, because radio buttons under one parent are
  // mutually exclusive.
  if (targets.empty()) {
    dialog.cbProjects->setEnabled(false);
    dialog.rbExistingProject->setEnabled(false);
    dialog.rbNewProject->setChecked(true);
  }
  CentreOnActiveWindow(dialog);
  if (!ExecuteModal(dialog))
    return nullptr;
  if (dialog.rbExistingProject->isChecked())
    return ChosenProject(*dialog.cbProjects);
  QString name;
  int32_t id = 0;
  // Any result other than nprOK, such as a cancel or a request to register with the cloud, returns
  // nullptr without creating anything.
  if (ShowNewProjectForm(name, id, GetQuillon()->CloudConnectionAllowed()) != TNewProjectResult::nprOK)
    return nullptr;
  NewProject = true;
  // The project enters the model only here, after both dialogs were accepted.
  return AddNewProject(name, id);
}
