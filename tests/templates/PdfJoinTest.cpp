// The join of PDF parts written by Qt's PDF writer: one document of all their pages in order, read back by
// poppler's tools and checked by qpdf; a part that is not such a file refuses the join before anything is written.

#include "TemplateTestSupport.h"
#include "reports/QuillonPrintPdf.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>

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
  EXPECT_EQ(JoinPdfParts(parts, target, PdfDocumentInformation(), why, [&] { return ++asked > 0; }), TPdfJoin::Joined)
      << why.toStdString();
  target.close();
  EXPECT_GE(asked, 3);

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
  QpdfCheck(joined);
  // One catalog, one page tree and one document information: the parts' own are left out.
  const QByteArray bytes = Read(joined);
  EXPECT_EQ(bytes.count("/Type /Catalog"), 1);
  EXPECT_EQ(bytes.count("/Type /Pages"), 1);
  EXPECT_EQ(bytes.count("/Author"), 1);
  EXPECT_EQ(bytes.count("/Type /Metadata"), 1);
  EXPECT_EQ(bytes.count("%%EOF"), 1);
}

// Parts that are not what the join expects: it refuses them and writes nothing.
TEST_F(PdfJoinTest, RefusesAPartItCannotTakeOverAndWritesNothing) {
  const QString good = WritePart(QStringLiteral("Good"), 2);
  const QByteArray bytes = Read(good);
  const auto replaced = [&](const QByteArray& From, const QByteArray& To) {
    EXPECT_TRUE(bytes.contains(From)) << From.toStdString();
    return QByteArray(bytes).replace(From, To);
  };
  const qsizetype startxref = bytes.lastIndexOf("startxref\n") + 10;
  const QByteArray xrefOffset = bytes.mid(startxref, bytes.indexOf('\n', startxref) - startxref);
  const QRegularExpressionMatch length =
      QRegularExpression(QStringLiteral("/Length (\\d+)\n>>\nstream")).match(QString::fromLatin1(bytes));
  ASSERT_TRUE(length.hasMatch());
  const QByteArray metadataLength = length.captured(1).toLatin1();
  const QByteArray update = bytes + "1 0 obj\n<<\n/Author (x)\n>>\nendobj\n";
  struct Case {
    QString name;
    QByteArray bytes;
    QString reason;
  } const cases[] = {
      {QStringLiteral("text"), "These are not the pages you are looking for.\n", QStringLiteral("no PDF header")},
      {QStringLiteral("cut"), bytes.left(bytes.size() / 2), QStringLiteral("no cross-reference offset")},
      // An update appended: its trailer points back at the writer's.
      {QStringLiteral("update"), update + "xref\n0 1\n0000000000 65535 f \ntrailer\n<<\n/Size 2\n/Root 3 0 R\n/Prev " +
                                     xrefOffset + "\n>>\nstartxref\n" + QByteArray::number(update.size()) + "\n%%EOF\n",
       QStringLiteral("the trailer entry /Prev")},
      {QStringLiteral("encrypted"), replaced("trailer\n<<\n", "trailer\n<<\n/Encrypt 1 0 R\n"),
       QStringLiteral("the trailer entry /Encrypt")},
      // Changes of the same length: the objects after them stay where the table says.
      {QStringLiteral("outlines"), replaced("/Metadata", "/Outlines"),
       QStringLiteral("a catalog with more than pages and metadata")},
      {QStringLiteral("inherited"),
       replaced("/ProcSet [/PDF /Text /ImageB /ImageC]", "/Rotate 90                           "),
       QStringLiteral("a page tree with entries its pages inherit")},
      {QStringLiteral("length"),
       replaced("/Length " + metadataLength + "\n>>\nstream",
                "/Length " + QByteArray::number(metadataLength.toInt() - 10) + "\n>>\nstream"),
       QStringLiteral("a stream that does not end at its length")},
      {QStringLiteral("offset"),
       replaced("startxref\n" + xrefOffset, "startxref\n" + QByteArray::number(xrefOffset.toInt() - 1)),
       QStringLiteral("no cross-reference table where the file says")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    const QString bad = Write(c.name + QStringLiteral(".pdf"), c.bytes);
    QByteArray written;
    QBuffer target(&written);
    target.open(QIODevice::WriteOnly);
    QString why;
    EXPECT_EQ(JoinPdfParts({good, bad}, target, PdfDocumentInformation(), why), TPdfJoin::Refused);
    EXPECT_TRUE(written.isEmpty());
    EXPECT_TRUE(why.startsWith(bad) && why.contains(c.reason)) << why.toStdString();
  }

  // A target that takes nothing fails the join.
  QByteArray nothing;
  QBuffer readOnly(&nothing);
  readOnly.open(QIODevice::ReadOnly);
  QString why;
  EXPECT_EQ(JoinPdfParts({good, good}, readOnly, PdfDocumentInformation(), why), TPdfJoin::Failed);
}

}  // namespace
