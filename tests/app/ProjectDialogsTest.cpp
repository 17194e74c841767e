// The new-project, move and merge dialogs on their local paths, answered through the modal hook.

#include "app/QuillonMerge.h"
#include "app/QuillonMoveActivities.h"
#include "app/QuillonNewProjectForm.h"
#include "controls/Dialogs.h"
#include "model/ModelFixture.h"
#include "platform/Folders.h"
#include "platform/Registry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

namespace {

// Tests for the new-project, move and merge dialogs, run without a window. SetUp sends every modal
// run through a hook that counts it in `shown` and hands the dialog to `answer`. It sends every
// message box into `messages` and answers OK. Each test sets `answer` before calling a dialog
// function, and a null `answer` reports the dialog as not accepted. TearDown clears the three
// hooks before the base teardown, so later tests never reach lambdas that captured this fixture.
class ProjectDialogsTest : public ModelTest {
protected:
  void SetUp() override {
    ModelTest::SetUp();
    ASSERT_TRUE(dir.isValid());
    SetExecutablePath(dir.path() + "/quillon");
    // With no answer set, the hook returns false, which the dialog functions treat as a cancel
    // (nprCancel, or nullptr from the move dialog).
    SetExecuteModalFunction([this](QDialog& Dialog) {
      ++shown;
      return answer ? answer(Dialog) : false;
    });
    SetMessageDlgFunction([this](const QString& Msg, TMsgDlgType, TMsgDlgButtons) {
      messages << Msg;
      return TModalResult::mrOk;
    });
  }
  void TearDown() override {
    SetExecuteModalFunction({});
    SetMessageDlgFunction({});
    SetExecutablePath({});
    ModelTest::TearDown();
  }

  // Answers the new-project dialog with a local project of that name.
  static bool LocalProject(QDialog& Dialog, const QString& name) {
    // The dynamic_cast lets one answer serve a sequence of dialogs: for any form other than the
    // new-project one it declines instead of touching the wrong widgets.
    auto* form = dynamic_cast<TNewProjectForm*>(&Dialog);
    if (!form)
      return false;
    form->edProjectName->setText(name);
    form->Button1->click();
    return true;
  }

  QTemporaryDir dir;
  // The test's reply to the next modal run; it fills in the widgets and returns whether the dialog
  // was accepted.
  std::function<bool(QDialog&)> answer;
  int shown = 0;
  QStringList messages;
};

}  // namespace

// The registry value 2 must reach DefaultSetting, and accepting a local project writes 0 back.
// Typing "x" and then clearing it shows that the OK button tracks every edit, not just the first
// state. The stale id 7 drops to 0 for a local project.
TEST_F(ProjectDialogsTest, ANewLocalProjectNeedsANameAndIsRemembered) {
  TRegistry("\\Software\\Mirel\\Quillon").WriteInteger("AddProject", 2);
  bool okAtFirst = true, cloudChoices = true, link = false;
  int remembered = -1;
  answer = [&](QDialog& Dialog) {
    auto& form = static_cast<TNewProjectForm&>(Dialog);
    remembered = form.DefaultSetting();
    okAtFirst = form.Button1->isEnabled();
    cloudChoices = form.rbNewCloudProject->isEnabled() || form.rbLinkCloudProject->isEnabled() ||
                   form.cbCloudProjects->isEnabled() || form.edRemoteProjectName->isEnabled();
    // isVisibleTo is used because the form is never actually shown, so plain isVisible would be
    // false.
    link = form.Label18->isVisibleTo(&form);
    form.edProjectName->setText("x");
    form.edProjectName->setText("");
    EXPECT_FALSE(form.Button1->isEnabled()) << "an empty name";
    form.edProjectName->setText("Garden");
    EXPECT_TRUE(form.Button1->isEnabled());
    form.Button1->click();
    return true;
  };
  QString name = "stale";
  int32_t id = 7;
  EXPECT_EQ(ShowNewProjectForm(name, id, true), TNewProjectResult::nprOK);
  EXPECT_EQ(name, "Garden");
  EXPECT_EQ(id, 0);
  EXPECT_EQ(remembered, 2) << "read from the registry";
  EXPECT_FALSE(okAtFirst);
  EXPECT_FALSE(cloudChoices) << "only the local choice";
  EXPECT_TRUE(link);
  EXPECT_EQ(TRegistry("\\Software\\Mirel\\Quillon").ReadInteger("AddProject", -1), 0);

  answer = [](QDialog& Dialog) {
    // Firing the link directly selects the cloud-registration result even though the dialog then
    // reports itself as not accepted, and the name is cleared.
    static_cast<TNewProjectForm&>(Dialog).Label18->linkActivated("#");
    return false;
  };
  EXPECT_EQ(ShowNewProjectForm(name, id, false), TNewProjectResult::nprRegisterCloud);
  EXPECT_TRUE(name.isEmpty());
  answer = nullptr;
  EXPECT_EQ(ShowNewProjectForm(name, id, false), TNewProjectResult::nprCancel);
}

// An existing "Garden" makes the new one "Garden (1)". Only the project with a nonzero id (31)
// triggers a synchronise call on the cloud double.
TEST_F(ProjectDialogsTest, AddingANewProjectMakesTheNameUniqueAndSynchronisesASharedOne) {
  AddProject("Garden");
  TQuillonProject* local = AddNewProject("Garden", 0);
  EXPECT_EQ(local->Name(), "Garden (1)");
  EXPECT_EQ(local->dbID(), 0);
  EXPECT_TRUE(cloud.calls.isEmpty()) << "a local project has nothing to synchronise";
  EXPECT_EQ(Buttons().Names().last(), "Garden (1)") << "the panel's buttons are rebuilt";
  TQuillonProject* shared = AddNewProject("Shared", 31);
  EXPECT_EQ(shared->dbID(), 31);
  EXPECT_EQ(cloud.calls, QStringList{"synchronize 1 0"});
}

// With the only other project shared read-only, the existing-project choice is disabled and "new
// project" is preselected. Accepting therefore opens a second modal, the new-project form, which
// LocalProject answers; that is why `shown` ends at 2 and the duplicate name becomes "Source (1)".
TEST_F(ProjectDialogsTest, TheMoveDialogOffersEditableProjectsOrANewOne) {
  TQuillonProject* source = AddProject("Source");
  TQuillonProject* readOnly = AddProject("Shared");
  Share(readOnly, 4, 3);
  QString label;
  bool existing = true;
  answer = [&](QDialog& Dialog) {
    if (auto* move = dynamic_cast<TMoveActivitiesForm*>(&Dialog)) {
      label = move->Label1->text();
      existing = move->rbExistingProject->isEnabled();
      EXPECT_TRUE(move->rbNewProject->isChecked());
      EXPECT_FALSE(move->cbProjects->isEnabled());
      return true;
    }
    return LocalProject(Dialog, "Source");
  };
  bool isNew = false;
  TQuillonProject* target = TMoveActivitiesForm::Execute(3, source, false, isNew);
  EXPECT_EQ(label, "Move 3 activities from \"Source\" to:");
  EXPECT_FALSE(existing) << "no other project may be edited";
  ASSERT_NE(target, nullptr);
  EXPECT_TRUE(isNew);
  EXPECT_EQ(target->Name(), "Source (1)");
  EXPECT_EQ(shown, 2);

  TQuillonProject* other = AddProject("Other");
  // Once "Other" exists, the list holds every editable project except the source, in order of
  // creation. The first entry is preselected, and choosing index 1 returns that project with isNew
  // false.
  answer = [&](QDialog& Dialog) {
    auto& move = static_cast<TMoveActivitiesForm&>(Dialog);
    QStringList listed;
    for (int i = 0; i < move.cbProjects->count(); ++i)
      listed << move.cbProjects->itemText(i);
    EXPECT_EQ(listed, QStringList({"Source (1)", "Other"}));
    EXPECT_EQ(move.cbProjects->currentIndex(), 0);
    move.cbProjects->setCurrentIndex(1);
    return true;
  };
  EXPECT_EQ(TMoveActivitiesForm::Execute(1, source, true, isNew), other);
  EXPECT_FALSE(isNew);
  answer = nullptr;
  EXPECT_EQ(TMoveActivitiesForm::Execute(1, source, true, isNew), nullptr) << "cancelled";
}

// With a single project the merge form is never opened: a message is shown and nullptr returned.
// With a second project, unticking the box writes false back through the openOnly reference.
TEST_F(ProjectDialogsTest, TheMergeDialogNeedsAnotherProject) {
  TQuillonProject* only = AddProject("Only");
  bool openOnly = true;
  EXPECT_EQ(TQuillonMergeForm::Execute(only, openOnly), nullptr);
  EXPECT_EQ(messages, QStringList{"No project to merge with"});
  EXPECT_EQ(shown, 0) << "nothing else";

  TQuillonProject* into = AddProject("Into");
  answer = [&](QDialog& Dialog) {
    auto& merge = static_cast<TQuillonMergeForm&>(Dialog);
    EXPECT_EQ(merge.Label1->text(), "Merge project \"Only\" with:");
    EXPECT_EQ(merge.cbMergeOpenOnly->text(), "Merge open activities only");
    merge.cbMergeOpenOnly->setChecked(false);
    return true;
  };
  EXPECT_EQ(TQuillonMergeForm::Execute(only, openOnly), into);
  EXPECT_FALSE(openOnly);
}
