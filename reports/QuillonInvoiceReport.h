#pragma once

// The invoice report: the invoices in four sections (open, draft, paid, rejected), each a table with how long ago
// an invoice was issued or how long it is overdue and a totals row, filtered by client, status, text, dates and
// age; exported as CSV, tab-separated text or HTML, or viewed as HTML in the browser. The invoices page lays it
// over itself. GUI thread only.

#include "QuillonExportHTML.h"
#include "QuillonInvoiceReportRules.h"
#include "QuillonReportRules.h"
#include "controls/Debounce.h"
#include "controls/PageHelpers.h"

#include <QFrame>
#include <functional>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QScrollArea;
class QTimer;
class QToolButton;
class QUrl;
class TAeroPanel;
class TMiTransparentButton;

class TInvoiceReportFrame : public QFrame {
public:
  explicit TInvoiceReportFrame(QWidget* Owner = nullptr);
  ~TInvoiceReportFrame() override;

  // Fills the client list (every client ticked), reads the stored filter and computes the report.
  void Initialize();
  void UpdateReport();
  // The filter as the controls show it, and the controls set from one (clients apart).
  TInvoiceReportFilter Filter() const;
  void ReadFilter();
  // A filter change: the report follows on the fourth tick of 50 ms.
  void cbFilterChanged();
  void FilterLabelClick();
  void btnFilterToggleClick();
  void btnExportClick();
  void btnHTMLClick();
  // Writes the export for a filter entry (1 CSV, 2 tab text, 3 HTML), adding its extension to a name without one.
  void SaveExport(const QString& FileName, int FilterIndex);
  // A wheel turn at a screen position: over the report the box scrolls one step; true when handled.
  bool HandleMouseWheel(const QPoint& GlobalPos, int Delta);

  // The invoices that passed the filter, in list order; the export list (captions and grids of the visible
  // sections, in order).
  const std::vector<TQuillonInvoice*>& Invoices() const { return fInvoices; }
  const TReportObjects& Objects() const { return fObjects; }
  TFloatGridEx* SectionGrid(int Index) const { return fSections[static_cast<size_t>(Index)].Grid; }
  int UpdateCount() const { return fUpdateCount; }

  // Opens the HTML view's file (the desktop's browser unless replaced); "Close report" (hides the frame unless
  // replaced).
  std::function<void(const QUrl& Url)> OpenUrl;
  std::function<void()> OnClose;

  QListWidget* clbClients = nullptr;
  QLabel* FilterLabel = nullptr;
  QToolButton* btnFilterToggle = nullptr;
  QWidget* pnlFilterBody = nullptr;
  QListWidget* clbFilterStatus = nullptr;
  QLineEdit* edFilterText = nullptr;
  QCheckBox* cbFromDate = nullptr;
  QDateEdit* dtFrom = nullptr;
  QCheckBox* cbToDate = nullptr;
  QDateEdit* dtToDate = nullptr;
  QCheckBox* cbFilterOlderYear = nullptr;
  TMiTransparentButton* btnCloseReport = nullptr;
  TMiTransparentButton* btnHTML = nullptr;
  TMiTransparentButton* btnExport = nullptr;
  QScrollArea* ScrollBox1 = nullptr;
  QTimer* tmUpdate = nullptr;

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  struct TSection {
    QWidget* Panel = nullptr;
    TReportLabel* Caption = nullptr;
    TFloatGridEx* Grid = nullptr;
  };

  void CreateFilters(QWidget* Parent);
  void CreateSections(QWidget* Parent);
  TFloatGridEx* CreateGrid(QWidget* Parent);
  void FillInvoices(const TInvoiceReportSection& Section, TSection& Target);
  void clbClientsClickCheck(QListWidgetItem* Item);
  void ShowFilterIndicator(bool Active);

  std::vector<TQuillonInvoice*> fInvoices;
  TReportWidgetObjects fObjects;
  std::array<TSection, 4> fSections;
  QWidget* fContainer = nullptr;
  TDebounce fUpdate{this, [this] { Guarded(this, [this] { UpdateReport(); }); }, 50, 4};
  int fUpdateCount = 0;
  bool fFilling = false;
};
