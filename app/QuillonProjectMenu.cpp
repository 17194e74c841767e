/*
 * Builds and runs the project drop-down. It has a general panel with the price options, the
 * category, an attribute tags menu and buttons for the editors, the icon and the cloud upload, and
 * a cloud panel listing the project's users with buttons to manage them and the cloud copy. Fill
 * loads everything from fProject, and fUpdating keeps the combo handlers from writing back what
 * Fill sets. Dialogs and cloud requests run the event loop, during which the frame can be deleted,
 * so each such call is bracketed by StartUpdate and StopUpdate or by the KeepOpenWhileRunning
 * guard, and followed by a QPointer check before the frame is touched. Changes reach the owner
 * through OnRequireUpdate with a number: 0 after settings or a refresh, 1 when the cloud state
 * changes, 2 for the category and 4 to edit the icon.
 */
#include "QuillonProjectMenu.h"

#include "CloudWindowRules.h"
#include "QuillonMerge.h"
#include "QuillonProjectEdit.h"
#include "base/Format.h"
#include "cloud/QuillonAddUser.h"
#include "cloud/QuillonCloud.h"
#include "controls/PageHelpers.h"
#include "controls/Dialogs.h"
#include "controls/DropDownFrameUnit.h"
#include "controls/MirelTransparentButton.h"
#include "controls/PlainText.h"
#include "graphics/IconLibrary.h"
#include "graphics/MirelFrmUtils.h"

#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace {

// Item data role holding the index of a list row's user in fUsers; the placeholder row carries
// none.
constexpr int UserRole = Qt::UserRole + 1;

// Section heading in a fixed 21-pixel light font on a light background.
QLabel* Header(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont font(QStringLiteral("Segoe UI Light"));
  font.setPixelSize(21);
  label->setFont(font);
  SetWindowColor(label, 0xF5F5F5);
  return label;
}

// The minimum width is the caption's text width plus 16 pixels, and the minimum height is 28.
TMiTransparentButton* MenuButton(const QString& caption, QWidget* parent, const QString& hint = {}) {
  auto* button = new TMiTransparentButton(parent);
  button->SetGlyphFontChar(QChar());
  button->SetCaption(caption);
  QFont font(QStringLiteral("Segoe UI Light"));
  font.setPixelSize(17);
  button->setFont(font);
  button->SetFontColor(0x4D3D3D);
  button->SetHotTrack(true);
  button->SetHotTrackFontColor(0xE2863E);
  SetWindowColor(button, 0xFFD5D5);
  button->setMinimumSize(QFontMetrics(font).horizontalAdvance(caption) + 16, 28);
  button->setToolTip(PlainHint(hint));  // "text~title": the balloon hint shows the title over the text
  return button;
}

// Returns an empty icon when the library has no image named Users.
QIcon UsersIcon() {
  TIconListLibrary& icons = GetIconListLibrary();
  const int index = icons.GetImageListIndex(QStringLiteral("Users"));
  if (index < 0)
    return {};
  return QIcon(QPixmap::fromImage(icons.SmallImageList().Image(index)));
}

// Keeps the drop-down open while an operation that runs the event loop (a question, a request) is under way, and
// lets it go when the returned guard ends, unless the frame was deleted meanwhile.
[[nodiscard]] auto KeepOpenWhileRunning(QWidget* frame) {
  // The guard must be kept in a variable; if discarded, it would end with the statement and
  // release the frame at once, which is why the function is nodiscard.
  StartDropDownFrameUpdate(frame);
  // The QPointer turns null when the frame is deleted, and the release is then skipped.
  return qScopeGuard([guarded = QPointer<QWidget>(frame)] {
    if (guarded)
      StopDropDownFrameUpdate(guarded);
  });
}

}  // namespace

// Value is the initial text and, only after Ok, the result; Cancel leaves it unchanged and returns
// false. The dialog has no parent and is centred on the active window.
bool ShowInputDialog(const QString& Caption, const QString& Prompt, bool Password, QString& Value) {
  QDialog dialog;
  dialog.setWindowTitle(Caption);
  dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
  auto* grid = new QGridLayout(&dialog);
  grid->setContentsMargins(8, 8, 8, 8);
  grid->addWidget(new QLabel(Prompt, &dialog), 0, 0);
  auto* edit = new QLineEdit(Value, &dialog);
  edit->setObjectName(QStringLiteral("edValue"));
  edit->setFixedWidth(ScaleForDpi(150));
  if (Password)
    edit->setEchoMode(QLineEdit::Password);
  grid->addWidget(edit, 0, 1);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  auto* ok = new QPushButton(QStringLiteral("Ok"), &dialog);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
  ok->setDefault(true);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  grid->addLayout(buttons, 1, 0, 1, 2);
  // With a fixed size constraint the window takes the layout's size hint.
  grid->setSizeConstraint(QLayout::SetFixedSize);
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  CentreOnActiveWindow(dialog);
  if (!ExecuteModal(dialog))
    return false;
  Value = edit->text();
  return true;
}

TProjectMenuFrame::TProjectMenuFrame(QWidget* Owner) : QFrame(Owner) {
  setObjectName(QStringLiteral("ProjectMenuFrame"));
  SetWindowColor(this, clWhite);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(5, 5, 5, 5);
  column->setSpacing(0);

  pnlGeneral = new QFrame(this);
  auto* general = new QGridLayout(pnlGeneral);
  general->setContentsMargins(0, 0, 0, 6);
  lbHeader = Header(QStringLiteral("Project "), pnlGeneral);
  general->addWidget(lbHeader, 0, 0, 1, 4);
  lbPriceOption = new QLabel(QStringLiteral("Display prices:"), pnlGeneral);
  cbPriceOption = new QComboBox(pnlGeneral);
  // The item order matches TQuillonPriceOption, whose value Fill and cbPriceOptionChange use as
  // the combo index.
  cbPriceOption->addItems({QStringLiteral("Display prices"), QStringLiteral("Display no prices")});
  lbPriceUsage = new QLabel(QStringLiteral("Task price options:"), pnlGeneral);
  cbPriceUsage = new QComboBox(pnlGeneral);
  // The item order matches TQuillonPriceUsage in the same way.
  cbPriceUsage->addItems({QStringLiteral("Default"), QStringLiteral("Read-only")});
  cbCategory = new QComboBox(pnlGeneral);
  // Editable so that a new category can be typed; each edit is stored through cbCategoryChange.
  cbCategory->setEditable(true);
  general->addWidget(lbPriceOption, 1, 0);
  general->addWidget(cbPriceOption, 1, 1);
  general->addWidget(lbPriceUsage, 2, 0);
  general->addWidget(cbPriceUsage, 2, 1);
  general->addWidget(new QLabel(QStringLiteral("Category"), pnlGeneral), 3, 0);
  general->addWidget(cbCategory, 3, 1);
  btnEditTasks = MenuButton(QStringLiteral("Edit tasks..."), pnlGeneral,
                            QStringLiteral("Add delete or modify the task list for this project.~Edit tasks"));
  btnMakeCloudProject = MenuButton(QStringLiteral("Make cloud"), pnlGeneral);
  btnEditIcon = MenuButton(QStringLiteral("Edit icon..."), pnlGeneral);
  btnTags = MenuButton(QStringLiteral("Attributes"), pnlGeneral);
  general->addWidget(btnEditTasks, 1, 2);
  general->addWidget(btnMakeCloudProject, 1, 3);
  general->addWidget(btnEditIcon, 2, 2);
  general->addWidget(btnTags, 2, 3);
  column->addWidget(pnlGeneral);

  pnlCloud = new QFrame(this);
  auto* cloud = new QGridLayout(pnlCloud);
  cloud->setContentsMargins(0, 0, 0, 0);
  auto* cloudHeader = new QHBoxLayout();
  cloudHeader->addWidget(Header(QStringLiteral("Cloud options"), pnlCloud), 1);
  lbError = new QLabel(pnlCloud);
  lbError->setObjectName(QStringLiteral("lbError"));
  lbError->setTextFormat(Qt::PlainText);  // what the service tells
  QPalette red = lbError->palette();
  red.setColor(QPalette::WindowText, Qt::red);
  lbError->setPalette(red);
  lbError->hide();
  cloudHeader->addWidget(lbError);
  cloud->addLayout(cloudHeader, 0, 0, 1, 3);
  cloud->addWidget(new QLabel(QStringLiteral("Users:"), pnlCloud), 1, 0);
  cloud->addWidget(new QLabel(QStringLiteral("Project users:"), pnlCloud), 1, 1);
  JvImageListBox1 = new QListWidget(pnlCloud);
  JvImageListBox1->setObjectName(QStringLiteral("JvImageListBox1"));
  JvImageListBox1->setStyleSheet(QStringLiteral("QListWidget { background: #F5F5F5; }"));
  // Room for five user rows of 17 pixels.
  JvImageListBox1->setMinimumHeight(17 * 5);
  JvImageListBox1->setMinimumWidth(ScaleForDpi(330));
  cloud->addWidget(JvImageListBox1, 2, 1, 6, 1);
  btnAddUser = MenuButton(QStringLiteral("Add user"), pnlCloud,
                          QStringLiteral("Users can be added to share this project with them.~Add user"));
  btnDeleteUser = MenuButton(QStringLiteral("Delete user"), pnlCloud, QStringLiteral("Delete users.~Delete user"));
  btnEditUser = MenuButton(QStringLiteral("Edit user"), pnlCloud);
  btnReset = MenuButton(QStringLiteral("Refresh"), pnlCloud);
  btnMakeOffline = MenuButton(QStringLiteral("Make offline"), pnlCloud);
  btnDeleteProject = MenuButton(QStringLiteral("Delete Project"), pnlCloud);
  // The user buttons fill column 0 and the cloud buttons fill column 2, from row 2 down, beside
  // the list that spans rows 2 to 7 of column 1.
  int row = 2;
  for (TMiTransparentButton* b : {btnAddUser, btnDeleteUser, btnEditUser})
    cloud->addWidget(b, row++, 0);
  row = 2;
  for (TMiTransparentButton* b : {btnReset, btnMakeOffline, btnDeleteProject})
    cloud->addWidget(b, row++, 2);
  column->addWidget(pnlCloud);
  column->addStretch();

  // The Add item and the separator are the menu's first two actions. AttributeItems skips exactly
  // these two, so they must stay first.
  pmTags = new QMenu(this);
  Addnewtag1 = pmTags->addAction(QStringLiteral("Add new tag..."));
  pmTags->addSeparator();

  btnEditTasks->OnClick = [this](TMiTransparentButton*) { btnEditTasksClick(); };
  btnEditIcon->OnClick = [this](TMiTransparentButton*) { btnEditIconClick(); };
  btnMakeCloudProject->OnClick = [this](TMiTransparentButton*) { btnMakeCloudProjectClick(); };
  // Opens the tags menu just below the button.
  btnTags->OnClick = [this](TMiTransparentButton* sender) {
    pmTags->popup(sender->mapToGlobal(QPoint(0, sender->height())));
  };
  btnMakeOffline->OnClick = [this](TMiTransparentButton*) { btnMakeOfflineClick(); };
  btnReset->OnClick = [this](TMiTransparentButton*) { btnResetClick(); };
  btnDeleteProject->OnClick = [this](TMiTransparentButton*) { btnDeleteProjectClick(); };
  btnDeleteUser->OnClick = [this](TMiTransparentButton*) { btnDeleteUserClick(); };
  btnAddUser->OnClick = [this](TMiTransparentButton*) { btnAddUserClick(); };
  btnEditUser->OnClick = [this](TMiTransparentButton*) { btnEditUserClick(); };
  connect(Addnewtag1, &QAction::triggered, this, [this] { Addnewtag1Click(); });
  // The menu reports every triggered action, including the Add item, which has its own handler, so
  // that item is skipped here.
  connect(pmTags, &QMenu::triggered, this, [this](QAction* item) {
    if (item != Addnewtag1)
      AttributeItemClick(item);
  });
  connect(cbPriceOption, &QComboBox::currentIndexChanged, this, [this] { cbPriceOptionChange(); });
  connect(cbPriceUsage, &QComboBox::currentIndexChanged, this, [this] { cbPriceUsageChange(); });
  // Fires on each keystroke, so the category is set and reported for every change.
  connect(cbCategory, &QComboBox::editTextChanged, this, [this] { cbCategoryChange(); });
  connect(JvImageListBox1, &QListWidget::itemSelectionChanged, this, [this] { UserSelectionChange(); });
  ScaleFormForDpi(this);
}

void TProjectMenuFrame::StartUpdate() {
  StartDropDownFrameUpdate(this);
}

void TProjectMenuFrame::StopUpdate() {
  StopDropDownFrameUpdate(this);
}

void TProjectMenuFrame::CloseDropDown() {
  CloseDropDownFrame(this);
}

// Nothing is reported when no handler is set.
void TProjectMenuFrame::RequireUpdate(int32_t EventType) {
  if (OnRequireUpdate)
    OnRequireUpdate(this, EventType);
}

void TProjectMenuFrame::Fill() {
  // Without a project only the cloud panel is hidden, and nothing else is refreshed.
  if (!fProject) {
    pnlCloud->hide();
    return;
  }
  const QPointer<TProjectMenuFrame> self(this);
  // Holds the drop-down open until Fill returns.
  const auto stop = KeepOpenWhileRunning(this);
  fUsers.Clear();
  // The combo setters run with fUpdating set, so their change handlers do not write the same
  // values back to the project.
  fUpdating = true;
  cbPriceOption->setCurrentIndex(static_cast<int>(fProject->CloudSettings().PriceOption()));
  cbPriceUsage->setCurrentIndex(static_cast<int>(fProject->CloudSettings().PriceUsage()));
  cbCategory->setEditText(fProject->Category());
  fUpdating = false;
  TQuillon* quillon = GetQuillon();
  // The cloud panel is shown only for a cloud project while a connection is allowed.
  // FillCloudOptions waits on the service, and the frame may be gone when it returns.
  if (fProject->GetCloud() && quillon->CloudConnectionAllowed()) {
    FillCloudOptions();
    if (!self)
      return;
  } else {
    // A local project keeps the settings controls enabled and offers Make cloud only when a
    // connection is allowed.
    pnlCloud->hide();
    for (QWidget* w : {static_cast<QWidget*>(cbPriceOption), static_cast<QWidget*>(cbPriceUsage),
                       static_cast<QWidget*>(lbPriceOption), static_cast<QWidget*>(lbPriceUsage),
                       static_cast<QWidget*>(btnEditTasks), static_cast<QWidget*>(btnEditIcon)})
      w->setEnabled(true);
    Addnewtag1->setEnabled(true);
    btnMakeCloudProject->setVisible(quillon->CloudConnectionAllowed());
  }
  // Runs after the Add item's enabled state is set, because FillAttributeItems uses that state to
  // enable the tags.
  FillAttributeItems();
  FitHeight();
}

// Shows the cloud panel with the user buttons disabled while the service is asked. The result of
// ListProjectUser chooses the state. Below 0, its code text is shown in lbError. Above 0, the list
// shows one "(unavailable)" row and stays disabled. At 0, the users are listed and this user's
// role is asked for.
void TProjectMenuFrame::FillCloudOptions() {
  btnEditTasks->setEnabled(false);
  btnMakeCloudProject->hide();
  pnlCloud->show();
  lbError->hide();
  JvImageListBox1->clear();
  JvImageListBox1->setEnabled(true);
  for (QWidget* w : {static_cast<QWidget*>(btnAddUser), static_cast<QWidget*>(btnDeleteUser),
                     static_cast<QWidget*>(btnEditUser), static_cast<QWidget*>(btnDeleteProject)})
    w->setEnabled(false);
  const int32_t id = fProject->dbID();
  const QPointer<TProjectMenuFrame> self(this);
  TQuillonCloudFacade cloud;
  const int32_t result = cloud.ListProjectUser(id, fUsers);
  if (!self)
    return;
  if (result == 0) {
    const int32_t role = cloud.ValidateUser(id);
    if (!self)
      return;
    // A negative role counts as 0, so a role of -2 gives 0. When the list request fails,
    // fProjectOption keeps the value from an earlier fill.
    fProjectOption = std::max(role, 0);
  }
  // The role decides which buttons and settings are offered, in the error cases too.
  const TProjectMenuRoleState roles = ProjectMenuRoleState(fProjectOption);
  if (result < 0) {
    lbError->setText(TQuillonCloudFacade::CodeStr(result));
    lbError->show();
  } else if (result > 0) {
    for (QWidget* w : {static_cast<QWidget*>(JvImageListBox1), static_cast<QWidget*>(btnAddUser),
                       static_cast<QWidget*>(btnDeleteProject), static_cast<QWidget*>(btnDeleteUser)})
      w->setEnabled(false);
    JvImageListBox1->addItem(new QListWidgetItem(UsersIcon(), QStringLiteral("(unavailable)")));
  } else {
    for (qsizetype i = 0; i < fUsers.Count(); ++i) {
      const TQuillonProjectUser* user = fUsers.GetUser(i);
      auto* item = new QListWidgetItem(UsersIcon(),
                                       ProjectUserLine(user->Name(), user->Email(), user->Options(), user->Invoicer()));
      // The row stores the user's index in fUsers, which SelectedUser maps back to the user.
      item->setData(UserRole, static_cast<int>(i));
      item->setSizeHint(QSize(0, 17));
      JvImageListBox1->addItem(item);
    }
    btnAddUser->setEnabled(roles.EditUsers);
    btnDeleteProject->setEnabled(roles.DeleteProject);
  }
  for (QWidget* w : {static_cast<QWidget*>(cbPriceOption), static_cast<QWidget*>(cbPriceUsage),
                     static_cast<QWidget*>(lbPriceOption), static_cast<QWidget*>(lbPriceUsage),
                     static_cast<QWidget*>(btnEditTasks), static_cast<QWidget*>(btnEditIcon)})
    w->setEnabled(roles.ProjectSettings);
  Addnewtag1->setEnabled(roles.AddTag);
  // Sets Delete user and Edit user for the current selection.
  UserSelectionChange();
}

// Rebuilds the tag items from the attributes of all projects and checks those this project has. An
// item is enabled when adding tags is allowed or the list carries an object for that attribute.
// Old items leave the menu and are freed later with deleteLater.
void TProjectMenuFrame::FillAttributeItems() {
  for (QAction* item : AttributeItems()) {
    pmTags->removeAction(item);
    item->deleteLater();
  }
  TStringList all;
  GetQuillon()->Projects().GetAllAttributes(all);
  TStringList own;
  fProject->GetAttributes(own);
  QStringList ownItems;
  for (qsizetype i = 0; i < own.Count(); ++i)
    ownItems << own[i];
  for (qsizetype i = 0; i < all.Count(); ++i)
    AddAttributeItem(all[i], ProjectHasAttribute(ownItems, all[i]),
                     Addnewtag1->isEnabled() || all.Objects(i) != nullptr);
}

// Relies on the Add item and the separator being the first two actions.
QList<QAction*> TProjectMenuFrame::AttributeItems() const {
  QList<QAction*> items = pmTags->actions();
  items.removeFirst();  // "Add new tag..."
  items.removeFirst();  // the separator
  return items;
}

void TProjectMenuFrame::AddAttributeItem(const QString& Caption, bool Checked, bool Enabled) {
  QAction* item = pmTags->addAction(Caption);
  item->setCheckable(true);
  item->setChecked(Checked);
  item->setEnabled(Enabled);
}

QAction* TProjectMenuFrame::FindAttributeItem(const QString& Caption) const {
  for (QAction* item : AttributeItems())
    if (item->text() == Caption)
      return item;
  return nullptr;
}

void TProjectMenuFrame::AttributeItemClick(QAction* /*Item*/) {
  // The action checks itself when triggered.
  UpdateAttributes();
}

// The drop-down is held open while the dialog runs, and a frame deleted meanwhile ends the call.
// Cancel changes nothing. An empty name, one containing ";" or one already in the menu adds no
// item, but the checked items are still written through UpdateAttributes.
void TProjectMenuFrame::Addnewtag1Click() {
  QString value;
  StartUpdate();
  const QPointer<TProjectMenuFrame> self(this);
  const bool ok = ShowInputDialog(QStringLiteral("Add attribute"), QStringLiteral("Enter attribute"), false, value);
  if (!self)
    return;
  StopUpdate();
  value = value.trimmed();
  if (!ok)
    return;
  if (!value.isEmpty() && !value.contains(u';') && !FindAttributeItem(value))
    AddAttributeItem(value, true, true);
  UpdateAttributes();
}

// MenuAttributesText builds the text from the project's current attributes and the menu items'
// captions and check marks. The text is written only when it differs, so an unchanged menu sends
// nothing. SetAttributes may run the event loop, hence the pointer check before StopUpdate.
void TProjectMenuFrame::UpdateAttributes() {
  if (!fProject)
    return;
  QStringList captions;
  std::vector<bool> checked;
  for (QAction* item : AttributeItems()) {
    captions << item->text();
    checked.push_back(item->isChecked());
  }
  TStringList own;
  fProject->GetAttributes(own);
  QStringList ownItems;
  for (qsizetype i = 0; i < own.Count(); ++i)
    ownItems << own[i];
  const QString text = MenuAttributesText(ownItems, captions, checked);
  if (text != fProject->Attributes()) {
    StartUpdate();
    const QPointer<TProjectMenuFrame> self(this);
    fProject->SetAttributes(text);
    if (self)
      StopUpdate();
  }
}

// Adds the size hints of the panels that are not hidden to the layout margins. isHidden is used
// because isVisible is false for every child while the drop-down itself is not shown.
void TProjectMenuFrame::FitHeight() {
  int height = layout()->contentsMargins().top() + layout()->contentsMargins().bottom();
  for (QFrame* panel : {pnlGeneral, pnlCloud})
    if (!panel->isHidden())
      height += panel->sizeHint().height();
  setFixedHeight(height);
}

// ---------------------------------------------------------------------------------------------------------------
// Project settings

void TProjectMenuFrame::cbPriceOptionChange() {
  // Ignored while Fill sets the combo, without a selection, or when the value already matches.
  // After the option is stored, the usage combo is checked too, and then the settings are sent.
  if (fUpdating || !fProject || cbPriceOption->currentIndex() < 0 ||
      cbPriceOption->currentIndex() == static_cast<int>(fProject->CloudSettings().PriceOption()))
    return;
  TQuillonCloudSettings settings = fProject->CloudSettings();
  settings.SetPriceOption(static_cast<TQuillonPriceOption>(cbPriceOption->currentIndex()));
  fProject->SetCloudSettings(settings);
  const QPointer<TProjectMenuFrame> self(this);
  cbPriceUsageChange();
  if (self)
    SendCloudSettings();
}

void TProjectMenuFrame::cbPriceUsageChange() {
  // Same checks as for the price option; a changed usage is stored and then sent.
  if (fUpdating || !fProject || cbPriceUsage->currentIndex() < 0 ||
      cbPriceUsage->currentIndex() == static_cast<int>(fProject->CloudSettings().PriceUsage()))
    return;
  TQuillonCloudSettings settings = fProject->CloudSettings();
  settings.SetPriceUsage(static_cast<TQuillonPriceUsage>(cbPriceUsage->currentIndex()));
  fProject->SetCloudSettings(settings);
  SendCloudSettings();
}

// A shared project's changed settings go to the service at once; then the window refreshes.
void TProjectMenuFrame::SendCloudSettings() {
  // Settings are sent only for a cloud project while a connection is allowed; a local project just
  // reports the change. A frame deleted during the request returns before reporting.
  if (fProject->GetCloud() && GetQuillon()->CloudConnectionAllowed()) {
    StartUpdate();
    const QPointer<TProjectMenuFrame> self(this);
    const int32_t result = TQuillonCloudFacade().SetProjectCloudSettings(*fProject);
    if (!self)
      return;
    StopUpdate();
    CheckCloudResult(this, result);
  }
  RequireUpdate(0);
}

void TProjectMenuFrame::cbCategoryChange() {
  // Skipped while Fill sets the text; each change is reported with 2.
  if (fUpdating || !fProject)
    return;
  fProject->SetCategory(cbCategory->currentText());
  RequireUpdate(2);
}

// An editor of the project runs while the menu holds its updates; the menu may be gone when it returns.
template <class Dialog>
void TProjectMenuFrame::RunProjectEditor() {
  // The dialog lives on the stack for the call. Its result is not used, since each editor stores
  // into the project itself on OK.
  if (!fProject)
    return;
  StartUpdate();
  const QPointer<TProjectMenuFrame> self(this);
  Dialog dialog;
  dialog.Execute(fProject);
  if (self)
    StopUpdate();
}

void TProjectMenuFrame::btnEditTasksClick() {
  RunProjectEditor<TProjectTaskEditDialog>();
}

void TProjectMenuFrame::btnAttributesClick() {
  RunProjectEditor<TProjectAttrEditDialog>();
}

void TProjectMenuFrame::btnEditIconClick() {
  // The drop-down closes before the owner is asked, with 4, to edit the icon.
  CloseDropDown();
  RequireUpdate(4);
}

// ---------------------------------------------------------------------------------------------------------------
// Users

TQuillonProjectUser* TProjectMenuFrame::SelectedUser() const {
  // Returns no user when nothing is selected, for the "(unavailable)" row without user data, or
  // for an index beyond fUsers after a refill.
  const QListWidgetItem* item = JvImageListBox1->currentItem();
  if (!item || !item->isSelected() || !item->data(UserRole).isValid())
    return nullptr;
  const int index = item->data(UserRole).toInt();
  return index < fUsers.Count() ? fUsers.GetUser(index) : nullptr;
}

void TProjectMenuFrame::UserSelectionChange() {
  const TQuillonProjectUser* user = SelectedUser();
  // A user whose Options is 1 is never offered for delete or edit. The others are offered only
  // when the role allows editing users, and Edit follows the state of Delete.
  const bool other = user && user->Options() != 1;
  btnDeleteUser->setEnabled(other && ProjectMenuRoleState(fProjectOption).EditUsers);
  btnEditUser->setEnabled(btnDeleteUser->isEnabled());
}

// The add form may return several addresses separated by ";". Each is trimmed, empty parts are
// skipped, and each is added with the same level and settings. A negative result is shown and
// stops the rest, while results above 0 let the loop go on. The list is refilled afterwards in
// either case.
void TProjectMenuFrame::btnAddUserClick() {
  TQuillon* quillon = GetQuillon();
  if (!fProject || !quillon->CloudConnectionAllowed())
    return;
  const QPointer<TProjectMenuFrame> self(this);
  const auto stop = KeepOpenWhileRunning(this);
  QString emails, settings;
  int32_t level = 0;
  if (!ShowAddUserForm(fProject->Name(), fProject->dbID(), emails, level, settings) || !self)
    return;
  TQuillonCloudFacade cloud;
  for (const QString& part : emails.split(u';')) {
    const QString email = part.trimmed();
    if (email.isEmpty())
      continue;
    const int32_t result =
        cloud.AddProjectUser(fProject->dbID(), email, level, settings, quillon->InformProjectUsers());
    if (!self)
      return;
    if (result < 0) {
      ShowMessage(TQuillonCloudFacade::CodeStr(result), this);
      break;
    }
  }
  Fill();
}

// The selected user of a shared project while connected; without a selection the user is asked to choose one.
const TQuillonProjectUser* TProjectMenuFrame::UserToChange() {
  if (!fProject || !GetQuillon()->CloudConnectionAllowed())
    return nullptr;
  const TQuillonProjectUser* user = SelectedUser();
  if (!user)
    ShowMessage(QStringLiteral("Please select a user first."), this);
  return user;
}

void TProjectMenuFrame::btnEditUserClick() {
  const TQuillonProjectUser* user = UserToChange();
  if (!user)
    return;
  // Email, level and settings are copied before the form runs, since the user points into fUsers,
  // which Fill clears.
  const QString email = user->Email();
  int32_t level = user->Options();
  QString settings = user->CloudSettings();
  const QPointer<TProjectMenuFrame> self(this);
  const auto stop = KeepOpenWhileRunning(this);
  if (!ShowEditUserForm(fProject->Name(), fProject->dbID(), email, level, settings) || !self)
    return;
  const int32_t result = TQuillonCloudFacade().EditProjectUser(fProject->dbID(), email, level, settings,
                                                               GetQuillon()->InformProjectUsers());
  if (!self)
    return;
  // Any non-zero result is shown as its code text; only success refills the list.
  if (result != 0)
    ShowMessage(TQuillonCloudFacade::CodeStr(result), this);
  else
    Fill();
}

void TProjectMenuFrame::btnDeleteUserClick() {
  const TQuillonProjectUser* user = UserToChange();
  if (!user)
    return;
  // The user points into fUsers, so the address is copied before the question runs the event loop.
  const QString email = user->Email();
  const QPointer<TProjectMenuFrame> self(this);
  const auto stop = KeepOpenWhileRunning(this);
  if (MessageDlg(Format(QStringLiteral("Are you sure to remove user \"%s\" (%s) from this project?"),
                        {user->Name(), email}),
                 TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel}, this) != TModalResult::mrOk)
    return;
  const int32_t result = TQuillonCloudFacade().DeleteProjectUser(fProject->dbID(), email);
  if (!self)
    return;
  if (result != 0)
    ShowMessage(TQuillonCloudFacade::CodeStr(result), this);
  else
    Fill();
}

// ---------------------------------------------------------------------------------------------------------------
// Cloud state

void TProjectMenuFrame::btnMakeCloudProjectClick() {
  // Acts only on a project not yet in the cloud. The project pointer is kept in a local so it can
  // still be used if the frame is deleted while the question or a request runs.
  if (!fProject || fProject->GetCloud())
    return;
  TQuillonProject* project = fProject;
  const QPointer<TProjectMenuFrame> self(this);
  const auto stop = KeepOpenWhileRunning(this);
  if (MessageDlg(Format(QStringLiteral("Are you sure to add project \"%s\" to the cloud?"), {project->Name()}),
                 TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}, this) != TModalResult::mrYes)
    return;
  TQuillonCloudFacade cloud;
  TQuillonCloudNameList cloudNames;
  if (cloud.ListProjectNames(cloudNames) != 0) {
    ShowMessage(QStringLiteral("Getting project list failed..."), self);
    return;
  }
  // The taken names are all cloud project names and the other local projects' names, compared
  // without case, with duplicates ignored. The loop asks for a new name until it is free or Cancel
  // ends the call, so "Alpha" is refused against a cloud "alpha".
  TStringList taken;
  taken.SetCaseSensitive(false);
  taken.SetDuplicates(TDuplicates::dupIgnore);
  taken.SetSorted(true);
  for (const TQuillonCloudName& name : cloudNames)
    taken.Add(name.Name);
  const TQuillonProjectList& projects = GetQuillon()->Projects();
  for (qsizetype i = 0; i < projects.Count(); ++i)
    if (projects.GetProject(i) != project)
      taken.Add(projects.GetProject(i)->Name());
  QString name = project->Name();
  while (taken.IndexOf(name) >= 0) {
    if (!InputQuery(Format(QStringLiteral("Cloud project with name \"%s\" already exists"), {name}),
                    QStringLiteral("Enter new project name:"), name, self))
      return;
  }
  // The project keeps its name until the service has made it: a refused project stays as it was.
  int32_t id = 0;
  // A returned id of 0 or below counts as a failure, like a non-zero result.
  if (cloud.AddProject(name, project->Color(), nullptr, id) != 0 || id <= 0) {
    ShowMessage(QStringLiteral("Error adding project to cloud"), self);
    return;
  }
  // Only now does the project take the accepted name, its new id and a full synchronization.
  if (name != project->Name())
    project->ChangeName(name);
  project->SetdbID(id);
  project->Synchronize(TQuillonSyncMode::smFull);
  if (!self)
    return;
  // The cloud state is reported and the drop-down closed before the success message is shown.
  RequireUpdate(1);
  CloseDropDown();
  ShowMessage(Format(QStringLiteral("Project \"%s\" added sucessfully to the cloud "), {project->Name()}), this);
}

// Refresh is disabled first. The panel is hidden and the frame resized only when the project went
// offline and a handler is set to report it.
void TProjectMenuFrame::btnMakeOfflineClick() {
  if (!fProject)
    return;
  btnReset->setEnabled(false);
  if (fProject->MakeOffline() && OnRequireUpdate) {
    RequireUpdate(1);
    pnlCloud->hide();
    FitHeight();
  }
}

// Runs a full synchronization of the project while the drop-down is held open, then reports with
// 0.
void TProjectMenuFrame::btnResetClick() {
  if (!fProject)
    return;
  btnReset->setEnabled(false);
  StartUpdate();
  const QPointer<TProjectMenuFrame> self(this);
  fProject->Synchronize(TQuillonSyncMode::smFull);
  if (!self)
    return;
  StopUpdate();
  RequireUpdate(0);
}

// The name is read before deletion for the messages. The local copy of the project stays, and only
// the cloud panel is hidden.
void TProjectMenuFrame::btnDeleteProjectClick() {
  if (!fProject)
    return;
  TQuillonProject* project = fProject;
  btnReset->setEnabled(false);
  const QPointer<TProjectMenuFrame> self(this);
  const auto stop = KeepOpenWhileRunning(this);
  if (MessageDlg(Format(QStringLiteral("Are you sure to delete project \"%s\" from the cloud and all its data (cannot "
                                       "be undone)?"),
                        {project->Name()}),
                 TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}, this) != TModalResult::mrYes)
    return;
  const QString name = project->Name();
  if (!project->DeleteFromCloud()) {
    ShowMessage(Format(QStringLiteral("Could not remove project \"%s\" from the cloud..."), {name}), self);
    return;
  }
  if (!self)
    return;
  RequireUpdate(1);
  pnlCloud->hide();
  FitHeight();
  ShowMessage(Format(QStringLiteral("Project \"%s\" removed sucessfully from the cloud and the local copy project is "
                                    "kept"),
                     {name}),
              this);
}
