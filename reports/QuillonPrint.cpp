#include "QuillonPrint.h"

#include "base/Format.h"
#include "base/MathUtils.h"
#include "base/SysUtils.h"
#include "controls/AeroPanel.h"
#include "controls/ColorPickerButton.h"
#include "controls/Dialogs.h"
#include "controls/MirelFrmUtilsWidgets.h"
#include "controls/PlainText.h"
#include "controls/ProgressWindow.h"
#include "reports/PrintOutput.h"
#include "reports/QuillonPagePreview.h"
#include "reports/QuillonPrintPdf.h"
#include "platform/Registry.h"
#include "treefile/TreeFiler.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QScopeGuard>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <atomic>
#include <optional>
#include <cerrno>

namespace {

const QString SRegistryKey = QStringLiteral("\\Software\\Mirel\\Quillon");
const QString SInvoiceLayout = QStringLiteral("InvoiceLayout");
const QString SVATOptions = QStringLiteral("VATOptions");
const QString SUSAddress = QStringLiteral("USAddress");
const QString STemplateDLL = QStringLiteral("TemplateDLL");
constexpr int StartPercent = 40;
// The progress of a template run appears this long after its start.
constexpr int ProgressAfterMs = 400;

QString CountText(int64_t Count) {
  return FormatFloat(QStringLiteral("#,##0"), static_cast<double>(Count));
}

// The line of a template run's progress while the document is handed over: the rows gathered while the report
// is being built, then the rows of its text made of all of them.
QString PreparingText(const TTextProgress& Made) {
  const QString preparing = QStringLiteral("Preparing the document");
  if (Made.Total > 0)
    return QStringLiteral("%1: %2 of %3 rows").arg(preparing, CountText(Made.Done), CountText(Made.Total));
  if (Made.Done > 0)
    return QStringLiteral("%1: %2 rows gathered").arg(preparing, CountText(Made.Done));
  return preparing;
}

// A step of the pages: Done of PageCount (0 when not known: a moving bar), Page the page shown in the line.
bool StepPages(TProgressWindow& Progress, int64_t Done, int Page, int PageCount) {
  Progress.SetMaximum(PageCount);
  return Progress.Step(Done, QStringLiteral("Page %1").arg(Page));
}

// A step of the join of a PDF's parts: the parts read of all of them, then the megabytes of the file written.
bool StepJoin(TProgressWindow& Progress, const TPdfJoinProgress& Joining) {
  const int64_t written = Joining.Written.load();
  if (written == 0) {
    const int parts = Joining.Parts.load();
    const int read = Joining.PartsRead.load();
    Progress.SetMaximum(parts);
    return Progress.Step(read, parts == 0 ? QStringLiteral("Joining the pages")
                                          : QStringLiteral("Joining the pages: %1 of %2 parts").arg(read).arg(parts));
  }
  Progress.SetMaximum(0);
  return Progress.Step(written, QStringLiteral("Writing the file: %1 MB").arg(CountText(written >> 20)));
}

// A step of a template run after Pages pages: with none yet, the document is being handed over and the bar
// follows its rows; then the pages as StepPages shows them.
bool StepRun(TProgressWindow& Progress, const TQuillonTemplate& Renderer, int Pages, int Page, int PageCount) {
  if (Pages > 0)
    return StepPages(Progress, Pages, Page, PageCount);
  const TTextProgress& made = Renderer.Preparation();
  Progress.SetMaximum(made.Total);
  return Progress.Step(made.Total > 0 ? made.Done : 0, PreparingText(made));
}

void TellError(const QString& Message, QWidget* Parent) {
  MessageDlg(Message, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, Parent);
}

// "The PDF file "<name>" cannot be written", with the reason when there is one.
QString CannotWrite(const QString& FileName, const QString& Reason = {}) {
  const QString message = QStringLiteral("The PDF file \"%1\" cannot be written").arg(FileName);
  return Reason.isEmpty() ? message + u'.' : message + QStringLiteral(": ") + Reason;
}

// The printer the preview draws for: the default printer, or an A4 PDF printer where there is none.
std::unique_ptr<QPrinter> MakePrinter() {
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  if (QPrinterInfo::availablePrinters().isEmpty()) {
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setPageSize(QPageSize(QPageSize::A4));
  }
  printer->setFullPage(true);
  return printer;
}

// Passes the PDF writer's output on to Target, keeping its last bytes (the trailer), its size and why the first
// write that failed did (the writer itself goes on as if nothing failed).
class TPdfOutput : public QIODevice {
public:
  explicit TPdfOutput(QIODevice& Target) : fTarget(Target) { open(QIODevice::WriteOnly); }
  const QByteArray& Tail() const { return fTail; }
  qint64 Written() const { return fWritten; }
  bool Failed() const { return fFailed; }
  const QString& Failure() const { return fFailure; }

protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* Data, qint64 Length) override {
    errno = 0;
    const qint64 written = fTarget.write(Data, Length);
    if (written != Length && !fFailed) {
      fFailed = true;
      fFailure = WriteFailure(fTarget, errno);
    }
    if (written > 0) {
      fWritten += written;
      fTail.append(Data, written);
      if (fTail.size() > 4096)
        fTail.remove(0, fTail.size() - 2048);
    }
    return written;
  }

private:
  QIODevice& fTarget;
  QByteArray fTail;
  qint64 fWritten = 0;
  bool fFailed = false;
  QString fFailure;
};

// Qt's PDF writer fills no Author in the document information; a PDF update appended to the written file (a new
// information dictionary, its cross-reference section and a trailer pointing back at the writer's) names the
// author, which readers take as the document's information. False when the writer's trailer is not found or the
// update cannot be written.
bool AppendDocumentInformation(TPdfOutput& Output) {
  const QString tail = QString::fromLatin1(Output.Tail());
  static const QRegularExpression trailer(QStringLiteral(R"(trailer\s*<<(.*)>>\s*startxref\s*(\d+)\s*%%EOF\s*$)"),
                                          QRegularExpression::DotMatchesEverythingOption);
  const QRegularExpressionMatch match = trailer.match(tail);
  if (!match.hasMatch())
    return false;
  const QString entries = match.captured(1);
  const QRegularExpressionMatch size = QRegularExpression(QStringLiteral(R"(/Size\s+(\d+))")).match(entries);
  const QRegularExpressionMatch root = QRegularExpression(QStringLiteral(R"(/Root\s+(\d+ \d+ R))")).match(entries);
  const QRegularExpressionMatch id = QRegularExpression(QStringLiteral(R"((/ID\s*\[[^\]]*\]))")).match(entries);
  if (!size.hasMatch() || !root.hasMatch())
    return false;
  const int object = size.captured(1).toInt();
  QByteArray update = QByteArray::number(object) + " 0 obj\n<<\n" + PdfDocumentInformation() + ">>\nendobj\n";
  const qint64 objectAt = Output.Written();
  update += QStringLiteral("xref\n0 1\n0000000000 65535 f \n%1 1\n%2 00000 n \n")
                .arg(object)
                .arg(objectAt, 10, 10, QLatin1Char('0'))
                .toLatin1();
  const qint64 xrefAt = objectAt + QByteArray(update).indexOf("xref\n");
  update += QStringLiteral("trailer\n<<\n/Size %1\n/Info %2 0 R\n/Root %3\n%4/Prev %5\n>>\nstartxref\n%6\n%%EOF\n")
                .arg(object + 1)
                .arg(object)
                .arg(root.captured(1), id.hasMatch() ? id.captured(1) + u'\n' : QString(), match.captured(2))
                .arg(xrefAt)
                .toLatin1();
  return Output.write(update) == update.size();
}

// Commits File, the temporary of Output, on a thread of its own: its bytes are synced to the disk first, which for
// a long PDF takes a second or more, and meanwhile the windows keep painting (the user's input waits). False, with
// the reason in Why, when a byte could not be written or synced or the file could not take its name.
bool CommitAnswering(QFile& File, TOutputFile& Output, QString& Why) {
  RunAnswering([&] {
    errno = 0;
    if (!File.flush()) {
      Why = WriteFailure(File, errno);
      return;
    }
    File.close();  // the handle stays open for the temporary
    Why = Output.Place();
  });
  return Why.isEmpty();
}

// "The printer "<name>" did not take the print: <the print system's reason>".
QString RefusedPrint(const QString& Printer, const QString& Reason) {
  return QStringLiteral("The printer \"%1\" did not take the print: %2").arg(Printer, Reason);
}

QLineEdit* NewFieldEdit(QWidget* Parent, const QString& Value) {
  auto* edit = new QLineEdit(Value, Parent);
  edit->setFrame(true);
  QPalette palette = edit->palette();
  palette.setColor(QPalette::Base, QColor(0xEA, 0xEA, 0xEA));
  edit->setPalette(palette);
  return edit;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Creation

TPrintPreviewFrame::TPrintPreviewFrame(QWidget* Owner)
    : QFrame(Owner), fRenderData(std::make_unique<TTreeFilerNode>()), fPrinter(MakePrinter()) {
  setObjectName(QStringLiteral("PrintPreviewFrame"));
  fFields.SetCaseSensitive(true);
  CreateControls();
  const TRegistry registry(SRegistryKey);
  if (registry.ValueExists(SInvoiceLayout))
    cbLayout->setCurrentIndex(registry.ReadInteger(SInvoiceLayout));
  if (registry.ValueExists(SVATOptions))
    cbVATOptions->setCurrentIndex(registry.ReadInteger(SVATOptions));
  if (registry.ValueExists(SUSAddress))
    cbUSAddress->setChecked(registry.ReadBool(SUSAddress));
  connect(cbLayout, &QComboBox::currentIndexChanged, this, [this] { SettingsChanged(cbLayout); });
  connect(cbVATOptions, &QComboBox::currentIndexChanged, this, [this] { SettingsChanged(cbVATOptions); });
  connect(cbUSAddress, &QCheckBox::toggled, this, [this] { SettingsChanged(cbUSAddress); });
  ScaleControlForDpi(this);
}

TPrintPreviewFrame::~TPrintPreviewFrame() {
  // The preview asks for pages while it goes; the renderer goes after it.
  delete Preview;
  Preview = nullptr;
}

void TPrintPreviewFrame::CreateControls() {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* body = new QHBoxLayout();
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);
  outer->addLayout(body, 1);

  // The preview's ground is its own, so that a message in place of the pages never shows the page under it.
  auto* client = new QWidget(this);
  client->setAutoFillBackground(true);
  QPalette ground = client->palette();
  ground.setColor(QPalette::Window, QApplication::palette().color(QPalette::Dark));
  ground.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::WindowText));
  client->setPalette(ground);
  auto* clientLayout = new QVBoxLayout(client);
  clientLayout->setContentsMargins(0, 0, 0, 0);
  Preview = new TPagePreview(client);
  Preview->setObjectName(QStringLiteral("Preview"));
  Preview->SetScaleMode(TPreviewScale::psFixed, StartPercent);
  lbMessage = new QLabel(client);
  lbMessage->setObjectName(QStringLiteral("lbMessage"));
  lbMessage->setWordWrap(true);
  lbMessage->setTextFormat(Qt::PlainText);  // it names folders and tells a template's errors
  lbMessage->setAlignment(Qt::AlignCenter);
  lbMessage->setMargin(24);
  lbMessage->hide();
  clientLayout->addWidget(lbMessage);
  clientLayout->addWidget(Preview, 1);
  body->addWidget(client, 1);

  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFixedWidth(201);
  Panel1->setAutoFillBackground(true);
  QPalette white = Panel1->palette();
  white.setColor(QPalette::Window, Qt::white);
  Panel1->setPalette(white);
  auto* side = new QVBoxLayout(Panel1);
  side->setContentsMargins(8, 8, 8, 8);
  side->setSpacing(6);
  btnPrint = new QPushButton(QStringLiteral("Print..."), Panel1);
  btnPDF = new QPushButton(QStringLiteral("PDF..."), Panel1);
  cbOpenPDF = new QCheckBox(QStringLiteral("Open PDF after export"), Panel1);
  cbOpenPDF->setChecked(true);
  Button1 = new QPushButton(QStringLiteral("Printer settings..."), Panel1);
  cbTemplates = new QComboBox(Panel1);
  cbTemplates->setObjectName(QStringLiteral("cbTemplates"));
  cbScaleMode = new QComboBox(Panel1);
  cbScaleMode->setObjectName(QStringLiteral("cbScaleMode"));
  cbScaleMode->addItems({QStringLiteral("Full Page"), QStringLiteral("Page Width"), QStringLiteral("Use Auto Scale"),
                         QStringLiteral("25%"), QStringLiteral("50%"), QStringLiteral("75%"), QStringLiteral("100%"),
                         QStringLiteral("150%"), QStringLiteral("200%"), QStringLiteral("250%"),
                         QStringLiteral("300%")});
  // The pages start at a scale of their own, which the box shows until a mode is chosen.
  cbScaleMode->setCurrentIndex(-1);
  cbScaleMode->setPlaceholderText(QStringLiteral("%1%").arg(StartPercent));
  side->addWidget(btnPrint);
  side->addWidget(btnPDF);
  side->addWidget(cbOpenPDF);
  side->addWidget(Button1);
  side->addWidget(new QLabel(QStringLiteral("Template:"), Panel1));
  side->addWidget(cbTemplates);
  side->addWidget(new QLabel(QStringLiteral("Scale Mode:"), Panel1));
  side->addWidget(cbScaleMode);

  pnlInvoiceSettings = new QFrame(Panel1);
  pnlInvoiceSettings->setObjectName(QStringLiteral("pnlInvoiceSettings"));
  auto* invoice = new QVBoxLayout(pnlInvoiceSettings);
  invoice->setContentsMargins(0, 8, 0, 0);
  invoice->addWidget(new QLabel(QStringLiteral("Invoice settings:"), pnlInvoiceSettings));
  invoice->addWidget(new QLabel(QStringLiteral("Invoice lay-out:"), pnlInvoiceSettings));
  cbLayout = new QComboBox(pnlInvoiceSettings);
  cbLayout->addItems(
      {QStringLiteral("Summary only"), QStringLiteral("Details only"), QStringLiteral("Summary and details")});
  invoice->addWidget(cbLayout);
  invoice->addWidget(new QLabel(QStringLiteral("VAT options"), pnlInvoiceSettings));
  cbVATOptions = new QComboBox(pnlInvoiceSettings);
  cbVATOptions->addItems({QStringLiteral("VAT in total only"), QStringLiteral("VAT in column and total"),
                          QStringLiteral("No VAT")});
  invoice->addWidget(cbVATOptions);
  cbUSAddress = new QCheckBox(QStringLiteral("Use US address notation"), pnlInvoiceSettings);
  invoice->addWidget(cbUSAddress);
  pnlInvoiceSettings->hide();
  side->addWidget(pnlInvoiceSettings);

  pnlFields = new QFrame(Panel1);
  pnlFields->setObjectName(QStringLiteral("pnlFields"));
  lbFieldsHeader = new QLabel(QStringLiteral("Invoice Options"), pnlFields);
  lbFieldsHeader->move(0, 0);
  lbFieldsHeader->adjustSize();
  pnlFields->hide();
  side->addWidget(pnlFields);
  side->addStretch(1);
  body->addWidget(Panel1);

  AeroPanel1 = new TAeroPanel(this);
  AeroPanel1->setObjectName(QStringLiteral("AeroPanel1"));
  AeroPanel1->SetAeroStyle(TAeroStyle::asNone);
  AeroPanel1->SetColor(0x3D3D4D);
  AeroPanel1->setFixedHeight(45);
  auto* bar = new QHBoxLayout(AeroPanel1);
  bar->setContentsMargins(8, 6, 8, 6);
  btnClose = new QPushButton(QStringLiteral("Close preview"), AeroPanel1);
  btnClose->setObjectName(QStringLiteral("btnClose"));
  bar->addWidget(btnClose);
  bar->addStretch(1);
  outer->addWidget(AeroPanel1);

  Timer1 = fFieldChange.Timer();
  connect(btnPrint, &QPushButton::clicked, this, [this] { btnPrintClick(); });
  connect(btnPDF, &QPushButton::clicked, this, [this] { btnPDFClick(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });
  connect(cbScaleMode, &QComboBox::activated, this, [this] { cbScaleModeChange(); });
  connect(cbTemplates, &QComboBox::activated, this, [this] { cbTemplatesChange(); });
}

// ---------------------------------------------------------------------------------------------------------------
// Properties

QString TPrintPreviewFrame::FieldsText() const {
  return fFields.ToStringList().join(u';');
}

void TPrintPreviewFrame::SetFieldsText(const QString& Text) {
  fFields.Clear();
  if (!Text.isEmpty())
    fFields.AddStrings(Text.split(u';'));
}

bool TPrintPreviewFrame::InvoiceSettings() const {
  return !pnlInvoiceSettings->isHidden();
}

void TPrintPreviewFrame::SetInvoiceSettings(bool Value) {
  pnlInvoiceSettings->setVisible(Value);
}

void TPrintPreviewFrame::SetRendererType(TQuillonTemplateType Value) {
  fRendererType = Value;
  cbTemplates->clear();
  for (const TTemplateEntry& entry : TQuillonTemplate::GetTemplates(Value))
    cbTemplates->addItem(entry.DisplayName, entry.Index);
  cbTemplates->setCurrentIndex(cbTemplates->count() > 0 ? 0 : -1);
  SetInvoiceSettings(Value == TQuillonTemplateType::rtInvoice);
}

int TPrintPreviewFrame::SelectedTemplateIndex() const {
  return cbTemplates->currentIndex() < 0 ? -1 : cbTemplates->currentData().toInt();
}

int TPrintPreviewFrame::PageCount() const {
  return fPageCount;
}

QString TPrintPreviewFrame::PreviewMessage() const {
  return lbMessage->isHidden() ? QString() : lbMessage->text();
}

void TPrintPreviewFrame::ShowMessageInPreview(const QString& Message) {
  lbMessage->setText(Message);
  lbMessage->setVisible(!Message.isEmpty());
}

// ---------------------------------------------------------------------------------------------------------------
// Rendering

void TPrintPreviewFrame::UpdatePreview(const QString& DefaultTemplate) {
  TQuillonTemplate::RefreshDLLList();
  // The list may have changed: offer it afresh, keeping the choice.
  const QString chosen = cbTemplates->currentText();
  SetRendererType(fRendererType);
  QString name = fFields.Values(STemplateDLL);
  if (name.isEmpty())
    name = DefaultTemplate.isEmpty() ? chosen : DefaultTemplate;
  const int found = cbTemplates->findText(name);
  if (found >= 0)
    cbTemplates->setCurrentIndex(found);
  fLastTemplateIndex = -1;
  pnlFields->hide();
  fPDFFileName.clear();
  RenderTemplate();
}

void TPrintPreviewFrame::RenderTemplate() {
  // A run's progress lets timers through: a rendering asked for meanwhile waits for the run's end.
  if (fRunning) {
    fFieldChange.Request();
    return;
  }
  ++fRenderCount;
  fRenderer.reset();
  fPageCount = 0;
  const int index = SelectedTemplateIndex();
  if (index < 0) {
    TQuillonTemplate::UnloadTemplateLibrary();
    const QString kind = fRendererType == TQuillonTemplateType::rtInvoice ? QStringLiteral("invoice")
                                                                          : QStringLiteral("report");
    ShowMessageInPreview(QStringLiteral("No %1 template was found in the folder \"%2\".").arg(kind, TemplatesFolder()));
    Preview->hide();
    EnableOutput(PreviewMessage());
    return;
  }
  if (InvoiceSettings()) {
    fRenderData->WriteInteger(SInvoiceLayout, cbLayout->currentIndex());
    fRenderData->WriteInteger(SVATOptions, cbVATOptions->currentIndex());
    fRenderData->WriteBool(SUSAddress, cbUSAddress->isChecked());
  }
  fRenderer = std::make_unique<TQuillonTemplate>(index, fRenderData.get());
  fRenderer->SetTextSource(fTextSource);
  if (!fRenderer->InitializeTemplate()) {
    ShowMessageInPreview(TQuillonTemplate::LoadError());
    Preview->hide();
    EnableOutput(PreviewMessage());
    return;
  }
  EnableOutput({});
  if (index != fLastTemplateIndex)
    BuildFieldControls(fRenderer->GetTemplateInfo(3), fRenderer->GetTemplateInfo(4));
  if (!pnlFields->isHidden()) {
    for (size_t i = 0; i < fFieldEdit.size(); ++i) {
      QWidget* edit = fFieldEdit[i];
      QString value;
      if (auto* picker = qobject_cast<TColorPickerButton*>(edit))
        value = QString::number(picker->SelectionColor());
      else if (auto* list = qobject_cast<QComboBox*>(edit))
        value = list->currentText();
      else if (auto* line = edit->findChild<QLineEdit*>(); line && !qobject_cast<QLineEdit*>(edit))
        value = line->text();
      else if (auto* text = qobject_cast<QLineEdit*>(edit))
        value = text->text();
      fFields.SetValues(fFieldEditNames[static_cast<qsizetype>(i)], value);
      fRenderData->WriteString(QStringLiteral("Field%1").arg(i), value);
    }
  }
  fFields.SetValues(STemplateDLL, cbTemplates->currentText());
  fLastTemplateIndex = index;
  ShowMessageInPreview({});
  Preview->show();
  RecordPreviewPages();
}

void TPrintPreviewFrame::EnableOutput(const QString& Reason) {
  for (QPushButton* button : {btnPrint, btnPDF}) {
    button->setEnabled(Reason.isEmpty());
    button->setToolTip(PlainHint(Reason));
  }
}

void TPrintPreviewFrame::PrinterRects(QPrinter& Printer, QRect& PageRect, QRect& PrintRect) {
  Printer.setFullPage(true);
  const int resolution = Printer.resolution();
  PageRect = QRect(0, 0, Printer.width(), Printer.height());
  QPageLayout layout = Printer.pageLayout();
  layout.setMargins(layout.minimumMargins());
  const QMargins offset = layout.marginsPixels(resolution);
  const int half = resolution / 2;
  PrintRect = PageRect.adjusted(std::max(offset.left(), half), std::max(offset.top(), half),
                                -std::max(offset.right(), half), -std::max(offset.bottom(), half));
}

void TPrintPreviewFrame::RecordPreviewPages() {
  QRect pageRect, printRect;
  PrinterRects(*fPrinter, pageRect, printRect);
  std::vector<TTemplatePage> pages;
  const QScopedValueRollback<bool> running(fRunning, true);
  TProgressWindow progress(this, QStringLiteral("Print preview"), 0, ProgressAfterMs);
  const TTemplateRun run = fRenderer->RecordPages(pageRect, printRect, pages, [&](int Pages) {
    return StepRun(progress, *fRenderer, Pages, Pages, 0);
  });
  if (run.Cancelled) {
    // The preview closes as it would with "Close preview"; the report stays as it was.
    Preview->SetPages({}, pageRect.size(), fPrinter->resolution(), fRenderer->Scale(), {});
    fPageCount = 0;
    hide();
    return;
  }
  fPageCount = run.Pages;
  Preview->SetPages(std::move(pages), pageRect.size(), fPrinter->resolution(), fRenderer->Scale(), {});
  if (!run.Error.isEmpty())
    ShowMessageInPreview(run.Error);
}

TTemplateRun TPrintPreviewFrame::RenderOnPrinter(QPrinter& Printer) {
  QRect pageRect, printRect;
  PrinterRects(Printer, pageRect, printRect);
  TTemplateRun run;
  QPainter painter;
  if (!painter.begin(&Printer)) {
    run.Error = QStringLiteral("The printer cannot be used.");
    return run;
  }
  const bool range = Printer.printRange() == QPrinter::PageRange && Printer.fromPage() > 0;
  const int from = range ? Printer.fromPage() : 0;
  const int to = range ? Printer.toPage() : 0;
  // Pages outside the range are laid out and not printed.
  const auto wanted = [from, to](int page) { return page + 1 >= from && (to <= 0 || page + 1 <= to); };
  TProgressWindow progress(this, QStringLiteral("Print"), fPageCount, ProgressAfterMs);
  run = fRenderer->RenderPages(painter, Printer, pageRect, printRect, {}, range ? wanted : std::function<bool(int)>(),
                               [&](int Pages) {
                                 return StepRun(progress, *fRenderer, Pages, Pages + 1, fPageCount);
                               });
  if (run.Cancelled)
    Printer.abort();
  painter.end();
  return run;
}

// ---------------------------------------------------------------------------------------------------------------
// Option fields

void TPrintPreviewFrame::BuildFieldControls(const QString& Names, const QString& Kinds) {
  for (QWidget* child : pnlFields->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (child != lbFieldsHeader)
      delete child;
  fFieldEdit.clear();
  fFieldEditNames.clear();
  if (Names.isEmpty()) {
    pnlFields->hide();
    return;
  }
  const QStringList names = Names.split(u';');
  const QStringList kinds = Kinds.split(u';');
  const int width = Panel1->width() - 16;
  int top = lbFieldsHeader->height() + 8;
  for (qsizetype i = 0; i < names.size(); ++i) {
    const QString& entry = names[i];
    const qsizetype eq = entry.indexOf(u'=');
    const QString name = eq >= 0 ? entry.left(eq) : entry;
    QString value = eq >= 0 ? entry.mid(eq + 1) : QString();
    if (fFields.IndexOfName(name) >= 0)
      value = fFields.Values(name);
    const QString kind = i < kinds.size() && !kinds[i].isEmpty() ? kinds[i] : QStringLiteral("text");

    auto* label = new QLabel(name, pnlFields);
    label->setTextFormat(Qt::PlainText);  // a field the template names
    label->adjustSize();
    label->move(0, top);
    label->show();
    top += label->height() + 4;

    QWidget* edit = nullptr;
    if (kind.compare(QLatin1String("filename"), Qt::CaseInsensitive) == 0) {
      auto* box = new QWidget(pnlFields);
      box->setObjectName(QStringLiteral("FileNameEdit"));
      auto* row = new QHBoxLayout(box);
      row->setContentsMargins(0, 0, 0, 0);
      row->setSpacing(2);
      QLineEdit* line = NewFieldEdit(box, value);
      auto* browse = new QToolButton(box);
      browse->setText(QStringLiteral("..."));
      row->addWidget(line, 1);
      row->addWidget(browse);
      connect(line, &QLineEdit::textChanged, this, [this] { FieldChanged(); });
      connect(browse, &QToolButton::clicked, this, [this, line] {
        QString fileName = line->text().isEmpty() || !QDir::isAbsolutePath(line->text())
                               ? TemplatesFolder() + line->text()
                               : line->text();
        int filter = 0;
        if (ExecuteFileDialog({QStringLiteral("Open"), {QStringLiteral("All files (*)")}, false}, fileName, filter,
                              this))
          line->setText(fileName);
      });
      edit = box;
    } else if (kind.compare(QLatin1String("color"), Qt::CaseInsensitive) == 0) {
      auto* picker = new TColorPickerButton(pnlFields);
      picker->SetCustomText(QStringLiteral("Custom"));
      picker->SetDefaultText(QStringLiteral("Standard"));
      picker->SetPopupSpacing(8);
      picker->SetFlat(true);
      picker->SetShowSystemColors(true);
      bool ok = false;
      const int colour = value.toInt(&ok);
      picker->SetSelectionColor(ok ? colour : 0xC0C0C0);
      picker->OnChange = [this](TColorPickerButton*) { FieldChanged(); };
      edit = picker;
    } else if (kind.startsWith(QLatin1String("list:"), Qt::CaseInsensitive)) {
      auto* list = new QComboBox(pnlFields);
      list->addItems(kind.mid(5).split(u'|'));
      const int choice = list->findText(value);
      list->setCurrentIndex(choice >= 0 ? choice : 0);
      connect(list, &QComboBox::currentIndexChanged, this, [this] { FieldChanged(); });
      edit = list;
    } else {
      QLineEdit* line = NewFieldEdit(pnlFields, value);
      connect(line, &QLineEdit::textChanged, this, [this] { FieldChanged(); });
      edit = line;
    }
    // Every control at least as high as an edit box (the colour button has no size of its own).
    const int height = std::max(edit->sizeHint().height(), QLineEdit().sizeHint().height());
    edit->setGeometry(0, top, width, height);
    edit->show();
    top += edit->height() + 8;
    fFieldEdit.push_back(edit);
    fFieldEditNames << name;
  }
  pnlFields->setFixedHeight(top);
  pnlFields->setVisible(!fFieldEdit.empty());
}

void TPrintPreviewFrame::FieldChanged() {
  fFieldChange.Request();
}

// ---------------------------------------------------------------------------------------------------------------
// Commands

void TPrintPreviewFrame::cbTemplatesChange() {
  RenderTemplate();
  if (OnFieldChanged)
    OnFieldChanged();
}

void TPrintPreviewFrame::cbScaleModeChange() {
  const QString mode = cbScaleMode->currentText();
  if (mode == QLatin1String("Full Page")) {
    Preview->SetScaleMode(TPreviewScale::psFullPage);
  } else if (mode == QLatin1String("Page Width")) {
    Preview->SetScaleMode(TPreviewScale::psPageWidth);
  } else if (mode == QLatin1String("Use Auto Scale")) {
    Preview->SetScaleMode(TPreviewScale::psAutoScale);
  } else {
    bool ok = false;
    int percent = QString(mode).remove(u'%').toInt(&ok);
    if (!ok)
      percent = 100;
    Preview->SetScaleMode(TPreviewScale::psFixed, percent);
  }
}

void TPrintPreviewFrame::SettingsChanged(QComboBox* Sender) {
  RenderTemplate();
  TRegistry registry(SRegistryKey);
  registry.WriteInteger(Sender == cbLayout ? SInvoiceLayout : SVATOptions, Sender->currentIndex());
  registry.Sync();
}

void TPrintPreviewFrame::SettingsChanged(QCheckBox* Sender) {
  RenderTemplate();
  TRegistry registry(SRegistryKey);
  registry.WriteBool(SUSAddress, Sender->isChecked());
  registry.Sync();
}

void TPrintPreviewFrame::btnCloseClick() {
  hide();
}

void TPrintPreviewFrame::Button1Click() {
  QPageSetupDialog dialog(fPrinter.get(), this);
  if (ExecuteModal(dialog))
    RenderTemplate();
}

void TPrintPreviewFrame::btnPrintClick() {
  QPrintDialog dialog(fPrinter.get(), this);
  dialog.setWindowTitle(QStringLiteral("Print"));
  fPrinter->setPrintRange(QPrinter::AllPages);
  if (fPageCount > 0) {
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setMinMax(1, fPageCount);
    fPrinter->setFromTo(1, fPageCount);
  } else {
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
  }
  if (!ExecuteModal(dialog))
    return;
  PrintPages(*fPrinter);
}

bool TPrintPreviewFrame::PrintPages(QPrinter& Printer) {
  if (fRunning)
    return false;
  const QScopedValueRollback<bool> running(fRunning, true);
  if (!fRenderer || !fRenderer->InitializeTemplate()) {
    TellError(fRenderer ? TQuillonTemplate::LoadError() : PreviewMessage(), this);
    return false;
  }
  // A printer that writes a file writes a temporary of the program's own, which takes the file's name when the
  // pages are complete.
  const QString target = Printer.outputFileName();
  std::optional<TOutputFile> file;
  if (!target.isEmpty()) {
    file.emplace(target);
    if (!file->Error().isEmpty()) {
      TellError(CannotWrite(target, file->Error()), this);
      return false;
    }
    Printer.setOutputFileName(file->Path());
  }
  TTemplateRun run = RenderOnPrinter(Printer);
  QString failure;
  if (file) {
    Printer.setOutputFileName(target);
    const QString why = run.Cancelled ? QString() : file->PlacePrintout(run.Finished);
    if (!why.isEmpty())
      failure = CannotWrite(target, why);
  } else if (run.Finished && Printer.outputFormat() == QPrinter::NativeFormat) {
    const QString why = PrintSystemRefusal();
    if (!why.isEmpty())
      failure = RefusedPrint(Printer.printerName(), why);
  }
  if (!failure.isEmpty()) {
    run.Finished = false;
    run.Error = failure;
  }
  if (!run.Error.isEmpty()) {
    TellError(run.Error, this);
    return false;
  }
  return run.Finished;
}

void TPrintPreviewFrame::btnPDFClick() {
  if (!fRenderer)
    return;
  // The document's own name with no space at its ends or doubled, else the template's.
  const QString named = fFileName.simplified();
  QString fileName = named.isEmpty() ? fRenderer->PDFFileName() : named + QStringLiteral(".pdf");
  int filter = 0;
  if (!ExecuteFileDialog({QStringLiteral("Save PDF file..."), {QStringLiteral("Portable Document Files (*.pdf)")}, true},
                         fileName, filter, this))
    return;
  SavePDF(ChangeFileExt(fileName, QStringLiteral(".pdf")));
}

TPrintPreviewFrame::TPdfOutcome TPrintPreviewFrame::WritePdf(QFile& File, const QString& FileName,
                                                             const QString& FallBack) {
  TTemplateRun run;
  TPdfOutput output(File);
  {
    QPdfWriter writer(&output);
    SetUpPdfWriter(writer);
    QPainter painter;
    if (!painter.begin(&writer)) {
      TellError(CannotWrite(FileName), this);
      return TPdfOutcome::Failed;
    }
    QRect pageRect, printRect;
    PdfPageRects(writer, pageRect, printRect);
    TProgressWindow progress(this, QStringLiteral("PDF"), fPageCount, ProgressAfterMs);
    run = fRenderer->RenderPages(painter, writer, pageRect, printRect, FallBack, {}, [&](int Pages) {
      return StepRun(progress, *fRenderer, Pages, Pages + 1, fPageCount);
    });
    painter.end();
  }
  if (run.Cancelled)
    return TPdfOutcome::Stopped;
  if (!run.Error.isEmpty()) {
    TellError(run.Error, this);
    return TPdfOutcome::Failed;
  }
  if (output.Failed() || !AppendDocumentInformation(output)) {
    TellError(CannotWrite(FileName, output.Failure()), this);
    return TPdfOutcome::Failed;
  }
  return TPdfOutcome::Written;
}

TPrintPreviewFrame::TPdfOutcome TPrintPreviewFrame::WritePdfParts(QFile& File, const QString& FileName,
                                                                  const QString& FallBack, int Threads) {
  // The template runs here, its pages recorded with the metrics of a PDF page; the threads draw them meanwhile.
  QBuffer nowhere;
  QPdfWriter metrics(&nowhere);
  SetUpPdfWriter(metrics);
  QRect pageRect, printRect;
  PdfPageRects(metrics, pageRect, printRect);
  const int pagesPerPart = ParallelPdfPagesPerPart(fPageCount, Threads);
  auto parts =
      std::make_unique<TPdfPartsWriter>(Threads, pagesPerPart, TQuillonTemplate::ScaleFor(printRect), FallBack);
  // The writer ends on a thread of its own (its threads finish their parts, and its folder, which for a long
  // document holds as much as the file, is removed) while the window answers.
  const auto end = qScopeGuard([&parts] { RunAnswering([&parts] { parts.reset(); }); });
  const auto refused = [](const QString& Why) {
    qWarning("The PDF's pages are written by one writer: %s", qPrintable(Why));
    return TPdfOutcome::Refused;
  };
  if (!parts->Error().isEmpty())
    return refused(parts->Error());
  TProgressWindow progress(this, QStringLiteral("PDF"), fPageCount, ProgressAfterMs);
  // The PDF's pages, laid out with its own metrics, may outnumber the preview's: the pages counted grow with those
  // recorded, and are theirs once the template ends.
  int pageCount = fPageCount;
  // A part that failed stops the template at once: the one writer starts over.
  const auto step = [&] {
    const int drawn = parts->DrawnPages();
    return parts->Error().isEmpty() &&
           StepPages(progress, drawn, std::min(drawn + 1, std::max(pageCount, 1)), pageCount);
  };
  // While the threads are behind, a page waits for room with the window answering (the template is not run
  // meanwhile); Cancel then drops the page and stops the run at its next step.
  const TTemplateRun run = fRenderer->RecordPages(
      pageRect, printRect, [&](TTemplateCommands Page) { parts->AddPage(std::move(Page), step); },
      [&](int Pages) {
        pageCount = std::max(pageCount, Pages);
        return Pages == 0 ? parts->Error().isEmpty() && StepRun(progress, *fRenderer, 0, 0, fPageCount) : step();
      },
      &metrics, FallBack);
  if (!parts->Error().isEmpty())
    return refused(parts->Error());
  if (run.Cancelled || progress.Cancelled())
    return TPdfOutcome::Stopped;
  if (!run.Error.isEmpty()) {
    TellError(run.Error, this);
    return TPdfOutcome::Failed;
  }
  pageCount = run.Pages;
  parts->Finish();
  // Once every page is drawn, the threads complete their parts' files.
  const int partCount = (run.Pages + pagesPerPart - 1) / std::max(pagesPerPart, 1);
  const auto finishing = [&] {
    if (parts->DrawnPages() < run.Pages)
      return step();
    const int done = parts->DrawnParts();
    progress.SetMaximum(partCount);
    return parts->Error().isEmpty() &&
           progress.Step(done, QStringLiteral("Finishing the parts: %1 of %2").arg(done).arg(partCount));
  };
  while (!parts->Wait(50))
    if (!finishing())
      break;
  if (!parts->Error().isEmpty())
    return refused(parts->Error());
  if (!parts->Wait(0))
    return TPdfOutcome::Stopped;
  // The join runs on a thread of its own (the library that joins prepares the whole document before it writes a
  // byte); the window answers meanwhile, and Cancel stops the join at its next few megabytes.
  QString why;
  std::atomic<bool> stop{false};
  TPdfJoin joined = TPdfJoin::Failed;
  TPdfJoinProgress joining;
  RunAnswering([&] { joined = parts->Join(File, why, [&stop] { return !stop.load(); }, &joining); },
               [&] {
                 if (!stop.load() && !(parts->Error().isEmpty() && StepJoin(progress, joining)))
                   stop = true;
               });
  switch (joined) {
  case TPdfJoin::Joined: return TPdfOutcome::Written;
  case TPdfJoin::Stopped: return TPdfOutcome::Stopped;
  case TPdfJoin::Refused: return refused(why);
  case TPdfJoin::Failed: break;
  }
  TellError(CannotWrite(FileName, why), this);
  return TPdfOutcome::Failed;
}

bool TPrintPreviewFrame::SavePDF(const QString& FileName) {
  if (fRunning)
    return false;
  const QScopedValueRollback<bool> running(fRunning, true);
  if (!fRenderer || !fRenderer->InitializeTemplate()) {
    TellError(fRenderer ? TQuillonTemplate::LoadError() : PreviewMessage(), this);
    return false;
  }
  const QString fallBack = fRenderer->FallBackFont();
  // Each way of writing gets a temporary file of its own, which takes the file's name once written.
  const auto write = [&](const std::function<TPdfOutcome(QFile&)>& Draw) {
    TOutputFile output(FileName);
    QFile file;
    if (!output.Error().isEmpty() ||
        !file.open(output.Handle(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
      TellError(CannotWrite(FileName, output.Error().isEmpty() ? file.errorString() : output.Error()), this);
      return TPdfOutcome::Failed;
    }
    TPdfOutcome outcome = Draw(file);
    QString why;
    if (outcome == TPdfOutcome::Written && !CommitAnswering(file, output, why)) {
      TellError(CannotWrite(FileName, why), this);
      outcome = TPdfOutcome::Failed;
    }
    return outcome;
  };
  // A long document is drawn on several threads; parts that cannot be joined leave it to the one writer.
  TPdfOutcome outcome = TPdfOutcome::Refused;
  const int threads = ParallelPdfThreads();
  if (threads > 1 && fPageCount >= ParallelPdf().MinPages) {
    outcome = write([&](QFile& File) { return WritePdfParts(File, FileName, fallBack, threads); });
    if (outcome == TPdfOutcome::Refused && !fRenderer->InitializeTemplate()) {
      TellError(TQuillonTemplate::LoadError(), this);
      return false;
    }
  }
  if (outcome == TPdfOutcome::Refused)
    outcome = write([&](QFile& File) { return WritePdf(File, FileName, fallBack); });
  if (outcome != TPdfOutcome::Written)
    return false;
  fPDFFileName = FileName;
  if (OnFieldChanged)
    OnFieldChanged();
  if (cbOpenPDF->isChecked()) {
    const QUrl url = QUrl::fromLocalFile(FileName);
    if (OpenUrl)
      OpenUrl(url);
    else
      QDesktopServices::openUrl(url);
  }
  return true;
}
