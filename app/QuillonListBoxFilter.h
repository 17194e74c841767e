#pragma once

// The project list's filter: the filter panel's settings, the find text with its keywords, and the test that
// decides whether a project is listed. No widgets: the list box and the benchmarks run the same test.

#include "base/DateTime.h"
#include "base/Flags.h"
#include "base/StringList.h"

#include <QString>
#include <cstdint>

class TQuillonProject;

enum class TQuillonListBoxFilterOption {
  lfoWithOpenHours,
  lfoWithoutOpenHours,
  lfoWithInvoices,
  lfoWithoutInvoices,
  lfoWithRecentActivity1m,
  lfoWithRecentActivity3m,
  lfoWithoutRecentActivity1m,
  lfoWithoutRecentActivity3m
};
// Entry i of the options combo is bit i.
static_assert(static_cast<int>(TQuillonListBoxFilterOption::lfoWithoutRecentActivity3m) == 7);
using TQuillonListBoxFilterOptions = TSet<TQuillonListBoxFilterOption>;

// What the filter panel asks for. The three lists are sorted, ignore duplicates and compare without regard to
// case; an empty entry stands for "none" (no category, no client, no attributes).
class TQuillonListBoxFilter {
public:
  TQuillonListBoxFilter();

  const QString& SearchString() const { return fSearchString; }
  void SetSearchString(const QString& Value) { fSearchString = Value; }
  TStringList& Categories() { return fCategories; }
  const TStringList& Categories() const { return fCategories; }
  TStringList& Attributes() { return fAttributes; }
  const TStringList& Attributes() const { return fAttributes; }
  TStringList& Clients() { return fClients; }
  const TStringList& Clients() const { return fClients; }
  TQuillonListBoxFilterOptions Options() const { return fOptions; }
  void SetOptions(TQuillonListBoxFilterOptions Value) { fOptions = Value; }
  // Nothing of the panel is set (the find text does not count).
  bool GetIsEmpty() const;

private:
  QString fSearchString;
  TStringList fCategories;
  TStringList fAttributes;
  TStringList fClients;
  TQuillonListBoxFilterOptions fOptions;
};

// The filter test for one state of the filter and of the find text (SearchStringEx), prepared once so that a
// fill tests each project without preparing again. Now fixes the limits of the recent-activity options.
//
// The find text is lower-cased (A to Z only) and tested by its keyword: "tag:", "attr:", "attribute:" (the
// attribute text), "info:", "description:", "clientnr:", "client:" (the client's name), "category:",
// "status:", "openstatus:", "task:", "activity:" (these four among the last 50 activities), "empty:", "active:",
// "act:", "owner:". The argument is the text after the first ":", negated by a leading "!"; a text test asks
// whether the lower-cased field contains the argument, so an empty argument matches nothing. Without a keyword
// the name must contain the find text, or begin with it when it begins with a double quote.
class TQuillonListBoxMatcher {
public:
  TQuillonListBoxMatcher(const TQuillonListBoxFilter& Filter, const QString& SearchStringEx, TDateTime Now);

  bool MatchesFilter(const TQuillonProject& Project) const;

  // The limits of "recent activity": an activity starting after them counts.
  TDateTime RecentLimit1m() const { return fRecent1m; }
  TDateTime RecentLimit3m() const { return fRecent3m; }

private:
  enum class TFindKind {
    fkNone,
    fkAttributes,
    fkDescription,
    fkClientNumber,
    fkClientName,
    fkCategory,
    fkStatus,
    fkOpenStatus,
    fkTask,
    fkActivity,
    fkEmpty,
    fkActive,
    fkOwner,
    fkNameBegins,
    fkNameContains
  };
  struct TKeyword {
    const char* text;
    TFindKind kind;
  };
  static const TKeyword Keywords[];

  bool MatchesFindText(const TQuillonProject& Project) const;
  bool MatchesAttributes(const TQuillonProject& Project) const;
  bool MatchesOptions(const TQuillonProject& Project) const;

  const TQuillonListBoxFilter& fFilter;
  QString fSearchString;  // lower-cased
  TFindKind fFindKind = TFindKind::fkNone;
  QString fArgument;  // lower-cased
  bool fNegate = false;
  QStringList fAttributeEntries;  // ";" + lower-cased entry + ";", or empty for the empty entry
  TDateTime fRecent1m = 0;
  TDateTime fRecent3m = 0;
};

// Whether Text, its letters A to Z taken as a to z, contains Lower (lower-case already); an empty Lower is
// contained in nothing.
bool ContainsLower(QStringView Text, QStringView Lower);
