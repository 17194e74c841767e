#pragma once

// The report page: the report filters on the left, the report as a vertical run of headings and tables on the
// right (overview, details with budget summaries, timeline), and a bar with the HTML view, the export and "Make
// invoice". Named filter sets are kept in the data model; the filters of a report about one project are
// remembered under that project's name. GUI thread only.

#include "QuillonExportHTML.h"
#include "QuillonReportRules.h"
#include "ReportContent.h"
#include "ResumableWork.h"
#include "controls/Debounce.h"
#include "controls/PageHelpers.h"
#include "graphics/Colors.h"

#include <QFontMetrics>
#include <QFrame>
#include <QHash>
#include <QPoint>
#include <QString>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QListWidget;
class QMenu;
class QTimer;
class QToolButton;
class QUrl;
class TAeroPanel;
class TIndicator;
class TMiTransparentButton;
class TPrintPreviewFrame;
class TReportView;
class TTreeFilerNode;

// The invoice dialog "Make invoice" hands the report's open activities to.
class TReportInvoiceDialog {
public:
  virtual ~TReportInvoiceDialog() = default;
  virtual void AddActivity(TQuillonActivity* Activity) = 0;
  virtual bool Execute() = 0;
};
using TReportInvoiceDialogFactory = std::function<std::unique_ptr<TReportInvoiceDialog>(QWidget* Owner)>;
// Without a factory "Make invoice" is not offered.
void SetReportInvoiceDialogFactory(TReportInvoiceDialogFactory Factory);

// A balloon of the help tour: title, text, the control it points at and whether it stands below right of it.
struct TReportTourItem {
  QString Title;
  QString Text;
  QWidget* Anchor;
  bool BelowRight;
};

// The size a label takes for a heading's text in the heading's font. Headings repeat (a period's under every
// project): sizes are kept by font and text.
class TReportHeadingSizes {
public:
  QSize Size(const TReportSectionHeading& Heading);

private:
  struct TFont {
    QFontMetrics Metrics;
    QHash<QString, QSize> Sizes;
  };
  std::map<int32_t, TFont> fFonts;
};

class TReportFrame : public QFrame {
  Q_OBJECT
public:
  explicit TReportFrame(QWidget* Owner = nullptr);
  ~TReportFrame() override;

  // Entering the page: the filters filled afresh (SelectedProject alone checked, when given, with its own stored
  // filters), then a rebuild. Leaving it frees the report.
  void Initialize(TQuillonProject* SelectedProject);
  void Finalize();
  // The model is about to free its objects: the report and the project, task, status and client lists go (the
  // next Initialize fills them again).
  void ForgetModelObjects();
  // Asks for a rebuild 200 ms after the last request; a rebuild under way stops at once.
  void UpdateReports();
  // A wheel turn at a screen position: over the report area the report scrolls by ten steps and true is
  // returned (the turn is handled).
  bool HandleMouseWheel(const QPoint& GlobalPos, int Delta);
  // Rebuilds the report at once, to its end.
  void BuildReport();
  // Rebuilds the report in slices of about BuildSliceMilliseconds between the program's events, the report growing
  // on the screen and the busy sign turning meanwhile; a new rebuild replaces one under way.
  void RebuildInSlices();
  int BuildSliceMilliseconds = 40;
  bool Building() const { return fBuild.Running(); }
  void ClearReport();
  // The report content tree of the shown report (children of Node replaced); a rebuild under way ends first.
  void BuildReportData(TTreeFilerNode& Node);
  int NavigationWidth() const;
  void SetNavigationWidth(int Value);

  // The filters as the controls show them, and the controls set from such a record.
  TReportFilterState FilterState() const;
  void ApplyFilterState(const TReportFilterState& State);
  TQuillonFilter BuildFilter() const { return ::BuildFilter(FilterState()); }
  void FillProjectList(TQuillonProject* SelectedProject, bool KeepChecks);

  // Stored settings.
  void StoreSettings(const QString& Name, bool Ask);
  bool LoadSettings(const QString& Name);
  void FillSettingsMenu();
  const QString& ActiveSetting() const { return fActiveSetting; }

  // The report tables: each appends its headings and tables to the report, giving the control back now and then.
  TResumableWork UpdateOverViews();
  TResumableWork UpdateDetails();
  TResumableWork UpdateChrono();
  // Adds the activities of Projects that pass the filter to Activities, a part of a project's list a step (Filter
  // and Activities must outlive the work). Room for all their activities is made first: a list of a million is
  // never copied to a larger one in one step.
  static TResumableWork CollectActivities(std::vector<TQuillonProject*> Projects, const TQuillonFilter& Filter,
                                          TQuillonActivityList& Activities);
  // The report options applied to the template table's columns.
  void AdjustColumns(TReportTableColumns& Columns);

  // Commands of the bar and the menu.
  void btnHTMLClick();
  void btnExportClick();
  // Shows the print preview of the report over the report area, or hides it when it is shown.
  void JvTransparentButton1Click();
  TPrintPreviewFrame* PrintPreview() const { return fPrintPreview; }
  void btnAddToInvoiceClick();
  void Storecurrentsettings1Click();
  void Deletesetting1Click();
  void StoredSettingClick(const QString& Name);
  void LabelProjectSelectClick();
  // A click on a heading of the filter column shows or hides its part.
  void Label1Click(QLabel* Heading);
  void pnlNavigationExResize();

  // The tour group "Report", asked for 1000 ms after the page is entered.
  std::vector<TReportTourItem> TourItems() const;
  std::function<void(const QString& Group)> OnRunTour;
  // Opens the HTML view's file (the desktop's browser unless replaced).
  std::function<void(const QUrl& Url)> OpenUrl;

  // The report's headings and tables in display order (while a rebuild runs, those made so far).
  const TReportContent& Objects() const { return *fContent; }
  const std::shared_ptr<TReportContent>& Content() const { return fContent; }
  // How many rebuilds ran (for the debounce's tests).
  int BuildCount() const { return fBuildCount; }

  // Controls (owned through Qt's parent chain).
  QFrame* pnlNavigation = nullptr;
  QFrame* pnlNavigationEx = nullptr;
  QFrame* pnActiveProjects = nullptr;
  QToolButton* btnProjectMenu = nullptr;
  QLabel* Label3 = nullptr;
  QListWidget* clbReportTypes = nullptr;
  QLabel* Label10 = nullptr;
  QListWidget* clbProjects = nullptr;
  QFrame* pnlTaskFilter = nullptr;
  QLabel* lblTasks = nullptr;
  QListWidget* clbTasks = nullptr;
  QFrame* pnlStatusFilter = nullptr;
  QLabel* lblStatus = nullptr;
  QListWidget* clbStatus = nullptr;
  QFrame* pnlPeriodFilter = nullptr;
  QLabel* lblPeriod = nullptr;
  QFrame* pnlPeriodFilterInner = nullptr;
  QComboBox* cbPeriodType = nullptr;
  QCheckBox* cbFromDate = nullptr;
  QDateEdit* dtFrom = nullptr;
  QCheckBox* cbToDate = nullptr;
  QDateEdit* dtToDate = nullptr;
  QFrame* pnlOptionsFilter = nullptr;
  QLabel* lblOptions = nullptr;
  QListWidget* clbOptions = nullptr;
  QFrame* pnlReportClient = nullptr;
  QLabel* lblClient = nullptr;
  QComboBox* cbClient = nullptr;
  QFrame* pnlReportUser = nullptr;
  QLabel* lblUser = nullptr;
  QComboBox* cbUsers = nullptr;
  TAeroPanel* AeroPanel2 = nullptr;
  QFrame* Panel3 = nullptr;
  TReportView* ScrollBox1 = nullptr;
  TFloatGridEx* pgHourTable = nullptr;
  TIndicator* idBuilding = nullptr;
  TAeroPanel* AeroPanel1 = nullptr;
  TMiTransparentButton* btnHTML = nullptr;
  TMiTransparentButton* JvTransparentButton1 = nullptr;
  TMiTransparentButton* btnExport = nullptr;
  TMiTransparentButton* btnAddToInvoice = nullptr;
  QTimer* tmUpdate = nullptr;
  QMenu* PopupMenu1 = nullptr;
  TPrintPreviewFrame* fPrintPreview = nullptr;

  int idxShowUsers = -1;
  int idxShowInvoiceable = -1;
  int idxShowBudgets = -1;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  struct TOpenTable;

  void CreateNavigation();
  void CreateReportArea();
  void CreateTemplateTable();
  QListWidget* CreateCheckList(QWidget* Parent, const QString& Name);
  QLabel* CreateHeading(QWidget* Parent, const QString& Caption);
  void FillCheckList(QListWidget* List, const TReportCheckList& State);
  TReportCheckList CheckListState(const QListWidget* List) const;
  void SizeCheckList(QListWidget* List);
  // The handler of every filter change (a click in a check list: its row; other controls: -1).
  void clbReportTypesClickCheck(QListWidget* List, int Row);
  void clbOptionsClickCheck(int Row);
  bool OptionChecked(int Index) const;

  // The rebuild: started with the filters as they are, run in stretches (slices, or to its end), ended with the
  // preview and the project's own setting.
  void StartBuild();
  void ContinueBuild();
  void FinishBuild();
  void EndBuild();
  void CancelBuild();
  // One stretch of the rebuild; false once it has ended.
  bool ResumeBuild();
  TResumableWork BuildSteps();
  void SetContent(std::shared_ptr<TReportContent> Content);
  // The whole report (a rebuild under way ends first).
  const std::shared_ptr<TReportContent>& FinishedContent();
  void ShowBusy(bool Busy);

  // A period's long caption and its heading alone, for a budget ("- Budget") and for hours ("- Hours"), made once
  // per rebuild (a period's texts repeat under every project).
  struct TPeriodTexts {
    QString Caption;
    std::array<QString, 3> Headings;
  };
  const TPeriodTexts& PeriodTexts(int32_t Period);

  // Placing headings and tables.
  QString AddHeading(const QString& Text, int32_t Tag, bool Bold, int32_t PointSize, int32_t Gap);
  // The columns of the template table with some titles replaced (by index) and the options applied, made once per
  // rebuild and shared by the tables of that kind.
  std::shared_ptr<const TReportTableColumns> TableColumns(const std::vector<std::pair<int, QString>>& Titles);
  TReportTable& NewTable(TOpenTable& Table, std::shared_ptr<const TReportTableColumns> Columns,
                         int32_t SelectionLumaOffset);
  void CloseTable(TOpenTable& Table, bool StatusTotal, int32_t SpacerHeight);
  void AddBudgetSummary(TQuillonProject& Project, double BudgetHours, double BudgetAmount, double SpentHours,
                        double SpentAmount);
  void SaveExport(const QString& FileName, int FilterIndex);
  void PlacePrintPreview();

  std::shared_ptr<TReportContent> fContent = std::make_shared<TReportContent>();
  TResumableWork fBuild;
  // The model's count of freed objects when the rebuild started.
  uint64_t fBuildFreed = 0;
  QTimer* fSlice = nullptr;
  std::vector<std::pair<std::vector<std::pair<int, QString>>, std::shared_ptr<const TReportTableColumns>>> fColumns;
  TReportHeadingSizes fHeadingSizes;
  QHash<int32_t, TPeriodTexts> fPeriodTexts;
  bool DisplayUsers = false;
  QString fActiveSetting;
  TDebounce fUpdate{this, [this] { Guarded(this, [this] { RebuildInSlices(); }); }, 50, 4};
  int fBuildCount = 0;
  bool fFilling = false;
  // The state of the filters during a rebuild.
  TReportFilterState fState;
  TQuillonFilter fFilter;
  std::vector<TQuillonProject*> fProjects;
};
