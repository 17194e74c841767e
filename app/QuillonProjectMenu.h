#pragma once

// The drop-down panel with the settings of one project: price options, category, tasks, icon and attributes,
// and for a shared project its users and its cloud state (make cloud, make offline, delete from the cloud,
// refresh). The main window makes a new frame for each opening; the drop-down host frees it on close.

#include "model/QuillonUnit.h"

#include <QFrame>
#include <QString>
#include <functional>

class QAction;
class QComboBox;
class QLabel;
class QListWidget;
class QMenu;
class TMiTransparentButton;

// 0 the project's view changed, 1 its cloud state changed, 2 its category changed, 4 edit its icon.
using TProjectMenuFrameRequireUpdate = std::function<void(QObject* Sender, int32_t EventType)>;

class TProjectMenuFrame : public QFrame {
  Q_OBJECT
public:
  explicit TProjectMenuFrame(QWidget* Owner = nullptr);

  TQuillonProject* Project() const { return fProject; }
  void SetProject(TQuillonProject* Value) { fProject = Value; }
  // The signed-in user's role in the shared project as the service reported it (0 until known).
  int32_t ProjectOption() const { return fProjectOption; }
  const TQuillonProjectUserList& Users() const { return fUsers; }

  // Shows the project; without a project only the cloud options hide.
  void Fill();
  // The drop-down stays open while a dialog or a cloud call runs.
  void StartUpdate();
  void StopUpdate();
  void CloseDropDown();

  void btnEditTasksClick();
  void btnAttributesClick();
  void btnEditIconClick();
  void btnMakeCloudProjectClick();
  void btnMakeOfflineClick();
  void btnResetClick();
  void btnDeleteProjectClick();
  void btnAddUserClick();
  void btnEditUserClick();
  void btnDeleteUserClick();
  void cbPriceOptionChange();
  void cbPriceUsageChange();
  void SendCloudSettings();
  template <class Dialog>
  void RunProjectEditor();
  void cbCategoryChange();
  void UserSelectionChange();
  void Addnewtag1Click();
  void AttributeItemClick(QAction* Item);
  void UpdateAttributes();
  // The attribute items of the menu (after the separator).
  QList<QAction*> AttributeItems() const;

  TProjectMenuFrameRequireUpdate OnRequireUpdate;

  QFrame* pnlGeneral;
  QFrame* pnlCloud;
  QLabel* lbHeader;
  QComboBox* cbPriceOption;
  QComboBox* cbPriceUsage;
  QComboBox* cbCategory;
  QLabel* lbPriceOption;
  QLabel* lbPriceUsage;
  TMiTransparentButton* btnEditTasks;
  TMiTransparentButton* btnMakeCloudProject;
  TMiTransparentButton* btnEditIcon;
  TMiTransparentButton* btnTags;
  QLabel* lbError;
  QListWidget* JvImageListBox1;
  TMiTransparentButton* btnAddUser;
  TMiTransparentButton* btnDeleteUser;
  TMiTransparentButton* btnEditUser;
  TMiTransparentButton* btnReset;
  TMiTransparentButton* btnMakeOffline;
  TMiTransparentButton* btnDeleteProject;
  QMenu* pmTags;
  QAction* Addnewtag1;

private:
  void RequireUpdate(int32_t EventType);
  void FillCloudOptions();
  void FillAttributeItems();
  void AddAttributeItem(const QString& Caption, bool Checked, bool Enabled);
  QAction* FindAttributeItem(const QString& Caption) const;
  void FitHeight();
  // The selected user, or nullptr.
  TQuillonProjectUser* SelectedUser() const;
  const TQuillonProjectUser* UserToChange();

  TQuillonProject* fProject = nullptr;
  int32_t fProjectOption = 0;
  TQuillonProjectUserList fUsers;
  bool fUpdating = false;
};

// A small dialog asking for one text: the prompt, an edit 150 pixels wide (hidden characters for a password),
// "Ok" and "Cancel"; True and the text in Value after "Ok".
bool ShowInputDialog(const QString& Caption, const QString& Prompt, bool Password, QString& Value);
