// The print preview: option fields, their debounce, the invoice settings, libraries that cannot be used, and the
// report page's pages saved as PDF and printed, read back by poppler's tools.

#include "CallNotes.h"
#include "ReportFrameFixture.h"
#include "TemplateTestSupport.h"
#include "controls/AeroPanel.h"
#include "controls/ColorPickerButton.h"
#include "base/SysUtils.h"
#include "controls/ProgressWindow.h"
#include "platform/Folders.h"
#include "platform/Registry.h"
#include "reports/QuillonPrint.h"
#include "reports/QuillonPrintPdf.h"
#include "PrintServer.h"
#include "support/FailingFolder.h"
#include "support/SmallDisk.h"
#include "support/TableRows.h"
#include "support/Wait.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>

namespace {

class PrintPreviewTest : public ReportFrameTest {
protected:
  void SetUp() override {
    ReportFrameTest::SetUp();
    SetExecutablePath(templates.Path(QStringLiteral("program/quillon")));
    out = templates.Path(QStringLiteral("out"));
    QDir().mkpath(out);
  }
  void TearDown() override {
    preview.reset();
    SetExecutablePath({});
    ReportFrameTest::TearDown();
  }

  TPrintPreviewFrame& NewPreview(TQuillonTemplateType Type) {
    preview = std::make_unique<TPrintPreviewFrame>();
    preview->resize(1000, 700);
    preview->SetRendererType(Type);
    preview->OnFieldChanged = [this] { ++fieldChanges; };
    preview->OpenUrl = [this](const QUrl& Url) { opened << Url.toLocalFile(); };
    return *preview;
  }

  static QByteArray Bytes(const QString& File) {
    QFile file(File);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
  }
  // The names in Folder, files and folders, hidden ones too, sorted.
  static QStringList Entries(const QString& Folder) {
    return QDir(Folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
  }

  TestTemplates templates;
  QString out;
  std::unique_ptr<TPrintPreviewFrame> preview;
  int fieldChanges = 0;
  QStringList opened;
};

TEST_F(PrintPreviewTest, BuildsTheTemplatesOptionFields) {
  templates.Add(QStringLiteral("fields"), QStringLiteral("invoiceFields.so"));
  templates.Add(QStringLiteral("recording"), QStringLiteral("invoicePlain.so"));
  TPrintPreviewFrame& frame = NewPreview(TQuillonTemplateType::rtInvoice);
  frame.SetFieldsText(QStringLiteral("TemplateDLL=Fields;Title=Mine"));
  frame.UpdatePreview(QStringLiteral("Plain"));
  EXPECT_EQ(frame.cbTemplates->currentText(), QStringLiteral("Fields"));
  EXPECT_TRUE(frame.InvoiceSettings());
  ASSERT_FALSE(frame.pnlFields->isHidden());
  EXPECT_EQ(frame.FieldEditNames(),
            QStringList({QStringLiteral("Title"), QStringLiteral("Logo"), QStringLiteral("Accent"),
                         QStringLiteral("Style")}));
  const std::vector<QWidget*>& edits = frame.FieldEdits();
  ASSERT_EQ(edits.size(), 4u);
  auto* title = qobject_cast<QLineEdit*>(edits[0]);
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), QStringLiteral("Mine"));  // the stored value over the default
  auto* logo = edits[1]->findChild<QLineEdit*>();
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(logo->text(), QStringLiteral("logo.png"));
  auto* accent = qobject_cast<TColorPickerButton*>(edits[2]);
  ASSERT_NE(accent, nullptr);
  EXPECT_EQ(accent->SelectionColor(), 0xC0C0C0);
  auto* style = qobject_cast<QComboBox*>(edits[3]);
  ASSERT_NE(style, nullptr);
  ASSERT_EQ(style->count(), 2);
  EXPECT_EQ(style->itemText(0), QStringLiteral("Light"));
  EXPECT_EQ(style->itemText(1), QStringLiteral("Dark"));
  EXPECT_EQ(style->currentText(), QStringLiteral("Light"));
  // The values go into the document as Field0.. and into Fields, with the template used.
  TTreeFilerNode& data = frame.RenderData();
  EXPECT_EQ(data.ReadString(QStringLiteral("Field0"), {}), QStringLiteral("Mine"));
  EXPECT_EQ(data.ReadString(QStringLiteral("Field1"), {}), QStringLiteral("logo.png"));
  EXPECT_EQ(data.ReadString(QStringLiteral("Field2"), {}), QStringLiteral("12632256"));
  EXPECT_EQ(data.ReadString(QStringLiteral("Field3"), {}), QStringLiteral("Light"));
  EXPECT_EQ(data.ReadInteger(QStringLiteral("InvoiceLayout"), -1), frame.cbLayout->currentIndex());
  EXPECT_EQ(frame.Fields().Values(QStringLiteral("TemplateDLL")), QStringLiteral("Fields"));
  EXPECT_EQ(frame.Fields().Values(QStringLiteral("Logo")), QStringLiteral("logo.png"));
  EXPECT_EQ(frame.PageCount(), 3);

  // A template without TemplateGetInfo has no option panel.
  frame.cbTemplates->setCurrentIndex(frame.cbTemplates->findText(QStringLiteral("Plain")));
  frame.cbTemplatesChange();
  EXPECT_TRUE(frame.pnlFields->isHidden());
  EXPECT_TRUE(frame.FieldEdits().empty());
  EXPECT_EQ(fieldChanges, 1);
  EXPECT_EQ(frame.Fields().Values(QStringLiteral("TemplateDLL")), QStringLiteral("Plain"));
}

TEST_F(PrintPreviewTest, RendersOnce1100MsAfterTheLastKey) {
  templates.Add(QStringLiteral("fields"), QStringLiteral("reportFields.so"));
  TPrintPreviewFrame& frame = NewPreview(TQuillonTemplateType::rtReport);
  EXPECT_FALSE(frame.InvoiceSettings());
  frame.UpdatePreview();
  auto* title = qobject_cast<QLineEdit*>(frame.FieldEdits().at(0));
  ASSERT_NE(title, nullptr);
  const int renders = frame.RenderCount();
  for (int key = 0; key < 3; ++key)
    QTest::keyClick(title, Qt::Key_A);
  QElapsedTimer sinceLastKey;
  sinceLastKey.start();
  EXPECT_EQ(frame.RenderCount(), renders);
  EXPECT_TRUE(frame.Timer1->isActive());
  EXPECT_EQ(frame.Timer1->interval(), 100);
  ASSERT_TRUE(WaitUntil([&] { return frame.RenderCount() > renders; }));
  // Eleven ticks of 100 ms; a coarse timer may fire a few per cent early.
  EXPECT_GE(sinceLastKey.elapsed(), 1000);
  EXPECT_FALSE(frame.Timer1->isActive()) << "nothing more to render";
  EXPECT_EQ(frame.RenderCount(), renders + 1);
  EXPECT_EQ(fieldChanges, 1);
  EXPECT_EQ(frame.RenderData().ReadString(QStringLiteral("Field0"), {}), QStringLiteral("aaa"));
  EXPECT_EQ(frame.Fields().Values(QStringLiteral("Title")), QStringLiteral("aaa"));
}

TEST_F(PrintPreviewTest, KeepsTheInvoiceSettingsInTheRegistry) {
  templates.Add(QStringLiteral("recording"), QStringLiteral("invoicePlain.so"));
  TPrintPreviewFrame& frame = NewPreview(TQuillonTemplateType::rtInvoice);
  frame.UpdatePreview();
  const int renders = frame.RenderCount();
  frame.cbVATOptions->setCurrentIndex(1);
  frame.cbUSAddress->setChecked(true);
  EXPECT_EQ(frame.RenderCount(), renders + 2);
  EXPECT_EQ(frame.RenderData().ReadInteger(QStringLiteral("VATOptions"), -1), 1);
  EXPECT_TRUE(frame.RenderData().ReadBool(QStringLiteral("USAddress"), false));
  const TRegistry registry(QStringLiteral("\\Software\\Mirel\\Quillon"));
  EXPECT_EQ(registry.ReadInteger(QStringLiteral("VATOptions"), -1), 1);
  EXPECT_TRUE(registry.ReadBool(QStringLiteral("USAddress"), false));
  EXPECT_FALSE(registry.ValueExists(QStringLiteral("InvoiceLayout")));
  TPrintPreviewFrame next;
  EXPECT_EQ(next.cbVATOptions->currentIndex(), 1);
  EXPECT_TRUE(next.cbUSAddress->isChecked());
  EXPECT_EQ(next.cbLayout->currentIndex(), 0);
}

// Shown over a page, the preview hides it: the message stands on the preview's own ground.
TEST_F(PrintPreviewTest, TheMessageCoversThePageUnderThePreview) {
  QWidget page;
  page.resize(1000, 700);
  page.setAutoFillBackground(true);
  QPalette red = page.palette();
  red.setColor(QPalette::Window, Qt::red);
  page.setPalette(red);
  TPrintPreviewFrame frame(&page);
  frame.SetRendererType(TQuillonTemplateType::rtInvoice);
  frame.setGeometry(0, 0, 1000, 700);
  page.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page, WaitDeadlineMs));
  frame.UpdatePreview();
  ASSERT_TRUE(frame.Preview->isHidden());
  const QImage shot = page.grab().toImage();
  for (const QPoint p : {QPoint(20, 20), QPoint(400, 600)})
    EXPECT_NE(shot.pixelColor(p), QColor(Qt::red)) << p.x() << "," << p.y();
}

TEST_F(PrintPreviewTest, TellsWhyATemplateCannotBeUsedAndWritesNothing) {
  struct Case {
    QString file;
    QString expected;  // the start of the message in place of the pages
  } const cases[] = {
      {QString(), QStringLiteral("No report template was found in the folder \"%1/\"").arg(templates.dir.path())},
      {QStringLiteral("reportDamaged.so"), QStringLiteral("Template \"%1\" cannot be used: ")},
      {QStringLiteral("reportNotes.so"), QStringLiteral("Template \"%1\" cannot be used: ")},
      {QStringLiteral("reportNoRender.so"), QStringLiteral("Template \"%1\" cannot be used: the export \"RenderPage\"")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    for (const QString& name : QDir(templates.dir.path()).entryList({QStringLiteral("*.so")}))
      QFile::remove(templates.Path(name));
    if (c.file == QStringLiteral("reportDamaged.so"))
      templates.AddDamaged(c.file);
    else if (c.file == QStringLiteral("reportNotes.so"))
      templates.AddText(c.file);
    else if (!c.file.isEmpty())
      templates.Add(QStringLiteral("norender"), c.file);
    const QString expected = c.file.isEmpty() ? c.expected : c.expected.arg(templates.Path(c.file));
    TPrintPreviewFrame& frame = NewPreview(TQuillonTemplateType::rtReport);
    frame.UpdatePreview();
    EXPECT_TRUE(frame.PreviewMessage().startsWith(expected)) << frame.PreviewMessage().toStdString();
    EXPECT_TRUE(frame.Preview->isHidden());
    EXPECT_EQ(frame.PageCount(), 0);

    // PDF and Print say it and write nothing; the print dialog offers no page selection.
    messages.clear();
    const QString pdf = out + QStringLiteral("/refused.pdf");
    EXPECT_FALSE(frame.SavePDF(pdf));
    bool pageRange = true;
    SetExecuteModalFunction([&](QDialog& Dialog) {
      auto& dialog = static_cast<QPrintDialog&>(Dialog);
      pageRange = dialog.testOption(QAbstractPrintDialog::PrintPageRange);
      dialog.printer()->setOutputFileName(out + QStringLiteral("/refused-print.pdf"));
      return true;
    });
    frame.btnPrintClick();
    EXPECT_FALSE(pageRange);
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[0].startsWith(expected)) << messages[0].toStdString();
    EXPECT_TRUE(messages[1].startsWith(expected)) << messages[1].toStdString();
    EXPECT_TRUE(QDir(out).entryList(QDir::Files).isEmpty());
  }
}

// The report page over the fixture with a long padding table: Folium lays it out on three pages.
class PrintedReportTest : public PrintPreviewTest {
protected:
  void SetUp() override {
    PrintPreviewTest::SetUp();
    templates.AddFolium();
    Enter();
    frame->cbPeriodType->setCurrentIndex(3);
    frame->BuildReport();
    frame->JvTransparentButton1Click();
    TPrintPreviewFrame* shown = frame->PrintPreview();
    ASSERT_NE(shown, nullptr);
    shown->OnFieldChanged = [this] { ++fieldChanges; };
    shown->OpenUrl = [this](const QUrl& Url) { opened << Url.toLocalFile(); };
    Pad(PaddingRows);
  }

  // Padding: a heading and a table of Rows rows after the report (Columns columns, all but the first of Text);
  // the preview renders the pages again.
  void Pad(int Rows, int Columns = 1, const QString& Text = {}) {
    AddPadding(Rows, Columns, Text);
    frame->PrintPreview()->RenderTemplate();
  }
  // The padding alone: the preview keeps the pages it showed.
  void AddPadding(int Rows, int Columns = 1, const QString& Text = {}) {
    TPrintPreviewFrame* shown = frame->PrintPreview();
    TTreeFilerNode& data = shown->RenderData();
    // After the report's items, which the template gets after the values of RenderData.
    const int items = std::max(data.GetNodesMax(QStringLiteral("Items")) + 1, static_cast<int>(frame->Objects().size()));
    data.AddUnChecked(QStringLiteral("Items"), items)->WriteString(QStringLiteral("ItemType"), QStringLiteral("Header"));
    data.GetNodes(QStringLiteral("Items"), items)->WriteString(QStringLiteral("Label"), QStringLiteral("Padding"));
    TTreeFilerNode* table = data.AddUnChecked(QStringLiteral("Items"), items + 1);
    table->WriteString(QStringLiteral("ItemType"), QStringLiteral("Table"));
    for (int c = 0; c < Columns; ++c) {
      TTreeFilerNode* column = table->AddUnChecked(QStringLiteral("Column"), c);
      column->WriteString(QStringLiteral("Title"), c == 0 ? QStringLiteral("Line") : QStringLiteral("Text"));
      column->WriteDouble(QStringLiteral("Width"), 1.0);
    }
    for (int r = 0; r < Rows; ++r) {
      TTreeFilerNode* row = table->AddUnChecked(QStringLiteral("Row"), r);
      row->AddUnChecked(QStringLiteral("Cell"), 0)->SetAsString(QStringLiteral("Padding line %1").arg(r + 1));
      for (int c = 1; c < Columns; ++c)
        row->AddUnChecked(QStringLiteral("Cell"), c)->SetAsString(Text);
    }
  }

  static constexpr int PaddingRows = 150;
};

TEST_F(PrintedReportTest, SavesThePagesAsPdf) {
  TPrintPreviewFrame& shown = *frame->PrintPreview();
  ASSERT_FALSE(shown.isHidden());
  ASSERT_EQ(shown.PreviewMessage(), QString());
  ASSERT_EQ(shown.PageCount(), 3);
  EXPECT_EQ(shown.cbTemplates->currentText(), QStringLiteral("Folium"));

  // The save dialog proposes the report's name; a chosen ".txt" becomes ".pdf".
  QString proposed;
  SetFileDialogFunction([&](const TFileDialogRequest& Request, QString& FileName, int&) {
    EXPECT_EQ(Request.Title, QStringLiteral("Save PDF file..."));
    proposed = FileName;
    FileName = out + QStringLiteral("/report.txt");
    return true;
  });
  shown.btnPDFClick();
  EXPECT_EQ(proposed, QStringLiteral("Report.pdf"));
  const QString pdf = out + QStringLiteral("/report.pdf");
  EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList{QStringLiteral("report.pdf")});
  EXPECT_EQ(shown.PDFFileName(), pdf);
  EXPECT_EQ(opened, QStringList{pdf});
  EXPECT_EQ(fieldChanges, 1);
  EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();

  EXPECT_EQ(PdfPageCount(pdf), 3);
  const QByteArray info = Poppler(QStringLiteral("pdfinfo"), {pdf});
  EXPECT_TRUE(info.contains("Creator:         Quillon")) << info.toStdString();
  EXPECT_TRUE(info.contains("Page size:       595") && info.contains("842")) << info.toStdString();
  // Texts read back as they were drawn (no letters lost to ligatures: "In time", "Team meeting").
  const QString text = QString::fromUtf8(Poppler(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}));
  for (const QString& expected : {QStringLiteral("Quillon Report"), QStringLiteral("Page 1"), QStringLiteral("Page 3"),
                                  QStringLiteral("Overview"), QStringLiteral("In time"),
                                  QStringLiteral("Project Website"),
                                  QStringLiteral("Team meeting"), QStringLiteral("Hotline café € 5"),
                                  QStringLiteral("Padding line 150")})
    EXPECT_TRUE(text.contains(expected)) << expected.toStdString();
  // The total rows read as the screen shows them.
  int totals = 0;
  for (TFloatGridEx* table : Tables()) {
    for (int32_t c = 0; c < table->ColCount(); ++c) {
      const QString total = table->GetCellDisplay(c, table->RowCount() - 1).trimmed();
      if (total.isEmpty())
        continue;
      ++totals;
      EXPECT_TRUE(text.contains(total)) << total.toStdString();
    }
  }
  EXPECT_GT(totals, 3);

  // The margins (5% of the width on every side) stay white.
  const QString png = out + QStringLiteral("/page");
  Poppler(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("50"), QStringLiteral("-f"),
                                       QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                                       QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf, png});
  const QImage page(png + QStringLiteral(".png"));
  ASSERT_FALSE(page.isNull());
  const int m = page.width() * 5 / 100 - 1;
  int inkInside = 0;
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x) {
      const bool margin = x < m || y < m || x >= page.width() - m || y >= page.height() - m;
      const bool white = page.pixel(x, y) == qRgb(255, 255, 255);
      if (margin)
        ASSERT_TRUE(white) << x << "," << y;
      else
        inkInside += !white;
    }
  EXPECT_GT(inkInside, 1000);
}

TEST_F(PrintedReportTest, PrintsThePagesOnThePrinter) {
  TPrintPreviewFrame& shown = *frame->PrintPreview();
  const QString printed = out + QStringLiteral("/printed.pdf");
  int maxPage = 0;
  SetExecuteModalFunction([&](QDialog& Dialog) {
    auto& dialog = static_cast<QPrintDialog&>(Dialog);
    EXPECT_TRUE(dialog.testOption(QAbstractPrintDialog::PrintPageRange));
    maxPage = dialog.maxPage();
    dialog.printer()->setOutputFormat(QPrinter::PdfFormat);
    dialog.printer()->setOutputFileName(printed);
    return true;
  });
  shown.btnPrintClick();
  EXPECT_EQ(maxPage, 3);
  EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
  EXPECT_EQ(PdfPageCount(printed), 3);
  const QString text = QString::fromUtf8(Poppler(QStringLiteral("pdftotext"), {printed, QStringLiteral("-")}));
  EXPECT_TRUE(text.contains(QStringLiteral("Page 3")));
  EXPECT_TRUE(text.contains(QStringLiteral("Team meeting")));

  // A page range prints those pages only.
  const QString second = out + QStringLiteral("/second.pdf");
  SetExecuteModalFunction([&](QDialog& Dialog) {
    QPrinter& printer = *static_cast<QPrintDialog&>(Dialog).printer();
    printer.setOutputFileName(second);
    printer.setPrintRange(QPrinter::PageRange);
    printer.setFromTo(2, 2);
    return true;
  });
  shown.btnPrintClick();
  EXPECT_EQ(PdfPageCount(second), 1);
  const QString secondText = QString::fromUtf8(Poppler(QStringLiteral("pdftotext"), {second, QStringLiteral("-")}));
  EXPECT_TRUE(secondText.contains(QStringLiteral("Page 2")));
  EXPECT_FALSE(secondText.contains(QStringLiteral("Page 1")));
  // The preview still shows all pages.
  EXPECT_EQ(shown.PageCount(), 3);

  // A file whose pages cannot take its name (a folder has it) is reported, and its pages are not left behind.
  const QString folder = out + QStringLiteral("/taken.pdf");
  ASSERT_TRUE(QDir().mkpath(folder));
  SetExecuteModalFunction([&](QDialog& Dialog) {
    static_cast<QPrintDialog&>(Dialog).printer()->setOutputFileName(folder);
    return true;
  });
  shown.btnPrintClick();
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].startsWith(QStringLiteral("The PDF file \"%1\" cannot be written: ").arg(folder)))
      << messages[0].toStdString();
  EXPECT_TRUE(QFileInfo(folder).isDir());
  EXPECT_FALSE(QFile::exists(folder + QStringLiteral(".part")));
}

TEST_F(PrintedReportTest, APdfThatCannotBeWrittenLeavesNoFile) {
  TPrintPreviewFrame& shown = *frame->PrintPreview();
  const QString missingFolder = out + QStringLiteral("/no/such/folder/report.pdf");
  EXPECT_FALSE(shown.SavePDF(missingFolder));
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].startsWith(QStringLiteral("The PDF file \"%1\" cannot be written: ").arg(missingFolder)))
      << messages[0].toStdString();
  EXPECT_FALSE(QFile::exists(missingFolder));
  EXPECT_EQ(shown.PDFFileName(), QString());
  EXPECT_EQ(fieldChanges, 0);
  EXPECT_TRUE(opened.isEmpty());

  // A template that does not finish: the file that was there stays as it was, and no part is left behind.
  const TemplatePageLimitForTest limit(300);
  const QString existing = templates.AddFile(QStringLiteral("out/old.pdf"), "the old file");
  templates.Add(QStringLiteral("endless"), QStringLiteral("reportEndless.so"));
  shown.SetFieldsText(QStringLiteral("TemplateDLL=Endless"));
  shown.UpdatePreview(QStringLiteral("Folium"));
  ASSERT_EQ(shown.cbTemplates->currentText(), QStringLiteral("Endless"));
  EXPECT_TRUE(shown.PreviewMessage().contains(QStringLiteral("did not finish")));
  messages.clear();
  EXPECT_FALSE(shown.SavePDF(existing));
  ASSERT_EQ(messages.size(), 1);
  EXPECT_TRUE(messages[0].contains(QStringLiteral("did not finish"))) << messages[0].toStdString();
  QFile file(existing);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("the old file"));
  EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList{QStringLiteral("old.pdf")});
}

// Files of the user's beside the target, named like temporaries (a printout's ".part", random tails, the program's
// mark without its six letters or digits, or for another file), stay byte for byte through the PDF and Print to
// file, written or failing (a folder has the file's name); the temporaries that writes of this program cut short
// left for that file (a PDF killed while written on a file system without nameless files) go with the next one.
TEST_F(PrintedReportTest, PdfAndPrintToFileKeepTheUsersFilesBesideTheirFile) {
  TPrintPreviewFrame& shown = *frame->PrintPreview();
  shown.cbOpenPDF->setChecked(false);
  const QStringList users = {QStringLiteral("report.pdf.part"),
                             QStringLiteral("report.pdf.a1B2c3"),
                             QStringLiteral("report.pdf.XXXXXX"),
                             QStringLiteral("report.pdf~"),
                             QStringLiteral(".report.pdf.swp"),
                             QStringLiteral("report.pdf.~quillon-save-"),
                             QStringLiteral("report.pdf.~quillon-save-Ab12C"),
                             QStringLiteral("report.pdf.~quillon-save-Ab12Cd7"),
                             QStringLiteral("report.pdf.~quillon-save-Ab-2Cd"),
                             QStringLiteral("Report.pdf.~quillon-save-Ab12Cd"),
                             QStringLiteral("other.pdf.~quillon-save-Ab12Cd")};
  const QStringList leftovers = {QStringLiteral("report.pdf.~quillon-save-Ab12Cd"),
                                 QStringLiteral("report.pdf.~quillon-save-000000")};
  struct Way {
    const char* name;
    bool print;  // Print to file, else PDF
    bool fails;
  } const ways[] = {{"pdf", false, false}, {"pdf-failing", false, true}, {"print", true, false},
                    {"print-failing", true, true}};
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    const QString folder = out + u'/' + QLatin1String(way.name);
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString& name : users)
      templates.AddFile(QStringLiteral("out/%1/%2").arg(QLatin1String(way.name), name), "kept: " + name.toUtf8());
    for (const QString& name : leftovers)
      templates.AddFile(QStringLiteral("out/%1/%2").arg(QLatin1String(way.name), name), "%PDF-1.4 cut short");
    const QString target = folder + QStringLiteral("/report.pdf");
    if (way.fails) {
      ASSERT_TRUE(QDir().mkpath(target));
    }
    messages.clear();
    if (way.print) {
      SetExecuteModalFunction([&](QDialog& Dialog) {
        static_cast<QPrintDialog&>(Dialog).printer()->setOutputFileName(target);
        return true;
      });
      shown.btnPrintClick();
    } else {
      EXPECT_EQ(shown.SavePDF(target), !way.fails);
    }
    for (const QString& name : users)
      EXPECT_EQ(Bytes(folder + u'/' + name), "kept: " + name.toUtf8()) << name.toStdString();
    QStringList expected = users + QStringList{QStringLiteral("report.pdf")};
    expected.sort();
    EXPECT_EQ(Entries(folder), expected);
    if (way.fails) {
      EXPECT_TRUE(QFileInfo(target).isDir());
      EXPECT_EQ(messages, QStringList{QStringLiteral("The PDF file \"%1\" cannot be written: %2")
                                          .arg(target, SystemErrorText(EISDIR))});
    } else {
      EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
      EXPECT_EQ(PdfPageCount(target), 3);
    }
  }
}

// A folder that refuses a print to file; a full disk is full at once, or only for the last bytes of the PDF.
struct TRefusingFolderRow {
  const char* what;
  TFolderFault fault;
  bool lastBytes;  // a full disk takes all but the last bytes
};

class PrintedIntoARefusingFolder : public PrintedReportTest,
                                   public ::testing::WithParamInterface<TRefusingFolderRow> {};

// Print to file onto a full disk (full at once, or only for its last bytes), into a read-only or missing folder or
// under a file where a folder should be, and the PDF there too: the message gives the system's reason, and no
// file is left.
TEST_P(PrintedIntoARefusingFolder, PrintToFileIntoAFolderThatRefusesItNamesTheSystemsReason) {
  const TRefusingFolderRow& c = GetParam();
  TPrintPreviewFrame& shown = *frame->PrintPreview();
  shown.cbOpenPDF->setChecked(false);
  QString target = out + QStringLiteral("/roomy.pdf");
  SetExecuteModalFunction([&](QDialog& Dialog) {
    static_cast<QPrintDialog&>(Dialog).printer()->setOutputFileName(target);
    return true;
  });
  shown.btnPrintClick();
  const qint64 size = QFileInfo(target).size();
  ASSERT_GT(size, 8192);
  TFailingFolder folder(out, c.fault, c.lastBytes ? (size - 1) / 4096 * 4096 : 4096);
  SKIP_WITHOUT_DISK(folder.Made()) << "not run: " << c.what << " (" << folder.Why().toStdString() << ")";
  ASSERT_TRUE(folder.Fail());
  target = folder.Path() + QStringLiteral("/report.pdf");
  const QString told =
      QStringLiteral("The PDF file \"%1\" cannot be written: %2").arg(target, SystemErrorText(folder.Error()));
  messages.clear();
  shown.btnPrintClick();
  EXPECT_EQ(messages, QStringList{told});
  // The PDF on a full disk: ParallelPdfTest.
  if (c.fault != TFolderFault::ffFull) {
    messages.clear();
    EXPECT_FALSE(shown.SavePDF(target));
    EXPECT_EQ(messages, QStringList{told});
  }
  EXPECT_EQ(Entries(folder.Path()), QStringList());
}

INSTANTIATE_TEST_SUITE_P(EachFolder, PrintedIntoARefusingFolder,
                         ::testing::Values(TRefusingFolderRow{"full at once", TFolderFault::ffFull, false},
                                           TRefusingFolderRow{"full for the last bytes", TFolderFault::ffFull, true},
                                           TRefusingFolderRow{"read-only", TFolderFault::ffReadOnly, false},
                                           TRefusingFolderRow{"missing", TFolderFault::ffMissing, false},
                                           TRefusingFolderRow{"under a file", TFolderFault::ffUnderAFile, false}),
                         TRowNames());

// A printer queue that refuses the job (a print server of the test's own): the user is told, with the print
// system's reason (the server's status message, or without one the status's name); a queue that takes the job
// tells nothing.
TEST_F(PrintedReportTest, APrinterQueueThatRefusesThePrintIsTold) {
  TPrintPreviewFrame& shown = *frame->PrintPreview();
  struct Case {
    int status;
    QString reason;
    QString told;
  } const cases[] = {
      {0x0506, QStringLiteral("The printer is out of order."),
       QStringLiteral("The printer \"Refusing\" did not take the print: The printer is out of order.")},
      {0x0506, QString(),
       QStringLiteral("The printer \"Refusing\" did not take the print: server-error-not-accepting-jobs")},
      {0, QString(), QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    TPrintServer server(QStringLiteral("Refusing"), c.status, c.reason);
    ASSERT_TRUE(server.Running()) << server.Error().toStdString();
    QString chosen;
    SetExecuteModalFunction([&](QDialog& Dialog) {
      QPrinter& printer = *static_cast<QPrintDialog&>(Dialog).printer();
      printer.setOutputFileName({});
      printer.setOutputFormat(QPrinter::NativeFormat);
      printer.setPrinterName(QStringLiteral("Refusing"));
      chosen = printer.printerName();
      return true;
    });
    messages.clear();
    shown.btnPrintClick();
    ASSERT_EQ(chosen, QStringLiteral("Refusing"));
    EXPECT_TRUE(server.Operations().contains(QStringLiteral("Create-Job")))
        << server.Operations().join(u' ').toStdString();
    EXPECT_EQ(messages, c.told.isEmpty() ? QStringList() : QStringList{c.told});
  }
}

TEST_F(PrintedReportTest, PrintTogglesThePreviewOverTheReport) {
  TPrintPreviewFrame* shown = frame->PrintPreview();
  frame->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get(), WaitDeadlineMs));
  EXPECT_EQ(shown->parentWidget(), frame->Panel3);
  const int barTop = frame->Panel3->height() - frame->AeroPanel1->height();
  EXPECT_EQ(shown->geometry(), QRect(0, 0, frame->Panel3->width(), barTop));
  frame->JvTransparentButton1Click();
  EXPECT_TRUE(shown->isHidden());
  // Shown again: the same frame with the content tree rebuilt (the padding is gone) and the pages drawn afresh.
  frame->JvTransparentButton1Click();
  EXPECT_EQ(frame->PrintPreview(), shown);
  EXPECT_FALSE(shown->isHidden());
  EXPECT_EQ(shown->PageCount(), 1);
  // "Close preview" hides it too.
  shown->btnClose->click();
  EXPECT_TRUE(shown->isHidden());
}

// Print while the report is still being built: the preview finishes it first and shows the whole report.
TEST_F(PrintPreviewTest, PrintFinishesAReportStillBeingBuilt) {
  templates.AddFolium();
  Enter();
  frame->cbPeriodType->setCurrentIndex(3);
  frame->BuildReport();
  frame->JvTransparentButton1Click();
  TPrintPreviewFrame& shown = *frame->PrintPreview();
  const int pages = shown.PageCount();
  ASSERT_GT(pages, 0);
  frame->JvTransparentButton1Click();
  ASSERT_TRUE(shown.isHidden());

  frame->BuildSliceMilliseconds = 0;
  frame->RebuildInSlices();
  ASSERT_TRUE(frame->Building());
  frame->JvTransparentButton1Click();
  EXPECT_FALSE(frame->Building());
  EXPECT_FALSE(shown.isHidden());
  EXPECT_EQ(shown.PreviewMessage(), QString());
  EXPECT_EQ(shown.PageCount(), pages);
  EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
}

// Cancel in the progress window of the PDF, the printout to a file and the preview: no file is left, a file of
// that name stays as it was, and a cancelled preview closes.
TEST_F(PrintedReportTest, CancelLeavesNoFileAndTheOneThatWasThere) {
  TPrintPreviewFrame& shown = *frame->PrintPreview();
  QStringList captions;
  SetProgressCancelFunction([&](const QString& Caption, int64_t Pages) {
    captions << Caption;
    return Pages == 2;
  });
  const QString pdf = templates.AddFile(QStringLiteral("out/report.pdf"), "the old file");
  EXPECT_FALSE(shown.SavePDF(pdf));
  shown.cbOpenPDF->setChecked(false);
  QFile::remove(out + QStringLiteral("/printed.pdf"));
  const QString printed = templates.AddFile(QStringLiteral("out/printed.pdf"), "the old printout");
  SetExecuteModalFunction([&](QDialog& Dialog) {
    static_cast<QPrintDialog&>(Dialog).printer()->setOutputFileName(printed);
    return true;
  });
  shown.btnPrintClick();
  // Asked while the document is handed over (0 pages), then after pages 1 and 2.
  EXPECT_EQ(captions, QStringList({QStringLiteral("PDF"), QStringLiteral("PDF"), QStringLiteral("PDF"),
                                   QStringLiteral("Print"), QStringLiteral("Print"), QStringLiteral("Print")}));
  // Cancelled while the document is handed over (the first step), likewise.
  SetProgressCancelFunction([](const QString&, int64_t) { return true; });
  EXPECT_FALSE(shown.SavePDF(pdf));
  shown.btnPrintClick();
  QFile oldPdf(pdf), oldPrint(printed);
  ASSERT_TRUE(oldPdf.open(QIODevice::ReadOnly) && oldPrint.open(QIODevice::ReadOnly));
  EXPECT_EQ(oldPdf.readAll(), QByteArray("the old file"));
  EXPECT_EQ(oldPrint.readAll(), QByteArray("the old printout"));
  EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden),
            QStringList({QStringLiteral("printed.pdf"), QStringLiteral("report.pdf")}));
  EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
  EXPECT_TRUE(opened.isEmpty());
  EXPECT_EQ(shown.PDFFileName(), QString());

  // Not cancelled, the pages replace the old files; a rendering asked for during the run (a timer let through by
  // its progress) waits for its end, and a second PDF is refused meanwhile. A cancelled preview closes.
  const int renders = shown.RenderCount();
  bool inner = true;
  SetProgressCancelFunction([&](const QString& Caption, int64_t) {
    if (Caption == QStringLiteral("PDF")) {
      shown.RenderTemplate();
      inner = inner && !shown.SavePDF(out + QStringLiteral("/inner.pdf"));
    }
    return false;
  });
  EXPECT_TRUE(shown.SavePDF(pdf));
  EXPECT_TRUE(inner);
  EXPECT_EQ(shown.RenderCount(), renders);
  EXPECT_FALSE(QFile::exists(out + QStringLiteral("/inner.pdf")));
  EXPECT_EQ(PdfPageCount(pdf), 3);
  // The document information names the author and the creator.
  const QByteArray info = Poppler(QStringLiteral("pdfinfo"), {pdf});
  EXPECT_TRUE(info.contains("Author:          Quillon") && info.contains("Creator:         Quillon"))
      << info.toStdString();
  shown.btnPrintClick();
  EXPECT_EQ(PdfPageCount(printed), 3);
  SetProgressCancelFunction([](const QString& Caption, int64_t) { return Caption == QStringLiteral("Print preview"); });
  shown.RenderTemplate();
  EXPECT_TRUE(shown.isHidden());
  EXPECT_EQ(shown.PageCount(), 0);
  SetProgressCancelFunction({});
}

// A report of many activities, every type: its document is handed to Folium in many pieces.
class LongReportPrintTest : public PrintPreviewTest {
protected:
  void SetUp() override {
    PrintPreviewTest::SetUp();
    templates.AddFolium();
    for (int i = 0; i < 3000; ++i)
      AddReportActivity(f.Website, EncodeDateTime(2026, 3, 2, 8, 0, 0, 0) + i / 8, 0.5, QStringLiteral("Work"), 59,
                        QStringLiteral("Activity %1 of a long report with a description of some length").arg(i));
    Enter();
    for (const char* type : {"Overviews", "Details", "Timeline"})
      Check(frame->clbReportTypes, QString::fromLatin1(type), true);
    frame->cbPeriodType->setCurrentIndex(3);
    frame->BuildReport();
    frame->JvTransparentButton1Click();
    ASSERT_NE(frame->PrintPreview(), nullptr);
    ASSERT_GT(frame->PrintPreview()->PageCount(), 10);
    frame->PrintPreview()->cbOpenPDF->setChecked(false);
    SetProgressWatchFunction([this](const QString& Caption, int64_t Value, int64_t Maximum, const QString& Text) {
      steps.push_back({Caption, Value, Maximum, Text});
    });
  }
  void TearDown() override {
    SetProgressWatchFunction({});
    SetProgressCancelFunction({});
    PrintPreviewTest::TearDown();
  }

  // The ways to run the template: the preview as "Print" shows it, the PDF and the printout to a file.
  struct TRun {
    const char* Caption;
    std::function<void(LongReportPrintTest&, const QString& File)> Start;
  };
  static std::vector<TRun> Runs() {
    return {{"Print preview",
             [](LongReportPrintTest& t, const QString&) { t.frame->PrintPreview()->RenderTemplate(); }},
            {"PDF", [](LongReportPrintTest& t, const QString& File) { t.frame->PrintPreview()->SavePDF(File); }},
            {"Print", [](LongReportPrintTest& t, const QString& File) {
               QPrinter printer(QPrinter::HighResolution);
               printer.setOutputFormat(QPrinter::PdfFormat);
               printer.setOutputFileName(File);
               t.frame->PrintPreview()->PrintPages(printer);
             }}};
  }

  struct TStep {
    QString Caption;
    int64_t Value = 0;
    int64_t Maximum = 0;
    QString Text;
  };
  std::vector<TStep> steps;
};

// "Preparing the document: <done> of <all> rows" with the numbers read.
bool PreparedRows(const QString& Text, int64_t& Done, int64_t& All) {
  static const QRegularExpression rows(QStringLiteral(R"(^Preparing the document: ([\d,]+) of ([\d,]+) rows$)"));
  const QRegularExpressionMatch match = rows.match(Text);
  Done = match.captured(1).remove(u',').toLongLong();
  All = match.captured(2).remove(u',').toLongLong();
  return match.hasMatch();
}

// Before its first page, each run's progress counts the rows of the document made of all of them, its bar with
// them; then the pages follow.
TEST_F(LongReportPrintTest, TheProgressCountsTheRowsBeforeTheFirstPage) {
  for (const TRun& run : Runs()) {
    SCOPED_TRACE(run.Caption);
    steps.clear();
    const QString file = out + QStringLiteral("/%1.pdf").arg(QString::fromLatin1(run.Caption));
    run.Start(*this, file);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    std::vector<int64_t> counts;
    int64_t all = 0;
    size_t first = 0;
    for (; first < steps.size() && !steps[first].Text.startsWith(QStringLiteral("Page ")); ++first) {
      const TStep& step = steps[first];
      EXPECT_EQ(step.Caption, QString::fromLatin1(run.Caption));
      int64_t done = 0;
      ASSERT_TRUE(PreparedRows(step.Text, done, all)) << step.Text.toStdString();
      EXPECT_EQ(step.Value, done);
      EXPECT_EQ(step.Maximum, all);
      if (!counts.empty()) {
        EXPECT_GT(done, counts.back());
      }
      counts.push_back(done);
    }
    ASSERT_LT(first, steps.size()) << "no page followed";
    EXPECT_GE(counts.size(), 5u);
    EXPECT_GT(all, 3000);
    EXPECT_EQ(counts.back(), all);
  }
}

// Print while the report is still being built: the rows gathered are counted until it is finished.
TEST_F(LongReportPrintTest, TheProgressCountsTheRowsGatheredWhileTheReportIsBuilt) {
  frame->JvTransparentButton1Click();
  ASSERT_TRUE(frame->PrintPreview()->isHidden());
  frame->BuildSliceMilliseconds = 0;
  frame->RebuildInSlices();
  ASSERT_TRUE(frame->Building());
  steps.clear();
  frame->JvTransparentButton1Click();
  EXPECT_FALSE(frame->Building());
  static const QRegularExpression gathered(QStringLiteral(R"(^Preparing the document: ([\d,]+) rows gathered$)"));
  std::vector<int64_t> counts;
  for (const TStep& step : steps)
    if (const QRegularExpressionMatch match = gathered.match(step.Text); match.hasMatch()) {
      counts.push_back(match.captured(1).remove(u',').toLongLong());
      EXPECT_EQ(step.Maximum, 0) << "a moving bar while the number of rows is not known";
    }
  ASSERT_GE(counts.size(), 3u);
  EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
  EXPECT_GT(counts.back(), counts.front());
  int64_t done = 0, all = 0;
  EXPECT_TRUE(PreparedRows(steps.back().Text, done, all) || steps.back().Text.startsWith(QStringLiteral("Page ")));
}

// Cancel while the document is prepared, some of its rows made: the run ends without a document (no PDF, no
// printout, the preview closes), a file of that name stays as it was, and nothing is told.
TEST_F(LongReportPrintTest, CancelWhileTheDocumentIsPreparedLeavesNoDocument) {
  for (const TRun& run : Runs()) {
    SCOPED_TRACE(run.Caption);
    frame->PrintPreview()->show();
    steps.clear();
    SetProgressCancelFunction([this](const QString&, int64_t) {
      int64_t done = 0, all = 0;
      return PreparedRows(steps.back().Text, done, all) && done > 0 && done < all;
    });
    const QString file = templates.AddFile(QStringLiteral("out/old.pdf"), "the old file");
    run.Start(*this, file);
    SetProgressCancelFunction({});
    EXPECT_FALSE(steps.empty());
    for (const TStep& step : steps)
      EXPECT_FALSE(step.Text.startsWith(QStringLiteral("Page "))) << step.Text.toStdString();
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("the old file"));
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("old.pdf")});
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    if (QString::fromLatin1(run.Caption) == "Print preview") {
      EXPECT_TRUE(frame->PrintPreview()->isHidden());
      EXPECT_EQ(frame->PrintPreview()->PageCount(), 0);
      // The pages again for the runs that follow.
      SetProgressWatchFunction({});
      frame->PrintPreview()->show();
      frame->PrintPreview()->RenderTemplate();
      SetProgressWatchFunction([this](const QString& Caption, int64_t Value, int64_t Maximum, const QString& Text) {
        steps.push_back({Caption, Value, Maximum, Text});
      });
    }
  }
  EXPECT_TRUE(opened.isEmpty());
  EXPECT_EQ(frame->PrintPreview()->PDFFileName(), QString());
}

// A long report whose PDF is drawn on several threads in parts joined into one file.
class ParallelPdfTest : public PrintedReportTest {
protected:
  void SetUp() override {
    PrintedReportTest::SetUp();
    Pad(1500);
    saved = ParallelPdf();
    ParallelPdf() = {1, 3, 4};  // every document, three threads, parts of four pages
    tmp = qgetenv("TMPDIR");
  }
  void TearDown() override {
    ParallelPdf() = saved;
    SetProgressCancelFunction({});
    SetProgressWatchFunction({});
    if (tmp.isEmpty())
      qunsetenv("TMPDIR");
    else
      qputenv("TMPDIR", tmp);
    PrintedReportTest::TearDown();
  }
  // The parts' temporary folders go into Folder.
  void SetTemporaryFolder(const QString& Folder) { qputenv("TMPDIR", QFile::encodeName(Folder)); }
  static QImage Page(const QString& Pdf, int Page) {
    const QString png = Pdf + QStringLiteral("-%1").arg(Page);
    Poppler(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-f"),
                                         QString::number(Page), QStringLiteral("-l"), QString::number(Page),
                                         QStringLiteral("-png"), QStringLiteral("-singlefile"), Pdf, png});
    return QImage(png + QStringLiteral(".png"));
  }
  // The document information as pdfinfo reads it, without the dates and the file's size.
  static QStringList Information(const QString& Pdf) {
    QStringList lines;
    for (const QByteArray& line : Poppler(QStringLiteral("pdfinfo"), {Pdf}).split('\n'))
      if (!line.startsWith("CreationDate") && !line.startsWith("ModDate") && !line.startsWith("File size"))
        lines << QString::fromUtf8(line);
    return lines;
  }

  TParallelPdf saved;
  QByteArray tmp;
};

TEST_F(ParallelPdfTest, TheJoinedPdfShowsThePagesOfTheOneWriter) {
  TPrintPreviewFrame& shown = *frame->PrintPreview();
  ASSERT_GT(shown.PageCount(), 12);
  const QString joined = out + QStringLiteral("/joined.pdf");
  ASSERT_TRUE(shown.SavePDF(joined));
  ParallelPdf().Threads = 1;
  const QString single = out + QStringLiteral("/single.pdf");
  ASSERT_TRUE(shown.SavePDF(single));
  EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
  EXPECT_EQ(opened, QStringList({joined, single}));

  // The joined file is one document written at once; the one writer's names its author in an update.
  const QByteArray bytes = Bytes(joined);
  EXPECT_FALSE(bytes.contains("/Prev"));
  EXPECT_EQ(bytes.count("%%EOF"), 1);
  EXPECT_TRUE(Bytes(single).contains("/Prev"));
  QpdfCheck(joined);

  const int pages = PdfPageCount(single);
  EXPECT_GT(pages, 12);
  EXPECT_EQ(PdfPageCount(joined), pages);
  const QStringList information = Information(joined);
  EXPECT_EQ(information, Information(single));
  EXPECT_TRUE(information.contains(QStringLiteral("Author:          Quillon")))
      << information.join(u'\n').toStdString();
  // The same text page for page (pages are separated by form feeds), and the same pixels.
  const QByteArray text = Poppler(QStringLiteral("pdftotext"), {joined, QStringLiteral("-")});
  EXPECT_EQ(text, Poppler(QStringLiteral("pdftotext"), {single, QStringLiteral("-")}));
  EXPECT_TRUE(text.contains("Team meeting") && text.contains("Padding line 1500"));
  for (const int page : {1, 4, 5, pages / 2, pages}) {
    const QImage image = Page(joined, page);
    ASSERT_FALSE(image.isNull()) << page;
    EXPECT_TRUE(image == Page(single, page)) << "page " << page;
  }
}

// The file is committed (synced to the disk) on a thread of its own, and so are the parts joined, once the
// drawing threads have ended and the memory they drew in went back to the system, and their folder removed:
// meanwhile the window answers.
TEST_F(ParallelPdfTest, CommitJoinAndRemovalRunOffTheGuiThreadAfterTheDrawingEnded) {
  TPrintPreviewFrame& shown = *frame->PrintPreview();
  for (const int threads : {3, 1}) {
    SCOPED_TRACE(threads);
    ParallelPdf().Threads = threads;
    const TCallNotes calls;
    ASSERT_TRUE(shown.SavePDF(out + QStringLiteral("/report.pdf")));
    QStringList seen;
    for (const TCallNote& call : calls.Notes()) {
      if ((call.Function == QStringLiteral("fsync") && !call.File.startsWith(out + u'/')) ||
          (call.Function == QStringLiteral("rmdir") && !call.File.section(u'/', -1).startsWith(QStringLiteral("quillon-pdf-"))))
        continue;
      seen << call.Function;
      EXPECT_FALSE(call.GuiThread) << call.Function.toStdString();
      EXPECT_EQ(call.DrawingThreads, 0) << call.Function.toStdString();
    }
    EXPECT_EQ(seen, threads > 1 ? QStringList({QStringLiteral("malloc_trim"), QStringLiteral("rmdir"),
                                               QStringLiteral("fsync")})
                                : QStringList{QStringLiteral("fsync")});
  }
}

// A PDF of more pages than the preview showed (its pages are laid out anew): the pages counted grow with those
// recorded past the preview's, and the line and the bar stay within them.
TEST_F(ParallelPdfTest, TheProgressCountsThePdfsPagesPastThePreviews) {
  TPrintPreviewFrame& shown = *frame->PrintPreview();
  const int previewPages = shown.PageCount();
  AddPadding(1500);
  int64_t counted = 0;
  int outside = 0;
  SetProgressWatchFunction([&](const QString&, int64_t Value, int64_t Maximum, const QString& Text) {
    if (!Text.startsWith(QStringLiteral("Page ")))
      return;
    counted = std::max(counted, Maximum);
    const int page = Text.mid(5).remove(u',').toInt();
    if (Value > Maximum || page < 1 || page > Maximum)
      ++outside;
  });
  const QString pdf = out + QStringLiteral("/report.pdf");
  ASSERT_TRUE(shown.SavePDF(pdf));
  const int pages = PdfPageCount(pdf);
  ASSERT_GT(pages, previewPages + 10);
  // Every page but the last is counted as the template records it.
  EXPECT_GE(counted, pages - 1);
  EXPECT_LE(counted, pages);
  EXPECT_EQ(outside, 0);
  EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
}

// Cancel while the threads draw: no file is left (neither the PDF nor its parts), a file of that name stays.
TEST_F(ParallelPdfTest, CancelWhileThePagesAreDrawnLeavesNoFile) {
  Pad(6000);
  TPrintPreviewFrame& shown = *frame->PrintPreview();
  const QString temporary = out + QStringLiteral("/tmp");
  ASSERT_TRUE(QDir().mkpath(temporary));
  SetTemporaryFolder(temporary);
  const QString pdf = templates.AddFile(QStringLiteral("out/report.pdf"), "the old file");
  int drawn = 0;
  bool page = false;
  SetProgressWatchFunction([&](const QString&, int64_t, int64_t, const QString& Text) {
    page = Text.startsWith(QStringLiteral("Page "));
  });
  SetProgressCancelFunction([&](const QString& Caption, int64_t Pages) {
    EXPECT_EQ(Caption, QStringLiteral("PDF"));
    if (page)
      drawn = static_cast<int>(Pages);
    return page && Pages >= 5;
  });
  EXPECT_FALSE(shown.SavePDF(pdf));
  EXPECT_GE(drawn, 5);
  EXPECT_LT(drawn, shown.PageCount());
  EXPECT_EQ(Bytes(pdf), QByteArray("the old file"));
  EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("report.pdf")});
  EXPECT_TRUE(QDir(temporary).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
  EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
  EXPECT_TRUE(opened.isEmpty());
  EXPECT_EQ(shown.PDFFileName(), QString());
}

// A disk too small for the PDF, for the joined parts and for the one writer, full while the pages are written or
// only for the last bytes (those still buffered when the file is committed): the message gives the system's
// reason, the disk full, and no file is left.
TEST_F(ParallelPdfTest, AFullDiskIsToldAndLeavesNoFile) {
  TPrintPreviewFrame& shown = *frame->PrintPreview();
  const QString full = out + QStringLiteral("/full");
  ASSERT_TRUE(QDir().mkpath(full));
  const QString pdf = full + QStringLiteral("/report.pdf");
  for (const int threads : {3, 1}) {
    SCOPED_TRACE(threads);
    ParallelPdf().Threads = threads;
    const QString roomy = out + QStringLiteral("/roomy.pdf");
    ASSERT_TRUE(shown.SavePDF(roomy));
    const qint64 size = QFileInfo(roomy).size();
    for (const qint64 bytes : {qint64(4096), (size - 1) / 4096 * 4096}) {
      SCOPED_TRACE(bytes);
      const TSmallDisk disk(full, bytes);
      SKIP_WITHOUT_DISK(disk.Mounted()) << "A full disk cannot be made here: " << disk.Why().toStdString();
      messages.clear();
      EXPECT_FALSE(shown.SavePDF(pdf));
      EXPECT_EQ(messages, QStringList{QStringLiteral("The PDF file \"%1\" cannot be written: %2")
                                          .arg(pdf, SystemErrorText(ENOSPC))});
      EXPECT_EQ(QDir(full).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }
  }
  EXPECT_EQ(opened, QStringList({out + QStringLiteral("/roomy.pdf"), out + QStringLiteral("/roomy.pdf")}));
}

// Parts that cannot be written (no temporary folder) leave the PDF to the one writer: the file is complete.
TEST_F(ParallelPdfTest, PartsThatCannotBeWrittenLeaveThePdfToTheOneWriter) {
  TPrintPreviewFrame& shown = *frame->PrintPreview();
  SetTemporaryFolder(out + QStringLiteral("/no/such/folder"));
  const QString pdf = out + QStringLiteral("/report.pdf");
  ASSERT_TRUE(shown.SavePDF(pdf));
  EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
  EXPECT_TRUE(Bytes(pdf).contains("/Prev"));
  EXPECT_GT(PdfPageCount(pdf), 12);
  EXPECT_TRUE(Poppler(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).contains("Padding line 1500"));
  EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("report.pdf")});
}

// No folder for the parts (the temporary folder missing or read-only): a long PDF, whose recorded pages outgrow
// what may wait for a drawing thread, is written by the one writer at once.
TEST_F(ParallelPdfTest, WithoutAFolderForThePartsALongPdfIsWrittenByTheOneWriter) {
  Pad(28500);
  TPrintPreviewFrame& shown = *frame->PrintPreview();
  ASSERT_GE(shown.PageCount(), 300);
  // The padding's pages hold about 12 kB each, a full report's about 64 kB: the bound is lowered so that these
  // pages outgrow it as a long full report's outgrow the program's.
  ParallelPdf().MaxWaitingBytes = 1 << 20;
  // Read-only: a folder this user may not write in, or for a user who may (root), a file in its place.
  QString readOnly = out + QStringLiteral("/read-only");
  ASSERT_TRUE(QDir().mkpath(readOnly));
  ASSERT_TRUE(QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner));
  if (QFileInfo(readOnly).isWritable())
    readOnly = templates.AddFile(QStringLiteral("read-only"), "a file");
  for (const QString& temporary : {out + QStringLiteral("/no/such/folder"), readOnly}) {
    SCOPED_TRACE(temporary.toStdString());
    SetTemporaryFolder(temporary);
    const QString pdf = out + QStringLiteral("/report.pdf");
    {
      const Deadline deadline(600, "The PDF without a folder for its parts");
      ASSERT_TRUE(shown.SavePDF(pdf));
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    EXPECT_TRUE(Bytes(pdf).contains("/Prev"));
    EXPECT_GE(PdfPageCount(pdf), 300);
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("report.pdf")});
    QFile::remove(pdf);
  }
}

// The scale modes: a fixed scale shows the pages in one row, "Use Auto Scale" keeps the scale and wraps them
// into the rows the view holds, "Full Page" fits a page into the view and "Page Width" its width.
TEST_F(PrintedReportTest, ScaleModesSizeAndPlaceThePages) {
  TPrintPreviewFrame& shown = *frame->PrintPreview();
  frame->resize(1600, 1000);
  frame->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get(), WaitDeadlineMs));
  TPagePreview& pages = *shown.Preview;
  ASSERT_EQ(pages.PageCount(), 3);
  const QSize view = pages.viewport()->size();
  ASSERT_GT(view.width(), 600);
  // At 100% a page of A4 (or the printer's paper) is as wide on the screen as on the desk.
  const QRectF paper = QPageSize(QPageSize::A4).rect(QPageSize::Inch);
  const double inch = pages.logicalDpiX();
  // Until a mode is chosen, the box shows the scale the pages start with.
  EXPECT_EQ(shown.cbScaleMode->currentIndex(), -1);
  EXPECT_EQ(shown.cbScaleMode->placeholderText(), QStringLiteral("40%"));
  EXPECT_NEAR(pages.PageRect(0).width(), std::lround(paper.width() * inch * 0.4), 2);
  EXPECT_EQ(pages.Columns(), 3);
  struct Case {
    QString mode;
    int width;   // the page's width on the screen, -1: not checked
    int height;  // the page's height on the screen, -1: not checked
    int columns;
  };
  const Case cases[] = {
      {QStringLiteral("Full Page"), -1, view.height() - 20, 3},
      {QStringLiteral("Page Width"), view.width() - 20, -1, 3},
      {QStringLiteral("50%"), int(std::lround(paper.width() * inch * 0.5)), -1, 3},
      {QStringLiteral("Use Auto Scale"), int(std::lround(paper.width() * inch * 0.5)), -1,
       std::min(3, (view.width() - 10) / (int(std::lround(paper.width() * inch * 0.5)) + 10))},
      {QStringLiteral("25%"), int(std::lround(paper.width() * inch * 0.25)), -1, 3},
      {QStringLiteral("Use Auto Scale"), int(std::lround(paper.width() * inch * 0.25)), -1, 3},
      {QStringLiteral("200%"), int(std::lround(paper.width() * inch * 2)), -1, 3},
      {QStringLiteral("Use Auto Scale"), int(std::lround(paper.width() * inch * 2)), -1, 1},
  };
  for (const Case& c : cases) {
    shown.cbScaleMode->setCurrentIndex(shown.cbScaleMode->findText(c.mode));
    shown.cbScaleModeChange();
    const QRect first = pages.PageRect(0);
    if (c.width >= 0) {
      EXPECT_NEAR(first.width(), c.width, 2) << c.mode.toStdString();
    }
    if (c.height >= 0) {
      EXPECT_NEAR(first.height(), c.height, 2) << c.mode.toStdString();
    }
    EXPECT_EQ(pages.Columns(), c.columns) << c.mode.toStdString();
    // Pages side by side in a row, or the next row below the first.
    const QRect second = pages.PageRect(1);
    if (c.columns > 1) {
      EXPECT_TRUE(second.top() == first.top() && second.left() > first.right()) << c.mode.toStdString();
    } else {
      EXPECT_TRUE(second.top() > first.bottom() && second.left() == first.left()) << c.mode.toStdString();
    }
  }
  EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
}

}  // namespace
