// The rich text editor takes pasted and dropped rich text without reading a file the text names: each form that
// names a file is given with a FIFO there, which keeps a reader waiting until the watch opens it to write (and
// counts the reader).

#include "controls/RichTextEdit.h"

#include "support/FifoWatch.h"
#include "support/Wait.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

const QString Pasted = QStringLiteral("Plain bold text");

// The images of the document: each image character's name.
QStringList Images(const QTextDocument& Document) {
  QStringList names;
  for (QTextBlock block = Document.begin(); block.isValid(); block = block.next())
    for (auto it = block.begin(); !it.atEnd(); ++it)
      if (it.fragment().charFormat().isImageFormat())
        names << it.fragment().charFormat().toImageFormat().name();
  return names;
}

// The weight of the character at Position.
int WeightAt(const QTextDocument& Document, int Position) {
  QTextCursor cursor(const_cast<QTextDocument*>(&Document));
  cursor.setPosition(Position + 1);
  return cursor.charFormat().fontWeight();
}

// A PNG of 3 x 2 red pixels as a data: URL.
QString DataUrlPng() {
  QImage image(3, 2, QImage::Format_ARGB32);
  image.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

class RichTextEditTest : public ::testing::Test {
protected:
  void SetUp() override {
    editor = std::make_unique<TRichTextEdit>();
    editor->resize(400, 300);
    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get(), WaitDeadlineMs));
  }
  void TearDown() override {
    editor.reset();
    QApplication::clipboard()->clear();
  }

  // The data goes in through the clipboard and the editor's paste.
  void Paste(QMimeData* Data) {
    QApplication::clipboard()->setMimeData(Data);
    editor->paste();
  }
  // The data is dragged into the middle of the editor and dropped there.
  void Drop(QMimeData* Data) {
    const std::unique_ptr<QMimeData> owned(Data);
    const QPoint at = editor->viewport()->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(editor->viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted()) << "the editor takes the drag";
    QDropEvent drop(QPointF(at), Qt::CopyAction, Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(editor->viewport(), &drop);
  }
  // The editor laid out and drawn, as the screen shows it.
  void Draw() { editor->grab(); }

  std::unique_ptr<TRichTextEdit> editor;
};

}  // namespace

// Every form in which pasted or dropped rich text names a file: the text arrives with its formatting, the images
// it does not carry are left out, and neither the paste nor the drawing reads the file.
TEST_F(RichTextEditTest, OutsideRichTextArrivesWithoutReadingAFileItNames) {
  TFifoWatch fifo;
  ASSERT_TRUE(fifo.Made());
  const QString path = fifo.Path();
  const QString fileUrl = QUrl::fromLocalFile(path).toString();
  const QString body = QStringLiteral("Plain <b>bold</b> text");
  struct Form {
    const char* what;
    const char* format;
    QString data;
  } forms[] = {
      {"an image by its path", "text/html", QStringLiteral("<p>%1<img src=\"%2\"></p>").arg(body, path)},
      {"an image by a file URL", "text/html", QStringLiteral("<p>%1<img src=\"%2\"></p>").arg(body, fileUrl)},
      {"an image of a given size", "text/html",
       QStringLiteral("<p>%1<img src=\"%2\" width=\"20\" height=\"20\"></p>").arg(body, path)},
      {"a floating image", "text/html",
       QStringLiteral("<p><img style=\"float: left\" src=\"%2\">%1</p>").arg(body, path)},
      {"an image in a table", "text/html",
       QStringLiteral("<p>%1</p><table><tr><td><img src=\"%2\"></td></tr></table>").arg(body, path)},
      {"a background image", "text/html",
       QStringLiteral("<p style=\"background-image: url(%2)\">%1</p>").arg(body, path)},
      {"a table's background", "text/html",
       QStringLiteral("<p>%1</p><table background=\"%2\"><tr><td>cell</td></tr></table>").arg(body, path)},
      {"a style sheet", "text/html",
       QStringLiteral("<html><head><link rel=\"stylesheet\" href=\"%2\"></head><body><p>%1</p></body></html>")
           .arg(body, path)},
      {"an imported style sheet", "text/html",
       QStringLiteral("<style>@import url(%2);</style><p>%1</p>").arg(body, path)},
      {"Qt's own rich text", "application/x-qrichtext",
       QStringLiteral("<p>%1<img src=\"%2\"></p>").arg(body, path)},
      {"Markdown", "text/markdown", QStringLiteral("Plain **bold** text ![image](%1)").arg(path)},
  };
  const std::pair<const char*, std::function<void(QMimeData*)>> ways[] = {
      {"pasted", [this](QMimeData* data) { Paste(data); }},
      {"dropped", [this](QMimeData* data) { Drop(data); }},
  };
  for (const Form& form : forms)
    for (const auto& [how, put] : ways) {
      SCOPED_TRACE(std::string(form.what) + ", " + how);
      editor->clear();
      const int opened = fifo.Opened();
      auto* data = new QMimeData;
      data->setData(QLatin1String(form.format), form.data.toUtf8());
      data->setText(Pasted);
      put(data);
      Draw();
      const QTextDocument& document = *editor->document();
      const QString text = document.toPlainText();
      const qsizetype start = text.indexOf(Pasted);
      ASSERT_GE(start, 0) << text.toStdString();
      EXPECT_EQ(WeightAt(document, int(start + 6)), QFont::Bold) << "\"bold\" keeps its formatting";
      EXPECT_EQ(WeightAt(document, int(start)), QFont::Normal);
      EXPECT_EQ(Images(document), QStringList()) << "the image the data does not carry is left out";
      EXPECT_FALSE(text.contains(QChar::ObjectReplacementCharacter));
      EXPECT_EQ(fifo.Opened(), opened) << "no file the text names is read";
    }
}

// An image the pasted text carries as a data: URL stays and shows its pixels; one named by a file beside it is
// left out; undo takes back the whole paste in one step.
TEST_F(RichTextEditTest, AnImageThePastedTextCarriesStaysAndUndoTakesBackThePaste) {
  TFifoWatch fifo;
  ASSERT_TRUE(fifo.Made());
  editor->setPlainText(QStringLiteral("Before "));
  editor->moveCursor(QTextCursor::End);
  const QString carried = DataUrlPng();
  auto* data = new QMimeData;
  data->setHtml(QStringLiteral("<b>one</b><img src=\"%1\"><img src=\"%2\"><i>two</i>").arg(fifo.Path(), carried));
  Paste(data);
  Draw();
  EXPECT_EQ(Images(*editor->document()), QStringList{carried});
  EXPECT_EQ(editor->toPlainText(), QStringLiteral("Before one") + QChar::ObjectReplacementCharacter + "two");
  const QImage shown = editor->document()->resource(QTextDocument::ImageResource, QUrl(carried)).value<QImage>();
  EXPECT_EQ(shown.size(), QSize(3, 2));
  EXPECT_EQ(shown.pixelColor(1, 1), QColor(Qt::red));
  EXPECT_EQ(fifo.Opened(), 0) << "no file the text names is read";

  editor->undo();
  EXPECT_EQ(editor->toPlainText(), "Before ");
  EXPECT_EQ(Images(*editor->document()), QStringList());
}

// Whatever a document asks for, nothing is read: an image gets a blank image of its own (none at all would make
// Qt's image handler read the file), anything else an empty text; only a data: URL's image is the data's.
TEST(RichTextResources, NothingIsReadForAResource) {
  const QImage image = UnreadResource(QTextDocument::ImageResource).value<QImage>();
  EXPECT_FALSE(image.isNull());
  EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
  for (int type : {int(QTextDocument::StyleSheetResource), int(QTextDocument::HtmlResource)}) {
    const QVariant text = UnreadResource(type);
    EXPECT_EQ(text.metaType(), QMetaType::fromType<QByteArray>()) << type;
    EXPECT_TRUE(text.toByteArray().isEmpty()) << type;
  }
  const QSize none(0, 0);  // the size of a null image
  struct Case {
    const char* what;
    QString url;
    QSize size;
  } cases[] = {
      {"a PNG in Base64", DataUrlPng(), QSize(3, 2)},
      {"a PNG in Base64, said in capitals",
       DataUrlPng().replace(QStringLiteral(";base64,"), QStringLiteral(";BASE64,")), QSize(3, 2)},
      {"data that is no image", QStringLiteral("data:image/png;base64,AAAA"), none},
      {"no comma", QStringLiteral("data:image/png"), none},
      {"a file", QUrl::fromLocalFile(QStringLiteral("/tmp/image.png")).toString(), none},
      {"an address", QStringLiteral("https://example.com/image.png"), none},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DataUrlImage(QUrl(c.url)).size(), c.size) << c.what;
}
