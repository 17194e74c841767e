/*
 * Lets the user pick which projects a report counts or, in a second mode, which cloud projects
 * stay on this device. Both Execute and ExecuteList turn each entry into a TProjectSelectItem
 * owned by fItems, put the already chosen ones in the right list and keep the rest in
 * fAvailableProjects. The left list shows only the entries of fAvailableProjects that pass the
 * search text and, in report mode, the checked tags. The arrow buttons move entries between the
 * lists, and after OK the right list is written back into the caller's list. Each list row stores
 * a raw pointer to its record under ItemRole, so fItems must outlive the rows.
 */
#include "QuillonReportSelectProjects.h"

#include "base/Format.h"
#include "base/SysUtils.h"
#include "controls/Dialogs.h"
#include "controls/MirelFrmUtilsWidgets.h"
#include "model/QuillonUnit.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

// LastActivity becomes the latest start time among the project's activities that are not deleted,
// and stays empty when there are none.
TProjectSelectItem ProjectSelectItem(const QString& Text, TQuillonProject& Project) {
  TProjectSelectItem item;
  item.Text = Text;
  item.Color = Project.GetColor();
  item.Project = &Project;
  const TQuillonActivityListOwner& activities = Project.Activities();
  for (qsizetype i = 0; i < activities.Count(); ++i) {
    const TQuillonActivity* activity = activities.GetActivity(i);
    if (!activity->Deleted() && (!item.LastActivity || activity->StartTime() > *item.LastActivity))
      item.LastActivity = activity->StartTime();
  }
  return item;
}

TProjectSelectItem ProjectSelectItem(TQuillonProjectInfo& Info) {
  TProjectSelectItem item;
  item.Text = Info.Name;
  item.Color = Info.Color;
  // The info holds its last activity as Unix time, so it is converted to a TDateTime for
  // comparison with From and Now().
  item.LastActivity = UnixToDateTime(Info.Lastactivity);
  item.Info = &Info;
  return item;
}

// Each checked tag is wrapped in semicolons, so "work" becomes ";work;". Text after "from:" is
// read as a date; the text is cut one character before the clause, which drops the separating
// space, so "acme from:<date>" searches for "acme". An unreadable or zero date leaves From unset,
// but the clause is still removed. The search is lowercased.
TProjectSearch ParseProjectSearch(const QString& SearchText, const QStringList& CheckedTags) {
  TProjectSearch search;
  for (const QString& tag : CheckedTags)
    search.Tags.Add(u';' + tag + u';');
  QString text = SearchText.toLower();
  const qsizetype clause = text.indexOf(QStringLiteral("from:"));
  if (clause >= 0) {
    TDateTime date = 0;
    if (TryStrToDate(text.mid(clause + 5).trimmed(), date, FormatSettings()) && date != 0)
      search.From = date;
    text.truncate(std::max<qsizetype>(clause - 1, 0));
  }
  search.Text = text;
  return search;
}

// The name must contain the lowercased text. With tags checked the result depends only on the
// project's attributes: From is not looked at, and cloud items, which have no Project, never
// match. Otherwise an item without a last activity fails any From.
bool ProjectSearchMatches(const TProjectSearch& Search, const TProjectSelectItem& Item) {
  if (!Search.Text.isEmpty() && !Item.Text.toLower().contains(Search.Text))
    return false;
  if (!Search.Tags.IsEmpty())
    return Item.Project && Item.Project->HasAttributes(Search.Tags, true);
  return !Search.From || (Item.LastActivity && *Item.LastActivity >= *Search.From);
}

namespace {

// The role holds a TProjectSelectItem pointer cast to void*.
constexpr int ItemRole = Qt::UserRole;

// Both lists: a bar in the item's colour, the name, and behind it the project's tags (report) or the mark of an
// empty or recently changed cloud project.
class TProjectSelectDelegate : public QStyledItemDelegate {
public:
  TProjectSelectDelegate(bool CloudMode, QObject* Parent) : QStyledItemDelegate(Parent), fCloudMode(CloudMode) {}

  // Rows are a fixed 18 pixels high, scaled for the screen's DPI, and keep the base delegate's
  // width.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), ScaleForDpi(18));
  }

  // Draws the background, an 8-pixel colour bar at the left and the name from 10 scaled pixels,
  // then a mark 5 pixels after the name. In cloud mode a SyncCode of -1 gives "(empty)", and a
  // last activity less than 31 days old gives "(changed)" in a different colour. In report mode
  // the mark is the project's attribute string.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const auto* item = static_cast<const TProjectSelectItem*>(index.data(ItemRole).value<void*>());
    const bool selected = option.state & QStyle::State_Selected;
    painter->fillRect(option.rect, option.palette.brush(selected ? QPalette::Highlight : QPalette::Base));
    if (!item)
      return;
    painter->fillRect(QRect(option.rect.left(), option.rect.top(), 8, option.rect.height()), ToQColor(item->Color));
    painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    const int left = option.rect.left() + ScaleForDpi(10);
    const QRect textRect(left, option.rect.top(), option.rect.right() - left, option.rect.height());
    painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, item->Text);
    QString mark;
    TColor color = 0x808080;
    if (fCloudMode && item->Info) {
      if (item->Info->SyncCode == -1) {
        mark = QStringLiteral("(empty)");
      } else if (item->LastActivity && *item->LastActivity > Now() - 31) {
        mark = QStringLiteral("(changed)");
        color = 0x800000;
      }
    } else if (item->Project) {
      mark = item->Project->Attributes();
    }
    if (mark.isEmpty())
      return;
    const int markLeft = left + painter->fontMetrics().horizontalAdvance(item->Text) + 5;
    painter->setPen(ToQColor(color));
    painter->drawText(QRect(markLeft, option.rect.top(), option.rect.right() - markLeft, option.rect.height()),
                      Qt::AlignVCenter | Qt::AlignLeft, mark);
  }

private:
  bool fCloudMode;
};

// Rows come out in ascending order; the callers walk them from the end.
std::vector<int> SelectedRows(const QListWidget* List) {
  std::vector<int> rows;
  for (int r = 0; r < List->count(); ++r)
    if (List->item(r)->isSelected())
      rows.push_back(r);
  return rows;
}

std::vector<int> AllRows(const QListWidget* List) {
  std::vector<int> rows(static_cast<size_t>(List->count()));
  for (size_t r = 0; r < rows.size(); ++r)
    rows[r] = static_cast<int>(r);
  return rows;
}

}  // namespace

// The tag label and button start hidden; only Execute shows them. The fixed size constraint sizes
// the dialog to its layout.
TQuillonProjectSelect::TQuillonProjectSelect(QWidget* Owner) : QDialog(Owner) {
  setWindowTitle(QStringLiteral("Select projects for report"));
  setFont(QFont(QStringLiteral("Tahoma")));
  auto* grid = new QGridLayout(this);
  lbAvailable = new QLabel(QStringLiteral("Available projects"), this);
  lbSelected = new QLabel(QStringLiteral("Selected projects"), this);
  grid->addWidget(lbAvailable, 0, 0);
  grid->addWidget(lbSelected, 0, 2);

  auto* searchRow = new QHBoxLayout();
  edLocate = new QLineEdit(this);
  edLocate->setPlaceholderText(QStringLiteral("Type search text here..."));
  searchRow->addWidget(edLocate, 1);
  lbAttributes = new QLabel(QStringLiteral("Filter on tags"), this);
  ccbAttributes = new QToolButton(this);
  ccbAttributes->setPopupMode(QToolButton::InstantPopup);
  ccbAttributes->setMinimumWidth(ScaleForDpi(120));
  ccbAttributesMenu = new QMenu(ccbAttributes);
  ccbAttributes->setMenu(ccbAttributesMenu);
  searchRow->addWidget(lbAttributes);
  searchRow->addWidget(ccbAttributes);
  lbAttributes->hide();
  ccbAttributes->hide();
  grid->addLayout(searchRow, 1, 0);

  lbAvailableProject = new QListWidget(this);
  lbSelectedProjects = new QListWidget(this);
  for (QListWidget* list : {lbAvailableProject, lbSelectedProjects}) {
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setMinimumSize(ScaleForDpi(260), ScaleForDpi(300));
  }
  grid->addWidget(lbAvailableProject, 2, 0);
  grid->addWidget(lbSelectedProjects, 2, 2);

  auto* moves = new QVBoxLayout();
  moves->addStretch(1);
  btnAddCurrent = new QPushButton(QStringLiteral(">"), this);
  btnAddAll = new QPushButton(QStringLiteral(">>"), this);
  btnDeleteCurrent = new QPushButton(QStringLiteral("<"), this);
  btnDeleteAll = new QPushButton(QStringLiteral("<<"), this);
  for (QPushButton* b : {btnAddCurrent, btnAddAll, btnDeleteCurrent, btnDeleteAll}) {
    b->setFixedWidth(ScaleForDpi(40));
    b->setAutoDefault(false);
    moves->addWidget(b);
  }
  moves->addStretch(1);
  grid->addLayout(moves, 2, 1);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  btnOK = new QPushButton(QStringLiteral("OK"), this);
  btnOK->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  grid->addLayout(buttons, 3, 0, 1, 3);

  Timer1 = fLocate.Timer();
  connect(btnAddCurrent, &QPushButton::clicked, this, [this] { btnAddCurrentClick(); });
  connect(btnAddAll, &QPushButton::clicked, this, [this] { btnAddAllClick(); });
  connect(btnDeleteCurrent, &QPushButton::clicked, this, [this] { btnDeleteCurrentClick(); });
  connect(btnDeleteAll, &QPushButton::clicked, this, [this] { btnDeleteAllClick(); });
  connect(edLocate, &QLineEdit::textChanged, this, [this] { edLocateChange(); });
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  grid->setSizeConstraint(QLayout::SetFixedSize);
  ScaleFormForDpi(this);
}

TQuillonProjectSelect::~TQuillonProjectSelect() = default;

// Records are held through unique_ptr, so the pointers handed out stay valid when fItems grows.
TProjectSelectItem* TQuillonProjectSelect::NewItem(TProjectSelectItem Item) {
  fItems.push_back(std::make_unique<TProjectSelectItem>(std::move(Item)));
  return fItems.back().get();
}

void TQuillonProjectSelect::AddListItem(QListWidget* List, TProjectSelectItem* Item) {
  auto* entry = new QListWidgetItem(Item->Text, List);
  entry->setData(ItemRole, QVariant::fromValue(static_cast<void*>(Item)));
}

TProjectSelectItem* TQuillonProjectSelect::ItemOf(QListWidget* List, int Row) {
  return static_cast<TProjectSelectItem*>(List->item(Row)->data(ItemRole).value<void*>());
}

std::vector<TProjectSelectItem*> TQuillonProjectSelect::SelectedProjects() const {
  std::vector<TProjectSelectItem*> items;
  for (int r = 0; r < lbSelectedProjects->count(); ++r)
    items.push_back(ItemOf(lbSelectedProjects, r));
  return items;
}

// Entries without an object are skipped and never shown. Cancel returns false and leaves List as
// it was.
bool TQuillonProjectSelect::Execute(TReportCheckList& List) {
  fSelectList = false;
  lbAttributes->show();
  ccbAttributes->show();
  TStringList tags;
  GetQuillon()->Projects().GetAllAttributes(tags);
  SetTags(tags.ToStringList());
  for (const TReportCheckItem& entry : List.Items) {
    auto* project = static_cast<TQuillonProject*>(entry.Object);
    if (!project)
      continue;
    TProjectSelectItem* item = NewItem(ProjectSelectItem(entry.Text, *project));
    if (entry.Checked)
      AddListItem(lbSelectedProjects, item);
    else
      fAvailableProjects.push_back(item);
  }
  lbAvailableProject->setItemDelegate(new TProjectSelectDelegate(false, this));
  lbSelectedProjects->setItemDelegate(new TProjectSelectDelegate(false, this));
  FilterProjects();
  if (!ExecuteModal(*this))
    return false;
  const std::vector<TProjectSelectItem*> selected = SelectedProjects();
  int checked = 0;
  // After OK each entry is checked exactly when its project is in the right list. The select-all
  // state follows from the count: 3 of 5 gives partially checked, 5 of 5 checked, 0 unchecked,
  // including when there are no items.
  for (TReportCheckItem& entry : List.Items) {
    entry.Checked = std::any_of(selected.begin(), selected.end(),
                                [&entry](const TProjectSelectItem* item) { return item->Project == entry.Object; });
    checked += entry.Checked ? 1 : 0;
  }
  if (checked == 0)
    List.SelectAll = Qt::Unchecked;
  else
    List.SelectAll = checked == static_cast<int>(List.Items.size()) ? Qt::Checked : Qt::PartiallyChecked;
  return true;
}

// Cloud mode: an info counts as on this device when its dbID is positive and the local project
// list has a project with that ID.
bool TQuillonProjectSelect::ExecuteList(TQuillonProjectInfoList& List) {
  fSelectList = true;
  setWindowTitle(QStringLiteral("Select cloud projects..."));
  lbAvailable->setText(QStringLiteral("Projects available in the Cloud:"));
  lbSelected->setText(QStringLiteral("Cloud projects available on this device:"));
  lbAttributes->hide();
  ccbAttributes->hide();
  edLocate->setMinimumWidth(lbAvailableProject->minimumWidth());
  const TQuillonProjectList& projects = GetQuillon()->Projects();
  for (qsizetype i = 0; i < List.Count(); ++i) {
    TQuillonProjectInfo* info = List.Items(i);
    TProjectSelectItem* item = NewItem(ProjectSelectItem(*info));
    if (info->dbID > 0 && projects.GetByID(info->dbID))
      AddListItem(lbSelectedProjects, item);
    else
      fAvailableProjects.push_back(item);
  }
  lbAvailableProject->setItemDelegate(new TProjectSelectDelegate(true, this));
  lbSelectedProjects->setItemDelegate(new TProjectSelectDelegate(true, this));
  FilterProjects();
  if (!ExecuteModal(*this))
    return false;
  // Data serves as a mark: every info is set to 0, the selected ones to 1, and unmarked infos are
  // then deleted. The deletion runs from the end so the indices still to be visited stay valid.
  for (qsizetype i = 0; i < List.Count(); ++i)
    List.Items(i)->Data = 0;
  for (TProjectSelectItem* item : SelectedProjects())
    item->Info->Data = 1;
  lbAvailableProject->clear();
  lbSelectedProjects->clear();
  fAvailableProjects.clear();
  for (qsizetype i = List.Count(); i-- > 0;)
    if (List.Items(i)->Data == 0)
      List.Delete(i);
  return true;
}

// Rebuilds the left list from fAvailableProjects in that vector's order. In cloud mode tags are
// ignored, so only the text and the from date count.
void TQuillonProjectSelect::FilterProjects() {
  const TProjectSearch search = ParseProjectSearch(edLocate->text(), fSelectList ? QStringList() : CheckedTags());
  lbAvailableProject->clear();
  for (TProjectSelectItem* item : fAvailableProjects)
    if (search.Empty() || ProjectSearchMatches(search, *item))
      AddListItem(lbAvailableProject, item);
}

// The first loop only reads rows, so its order matters only for the order of appends. Items then
// go to the right list in descending row order. Rows are removed from the highest one down so
// lower indices still point at the same rows. No refilter is needed because the remaining rows
// already match.
void TQuillonProjectSelect::MoveToSelected(const std::vector<int>& Rows) {
  for (auto r = Rows.rbegin(); r != Rows.rend(); ++r) {
    TProjectSelectItem* item = ItemOf(lbAvailableProject, *r);
    AddListItem(lbSelectedProjects, item);
    std::erase(fAvailableProjects, item);
  }
  for (auto r = Rows.rbegin(); r != Rows.rend(); ++r)
    delete lbAvailableProject->takeItem(*r);
}

// Rows are taken from the end so each takeItem leaves lower indices unchanged. The moved items are
// appended to fAvailableProjects, and a refilter is requested so they appear in the left list only
// when they match the search.
void TQuillonProjectSelect::MoveToAvailable(const std::vector<int>& Rows) {
  for (auto r = Rows.rbegin(); r != Rows.rend(); ++r) {
    fAvailableProjects.push_back(ItemOf(lbSelectedProjects, *r));
    delete lbSelectedProjects->takeItem(*r);
  }
  edLocateChange();
}

void TQuillonProjectSelect::btnAddCurrentClick() {
  MoveToSelected(SelectedRows(lbAvailableProject));
}

void TQuillonProjectSelect::btnAddAllClick() {
  MoveToSelected(AllRows(lbAvailableProject));
}

void TQuillonProjectSelect::btnDeleteCurrentClick() {
  MoveToAvailable(SelectedRows(lbSelectedProjects));
}

void TQuillonProjectSelect::btnDeleteAllClick() {
  MoveToAvailable(AllRows(lbSelectedProjects));
}

// Filtering is not done here: fLocate receives the request and later runs the filter.
void TQuillonProjectSelect::edLocateChange() {
  fLocate.Request();
}

// Tags that were checked before keep their check mark when a tag with the same text is offered
// again. Each toggle updates the caption and asks for a refilter.
void TQuillonProjectSelect::SetTags(const QStringList& Tags) {
  const QStringList checked = CheckedTags();
  ccbAttributesMenu->clear();
  for (const QString& tag : Tags) {
    QAction* action = ccbAttributesMenu->addAction(tag);
    action->setCheckable(true);
    action->setChecked(checked.contains(tag));
    connect(action, &QAction::toggled, this, [this] {
      UpdateTagCaption();
      edLocateChange();
    });
  }
  ccbAttributesMenu->addSeparator();
  // The commands after the separator are not checkable, so CheckedTags and the loop that sets the
  // states both skip them. Each setChecked that changes a state fires toggled, so each changed tag
  // requests a refilter.
  const auto command = [this](const QString& caption, auto&& state) {
    connect(ccbAttributesMenu->addAction(caption), &QAction::triggered, this, [this, state] {
      for (QAction* action : ccbAttributesMenu->actions())
        if (action->isCheckable())
          action->setChecked(state(action->isChecked()));
    });
  };
  command(QStringLiteral("&Select all"), [](bool) { return true; });
  command(QStringLiteral("&Deselect all"), [](bool) { return false; });
  command(QStringLiteral("&Invert all"), [](bool on) { return !on; });
  UpdateTagCaption();
}

QStringList TQuillonProjectSelect::CheckedTags() const {
  QStringList tags;
  for (const QAction* action : ccbAttributesMenu->actions())
    if (action->isCheckable() && action->isChecked())
      tags << action->text();
  return tags;
}

// The button's caption lists the checked tags joined by semicolons, and is empty when none is
// checked.
void TQuillonProjectSelect::UpdateTagCaption() {
  ccbAttributes->setText(CheckedTags().join(u';'));
}
