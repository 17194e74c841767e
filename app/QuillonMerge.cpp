/*
 * Builds and runs the merge dialog: a label naming the source project, a combo box of candidate
 * targets and a check box for merging only open activities. Execute gets the targets from
 * OtherEditableProjects, shows a message and returns nullptr when there are none, and otherwise
 * fills the combo, centres the dialog and runs it modally. The chosen project comes back from the
 * combo's item data as a raw pointer. The move-activities dialog uses the same three helpers, and
 * the new-project dialog uses the centring one.
 */
#include "QuillonMerge.h"

#include "ProjectPageRules.h"
#include "base/Format.h"
#include "controls/Dialogs.h"
#include "controls/MirelFrmUtilsWidgets.h"
#include "graphics/MirelFrmUtils.h"
#include "model/QuillonUnit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

void CentreOnActiveWindow(QDialog& Dialog) {
  QRect area;
  // The dialog itself is skipped so that it is centred on another window, not on itself.
  if (const QWidget* window = QApplication::activeWindow(); window && window != &Dialog)
    area = window->frameGeometry();
  else if (const QScreen* screen = QGuiApplication::primaryScreen())
    area = screen->availableGeometry();
  // The area stays invalid only when there is neither an active window nor a primary screen, and
  // then the position is left to Qt.
  if (area.isValid())
    Dialog.move(area.center() - Dialog.rect().center());
}

void FillProjectCombo(QComboBox& Combo, const std::vector<TQuillonProject*>& Projects) {
  Combo.clear();
  for (TQuillonProject* project : Projects)
    Combo.addItem(project->Name(), QVariant::fromValue(static_cast<void*>(project)));
}

TQuillonProject* ChosenProject(const QComboBox& Combo) {
  // The index is -1 when the combo is empty or has no choice; a non-editable combo picks its first
  // item on the first addItem.
  return Combo.currentIndex() < 0 ? nullptr : static_cast<TQuillonProject*>(Combo.currentData().value<void*>());
}

TQuillonMergeForm::TQuillonMergeForm(QWidget* Parent)
    : QDialog(Parent),
      Label1(new QLabel(this)),
      cbProjects(new QComboBox(this)),
      cbMergeOpenOnly(new QCheckBox(QStringLiteral("Merge open activities only"), this)),
      Button1(new QPushButton(QStringLiteral("OK"), this)),
      Button2(new QPushButton(QStringLiteral("Cancel"), this)) {
  setWindowTitle(QStringLiteral("Merge projects"));
  // Shown as plain text so that markup characters in a project name appear literally.
  Label1->setTextFormat(Qt::PlainText);  // it names a project
  cbMergeOpenOnly->setToolTip(QStringLiteral("The closed activities will be removed after merge"));
  Button1->setDefault(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addWidget(cbProjects);
  layout->addWidget(cbMergeOpenOnly);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  layout->addLayout(buttons);
  resize(ScaleForDpi(360), sizeHint().height());
  ScaleFormForDpi(this);
  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

TQuillonProject* TQuillonMergeForm::Execute(TQuillonProject* SourceProject, bool& MergeOpenOnly) {
  // The targets are gathered before the dialog is built, so with no target no dialog is ever
  // created.
  const std::vector<TQuillonProject*> targets = OtherEditableProjects(SourceProject);
  if (targets.empty()) {
    ShowMessage(QStringLiteral("No project to merge with"), nullptr);
    return nullptr;
  }
  TQuillonMergeForm dialog;
  dialog.Label1->setText(Format(QStringLiteral("Merge project \"%s\" with:"), {SourceProject->Name()}));
  FillProjectCombo(*dialog.cbProjects, targets);
  CentreOnActiveWindow(dialog);
  if (!ExecuteModal(dialog))
    return nullptr;
  // Written only after acceptance; on cancel or with no targets the caller's value stays
  // untouched.
  MergeOpenOnly = dialog.cbMergeOpenOnly->isChecked();
  return ChosenProject(*dialog.cbProjects);
}
