/*
 * Turns the model's projects into the list's rows. FillProjects filters and sorts the projects,
 * RebuildHeaders keeps the two fixed headers and inserts the grouping's headers between them, and
 * each listed project is then placed under the header it matches. Alongside the rows it keeps the
 * selected project, the current row, the top row and the archive header's row. Click, KeyTarget
 * and Drop work on these rows, and Drop changes the projects themselves (archived state, group
 * text, model order).
 */
#include "QuillonListBoxItems.h"

#include "base/Exception.h"
#include "base/Format.h"
#include "base/StartLook.h"
#include "base/SysUtils.h"
#include "model/QuillonClients.h"
#include "model/QuillonUnit.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <map>

// An archived project always yields the empty text. With lbgNone every other project does too, so
// all of them land under the header tagged with the empty text.
const QString& GetGroupText(const TQuillonProject& Project, TQuillonListBoxGrouping Grouping) {
  static const QString none;
  if (Project.Archived())
    return none;
  switch (Grouping) {
  case TQuillonListBoxGrouping::lbgClients:
    return Project.ClientNumber();
  case TQuillonListBoxGrouping::lbgCategory:
    return Project.Category();
  case TQuillonListBoxGrouping::lbgNone:
    break;
  }
  return none;
}

// Does nothing for archived projects or with lbgNone.
void SetGroupText(TQuillonProject& Project, const QString& Text, TQuillonListBoxGrouping Grouping) {
  if (Project.Archived())
    return;
  if (Grouping == TQuillonListBoxGrouping::lbgClients)
    Project.SetClientNumber(Text);
  else if (Grouping == TQuillonListBoxGrouping::lbgCategory)
    Project.SetCategory(Text);
}

// Only the archive header starts closed.
TQuillonListBoxHeader::TQuillonListBoxHeader(const QString& aCaption, TQuillonListBoxHeaderType aHeaderType,
                                             TQuillonListBoxGrouping aHeaderGroup, const QString& aTag)
    : fCaption(aCaption),
      fOpen(aHeaderType != TQuillonListBoxHeaderType::htArchived),
      fHeaderType(aHeaderType),
      fHeaderGroup(aHeaderGroup),
      fTag(aTag) {}

bool TQuillonListBoxHeader::Match(const TQuillonProject& aProject, TQuillonListBoxGrouping Grouping) const {
  if (aProject.Archived())
    return fHeaderType == TQuillonListBoxHeaderType::htArchived;
  return fHeaderType == TQuillonListBoxHeaderType::htGeneral && GetGroupText(aProject, Grouping) == fTag;
}

// These two headers have group lbgNone, so RebuildHeaders keeps them. Group headers are inserted
// after the first one, which keeps "Projects" at row 0 and the archive header last.
TQuillonListBoxItems::TQuillonListBoxItems() {
  fHeaders.push_back(std::make_unique<TQuillonListBoxHeader>(
      QStringLiteral("Projects"), TQuillonListBoxHeaderType::htGeneral, TQuillonListBoxGrouping::lbgNone, QString()));
  fHeaders.push_back(std::make_unique<TQuillonListBoxHeader>(QStringLiteral("Archived projects"),
                                                             TQuillonListBoxHeaderType::htArchived,
                                                             TQuillonListBoxGrouping::lbgNone, QString()));
}

TQuillonListBoxItems::~TQuillonListBoxItems() = default;

// Unlike ProjectAt and HeaderAt, which give nullptr outside the rows, this checks the index.
const TQuillonListBoxItem& TQuillonListBoxItems::Items(qsizetype Index) const {
  CheckListIndex(Index, Count());
  return fItems[static_cast<size_t>(Index)];
}

TQuillonProject* TQuillonListBoxItems::ProjectAt(qsizetype Index) const {
  return Index >= 0 && Index < Count() ? fItems[static_cast<size_t>(Index)].Project : nullptr;
}

TQuillonListBoxHeader* TQuillonListBoxItems::HeaderAt(qsizetype Index) const {
  return Index >= 0 && Index < Count() ? fItems[static_cast<size_t>(Index)].Header : nullptr;
}

qsizetype TQuillonListBoxItems::IndexOfProject(const TQuillonProject* Project) const {
  if (!Project)
    return -1;
  const auto it = std::find_if(fItems.begin(), fItems.end(),
                               [Project](const TQuillonListBoxItem& item) { return item.Project == Project; });
  return it == fItems.end() ? -1 : static_cast<qsizetype>(it - fItems.begin());
}

// Counts project rows only, so projects hidden under a closed header are not counted.
int32_t TQuillonListBoxItems::GetVisibleCount() const {
  return static_cast<int32_t>(
      std::count_if(fItems.begin(), fItems.end(), [](const TQuillonListBoxItem& item) { return item.Project; }));
}

// After a fill, row 0 is always the "Projects" header. Only that row gets the filtered suffix, and
// only while the panel filter is set.
QString TQuillonListBoxItems::HeaderCaption(qsizetype Index) const {
  const TQuillonListBoxHeader* header = HeaderAt(Index);
  if (!header)
    return {};
  return Index == 0 && !fFilter.GetIsEmpty() ? header->Caption() + ListBoxFilteredSuffix : header->Caption();
}

// Returns whether the selected project changed. A project without a row changes nothing. nullptr
// picks the first project row only while nothing is selected.
bool TQuillonListBoxItems::SetSelected(TQuillonProject* Value) {
  if (Value) {
    const qsizetype index = IndexOfProject(Value);
    if (index < 0)
      return false;
    fItemIndex = index;
    if (fSelected == Value)
      return false;
    fSelected = Value;
    return true;
  }
  if (fSelected)
    return false;
  const auto it =
      std::find_if(fItems.begin(), fItems.end(), [](const TQuillonListBoxItem& item) { return item.Project; });
  if (it == fItems.end())
    return false;
  fSelected = it->Project;
  return true;
}

// Prepares a fresh matcher and reads the clock on each call. FillProjects prepares one matcher for
// the whole pass.
bool TQuillonListBoxItems::MatchesFilter(const TQuillonProject& Project) const {
  return TQuillonListBoxMatcher(fFilter, fSearchStringEx, Now()).MatchesFilter(Project);
}

// Returns whether the selected project differs from before. The project to select is SelectProject
// or else the current one, and it is dropped when the filter does not list it.
bool TQuillonListBoxItems::FillProjects(TQuillonProject* SelectProject) {
  ++fFillCount;
  const TQuillon& quillon = *GetQuillon();
  const TQuillonListBoxMatcher matcher(fFilter, fSearchStringEx, Now());
  TQuillonProjectBaseList listed;
  const TQuillonProjectList& projects = quillon.Projects();
  for (qsizetype i = 0; i < projects.Count(); ++i) {
    // A project is a piece of work of its own: a filter may read all its activities. A start that does not go on
    // leaves the list as it was.
    if (!StartGoesOn())
      return false;
    TQuillonProject* project = projects.GetProject(i);
    ++fMatchCount;
    if (matcher.MatchesFilter(*project))
      listed.Add(project);
  }
  listed.SortBy(quillon.SortMode());

  const qsizetype top = fTopIndex;
  const qsizetype itemIndex = fItemIndex;
  TQuillonProject* const old = fSelected;
  if (!SelectProject)
    SelectProject = fSelected;
  if (listed.IndexOf(SelectProject) < 0)
    SelectProject = nullptr;

  fSelected = nullptr;
  fItems.clear();
  fTopIndex = 0;
  fItemIndex = -1;
  RebuildHeaders(listed);

  // Each listed project under the header it matches, in the listed order.
  QHash<QString, size_t> byTag;
  size_t archive = 0;
  for (size_t h = 0; h < fHeaders.size(); ++h)
    if (fHeaders[h]->HeaderType() == TQuillonListBoxHeaderType::htArchived)
      archive = h;
    else
      byTag.insert(fHeaders[h]->Tag(), h);
  std::vector<std::vector<TQuillonProject*>> under(fHeaders.size());
  for (qsizetype i = 0; i < listed.Count(); ++i) {
    TQuillonProject* project = listed.GetProject(i);
    // A project whose group text names no header gets the index fHeaders.size() and gets no row.
    const auto h = project->Archived() ? archive : byTag.value(GetGroupText(*project, fGrouping), fHeaders.size());
    if (h < fHeaders.size())
      under[h].push_back(project);
  }

  fItems.reserve(fHeaders.size() + static_cast<size_t>(listed.Count()));
  fArchiveIndex = -1;
  for (size_t h = 0; h < fHeaders.size(); ++h) {
    TQuillonListBoxHeader* header = fHeaders[h].get();
    header->SetIndex(static_cast<int32_t>(fItems.size()));
    if (h == archive)
      fArchiveIndex = header->Index();
    fItems.push_back({header->Caption(), nullptr, header});
    // A closed header hides its projects, except while a find text is set.
    if (!header->Open() && fSearchStringEx.isEmpty())
      continue;
    for (TQuillonProject* project : under[h]) {
      // The first project row is taken first and then replaced when SelectProject appears. With
      // rows A, B, C and SelectProject B, the result is B. If B is hidden, A stays selected.
      if (!fSelected || project == SelectProject)
        fSelected = project;
      fItems.push_back({project->Name(), project, nullptr});
    }
  }

  // The old top row and current row are kept only if they still fall within the rows. Without a
  // selection, the old current row is tried again.
  if (top < Count())
    fTopIndex = top;
  const qsizetype selectedRow = fSelected ? IndexOfProject(fSelected) : itemIndex;
  if (selectedRow < Count())
    fItemIndex = selectedRow;
  return fSelected != old;
}

// The headers and the top row are kept, so the next fill reuses the headers' open state.
void TQuillonListBoxItems::ForgetProjects() {
  fItems.clear();
  fSelected = nullptr;
  fItemIndex = -1;
  fArchiveIndex = -1;
}

// A client number with no client shows as "number - (Unknown)".
QString TQuillonListBoxItems::GroupCaption(const QString& Name) const {
  if (fGrouping == TQuillonListBoxGrouping::lbgClients) {
    if (const TQuillonClient* client = GetQuillon()->Clients().GetClientByNumber(Name))
      return client->GetDisplayText();
    return Format(QStringLiteral("%s - %s"), {Name, QStringLiteral("(Unknown)")});
  }
  return Name;
}

// The loop walks backward so that erasing does not shift entries not yet visited. Headers of the
// current grouping are kept by tag to keep their open state. Those of other groupings are dropped,
// and any kept header whose name no longer occurs is freed when taken goes.
void TQuillonListBoxItems::RebuildHeaders(const TQuillonProjectBaseList& Projects) {
  // The group headers of the current grouping taken out, by tag; the others go.
  std::map<QString, std::unique_ptr<TQuillonListBoxHeader>> taken;
  for (qsizetype i = static_cast<qsizetype>(fHeaders.size()) - 1; i >= 0; --i) {
    std::unique_ptr<TQuillonListBoxHeader>& header = fHeaders[static_cast<size_t>(i)];
    if (header->HeaderGroup() == TQuillonListBoxGrouping::lbgNone)
      continue;
    if (header->HeaderGroup() == fGrouping)
      taken.emplace(header->Tag(), std::move(header));
    fHeaders.erase(fHeaders.begin() + i);
  }

  // Group names in the order of their texts without regard to case; two spellings are two groups, so that
  // every project has the header its group text names.
  QSet<QString> seen;
  // Archived projects supply names as well, so a group header may end up with no rows under it.
  if (fGrouping != TQuillonListBoxGrouping::lbgNone)
    for (qsizetype i = 0; i < Projects.Count(); ++i) {
      const TQuillonProject* project = Projects.GetProject(i);
      const QString& name =
          fGrouping == TQuillonListBoxGrouping::lbgClients ? project->ClientNumber() : project->Category();
      if (!name.isEmpty())
        seen.insert(name);
    }
  QStringList names(seen.begin(), seen.end());
  // Order ignores case, and ties fall back to a case-sensitive comparison, so "ABC" sorts before
  // "abc" and the two stay separate groups.
  std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
    const int byText = CompareText(a, b);
    return byText != 0 ? byText < 0 : a < b;
  });

  // Each header goes in right after the previous one, keeping sorted order between row 0's header
  // and the archive header.
  auto position = fHeaders.begin() + 1;
  for (const QString& name : names) {
    const auto reuse = taken.find(name);
    std::unique_ptr<TQuillonListBoxHeader> header = reuse != taken.end() ? std::move(reuse->second) : nullptr;
    if (!header)
      header = std::make_unique<TQuillonListBoxHeader>(QString(), TQuillonListBoxHeaderType::htGeneral, fGrouping,
                                                       name);
    header->SetCaption(GroupCaption(name));
    position = fHeaders.insert(position, std::move(header)) + 1;
  }
}

// A header row becomes the current row but leaves the selection alone.
bool TQuillonListBoxItems::Click(qsizetype Index) {
  if (Index < 0 || Index >= Count())
    return false;
  fItemIndex = Index;
  TQuillonProject* project = ProjectAt(Index);
  if (!project || project == fSelected)
    return false;
  fSelected = project;
  return true;
}

bool TQuillonListBoxItems::IsMoveKey(int Key) {
  return Key == Qt::Key_Down || Key == Qt::Key_Up || Key == Qt::Key_Home || Key == Qt::Key_End;
}

// With rows H0, P1, P2, H3, P4 and the current row 2, Down skips H3 and gives 4, and Up from 4
// gives 2. With no current row (-1), Down starts at 0, while Up starts at -2 and finds nothing.
qsizetype TQuillonListBoxItems::KeyTarget(int Key) const {
  const auto firstFrom = [this](qsizetype from, qsizetype step) {
    for (qsizetype i = from; i >= 0 && i < Count(); i += step)
      if (ProjectAt(i))
        return i;
    return qsizetype(-1);
  };
  switch (Key) {
  case Qt::Key_Down:
    return firstFrom(std::max<qsizetype>(fItemIndex + 1, 0), 1);
  case Qt::Key_Up:
    return firstFrom(std::min(fItemIndex, Count()) - 1, -1);
  case Qt::Key_Home:
    return firstFrom(0, 1);
  case Qt::Key_End:
    return firstFrom(Count() - 1, -1);
  default:
    return -1;
  }
}

// Drops the selected project on row Index. A row past the end or the archive header archives it.
// Another header unarchives it and takes that group, or, if it is already in the group, moves it
// before the group's first project in the model list. A project row hands over its archived state
// and its group. Reordering inside one group is refused unless the sort mode is smNone.
TQuillonListBoxDropResult TQuillonListBoxItems::Drop(qsizetype Index) {
  TQuillonProject* const dragged = fSelected;
  if (!dragged || Index < 0)
    return TQuillonListBoxDropResult::drNothing;
  TQuillon& quillon = *GetQuillon();
  TQuillonProjectList& projects = quillon.Projects();
  const auto moveTo = [&](const TQuillonProject* target) {
    projects.Move(projects.IndexOf(dragged), projects.IndexOf(target));
    return TQuillonListBoxDropResult::drChanged;
  };

  if (Index >= Count() || Index == fArchiveIndex) {
    if (dragged->Archived())
      return TQuillonListBoxDropResult::drNothing;
    dragged->SetArchived(true);
    return TQuillonListBoxDropResult::drChanged;
  }

  if (const TQuillonListBoxHeader* header = HeaderAt(Index)) {
    const bool unarchived = dragged->Archived();
    dragged->SetArchived(false);
    if (GetGroupText(*dragged, fGrouping) != header->Tag()) {
      SetGroupText(*dragged, header->Tag(), fGrouping);
      return TQuillonListBoxDropResult::drChanged;
    }
    for (qsizetype i = 0; i < projects.Count(); ++i) {
      const TQuillonProject* first = projects.GetProject(i);
      if (GetGroupText(*first, fGrouping) == header->Tag()) {
        if (first != dragged)
          return moveTo(first);
        break;
      }
    }
    // Unarchiving alone counts as a change even when nothing was moved.
    return unarchived ? TQuillonListBoxDropResult::drChanged : TQuillonListBoxDropResult::drNothing;
  }

  TQuillonProject* const target = ProjectAt(Index);
  if (target == dragged)
    return TQuillonListBoxDropResult::drNothing;
  if (target->Archived() != dragged->Archived()) {
    dragged->SetArchived(target->Archived());
    if (!target->Archived())
      SetGroupText(*dragged, GetGroupText(*target, fGrouping), fGrouping);
    return TQuillonListBoxDropResult::drChanged;
  }
  if (GetGroupText(*target, fGrouping) != GetGroupText(*dragged, fGrouping)) {
    SetGroupText(*dragged, GetGroupText(*target, fGrouping), fGrouping);
    return TQuillonListBoxDropResult::drChanged;
  }
  if (quillon.SortMode() != TQuillonSortMode::smNone)
    return TQuillonListBoxDropResult::drRefused;
  return moveTo(target);
}
