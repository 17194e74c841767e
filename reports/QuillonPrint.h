#pragma once

// The print preview laid over the report page and the invoices page: it offers the template libraries of one
// kind, shows the pages the chosen template draws for the document in RenderData, lets the user set the
// template's option fields (and, for invoices, the layout options), and prints the pages or writes them as a
// PDF file. GUI thread only.

#include "QuillonPagePreview.h"
#include "QuillonPrintTemplates.h"
#include "base/StringList.h"
#include "controls/Debounce.h"

#include <QFrame>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QFile;
class QLabel;
class QPrinter;
class QPushButton;
class QTimer;
class QUrl;
class TAeroPanel;
class TTreeFilerNode;

class TPrintPreviewFrame : public QFrame {
  Q_OBJECT
public:
  explicit TPrintPreviewFrame(QWidget* Owner = nullptr);
  ~TPrintPreviewFrame() override;

  TQuillonTemplateType RendererType() const { return fRendererType; }
  // Offers the templates of that kind (the first one selected); the invoice settings show only for invoices.
  void SetRendererType(TQuillonTemplateType Value);
  // The document: the report or invoice content tree, filled by the owner page; the frame adds its option values.
  TTreeFilerNode& RenderData() { return *fRenderData; }
  // Where the document's text comes from (unset: the text of RenderData); it gets RenderData.
  void SetTextSource(TTemplateTextSource Source) { fTextSource = std::move(Source); }
  // A run of the template is going on (the preview's, the printout's or the PDF's).
  bool Running() const { return fRunning; }
  // The option values as name=value lines and "TemplateDLL" (the display name of the template used); as one
  // text they are separated by ";".
  TStringList& Fields() { return fFields; }
  QString FieldsText() const;
  void SetFieldsText(const QString& Text);
  // The base name of the PDF file (empty: the template's suggestion).
  const QString& FileName() const { return fFileName; }
  void SetFileName(const QString& Value) { fFileName = Value; }
  // The file of the last PDF written.
  const QString& PDFFileName() const { return fPDFFileName; }
  bool InvoiceSettings() const;
  void SetInvoiceSettings(bool Value);

  // Re-reads the template libraries, selects the template of Fields' "TemplateDLL" (or DefaultTemplate) and
  // renders the preview with its option fields built afresh.
  void UpdatePreview(const QString& DefaultTemplate = {});
  // Renders the chosen template into the preview.
  void RenderTemplate();
  // Rebuilds the option field controls from the template's ";"-separated field names and kinds.
  void BuildFieldControls(const QString& Names, const QString& Kinds);

  // Writes the pages as a PDF file (A4, 5% margins): false, with the reason told in a message box, when the
  // template cannot be used or the file cannot be written, and false without a message when the user cancelled
  // (nothing is left then; a file of that name stays as it was).
  bool SavePDF(const QString& FileName);
  // Prints the pages on the printer (its page range honoured); false, told in a message box, on failure, and
  // false without a message when the user cancelled (a printer writing a file leaves no part of it).
  bool PrintPages(QPrinter& Printer);

  // Commands.
  void btnPrintClick();
  void btnPDFClick();
  void Button1Click();
  void btnCloseClick();
  void cbScaleModeChange();
  void cbTemplatesChange();
  void SettingsChanged(QComboBox* Sender);
  void SettingsChanged(QCheckBox* Sender);

  // How many pages the preview shows, and the message shown in their place ("" when the pages are shown).
  int PageCount() const;
  QString PreviewMessage() const;
  // The template of the last rendering and its option controls (field name, control).
  TQuillonTemplate* Renderer() const { return fRenderer.get(); }
  const std::vector<QWidget*>& FieldEdits() const { return fFieldEdit; }
  const QStringList& FieldEditNames() const { return fFieldEditNames; }
  // How often the preview was rendered (for the debounce's tests).
  int RenderCount() const { return fRenderCount; }

  // Raised after a template change, an option change and a PDF export.
  std::function<void()> OnFieldChanged;
  // Opens a written PDF (the desktop's viewer unless replaced).
  std::function<void(const QUrl& Url)> OpenUrl;

  // Controls (owned through Qt's parent chain).
  QFrame* Panel1 = nullptr;
  QPushButton* btnPrint = nullptr;
  QPushButton* btnPDF = nullptr;
  QCheckBox* cbOpenPDF = nullptr;
  QPushButton* Button1 = nullptr;
  QComboBox* cbTemplates = nullptr;
  QComboBox* cbScaleMode = nullptr;
  QFrame* pnlInvoiceSettings = nullptr;
  QComboBox* cbLayout = nullptr;
  QComboBox* cbVATOptions = nullptr;
  QCheckBox* cbUSAddress = nullptr;
  QFrame* pnlFields = nullptr;
  QLabel* lbFieldsHeader = nullptr;
  TPagePreview* Preview = nullptr;
  QLabel* lbMessage = nullptr;
  TAeroPanel* AeroPanel1 = nullptr;
  QPushButton* btnClose = nullptr;
  QTimer* Timer1 = nullptr;

private:
  void CreateControls();
  // The paper (PageRect) and the printable part within margins of at least half an inch, in the printer's pixels.
  static void PrinterRects(QPrinter& Printer, QRect& PageRect, QRect& PrintRect);
  // Runs the template through all pages for the preview (with progress; Cancel closes the preview).
  void RecordPreviewPages();
  // The pages on the printer, its page range honoured (with progress; Cancel aborts the print).
  TTemplateRun RenderOnPrinter(QPrinter& Printer);
  enum class TPdfOutcome {
    Written,
    Stopped,  // cancelled
    Failed,   // told in a message box
    Refused   // the parts could not be joined: the one writer writes the file instead
  };
  // The PDF drawn by one writer as the template runs into File (the temporary of FileName), with the document
  // information appended.
  TPdfOutcome WritePdf(QFile& File, const QString& FileName, const QString& FallBack);
  // The PDF drawn on Threads threads from the recorded pages, in parts joined into File.
  TPdfOutcome WritePdfParts(QFile& File, const QString& FileName, const QString& FallBack, int Threads);
  void ShowMessageInPreview(const QString& Message);
  // "Print..." and "PDF..." need a template that can be used: without one (a Reason) both are disabled and
  // give the reason as their hint.
  void EnableOutput(const QString& Reason);
  int SelectedTemplateIndex() const;
  void FieldChanged();

  TQuillonTemplateType fRendererType = TQuillonTemplateType::rtNone;
  std::unique_ptr<TTreeFilerNode> fRenderData;
  std::unique_ptr<TQuillonTemplate> fRenderer;
  TTemplateTextSource fTextSource;
  std::unique_ptr<QPrinter> fPrinter;
  std::vector<QWidget*> fFieldEdit;
  QStringList fFieldEditNames;
  int fLastTemplateIndex = -1;
  TStringList fFields;
  QString fFileName;
  QString fPDFFileName;
  // An option edit renders the pages again 1.1 s after the last change.
  TDebounce fFieldChange{this, [this] {
                           RenderTemplate();
                           if (OnFieldChanged)
                             OnFieldChanged();
                         },
                         100, 11};
  int fRenderCount = 0;
  int fPageCount = 0;
  // A run of the template is going on (the preview's, the printout's or the PDF's).
  bool fRunning = false;
};
