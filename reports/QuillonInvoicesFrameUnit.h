#pragma once

// The invoices page: the invoice list with its filter panel on the left; on the right the selected invoice with
// its header fields, the activities booked on it and its entries, with totals. Every change goes into the model at
// once; edits of the header and the entries raise OnInvoiceChanged, saving is the main window's business.
// GUI thread only.

#include "QuillonInvoicesRules.h"
#include "base/StringList.h"
#include "controls/Debounce.h"

#include <QFrame>
#include <QPoint>
#include <QString>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class TPlainTextEdit;
class QScrollArea;
class QTimer;
class QToolButton;
class QUrl;
class TAeroPanel;
class TCheckedComboBox;
class TCustomGridEx;
class TFloatGrid;
class TMiTransparentButton;
class TPrintPreviewFrame;
class TTreeFilerNode;

// The invoice report laid over the page ("Report"): made on first use under Parent, initialised each time it is
// shown. Without a factory "Report" is disabled.
struct TInvoiceReportHooks {
  std::function<QWidget*(QWidget* Parent)> Create;
  std::function<void(QWidget* Report)> Initialize;
};
void SetInvoiceReportHooks(TInvoiceReportHooks Hooks);
const TInvoiceReportHooks& InvoiceReportHooks();

class TQUILInvoicesFrame : public QFrame {
  Q_OBJECT
public:
  explicit TQUILInvoicesFrame(QWidget* aOwner = nullptr);
  ~TQUILInvoicesFrame() override;

  // Entering the page: grid fonts and currency formats, the stored filter, every open invoice refreshed from its
  // activities, the list, the task and client lists, and the selected invoice shown.
  void Initialize();
  // The model is about to free its objects: the list, the invoice shown and the invoice report go; the next
  // Initialize selects the invoice of the same number again when there is one.
  void ForgetModelObjects();
  // The list from the filter panel; stores the filter text in the invoice settings.
  void FillInvoiceList();
  // Shows an invoice (nullptr hides the invoice panel); with ItemsOnly the header fields stay as they are.
  void InvoiceToGUI(TQuillonInvoice* aInvoice, bool ItemsOnly);
  // The next list fill selects that invoice; when the list holds it already it is selected and shown at once.
  void SelectInvoice(const QString& aInvoiceNumber);
  // A wheel turn at a screen position; true when the page handled it.
  bool HandleMouseWheel(const QPoint& GlobalPos, int Delta);
  void ReadFilter();
  void FillActivities(TQuillonInvoice* aInvoice);
  // The invoice content tree of an invoice (Node's children replaced).
  void BuildInvoiceData(TQuillonInvoice* aInvoice, TTreeFilerNode& Node);
  // The task pick list of the entries and the client box's entries, afresh.
  void FillLookups();
  void StartUpdate();
  void StopUpdate();
  void CloseDropDown();

  // The invoice of the selected list entry; nullptr when none.
  TQuillonInvoice* Active() const;
  const QString& TemplateDLL() const { return fTemplateDLL; }
  void SetTemplateDLL(const QString& Value) { fTemplateDLL = Value; }
  // The filter panel as it stands.
  TInvoiceFilterState FilterState() const;

  // Raised after every edit of the number, description, date, client, status and the entries.
  std::function<void(TQUILInvoicesFrame* Sender)> OnInvoiceChanged;
  // "[Add new client...]": asks for a new client and returns its number, empty when cancelled. Without it the
  // entry only restores the invoice's client.
  std::function<QString(QWidget* Parent)> OnNewClient;
  // Opens a file with the desktop's default action (replaced in tests).
  std::function<void(const QUrl& Url)> OpenUrl;

  // Commands and handlers.
  void btnAddInvoiceClick();
  void btnDeleteInvoiceClick();
  void btnAddEntryClick();
  void btnDeleteEntryClick();
  void btnAddActivitiesClick();
  void btnDeleteActivitiesClick();
  void btnProjectMenuClick();
  void btnReportClick();
  void btnPreviewClick();
  void PreviewFieldChanged();
  void lbPDFFileNameClick();
  void cbStatusChange();
  void cbClientChange();
  void cbInvoiceKindChange();
  void mmExtraChange();
  void FilterChanged();
  void FilterLabelClick();
  void btnFilterToggleClick();
  void btnCollapseActivitiesClick();
  // A change of a header field (Sender: the control) or of the entries grid (Sender: the grid, with the row and
  // column changed).
  void InvoiceChanged(QObject* Sender, int Row = -1, int Col = -1);
  void LayoutPass();

  bool ActivitiesCollapsed() const { return fActivitiesCollapsed; }
  bool Updating() const { return fUpdating; }
  const TStringList& Tasks() const { return fTasks; }

  // Controls (owned through Qt's parent chain).
  QFrame* pnlNavigation = nullptr;
  QListWidget* lbInvoices = nullptr;
  TAeroPanel* AeroPanel2 = nullptr;
  TMiTransparentButton* btnAddInvoice = nullptr;
  TMiTransparentButton* btnDeleteInvoice = nullptr;
  TMiTransparentButton* btnReport = nullptr;
  QFrame* pnlFilters = nullptr;
  QFrame* pnlFilterHeader = nullptr;
  QLabel* FilterLabel = nullptr;
  QToolButton* btnFilterToggle = nullptr;
  QFrame* pnlFilterBody = nullptr;
  TCheckedComboBox* clbFilterStatus = nullptr;
  QLineEdit* edFilterText = nullptr;
  QCheckBox* cbFromDate = nullptr;
  QDateEdit* dtFrom = nullptr;
  QCheckBox* cbToDate = nullptr;
  QDateEdit* dtToDate = nullptr;
  QCheckBox* cbFilterOlderYear = nullptr;
  QCheckBox* cbFilterClients = nullptr;
  QTimer* tmFilter = nullptr;

  QFrame* pnlClient = nullptr;
  QScrollArea* ScrollBox1 = nullptr;
  QWidget* pnlInvoice = nullptr;
  QLineEdit* edNumber = nullptr;
  QLineEdit* edDescription = nullptr;
  QDateEdit* dtDate = nullptr;
  QComboBox* cbClient = nullptr;
  QComboBox* cbStatus = nullptr;
  QComboBox* cbInvoiceKind = nullptr;
  TPlainTextEdit* mmExtra = nullptr;
  QToolButton* btnProjectMenu = nullptr;
  QLabel* lbPDFFileName = nullptr;
  QLabel* lblActivities = nullptr;
  QToolButton* btnCollapseActivities = nullptr;
  TFloatGrid* fgActivities = nullptr;
  QToolButton* btnAddActivities = nullptr;
  QToolButton* btnDeleteActivities = nullptr;
  QLabel* lblTotalHours = nullptr;
  QLabel* lbTotalHours = nullptr;
  QLabel* lblTotal = nullptr;
  QLabel* lbTotal = nullptr;
  QLabel* lblEntries = nullptr;
  TFloatGrid* fgInvoiceItems = nullptr;
  QToolButton* btnAddEntry = nullptr;
  QToolButton* btnDeleteEntry = nullptr;
  QLabel* lblTotalExTax = nullptr;
  QLabel* lbInvoiceTotalExTax = nullptr;
  QLabel* lblTotalTax = nullptr;
  QLabel* lbInvoiceTotalTax = nullptr;
  QLabel* lblTotalIncTax = nullptr;
  QLabel* lbInvoiceTotalIncTax = nullptr;
  TAeroPanel* AeroPanel1 = nullptr;
  TMiTransparentButton* btnPreview = nullptr;

  QWidget* InvoiceReport() const { return fInvoiceReport; }
  TPrintPreviewFrame* PrintPreview() const { return fPrintPreview; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void CreateNavigation();
  void CreateFilterPanel(QWidget* Parent);
  void CreateInvoicePanel();
  TFloatGrid* CreateGrid(const QString& Name);
  void SetFilterState(const TInvoiceFilterState& State);
  void ApplyEditState(TQuillonInvoice* aInvoice);
  void ShowTotals(TQuillonInvoice* aInvoice);
  void ShowPDFLink(TQuillonInvoice* aInvoice);
  void WriteItemRow(int Row, const TQuillonInvoiceItem& Item);
  void ItemsChanged(int Row, int Col, bool& PricesChanged);
  void SelectClientEntry(const QString& Number);
  void ShowFilterIndicator(bool Active);
  void RefreshPreview();
  void fgInvoiceItemsGetCellFormat(int Col, int Row, QString& Format, TStringList*& Strings, bool& Enabled);
  void ItemsGetCellFont(int Col, int Row, QFont& Font);
  void ActivitiesGetCellFont(int Col, int Row, QFont& Font);
  TQuillonInvoiceItem* RowItem(int Row) const;
  void ShowInvoiceAt(int Index);

  bool fUpdating = false;
  TStringList fTasks;
  TPrintPreviewFrame* fPrintPreview = nullptr;  // made on the first "Print or PDF"
  QWidget* fInvoiceReport = nullptr;
  QString fInitSelectInvoice;
  QString fTemplateDLL;
  bool fActivitiesCollapsed = false;
  TDebounce fFilter{this, [this] { FillInvoiceList(); }, 100, 3};
  // The invoice shown, for the edits of its controls.
  TQuillonInvoice* fShown = nullptr;
};
