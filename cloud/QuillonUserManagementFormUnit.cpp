/*
 * Builds the cloud user-management page: a groups table, shown only to power administrators, above
 * a users table, both filled from one ListGroups reply. LoadUsers parses that reply through
 * ReadUsersReply into Groups, GroupList and UserList, counts per-group statistics and fills both
 * grids. FilterUsers then redraws the users grid from UserList according to the ticked group
 * filters, the search text and the hide-inactive box. Edits only mark rows and enable the save
 * buttons; a save sends the marked rows as one JSON array and then rereads everything through
 * LoadUsers. fFilling is raised while the code itself writes cells, so the grid's change events
 * during a fill are not taken as user edits.
 */
#include "QuillonUserManagementFormUnit.h"

#include "JSON.h"
#include "QuillonCloud.h"
#include "base/Format.h"
#include "base/StringList.h"
#include "controls/ColorPickerButton.h"
#include "controls/Dialogs.h"
#include "controls/MirelFrmUtilsWidgets.h"
#include "graphics/AeroPaint.h"
#include "grid/FloatGrid.h"
#include "model/QuillonUnit.h"

#include <QCheckBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The columns of the two tables: caption, format, value name, width.
struct TColumn {
  const char* Caption;
  const char* Format;
  const char* Name;
  int Width;
};

// The entries must stay in TGroupCol order, because cells are addressed by those enumerators. The
// format strings are interpreted by TFloatGrid.
constexpr TColumn GroupColumns[] = {
    {"Filter", "b", "Filter", 50},          {"Name", "$", "Name", 216},
    {"Max Users", "i", "MaxUsers", 68},     {"Active users", "i", "ActiveUsers", 71},
    {"Color", "c", "Color", 40},            {"Records", "i", "norecords", 58},
    {"Transactions", "i", "notransactions", 78}, {"Data transfer", "0.0 kb", "datatransfer", 87},
    {"Owner", "$", "Owner", 140}};

// The entries must stay in TUserCol order. Group is last, so LoadUsers can drop the column by
// setting the count to ucGroup.
constexpr TColumn UserColumns[] = {
    {"Nr", "$", "Nr", 30},
    {"Email", "$", "Email", 239},
    {"Name", "$", "Name", 162},
    {"Password", "pReset", "Password", 55},
    {"Status", "[Inactive,Active]", "Status", 94},
    {"Role", "lookuplist object", "Role", 108},
    {"LastLogin", "&datetime", "LastLogin", 137},
    {"Records", "i", "norecords", 69},
    {"Transactions", "i", "notransactions", 90},
    {"Data transfer", "0.0 kb", "datatransfer", 87},
    {"Group", "lookuplist object", "Group", 99}};

enum TGroupCol { gcFilter, gcName, gcMaxUsers, gcActiveUsers, gcColor, gcRecords, gcTransactions, gcTransfer, gcOwner };
enum TUserCol {
  ucNr, ucEmail, ucName, ucPassword, ucStatus, ucRole, ucLastLogin, ucRecords, ucTransactions, ucTransfer, ucGroup
};

// N is taken from the array type, so the column count always matches the table passed in.
template <size_t N>
void SetColumns(TFloatGrid* grid, const TColumn (&columns)[N]) {
  TStringList captions, formats, names;
  for (const TColumn& c : columns) {
    captions.Add(QString::fromUtf8(c.Caption));
    formats.Add(QString::fromUtf8(c.Format));
    names.Add(QString::fromUtf8(c.Name));
  }
  grid->SetColCount(static_cast<int32_t>(N));
  grid->SetValueNames(names);
  grid->SetFormats(formats);
  grid->SetColumnHeaders(captions);
  for (size_t i = 0; i < N; ++i)
    grid->SetColWidths(static_cast<int32_t>(i), columns[i].Width);
}

// The grid starts with only its fixed header row; callers set n + 1 rows for n entries. The user
// can add or delete neither rows nor columns.
TFloatGrid* MakeGrid(QWidget* parent, const QString& name) {
  auto* grid = new TFloatGrid(parent);
  grid->setObjectName(name);
  QFont font(QStringLiteral("Calibri"));
  font.setPixelSize(13);
  grid->setFont(font);
  grid->SetFormatType(TFormatType::ftColumn);
  grid->SetRowCount(1);
  grid->SetFixedRows(1);
  grid->SetFixedCols(0);
  grid->SetDrawingStyle(TGridDrawingStyle::gdsGradient);
  grid->SetMayAddDelRows(false);
  grid->SetMayAddDelCols(false);
  grid->SetStringColor(0);
  return grid;
}

QPushButton* Button(QWidget* parent, const QString& name, const QString& caption, bool enabled = true) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(name);
  button->setEnabled(enabled);
  return button;
}

QLabel* Caption(QWidget* parent, const QString& text) {
  auto* label = new QLabel(text, parent);
  QFont font(QStringLiteral("Segoe UI Light"));
  font.setPixelSize(15);
  label->setFont(font);
  return label;
}

// Values are written as stored text: no check against the lookup lists, no change marks.
void SetInt(TFloatGrid* grid, int32_t Col, int32_t Row, int64_t Value) {
  grid->SetCells(Col, Row, QString::number(Value));
}

TColor Alternating(int32_t Row) {
  // Odd rows get the first shade and even rows the second. Both grids use it, and UsersCellColor
  // uses it as the base.
  return Row % 2 == 1 ? 0xFDFDFD : 0xFAFAFA;
}

}  // namespace

// Tries ISO 8601 first, then a year-month-day form with a space before the time. Empty or
// unparsable text gives 0, which FilterUsers shows as an empty cell.
TDateTime LastLoginTime(const QString& Text) {
  QDateTime time = QDateTime::fromString(Text, Qt::ISODate);
  if (!time.isValid())
    time = QDateTime::fromString(Text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  if (!time.isValid())
    return 0;
  return QDateTimeToDateTime(time);
}

// ---------------------------------------------------------------------------------------------------------------
// Rules

TGroup::TGroup(int32_t aID, const QString& aName, TColor aColor, int32_t aMaxUsers)
    : ID(aID), Name(aName), color(aColor), MaxUsers(aMaxUsers) {}

// Name, colour and MaxUsers stay; only the counts built from users are zeroed.
void TGroup::ClearStatistics() {
  ActiveUsers = 0;
  TotalTransfer = 0;
  norecords = 0;
  notransactions = 0;
}

// Only active users raise ActiveUsers, but every user counted adds to the transfer, record and
// transaction totals.
void TGroup::Count(const TUser& User) {
  if (User.Active())
    ++ActiveUsers;
  TotalTransfer += User.datatransfer;
  notransactions += User.notransactions;
  norecords += User.norecords;
}

// Role values step by five. PowerAdmin, 20, joins the list only for a power administrator, so the
// role lookup offers it only then.
std::vector<TCloudRole> CloudRoles(bool PowerAdmin) {
  std::vector<TCloudRole> roles = {{QStringLiteral("Readonly"), 0},
                                   {QStringLiteral("Restricted"), 5},
                                   {QStringLiteral("Normal"), 10},
                                   {QStringLiteral("Admin"), 15}};
  if (PowerAdmin)
    roles.push_back({QStringLiteral("PowerAdmin"), 20});
  return roles;
}

bool ReadUsersReply(const TJSON& Reply, TUsersReply& Data) {
  if (Reply.Kind() != TJSONValueKind::vkObject)
    return false;
  // Reads into a local object and moves it into Data only on success, so a failed or partial read
  // leaves Data untouched. Any std::exception thrown by a read ends in false.
  TUsersReply read;
  try {
    const TJSON* users = Reply.Find(QStringLiteral("users"));
    // A missing users key is allowed: HasUsers becomes false and LoadUsers hides the panel. A
    // users value of any other kind than array fails the read.
    read.HasUsers = users != nullptr;
    if (users && users->Kind() != TJSONValueKind::vkArray)
      return false;
    for (qsizetype i = 0; users && i < users->Count(); ++i) {
      const TJSON& js = *users->GetItem(i);
      auto user = std::make_unique<TUser>();
      user->ID = js.ReadInteger(QStringLiteral("ID"));
      user->Email = js.ReadString(QStringLiteral("email"));
      user->Name = js.ReadString(QStringLiteral("name"));
      user->Status = js.ReadInteger(QStringLiteral("status"));
      user->Role = js.ReadInteger(QStringLiteral("role"));
      // The fields from lastlogin on are read with defaults; the five before them are read without
      // one.
      user->LastLogin = js.ReadString(QStringLiteral("lastlogin"), QString());
      user->Group = js.ReadInteger(QStringLiteral("groupID"), 0);
      user->norecords = js.ReadInteger(QStringLiteral("norecords"), 0);
      user->notransactions = js.ReadInteger(QStringLiteral("notransactions"), 0);
      user->datatransfer = js.ReadInt64(QStringLiteral("datatransfer"), 0);
      user->Revoked = js.ReadInteger(QStringLiteral("revoked"), 0);
      read.Users.push_back(std::move(user));
    }
    // A group without an ID gets -1, one without a colour gets 0xFFFFFF, and one without a max
    // gets 0.
    const auto readGroup = [](const TJSON& js) {
      return std::make_unique<TGroup>(js.ReadInteger(QStringLiteral("ID"), -1), js.ReadString(QStringLiteral("Name")),
                                      js.ReadInteger(QStringLiteral("color"), 0xFFFFFF),
                                      js.ReadInteger(QStringLiteral("maxUsers"), 0));
    };
    // A Groups array marks the reader as a power administrator and lists every group together with
    // its owner. Without it, a single Group object is kept only if its ID is 0 or more.
    if (const TJSON* groups = Reply.Find(QStringLiteral("Groups"))) {
      if (groups->Kind() != TJSONValueKind::vkArray)
        return false;
      read.PowerAdmin = true;
      for (qsizetype i = 0; i < groups->Count(); ++i) {
        auto group = readGroup(*groups->GetItem(i));
        group->Owner = groups->GetItem(i)->ReadString(QStringLiteral("owner"), QStringLiteral("(unknown)"));
        read.Groups.push_back(std::move(group));
      }
    } else if (const TJSON* own = Reply.Find(QStringLiteral("Group")); own && own->Kind() == TJSONValueKind::vkObject) {
      if (own->ReadInteger(QStringLiteral("ID"), -1) >= 0)
        read.Groups.push_back(readGroup(*own));
    }
  } catch (const std::exception&) {
    return false;
  }
  Data = std::move(read);
  return true;
}

std::vector<TShownUser> FilterUsers(const std::vector<std::unique_ptr<TUser>>& Users, const QSet<int32_t>& GroupFilter,
                                    const QString& Search, bool HideInactive) {
  // A user is shown only if it passes all three tests: the group filter (an empty set means all
  // groups), the search, and the hide-inactive box. Search must already be lower case.
  std::vector<TShownUser> shown;
  int active = 0;
  for (const auto& user : Users) {
    if (!GroupFilter.isEmpty() && !GroupFilter.contains(user->Group))
      continue;
    // Name and email are joined with no gap and lowered, so a search can also match across the
    // join.
    if (!Search.isEmpty() && !(user->Name + user->Email).toLower().contains(Search))
      continue;
    if (HideInactive && !user->Active())
      continue;
    // Revoked users show X, active users are numbered in shown order, and inactive users get no
    // number. For example, shown users that are active, revoked, then active become 1, X, 2,
    // because a revoked user uses no number.
    QString nr;
    if (user->Revoked == 1)
      nr = QStringLiteral("X");
    else if (user->Active())
      nr = QString::number(++active);
    shown.push_back({user.get(), nr});
  }
  return shown;
}

QString GroupSummaryText(const TGroup& Group) {
  // Transfer is divided by 1024 for display, so a total of 3072 shows as 3.0 kb. The total-users
  // figure printed is MaxUsers.
  return Format(QStringLiteral("%s: Number of active users: %d; Total users: %d; Total transfer: %.1f kb"),
                {Group.Name, Group.ActiveUsers, Group.MaxUsers, static_cast<double>(Group.TotalTransfer) / 1024.0});
}

// ---------------------------------------------------------------------------------------------------------------
// The page

TQUILUsersFrame::TQUILUsersFrame(QWidget* owner)
    : QFrame(owner), GroupList(std::make_unique<TStringList>()), Roles(std::make_unique<TStringList>()) {
  CreateControls();
  // Groups is given its group 0 before anything looks users up. The panels stay hidden and the
  // form disabled until Initialize and LoadUsers run.
  ResetGroups();
  ScaleControlForDpi(this);
  fPanel->hide();
  pnGroups->hide();
  SetFormEnabled(false);
}

TQUILUsersFrame::~TQUILUsersFrame() = default;

void TQUILUsersFrame::CreateControls() {
  setObjectName(QStringLiteral("fUsers"));
  setAutoFillBackground(true);
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(11);
  setFont(font);

  lbCloudStatus = new QLabel(QStringLiteral("Reading users..."), this);
  lbCloudStatus->setObjectName(QStringLiteral("lbCloudStatus"));
  lbCloudStatus->setTextFormat(Qt::PlainText);

  fPanel = new QFrame(this);
  auto* splitter = new QSplitter(Qt::Vertical, fPanel);
  auto* panelLayout = new QVBoxLayout(fPanel);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  panelLayout->addWidget(splitter);

  pnGroups = new QFrame(splitter);
  pnGroups->setObjectName(QStringLiteral("pnGroups"));
  btnRereadGroups = Button(pnGroups, QStringLiteral("btnRereadGroups"), QStringLiteral("Reread groups"), false);
  btnSaveGroups = Button(pnGroups, QStringLiteral("btnSaveGroups"), QStringLiteral("Save changes"), false);
  btnAddGroup = Button(pnGroups, QStringLiteral("btnAddGroup"), QStringLiteral("Add"));
  cbHideInactiveGroups = new QCheckBox(QStringLiteral("Hide Inactive"), pnGroups);
  fgGroups = MakeGrid(pnGroups, QStringLiteral("fgGroups"));
  SetColumns(fgGroups, GroupColumns);
  fgGroups->SetMakeChangedBold(true);
  auto* groupsHeader = new QHBoxLayout;
  groupsHeader->addWidget(Caption(pnGroups, QStringLiteral("Cloud groups")));
  groupsHeader->addStretch();
  for (QWidget* w : std::initializer_list<QWidget*>{btnRereadGroups, btnSaveGroups, btnAddGroup, cbHideInactiveGroups})
    groupsHeader->addWidget(w);
  auto* groupsLayout = new QVBoxLayout(pnGroups);
  groupsLayout->setContentsMargins(0, 0, 0, 0);
  groupsLayout->addLayout(groupsHeader);
  groupsLayout->addWidget(fgGroups);

  pnUsers = new QFrame(splitter);
  pnUsers->setObjectName(QStringLiteral("pnUsers"));
  lbUsersCaption = Caption(pnUsers, QStringLiteral("Cloud users"));
  lbGroupTotal = new QLabel(pnUsers);
  lbGroupTotal->setObjectName(QStringLiteral("lbGroupTotal"));
  lbGroupTotal->setTextFormat(Qt::PlainText);
  btnAddUser = Button(pnUsers, QStringLiteral("btnAddUser"), QStringLiteral("Add"));
  btnRereadUsers = Button(pnUsers, QStringLiteral("btnRereadUsers"), QStringLiteral("Reread users"), false);
  btnSaveUsers = Button(pnUsers, QStringLiteral("btnSaveUsers"), QStringLiteral("Save changes"), false);
  cbHideInactive = new QCheckBox(QStringLiteral("Hide Inactive"), pnUsers);
  // Inactive users are hidden from the start.
  cbHideInactive->setChecked(true);
  edSearch = new QLineEdit(pnUsers);
  edSearch->setObjectName(QStringLiteral("edSearch"));
  edSearch->setPlaceholderText(QStringLiteral("Enter search text..."));
  fgUsers = MakeGrid(pnUsers, QStringLiteral("fgUsers"));
  SetColumns(fgUsers, UserColumns);
  auto* usersHeader = new QHBoxLayout;
  usersHeader->addWidget(lbUsersCaption);
  usersHeader->addWidget(lbGroupTotal, 1);
  for (QWidget* w : std::initializer_list<QWidget*>{btnAddUser, btnRereadUsers, btnSaveUsers, cbHideInactive, edSearch})
    usersHeader->addWidget(w);
  auto* usersLayout = new QVBoxLayout(pnUsers);
  usersLayout->setContentsMargins(0, 0, 0, 0);
  usersLayout->addLayout(usersHeader);
  usersLayout->addWidget(fgUsers);
  // Only the users pane, the splitter's second widget, grows when the splitter is resized.
  splitter->setStretchFactor(1, 1);

  // One hidden picker serves every colour cell. GroupColorClick moves it over the clicked cell and
  // keeps the row in its tag.
  ColorPicker = new TColorPickerButton(this);
  ColorPicker->setObjectName(QStringLiteral("ColorPicker"));
  ColorPicker->SetCustomText(QStringLiteral("Custom"));
  ColorPicker->SetDefaultText(QStringLiteral("Standard"));
  ColorPicker->SetFlat(true);
  ColorPicker->SetPopupSpacing(8);
  ColorPicker->SetShowSystemColors(true);
  ColorPicker->hide();
  Timer1 = fSearch.Timer();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 0, 10, 10);
  layout->addWidget(lbCloudStatus);
  layout->addWidget(fPanel, 1);

  // Lookup lists, read-only cells and the plain group number of an administrator.
  fgUsers->OnGetCellFormat = [this](TCustomGridEx*, int32_t Col, int32_t Row, QString& Format, TStringList*& Strings,
                                    bool& Enabled) {
    // Row 0 is the header, so it keeps its default format.
    if (Row < 1)
      return;
    if (Col == ucRole)
      Strings = Roles.get();
    // A power administrator picks a group from GroupList; anyone else gets a read-only plain
    // number.
    if (Col == ucGroup) {
      if (fPowerAdmin) {
        Strings = GroupList.get();
      } else {
        Format = QStringLiteral("i");
        Enabled = false;
      }
    }
    // These columns are filled from the server's figures and cannot be edited here.
    if (Col == ucNr || Col == ucLastLogin || Col == ucRecords || Col == ucTransactions || Col == ucTransfer)
      Enabled = false;
  };
  fgUsers->OnGetCellColor = [this](TCustomGridEx*, int32_t Col, int32_t Row, TColor& Color) {
    UsersCellColor(Col, Row, Color);
  };
  fgUsers->OnGetTextColor = [this](TCustomGridEx*, int32_t Col, int32_t Row, TColor& Color) {
    UsersTextColor(Col, Row, Color);
  };
  fgUsers->OnButtonClick = [this](TCustomGridEx*, int32_t Col, int32_t Row) {
    if (Col == ucPassword && Row >= 1)
      ResetPassword(Row);
  };
  fgUsers->OnChanged = [this](TCustomGridEx*) { UsersChanged(); };
  fgUsers->OnFixedCellClick = [this](TCustomGridEx*, int32_t ACol, int32_t ARow) {
    // Only a click on the header row sorts, by the clicked column.
    if (ARow == 0)
      fgUsers->SortRows(ACol, true, false);
  };
  fgGroups->OnGetCellColor = [](TCustomGridEx*, int32_t Col, int32_t Row, TColor& Color) {
    // The colour column is left to the grid's own colouring.
    if (Row >= 1 && Col != gcColor)
      Color = Alternating(Row);
  };
  fgGroups->OnButtonClick = [this](TCustomGridEx*, int32_t Col, int32_t Row) {
    if (Col == gcColor && Row >= 1)
      GroupColorClick(Row);
  };
  fgGroups->OnChanged = [this](TCustomGridEx*) { GroupsChanged(); };
  ColorPicker->OnChange = [this](TColorPickerButton*) {
    const int32_t row = ColorPicker->Tag();
    // Ignored while GroupColorClick loads the current colour (fFilling) and when the tag row is
    // out of range. Otherwise the choice is stored as a number, the row is marked for saving and
    // the save buttons are enabled.
    if (fFilling || row < 1 || row >= fgGroups->RowCount())
      return;
    fgGroups->SetCells(gcColor, row, QString::number(ColorPicker->SelectionColor()));
    fgGroups->SetRowUpdate(row, true);
    GroupsChanged();
    fgGroups->InvalidateGrid();
  };
  ColorPicker->OnDropChanged = [this](TColorPickerButton*) {
    // The picker hides itself once its drop-down closes.
    if (!ColorPicker->DroppedDown())
      ColorPicker->hide();
  };

  connect(btnSaveUsers, &QPushButton::clicked, this, [this] { btnSaveUsersClick(); });
  connect(btnRereadUsers, &QPushButton::clicked, this, [this] { LoadUsers(); });
  connect(btnRereadGroups, &QPushButton::clicked, this, [this] { LoadUsers(); });
  connect(btnSaveGroups, &QPushButton::clicked, this, [this] { btnSaveGroupsClick(); });
  connect(btnAddUser, &QPushButton::clicked, this, [this] { btnAddUserClick(); });
  connect(btnAddGroup, &QPushButton::clicked, this, [this] { btnAddGroupClick(); });
  connect(edSearch, &QLineEdit::textChanged, this, [this] {
    // Reacts only while the box has focus, so text changes made by code do not trigger a refilter.
    if (edSearch->hasFocus())
      SearchChange();
  });
  connect(cbHideInactive, &QCheckBox::toggled, this, [this] {
    if (cbHideInactive->hasFocus())
      SearchChange();
  });
  // The groups box refills the groups table directly, with no focus test and no save marks.
  connect(cbHideInactiveGroups, &QCheckBox::toggled, this, [this] { FillGroupsTable(); });
}

void TQUILUsersFrame::ResetGroups() {
  Groups.clear();
  // Group 0 stands for no group: white, unnamed, with a max of 0. It is not put into GroupList
  // here, so the groups table does not list it, and UsersCellColor treats it apart.
  Groups.emplace(0, std::make_unique<TGroup>(0, QString(), 0xFFFFFF, 0));
}

void TQUILUsersFrame::Initialize() {
  if (!GetQuillon()->CloudConnectionAllowed())
    return;
  LoadUsers();
  // Editing is enabled only for role 15 or above, which is Admin or PowerAdmin in CloudRoles.
  if (CloudUserRole >= 15)
    SetFormEnabled(true);
}

void TQUILUsersFrame::SetFormEnabled(bool aEnabled) {
  for (QWidget* w : std::initializer_list<QWidget*>{pnUsers, fgUsers, lbUsersCaption, lbGroupTotal, btnAddUser,
                                                    cbHideInactive, edSearch, lbCloudStatus})
    w->setEnabled(aEnabled);
  // The reread and save buttons are disabled whatever aEnabled is; only an edit turns them on.
  btnRereadUsers->setEnabled(false);
  btnSaveUsers->setEnabled(false);
}

void TQUILUsersFrame::LoadUsers() {
  ResetGroups();
  const TQuillon& q = *GetQuillon();
  // With no signed-in cloud user (ID 0) or no allowed connection, the whole panel is hidden.
  if (q.CloudUserID() == 0 || !q.CloudConnectionAllowed()) {
    fPanel->hide();
    return;
  }
  TQuillonCloudFacade cloud;
  const std::unique_ptr<TJSON> reply = cloud.ListGroups();
  TUsersReply data;
  // A missing or unreadable reply also hides the panel, leaving Groups holding only group 0.
  if (!reply || !ReadUsersReply(*reply, data)) {
    fPanel->hide();
    return;
  }
  fPanel->setVisible(data.HasUsers);
  fPowerAdmin = data.PowerAdmin;
  GroupList->Clear();
  for (auto& group : data.Groups) {
    // The group ID is kept as the list entry's object pointer, cast through intptr_t;
    // FillGroupsTable and FilterUsers cast it back.
    GroupList->AddObject(group->Name, reinterpret_cast<void*>(static_cast<intptr_t>(group->ID)));
    const int32_t id = group->ID;
    // A later group with the same ID replaces the earlier one in Groups, while both stay in
    // GroupList.
    Groups[id] = std::move(group);
  }
  pnGroups->setVisible(fPowerAdmin);
  // An administrator sees no "Group" column.
  fgUsers->SetColCount(fPowerAdmin ? ucGroup + 1 : ucGroup);
  if (fPowerAdmin)
    fgUsers->SetColWidths(ucGroup, UserColumns[ucGroup].Width);

  UserList = std::move(data.Users);
  // These counts cover every user. The summary label below is built from them before FilterUsers
  // clears and recounts the groups in GroupList.
  for (const auto& user : UserList)
    if (const auto it = Groups.find(user->Group); it != Groups.end())
      it->second->Count(*user);
  lbGroupTotal->setVisible(!UserList.empty() && !fPowerAdmin);
  // Without a Groups array the reply holds at most one group, so at most one group with ID 1 or
  // more exists here and writes the label.
  if (!UserList.empty() && !fPowerAdmin)
    for (const auto& [id, group] : Groups)
      if (id >= 1)
        lbGroupTotal->setText(GroupSummaryText(*group));
  FillGroupsTable();

  Roles->Clear();
  for (const TCloudRole& role : CloudRoles(fPowerAdmin))
    Roles->AddObject(role.Name, reinterpret_cast<void*>(static_cast<intptr_t>(role.Role)));
  FilterUsers();
  lbCloudStatus->setText(QStringLiteral("Users retrieved successfully..."));
}

void TQUILUsersFrame::FillGroupsTable() {
  fFilling = true;
  // Rows follow GroupList order. With the box ticked, groups whose MaxUsers is negative are left
  // out.
  const bool hide = cbHideInactiveGroups->isChecked();
  std::vector<const TGroup*> rows;
  for (qsizetype i = 0; i < GroupList->Count(); ++i) {
    const auto it = Groups.find(static_cast<int32_t>(reinterpret_cast<intptr_t>(GroupList->Objects(i))));
    if (it != Groups.end() && !(hide && it->second->MaxUsers < 0))
      rows.push_back(it->second.get());
  }
  fgGroups->SetRowCount(static_cast<int32_t>(rows.size()) + 1);
  for (size_t i = 0; i < rows.size(); ++i) {
    const TGroup& g = *rows[i];
    const int32_t row = static_cast<int32_t>(i) + 1;
    fgGroups->SetCells(gcName, row, g.Name);
    // The ID in the name cell is what UpdateGroupStatistics, GroupFilter and btnSaveGroupsClick
    // read back to find the group.
    fgGroups->SetCellID(gcName, row, g.ID);
    SetInt(fgGroups, gcMaxUsers, row, g.MaxUsers);
    fgGroups->SetCells(gcColor, row, QString::number(g.color));
    fgGroups->SetCells(gcOwner, row, g.Owner);
  }
  UpdateGroupStatistics();
  btnRereadGroups->setEnabled(false);
  btnSaveGroups->setEnabled(false);
  fFilling = false;
}

void TQUILUsersFrame::UpdateGroupStatistics() {
  for (int32_t row = 1; row < fgGroups->RowCount(); ++row) {
    // Rows whose ID has no entry in Groups are skipped and keep their cells as they were.
    const auto it = Groups.find(fgGroups->GetCellID(gcName, row));
    if (it == Groups.end())
      continue;
    const TGroup& g = *it->second;
    SetInt(fgGroups, gcActiveUsers, row, g.ActiveUsers);
    SetInt(fgGroups, gcRecords, row, g.norecords);
    SetInt(fgGroups, gcTransactions, row, g.notransactions);
    // Transfer is shown in kb: the count divided by 1024.
    fgGroups->SetCell(gcTransfer, row, static_cast<double>(g.TotalTransfer) / 1024.0);
  }
  fgGroups->ClearUpdate();
  fgGroups->InvalidateGrid();
}

QSet<int32_t> TQUILUsersFrame::GroupFilter() const {
  QSet<int32_t> filter;
  // An empty set means no filter, which always applies when the groups pane is hidden and the user
  // is not a power administrator.
  if (!pnGroups->isVisible() && !fPowerAdmin)
    return filter;
  for (int32_t row = 1; row < fgGroups->RowCount(); ++row)
    if (fgGroups->GetCellAsBool(gcFilter, row))
      filter.insert(fgGroups->GetCellID(gcName, row));
  return filter;
}

void TQUILUsersFrame::FilterUsers() {
  fFilling = true;
  // Statistics are cleared first and recounted only for the users shown, so afterwards Groups
  // totals what the filter lets through.
  for (qsizetype i = 0; i < GroupList->Count(); ++i)
    if (const auto it = Groups.find(static_cast<int32_t>(reinterpret_cast<intptr_t>(GroupList->Objects(i))));
        it != Groups.end())
      it->second->ClearStatistics();
  // Maps each shown user's ID to a pointer into UserList. The pointers stay valid until LoadUsers
  // replaces UserList and then calls this method to rebuild the map.
  FilteredUsers.clear();
  const std::vector<TShownUser> shown =
      ::FilterUsers(UserList, GroupFilter(), edSearch->text().toLower(), cbHideInactive->isChecked());
  fgUsers->SetRowCount(static_cast<int32_t>(shown.size()) + 1);
  for (size_t i = 0; i < shown.size(); ++i) {
    const TUser& u = *shown[i].User;
    const int32_t row = static_cast<int32_t>(i) + 1;
    FilteredUsers[u.ID] = shown[i].User;
    fgUsers->SetCells(ucNr, row, shown[i].Nr);
    fgUsers->SetCells(ucName, row, u.Name);
    fgUsers->SetCellID(ucName, row, u.ID);
    fgUsers->SetCells(ucEmail, row, u.Email);
    fgUsers->SetCellID(ucEmail, row, u.ID);
    // A fixed mask; the stored password is never shown in the grid.
    fgUsers->SetCells(ucPassword, row, QStringLiteral("•••••"));
    SetInt(fgUsers, ucStatus, row, u.Active() ? 1 : 0);
    fgUsers->SetCellID(ucStatus, row, u.Revoked);
    SetInt(fgUsers, ucRole, row, u.Role);
    const TDateTime login = LastLoginTime(u.LastLogin);
    if (login > 0)
      fgUsers->SetCellDateTime(ucLastLogin, row, login);
    else
      fgUsers->SetCells(ucLastLogin, row, QString());
    // Written only when the Group column exists, which is the power-administrator case.
    if (fgUsers->ColCount() > ucGroup)
      SetInt(fgUsers, ucGroup, row, u.Group);
    SetInt(fgUsers, ucRecords, row, u.norecords);
    SetInt(fgUsers, ucTransactions, row, u.notransactions);
    fgUsers->SetCell(ucTransfer, row, static_cast<double>(u.datatransfer) / 1024.0);
    if (const auto it = Groups.find(u.Group); it != Groups.end())
      it->second->Count(u);
  }
  fgUsers->ClearUpdate();
  fgUsers->InvalidateGrid();
  btnRereadUsers->setEnabled(false);
  btnSaveUsers->setEnabled(false);
  fFilling = false;
}

void TQUILUsersFrame::SearchChange() {
  fSearch.Request();
}

void TQUILUsersFrame::UsersChanged() {
  if (fFilling)
    return;
  btnRereadUsers->setEnabled(true);
  btnSaveUsers->setEnabled(true);
}

void TQUILUsersFrame::GroupsChanged() {
  if (fFilling)
    return;
  // Ticking a Filter box refilters the users at once and is not treated as an edit to save. Any
  // other change enables the group buttons.
  if (fgGroups->ChangedCol() == gcFilter) {
    FilterUsers();
    return;
  }
  btnRereadGroups->setEnabled(true);
  btnSaveGroups->setEnabled(true);
}

void TQUILUsersFrame::GroupColorClick(int32_t Row) {
  const QRect cell = fgGroups->CellRect(gcColor, Row).ToQRect();
  // The cell rectangle is in grid coordinates and is mapped into this frame, which is the picker's
  // parent.
  ColorPicker->setGeometry(QRect(fgGroups->mapTo(this, cell.topLeft()), cell.size()));
  ColorPicker->SetTag(Row);
  // The cell's own colour is shown, not taken as a choice.
  fFilling = true;
  ColorPicker->SetSelectionColor(fgGroups->GetCells(gcColor, Row).toInt());
  fFilling = false;
  ColorPicker->show();
  ColorPicker->raise();
  ColorPicker->SetDroppedDown(true);
}

void TQUILUsersFrame::ReportResult(const QString& Text) {
  lbCloudStatus->setText(Text);
  ShowMessage(Text, this);
}

void TQUILUsersFrame::ResetPassword(int32_t Row) {
  // The row is marked for saving before the dialog opens, so it stays marked even if the dialog is
  // cancelled.
  fgUsers->SetRowUpdate(Row, true);
  const auto it = FilteredUsers.find(fgUsers->GetCellID(ucName, Row));
  QStringList answer{QString()};
  if (!InputQueries(QStringLiteral("Reset Password"), {QStringLiteral("Password")}, answer, true, this))
    return;
  // The new password is kept in plain form on the user object and hashed only on save. An empty
  // answer clears it, and the save then sends an empty hash.
  const QString password = answer.value(0).trimmed();
  if (it != FilteredUsers.end())
    it->second->Password = password;
  if (!password.isEmpty()) {
    UsersChanged();
    fgUsers->InvalidateGrid();
  }
}

void TQUILUsersFrame::btnSaveUsersClick() {
  auto users = TJSON::CreateAs(TJSONValueKind::vkArray);
  for (int32_t row = 1; row < fgUsers->RowCount(); ++row) {
    // Only rows marked for update are sent.
    if (!fgUsers->GetRowUpdate(row))
      continue;
    const auto it = FilteredUsers.find(fgUsers->GetCellID(ucName, row));
    // A marked row whose ID is not among the shown users stops the save, and nothing is sent.
    if (it == FilteredUsers.end()) {
      ShowMessage(QStringLiteral("error"), this);
      return;
    }
    const TUser& user = *it->second;
    const QString email = fgUsers->GetCells(ucEmail, row);
    TJSON& js = *users->Add();
    // The old address identifies the user. newemail is filled only when the email cell differs
    // from it, and is empty otherwise.
    js.WriteString(QStringLiteral("email"), user.Email);
    js.WriteString(QStringLiteral("name"), fgUsers->GetCells(ucName, row));
    js.WriteString(QStringLiteral("newemail"), email != user.Email ? email : QString());
    js.WriteString(QStringLiteral("hash"),
                   user.Password.isEmpty() ? QString() : TQuillonCloudFacade::Hash(user.Password, 1));
    js.WriteInteger(QStringLiteral("status"), fgUsers->GetCellAsInteger(ucStatus, row));
    // Without the Group column, the stored group is sent back unchanged.
    js.WriteInteger(QStringLiteral("groupID"),
                    fgUsers->ColCount() > ucGroup ? fgUsers->GetCellAsInteger(ucGroup, row) : user.Group);
    js.WriteInteger(QStringLiteral("role"), fgUsers->GetCellAsInteger(ucRole, row));
  }
  TQuillonCloudFacade cloud;
  const int32_t result = cloud.UpdateUsers(*users);
  const QString told = result < 0 ? QStringLiteral("Cannot update users: ") + TQuillonCloudFacade::CodeStr(result)
                                  : QStringLiteral("Users updated correctly");
  if (result < 0)
    ReportResult(told);
  // Everything is reread whether or not the save succeeded, so unsaved edits are dropped.
  LoadUsers();
  // The reread does not cover what the save told.
  lbCloudStatus->setText(told);
}

void TQUILUsersFrame::btnSaveGroupsClick() {
  auto groups = TJSON::CreateAs(TJSONValueKind::vkArray);
  for (int32_t row = 1; row < fgGroups->RowCount(); ++row) {
    if (!fgGroups->GetRowUpdate(row))
      continue;
    TJSON& js = *groups->Add();
    // The ID is the one kept in the name cell, and the colour goes back as the integer stored in
    // the colour cell.
    js.WriteInteger(QStringLiteral("ID"), fgGroups->GetCellID(gcName, row));
    js.WriteString(QStringLiteral("name"), fgGroups->GetCells(gcName, row));
    js.WriteInteger(QStringLiteral("maxusers"), fgGroups->GetCellAsInteger(gcMaxUsers, row));
    js.WriteInteger(QStringLiteral("color"), fgGroups->GetCells(gcColor, row).toInt());
  }
  TQuillonCloudFacade cloud;
  const int32_t result = cloud.UpdateGroups(*groups);
  const QString told = result < 0 ? QStringLiteral("Cannot update group: ") + TQuillonCloudFacade::CodeStr(result)
                                  : QStringLiteral("Groups updated correctly");
  if (result < 0)
    ReportResult(told);
  LoadUsers();
  lbCloudStatus->setText(told);
}

void TQUILUsersFrame::btnAddUserClick() {
  const QSet<int32_t> filter = GroupFilter();
  // If exactly one group is ticked in the filter, the new user joins it; otherwise the user gets
  // group 0.
  const int32_t group = filter.size() == 1 ? *filter.begin() : 0;
  QStringList values{QString(), QString()};
  if (!InputQueries(QStringLiteral("New user..."), {QStringLiteral("Email address:"), QStringLiteral("User Name:")},
                    values, false, this))
    return;
  TQuillonCloudFacade cloud;
  // Sends an empty hash, status 1 and role 10, which is Normal in CloudRoles.
  const int32_t result = cloud.AddUser(values[0], values[1], QString(), 1, group, 10);
  // Here any result below 1 counts as failure, while the two saves treat only negative results as
  // failures.
  if (result < 1) {
    ReportResult(QStringLiteral("Cannot add user: ") + TQuillonCloudFacade::CodeStr(result));
    return;
  }
  LoadUsers();
  lbCloudStatus->setText(QStringLiteral("User added successfully"));
}

void TQUILUsersFrame::btnAddGroupClick() {
  QString name;
  if (!InputQuery(QStringLiteral("New group..."), QStringLiteral("Group name"), name, this))
    return;
  TQuillonCloudFacade cloud;
  const int32_t result = cloud.AddGroup(name);
  // Zero or a negative result counts as failure.
  if (result <= 0) {
    ReportResult(QStringLiteral("Cannot add group: ") + TQuillonCloudFacade::CodeStr(result));
    return;
  }
  LoadUsers();
  lbCloudStatus->setText(QStringLiteral("User group successfully"));
}

void TQUILUsersFrame::UsersCellColor(int32_t Col, int32_t Row, TColor& Color) {
  if (Row < 1)
    return;
  // Every data row starts on the alternating shade. A user with no matching entry in FilteredUsers
  // or Groups keeps that shade.
  Color = Alternating(Row);
  const auto user = FilteredUsers.find(fgUsers->GetCellID(ucName, Row));
  if (user == FilteredUsers.end())
    return;
  const auto group = Groups.find(user->second->Group);
  if (group == Groups.end())
    return;
  // Users in group 0 keep the shade, except for a white Group cell.
  if (group->first == 0) {
    if (Col == ucGroup)
      Color = 0xFFFFFF;
    return;
  }
  // In a real group, the Group cell takes the group's colour and the other cells take a light tint
  // of it from SetLuminance, 230 on odd rows and 227 on even rows.
  Color = Col == ucGroup ? group->second->color : SetLuminance(group->second->color, Row % 2 == 1 ? 230 : 227);
}

void TQUILUsersFrame::UsersTextColor(int32_t Col, int32_t Row, TColor& Color) {
  if (Row < 1)
    return;
  if (Col == ucGroup) {
    const auto user = FilteredUsers.find(fgUsers->GetCellID(ucName, Row));
    const auto group = user == FilteredUsers.end() ? Groups.end() : Groups.find(user->second->Group);
    // The Group text contrasts with the background that UsersCellColor gives that cell, white for
    // group 0. It is 0 when the user or group is not found.
    Color = group == Groups.end() ? 0 : ContrastTextColor(group->first == 0 ? 0xFFFFFF : group->second->color);
    return;
  }
  const QString nr = fgUsers->GetCells(ucNr, Row);
  // The other cells go by the Nr text: grey for inactive users (empty), a separate colour for
  // revoked users (X), and 0 otherwise.
  Color = nr.isEmpty() ? 0x808080 : nr == QLatin1String("X") ? 0x0000FF : 0;
}
