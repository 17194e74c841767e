#pragma once

// The dialog that asks for a new project: a local project, a new project on the cloud service, or a local link
// to an existing cloud project. The last choice is remembered in the registry value "AddProject".

#include <QDialog>
#include <cstdint>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TQuillonProject;

enum class TNewProjectResult { nprCancel, nprOK, nprRegisterCloud };

class TNewProjectForm : public QDialog {
  Q_OBJECT
public:
  explicit TNewProjectForm(QWidget* Parent = nullptr);

  // nprOK with the name and the server identifier (0 for a local project) after OK, nprRegisterCloud (empty
  // name, 0) after the link label, else nprCancel. The cloud choices are offered only with EnableCloud.
  TNewProjectResult Execute(QString& ProjectName, int32_t& ProjectID, bool EnableCloud);

  QLineEdit* edProjectName;
  QRadioButton* rbLocalProject;
  QRadioButton* rbNewCloudProject;
  QLineEdit* edRemoteProjectName;
  QRadioButton* rbLinkCloudProject;
  QComboBox* cbCloudProjects;
  QLabel* Label18;
  QPushButton* Button1;
  QPushButton* Button2;

  int32_t DefaultSetting() const { return fDefaultSetting; }
  // The link label may be clicked: the caller can open the cloud menu.
  bool RegisterCloudAvailable = true;

private:
  void edProjectNameChange();
  void Button1Click();
  // The radio button of the choice made: 0 local, 1 new cloud project, 2 link.
  int32_t Choice() const;

  QString fProjectName;
  int32_t fProjectID = 0;
  int32_t fDefaultSetting = 0;
  TNewProjectResult fResult = TNewProjectResult::nprCancel;
};

// The project page's routine: the dialog for one Execute (with the link label clickable when
// RegisterCloudAvailable).
TNewProjectResult ShowNewProjectForm(QString& ProjectName, int32_t& ProjectID, bool EnableCloud,
                                     bool RegisterCloudAvailable = true);

// A new project of the root object with that name (made unique) and server identifier (0: local); a shared one
// is synchronised at once in full; the desktop panel's buttons are rebuilt.
TQuillonProject* AddNewProject(const QString& Name, int32_t ProjectID);
