// The project page: the selected project's header and notes, the controls its role allows, and the project
// commands (add, delete, archive, switch in the past, picture, copy, move, merge, export and import).

#include "quillonMainFormUnit.h"
#include "QuillonWebViews.h"

#include "EventWatcher.h"
#include "QuillonMerge.h"
#include "QuillonListBox.h"
#include "QuillonMoveActivities.h"
#include "QuillonNewProjectForm.h"
#include "QuillonProjectMenu.h"
#include "QuilImport.h"
#include "SelectTimeForm.h"
#include "base/Format.h"
#include "base/ShownText.h"
#include "base/SysUtils.h"
#include "controls/PageHelpers.h"
#include "controls/PlainText.h"
#include "controls/PlainTextEdit.h"
#include "controls/ProgressWindow.h"
#include "controls/AeroPanel.h"
#include "controls/BevelCombo.h"
#include "controls/ColorPickerButton.h"
#include "controls/Dialogs.h"
#include "controls/DropDownFrameUnit.h"
#include "controls/MirelTransparentButton.h"
#include "graphics/MirelFrmUtils.h"
#include "grid/FloatGrid.h"
#include "model/QuillonActivityKeys.h"
#include "model/QuillonClients.h"
#include "model/QuillonUnit.h"
#include "reports/QuillonClientsFrameUnit.h"
#include "treefile/TreeFiler.h"

#include <QAction>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// The placeholder is real text in the memo, not a Qt placeholder. mmProjectChange, mmProjectEnter
// and mmProjectExit compare the memo's text with it to tell when there are no notes.
const QString NotesPlaceholder = QStringLiteral("[place your notes here]");
constexpr int ProjectHeaderHeight = 64;
// Also sizes the tool buttons, which are 4 pixels lower than the bar.
constexpr int ActivityBarHeight = 32;
constexpr TColor ToolbarTextColor = 0x4D3D3D;

TMiTransparentButton* ToolButton(QWidget* parent, const QString& name, char16_t glyph, const QString& caption,
                                 const QString& hint) {
  auto* button = new TMiTransparentButton(parent);
  button->setObjectName(name);
  QFont glyphFont(IconFontFamily());
  glyphFont.setPixelSize(14);
  button->SetGlyphFont(glyphFont);
  button->SetGlyphFontChar(QChar(glyph));
  button->SetGlyphFontColor(ToolbarTextColor);
  button->SetTextAlign(TTextAlign::ttaLeft);
  button->SetCaption(caption);
  QFont font(QStringLiteral("Segoe UI"));
  font.setPixelSize(13);
  button->setFont(font);
  button->SetFontColor(ToolbarTextColor);
  button->SetHotTrack(true);
  button->SetHotTrackFontColor(0xE2863E);
  // A button with no caption is 28 pixels wide. Otherwise it is the caption's advance plus 36 for
  // the glyph and the margins; a caption 40 pixels wide gives 76. The minimum width is pinned to
  // this so the layout cannot squeeze the button.
  button->resize(caption.isEmpty() ? 28 : QFontMetrics(font).horizontalAdvance(caption) + 36, ActivityBarHeight - 4);
  button->setMinimumWidth(button->width());
  button->setToolTip(PlainHint(hint));  // "text~title": the balloon hint shows the title over the text
  return button;
}

// The combo's entries 30 pixels high.
class TClientItemDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Only the height is forced, to 30 scaled for the screen; the width stays as the base delegate
    // computes it.
    size.setHeight(ScaleForDpi(30));
    return size;
  }
};

// A label that reports clicks (the project picture).
class TClickLabel : public QLabel {
public:
  using QLabel::QLabel;
  std::function<void()> OnClick;

protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    QLabel::mouseReleaseEvent(event);
    // The callback fires only while the label is enabled. So when ApplyProjectControls disables
    // ImgProject, clicking no longer opens the picture dialog.
    if (OnClick && isEnabled())
      OnClick();
  }
};

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Controls

void TQuillonMainForm::CreateProjectPage() {
  // The header, cloud status, activity bar, table and totals are inserted at indexes 0 to 4, ahead
  // of whatever the layout already holds. Only the table has stretch 1, so it alone takes any
  // extra height.
  auto* page = static_cast<QVBoxLayout*>(pnlProjects->layout());
  CreateProjectHeader(pnlProjects);
  page->insertWidget(0, pnlProjectHeader);
  CreateCloudStatus(pnlProjects);
  page->insertWidget(1, pnlCloudStatus);
  CreateActivityBar(pnlProjects);
  page->insertWidget(2, pnlActivityBar);
  CreateHourTable(pnlProjects);
  page->insertWidget(3, pgHourTable, 1);
  // Each resize of the table reruns pnlProjectsClientResize.
  new TEventWatcher(pgHourTable, QEvent::Resize, [this] { pnlProjectsClientResize(); });
  CreateTotals(pnlProjects);
  page->insertWidget(4, pnlTotals);
  CreateProjectMenus();

  auto* bar = new QHBoxLayout(AeroPanel2);
  bar->setContentsMargins(8, 0, 8, 0);
  btnAddProject = ToolButton(AeroPanel2, QStringLiteral("btnAddProject"), 0xF067, QStringLiteral("Add"), QString());
  btnDeleteProject = ToolButton(AeroPanel2, QStringLiteral("btnDeleteProject"), 0xF1F8, QStringLiteral("Delete"),
                                QStringLiteral("Press here to delete the active project. The action cannot be "
                                               "undone.~Delete project"));
  for (TMiTransparentButton* b : {btnAddProject, btnDeleteProject}) {
    b->SetGlyphFontColor(clWhite);
    b->SetFontColor(clWhite);
    bar->addWidget(b);
  }
  bar->addStretch(1);
  btnAddProject->OnClick = [this](TMiTransparentButton*) { btnAddProjectClick(); };
  // Passing this as Sender makes DeleteProject ask for confirmation and refresh the buttons
  // afterwards.
  btnDeleteProject->OnClick = [this](TMiTransparentButton*) { DeleteProject(this, GetSelectedProject()); };
  AddWheelFocusControl(pgHourTable);
  ConnectProjectList();
  CreateCloudProjectsButton();
  // Every project control starts disabled until ProjectSelected enables them for a project.
  DisableProjectControls();
}

void TQuillonMainForm::ConnectProjectList() {
  lbProjects->OnChanged = [this](TQuillonListBox*) { ProjectSelected(); };
  lbProjects->OnPopup = [this](TQuillonListBox* Sender, TQuillonProject* Project, int X, int Y) {
    ProjectPopup(Project, Sender->viewport()->mapToGlobal(QPoint(X, Y)));
  };
  // The list passes itself as Sender, so deleting from the list also asks for confirmation.
  lbProjects->OnProjectDelete = [this](TQuillonListBox* Sender, TQuillonProject* Project) {
    DeleteProject(Sender, Project);
  };
  RefillActivityTable = [this] { RefreshHourTable(true); };
  // Returns false while the table is hidden. A table with more than one row also gets a cell
  // focused; with 5 rows FocusCell is called with 1 and 4.
  FocusActivityTable = [this] {
    if (!pgHourTable->isVisible())
      return false;
    pgHourTable->setFocus(Qt::OtherFocusReason);
    if (pgHourTable->RowCount() > 1)
      pgHourTable->FocusCell(1, pgHourTable->RowCount() - 1, true);
    return true;
  };
}

TQuillonProject* TQuillonMainForm::GetSelectedProject() const {
  // Gives null both before the list exists and when nothing is selected.
  return lbProjects ? lbProjects->Selected() : nullptr;
}

void TQuillonMainForm::CreateProjectHeader(QWidget* parent) {
  pnlProjectHeader = new QFrame(parent);
  pnlProjectHeader->setObjectName(QStringLiteral("pnlProjectHeader"));
  pnlProjectHeader->setFixedHeight(ProjectHeaderHeight);
  SetWindowColor(pnlProjectHeader, clWhite);
  auto* grid = new QGridLayout(pnlProjectHeader);
  grid->setContentsMargins(12, 6, 12, 6);
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(0);

  auto* picture = new TClickLabel(pnlProjectHeader);
  picture->OnClick = [this] { SetProjectImage(GetSelectedProject()); };
  ImgProject = picture;
  ImgProject->setObjectName(QStringLiteral("ImgProject"));
  ImgProject->setFixedSize(32, 32);
  ImgProject->setAlignment(Qt::AlignCenter);
  ImgProject->setCursor(Qt::PointingHandCursor);
  // The picture spans both rows of column 0. The labels sit in row 0, and the fields sit under
  // them in row 1.
  grid->addWidget(ImgProject, 0, 0, 2, 1, Qt::AlignVCenter);

  Label1 = new QLabel(QStringLiteral("Project"), pnlProjectHeader);
  Label1->setObjectName(QStringLiteral("Label1"));
  grid->addWidget(Label1, 0, 1);
  Edit1 = new QLineEdit(pnlProjectHeader);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setPlaceholderText(QStringLiteral("Enter project name here..."));
  Edit1->setFrame(false);
  QFont nameFont(QStringLiteral("Segoe UI Light"));
  nameFont.setPixelSize(22);
  Edit1->setFont(nameFont);
  Edit1->setTextMargins(ScaleForDpi(8), 0, 0, 0);
  grid->addWidget(Edit1, 1, 1);
  // Only the name column stretches, so the client combo, colour button and menu button keep their
  // sizes.
  grid->setColumnStretch(1, 1);

  Label10 = new QLabel(QStringLiteral("Client"), pnlProjectHeader);
  Label10->setObjectName(QStringLiteral("Label10"));
  grid->addWidget(Label10, 0, 2);
  cbClient = new TSComboBox(pnlProjectHeader);
  cbClient->setObjectName(QStringLiteral("cbClient"));
  cbClient->SetBevelKind(TBevelKind::bkFlat);
  cbClient->setItemDelegate(new TClientItemDelegate(cbClient));
  cbClient->setFixedWidth(ScaleForDpi(200));
  grid->addWidget(cbClient, 1, 2);

  ColorPickerButton1 = new TColorPickerButton(pnlProjectHeader);
  ColorPickerButton1->setObjectName(QStringLiteral("ColorPickerButton1"));
  ColorPickerButton1->SetCustomText(QStringLiteral("Custom"));
  ColorPickerButton1->SetDefaultText(QStringLiteral("Standard"));
  ColorPickerButton1->SetFlat(true);
  ColorPickerButton1->setFixedSize(ScaleForDpi(48), ScaleForDpi(24));
  grid->addWidget(ColorPickerButton1, 1, 3);

  btnProjectMenu = ToolButton(pnlProjectHeader, QStringLiteral("btnProjectMenu"), 0xF040, QString(),
                              QStringLiteral("Edit project settings"));
  grid->addWidget(btnProjectMenu, 1, 4);

  Label2 = new QLabel(pnlProjectHeader);
  Label2->setObjectName(QStringLiteral("Label2"));
  QFont totalFont(QStringLiteral("Segoe UI Light"));
  totalFont.setPixelSize(18);
  Label2->setFont(totalFont);
  Label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  Label2->setMinimumWidth(ScaleForDpi(150));
  Label2->setToolTip(QStringLiteral("Shows the total recorded time in this project, based on the open "
                                    "activities.~Project time"));
  // The total spans both rows of the last column.
  grid->addWidget(Label2, 0, 5, 2, 1);

  // Only Enter renames. Losing focus runs Edit1Exit, which puts the stored name back and drops any
  // text typed without Enter.
  connect(Edit1, &QLineEdit::returnPressed, this, [this] { Edit1KeyEnter(); });
  new TEventWatcher(Edit1, QEvent::FocusOut, [this] { Edit1Exit(); });
  // Changes the code makes itself while fUpdating is set are ignored inside cbClientChange.
  connect(cbClient, &QComboBox::currentIndexChanged, this, [this](int index) { cbClientChange(index); });
  ColorPickerButton1->OnChange = [this](TColorPickerButton*) { ColorPickerButton1Change(); };
}

void TQuillonMainForm::CreateActivityBar(QWidget* parent) {
  pnlActivityBar = new QFrame(parent);
  pnlActivityBar->setObjectName(QStringLiteral("pnlActivityBar"));
  pnlActivityBar->setFixedHeight(ActivityBarHeight);
  SetWindowColor(pnlActivityBar, 0xF4F4F4);
  auto* row = new QHBoxLayout(pnlActivityBar);
  row->setContentsMargins(8, 2, 8, 2);
  row->setSpacing(4);
  btnAddActivity = ToolButton(pnlActivityBar, QStringLiteral("btnAddActivity"), 0xF067, QStringLiteral("Add"),
                              QStringLiteral("Activities can be added by this button.~Add activity"));
  btnDeleteActivity =
      ToolButton(pnlActivityBar, QStringLiteral("btnDeleteActivity"), 0xF1F8, QStringLiteral("Delete"), QString());
  btnCloseActivities = ToolButton(pnlActivityBar, QStringLiteral("btnCloseActivities"), 0xF00C,
                                  QStringLiteral("Close"),
                                  QStringLiteral("Closes the selected activities by setting the status to "
                                                 "closed.~Close activity"));
  btnCloseAllActivities = ToolButton(pnlActivityBar, QStringLiteral("btnCloseAllActivities"), 0xF046,
                                     QStringLiteral("Close all"),
                                     QStringLiteral("Closes all the open activities by setting the status to "
                                                    "closed.~Close all activities"));
  btnHideInactive = ToolButton(pnlActivityBar, QStringLiteral("btnHideInactive"), 0xF06E,
                               QStringLiteral("Show inactive"),
                               QStringLiteral("Toggles between showing or hiding closed activities.~Show inactive"));
  btnAddToInvoice = ToolButton(pnlActivityBar, QStringLiteral("btnAddToInvoice"), 0xF0F6,
                               QStringLiteral("Make invoice"), QString());
  btnActions = ToolButton(pnlActivityBar, QStringLiteral("btnActions"), 0xF0C9, QString(), QString());
  for (TMiTransparentButton* b : {btnAddActivity, btnDeleteActivity, btnCloseActivities, btnCloseAllActivities,
                                  btnHideInactive, btnAddToInvoice})
    row->addWidget(b);
  row->addStretch(1);
  // Added after the stretch, so the actions button sits at the right end of the bar.
  row->addWidget(btnActions);

  btnAddActivity->OnClick = [this](TMiTransparentButton*) { btnAddActivityClick(); };
  btnDeleteActivity->OnClick = [this](TMiTransparentButton*) { btnDeleteActivitiesClick(); };
  btnCloseActivities->OnClick = [this](TMiTransparentButton*) { btnCloseActivitiesClick(); };
  btnCloseAllActivities->OnClick = [this](TMiTransparentButton*) { btnCloseAllActivitiesClick(); };
  btnHideInactive->OnClick = [this](TMiTransparentButton*) { btnHideInactiveClick(); };
  btnAddToInvoice->OnClick = [this](TMiTransparentButton*) { btnAddToInvoiceClick(); };
}

void TQuillonMainForm::CreateProjectMenus() {
  pmActions = new QMenu(this);
  pmActions->setObjectName(QStringLiteral("pmActions"));
  CopyActivities1 = pmActions->addAction(QStringLiteral("Copy activities"));
  MoveActivities1 = pmActions->addAction(QStringLiteral("Move activities"));
  MergeProjects1 = pmActions->addAction(QStringLiteral("Merge projects"));
  pmActions->addSeparator();
  Export1 = pmActions->addAction(QStringLiteral("Export"));
  Import1 = pmActions->addAction(QStringLiteral("Import"));
  connect(CopyActivities1, &QAction::triggered, this, [this] { Splitproject1Click(true); });
  connect(MoveActivities1, &QAction::triggered, this, [this] { Splitproject1Click(false); });
  connect(MergeProjects1, &QAction::triggered, this, [this] { Mergeprojects1Click(); });
  connect(Export1, &QAction::triggered, this, [this] { btnExportClick(); });
  connect(Import1, &QAction::triggered, this, [this] { btnImportyClick(); });
  btnActions->OnClick = [this](TMiTransparentButton* sender) {
    // The menu opens under the button, at its bottom-left corner.
    pmActions->popup(sender->mapToGlobal(QPoint(0, sender->height())));
  };

  pmProjects = new QMenu(this);
  pmProjects->setObjectName(QStringLiteral("pmProjects"));
  CreateReport1 = pmProjects->addAction(QStringLiteral("Create Report"));
  MakeInvoice1 = pmProjects->addAction(QStringLiteral("Make Invoice"));
  Movetoarchive1 = pmProjects->addAction(QStringLiteral("Move to archive"));
  Toggletimerinpast1 = pmProjects->addAction(QStringLiteral("Toggle timer in past"));
  ProjectSettings1 = pmProjects->addAction(QStringLiteral("Project Settings"));
  Changeicon1 = pmProjects->addAction(QStringLiteral("Change icon"));
  Deleteproject1 = pmProjects->addAction(QStringLiteral("Delete project"));
  // The project menu's actions work on fPopupProject, the project ProjectPopup was opened for, and
  // not on the list's selection.
  connect(CreateReport1, &QAction::triggered, this, [this] { FormReport(fPopupProject); });
  connect(Movetoarchive1, &QAction::triggered, this, [this] { Movetoarchive1Click(); });
  connect(Toggletimerinpast1, &QAction::triggered, this, [this] { Toggletimerinpast1Click(); });
  connect(Changeicon1, &QAction::triggered, this, [this] { Changeicon1Click(); });
  connect(Deleteproject1, &QAction::triggered, this, [this] { Deleteproject1Click(); });
  connect(MakeInvoice1, &QAction::triggered, this, [this] { MakeInvoice1Click(); });
  // Opens the settings for the popup project, anchored on the header's menu button.
  connect(ProjectSettings1, &QAction::triggered, this, [this] { ShowProjectMenu(fPopupProject, btnProjectMenu); });
  btnProjectMenu->OnClick = [this](TMiTransparentButton* sender) { ShowProjectMenu(GetSelectedProject(), sender); };
}

void TQuillonMainForm::ShowProjectMenu(TQuillonProject* Project, QWidget* Caller) {
  // Returns without a menu when there is no project, when the window state disallows the menu, or
  // when TDropDownFrame::CanClick turns the caller down.
  if (!Project || !fState.projectMenuEnabled || !TDropDownFrame::CanClick(Caller))
    return;
  auto* frame = new TProjectMenuFrame(this);
  frame->SetProject(Project);
  // The lambda captures the project pointer. ProjectMenuRequireUpdate first checks that the
  // project is still in the project list before using it.
  frame->OnRequireUpdate = [this, Project](QObject*, int32_t EventType) { ProjectMenuRequireUpdate(Project, EventType); };
  frame->hide();
  frame->Fill();
  fProjectMenu = frame;
  TDropDownFrame::Execute(Caller, nullptr, frame, true, false, true);
}

TProjectMenuFrame* TQuillonMainForm::ProjectMenu() const {
  // qobject_cast gives null when fProjectMenu holds nothing or holds another type.
  return qobject_cast<TProjectMenuFrame*>(fProjectMenu.data());
}

void TQuillonMainForm::ProjectMenuRequireUpdate(TQuillonProject* Project, int32_t EventType) {
  if (GetQuillon()->Projects().IndexOf(Project) < 0)
    return;
  // The values 0, 1, 2 and 4 each trigger their own refresh, and any other value does nothing.
  // Case 0 reselects only when the project is the selected one, while case 1 always reselects.
  switch (EventType) {
    case 0:
      if (Project == GetSelectedProject())
        ProjectSelected();
      UpdateGUI(true);
      break;
    case 1:
      UpdateButtons(Project, true);
      GetQuillon()->ReSyncButtons();
      ProjectSelected();
      break;
    case 2:
      FillFilterLists();
      UpdateButtons(Project, true);
      break;
    case 4:
      SetProjectImage(Project);
      break;
    default:
      break;
  }
}

void TQuillonMainForm::CreateTotals(QWidget* parent) {
  pnlTotals = new QFrame(parent);
  pnlTotals->setObjectName(QStringLiteral("pnlTotals"));
  pnlTotals->setFixedHeight(117);
  SetWindowColor(pnlTotals, clWhite);
  auto* row = new QHBoxLayout(pnlTotals);
  row->setContentsMargins(0, 4, 0, 4);
  row->setSpacing(8);
  mmProject = new TPlainTextEdit(pnlTotals);
  ShowRefusedPastes(*mmProject, *this);
  mmProject->setObjectName(QStringLiteral("mmProject"));
  // The memo starts out showing the placeholder.
  mmProject->setPlainText(NotesPlaceholder);
  mmProject->setFrameShape(QFrame::NoFrame);
  row->addWidget(mmProject, 1);
  fgTotals = new TFloatGrid(pnlTotals);
  fgTotals->setObjectName(QStringLiteral("fgTotals"));
  row->addWidget(fgTotals, 0, Qt::AlignTop);
  CreateTotalsGrid();
  connect(mmProject, &QPlainTextEdit::textChanged, this, [this] { mmProjectChange(); });
  new TEventWatcher(mmProject, QEvent::FocusIn, [this] { mmProjectEnter(); });
  new TEventWatcher(mmProject, QEvent::FocusOut, [this] { mmProjectExit(); });
}

// ---------------------------------------------------------------------------------------------------------------
// Showing the selected project

void TQuillonMainForm::ProjectSelected() {
  TQuillonProject* project = GetSelectedProject();
  // The web view is closed when it shows a different project, compared by name, or when there is
  // no project.
  if (fWebView && fWebView->isVisible() && (!project || fWebView->ProjectName() != project->Name()))
    WebViewClosed();
  fUpdating = true;
  // fUpdating stays set for the whole fill, and the guard clears it on every exit, including the
  // early return. Meanwhile the colour, notes and client handlers ignore the values set here.
  const auto done = qScopeGuard([this] { fUpdating = false; });
  // With no project, every field is emptied, the table shrinks to a single row and the sums are
  // reset.
  if (!project) {
    Edit1->clear();
    ShowNotes(QString());
    DisableProjectControls();
    ImgProject->clear();
    pgHourTableList->Clear();
    pgHourTable->SetRowCount(1);
    fSums = {};
    Label2->clear();
    FillTotals();
    UpdateCloudStatus(nullptr);
    return;
  }
  EnableProjectControls(project->UserType(), project->IsInvoiceable());
  Edit1->setText(project->Name());
  ShowNotes(project->Description());
  ColorPickerButton1->SetSelectionColor(project->Color());
  SelectClientEntry(project);
  SetWindowColor(shColorBar, project->Color());
  ShowProjectPicture(project);
  FillHourTable(project, nullptr);
  UpdateCloudStatus(project);
  pnlHeader->update();
}

void TQuillonMainForm::EnableProjectControls(TQuillonUserType UserType, bool Invoiceable) {
  // The flags depend on the user's role and on whether the project can be invoiced. They are kept
  // in fProjectControls so ApplyState can apply them again later.
  fProjectControls = ProjectControlsFor(UserType, Invoiceable);
  ApplyProjectControls();
}

void TQuillonMainForm::DisableProjectControls() {
  fProjectControls = NoProjectControls();
  ApplyProjectControls();
}

// Combines the project's flags with the window-wide fState. The invoice button needs both
// c.Invoice and makeInvoiceEnabled, the menu button needs a selected project and
// projectMenuEnabled, and the delete button needs only a selection.
void TQuillonMainForm::ApplyProjectControls() {
  const TProjectControlsState& c = fProjectControls;
  for (QWidget* w : {static_cast<QWidget*>(Edit1), static_cast<QWidget*>(Label1), static_cast<QWidget*>(Label2),
                     static_cast<QWidget*>(ColorPickerButton1), static_cast<QWidget*>(ImgProject)})
    w->setEnabled(c.ProjectHeader);
  for (QAction* a : {Import1, MergeProjects1, MoveActivities1, CopyActivities1})
    a->setEnabled(c.ActivityCommands);
  btnCloseActivities->setEnabled(c.ActivityCommands);
  btnCloseAllActivities->setEnabled(c.ActivityCommands);
  mmProject->setEnabled(c.ActivityCommands);
  btnAddActivity->setEnabled(c.AddDelete);
  btnDeleteActivity->setEnabled(c.AddDelete);
  pgHourTable->SetMayEdit(c.AddDelete);
  btnHideInactive->setEnabled(c.HideInactive);
  Export1->setEnabled(c.Export);
  btnAddToInvoice->setEnabled(c.Invoice && fState.makeInvoiceEnabled);
  // The tooltip is rebuilt on every call from MakeInvoiceRefusal for the current selection.
  btnAddToInvoice->setToolTip(PlainHint(MakeInvoiceRefusal(GetSelectedProject())));
  cbClient->setEnabled(c.ProjectHeader);
  btnProjectMenu->setEnabled(GetSelectedProject() && fState.projectMenuEnabled);
  btnDeleteProject->setEnabled(GetSelectedProject() != nullptr);
}

// The bitmap is made once at 32 by 32 pixels and repainted on each call. The returned reference
// points at the member, so the next call overwrites it. After the white fill, the top half and the
// left half take the colour, which leaves only the bottom-right 16 by 16 square white.
const QImage& TQuillonMainForm::MakeProjectBitmap(TColor Color) {
  if (aProjectImage.isNull())
    aProjectImage = QImage(32, 32, QImage::Format_RGB32);
  aProjectImage.fill(Qt::white);
  QPainter canvas(&aProjectImage);
  canvas.fillRect(QRect(0, 0, 32, 16), ToQColor(Color));
  canvas.fillRect(QRect(0, 0, 16, 32), ToQColor(Color));
  return aProjectImage;
}

void TQuillonMainForm::ShowProjectPicture(TQuillonProject* Project) {
  const QImage* picture = Project->GetPicture(true);
  // When GetPicture gives no picture, the coloured bitmap stands in for it.
  ImgProject->setPixmap(QPixmap::fromImage(picture ? *picture : MakeProjectBitmap(Project->Color())));
}

// ---------------------------------------------------------------------------------------------------------------
// Field edits

void TQuillonMainForm::Edit1KeyEnter() {
  TQuillonProject* project = GetSelectedProject();
  // Nothing happens when the text equals the current name. A cloud project is renamed through
  // ChangeName, and any other through SetUniqueName.
  if (!project || Edit1->text() == project->Name())
    return;
  if (project->GetCloud())
    project->ChangeName(Edit1->text());
  else
    project->SetUniqueName(Edit1->text());
  // The edit shows the name the project actually ended up with, which may differ from the text
  // typed.
  Edit1->setText(project->Name());
  UpdateButtons(project, false);
  UpdateGUI(true);
}

void TQuillonMainForm::Edit1Exit() {
  if (TQuillonProject* project = GetSelectedProject())
    Edit1->setText(project->Name());
}

void TQuillonMainForm::ColorPickerButton1Change() {
  TQuillonProject* project = GetSelectedProject();
  // The guard stops SetSelectionColor, called from ProjectSelected, from writing the colour
  // straight back into the project.
  if (fUpdating || !project)
    return;
  project->SetColor(ColorPickerButton1->SelectionColor());
  SetWindowColor(shColorBar, project->Color());
  ShowProjectPicture(project);
  UpdateGUI(false);
  UpdateButtons(project, false);
}

// Notes longer than the memo edits (a data file's log of millions of lines, a pasted separator of millions of
// characters on one line) show their beginning and say so, and the memo is read-only: the project keeps its notes
// whole, and the memo lays out what it shows.
void TQuillonMainForm::ShowNotes(const QString& Notes) {
  if (!Notes.isEmpty()) {
    mmProject->ShowEdited(Notes);
    return;
  }
  // Empty notes show the placeholder instead.
  mmProject->ShowEdited(QString());
  mmProject->setPlainText(NotesPlaceholder);
}

void TQuillonMainForm::mmProjectChange() {
  TQuillonProject* project = GetSelectedProject();
  // Nothing is stored while the memo holds only part of the notes, or while the code itself is
  // filling the memo. The placeholder is stored as empty notes, and any other text gets CRLF line
  // breaks.
  if (fUpdating || mmProject->HoldsPart() || !project)
    return;
  const QString text = mmProject->toPlainText();
  project->SetDescription(text == NotesPlaceholder ? QString() : CRLFLineBreaks(text));
  UpdateGUI(false);
}

void TQuillonMainForm::mmProjectEnter() {
  // Entering the memo clears only the placeholder. The clear runs under fUpdating, so
  // mmProjectChange does not react to it.
  if (mmProject->HoldsPart() || mmProject->toPlainText() != NotesPlaceholder)
    return;
  fUpdating = true;
  mmProject->clear();
  fUpdating = false;
}

void TQuillonMainForm::mmProjectExit() {
  // A memo left empty shows the placeholder again, also under fUpdating.
  if (!mmProject->toPlainText().isEmpty())
    return;
  fUpdating = true;
  mmProject->setPlainText(NotesPlaceholder);
  fUpdating = false;
}

void TQuillonMainForm::FillClientCombo() {
  // Entry 0 is "(no client)", entry 1 is "[Add new client...]", and from 2 on the clients follow,
  // each carrying its number as item data. SelectClientEntry and cbClientChange depend on this
  // order.
  fUpdating = true;
  const auto done = qScopeGuard([this] { fUpdating = false; });
  cbClient->clear();
  cbClient->addItem(QStringLiteral("(no client)"), QString());
  cbClient->addItem(QStringLiteral("[Add new client...]"), QString());
  const TQuillonClientList& clients = GetQuillon()->Clients();
  // Walks the list backwards, so the last client in the list comes first in the combo.
  for (qsizetype i = clients.Count() - 1; i >= 0; --i) {
    const TQuillonClient* client = clients.GetClient(i);
    cbClient->addItem(client->GetDisplayText(), client->Number());
  }
  // "[Add new client...]" is offered while the window's state allows adding clients.
  if (auto* model = qobject_cast<QStandardItemModel*>(cbClient->model()))
    if (QStandardItem* item = model->item(1))
      item->setEnabled(fState.addClientEnabled);
}

void TQuillonMainForm::SelectClientEntry(TQuillonProject* Project) {
  fUpdating = true;
  const auto done = qScopeGuard([this] { fUpdating = false; });
  const QString number = Project->ClientNumber();
  // When no entry carries the project's number, entry 0 is selected and names it. For example,
  // number 17 with no client 17 in the list shows "(Client 17)".
  cbClient->setItemText(0, number.isEmpty() ? QStringLiteral("(no client)") : Format(QStringLiteral("(Client %s)"), {number}));
  int entry = 0;
  // The search starts at 2 to skip the two fixed entries, and it does not run at all for an empty
  // number.
  for (int i = 2; i < cbClient->count() && !number.isEmpty(); ++i)
    if (cbClient->itemData(i).toString() == number) {
      entry = i;
      break;
    }
  cbClient->setCurrentIndex(entry);
}

void TQuillonMainForm::cbClientChange(int Index) {
  TQuillonProject* project = GetSelectedProject();
  // Only entries from 1 onwards act, and only when there is a project and the change did not come
  // from the code itself.
  if (fUpdating || !project || Index <= 0)
    return;
  if (Index == 1) {
    // A new client becomes the project's; without one the project keeps the client it had.
    if (TQuillonClient* client = TClientDialog::NewClient(this)) {
      project->SetClientNumber(client->Number());
      // Refilling the lookup lists also reselects the project's entry, so the new client shows as
      // chosen.
      UpdateLookupLists();
    } else {
      SelectClientEntry(project);
    }
    return;
  }
  project->SetClientNumber(cbClient->itemData(Index).toString());
}

void TQuillonMainForm::UpdateLookupLists() {
  // Runs on every page change from SetPageType. The client combo, the task names and the status
  // names are all rebuilt from the model.
  FillClientCombo();
  if (TQuillonProject* project = GetSelectedProject())
    SelectClientEntry(project);
  fTaskList.Clear();
  const TQuillonTaskList& tasks = GetQuillon()->Tasks();
  for (qsizetype i = 0; i < tasks.Count(); ++i)
    fTaskList.Add(tasks.GetTask(i)->Name());
  fStatusList.Clear();
  const TQuillonStatusList& statuses = GetQuillon()->Statuses();
  for (qsizetype i = 0; i < statuses.Count(); ++i)
    fStatusList.Add(statuses.GetStatus(i)->Name());
  fProjectTaskListName.clear();
}

void TQuillonMainForm::TaskChanged() {
  UpdateButtons(nullptr, false);
  UpdateGUI(true);
}

void TQuillonMainForm::ProjectListNeedsUpdate() {
  UpdateButtons(nullptr, false);
}

// ---------------------------------------------------------------------------------------------------------------
// Adding and deleting projects

void TQuillonMainForm::btnAddProjectClick() {
  QString name;
  int32_t id = 0;
  // Cancel changes nothing. A new project is added and selected. The cloud request runs the cloud
  // button's handler, but only while that button is enabled and has one.
  switch (ShowNewProjectForm(name, id, GetQuillon()->CloudConnectionAllowed(), btnCloud->isEnabled())) {
    case TNewProjectResult::nprOK: {
      TQuillonProject* project = AddNewProject(name, id);
      UpdateButtons(project, true);
      UpdateGUI(true);
      break;
    }
    case TNewProjectResult::nprRegisterCloud:
      if (btnCloud->isEnabled() && btnCloud->OnClick)
        btnCloud->OnClick(btnCloud);
      break;
    case TNewProjectResult::nprCancel:
      break;
  }
}

void TQuillonMainForm::Deleteproject1Click() {
  DeleteProject(this, fPopupProject);
}

// A null Sender deletes quietly: there is no confirmation, no cloud synchronisation and no button
// refresh. The question about invoiced activities is asked either way. The project has to still be
// in the list and must not be the active one.
void TQuillonMainForm::DeleteProject(QObject* Sender, TQuillonProject* Project) {
  TQuillon* quillon = GetQuillon();
  if (!Project || quillon->Projects().IndexOf(Project) < 0)
    return;
  if (quillon->ActiveProject() == Project) {
    ShowMessage(Format(QStringLiteral("Cannot delete active project \"%s\". Please stop activity first"),
                       {Project->Name()}), this);
    return;
  }
  if (Sender) {
    const QString question =
        Project->GetCloud()
            ? QStringLiteral("Delete cloud project \"%s\"? The project will still be available in the cloud.")
            : QStringLiteral("Delete project \"%s\"? This cannot be undone.");
    if (MessageDlg(Format(question, {Project->Name()}), TMsgDlgType::mtConfirmation,
                   {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) != TModalResult::mrYes)
      return;
  }
  if (Project->HasInvoiceItems() &&
      MessageDlg(Format(QStringLiteral("Project \"%s\" has invoiced activities. The activities will be removed from "
                                       "these invoices. Continue? "),
                        {Project->Name()}),
                 TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) != TModalResult::mrYes)
    return;
  // The project goes only once the service has confirmed its changes: a synchronisation whose reply carries them
  // back.
  if (Sender && Project->HasPendingCloudModifications()) {
    // The project is kept when the synchronisation returns nonzero or when changes are still
    // pending afterwards.
    const int32_t result = Project->Synchronize(TQuillonSyncMode::smChanges);
    // A project the service no longer takes became an offline copy of its work, and the user was told.
    if (!Project->GetCloud())
      return;
    if (result != 0 || Project->HasPendingCloudModifications()) {
      ShowMessage(Format(QStringLiteral("The changes of project \"%s\" could not be sent to the cloud, so the "
                                        "project is kept."),
                         {Project->Name()}), this);
      return;
    }
  }
  // Cleared before removal, so later popup-menu actions do not reach the removed project.
  if (fPopupProject == Project)
    fPopupProject = nullptr;
  quillon->Projects().RemoveProject(Project, false);
  if (Sender) {
    UpdateButtons(nullptr, true);
    quillon->ReSyncButtons();
  }
}

// ---------------------------------------------------------------------------------------------------------------
// The project context menu

void TQuillonMainForm::ProjectPopup(TQuillonProject* Project, const QPoint& GlobalPos) {
  // Stored even when null; each popup action then finds no project and returns.
  fPopupProject = Project;
  if (!Project)
    return;
  const TQuillonUserType type = Project->UserType();
  Toggletimerinpast1->setEnabled(MayToggleTimerInPast(type));
  Changeicon1->setEnabled(MayChangeIcon(type));
  // The archive item's text follows the project's current archive state.
  Movetoarchive1->setText(Project->Archived() ? QStringLiteral("Move from archive") : QStringLiteral("Move to archive"));
  CreateReport1->setEnabled(fState.reportsEnabled);
  MakeInvoice1->setEnabled(fState.makeInvoiceEnabled);
  ProjectSettings1->setEnabled(fState.projectMenuEnabled);
  pmProjects->popup(GlobalPos);
}

void TQuillonMainForm::Movetoarchive1Click() {
  if (!fPopupProject)
    return;
  fPopupProject->SetArchived(!fPopupProject->Archived());
  UpdateButtons(fPopupProject, true);
}

void TQuillonMainForm::Toggletimerinpast1Click() {
  TQuillon* quillon = GetQuillon();
  TQuillonProject* running = quillon->ActiveProject();
  // Nothing happens when the popup project or the running project is restricted.
  if (!fPopupProject || fPopupProject->IsRestricted() || (running && running->IsRestricted()))
    return;
  TDateTime time = Now();
  if (!TSelectTimeForm::Execute(time, fTimeWindowPosition))
    return;
  TQuillonProject* project = fPopupProject;
  // The running project stops at the chosen time, and the popup project starts at that same time.
  // When the popup project is the running one, it only stops. For example, with A running and the
  // popup on B, A stops and B starts at the picked time.
  if (running)
    running->SetActivePast(false, time);
  if (project != running)
    project->SetActivePast(true, time);
  UpdateButtons(nullptr, false);
}

void TQuillonMainForm::Changeicon1Click() {
  SetProjectImage(fPopupProject);
}

void TQuillonMainForm::SetProjectImage(TQuillonProject* Project) {
  if (!Project)
    return;
  // The dialog opens on the current image name. The picture is redrawn only when this project is
  // the selected one.
  QString fileName = Project->ImageName();
  int filterIndex = 0;
  const TFileDialogRequest request{QStringLiteral("Change icon"),
                                   {QStringLiteral("Pictures (*.png *.jpg *.jpeg *.bmp *.gif *.ico)"),
                                    QStringLiteral("All files (*)")},
                                   false};
  if (!ExecuteFileDialog(request, fileName, filterIndex, this))
    return;
  Project->SetImageName(fileName);
  Project->SetImageHash(QStringLiteral("new"));
  if (Project == GetSelectedProject())
    ShowProjectPicture(Project);
  UpdateButtons(nullptr, false);
  UpdateGUI(false);
}

// ---------------------------------------------------------------------------------------------------------------
// Copying, moving and merging

void TQuillonMainForm::Splitproject1Click(bool IsCopy) {
  TQuillonProject* project = GetSelectedProject();
  if (!project)
    return;
  const auto [top, bottom] = SelectedRows();
  // A bottom row below the top row means nothing is selected.
  if (bottom < top) {
    ShowMessage(IsCopy ? QStringLiteral("Please select activities to copy")
                       : QStringLiteral("Please select activities to move"), this);
    return;
  }
  // The selection is taken before the dialog: a synchronisation's refill while it is open may put other
  // activities in the selected rows, and free some of these (looked up again by their identifiers).
  TQuillonActivityList activities;
  AddSelectedActivities(activities);
  TQuillonActivityKeys keys(activities);
  bool newProject = false;
  // Gets the number of selected rows, for example 5 for rows 3 to 7. A null target means the
  // dialog was cancelled.
  TQuillonProject* target = TMoveActivitiesForm::Execute(bottom - top + 1, project, IsCopy, newProject);
  if (!target)
    return;
  // LookUp gives the number of activities that have gone. When some have gone, the user is told,
  // and the rest are still copied or moved unless none remain.
  if (keys.LookUp(activities) > 0) {
    ShowMessage(SelectionGoneText(IsCopy ? QStringLiteral("they are not copied") : QStringLiteral("they are not moved")),
                this);
    if (activities.IsEmpty())
      return;
  }
  target->MoveActivities(activities, IsCopy);
  FillHourTable(project, nullptr);
  UpdateButtons(target, true);
  UpdateGUI(true);
}

void TQuillonMainForm::Mergeprojects1Click() {
  TQuillonProject* project = GetSelectedProject();
  if (!project)
    return;
  TQuillon* quillon = GetQuillon();
  if (quillon->ActiveProject() == project) {
    ShowMessage(Format(QStringLiteral("Cannot merge an active project. Please stop the timer of project \"%s\" "
                                      "first."),
                       {project->Name()}), this);
    return;
  }
  bool openOnly = false;
  TQuillonProject* target = TQuillonMergeForm::Execute(project, openOnly);
  if (!target)
    return;
  TQuillonActivityList activities;
  // Takes every activity that is not deleted, or only the open ones when openOnly is set.
  for (qsizetype i = 0; i < project->Activities().Count(); ++i) {
    TQuillonActivity* activity = project->Activities().GetActivity(i);
    if (!activity->Deleted() && (!openOnly || activity->StatusType() == TQuillonStatusType::qlsOpen))
      activities.Add(activity);
  }
  // The table's list is emptied before the activities move and the source project is removed.
  pgHourTableList->Clear();
  target->MoveActivities(activities, false);
  if (fPopupProject == project)
    fPopupProject = nullptr;
  quillon->Projects().RemoveProject(project, true);
  UpdateButtons(target, true);
  quillon->ReSyncButtons();
}

// ---------------------------------------------------------------------------------------------------------------
// Export and import

void TQuillonMainForm::btnExportClick() {
  TQuillonProject* project = GetSelectedProject();
  if (!project)
    return;
  // The suggested name is built from the data file's folder, the project's name and the current
  // time.
  QString fileName = ExportFileName(QFileInfo(ProjectFileName()).absolutePath(), project->Name(), Now());
  int filterIndex = 0;
  const TFileDialogRequest request{QString(), {QStringLiteral("Quillon file (*.quil)")}, true};
  if (!ExecuteFileDialog(request, fileName, filterIndex, this))
    return;
  // A name without an extension gets ".quil" added.
  if (QFileInfo(fileName).suffix().isEmpty())
    fileName += QStringLiteral(".quil");
  TTreeFilerNode tree;
  const TGridRect selection = pgHourTable->Selection();
  // A selection of more than one row, starting below row 0, exports only those rows, numbered
  // again from 0; rows 2 to 4 give nodes 0, 1 and 2. Rows without an activity are skipped and take
  // no number. Any other selection exports the whole table list.
  if (selection.Top > 0 && selection.Bottom > selection.Top) {
    int index = 0;
    for (int row = selection.Top; row <= selection.Bottom; ++row)
      if (TQuillonActivity* activity = RowActivity(row))
        activity->WriteToFiler(*tree.AddUnChecked(QStringLiteral("Activity"), index++));
  } else {
    pgHourTableList->WriteToFiler(tree);
  }
  // A failed write only shows a message.
  if (!tree.SaveToXML(fileName, false))
    ShowMessage(Format(QStringLiteral("The file \"%s\" could not be written."), {fileName}), this);
}

void TQuillonMainForm::btnImportyClick() {
  TQuillonProject* project = GetSelectedProject();
  if (!project)
    return;
  QString fileName;
  int filterIndex = 0;
  const TFileDialogRequest request{QStringLiteral("Import Quillon project"), {QStringLiteral("Quillon file (*.quil)")},
                                   false};
  if (!ExecuteFileDialog(request, fileName, filterIndex, this))
    return;
  // The file is read through twice, a piece at a time: first to see that it holds activities, then, after the
  // question, to read them; a long read shows its progress and may be cancelled, which changes nothing.
  TQuilImport import(fileName, *project);
  // Each pass shows a progress window sized to the file and reports the reason when the file is
  // unreadable. A pass succeeds only when it read the file and the project is still in the list; a
  // cancelled pass just stops.
  const auto readFile = [&](const QString& Text, const std::function<TQuilRead(const TQuilStep&)>& Read) {
    TProgressWindow progress(this, QStringLiteral("Import Quillon project"), import.FileSize());
    const TQuilRead read = Read([&](qint64 Done) { return progress.Step(Done, Text); });
    if (read == TQuilRead::qrUnreadable)
      ShowMessage(Format(QStringLiteral("The file \"%s\" cannot be imported: %s"), {fileName, import.Reason()}), this);
    // The project may have gone meanwhile (a synchronisation took it away).
    return read == TQuilRead::qrRead && GetQuillon()->Projects().IndexOf(project) >= 0;
  };
  const QString name = QFileInfo(fileName).fileName();
  if (!readFile(Format(QStringLiteral("Reading \"%s\"..."), {name}),
                [&](const TQuilStep& Step) { return import.Check(Step); }))
    return;
  const TModalResult answer = MessageDlg(QStringLiteral("Import in new project?"), TMsgDlgType::mtConfirmation,
                                         {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel});
  // Cancel, or closing the dialog, stops before anything is imported.
  if (answer != TModalResult::mrYes && answer != TModalResult::mrNo)
    return;
  const bool newProject = answer == TModalResult::mrYes;
  if (!readFile(Format(QStringLiteral("Importing the activities of \"%s\"..."), {name}),
                [&](const TQuilStep& Step) { return import.Read(newProject, Step); }))
    return;
  // A new project needs its buttons synchronised and refreshed. An import into the selected
  // project needs only the table refilled.
  TQuillonProject* target = import.Apply();
  if (newProject) {
    GetQuillon()->ReSyncButtons();
    UpdateButtons(target, true);
  } else {
    RefreshHourTable(true);
  }
}
