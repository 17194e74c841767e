#pragma once

// The dialog that asks for a new project: a local project, a new project on the cloud service with chosen users
// and rights, or a local link to an existing cloud project. The last choice is remembered in the registry value
// "AddProject".

#include "cloud/QuillonCloud.h"

#include <QDialog>
#include <QStringList>
#include <cstdint>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TFloatGrid;
class TQuillonProject;

enum class TNewProjectResult { nprCancel, nprOK, nprRegisterCloud };

class TNewProjectForm : public QDialog {
  Q_OBJECT
public:
  explicit TNewProjectForm(QWidget* Parent = nullptr);
  ~TNewProjectForm() override;

  // nprOK with the name and the server identifier (0 for a local project) after OK, nprRegisterCloud (empty
  // name, 0) after the link label, else nprCancel. The cloud choices are offered only with EnableCloud, once
  // the account's projects and users are listed.
  TNewProjectResult Execute(QString& ProjectName, int32_t& ProjectID, bool EnableCloud);
  // The reply of the listing: the account's projects (those linked here already are left out of the link
  // choice) and users; a non-zero Response leaves only the local choice.
  void ListingDone(int32_t Response, std::unique_ptr<TQuillonProjectInfoList> Projects,
                   const TQuillonCloudNameList& Users);

  QLineEdit* edProjectName;
  QRadioButton* rbLocalProject;
  QRadioButton* rbNewCloudProject;
  QLineEdit* edRemoteProjectName;
  QRadioButton* rbLinkCloudProject;
  QComboBox* cbCloudProjects;
  QLabel* Label18;
  QPushButton* Button1;
  QPushButton* Button2;
  QWidget* pnlUsers;
  TFloatGrid* fgUsers;
  QPushButton* BitBtn1;

  int32_t DefaultSetting() const { return fDefaultSetting; }
  // The link label may be clicked: the caller can open the cloud menu.
  bool RegisterCloudAvailable = true;
  // The cloud projects offered for a link, and the account's users of the grid.
  const TQuillonProjectInfoList* CloudProjects() const { return fProjects.get(); }
  const TQuillonCloudNameList& CloudUsers() const { return fUsers; }

private:
  void edProjectNameChange();
  void edProjectNameEdited();
  void edRemoteProjectNameEdited();
  void rbLocalProjectClick();
  void rbNewCloudProjectClick();
  void rbLinkCloudProjectClick();
  void BitBtn1Click();
  void Button1Click();
  void SetCloudChoicesEnabled(bool Enabled);
  void ShowUsers(bool Show);
  // The listed project whose entry the combo's text is, or nullptr.
  const TQuillonProjectInfo* ChosenCloudProject() const;
  // The radio button of the choice made: 0 local, 1 new cloud project, 2 link.
  int32_t Choice() const;

  QString fProjectName;
  int32_t fProjectID = 0;
  int32_t fDefaultSetting = 0;
  TNewProjectResult fResult = TNewProjectResult::nprCancel;
  std::unique_ptr<TQuillonProjectInfoList> fProjects;
  TQuillonCloudNameList fUsers;
  // Every project name of the account, those linked here too: a new cloud project may take none of them.
  QStringList fCloudNames;
  bool fListed = false;
  bool fNameTyped = false;
  bool fRemoteTyped = false;
};

// The project page's routine: the dialog for one Execute, registered for the cloud's replies while it is open
// (with the link label clickable when RegisterCloudAvailable).
TNewProjectResult ShowNewProjectForm(QString& ProjectName, int32_t& ProjectID, bool EnableCloud,
                                     bool RegisterCloudAvailable = true);

// A new project of the root object with that name (made unique) and server identifier (0: local); a shared one
// is synchronised at once in full; the desktop panel's buttons are rebuilt.
TQuillonProject* AddNewProject(const QString& Name, int32_t ProjectID);
