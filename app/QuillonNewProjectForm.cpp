/*
 * Runs the new-project dialog: a name, a choice among a local project, a new cloud project and a
 * link to an existing cloud project, and an optional grid of users for a new cloud project. When
 * the cloud is enabled, Execute starts an asynchronous listing of cloud projects and users.
 * ListingDone then fills the combo and the user grid and applies the choice remembered in the
 * registry; a QPointer keeps a late callback from touching a destroyed dialog. Button1Click stores
 * the choice and creates a new cloud project through the cloud facade before accepting. Execute
 * hands back a name and ID only when the result is nprOK. AddNewProject then adds that project to
 * the model.
 */
#include "QuillonNewProjectForm.h"

#include "CloudWindowRules.h"
#include "EventWatcher.h"
#include "QuillonMerge.h"
#include "cloud/JSON.h"
#include "controls/Dialogs.h"
#include "controls/MirelFrmUtilsWidgets.h"
#include "graphics/MirelFrmUtils.h"
#include "grid/FloatGrid.h"
#include "model/QuillonUnit.h"
#include "platform/Registry.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

const QString RegistryKey = QStringLiteral("\\Software\\Mirel\\Quillon");
const QString RegistryValue = QStringLiteral("AddProject");
const QString Label18Caption = QStringLiteral("Connect to Quillon Cloud to share projects...");
// Item data role holding a pointer to a TQuillonProjectInfo owned by fProjects.
constexpr int ProjectInfoRole = Qt::UserRole + 1;

// Gives nullptr when the item has no data under that role, since an invalid QVariant yields a null
// void*.
const TQuillonProjectInfo* ItemInfo(const QModelIndex& index) {
  return static_cast<const TQuillonProjectInfo*>(index.data(ProjectInfoRole).value<void*>());
}

// The cloud projects' entries: a bar of the project's colour at the left, the name, and "(empty)" in grey after
// the name of a project without activities.
class TCloudProjectDelegate : public QStyledItemDelegate {
public:
  explicit TCloudProjectDelegate(QComboBox* combo) : QStyledItemDelegate(combo), fCombo(combo) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QColor background = fCombo->palette().color(QPalette::Base);
    // The unselected background comes from the combo's own palette rather than from the option's.
    const bool selected = option.state & QStyle::State_Selected;
    painter->fillRect(option.rect, selected ? option.palette.color(QPalette::Highlight) : background);
    const TQuillonProjectInfo* info = ItemInfo(index);
    // An 8-pixel colour bar; without project info it is painted in the background colour and so
    // disappears.
    painter->fillRect(QRect(option.rect.left(), option.rect.top(), ScaleForDpi(8), option.rect.height()),
                      info ? ToQColor(info->Color) : background);
    const QString text = index.data(Qt::DisplayRole).toString();
    QRect textRect = option.rect.adjusted(ScaleForDpi(10), 0, 0, 0);
    painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, text);
    // The marker is placed 15 scaled pixels past the measured width of the name, which already
    // carries the '*' that ListingDone adds for these projects.
    if (info && info->SyncCode == -1) {
      textRect.setLeft(textRect.left() + option.fontMetrics.horizontalAdvance(text) + ScaleForDpi(15));
      painter->setPen(ToQColor(0x808080));
      painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("(empty)"));
    }
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Rows are at least 18 scaled pixels high, whatever the style suggests.
    size.setHeight(std::max(size.height(), ScaleForDpi(18)));
    return size;
  }

private:
  // The delegate is parented to this combo, so it is freed along with it.
  QComboBox* fCombo;
};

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
      Button2(new QPushButton(QStringLiteral("Cancel"), this)),
      pnlUsers(new QWidget(this)),
      fgUsers(new TFloatGrid(pnlUsers)),
      BitBtn1(new QPushButton(QStringLiteral("Users"), this)) {
  setWindowTitle(QStringLiteral("New project"));
  edProjectName->setPlaceholderText(QStringLiteral("Enter project name here"));
  edRemoteProjectName->setPlaceholderText(QStringLiteral("Enter cloud project name here..."));
  rbLocalProject->setChecked(true);
  Button1->setDefault(true);
  // OK stays disabled until the name field has text or a linked cloud project is chosen.
  Button1->setEnabled(false);
  BitBtn1->setEnabled(false);
  BitBtn1->setToolTip(QStringLiteral("Shows the advanced project user selection"));
  cbCloudProjects->setItemDelegate(new TCloudProjectDelegate(cbCloudProjects));

  auto* outer = new QHBoxLayout(this);
  // A fixed-size constraint makes the dialog grow and shrink as ShowUsers shows and hides the
  // users panel.
  outer->setSizeConstraint(QLayout::SetFixedSize);
  auto* left = new QWidget(this);
  auto* grid = new QGridLayout(left);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->addWidget(new QLabel(QStringLiteral("Project name:"), left), 0, 0);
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
  buttons->addWidget(BitBtn1);
  buttons->addStretch();
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  grid->addLayout(buttons, 5, 0, 1, 2);
  outer->addWidget(left);

  auto* users = new QVBoxLayout(pnlUsers);
  users->setContentsMargins(ScaleForDpi(10), 0, 0, 0);
  users->addWidget(new QLabel(QStringLiteral("Select project users:"), pnlUsers));
  users->addWidget(fgUsers, 1);
  outer->addWidget(pnlUsers);
  pnlUsers->hide();

  TFloatGrid* g = fgUsers;
  g->SetFormatType(TFormatType::ftColumn);
  g->SetColCount(6);
  g->SetRowCount(1);
  g->SetFixedRows(1);
  g->SetFixedCols(0);
  g->SetDefaultRowHeight(ScaleForDpi(18));
  TStringList names, formats, titles;
  for (const char* s : {"Select", "Name", "Rights", "Prices", "Invoicer", "Inform"})
    names.Add(QString::fromLatin1(s));
  for (const char* s : {"b", "$", "[Read Only,Read-Write,Personal,Restricted,Moderator]", "[Default,Read Only,Hide]",
                        "b", "b"})
    formats.Add(QString::fromLatin1(s));
  for (const char* s : {"", "Name", "Rights", "Prices", "Invoicer", "Inform"})
    titles.Add(QString::fromLatin1(s));
  g->SetValueNames(names);
  g->SetFormats(formats);
  g->SetColumnHeaders(titles);
  const int widths[] = {20, 140, 90, 80, 55, 50};
  for (int c = 0; c < 6; ++c)
    g->SetColWidths(c, ScaleForDpi(widths[c]));
  g->SetScrollBars(TScrollStyle::ssNone);
  g->SetMayEdit(true);
  g->Loaded();
  // The minimum width is the column widths plus one pixel per column plus 4: unscaled, 4 + 435 + 6
  // = 445, which fits the grid without scroll bars.
  int width = 4;
  for (int w : widths)
    width += ScaleForDpi(w) + 1;
  g->setMinimumSize(width, ScaleForDpi(150));
  ScaleFormForDpi(this);

  // The remembered choice (0 local, 1 new cloud, 2 link), as written by Button1Click, is applied
  // in ListingDone.
  TRegistry registry(RegistryKey);
  if (registry.ValueExists(RegistryValue))
    fDefaultSetting = registry.ReadInteger(RegistryValue);

  connect(edProjectName, &QLineEdit::textChanged, this, [this] { edProjectNameChange(); });
  connect(edProjectName, &QLineEdit::textEdited, this, [this] { edProjectNameEdited(); });
  connect(edRemoteProjectName, &QLineEdit::textEdited, this, [this] { edRemoteProjectNameEdited(); });
  // Giving focus to the cloud name field selects the new-cloud option, but only while the field is
  // enabled.
  new TEventWatcher(edRemoteProjectName, QEvent::FocusIn, [this] {
    if (edRemoteProjectName->isEnabled())
      rbNewCloudProjectClick();
  });
  connect(rbLocalProject, &QRadioButton::clicked, this, [this] { rbLocalProjectClick(); });
  connect(rbNewCloudProject, &QRadioButton::clicked, this, [this] { rbNewCloudProjectClick(); });
  connect(rbLinkCloudProject, &QRadioButton::clicked, this, [this] { rbLinkCloudProjectClick(); });
  // currentTextChanged also fires on clear() and setCurrentIndex(-1) in ListingDone; the guard
  // reacts only while the user works the combo or the link option is already on.
  connect(cbCloudProjects, &QComboBox::currentTextChanged, this, [this] {
    if (cbCloudProjects->hasFocus() || rbLinkCloudProject->hasFocus() || rbLinkCloudProject->isChecked())
      rbLinkCloudProjectClick();
  });
  // Asking to register ends the dialog with its own result; Execute reads fResult after the modal
  // run, so the caller receives nprRegisterCloud.
  connect(Label18, &QLabel::linkActivated, this, [this] {
    fResult = TNewProjectResult::nprRegisterCloud;
    reject();
  });
  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

TNewProjectForm::~TNewProjectForm() = default;

void TNewProjectForm::SetCloudChoicesEnabled(bool Enabled) {
  for (QWidget* control : {static_cast<QWidget*>(rbNewCloudProject), static_cast<QWidget*>(edRemoteProjectName),
                           static_cast<QWidget*>(rbLinkCloudProject), static_cast<QWidget*>(cbCloudProjects)})
    control->setEnabled(Enabled);
}

TNewProjectResult TNewProjectForm::Execute(QString& ProjectName, int32_t& ProjectID, bool EnableCloud) {
  ShowUsers(false);
  // Without registration the label loses its link and is disabled.
  if (!RegisterCloudAvailable)
    Label18->setText(Label18Caption);
  Label18->setEnabled(RegisterCloudAvailable);
  fResult = TNewProjectResult::nprCancel;
  if (!EnableCloud) {
    SetCloudChoicesEnabled(false);
    Label18->show();
  } else {
    cbCloudProjects->clear();
    Label18->hide();
    // The link option and the combo stay disabled until a listing succeeds; the new-cloud option
    // remains usable meanwhile.
    rbLinkCloudProject->setEnabled(false);
    cbCloudProjects->setEnabled(false);
    const QPointer<TNewProjectForm> self(this);
    const bool queued = TQuillonCloudListProjectsAndUsers::Start(this, [self](TQuillonCloudListProjectsAndUsers& Job) {
      if (self)
        self->ListingDone(Job.Response(), Job.ExtractProjects(), Job.Users());
    });
    // When the job cannot be started, the dialog is handled as if the listing had failed.
    if (!queued)
      ListingDone(-1, nullptr, {});
  }
  CentreOnActiveWindow(*this);
  // The return value is not needed: only Button1Click sets nprOK, and every other way out leaves
  // nprCancel or nprRegisterCloud.
  ExecuteModal(*this);
  // The outputs are cleared on every outcome and filled only on success.
  ProjectName.clear();
  ProjectID = 0;
  if (fResult == TNewProjectResult::nprOK) {
    ProjectName = fProjectName;
    ProjectID = fProjectID;
  }
  return fResult;
}

void TNewProjectForm::ListingDone(int32_t Response, std::unique_ptr<TQuillonProjectInfoList> Projects,
                                  const TQuillonCloudNameList& Users) {
  // A nonzero response or a missing list counts as failure: the cloud choices are disabled and the
  // register link is shown.
  if (Response != 0 || !Projects) {
    SetCloudChoicesEnabled(false);
    Label18->show();
    return;
  }
  fListed = true;
  fProjects = std::move(Projects);
  fCloudNames.clear();
  const TQuillonProjectList& local = GetQuillon()->Projects();
  // The loop runs backwards so Delete(i) never shifts an entry not yet visited. fCloudNames keeps
  // every cloud name, so the duplicate check also covers projects already linked here, while those
  // projects leave the combo. Example: of three cloud projects, one already local, all three names
  // are kept and two are listed.
  for (qsizetype i = fProjects->Count() - 1; i >= 0; --i) {
    fCloudNames << fProjects->Items(i)->Name;
    if (local.GetByID(fProjects->Items(i)->dbID))
      fProjects->Delete(i);
  }
  cbCloudProjects->clear();
  for (qsizetype i = 0; i < fProjects->Count(); ++i) {
    TQuillonProjectInfo* info = fProjects->Items(i);
    // Combo index i matches fProjects index i because the combo was cleared just before.
    cbCloudProjects->addItem(info->SyncCode == -1 ? info->Name + u'*' : info->Name);
    cbCloudProjects->setItemData(static_cast<int>(i), QVariant::fromValue(static_cast<void*>(info)), ProjectInfoRole);
  }
  // No entry is preselected, so ChosenCloudProject gives nullptr until the user picks or types
  // one.
  cbCloudProjects->setCurrentIndex(-1);
  rbLinkCloudProject->setEnabled(true);
  cbCloudProjects->setEnabled(true);
  Label18->hide();
  // Past 20 entries the combo becomes editable so a name can be typed; ChosenCloudProject then
  // needs an exact match with an entry's text.
  cbCloudProjects->setEditable(fProjects->Count() > 20);
  switch (fDefaultSetting) {
    case 1:
      rbNewCloudProject->setChecked(true);
      edRemoteProjectName->setFocus();
      rbNewCloudProjectClick();
      break;
    case 2:
      if (rbLinkCloudProject->isEnabled()) {
        rbLinkCloudProject->setChecked(true);
        rbLinkCloudProjectClick();
        cbCloudProjects->setFocus();
      }
      break;
    default:
      rbLocalProject->setChecked(true);
      break;
  }
  fUsers = Users;
  // Row 0 is the header, so user i sits in row i+1; Rights and Prices start at 0.
  fgUsers->SetRowCount(static_cast<int32_t>(fUsers.size()) + 1);
  for (size_t i = 0; i < fUsers.size(); ++i) {
    const auto row = static_cast<int32_t>(i + 1);
    fgUsers->SetValueAsString(QStringLiteral("Name"), row, fUsers[i].Name);
    fgUsers->SetValueAsInteger(QStringLiteral("Rights"), row, 0);
    fgUsers->SetValueAsInteger(QStringLiteral("Prices"), row, 0);
  }
}

void TNewProjectForm::ShowUsers(bool Show) {
  pnlUsers->setVisible(Show);
  // With the fixed-size constraint this resizes the dialog to fit the panel being shown or hidden.
  adjustSize();
}

void TNewProjectForm::rbLocalProjectClick() {
  edProjectName->setEnabled(true);
  ShowUsers(false);
}

void TNewProjectForm::rbNewCloudProjectClick() {
  rbNewCloudProject->setChecked(true);
  ShowUsers(false);
  edProjectName->setEnabled(false);
  // For a new cloud project the local name is locked and copied from the cloud name.
  edProjectName->setText(edRemoteProjectName->text());
}

const TQuillonProjectInfo* TNewProjectForm::ChosenCloudProject() const {
  // The current text is used rather than the current index, so text typed into the editable combo
  // also selects an entry; empty text or no match gives nullptr.
  const int index = cbCloudProjects->findText(cbCloudProjects->currentText(), Qt::MatchExactly);
  if (index < 0 || cbCloudProjects->currentText().isEmpty())
    return nullptr;
  return static_cast<const TQuillonProjectInfo*>(cbCloudProjects->itemData(index, ProjectInfoRole).value<void*>());
}

void TNewProjectForm::rbLinkCloudProjectClick() {
  // Does nothing while linking is unavailable, such as before a successful listing.
  if (!rbLinkCloudProject->isEnabled())
    return;
  rbLinkCloudProject->setChecked(true);
  edProjectName->setEnabled(false);
  ShowUsers(false);
  if (const TQuillonProjectInfo* info = ChosenCloudProject()) {
    // The name is taken from the project info, so the combo's '*' marker does not reach it.
    edProjectName->setText(info->Name);
    Button1->setEnabled(true);
  } else {
    Button1->setEnabled(false);
  }
}

void TNewProjectForm::edProjectNameChange() {
  // textChanged also fires for setText calls, so the name copies made by the other handlers update
  // OK as well.
  Button1->setEnabled(!edProjectName->text().isEmpty());
}

void TNewProjectForm::edProjectNameEdited() {
  fNameTyped = true;
  // The two name fields copy each other until the other one has been typed into: after typing
  // "Alpha" as the name the cloud name shows "Alpha", unless it was already edited by hand.
  if (!fRemoteTyped)
    edRemoteProjectName->setText(edProjectName->text());
}

void TNewProjectForm::edRemoteProjectNameEdited() {
  rbNewCloudProject->setChecked(true);
  // The Users button becomes usable only when the listing returned users.
  BitBtn1->setEnabled(!fUsers.empty());
  fRemoteTyped = true;
  if (!fNameTyped)
    edProjectName->setText(edRemoteProjectName->text());
  Button1->setEnabled(!edProjectName->text().isEmpty());
}

void TNewProjectForm::BitBtn1Click() {
  ShowUsers(true);
}

int32_t TNewProjectForm::Choice() const {
  if (rbNewCloudProject->isChecked())
    return 1;
  if (rbLinkCloudProject->isChecked())
    return 2;
  return 0;
}

void TNewProjectForm::Button1Click() {
  // The choice is stored before validation, so it is remembered even when creation fails and the
  // dialog stays open.
  fDefaultSetting = Choice();
  TRegistry registry(RegistryKey);
  registry.WriteInteger(RegistryValue, fDefaultSetting);
  registry.Sync();
  fProjectName = edProjectName->text();
  switch (fDefaultSetting) {
    case 0:
      fProjectID = 0;
      break;
    case 1: {
      const QString remote = edRemoteProjectName->text();
      // Compared case-insensitively against every listed cloud name; before a successful listing
      // no check is made.
      if (fListed && fCloudNames.contains(remote, Qt::CaseInsensitive)) {
        ShowMessage(QStringLiteral("Remote project name already exist"), this);
        edRemoteProjectName->setFocus();
        return;
      }
      std::vector<TNewProjectUserRow> rows;
      for (size_t i = 0; i < fUsers.size(); ++i) {
        const auto r = static_cast<int32_t>(i + 1);
        // Only the rows whose Select box is set become users of the new project.
        if (r < fgUsers->RowCount() && fgUsers->GetValueAsBool(QStringLiteral("Select"), r))
          rows.push_back({fUsers[i].ID, fgUsers->GetValueAsInteger(QStringLiteral("Rights"), r),
                          fgUsers->GetValueAsInteger(QStringLiteral("Prices"), r),
                          fgUsers->GetValueAsBool(QStringLiteral("Invoicer"), r),
                          fgUsers->GetValueAsBool(QStringLiteral("Inform"), r)});
      }
      TJSON users;
      NewProjectUsersToJSON(rows, users);
      int32_t id = 0;
      const QPointer<TNewProjectForm> self(this);
      const int32_t result = TQuillonCloudFacade().AddProject(
          remote, GetQuillon()->Projects().NextProjectColor(), rows.empty() ? nullptr : &users, id);
      // The dialog may be gone when the call returns, and then nothing more of it is touched.
      if (!self)
        return;
      if (result < 0 || id <= 0) {
        // When the call succeeded but gave no positive ID, the message is built from code -1.
        ShowMessage(QStringLiteral("Remote project name could not be created: ") +
                        TQuillonCloudFacade::CodeStr(result < 0 ? result : -1),
                    this);
        edRemoteProjectName->setFocus();
        return;
      }
      fProjectID = id;
      break;
    }
    default: {
      const TQuillonProjectInfo* info = ChosenCloudProject();
      // A link choice without an exactly matching entry leaves the dialog open without a message.
      if (!info)
        return;
      fProjectID = info->dbID;
      break;
    }
  }
  // The only place that sets nprOK.
  fResult = TNewProjectResult::nprOK;
  accept();
}

TNewProjectResult ShowNewProjectForm(QString& ProjectName, int32_t& ProjectID, bool EnableCloud,
                                     bool RegisterCloudAvailable) {
  TNewProjectForm dialog;
  dialog.RegisterCloudAvailable = RegisterCloudAvailable;
  // The dialog is registered only for the duration of Execute and unregistered before it is
  // destroyed on return.
  RegisterCloudForm(&dialog);
  const TNewProjectResult result = dialog.Execute(ProjectName, ProjectID, EnableCloud);
  UnregisterCloudForm(&dialog);
  return result;
}

TQuillonProject* AddNewProject(const QString& Name, int32_t ProjectID) {
  TQuillon* quillon = GetQuillon();
  TQuillonProject* project = quillon->Projects().Add();
  project->SetUniqueName(Name);
  project->SetdbID(ProjectID);
  // A positive ID means a cloud project, which gets a full synchronization at once; a local
  // project keeps ID 0.
  if (ProjectID > 0)
    project->Synchronize(TQuillonSyncMode::smFull);
  quillon->ReSyncButtons();
  return project;
}
