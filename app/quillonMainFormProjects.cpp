// The main window's project list: the list box, the find box with its keys and help, the filter panel with its
// checked combos, the debounced refill, and the list's own events.

#include "quillonMainFormUnit.h"

#include "QuillonAlert.h"
#include "QuillonListBox.h"
#include "base/SysUtils.h"
#include "controls/PageHelpers.h"
#include "controls/CheckedComboBox.h"
#include "controls/MirelTransparentButton.h"
#include "graphics/MirelFrmUtils.h"
#include "model/QuillonClients.h"
#include "model/QuillonUnit.h"

#include <QBoxLayout>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

namespace {

// Builds the project column of the main window at run time and keeps the project list in step with
// the find box and the filter panel. CreateProjectList inserts the find row, the list box and the
// filter panel, and CreateFilterPanel builds that panel. Edits and combo changes only call
// edFilterChange, which asks fUpdateProjects for a refill instead of filling at once. FillProjects
// copies the find text, filter text, checked combo entries and options into the list box's filter,
// refills the list and then recolours the filter header. FillFilterLists rebuilds the combo
// entries from the projects and clients and keeps the checks by text.
constexpr int FindRowHeight = 32;
constexpr int FilterHeaderHeight = 26;
constexpr TColor FilterSetColor = 0x3686E2;
constexpr char16_t FilterClosedGlyph = 0xF054;
constexpr char16_t FilterOpenGlyph = 0xF078;
constexpr char16_t InformationGlyph = 0xF05A;

const QString NoCategoryText = QStringLiteral("(No category)");
const QString NoClientText = QStringLiteral("(No client)");
const QString FindHelpText = QStringLiteral(
    "You can use the keywords to find specific projects, e.g. \"tag:done\" finds all project with the \"done\" "
    "tag.\r\rThe following keywords are allowed:\rtag: info: clientnr: client: category: empty: owner:, "
    "active:\r\rUse the \"!\" to have an exclusion find, so \"tag:!done\" returns all projects that have not the "
    "attribute \"done\"");
const QString FilterOptionTexts[] = {QStringLiteral("Projects with open hours"),
                                     QStringLiteral("Projects without open hours"),
                                     QStringLiteral("Projects with invoices"),
                                     QStringLiteral("Projects without invoices"),
                                     QStringLiteral("Projects with recent activity (<1 months)"),
                                     QStringLiteral("Projects with recent activity (<3 months)"),
                                     QStringLiteral("Projects without recent activity (>1 months)"),
                                     QStringLiteral("Projects without recent activity (>3 months)")};

// A label that reports clicks and double clicks.
class TClickLabel : public QLabel {
public:
  using QLabel::QLabel;
  // Either callback may be empty; both handlers test it before calling.
  std::function<void()> OnClick;
  std::function<void()> OnDblClick;

protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Fires on release only while the pointer is still inside the label, so pressing and then
    // dragging off the label cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick)
      OnClick();
  }
  // Qt also delivers releases around a double click, so OnClick can run as well as OnDblClick.
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && OnDblClick)
      OnDblClick();
  }
};

// Hands the key presses of a control to a handler that may take them.
class TKeyDownFilter : public QObject {
public:
  using THandler = std::function<bool(int Key, Qt::KeyboardModifiers Modifiers)>;
  TKeyDownFilter(QObject* parent, THandler handler) : QObject(parent), fHandler(std::move(handler)) {}

protected:
  // Only key presses reach the handler. Returning true swallows the key so the watched control
  // never sees it, while false lets it act normally; all other events take the default path.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const auto* key = static_cast<QKeyEvent*>(event);
      return fHandler(key->key(), key->modifiers());
    }
    return QObject::eventFilter(watched, event);
  }

private:
  THandler fHandler;
};

// Puts a caption label and then a new checked combo into the layout, both parented to parent so Qt
// deletes them with it.
TCheckedComboBox* AddFilterCombo(QWidget* parent, QBoxLayout* layout, const QString& name, const QString& caption) {
  layout->addWidget(new QLabel(caption, parent));
  auto* combo = new TCheckedComboBox(parent);
  combo->setObjectName(name);
  layout->addWidget(combo);
  return combo;
}

// The checked texts of a combo, refilled by fill, checked again by text.
void RefillKeepingChecks(TCheckedComboBox* combo, const std::function<void()>& fill) {
  // Checks are remembered by visible text, not index, because the refill may reorder or drop
  // entries. A text that is gone loses its check, and a text that appears twice gets both copies
  // checked.
  QStringList checked;
  for (int i = 0; i < combo->Count(); ++i)
    if (combo->Checked(i))
      checked << combo->Text(i);
  combo->Clear();
  fill();
  for (int i = 0; i < combo->Count(); ++i)
    if (checked.contains(combo->Text(i)))
      combo->SetChecked(i, true);
}

// The filter list of a combo: entry 0 is the empty entry, the others what text gives for them.
void CopyChecked(const TCheckedComboBox* combo, TStringList& list, const std::function<QString(int)>& text) {
  // The list is cleared first, so no checks give an empty list; checks on entries 0 and 2 give an
  // empty string followed by text(2).
  list.Clear();
  for (int i = 0; i < combo->Count(); ++i)
    if (combo->Checked(i))
      list.Add(i == 0 ? QString() : text(i));
}

}  // namespace

// Needs pnlProjectNavigation to already have a QVBoxLayout, because the cast is unchecked.
// position counts the insertions, so the find row, list and filter panel land at indexes 0, 1 and
// 2, ahead of whatever the layout already holds.
void TQuillonMainForm::CreateProjectList() {
  auto* navigation = static_cast<QVBoxLayout*>(pnlProjectNavigation->layout());
  int position = 0;

  auto* findRow = new QWidget(pnlProjectNavigation);
  findRow->setFixedHeight(ScaleForDpi(FindRowHeight));
  auto* findLayout = new QHBoxLayout(findRow);
  findLayout->setContentsMargins(ScaleForDpi(4), ScaleForDpi(3), ScaleForDpi(4), ScaleForDpi(3));
  findLayout->setSpacing(ScaleForDpi(4));
  edFindProjects = new QLineEdit(findRow);
  edFindProjects->setObjectName(QStringLiteral("edFindProjects"));
  edFindProjects->setPlaceholderText(QStringLiteral("Find projects (F3)"));
  edFindProjects->setTextMargins(ScaleForDpi(4), 0, 0, 0);
  // The filter is parented to the edit, so it is deleted with it; the handler decides which keys
  // the edit never sees.
  edFindProjects->installEventFilter(
      new TKeyDownFilter(edFindProjects, [this](int key, Qt::KeyboardModifiers modifiers) {
        return edFindProjectsKeyDown(key, modifiers);
      }));
  // Typing only requests a refill through edFilterChange; it never fills the list directly.
  connect(edFindProjects, &QLineEdit::textChanged, this, [this] { edFilterChange(); });
  findLayout->addWidget(edFindProjects, 1);
  auto* info = new TClickLabel(QString(QChar(InformationGlyph)), findRow);
  info->setObjectName(QStringLiteral("Label14"));
  QFont infoFont(IconFontFamily());
  infoFont.setPixelSize(ScaleForDpi(18));
  info->setFont(infoFont);
  info->setCursor(Qt::PointingHandCursor);
  info->OnClick = [this] { Label14Click(); };
  Label14 = info;
  findLayout->addWidget(Label14);
  navigation->insertWidget(position++, findRow);

  lbProjects = new TQuillonListBox(pnlProjectNavigation);
  lbProjects->setObjectName(QStringLiteral("lbProjects"));
  lbProjects->setFrameShape(QFrame::NoFrame);
  lbProjects->SetColor(ListBoxColor);
  lbProjects->SetGrouping(TQuillonListBoxGrouping::lbgCategory);
  lbProjects->OnStartStop = [this](TQuillonListBox* sender, TQuillonProject* project) {
    ProjectStartStop(sender, project);
  };
  lbProjects->OnOrderChanged = [this](TQuillonListBox* sender) { ProjectOrderChanged(sender); };
  // Stretch factor 1 gives the list all the spare height in the column.
  navigation->insertWidget(position++, lbProjects, 1);
  AddWheelFocusControl(lbProjects);

  pnlFilter = CreateFilterPanel();
  navigation->insertWidget(position++, pnlFilter);

  // tmUpdateProjects only points at the timer that fUpdateProjects hands out; no timer is created
  // here.
  tmUpdateProjects = fUpdateProjects.Timer();
}

// The panel is a header row that stays visible above a body that starts hidden;
// btnFilterToggleClick shows and hides the body, and clicking the header label resets the filters.
QFrame* TQuillonMainForm::CreateFilterPanel() {
  auto* panel = new QFrame(pnlProjectNavigation);
  panel->setObjectName(QStringLiteral("pnlFilter"));
  auto* stack = new QVBoxLayout(panel);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);

  pnlFilterHeader = new QFrame(panel);
  pnlFilterHeader->setObjectName(QStringLiteral("pnlFilterHeader"));
  pnlFilterHeader->setFixedHeight(ScaleForDpi(FilterHeaderHeight));
  auto* header = new QHBoxLayout(pnlFilterHeader);
  header->setContentsMargins(ScaleForDpi(4), 0, ScaleForDpi(4), 0);
  header->setSpacing(0);
  btnFilterToggle = new TMiTransparentButton(pnlFilterHeader);
  btnFilterToggle->setObjectName(QStringLiteral("btnFilterToggle"));
  QFont glyphFont(IconFontFamily());
  glyphFont.setPixelSize(ScaleForDpi(12));
  btnFilterToggle->SetGlyphFont(glyphFont);
  btnFilterToggle->SetGlyphFontColor(clWindowText);
  btnFilterToggle->SetGlyphFontChar(QChar(FilterClosedGlyph));
  btnFilterToggle->setFixedSize(ScaleForDpi(20), ScaleForDpi(FilterHeaderHeight));
  btnFilterToggle->OnClick = [this](TMiTransparentButton*) { btnFilterToggleClick(); };
  header->addWidget(btnFilterToggle);
  auto* label = new TClickLabel(QStringLiteral(" Filters"), pnlFilterHeader);
  label->setObjectName(QStringLiteral("Label8"));
  label->OnClick = [this] { Label8Click(); };
  label->OnDblClick = [this] { Label8DblClick(); };
  Label8 = label;
  header->addWidget(Label8, 1);
  stack->addWidget(pnlFilterHeader);

  pnlFilterBody = new QFrame(panel);
  pnlFilterBody->setObjectName(QStringLiteral("pnlFilterBody"));
  auto* body = new QVBoxLayout(pnlFilterBody);
  body->setContentsMargins(ScaleForDpi(8), ScaleForDpi(4), ScaleForDpi(8), ScaleForDpi(8));
  body->setSpacing(ScaleForDpi(2));
  body->addWidget(new QLabel(QStringLiteral("Filter on text"), pnlFilterBody));
  edFilter = new QLineEdit(pnlFilterBody);
  edFilter->setObjectName(QStringLiteral("edFilter"));
  edFilter->setPlaceholderText(QStringLiteral("Enter search text..."));
  connect(edFilter, &QLineEdit::textChanged, this, [this] { edFilterChange(); });
  body->addWidget(edFilter);
  cbFilterOptions = AddFilterCombo(pnlFilterBody, body, QStringLiteral("cbFilterOptions"),
                                   QStringLiteral("Filter options"));
  // This order must match TQuillonListBoxFilterOption, because FillProjects turns each checked
  // index straight into that enum value.
  for (const QString& text : FilterOptionTexts)
    cbFilterOptions->AddItem(text);
  // The category, client and attribute combos start empty; FillFilterLists fills them.
  cbFilterCategory = AddFilterCombo(pnlFilterBody, body, QStringLiteral("cbFilterCategory"),
                                    QStringLiteral("Filter category"));
  cbFilterClient =
      AddFilterCombo(pnlFilterBody, body, QStringLiteral("cbFilterClient"), QStringLiteral("Filter client"));
  cbFilterAttributes = AddFilterCombo(pnlFilterBody, body, QStringLiteral("cbFilterAttributes"),
                                      QStringLiteral("Filter Attributes"));
  for (TCheckedComboBox* combo : {cbFilterOptions, cbFilterCategory, cbFilterClient, cbFilterAttributes})
    combo->OnChange = [this](TCheckedComboBox*) { edFilterChange(); };
  stack->addWidget(pnlFilterBody);
  // Hidden at start to match the closed glyph set on the toggle.
  pnlFilterBody->hide();
  // Starts at clBtnFace, the colour SetFilterPanelState uses for an empty filter.
  SetWindowColor(pnlFilterHeader, clBtnFace);
  return panel;
}

// ForceUpdate is ignored; every call refills the list and reselects TargetProject.
void TQuillonMainForm::UpdateButtons(TQuillonProject* TargetProject, bool /*ForceUpdate*/) {
  FillProjects(TargetProject);
}

void TQuillonMainForm::SelectProject(TQuillonProject* Project) {
  // A project that passes the filter but has no row gets every group header that matches it
  // opened, and the list is refilled so the row exists before selection. A null project or a
  // filtered-out one goes straight to SetSelected.
  if (Project && lbProjects->Items().IndexOfProject(Project) < 0 && lbProjects->MatchesFilter(*Project)) {
    for (const auto& header : lbProjects->Items().Headers())
      if (header->Match(*Project, lbProjects->Grouping()))
        header->SetOpen(true);
    lbProjects->FillProjects(Project);
  }
  lbProjects->SetSelected(Project);
}

void TQuillonMainForm::FillProjects(TQuillonProject* SelectProject) {
  TQuillonListBoxFilter& filter = lbProjects->Filter();
  // Categories and attributes filter on the shown text, and clients on the number kept as item
  // data, so clients with equal display text stay apart. Entry 0 of each combo becomes an empty
  // string. The find text goes in through SetSearchStringEx, apart from the panel's text set with
  // SetSearchString.
  CopyChecked(cbFilterCategory, filter.Categories(), [this](int i) { return cbFilterCategory->Text(i); });
  lbProjects->SetSearchStringEx(edFindProjects->text());
  CopyChecked(cbFilterAttributes, filter.Attributes(), [this](int i) { return cbFilterAttributes->Text(i); });
  CopyChecked(cbFilterClient, filter.Clients(), [this](int i) { return cbFilterClient->Data(i).toString(); });
  filter.SetSearchString(edFilter->text());
  TQuillonListBoxFilterOptions options;
  // The checked index is the enum value, so checking the third entry includes option 2.
  for (int i = 0; i < cbFilterOptions->Count(); ++i)
    if (cbFilterOptions->Checked(i))
      options.Include(static_cast<TQuillonListBoxFilterOption>(i));
  filter.SetOptions(options);

  {
    // The block limits look to the refill, so it ends before the header is recoloured.
    const TStartLook look = StartLook(TStartStep::ssProjectList);
    lbProjects->FillProjects(SelectProject);
  }
  SetFilterPanelState();
}

void TQuillonMainForm::SetFilterPanelState() {
  const bool empty = lbProjects->Filter().GetIsEmpty();
  // Returns early when the header already shows the target colour, so repeated refills leave its
  // cursor and text alone.
  if (pnlFilterHeader->palette().color(QPalette::Window) == ToQColor(empty ? clBtnFace : FilterSetColor))
    return;
  SetWindowColor(pnlFilterHeader, empty ? clBtnFace : FilterSetColor);
  // Once any filter is set, the label shows a hand cursor and invites a click, which Label8Click
  // answers by resetting.
  Label8->setCursor(empty ? Qt::ArrowCursor : Qt::PointingHandCursor);
  Label8->setText(empty ? QStringLiteral(" Filters") : QStringLiteral(" Filters (Click to reset)"));
}

void TQuillonMainForm::FillFilterLists() {
  const TQuillon& quillon = *GetQuillon();
  RefillKeepingChecks(cbFilterCategory, [&] {
    // Sorted, case-insensitive and ignoring duplicates, so categories differing only in case
    // collapse to one entry, and empty categories are skipped before adding.
    TStringList categories;
    categories.SetCaseSensitive(false);
    categories.SetDuplicates(TDuplicates::dupIgnore);
    categories.SetSorted(true);
    for (qsizetype i = 0; i < quillon.Projects().Count(); ++i)
      if (!quillon.Projects().GetProject(i)->Category().isEmpty())
        categories.Add(quillon.Projects().GetProject(i)->Category());
    // Added first so it sits at index 0, which CopyChecked turns into the empty-category filter
    // entry.
    cbFilterCategory->AddItem(NoCategoryText);
    for (qsizetype i = 0; i < categories.Count(); ++i)
      cbFilterCategory->AddItem(categories[i]);
  });
  RefillKeepingChecks(cbFilterAttributes, [&] {
    TStringList attributes;
    quillon.Projects().GetAllAttributes(attributes);
    cbFilterAttributes->AddItem(NoCategoryText);
    for (qsizetype i = 0; i < attributes.Count(); ++i)
      cbFilterAttributes->AddItem(attributes[i]);
  });
  RefillKeepingChecks(cbFilterClient, [&] {
    cbFilterClient->AddItem(NoClientText);
    for (qsizetype i = 0; i < quillon.Clients().Count(); ++i) {
      const TQuillonClient* client = quillon.Clients().GetClient(i);
      // The client number goes in as item data, which FillProjects reads for the filter.
      cbFilterClient->AddItem(client->GetDisplayText(), client->Number());
    }
  });
}

void TQuillonMainForm::edFilterChange() {
  // Every filter control and the find box end here; it does not call FillProjects itself.
  fUpdateProjects.Request();
}

void TQuillonMainForm::tmUpdateProjectsTimer() {
  fUpdateProjects.Tick();
}

void TQuillonMainForm::btnFilterToggleClick() {
  // isVisibleTo(pnlFilter) reads the body's own shown state even while the whole panel is hidden,
  // so the toggle and glyph stay in step.
  const bool open = pnlFilterBody->isVisibleTo(pnlFilter);
  pnlFilterBody->setVisible(!open);
  btnFilterToggle->SetGlyphFontChar(QChar(open ? FilterClosedGlyph : FilterOpenGlyph));
}

void TQuillonMainForm::Label8Click() {
  // Clears the filter text and unchecks every entry in the four combos, then requests one refill;
  // the find box keeps its text.
  edFilter->clear();
  for (TCheckedComboBox* combo : {cbFilterOptions, cbFilterCategory, cbFilterClient, cbFilterAttributes})
    for (int i = 0; i < combo->Count(); ++i)
      combo->SetChecked(i, false);
  edFilterChange();
}

void TQuillonMainForm::Label8DblClick() {
  // Rebuilds the combo entries from the current projects and clients, keeping checks by text.
  FillFilterLists();
}

void TQuillonMainForm::Label14Click() {
  fDialogs->ShowInformation(LFLineBreaks(FindHelpText));
}

bool TQuillonMainForm::edFindProjectsKeyDown(int Key, Qt::KeyboardModifiers Modifiers) {
  // Any modifier other than the keypad flag hands the key back to the edit, so shortcuts with
  // Ctrl, Shift or Alt keep working there.
  if ((Modifiers & ~Qt::KeypadModifier) != Qt::NoModifier)
    return false;
  int key = Key;
  // HandleKey takes a copy by reference; if it sets the copy to 0, the list used the key and the
  // edit never sees it.
  lbProjects->HandleKey(key);
  if (key == 0)
    return true;
  switch (Key) {
  case Qt::Key_Return:
  case Qt::Key_Enter:
    // Stops any pending refill and fills at once, so the list shows the typed text before focus
    // moves to the activity table.
    fUpdateProjects.Stop();
    FillProjects(nullptr);
    if (FocusActivityTable)
      FocusActivityTable();
    return true;
  case Qt::Key_Escape:
    // Focus goes to the activity table, or to the list when that callback is missing or returns
    // false. Clearing the edit also fires textChanged and so requests a refill, while the list's
    // search is reset here directly.
    if (!FocusActivityTable || !FocusActivityTable())
      lbProjects->setFocus(Qt::OtherFocusReason);
    edFindProjects->clear();
    lbProjects->SetSearchStringEx(QString());
    return true;
  default:
    return false;
  }
}

void TQuillonMainForm::ProjectStartStop(TQuillonListBox* /*Sender*/, TQuillonProject* Project) {
  // Starting or stopping from the list only flips the project's active flag.
  Project->SetActive(!Project->GetActive());
}

void TQuillonMainForm::ProjectOrderChanged(TQuillonListBox* /*Sender*/) {
  // Refills the list, GUI and activity table after a reorder; when the desktop alert exists and is
  // showing, GetQuillon()->Execute() runs again.
  RefreshProjectPage();
  const TJvDesktopAlert* panel = GetQuillon()->DA();
  if (panel && panel->Showing())
    GetQuillon()->Execute();
}

void TQuillonMainForm::RefreshProjectPage() {
  // Refills with no target project, then updates the GUI and, when the callback is set, the
  // activity table.
  FillProjects(nullptr);
  UpdateGUI(true);
  if (RefillActivityTable)
    RefillActivityTable();
}
