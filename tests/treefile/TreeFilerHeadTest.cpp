#include "treefile/TreeFiler.h"

#include "ZlibBytes.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

// The bytes of a tree whose root has name (none where empty), with a child, in either form.
QByteArray TreeBytes(const QString& name, bool binary) {
  TTreeFilerNode root;
  if (!name.isEmpty())
    root.SetName(name);
  root.WriteString(QStringLiteral("Projects"), QString(3000, u'p'));
  QBuffer out;
  out.open(QIODevice::WriteOnly);
  EXPECT_TRUE(binary ? root.SaveToBinary(out) : root.SaveToXML(out));
  return out.data();
}

QByteArray Utf16WithMark(const QByteArray& text) {
  QByteArray bytes("\xFF\xFE", 2);
  for (const char c : text)
    bytes.append(c).append('\0');
  return bytes;
}

QByteArray Utf16BigEndianWithMark(const QByteArray& text) {
  QByteArray bytes("\xFE\xFF", 2);
  for (const char c : text)
    bytes.append('\0').append(c);
  return bytes;
}

}  // namespace

// The first node of a tree file is read from the file's first bytes alone, in either form: the trees the writer makes,
// with or without a name, read as such from their first kilobytes; another kind of XML document, a zlib stream of
// other bytes, a picture or bytes that end before the first node's name begin none.
TEST(TreeFilerHead, TheFirstNodeIsReadFromTheFirstBytesAlone) {
  struct Case {
    const char* what;
    QByteArray head;
    bool tree;
    QString name;
  };
  const Case cases[] = {
      {"XML, unnamed", TreeBytes({}, false).left(4096), true, {}},
      {"XML, named", TreeBytes(QStringLiteral("Project [1]"), false).left(4096), true, QStringLiteral("Project [1]")},
      {"binary, unnamed", TreeBytes({}, true).left(4096), true, {}},
      {"binary, named", TreeBytes(QStringLiteral("Project"), true).left(4096), true, QStringLiteral("Project")},
      {"binary, its first 512 bytes", TreeBytes({}, true).left(512), true, {}},
      {"8-bit XML, a comment first", "<?xml version=\"1.0\" encoding=\"ISO8859-1\" ?>\r\n<!-- kept -->\r\n<NODE>", true, {}},
      {"UTF-16 XML", Utf16WithMark("<?xml version=\"1.0\"?>\r\n<NODE Comment=\"a &quot;Name&quot;\">"), true, {}},
      {"UTF-16BE XML, cut inside a character", Utf16BigEndianWithMark("<?xml version=\"1.0\"?>\r\n<NODE>\r\n  <A>").chopped(1),
       true, {}},
      {"UTF-8 XML with a byte order mark", "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<NODE Name='Projects'>", true,
       QStringLiteral("Projects")},
      {"XML with a document type, a comment holding \">\" and an instruction",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE NODE [<!ELEMENT NODE ANY>]>\n<!-- a > b -->\n<?pi c > d?>\n"
       "<NODE Comment='x > y'>",
       true, {}},
      {"XML without a declaration", "\r\n<NODE>", true, {}},
      {"XML, a bare element", "<?xml version=\"1.0\"?>\n<Projects>", true, QStringLiteral("Projects")},
      {"an SVG picture", "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>", true,
       QStringLiteral("svg")},
      {"XML cut inside its first tag", "<?xml version=\"1.0\"?>\n<NODE Name=\"Pro", false, {}},
      {"XML with text before its first element", "<?xml version=\"1.0\"?>\ntext<NODE>", false, {}},
      {"a zlib stream of other bytes", Deflate({{QByteArray("no tree, only bytes"), 100}}), false, {}},
      {"a zlib stream cut in its header", Deflate({{QByteArray("x"), 1}}).left(1), false, {}},
      {"a PNG picture", QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(100, 'p'), false, {}},
      {"zeros", QByteArray(4096, '\0'), false, {}},
      {"nothing", QByteArray(), false, {}},
  };
  for (const Case& c : cases) {
    const TTreeHead head = ReadTreeHead(c.head);
    EXPECT_EQ(head.tree, c.tree) << c.what;
    EXPECT_EQ(head.name, c.name) << c.what;
  }
}
