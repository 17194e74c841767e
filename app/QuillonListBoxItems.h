#pragma once

// The rows of the project list without the widget: the group headers kept across fills, the fill from the
// model through the filter, the selection and the keys that move it, and what a drop of the selected project
// does to the model. The list box (QuillonListBox.h) draws these rows and turns the user's input into calls.

#include "QuillonListBoxFilter.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class TQuillonProject;
class TQuillonProjectBaseList;

enum class TQuillonListBoxGrouping { lbgNone, lbgClients, lbgCategory };
// Stored in the data file as ProjectGrouping.
static_assert(static_cast<int>(TQuillonListBoxGrouping::lbgCategory) == 2);
enum class TQuillonListBoxHeaderType { htGeneral, htArchived };

// The project's group text: empty for an archived project or without grouping, else its client number or its
// category.
const QString& GetGroupText(const TQuillonProject& Project, TQuillonListBoxGrouping Grouping);
// Stores Text as the client number or category of a project that is not archived; nothing without grouping.
void SetGroupText(TQuillonProject& Project, const QString& Text, TQuillonListBoxGrouping Grouping);

// A header row: "Projects", one per group name, "Archived projects". A closed header lists none of its projects
// (unless a find text is set).
class TQuillonListBoxHeader {
public:
  // Open except for the archive header.
  TQuillonListBoxHeader(const QString& aCaption, TQuillonListBoxHeaderType aHeaderType,
                        TQuillonListBoxGrouping aHeaderGroup, const QString& aTag);

  const QString& Caption() const { return fCaption; }
  void SetCaption(const QString& Value) { fCaption = Value; }
  bool Open() const { return fOpen; }
  void SetOpen(bool Value) { fOpen = Value; }
  TQuillonListBoxHeaderType HeaderType() const { return fHeaderType; }
  // The grouping that made the header; lbgNone for the two fixed headers.
  TQuillonListBoxGrouping HeaderGroup() const { return fHeaderGroup; }
  // The header's row after the last fill.
  int32_t Index() const { return fIndex; }
  void SetIndex(int32_t Value) { fIndex = Value; }
  // The client number or category the header stands for; empty for the fixed headers.
  const QString& Tag() const { return fTag; }

  // An archived project belongs to the archive header only; any other to the general header whose tag equals
  // its group text exactly.
  bool Match(const TQuillonProject& aProject, TQuillonListBoxGrouping Grouping) const;

private:
  QString fCaption;
  bool fOpen;
  TQuillonListBoxHeaderType fHeaderType;
  TQuillonListBoxGrouping fHeaderGroup;
  int32_t fIndex = -1;
  QString fTag;
};

// One row: a header or a project (the list never owns either).
struct TQuillonListBoxItem {
  QString Text;  // the project's name or the header's caption
  TQuillonProject* Project = nullptr;
  TQuillonListBoxHeader* Header = nullptr;
};

enum class TQuillonListBoxDropResult {
  drNothing,  // the drop changes nothing
  drChanged,  // order, group or archive state changed: the list refills
  drRefused   // a reorder while the projects are sorted
};

inline const QString ListBoxFilteredSuffix = QStringLiteral(" - (Filtered)");
inline const QString ListBoxRefusedText = QStringLiteral("Cannot rearange projects when sorted.");

class TQuillonListBoxItems {
public:
  TQuillonListBoxItems();
  ~TQuillonListBoxItems();
  TQuillonListBoxItems(const TQuillonListBoxItems&) = delete;
  TQuillonListBoxItems& operator=(const TQuillonListBoxItems&) = delete;

  qsizetype Count() const { return static_cast<qsizetype>(fItems.size()); }
  const TQuillonListBoxItem& Items(qsizetype Index) const;
  // The project or header of a row; nullptr for the other kind and outside the rows.
  TQuillonProject* ProjectAt(qsizetype Index) const;
  TQuillonListBoxHeader* HeaderAt(qsizetype Index) const;
  qsizetype IndexOfProject(const TQuillonProject* Project) const;
  // The number of project rows.
  int32_t GetVisibleCount() const;
  // The row of the "Archived projects" header after the last fill.
  int32_t ArchiveIndex() const { return fArchiveIndex; }
  // The headers in row order, the two fixed ones first and last.
  const std::vector<std::unique_ptr<TQuillonListBoxHeader>>& Headers() const { return fHeaders; }
  // The caption a header row shows: the first row adds " - (Filtered)" while the filter panel is set.
  QString HeaderCaption(qsizetype Index) const;

  TQuillonProject* Selected() const { return fSelected; }
  // With a project that has a row: selects it and moves the item index there. With nullptr while nothing is
  // selected: the first project row becomes the selection, the item index stays. True when the selection
  // changed.
  bool SetSelected(TQuillonProject* Value);
  qsizetype ItemIndex() const { return fItemIndex; }
  void SetItemIndex(qsizetype Value) { fItemIndex = Value; }
  qsizetype TopIndex() const { return fTopIndex; }
  void SetTopIndex(qsizetype Value) { fTopIndex = Value; }

  TQuillonListBoxGrouping Grouping() const { return fGrouping; }
  void SetGrouping(TQuillonListBoxGrouping Value) { fGrouping = Value; }
  TQuillonListBoxFilter& Filter() { return fFilter; }
  const TQuillonListBoxFilter& Filter() const { return fFilter; }
  const QString& SearchStringEx() const { return fSearchStringEx; }
  void SetSearchStringEx(const QString& Value) { fSearchStringEx = Value; }
  bool MatchesFilter(const TQuillonProject& Project) const;

  // Rebuilds every row from the root object's projects that pass the filter, in its sort order, under their
  // headers; SelectProject (nullptr: the current selection) stays selected when it is listed, else the first
  // listed project is. True when the selection changed. A start that does not go on (StartGoesOn, between two
  // projects) leaves the rows as they were: false.
  bool FillProjects(TQuillonProject* SelectProject);
  // Every row and the selection go (the model is about to free its projects); the headers keep their state and
  // the top index stays for the next fill.
  void ForgetProjects();

  // The row's click: the item index moves there, and a project row that is not the selection becomes it. True
  // when the selection changed.
  bool Click(qsizetype Index);
  // The project row Key (Down, Up, Home, End as Qt::Key) moves the selection to, -1 when none qualifies; any
  // other key also gives -1. IsMoveKey tells the four apart.
  qsizetype KeyTarget(int Key) const;
  static bool IsMoveKey(int Key);

  // What dropping the selected project on row Index (Count() or more: below all rows; negative: above them)
  // does; the model is changed already when the result is drChanged.
  TQuillonListBoxDropResult Drop(qsizetype Index);

  // Fills so far, and the projects tested against the filter by them.
  int64_t FillCount() const { return fFillCount; }
  int64_t MatchCount() const { return fMatchCount; }

private:
  // Takes the group headers out, then puts one per group name of the listed projects back after "Projects"
  // (the same header when there was one, so it keeps Open); the rest are freed.
  void RebuildHeaders(const TQuillonProjectBaseList& Projects);
  QString GroupCaption(const QString& Name) const;

  std::vector<std::unique_ptr<TQuillonListBoxHeader>> fHeaders;
  std::vector<TQuillonListBoxItem> fItems;
  TQuillonListBoxFilter fFilter;
  QString fSearchStringEx;
  TQuillonListBoxGrouping fGrouping = TQuillonListBoxGrouping::lbgCategory;
  TQuillonProject* fSelected = nullptr;
  qsizetype fItemIndex = -1;
  qsizetype fTopIndex = 0;
  int32_t fArchiveIndex = -1;
  int64_t fFillCount = 0;
  int64_t fMatchCount = 0;
};
