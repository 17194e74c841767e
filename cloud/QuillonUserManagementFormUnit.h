#pragma once

// The page of the cloud account's users and groups: a signed-in administrator lists, filters and edits the users
// (names, addresses, passwords, active state, role, group) and, with the highest role, the groups (names,
// colours, sizes). One remote call reads everything; the page's rules live in plain functions below.

#include "base/DateTime.h"
#include "controls/Debounce.h"
#include "graphics/Colors.h"

#include <QFrame>
#include <QSet>
#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QTimer;
class TColorPickerButton;
class TFloatGrid;
class TJSON;
class TStringList;

// One user of the account as read from the service; Password is a new one typed on the page (empty: unchanged).
class TUser {
public:
  int32_t ID = 0;
  QString Email;
  QString Name;
  QString Password;
  int32_t Status = 0;  // bit 0: active
  int32_t Role = 0;
  QString LastLogin;
  int32_t norecords = 0;
  int32_t notransactions = 0;
  int64_t datatransfer = 0;  // bytes
  int32_t Group = 0;         // 0: none
  int32_t Revoked = 0;       // 1: revoked

  bool Active() const { return (Status & 1) != 0; }
};

// A user group; the statistics are counted on the page from the users. A negative MaxUsers marks an inactive
// group.
class TGroup {
public:
  TGroup(int32_t aID, const QString& aName, TColor aColor, int32_t aMaxUsers);
  void ClearStatistics();
  void Count(const TUser& User);

  int32_t ID;
  QString Name;
  TColor color;
  int32_t MaxUsers;
  int32_t ActiveUsers = 0;
  int64_t TotalTransfer = 0;  // bytes
  int32_t norecords = 0;
  int32_t notransactions = 0;
  QString Owner;
};

// The account roles by number: "Readonly" 0, "Restricted" 5, "Normal" 10, "Admin" 15 and, for a PowerAdmin,
// "PowerAdmin" 20.
struct TCloudRole {
  QString Name;
  int32_t Role;
};
std::vector<TCloudRole> CloudRoles(bool PowerAdmin);

// What the page reads of the reply of listGroups.
struct TUsersReply {
  bool HasUsers = false;    // the panel shows
  bool PowerAdmin = false;  // the reply listed all groups
  std::vector<std::unique_ptr<TGroup>> Groups;  // in reply order; an administrator's own group alone
  std::vector<std::unique_ptr<TUser>> Users;
};
// False for an error code or a reply without the members the page reads.
bool ReadUsersReply(const TJSON& Reply, TUsersReply& Data);

// A user shown in the table with its "Nr": "X" when revoked, else the running number of the active users shown,
// empty for an inactive one.
struct TShownUser {
  TUser* User = nullptr;
  QString Nr;
};
// The users shown, in list order: in the group filter (empty: every group), containing Search (lower case) in
// the name followed directly by the address, active when HideInactive.
std::vector<TShownUser> FilterUsers(const std::vector<std::unique_ptr<TUser>>& Users, const QSet<int32_t>& GroupFilter,
                                    const QString& Search, bool HideInactive);
// The text of a user's LastLogin as the date and time it reads (as written, whatever the zone), 0 when it reads as
// none.
TDateTime LastLoginTime(const QString& Text);
// The summary of an administrator's own group.
QString GroupSummaryText(const TGroup& Group);

class TQUILUsersFrame : public QFrame {
public:
  explicit TQUILUsersFrame(QWidget* owner = nullptr);
  ~TQUILUsersFrame() override;

  // On every visit of the page: reads users and groups while connected, enabled from the role Admin on.
  void Initialize();
  void LoadUsers();
  void SetFormEnabled(bool aEnabled);
  // Fills the users table from the list by the filters.
  void FilterUsers();
  bool PowerAdmin() const { return fPowerAdmin; }

  // The commands of the page.
  void btnSaveUsersClick();
  void btnSaveGroupsClick();
  void btnAddUserClick();
  void btnAddGroupClick();
  // The "Reset" button of a users row: asks for the new password.
  void ResetPassword(int32_t Row);

  QLabel* lbCloudStatus = nullptr;
  QFrame* pnGroups = nullptr;
  QPushButton* btnRereadGroups = nullptr;
  QPushButton* btnSaveGroups = nullptr;
  QPushButton* btnAddGroup = nullptr;
  QCheckBox* cbHideInactiveGroups = nullptr;
  TFloatGrid* fgGroups = nullptr;
  QFrame* pnUsers = nullptr;
  QLabel* lbUsersCaption = nullptr;
  QLabel* lbGroupTotal = nullptr;
  QPushButton* btnAddUser = nullptr;
  QPushButton* btnRereadUsers = nullptr;
  QPushButton* btnSaveUsers = nullptr;
  QCheckBox* cbHideInactive = nullptr;
  QLineEdit* edSearch = nullptr;
  TFloatGrid* fgUsers = nullptr;
  TColorPickerButton* ColorPicker = nullptr;
  QTimer* Timer1 = nullptr;

private:
  void CreateControls();
  void FillGroupsTable();
  void UpdateGroupStatistics();
  void ResetGroups();
  QSet<int32_t> GroupFilter() const;
  void SearchChange();
  void UsersChanged();
  void GroupsChanged();
  void GroupColorClick(int32_t Row);
  void ReportResult(const QString& Text);
  void UsersCellColor(int32_t Col, int32_t Row, TColor& Color);
  void UsersTextColor(int32_t Col, int32_t Row, TColor& Color);

  std::unique_ptr<TStringList> GroupList;
  std::unique_ptr<TStringList> Roles;
  std::map<int32_t, std::unique_ptr<TGroup>> Groups;
  std::vector<std::unique_ptr<TUser>> UserList;
  std::map<int32_t, TUser*> FilteredUsers;
  bool fPowerAdmin = false;
  bool fFilling = false;
  TDebounce fSearch{this, [this] { FilterUsers(); }, 100, 3};
  QFrame* fPanel = nullptr;
};
