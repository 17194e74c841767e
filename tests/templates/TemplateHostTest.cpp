// The template host: kinds and names of libraries, PDF names, and the host driving test libraries (call order,
// also on Cancel, Scale, the document text, one library at a time, one that cannot be unloaded, helpers beside a
// library, refusals, files changed while loaded, the page cap, TemplateGetInfo's buffers).

#include "TemplateTestSupport.h"
#include "treefile/TreeFiler.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>

namespace {

TEST(TemplateNames, KindsAndDisplayNames) {
  struct Case {
    const char* file;
    TQuillonTemplateType type;
    const char* display;
  } const cases[] = {
      {"invoiceClassic", TQuillonTemplateType::rtInvoice, "Classic"},
      {"reportWeekly", TQuillonTemplateType::rtReport, "Weekly"},
      {"ReportFolium", TQuillonTemplateType::rtReport, "Folium"},
      {"INVOICEPlain", TQuillonTemplateType::rtInvoice, "Plain"},
      {"report", TQuillonTemplateType::rtReport, ""},
      {"other", TQuillonTemplateType::rtNone, "other"},
      {"libreport", TQuillonTemplateType::rtNone, "libreport"},
      {"invoic", TQuillonTemplateType::rtNone, "invoic"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetTemplateTypeFromName(QString::fromUtf8(c.file)), c.type) << c.file;
    EXPECT_EQ(GetTemplateDisplayName(QString::fromUtf8(c.file)), QString::fromUtf8(c.display)) << c.file;
  }
}

TEST(TemplateNames, TheFolderOffersLibrariesOfEachKind) {
  TestTemplates folder;
  for (const char* name : {"invoiceClassic.so", "reportWeekly.so", "reportWeekly_Preview.so", "other.so",
                           "libreport.so", "reportNotes.txt"})
    folder.AddFile(QString::fromUtf8(name), "x");
  TQuillonTemplate::RefreshDLLList();
  const auto names = [](TQuillonTemplateType type) {
    QStringList out;
    for (const TTemplateEntry& e : TQuillonTemplate::GetTemplates(type))
      out << e.DisplayName + QStringLiteral("=") + TQuillonTemplate::DLLList().at(e.Index);
    return out;
  };
  EXPECT_EQ(names(TQuillonTemplateType::rtInvoice), QStringList{QStringLiteral("Classic=invoiceClassic")});
  EXPECT_EQ(names(TQuillonTemplateType::rtReport), QStringList{QStringLiteral("Weekly=reportWeekly")});
  EXPECT_FALSE(TQuillonTemplate::DLLList().contains(QStringLiteral("reportWeekly_Preview")));
}

TEST(TemplateNames, SuggestedPdfNamesAreFileNames) {
  struct Case {
    TQuillonTemplateType type;
    QString number, client, expected;
  } const cases[] = {
      // No empty part and no doubled space.
      {TQuillonTemplateType::rtReport, {}, {}, QStringLiteral("Report.pdf")},
      {TQuillonTemplateType::rtReport, QStringLiteral(" "), QStringLiteral("  "), QStringLiteral("Report.pdf")},
      {TQuillonTemplateType::rtInvoice, QStringLiteral("7"), {}, QStringLiteral("Invoice 7.pdf")},
      {TQuillonTemplateType::rtReport, {}, QStringLiteral(" Acme  Ltd "), QStringLiteral("Report (Acme Ltd).pdf")},
      {TQuillonTemplateType::rtInvoice, QStringLiteral("2024-7"), QStringLiteral("Acme"),
       QStringLiteral("Invoice 2024-7 (Acme).pdf")},
      {TQuillonTemplateType::rtInvoice, QStringLiteral("2024/7"), QStringLiteral("A\tB\nC/../x"),
       QStringLiteral("Invoice 2024_7 (A_B_C_.._x).pdf")},
      {TQuillonTemplateType::rtNone, QStringLiteral("1"), QStringLiteral("A"), QString()},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TemplatePDFFileName(c.type, c.number, c.client), c.expected);

  TTreeFilerNode tree;
  tree.WriteString(QStringLiteral("Number"), QStringLiteral("12/3"));
  tree.WriteString(QStringLiteral("ClientName"), QStringLiteral("Zoë"));
  TestTemplates folder;
  folder.AddFile(QStringLiteral("invoiceA.so"), "x");
  TQuillonTemplate::RefreshDLLList();
  EXPECT_EQ(TQuillonTemplate(0, &tree).PDFFileName(), QStringLiteral("Invoice 12_3 (Zoë).pdf"));
}

// The page steps of a template on a PDF document in memory.
struct PdfRun {
  QByteArray bytes;
  TTemplateRun run;
  QRect printRect;
};

PdfRun RenderToPdf(TQuillonTemplate& Renderer) {
  PdfRun out;
  QBuffer buffer(&out.bytes);
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  writer.setResolution(300);
  writer.setPageMargins(QMarginsF());
  QPainter painter(&writer);
  out.printRect = QRect(100, 100, writer.width() - 200, writer.height() - 200);
  out.run = Renderer.RenderPages(painter, writer, QRect(0, 0, writer.width(), writer.height()), out.printRect);
  return out;
}

TEST(TemplateHost, DrivesALibraryThroughOneDocument) {
  TestTemplates folder;
  const QString path = folder.Add(QStringLiteral("recording"), QStringLiteral("reportRec.so"));
  TQuillonTemplate::RefreshDLLList();
  TTreeFilerNode tree;
  tree.GetNodes(QStringLiteral("Items"), 0)->WriteString(QStringLiteral("Label"), QStringLiteral("Zoë € 日本"));
  TQuillonTemplate renderer(0, &tree);
  ASSERT_TRUE(renderer.InitializeTemplate()) << renderer.LoadError().toStdString();

  const PdfRun pdf = RenderToPdf(renderer);
  EXPECT_TRUE(pdf.run.Finished);
  EXPECT_EQ(pdf.run.Pages, 3);
  EXPECT_TRUE(pdf.run.Error.isEmpty());

  const QStringList calls = RecordedCalls(path).split(QChar(0x1e), Qt::SkipEmptyParts);
  ASSERT_EQ(calls.size(), 8) << calls.join(u"\n").toStdString();
  // The document: the tree's XML whose UTF-8 bytes arrive one per unit.
  EXPECT_TRUE(calls[0].startsWith(QStringLiteral("init <?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n")));
  EXPECT_TRUE(calls[0].contains(QStringLiteral("<Label>Zoë € 日本</Label>")));
  // Scale: device units per template unit, the printable width being 410 units; fonts Round(size x Scale).
  const double scale = pdf.printRect.width() / 410.0;
  const QRect p = pdf.printRect;
  for (int page = 0; page < 3; ++page) {
    EXPECT_EQ(calls[1 + 2 * page], QStringLiteral("page %1 print %2 %3 %4 %5 page 0 0 %6 %7 scale %8")
                                       .arg(page)
                                       .arg(p.left())
                                       .arg(p.top())
                                       .arg(p.left() + p.width())
                                       .arg(p.top() + p.height())
                                       .arg(p.width() + 200)
                                       .arg(p.height() + 200)
                                       .arg(scale, 0, 'f', 4));
    EXPECT_EQ(calls[2 + 2 * page], QStringLiteral("font height %1").arg(std::lround(6 * scale)));
  }
  EXPECT_EQ(calls[7], QStringLiteral("final"));
}

TEST(TemplateHost, KeepsOneLibraryLoadedAtATime) {
  TestTemplates folder;
  const QString first = folder.Add(QStringLiteral("recording"), QStringLiteral("reportA.so"));
  const QString second = folder.Add(QStringLiteral("fields"), QStringLiteral("reportB.so"));
  TQuillonTemplate::RefreshDLLList();
  TQuillonTemplate a(0, nullptr);
  TQuillonTemplate b(1, nullptr);
  ASSERT_TRUE(a.InitializeTemplate());
  EXPECT_EQ(LoadedCount(first), 1);
  ASSERT_TRUE(b.InitializeTemplate());
  EXPECT_EQ(LoadedCount(first), 0);
  EXPECT_EQ(LoadedCount(second), 1);
  // A fresh load for every document: the library's own state starts anew.
  RenderToPdf(b);
  ASSERT_TRUE(b.InitializeTemplate());
  EXPECT_EQ(RecordedCalls(second), QString());
  TQuillonTemplate::UnloadTemplateLibrary();
  EXPECT_EQ(LoadedCount(second), 0);
  EXPECT_FALSE(TQuillonTemplate::TemplateLibraryLoaded());
}

// A library that cannot be unloaded, bound for ten documents with another library in between: the one loaded
// library serves them all, holding no mapping of its file, and the process's memory does not grow with each
// binding. Cut in place, the file is refused at the next binding; the library stays loaded once.
TEST(TemplateHost, ALibraryThatCannotBeUnloadedIsLoadedOnce) {
  TestTemplates folder;
  const QString path = folder.Add(QStringLiteral("stay"), QStringLiteral("reportStay.so"));
  folder.Add(QStringLiteral("recording"), QStringLiteral("reportRec.so"));
  TQuillonTemplate::RefreshDLLList();
  TQuillonTemplate stay(static_cast<int>(TQuillonTemplate::DLLList().indexOf(QStringLiteral("reportStay"))), nullptr);
  TQuillonTemplate other(static_cast<int>(TQuillonTemplate::DLLList().indexOf(QStringLiteral("reportRec"))), nullptr);
  [[maybe_unused]] qint64 mappedAfterFirst = 0;
  for (int binding = 1; binding <= 10; ++binding) {
    ASSERT_TRUE(stay.InitializeTemplate()) << stay.LoadError().toStdString();
    EXPECT_TRUE(RenderToPdf(stay).run.Finished);
    ASSERT_TRUE(other.InitializeTemplate());
    EXPECT_EQ(LoadedCount(path), 1);
    if (binding == 1)
      mappedAfterFirst = MappedBytes();
  }
  // Another copy of its 4 MB of data would show; not where AddressSanitizer builds the test, whose allocator keeps
  // freed memory aside for a while and maps more for every render.
#ifndef __SANITIZE_ADDRESS__
  EXPECT_LT(MappedBytes() - mappedAfterFirst, 2 << 20);
#endif
  EXPECT_FALSE(Mapped(path));
  const QStringList calls = RecordedCalls(path).split(QChar(0x1e), Qt::SkipEmptyParts);
  EXPECT_EQ(calls.filter(QRegularExpression(QStringLiteral("^init "))).size(), 10);
  EXPECT_EQ(calls.count(QStringLiteral("final")), 10);

  ASSERT_TRUE(stay.InitializeTemplate());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite) && file.resize(6000));
  file.close();
  EXPECT_TRUE(RenderToPdf(stay).run.Finished);
  EXPECT_FALSE(stay.InitializeTemplate());
  EXPECT_TRUE(TQuillonTemplate::LoadError().contains(QStringLiteral("the file is incomplete (6000 of")))
      << TQuillonTemplate::LoadError().toStdString();
  EXPECT_EQ(LoadedCount(path), 1);

  // Its file deleted, the files made next are loaded for what they are: none is taken for it.
  ASSERT_TRUE(QFile::remove(path));
  const TQuillonTemplate probe(-1, nullptr);
  for (int i = 0; i < 20; ++i) {
    const QString next = folder.Add(QStringLiteral("fields"), QStringLiteral("reportNext%1.so").arg(i));
    ASSERT_TRUE(TQuillonTemplate::LoadTemplateLibrary(next)) << TQuillonTemplate::LoadError().toStdString();
    EXPECT_EQ(probe.FallBackFont(), QStringLiteral("DejaVu Serif")) << next.toStdString();
  }
}

// A template with a helper library beside it, found through RUNPATH $ORIGIN, loads it and finds its own file
// through dladdr, as it would loaded from its folder. Both files cut in place while it is loaded: it goes on
// working, and the next binding says why it cannot.
TEST(TemplateHost, ATemplateFindsWhatLiesBesideIt) {
  TestTemplates folder;
  const QString path = folder.Add(QStringLiteral("helper"), QStringLiteral("reportHelper.so"));
  const QString helper = folder.Add(QStringLiteral("libtemplatehelper"), QStringLiteral("libtemplatehelper.so"));
  TQuillonTemplate::RefreshDLLList();
  TQuillonTemplate renderer(static_cast<int>(TQuillonTemplate::DLLList().indexOf(QStringLiteral("reportHelper"))),
                            nullptr);
  ASSERT_TRUE(renderer.InitializeTemplate()) << renderer.LoadError().toStdString();
  EXPECT_TRUE(RenderToPdf(renderer).run.Finished);
  const QStringList calls = RecordedCalls(path).split(QChar(0x1e), Qt::SkipEmptyParts);
  ASSERT_GE(calls.size(), 3);
  EXPECT_EQ(calls[1], QStringLiteral("helper beside"));
  EXPECT_EQ(calls[2], QStringLiteral("origin ") + path);

  for (const QString& cut : {path, helper}) {
    QFile file(cut);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite) && file.resize(0));
  }
  EXPECT_TRUE(RenderToPdf(renderer).run.Finished);
  EXPECT_EQ(RecordedCalls(path).split(QChar(0x1e)).count(QStringLiteral("helper beside")), 2);
  EXPECT_FALSE(renderer.InitializeTemplate());
  EXPECT_TRUE(TQuillonTemplate::LoadError().contains(QStringLiteral("no ELF file")))
      << TQuillonTemplate::LoadError().toStdString();
}

// A document's text in pieces of the given sizes.
class PiecesText : public TTemplateText {
public:
  explicit PiecesText(std::vector<int> Sizes) : sizes(std::move(Sizes)) {}
  bool Next(QByteArray& Piece) override {
    if (next == sizes.size())
      return false;
    Piece.append(QByteArray(sizes[next++], 'x'));
    return true;
  }

private:
  std::vector<int> sizes;
  size_t next = 0;
};

// Cancel while the document is handed over, or after a page: a template that has not begun the document (it got
// neither InitializeTemplate nor a first piece) is not asked to end it; one that has is ended once.
TEST(TemplateHost, CancelKeepsTheOrderOfCalls) {
  struct Case {
    const char* plugin;
    int cancelAt;  // the progress call (1-based) that cancels; 0: none
    QStringList calls;
  } const cases[] = {
      // Whole text: the progress is asked after each of the three pieces made, then after pages 1 and 2.
      {"recording", 0, {"init", "page 0", "page 1", "page 2", "final"}},
      {"recording", 1, {}},
      {"recording", 3, {}},
      {"recording", 4, {"init", "page 0", "final"}},
      // In pieces: the first piece (100 bytes) waits for the next, so the first cancel comes before any is handed.
      {"pieces", 0, {"part 0 300100", "part 1 300000", "part 2 last 0", "page 0", "page 1", "page 2", "final"}},
      {"pieces", 1, {}},
      {"pieces", 2, {"part 0 300100", "final"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.plugin) + " cancelled at " + std::to_string(c.cancelAt));
    TestTemplates folder;
    const QString path = folder.Add(QString::fromLatin1(c.plugin), QStringLiteral("reportCalls.so"));
    TQuillonTemplate::RefreshDLLList();
    TQuillonTemplate renderer(0, nullptr);
    renderer.SetTextSource(
        [](const TTreeFilerNode&) { return std::make_unique<PiecesText>(std::vector{100, 300000, 300000}); });
    ASSERT_TRUE(renderer.InitializeTemplate()) << renderer.LoadError().toStdString();
    int progress = 0;
    std::vector<TTemplatePage> pages;
    const TTemplateRun run = renderer.RecordPages(QRect(0, 0, 4100, 5800), QRect(100, 100, 4000, 5600), pages,
                                                  [&](int) { return ++progress != c.cancelAt; });
    EXPECT_EQ(run.Cancelled, c.cancelAt != 0);
    QStringList calls;
    for (const QString& call : RecordedCalls(path).split(QChar(0x1e), Qt::SkipEmptyParts))
      if (call.startsWith(QLatin1String("init ")))
        calls << QStringLiteral("init");
      else if (call.startsWith(QLatin1String("page ")))
        calls << call.section(u' ', 0, 1);
      else if (!call.startsWith(QLatin1String("font height")))
        calls << call;
    EXPECT_EQ(calls, c.calls) << calls.join(u", ").toStdString();
  }
}

TEST(TemplateHost, RefusesLibrariesItCannotUse) {
  TestTemplates folder;
  QFile folium(QStringLiteral(QUILLON_FOLIUM));
  ASSERT_TRUE(folium.open(QIODevice::ReadOnly));
  const QByteArray whole = folium.readAll();
  const auto patched = [&](qsizetype offset, const QByteArray& bytes) {
    return QByteArray(whole).replace(offset, bytes.size(), bytes);
  };
  // Another machine's code: the other of x86-64 (62) and AArch64 (183), little-endian.
  const char machine = static_cast<unsigned char>(whole[18]) == 62 ? char(183) : char(62);
  struct Case {
    QString path;
    QString reason;
  } const cases[] = {
      {folder.Path(QStringLiteral("reportMissing.so")), QStringLiteral("No such file")},
      {folder.AddDamaged(QStringLiteral("reportDamaged.so")), QStringLiteral("the file is incomplete")},
      {folder.AddText(QStringLiteral("reportNotes.so")), QStringLiteral("it is not a shared library (no ELF file)")},
      {folder.Add(QStringLiteral("norender"), QStringLiteral("reportNoRender.so")),
       QStringLiteral("the export \"RenderPage\" is missing")},
      // An incomplete copy: mapping it would end the program at the first page it lacks.
      {folder.AddFile(QStringLiteral("reportCut.so"), whole.left(150000)),
       QStringLiteral("the file is incomplete (150000 of at least")},
      {folder.AddFile(QStringLiteral("reportObject.so"), patched(16, QByteArray("\x01\x00", 2))),
       QStringLiteral("it is not a shared library")},
      {folder.AddFile(QStringLiteral("reportOther.so"), patched(18, QByteArray(1, machine))),
       QStringLiteral("it is built for another kind of computer")},
      {folder.AddFile(QStringLiteral("report32.so"), patched(4, QByteArray(1, '\x01'))),
       QStringLiteral("it is built for another kind of computer")},
      // The loader's own reason (it names the file the message names already).
      {folder.AddFile(QStringLiteral("reportProgram.so"), FileBytes(QStringLiteral("/bin/true"))),
       QStringLiteral("cannot be used: cannot dynamically load position-independent executable")},
  };
  for (const Case& c : cases) {
    // A good library first: a refused one leaves none loaded.
    ASSERT_TRUE(TQuillonTemplate::LoadTemplateLibrary(QStringLiteral(QUILLON_FOLIUM)));
    EXPECT_FALSE(TQuillonTemplate::LoadTemplateLibrary(c.path)) << c.path.toStdString();
    EXPECT_FALSE(TQuillonTemplate::TemplateLibraryLoaded());
    EXPECT_FALSE(Mapped(c.path)) << c.path.toStdString();
    const QString& message = TQuillonTemplate::LoadError();
    EXPECT_TRUE(message.startsWith(QStringLiteral("Template \"%1\" cannot be used: ").arg(c.path)))
        << message.toStdString();
    EXPECT_GT(message.size(), QStringLiteral("Template \"%1\" cannot be used: ").arg(c.path).size() + 5);
    EXPECT_TRUE(message.contains(c.reason)) << message.toStdString();
  }
}

// Another program cuts or overwrites the library file in place while it is loaded: the loaded library goes on
// working, and the next document loads what the file holds now or says why it cannot.
TEST(TemplateHost, ALibraryChangedWhileLoadedKeepsWorkingAndTheNextLoadSaysWhy) {
  const QByteArray recording = FileBytes(QStringLiteral(QUILLON_TEST_PLUGINS "/recording.so"));
  const QByteArray fields = FileBytes(QStringLiteral(QUILLON_TEST_PLUGINS "/fields.so"));
  struct Case {
    QString name;
    QByteArray bytes;   // what the file holds afterwards (written into the same file)
    QString reason;     // why the next load fails ("": it loads and renders)
  } const cases[] = {
      {QStringLiteral("truncated to nothing"), {}, QStringLiteral("it is not a shared library (no ELF file)")},
      {QStringLiteral("cut inside its code"), recording.left(6000), QStringLiteral("the file is incomplete (6000 of")},
      {QStringLiteral("overwritten by a text"), "#!/bin/sh\necho\n", QStringLiteral("no ELF file")},
      {QStringLiteral("overwritten by another library"), fields, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    TestTemplates folder;
    const QString path = folder.Add(QStringLiteral("recording"), QStringLiteral("reportRec.so"));
    TQuillonTemplate::RefreshDLLList();
    TQuillonTemplate renderer(0, nullptr);
    ASSERT_TRUE(renderer.InitializeTemplate()) << renderer.LoadError().toStdString();
    EXPECT_TRUE(RenderToPdf(renderer).run.Finished);

    // Written in place, as truncate and cp do: the file keeps its inode.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.resize(0));
    ASSERT_EQ(file.write(c.bytes), c.bytes.size());
    file.close();

    const PdfRun again = RenderToPdf(renderer);
    EXPECT_TRUE(again.run.Finished);
    EXPECT_EQ(again.run.Pages, 3);
    EXPECT_TRUE(RecordedCalls(path).endsWith(QStringLiteral("final\x1e")));

    if (c.reason.isEmpty()) {
      ASSERT_TRUE(renderer.InitializeTemplate()) << renderer.LoadError().toStdString();
      EXPECT_EQ(renderer.FallBackFont(), QStringLiteral("DejaVu Serif"));
      EXPECT_TRUE(RenderToPdf(renderer).run.Finished);
    } else {
      EXPECT_FALSE(renderer.InitializeTemplate());
      EXPECT_FALSE(TQuillonTemplate::TemplateLibraryLoaded());
      const QString& message = TQuillonTemplate::LoadError();
      EXPECT_TRUE(message.startsWith(QStringLiteral("Template \"%1\" cannot be used: ").arg(path)) &&
                  message.contains(c.reason))
          << message.toStdString();
      EXPECT_FALSE(RenderToPdf(renderer).run.Finished);
    }
  }
}

TEST(TemplateHost, StopsATemplateThatNeverEnds) {
  // The limit holds the longest report (a timeline of a million activities has about 10,400 pages); a test sets
  // a lower one, and the program's returns after it.
  EXPECT_GE(TemplatePageLimit(), 20000);
  TestTemplates folder;
  const QString path = folder.Add(QStringLiteral("endless"), QStringLiteral("reportEndless.so"));
  TQuillonTemplate::RefreshDLLList();
  TQuillonTemplate renderer(0, nullptr);
  ASSERT_TRUE(renderer.InitializeTemplate());
  PdfRun pdf;
  {
    const TemplatePageLimitForTest limit(300);
    pdf = RenderToPdf(renderer);
  }
  EXPECT_EQ(TemplatePageLimit(), TEMPLATE_MAX_PAGES);
  EXPECT_FALSE(pdf.run.Finished);
  EXPECT_EQ(pdf.run.Pages, 300);
  EXPECT_TRUE(pdf.run.Error.contains(QStringLiteral("did not finish: it still asked for more pages after 300 pages")))
      << pdf.run.Error.toStdString();
  const QStringList calls = RecordedCalls(path).split(QChar(0x1e), Qt::SkipEmptyParts);
  EXPECT_EQ(calls.count(QStringLiteral("final")), 1);
  EXPECT_EQ(calls.last(), QStringLiteral("final"));
}

TEST(TemplateHost, ReadsTemplateInfoWithinItsBuffers) {
  TestTemplates folder;
  folder.Add(QStringLiteral("fields"), QStringLiteral("invoiceFields.so"));
  folder.Add(QStringLiteral("nozero"), QStringLiteral("invoiceNoZero.so"));
  folder.Add(QStringLiteral("recording"), QStringLiteral("invoiceRec.so"));
  TQuillonTemplate::RefreshDLLList();
  const auto info = [](const QString& name, int index) {
    TQuillonTemplate renderer(static_cast<int>(TQuillonTemplate::DLLList().indexOf(name)), nullptr);
    EXPECT_TRUE(renderer.InitializeTemplate());
    return renderer.GetTemplateInfo(index);
  };
  EXPECT_EQ(info(QStringLiteral("invoiceFields"), 0), QStringLiteral("DejaVu Serif"));
  EXPECT_EQ(info(QStringLiteral("invoiceFields"), 3), QStringLiteral("Title;Logo=logo.png;Accent;Style"));
  EXPECT_EQ(info(QStringLiteral("invoiceFields"), 4), QStringLiteral("text;filename;color;list:Light|Dark"));
  EXPECT_EQ(info(QStringLiteral("invoiceRec"), 3), QString());
  // A library that writes no zero: the host reads no further than its buffer less one unit.
  EXPECT_EQ(info(QStringLiteral("invoiceNoZero"), 0), QString(TEMPLATE_INFO_FONT_CAPACITY - 1, u'A'));
  EXPECT_EQ(info(QStringLiteral("invoiceNoZero"), 3), QString(TEMPLATE_INFO_CAPACITY - 1, u'A'));
}

}  // namespace
