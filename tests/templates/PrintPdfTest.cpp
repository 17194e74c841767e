// The parts of a PDF drawn on several threads: their join into one document of all their pages in order (read back
// by poppler's tools and checked by qpdf; a part that cannot be read without a fault refuses the join), the pages
// that wait for a thread, and the folders they are drawn in (those of ended processes removed).

#include "TemplateTestSupport.h"
#include "reports/QuillonPrintPdf.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <sys/stat.h>

namespace {

class PdfJoinTest : public ::testing::Test {
protected:
  // A part as the PDF output writes it: one line of text per page ("<Name> page <n>").
  QString WritePart(const QString& Name, int Pages) {
    const QString path = dir.filePath(Name + QStringLiteral(".pdf"));
    QPdfWriter writer(path);
    SetUpPdfWriter(writer);
    QPainter painter(&writer);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(200);
    painter.setFont(font);
    for (int page = 1; page <= Pages; ++page) {
      if (page > 1)
        writer.newPage();
      painter.drawText(QPoint(500, 1000), QStringLiteral("%1 page %2").arg(Name).arg(page));
      painter.drawLine(QPoint(500, 1100), QPoint(3000, 1100 + page * 100));
    }
    return path;
  }
  QByteArray Read(const QString& Path) {
    QFile file(Path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
  }
  // Parts joined into "joined.pdf" (empty when the join failed).
  QString Join(const std::vector<QString>& Parts) {
    const QString joined = dir.filePath(QStringLiteral("joined.pdf"));
    QFile target(joined);
    EXPECT_TRUE(target.open(QIODevice::WriteOnly));
    QString why;
    const TPdfJoin result = JoinPdfParts(Parts, target, PdfDocumentInformation(), why);
    EXPECT_EQ(result, TPdfJoin::Joined) << why.toStdString();
    return result == TPdfJoin::Joined ? joined : QString();
  }
  // The text of each page as poppler reads it.
  static QStringList PageTexts(const QString& File) {
    return QString::fromUtf8(Poppler(QStringLiteral("pdftotext"), {File, QStringLiteral("-")}))
        .split(u'\f', Qt::SkipEmptyParts);
  }
  QString Write(const QString& Name, const QByteArray& Bytes) {
    QFile file(dir.filePath(Name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(Bytes);
    return file.fileName();
  }

  QTemporaryDir dir;
};

TEST_F(PdfJoinTest, JoinsThePartsPagesInOrderIntoOneDocument) {
  const std::vector<QString> parts = {WritePart(QStringLiteral("First"), 3), WritePart(QStringLiteral("Second"), 1),
                                      WritePart(QStringLiteral("Third"), 2)};
  const QString joined = dir.filePath(QStringLiteral("joined.pdf"));
  QFile target(joined);
  ASSERT_TRUE(target.open(QIODevice::WriteOnly));
  QString why;
  int asked = 0;
  // The progress: the parts read as the join asks between them, then the bytes written.
  TPdfJoinProgress progress;
  std::vector<int> read;
  EXPECT_EQ(JoinPdfParts(
                parts, target, PdfDocumentInformation(), why,
                [&] {
                  read.push_back(progress.PartsRead.load());
                  return ++asked > 0;
                },
                &progress),
            TPdfJoin::Joined)
      << why.toStdString();
  target.close();
  EXPECT_GE(asked, 3);
  EXPECT_EQ(std::vector<int>(read.begin(), read.begin() + 3), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(progress.Parts.load(), 3);
  EXPECT_EQ(progress.PartsRead.load(), 3);
  EXPECT_EQ(progress.Written.load(), QFileInfo(joined).size());
  EXPECT_GT(progress.Written.load(), 0);
  QByteArray stopped;
  QBuffer stoppedTarget(&stopped);
  stoppedTarget.open(QIODevice::WriteOnly);
  EXPECT_EQ(JoinPdfParts(parts, stoppedTarget, PdfDocumentInformation(), why, [] { return false; }),
            TPdfJoin::Stopped);

  EXPECT_EQ(PdfPageCount(joined), 6);
  const QString text = QString::fromUtf8(Poppler(QStringLiteral("pdftotext"), {joined, QStringLiteral("-")}));
  const QStringList pages = text.split(u'\f', Qt::SkipEmptyParts);
  const QStringList expected = {QStringLiteral("First page 1"),  QStringLiteral("First page 2"),
                                QStringLiteral("First page 3"),  QStringLiteral("Second page 1"),
                                QStringLiteral("Third page 1"), QStringLiteral("Third page 2")};
  ASSERT_EQ(pages.size(), expected.size()) << text.toStdString();
  for (qsizetype i = 0; i < expected.size(); ++i)
    EXPECT_EQ(pages[i].trimmed(), expected[i]);
  const QByteArray info = Poppler(QStringLiteral("pdfinfo"), {joined});
  EXPECT_TRUE(info.contains("Author:          Quillon") && info.contains("Creator:         Quillon") &&
              info.contains("Metadata Stream: yes"))
      << info.toStdString();
  // The first part's XMP metadata.
  const QByteArray metadata = Poppler(QStringLiteral("pdfinfo"), {QStringLiteral("-meta"), joined});
  EXPECT_TRUE(metadata.contains("<xmp:CreatorTool>Quillon</xmp:CreatorTool>")) << metadata.toStdString();
  EXPECT_EQ(metadata, Poppler(QStringLiteral("pdfinfo"), {QStringLiteral("-meta"), parts.front()}));
  QpdfCheck(joined);
  // One catalog, one page tree and one document information: the parts' own are left out.
  const QByteArray bytes = Read(joined);
  EXPECT_EQ(bytes.count("/Type /Catalog"), 1);
  EXPECT_EQ(bytes.count("/Type /Pages"), 1);
  EXPECT_EQ(bytes.count("/Author"), 1);
  EXPECT_EQ(bytes.count("/Type /Metadata"), 1);
  EXPECT_EQ(bytes.count("%%EOF"), 1);
}

// A long document's many parts (read again when the file is written, each opened only while it is read).
TEST_F(PdfJoinTest, JoinsManyParts) {
  const QString first = WritePart(QStringLiteral("First"), 1);
  const QString second = WritePart(QStringLiteral("Second"), 2);
  std::vector<QString> parts;
  for (int i = 0; i < 150; ++i)
    parts.insert(parts.end(), {first, second});
  const QString joined = Join(parts);
  ASSERT_FALSE(joined.isEmpty());
  EXPECT_EQ(PdfPageCount(joined), 450);
  const QStringList pages = PageTexts(joined);
  ASSERT_EQ(pages.size(), 450);
  EXPECT_EQ(pages[447].trimmed(), QStringLiteral("First page 1"));
  EXPECT_EQ(pages[449].trimmed(), QStringLiteral("Second page 2"));
  QpdfCheck(joined);
}

// A page of a PDF made by hand: its text in font /F1, which the page names for the standard font Font (a page
// without Font draws a line and has no resources), and a link to Link when given.
struct THandPage {
  QByteArray Font;
  QByteArray Link = {};
};

QByteArray HandMadePdf(const QList<THandPage>& Pages) {
  QList<QByteArray> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
  QByteArray kids;
  for (const THandPage& page : Pages) {
    const QByteArray at = QByteArray::number(objects.size() + 1);
    const QByteArray content =
        page.Font.isEmpty() ? "72 700 m 300 700 l S" : "BT /F1 24 Tf 72 700 Td (" + page.Font + ") Tj ET";
    QByteArray entries = "/Contents " + QByteArray::number(at.toInt() + 1) + " 0 R";
    if (!page.Font.isEmpty())
      entries += " /Resources " + QByteArray::number(at.toInt() + 3) + " 0 R";
    if (!page.Link.isEmpty())
      entries += " /Annots [<< /Type /Annot /Subtype /Link /Rect [72 690 300 730] /A << /S /URI /URI (" + page.Link +
                 ") >> >>]";
    objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] " + entries + " >>"
            << "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream"
            << "<< /Type /Font /Subtype /Type1 /BaseFont /" + (page.Font.isEmpty() ? "Helvetica" : page.Font) + " >>"
            << "<< /Font << /F1 " + QByteArray::number(at.toInt() + 2) + " 0 R >> >>";
    kids += at + " 0 R ";
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(Pages.size()) + " >>";
  QByteArray pdf = "%PDF-1.4\n";
  QByteArray xref = "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (qsizetype i = 0; i < objects.size(); ++i) {
    xref += QByteArray::number(pdf.size()).rightJustified(10, '0') + " 00000 n \n";
    pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const QByteArray start = QByteArray::number(pdf.size());
  return pdf + xref + "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         start + "\n%%EOF\n";
}

// The pages of a part share one resources object naming every page's fonts (the writer gives each page its own),
// unless two of its pages give one name to different fonts: then each page keeps its own.
TEST_F(PdfJoinTest, EveryPageKeepsTheFontsItNames) {
  const QString written = dir.filePath(QStringLiteral("fonts.pdf"));
  {
    QPdfWriter writer(written);
    SetUpPdfWriter(writer);
    QPainter painter(&writer);
    const QStringList families = {QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVu Serif")};
    for (int page = 0; page < 3; ++page) {
      if (page > 0)
        writer.newPage();
      // The first page in one font, the second in the other, the third in both.
      for (int i = 0; i < 2; ++i)
        if (page == 2 || page == i) {
          QFont font(families[i]);
          font.setPixelSize(200);
          painter.setFont(font);
          painter.drawText(QPoint(500, 1000 + 300 * i), families[i]);
        }
    }
  }
  const std::vector<QString> parts = {
      written, Write(QStringLiteral("clash.pdf"), HandMadePdf({{"Helvetica"}, {"Courier"}}))};
  const QString joined = Join(parts);
  ASSERT_FALSE(joined.isEmpty());
  QpdfCheck(joined);

  const QStringList pages = PageTexts(joined);
  const QStringList expected = {QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVu Serif"),
                                QStringLiteral("DejaVu Sans\nDejaVu Serif"), QStringLiteral("Helvetica"),
                                QStringLiteral("Courier")};
  ASSERT_EQ(pages.size(), expected.size());
  for (qsizetype i = 0; i < expected.size(); ++i)
    EXPECT_EQ(pages[i].trimmed().replace(QStringLiteral("\n\n"), QStringLiteral("\n")), expected[i]) << i;
  // Each page's fonts as a reader finds them; the pages whose names clash find only their own.
  const QList<QList<QByteArray>> fonts = {{"DejaVuSans"}, {"DejaVuSerif"}, {"DejaVuSans", "DejaVuSerif"},
                                          {"Helvetica"},  {"Courier"}};
  const QList<QByteArray> absent = {{}, {}, {}, "Courier", "Helvetica"};
  for (qsizetype i = 0; i < fonts.size(); ++i) {
    const QString page = QString::number(i + 1);
    const QByteArray listed =
        Poppler(QStringLiteral("pdffonts"), {QStringLiteral("-f"), page, QStringLiteral("-l"), page, joined});
    for (const QByteArray& font : fonts[i])
      EXPECT_TRUE(listed.contains(font)) << "page " << i + 1 << ":\n" << listed.toStdString();
    if (!absent[i].isEmpty()) {
      EXPECT_FALSE(listed.contains(absent[i])) << "page " << i + 1 << ":\n" << listed.toStdString();
    }
  }
  // One resources object for the written part's three pages, one for each page of the other.
  QSet<QString> resources;
  const QRegularExpression reference(QStringLiteral("/Resources (\\d+) 0 R"));
  for (const QRegularExpressionMatch& match : reference.globalMatch(QString::fromLatin1(Read(joined))))
    resources.insert(match.captured(1));
  EXPECT_EQ(resources.size(), 3);
}

// Every page keeps its links: in a part whose pages share their resources, and in parts where each page keeps
// its own, also the pages after the one whose resources cannot be shared (a name given to another font, no
// resources at all).
TEST_F(PdfJoinTest, EveryPageKeepsItsLinks) {
  const std::vector<QString> parts = {
      Write(QStringLiteral("shared.pdf"), HandMadePdf({{"Helvetica", "https://example.com/1"}, {"Helvetica"}})),
      Write(QStringLiteral("clash.pdf"),
            HandMadePdf({{"Helvetica"}, {"Courier"}, {"Times-Roman", "https://example.com/5"}})),
      Write(QStringLiteral("bare.pdf"), HandMadePdf({{""}, {"Courier", "https://example.com/7"}})),
      WritePart(QStringLiteral("Written"), 1)};
  const QString joined = Join(parts);
  ASSERT_FALSE(joined.isEmpty());
  QpdfCheck(joined);
  ASSERT_EQ(PdfPageCount(joined), 8);
  // "Page Type URL" lines: the page each link is on.
  QStringList links;
  for (const QByteArray& line : Poppler(QStringLiteral("pdfinfo"), {QStringLiteral("-url"), joined}).split('\n'))
    if (line.contains("https://"))
      links << QString::fromLatin1(line).simplified();
  EXPECT_EQ(links, QStringList({QStringLiteral("1 Annotation https://example.com/1"),
                                QStringLiteral("5 Annotation https://example.com/5"),
                                QStringLiteral("7 Annotation https://example.com/7")}));
}

// Parts that cannot be read without a fault refuse the join, which names the part.
TEST_F(PdfJoinTest, RefusesAPartThatCannotBeReadWithoutAFault) {
  const QString good = WritePart(QStringLiteral("Good"), 2);
  const QByteArray bytes = Read(good);
  // A page's content stream said to be 10 bytes longer than it is: its length object keeps its size.
  const QRegularExpressionMatch content =
      QRegularExpression(QStringLiteral("/Length (\\d+) 0 R\n/Filter /FlateDecode")).match(QString::fromLatin1(bytes));
  ASSERT_TRUE(content.hasMatch());
  const QByteArray lengthObject = "\n" + content.captured(1).toLatin1() + " 0 obj\n";
  const qsizetype at = bytes.indexOf(lengthObject) + lengthObject.size();
  const qsizetype end = bytes.indexOf('\n', at);
  ASSERT_GT(at, lengthObject.size());
  const QByteArray length = bytes.mid(at, end - at);
  const QByteArray longer =
      QByteArray(bytes).replace(at, length.size(), QByteArray::number(length.trimmed().toInt() + 10).rightJustified(
                                                       length.size(), ' ', true));
  struct Case {
    QString name;
    QByteArray bytes;
  } const cases[] = {
      {QStringLiteral("text"), "These are not the pages you are looking for.\n"},
      {QStringLiteral("cut"), bytes.left(bytes.size() / 2)},
      {QStringLiteral("length"), longer},
      {QStringLiteral("missing"), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    const QString bad = c.bytes.isEmpty() ? dir.filePath(QStringLiteral("missing.pdf"))
                                          : Write(c.name + QStringLiteral(".pdf"), c.bytes);
    QByteArray written;
    QBuffer target(&written);
    target.open(QIODevice::WriteOnly);
    QString why;
    EXPECT_EQ(JoinPdfParts({good, bad}, target, PdfDocumentInformation(), why), TPdfJoin::Refused);
    EXPECT_TRUE(why.contains(bad)) << why.toStdString();
  }

  // A target that takes nothing fails the join.
  QByteArray nothing;
  QBuffer readOnly(&nothing);
  readOnly.open(QIODevice::ReadOnly);
  QString why;
  EXPECT_EQ(JoinPdfParts({good, good}, readOnly, PdfDocumentInformation(), why), TPdfJoin::Failed);
}

// A page that waits for room asks every few milliseconds whether to go on (the caller's window answers in it),
// and is dropped when told to stop; once the thread takes the pages, the next page finds room.
TEST(PdfPartsWriter, APageWaitingForRoomAsksWhetherToGoOn) {
  QTemporaryDir temporary;
  const TParallelPdf saved = ParallelPdf();
  ParallelPdf().MaxWaitingBytes = 0;  // one page waiting fills the room
  const QByteArray tmp = qgetenv("TMPDIR");
  qputenv("TMPDIR", QFile::encodeName(temporary.path()));
  TPdfPartsWriter writer(1, 4, 1.0, QString());
  tmp.isEmpty() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", tmp);
  ParallelPdf() = saved;
  ASSERT_EQ(writer.Error(), QString());
  const QStringList folders = QDir(temporary.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  ASSERT_EQ(folders.size(), 1);
  // The thread's part is a pipe that nobody reads yet: the thread waits to open it, and the first page waits.
  // (From here on the pipe is read in any case, so that the thread ends.)
  const QString part = temporary.filePath(folders[0] + QStringLiteral("/part-0.pdf"));
  ASSERT_EQ(mkfifo(QFile::encodeName(part).constData(), 0600), 0);
  EXPECT_TRUE(writer.AddPage(QByteArray(4, 'a')));
  int asked = 0;
  EXPECT_FALSE(writer.AddPage(QByteArray(4, 'b'), [&] { return ++asked < 3; }));
  EXPECT_EQ(asked, 3);

  QByteArray drawn;
  std::thread reader([&] {
    QFile pipe(part);
    if (pipe.open(QIODevice::ReadOnly))
      drawn = pipe.readAll();
  });
  EXPECT_TRUE(writer.AddPage(QByteArray(4, 'c'), [] { return true; }));
  writer.Finish();
  EXPECT_TRUE(WaitUntil([&] { return writer.Wait(0); }));
  reader.join();
  EXPECT_EQ(writer.DrawnPages(), 2);
  EXPECT_EQ(writer.Error(), QString());
  EXPECT_TRUE(drawn.startsWith("%PDF-")) << drawn.left(20).toStdString();
}

// The parts folders that ended processes left are removed; those of running processes, and anything not named
// as a parts folder, stay.
TEST(PdfPartsFolders, OnlyTheFoldersOfEndedProcessesAreRemoved) {
  QTemporaryDir temporary;
  QProcess ended;
  ended.start(QStringLiteral("true"), QStringList());
  ASSERT_TRUE(ended.waitForStarted(WaitDeadlineMs));
  const QString gone = QString::number(ended.processId());
  ASSERT_TRUE(ended.waitForFinished(WaitDeadlineMs));
  const QString own = QString::number(QCoreApplication::applicationPid());
  const auto folder = [&](const QString& Name) {
    EXPECT_TRUE(QDir(temporary.path()).mkpath(Name + QStringLiteral("/inner")));
    QFile part(temporary.filePath(Name + QStringLiteral("/part-0.pdf")));
    EXPECT_TRUE(part.open(QIODevice::WriteOnly));
    return Name;
  };
  const QString stale = folder(QStringLiteral("quillon-pdf-%1-a1B2c3").arg(gone));
  const QStringList kept = {
      folder(QStringLiteral("quillon-pdf-%1-a1B2c3").arg(own)),
      folder(QStringLiteral("quillon-pdf-1-a1B2c3")),  // a running process, maybe another user's
      folder(QStringLiteral("quillon-pdf-%1-a1B2").arg(gone)),
      folder(QStringLiteral("quillon-pdf-a1B2c3")),
      folder(QStringLiteral("other-%1-a1B2c3").arg(gone)),
      folder(QStringLiteral("target")),
  };
  QFile file(temporary.filePath(QStringLiteral("quillon-pdf-%1-d4E5f6").arg(gone)));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  const QString link = QStringLiteral("quillon-pdf-%1-g7H8i9").arg(gone);
  ASSERT_TRUE(QFile::link(temporary.filePath(QStringLiteral("target")), temporary.filePath(link)));

  // The folder of a writer of this process.
  const QByteArray tmp = qgetenv("TMPDIR");
  qputenv("TMPDIR", QFile::encodeName(temporary.path()));
  auto writer = std::make_unique<TPdfPartsWriter>(1, 4, 1.0, QString());
  tmp.isEmpty() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", tmp);
  ASSERT_EQ(writer->Error(), QString());
  const QStringList writers =
      QDir(temporary.path()).entryList({QStringLiteral("quillon-pdf-%1-??????").arg(own)}, QDir::Dirs);
  ASSERT_EQ(writers.size(), 2) << writers.join(u' ').toStdString();

  RemoveStalePdfPartsFolders(temporary.path());
  QStringList expected = kept + writers + QStringList{file.fileName().section(u'/', -1), link};
  expected.removeDuplicates();
  expected.sort();
  EXPECT_EQ(QDir(temporary.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name),
            expected);
  EXPECT_TRUE(QFile::exists(temporary.filePath(QStringLiteral("target/part-0.pdf"))));
  writer.reset();
  EXPECT_EQ(QDir(temporary.path()).entryList({QStringLiteral("quillon-pdf-%1-??????").arg(own)}, QDir::Dirs).size(),
            1);
}

}  // namespace
