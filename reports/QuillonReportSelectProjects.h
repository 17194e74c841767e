#pragma once

// The dialog with two lists, available and selected, between which projects are moved: for the report page's
// project list (Execute) and for choosing which of the cloud's projects stay on this device (ExecuteList). A
// search box with a "from:" date clause, and for the report a filter on project tags, narrow the available list.

#include "QuillonReportRules.h"
#include "controls/Debounce.h"
#include "graphics/Colors.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QTimer;
class QToolButton;
class TQuillonProjectInfoList;
struct TQuillonProjectInfo;

// One project of the dialog: a project of the report, or an entry of the cloud's project listing.
struct TProjectSelectItem {
  QString Text;
  TColor Color = 0;
  // The listing's last activity for a cloud entry, the latest start of the project's activities for a project;
  // nothing for a project without activities.
  std::optional<TDateTime> LastActivity;
  TQuillonProject* Project = nullptr;
  TQuillonProjectInfo* Info = nullptr;
};
TProjectSelectItem ProjectSelectItem(const QString& Text, TQuillonProject& Project);
TProjectSelectItem ProjectSelectItem(TQuillonProjectInfo& Info);

// The search of the available list: the search text lowered and without its "from:" clause, the clause's date
// (none when it is missing or no date in the locale's format), and the checked tags each enclosed in ";".
struct TProjectSearch {
  QString Text;
  std::optional<TDateTime> From;
  TStringList Tags;
  bool Empty() const { return Text.isEmpty() && !From && Tags.IsEmpty(); }
};
TProjectSearch ParseProjectSearch(const QString& SearchText, const QStringList& CheckedTags);
// The text occurs in the item's lowered text, and then: with tags, the project carries one of them; without,
// the item's last activity is not before the date (an item without one is not shown when a date is given).
bool ProjectSearchMatches(const TProjectSearch& Search, const TProjectSelectItem& Item);

class TQuillonProjectSelect : public QDialog {
  Q_OBJECT
public:
  explicit TQuillonProjectSelect(QWidget* Owner = nullptr);
  ~TQuillonProjectSelect() override;

  // Report mode: the checked projects of List start selected; on OK a project is checked exactly when it is
  // selected and "[Select all]" follows (unchecked when none is, checked when all are, grayed otherwise).
  bool Execute(TReportCheckList& List);
  // Cloud mode: entries of projects on this device start selected; on OK List keeps only the selected entries.
  bool ExecuteList(TQuillonProjectInfoList& List);
  // The available list shows the items of AvailableProjects that the search and tags let through.
  void FilterProjects();

  void btnAddCurrentClick();
  void btnAddAllClick();
  void btnDeleteCurrentClick();
  void btnDeleteAllClick();
  // Changes of the search text or the tags filter 300 ms after the last one.
  void edLocateChange();

  const std::vector<TProjectSelectItem*>& AvailableProjects() const { return fAvailableProjects; }
  // The items of the selected list, in its order.
  std::vector<TProjectSelectItem*> SelectedProjects() const;
  // The tags of the tag filter and which of them are checked.
  void SetTags(const QStringList& Tags);
  QStringList CheckedTags() const;

  QLabel* lbAvailable = nullptr;
  QLineEdit* edLocate = nullptr;
  QLabel* lbAttributes = nullptr;
  QToolButton* ccbAttributes = nullptr;
  QMenu* ccbAttributesMenu = nullptr;
  QListWidget* lbAvailableProject = nullptr;
  QLabel* lbSelected = nullptr;
  QListWidget* lbSelectedProjects = nullptr;
  QPushButton* btnAddCurrent = nullptr;
  QPushButton* btnAddAll = nullptr;
  QPushButton* btnDeleteCurrent = nullptr;
  QPushButton* btnDeleteAll = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;
  QTimer* Timer1 = nullptr;

private:
  TProjectSelectItem* NewItem(TProjectSelectItem Item);
  void AddListItem(QListWidget* List, TProjectSelectItem* Item);
  static TProjectSelectItem* ItemOf(QListWidget* List, int Row);
  // Moves rows of the available list (from the bottom up) to the selected list.
  void MoveToSelected(const std::vector<int>& Rows);
  void MoveToAvailable(const std::vector<int>& Rows);
  void UpdateTagCaption();

  std::vector<std::unique_ptr<TProjectSelectItem>> fItems;
  std::vector<TProjectSelectItem*> fAvailableProjects;
  bool fSelectList = false;
  TDebounce fLocate{this, [this] { FilterProjects(); }, 100, 3};
};
