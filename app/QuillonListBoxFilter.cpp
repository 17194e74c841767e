/*
 * Decides whether a project is listed. The matcher's constructor lower-cases the search string and
 * the find text, resolves the find text's keyword, negation and argument, wraps the attribute
 * entries for whole-entry matching and fixes the two recent-activity limits. This happens once per
 * state, so MatchesFilter can test many projects without preparing again. MatchesFilter then
 * applies the search string, the find text, categories, clients, attributes and options in turn,
 * and the first part that fails rejects the project.
 */
#include "QuillonListBoxFilter.h"

#include "base/SysUtils.h"
#include "model/QuillonClients.h"
#include "model/QuillonUnit.h"

#include <algorithm>

namespace {

// The keyword tests that read activities look at this many entries from the end of the list.
constexpr qsizetype KeywordActivities = 50;

// Only the 26 ASCII capitals move, by 32 code points ('Q' 0x51 becomes 'q' 0x71); every other
// character, accented capitals included, is returned unchanged.
QChar LowerAscii(QChar c) {
  return c >= u'A' && c <= u'Z' ? QChar(c.unicode() + 32) : c;
}

// There is no bounds check: callers must make sure at + lower.size() <= text.size(). Only text is
// folded, so a capital in lower can never match.
bool EqualsLowerAt(QStringView text, qsizetype at, QStringView lower) {
  for (qsizetype k = 0; k < lower.size(); ++k)
    if (LowerAscii(text[at + k]) != lower[k])
      return false;
  return true;
}

// The three panel lists are built this way so that Holds compares without regard to case and a
// repeated entry is kept once.
TStringList CaseInsensitiveSet() {
  TStringList list;
  list.SetCaseSensitive(false);
  list.SetDuplicates(TDuplicates::dupIgnore);
  list.SetSorted(true);
  return list;
}

// Only whether Find succeeds matters; the index it reports is thrown away.
bool Holds(const TStringList& list, const QString& text) {
  qsizetype index;
  return list.Find(text, index);
}

}  // namespace

// Slides a window of Lower's size from position 0 to Text.size() - Lower.size(). For "Alpha" and
// "ph", positions 0 to 3 are tried and position 2 matches. The empty-pattern rule makes "tag:"
// list nothing and "tag:!" list every project.
bool ContainsLower(QStringView Text, QStringView Lower) {
  if (Lower.isEmpty())
    return false;
  for (qsizetype at = 0; at + Lower.size() <= Text.size(); ++at)
    if (EqualsLowerAt(Text, at, Lower))
      return true;
  return false;
}

TQuillonListBoxFilter::TQuillonListBoxFilter()
    : fCategories(CaseInsensitiveSet()), fAttributes(CaseInsensitiveSet()), fClients(CaseInsensitiveSet()) {}

bool TQuillonListBoxFilter::GetIsEmpty() const {
  return fSearchString.isEmpty() && fCategories.IsEmpty() && fAttributes.IsEmpty() && fClients.IsEmpty() &&
         fOptions.IsEmpty();
}

// In the order they are tried: the first keyword the find text begins with is used.
const TQuillonListBoxMatcher::TKeyword TQuillonListBoxMatcher::Keywords[] = {
    {"tag:", TFindKind::fkAttributes},     {"attr:", TFindKind::fkAttributes},
    {"attribute:", TFindKind::fkAttributes}, {"info:", TFindKind::fkDescription},
    {"description:", TFindKind::fkDescription}, {"clientnr:", TFindKind::fkClientNumber},
    {"client:", TFindKind::fkClientName},  {"category:", TFindKind::fkCategory},
    {"status:", TFindKind::fkStatus},      {"openstatus:", TFindKind::fkOpenStatus},
    {"task:", TFindKind::fkTask},          {"activity:", TFindKind::fkActivity},
    {"empty:", TFindKind::fkEmpty},        {"active:", TFindKind::fkActive},
    {"act:", TFindKind::fkActive},         {"owner:", TFindKind::fkOwner},
};

// Keywords are tried in table order and the first prefix wins. For example, "Status:!Done"
// lower-cases to "status:!done", which becomes fkStatus with fNegate set and fArgument "done".
TQuillonListBoxMatcher::TQuillonListBoxMatcher(const TQuillonListBoxFilter& Filter, const QString& SearchStringEx,
                                               TDateTime Now)
    : fFilter(Filter), fSearchString(LowerCase(Filter.SearchString())) {
  const QString find = LowerCase(SearchStringEx);
  if (!find.isEmpty()) {
    fFindKind = TFindKind::fkNameContains;
    fArgument = find;
    for (const TKeyword& keyword : Keywords)
      if (find.startsWith(QLatin1StringView(keyword.text))) {
        fFindKind = keyword.kind;
        fArgument = find.mid(find.indexOf(u':') + 1);
        fNegate = fArgument.startsWith(u'!');
        if (fNegate)
          fArgument.remove(0, 1);
        break;
      }
    // Applies only when no keyword matched. Every double quote is removed, not just the leading
    // one, so "ab"c becomes abc. A lone quote leaves an empty argument, and fkNameBegins then
    // lists every project, unlike the contains tests.
    if (fFindKind == TFindKind::fkNameContains && find.startsWith(u'"')) {
      fFindKind = TFindKind::fkNameBegins;
      fArgument = QString(find).remove(u'"');
    }
  }

  // The semicolons make an entry match a whole item of a ";"-separated attribute text, not a piece
  // of one.
  for (qsizetype i = 0; i < Filter.Attributes().Count(); ++i) {
    const QString entry = Filter.Attributes()[i];
    fAttributeEntries << (entry.isEmpty() ? QString() : u';' + LowerCase(entry) + u';');
  }

  // fRecent1m is midnight today minus the length of the previous month: on 15 March that is 15
  // February (28 days), and on 10 January it is 10 December of the year before (31 days).
  // fRecent3m is Now minus 91 days and keeps the time of day.
  int year, month, day;
  DecodeDate(Now, year, month, day);
  const int previousMonth = month == 1 ? 12 : month - 1;
  const int previousYear = month == 1 ? year - 1 : year;
  fRecent1m = DateOf(Now) - DaysInAMonth(previousYear, previousMonth);
  fRecent3m = Now - 91;
}

// An empty part is skipped. The find-text test runs only when a find text was given.
bool TQuillonListBoxMatcher::MatchesFilter(const TQuillonProject& Project) const {
  if (!fSearchString.isEmpty() && !ContainsLower(Project.Name(), fSearchString))
    return false;
  if (fFindKind != TFindKind::fkNone && !MatchesFindText(Project))
    return false;
  if (!fFilter.Categories().IsEmpty() && !Holds(fFilter.Categories(), Project.Category()))
    return false;
  if (!fFilter.Clients().IsEmpty() && !Holds(fFilter.Clients(), Project.ClientNumber()))
    return false;
  if (!fFilter.Attributes().IsEmpty() && !MatchesAttributes(Project))
    return false;
  return fFilter.Options().IsEmpty() || MatchesOptions(Project);
}

// anyRecent walks from the newest entry down through 50 indices at most. With 120 activities it
// visits 119 to 70. Deleted entries use up slots, and an empty list yields false.
bool TQuillonListBoxMatcher::MatchesFindText(const TQuillonProject& Project) const {
  const TQuillonActivityList& activities = Project.Activities();
  // Whether one of the last activities passes the test (deleted ones count towards the number but are skipped).
  const auto anyRecent = [&](auto test) {
    const qsizetype last = activities.Count() - 1;
    for (qsizetype i = last; i >= 0 && i > last - KeywordActivities; --i) {
      const TQuillonActivity& a = *activities.GetActivity(i);
      if (!a.Deleted() && test(a))
        return true;
    }
    return false;
  };
  const auto notClosed = [](const TQuillonActivity& a) { return a.StatusType() != TQuillonStatusType::qlsClosed; };

  // The switch covers every TFindKind. The two name kinds and fkNone return before the negation,
  // since fNegate is only set together with a keyword.
  bool result = false;
  switch (fFindKind) {
  case TFindKind::fkNone:
    return true;
  case TFindKind::fkNameContains:
    return ContainsLower(Project.Name(), fArgument);
  case TFindKind::fkNameBegins:
    // The size check guards EqualsLowerAt's bounds precondition.
    return fArgument.size() <= Project.Name().size() && EqualsLowerAt(Project.Name(), 0, fArgument);
  case TFindKind::fkAttributes:
    result = ContainsLower(Project.Attributes(), fArgument);
    break;
  case TFindKind::fkDescription:
    result = ContainsLower(Project.Description(), fArgument);
    break;
  case TFindKind::fkClientNumber:
    result = ContainsLower(Project.ClientNumber(), fArgument);
    break;
  case TFindKind::fkClientName:
    result = ContainsLower(Project.GetClientName(), fArgument);
    break;
  case TFindKind::fkCategory:
    result = ContainsLower(Project.Category(), fArgument);
    break;
  case TFindKind::fkStatus:
    result = anyRecent([&](const TQuillonActivity& a) { return ContainsLower(a.Status(), fArgument); });
    break;
  case TFindKind::fkOpenStatus:
    result = anyRecent(
        [&](const TQuillonActivity& a) { return notClosed(a) && ContainsLower(a.Status(), fArgument); });
    break;
  case TFindKind::fkTask:
    result = anyRecent(
        [&](const TQuillonActivity& a) { return notClosed(a) && ContainsLower(a.TaskName(), fArgument); });
    break;
  case TFindKind::fkActivity:
    result = anyRecent(
        [&](const TQuillonActivity& a) { return notClosed(a) && ContainsLower(a.Description(), fArgument); });
    break;
  // These three kinds ignore the argument, so only a leading "!" matters ("active:!" lists
  // inactive projects). fkEmpty counts deleted activities too.
  case TFindKind::fkEmpty:
    result = activities.IsEmpty();
    break;
  case TFindKind::fkActive:
    result = Project.GetActive();
    break;
  case TFindKind::fkOwner:
    result = Project.IsProjectOwner();
    break;
  }
  return result != fNegate;
}

// A project with attributes "Red;Blue" becomes ";red;blue;". It matches the entry ";blue;" but not
// ";bl;". Any one entry is enough, and the empty entry matches projects with no attribute text.
bool TQuillonListBoxMatcher::MatchesAttributes(const TQuillonProject& Project) const {
  const QString attributes = u';' + LowerCase(Project.Attributes()) + u';';
  return std::any_of(fAttributeEntries.begin(), fAttributeEntries.end(), [&](const QString& entry) {
    return entry.isEmpty() ? Project.Attributes().isEmpty() : attributes.contains(entry);
  });
}

// Only open, undeleted activities count, and the first one found sets openHours. The scan stops
// early once the other three facts are all true.
bool TQuillonListBoxMatcher::MatchesOptions(const TQuillonProject& Project) const {
  // The facts of the open activities, scanned from the newest end until the last three are known.
  bool openHours = false, invoices = false, recent1m = false, recent3m = false;
  const TQuillonActivityList& activities = Project.Activities();
  for (qsizetype i = activities.Count() - 1; i >= 0; --i) {
    const TQuillonActivity& a = *activities.GetActivity(i);
    if (a.Deleted() || a.StatusType() != TQuillonStatusType::qlsOpen)
      continue;
    openHours = true;
    invoices = invoices || !a.InvoiceNumber().isEmpty();
    recent1m = recent1m || a.StartTime() > fRecent1m;
    recent3m = recent3m || a.StartTime() > fRecent3m;
    if (invoices && recent1m && recent3m)
      break;
  }
  using O = TQuillonListBoxFilterOption;
  // Every selected option must hold its fact. Selecting both the "with" and the "without" form of
  // one fact lists nothing.
  const std::pair<O, bool> required[] = {
      {O::lfoWithOpenHours, openHours},         {O::lfoWithoutOpenHours, !openHours},
      {O::lfoWithInvoices, invoices},           {O::lfoWithoutInvoices, !invoices},
      {O::lfoWithRecentActivity1m, recent1m},   {O::lfoWithRecentActivity3m, recent3m},
      {O::lfoWithoutRecentActivity1m, !recent1m}, {O::lfoWithoutRecentActivity3m, !recent3m},
  };
  return std::all_of(std::begin(required), std::end(required),
                     [&](const auto& r) { return !fFilter.Options().Contains(r.first) || r.second; });
}
