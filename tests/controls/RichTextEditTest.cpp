// The rich text editor takes pasted and dropped rich text without reading a file the text names: each form that
// names a file is given with a FIFO there, which keeps a reader waiting until the watch opens it to write (and
// counts the reader). Rich text deeper or larger than the editor takes at once goes in as plain text, and a plain
// text too long is refused; what the bounds let in, at each bound and one past it.

#include "controls/TextBounds.h"
#include "controls/OutsideText.h"
#include "controls/RichTextEdit.h"
#include "support/PngDataUrl.h"

#include "support/DocumentFormatting.h"
#include "support/FifoWatch.h"
#include "support/LineShapes.h"
#include "support/Pasting.h"
#include "support/Wait.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDropEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>
#include <cmath>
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
  return PngDataUrl(FilledImage(3, 2));
}

QString Repeated(const QString& Text, int Times) {
  QString all;
  all.reserve(Text.size() * Times);
  for (int i = 0; i < Times; ++i)
    all += Text;
  return all;
}

// Data that counts how often its content is read.
class TCountingMimeData : public QMimeData {
public:
  mutable int reads = 0;

protected:
  QVariant retrieveData(const QString& MimeType, QMetaType Type) const override {
    ++reads;
    return QMimeData::retrieveData(MimeType, Type);
  }
};

// A PNG of one colour that needs 4 MB more than MaxDataImageMegabytes to hold (as 32-bit pixels), as a data: URL.
QString LargeDataUrlPng() {
  const int side = int(std::sqrt((MaxDataImageMegabytes + 4) * 1024.0 * 1024.0 / 4)) + 1;
  return PngDataUrl(FilledImage(side, side, QImage::Format_RGB32));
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

  // The data goes in through the clipboard and the editor's paste, once it is built.
  void Paste(QMimeData* Data) {
    StartPaste(Data);
    WaitBuilt();
  }
  // The paste, its rich text still being built.
  void StartPaste(QMimeData* Data) {
    QApplication::clipboard()->setMimeData(Data);
    editor->paste();
  }
  void WaitBuilt() { ASSERT_TRUE(WaitUntil([this] { return !editor->PastePending(); })); }
  // The data is dragged into the middle of the editor and dropped there, and goes in once it is built.
  void Drop(QMimeData* Data) {
    DropOnly(Data);
    WaitBuilt();
  }
  void DropOnly(QMimeData* Data) { DropInMiddle(*editor, Data); }
  // The editor laid out and drawn, as the screen shows it.
  void Draw() { editor->grab(); }
  // Data of Format, with Plain as its plain text where that is not null, pasted at the caret or dropped, and the
  // editor drawn: the messages of the refusals the editor told.
  QStringList PutIn(const char* Format, const QString& Data, const QString& Plain, bool Dropped) {
    auto* data = new QMimeData;
    data->setData(QLatin1String(Format), Data.toUtf8());
    if (!Plain.isNull())
      data->setText(Plain);
    const QSignalSpy refused(editor.get(), &TRichTextEdit::PasteRefused);
    if (Dropped)
      Drop(data);
    else
      Paste(data);
    Draw();
    return Refusals(refused);
  }

  // What a paste becomes depends on its bounds alone, not on how fast a busy machine builds it.
  TOutsideBudgetWaiver waiver;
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

// Pasted and dropped each way: the text at the caret before the data goes in (a drop goes where it is dropped, so
// the editor is empty there).
struct TWay {
  const char* how;
  QString before;
};
const TWay Ways[] = {{"pasted", QStringLiteral("Before ")}, {"dropped", QString()}};

// Rich text deeper or larger than the editor takes at once goes in as its plain text, without its formatting: the
// data's own plain text, else the text of its rich form.
TEST_F(RichTextEditTest, RichTextBeyondTheBoundsGoesInAsItsPlainText) {
  const QString tableOpen = QStringLiteral("<table border=\"1\"><tr><td>");
  const QString tableClose = QStringLiteral("</td></tr></table>");
  const QString tables3000 = Repeated(tableOpen, 3000) + "deep" + Repeated(tableClose, 3000);
  const QString words = Repeated(QStringLiteral("<b>bold</b> <i>italic</i> "), 12000);
  const QString page =
      QStringLiteral(
          "<html><head><title>Title</title><style>p { color: red }</style></head><body><p>One &amp; <b>two</b></p>"
          "<table><tr><td>a<td>b</table>line<br>break &#x263A;%1deep</body></html>")
          .arg(Repeated(QStringLiteral("<div>"), 100));
  const QString markdown = Repeated(QStringLiteral("**a** *b* "), 1500);
  const QString markdownParagraphs = Repeated(Repeated(QStringLiteral("**a** *b* "), 30) + "\n\n", 100);
  QString rules;
  for (int i = 0; i < 1000; ++i)
    rules += QStringLiteral(".c%1 p span { color: red }\n").arg(i);
  const QString styled =
      "<style>" + rules + "</style>" + Repeated(QStringLiteral("<p><span><b>a</b></span></p>"), 1000);
  struct Case {
    const char* what;
    const char* format;
    QString data;
    QString plain;  // the data's plain text; none when null
    QString shown;  // what goes in
  } cases[] = {
      {"3,000 nested tables", "text/html", tables3000, "deep", "deep"},
      {"20 nested tables", "text/html", Repeated(tableOpen, 20) + "deep" + Repeated(tableClose, 20), "deep", "deep"},
      {"5,000 nested lists", "text/html",
       Repeated(QStringLiteral("<ul><li>"), 5000) + "deep" + Repeated(QStringLiteral("</li></ul>"), 5000), "deep",
       "deep"},
      {"6,000 bold words", "text/html", Repeated(QStringLiteral("<b>w</b> "), 6000),
       Repeated(QStringLiteral("w "), 6000), Repeated(QStringLiteral("w "), 6000)},
      {"300 KB of bold and italic words", "text/html", words, Repeated(QStringLiteral("bold italic "), 12000),
       Repeated(QStringLiteral("bold italic "), 12000)},
      {"Qt's own rich text of 3,000 nested tables", "application/x-qrichtext", tables3000, "deep", "deep"},
      {"3,000 nested tables without a plain text", "text/html", tables3000, QString(), "deep"},
      {"a page 100 elements deep without a plain text", "text/html", page, QString(),
       QStringLiteral("One & two\na\tb\nline\nbreak \u263A\ndeep")},
      {"1,000 style sheet rules over 3,000 elements", "text/html", styled, "styled", "styled"},
      {"Markdown of 3,000 runs in one paragraph, without a plain text", "text/markdown", markdown, QString(), markdown},
      {"Markdown of 6,000 runs in 100 paragraphs, without a plain text", "text/markdown", markdownParagraphs, QString(),
       markdownParagraphs},
  };
  for (const Case& c : cases)
    for (const TWay& way : Ways) {
      SCOPED_TRACE(std::string(c.what) + ", " + way.how);
      editor->setPlainText(way.before);
      editor->moveCursor(QTextCursor::End);
      const QStringList refused = PutIn(c.format, c.data, c.plain, way.before.isEmpty());
      EXPECT_EQ(editor->toPlainText(), way.before + c.shown);
      EXPECT_EQ(Formatting(*editor->document()), QStringList());
      EXPECT_EQ(refused.size(), 0);
    }
}

// A plain text too long to go in promptly (itself, or that of rich text too large) is refused: the text and its
// selection stay as they were, nothing is left to undo, and the editor says why. One just within the bound goes in.
TEST_F(RichTextEditTest, APlainTextTooLongIsRefusedAndChangesNothing) {
  const QString words = Repeated(QStringLiteral("<b>word</b> <i>word</i> "), 600000);  // 14 MB
  const QString wordsText = Repeated(QStringLiteral("word word "), 600000);
  const QString line = QStringLiteral("A line of plain text of fifty characters, it is.\n");
  const QString longest =
      Repeated(line, int(MaxPastedTextLength / line.size())) + QString(MaxPastedTextLength % line.size(), u'x');
  struct Case {
    const char* what;
    const char* format;
    QString data;
    QString plain;
    bool refused;
  } cases[] = {
      {"a plain text one character too long", "text/plain", longest + "x", QString(), true},
      {"100,000 characters without a space", "text/plain", QString(100000, u'w'), QString(), true},
      {"a paragraph of 40 runs of 5,000 characters without a space", "text/html",
       "<p>" + Repeated(QString(5000, u'w') + " ", 40) + "</p>", Repeated(QString(5000, u'w') + " ", 40), true},
      {"14 MB of bold and italic words", "text/html", words, wordsText, true},
      {"14 MB of bold and italic words without a plain text", "text/html", words, QString(), true},
      {"the longest plain text that goes in", "text/plain", longest, QString(), false},
  };
  for (const Case& c : cases)
    for (const TWay& way : Ways) {
      SCOPED_TRACE(std::string(c.what) + ", " + way.how);
      editor->setPlainText(QStringLiteral("Before"));
      if (!way.before.isEmpty())
        editor->selectAll();
      const QStringList refused = PutIn(c.format, c.data, c.plain, way.before.isEmpty());
      if (c.refused) {
        EXPECT_EQ(editor->toPlainText(), "Before");
        EXPECT_EQ(editor->textCursor().selectedText(), way.before.isEmpty() ? QString() : QStringLiteral("Before"));
        EXPECT_FALSE(editor->document()->isUndoAvailable());
        EXPECT_EQ(refused.size(), 1);
        for (const QString& message : refused)
          EXPECT_TRUE(message.contains(QStringLiteral("too long"))) << message.toStdString();
      } else {
        EXPECT_EQ(editor->toPlainText().size(), MaxPastedTextLength + (way.before.isEmpty() ? 6 : 0));
        EXPECT_EQ(refused.size(), 0);
      }
    }
}

// Rich text as programs give it, within the bounds, keeps its formatting: also when it leaves out the ends that
// HTML lets it leave out, when it has tags in a comment and in a quoted attribute, and in a long paragraph of CJK
// characters, which has a place to break between each two.
TEST_F(RichTextEditTest, RichTextWithinTheBoundsKeepsItsFormatting) {
  const QStringList allFour{"bold", "italic", "list", "table"};
  const QString nested = QStringLiteral(
      "<table border=\"1\"><tr><td><b>Name</b></td><td><table><tr><td><i>inner</i></td><td><table><tr><td>"
      "<ul><li>one<ul><li>two<ol><li>three</li></ol></li></ul></li></ul></td></tr></table></td></tr></table>"
      "</td></tr></table>");
  const QString hidden =
      QStringLiteral(
          "<html><head><style>td { color: red }</style></head><body><!--%1--><p title=\"%2\">"
          "<b>kept</b></p></body></html>")
          .arg(Repeated(QStringLiteral("<table><tr><td>"), 100), Repeated(QStringLiteral("<table>"), 100));
  struct Case {
    const char* what;
    const char* format;
    QString data;
    QStringList formatting;
    QString text;  // in what goes in
  } cases[] = {
      {"tables three deep with nested lists", "text/html", nested, allFour, "three"},
      {"a list of 2,000 entries whose ends are left out", "text/html",
       "<ul>" + Repeated(QStringLiteral("<li>entry"), 2000) + "</ul>", {"list"}, "entry"},
      {"a table of 500 rows whose rows' and cells' ends are left out", "text/html",
       "<table>" + Repeated(QStringLiteral("<tr><td><b>a</b><td><i>b</i>"), 500) + "</table>",
       {"bold", "italic", "table"}, "b"},
      {"tags in a comment and in a quoted attribute, with a style sheet", "text/html", hidden, {"bold"}, "kept"},
      {"1,500 formatted paragraphs", "text/html",
       Repeated(QStringLiteral("<p>Some <b>bold</b> and <i>italic</i> words.</p>"), 1500), {"bold", "italic"},
       "words"},
      {"Markdown", "text/markdown", QStringLiteral("Some **bold** and *italic*\n\n- one\n- two\n"),
       {"bold", "italic", "list"}, "two"},
      {"a paragraph of 30,000 CJK characters (a place to break between each two)", "text/html",
       "<p><b>" + QString(30000, QChar(0x65E5)) + "</b></p>", {"bold"}, QString(2, QChar(0x65E5))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    editor->clear();
    PutIn(c.format, c.data, QString(), false);
    EXPECT_EQ(Formatting(*editor->document()), c.formatting);
    EXPECT_TRUE(editor->toPlainText().contains(c.text)) << editor->toPlainText().left(200).toStdString();
  }
}

// Rich text is built on a worker while the user goes on working; it then goes in where the caret was when it was
// pasted, as one step to undo, wherever the user typed meanwhile. It is dropped when the editor's whole text is
// replaced first (another client shown), and a later paste goes in instead of it.
TEST_F(RichTextEditTest, APasteBeingBuiltGoesInWhereItWasPastedOrIsDropped) {
  const auto rich = [] {
    auto* data = new QMimeData;
    data->setHtml(QStringLiteral("<b>bold</b>"));
    return data;
  };
  struct Case {
    const char* what;
    std::function<void(TRichTextEdit&)> meanwhile;  // done while the paste is built
    QString text;                                     // the text once the paste has gone in or been dropped
    QStringList formatting;
  } cases[] = {
      {"nothing", [](TRichTextEdit&) {}, "Before boldafter", {"bold"}},
      {"typed before the caret and after it",
       [](TRichTextEdit& e) {
         QTextCursor typing(e.document());
         typing.insertText(QStringLiteral("Typed. "));
         typing.movePosition(QTextCursor::End);
         typing.insertText(QStringLiteral(" More."));
       },
       "Typed. Before boldafter More.", {"bold"}},
      {"the caret moved elsewhere", [](TRichTextEdit& e) { e.moveCursor(QTextCursor::End); }, "Before boldafter",
       {"bold"}},
      {"setPlainText", [](TRichTextEdit& e) { e.setPlainText(QStringLiteral("Other client")); }, "Other client", {}},
      {"setHtml", [](TRichTextEdit& e) { e.setHtml(QStringLiteral("<i>Other client</i>")); }, "Other client",
       {"italic"}},
      {"clear", [](TRichTextEdit& e) { e.clear(); }, "", {}},
      {"the document's own setHtml", [](TRichTextEdit& e) { e.document()->setHtml(QStringLiteral("Other")); }, "Other",
       {}},
      {"another document", [](TRichTextEdit& e) { e.setDocument(new QTextDocument(QStringLiteral("Other"), &e)); },
       "Other", {}},
      {"a later plain paste",
       [](TRichTextEdit& e) {
         auto* data = new QMimeData;
         data->setText(QStringLiteral("plain "));
         QApplication::clipboard()->setMimeData(data);
         e.paste();
       },
       "Before plain after", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    editor->setCurrentCharFormat({});
    editor->setPlainText(QStringLiteral("Before after"));
    QTextCursor caret(editor->document());
    caret.setPosition(7);
    editor->setTextCursor(caret);
    StartPaste(rich());
    ASSERT_TRUE(editor->PastePending());
    c.meanwhile(*editor);
    WaitBuilt();
    // A result that would still come has come.
    ASSERT_TRUE(WaitUntil([] { return OutsideWorkRunning() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(editor->toPlainText(), c.text);
    EXPECT_EQ(Formatting(*editor->document()), c.formatting);
  }

  // The paste is one step to undo, after the typing of the user.
  editor->setPlainText(QStringLiteral("Before after"));
  QTextCursor caret(editor->document());
  caret.setPosition(7);
  editor->setTextCursor(caret);
  StartPaste(rich());
  QTextCursor(editor->document()).insertText(QStringLiteral("Typed. "));
  WaitBuilt();
  EXPECT_EQ(editor->toPlainText(), "Typed. Before boldafter");
  editor->undo();
  EXPECT_EQ(editor->toPlainText(), "Typed. Before after");

  // An editor that goes while its paste is built takes nothing with it.
  StartPaste(rich());
  editor.reset();
  ASSERT_TRUE(WaitUntil([] { return OutsideWorkRunning() == 0; }));
  QCoreApplication::processEvents();
}

// A drag asks the editor at every move whether it takes the data; the answer comes from the formats the data has,
// without reading it (from another program, each read fetches all of it again). The drop reads it.
TEST_F(RichTextEditTest, ADragIsTakenOnItsFormatsWithoutReadingItsData) {
  const std::unique_ptr<TCountingMimeData> data(new TCountingMimeData);
  data->setText(QStringLiteral("dragged"));
  data->setHtml(QStringLiteral("<b>dragged</b>"));
  data->reads = 0;
  const QPoint at = editor->viewport()->rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(editor->viewport(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  for (int step = 1; step <= 5; ++step) {
    QDragMoveEvent move(at + QPoint(step, step), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(editor->viewport(), &move);
    EXPECT_TRUE(move.isAccepted());
  }
  EXPECT_EQ(data->reads, 0);
  QDropEvent drop(QPointF(at), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(editor->viewport(), &drop);
  EXPECT_GT(data->reads, 0);
  WaitBuilt();
  EXPECT_EQ(editor->toPlainText(), "dragged");
  EXPECT_EQ(Formatting(*editor->document()), QStringList{"bold"});
}

// An editor that keeps no images takes none in, not even one the text carries; the rest keeps its formatting.
TEST_F(RichTextEditTest, AnEditorThatKeepsNoImagesTakesNoneIn) {
  editor->SetKeepsImages(false);
  auto* data = new QMimeData;
  data->setHtml(QStringLiteral("<b>one</b><img src=\"%1\"><i>two</i>").arg(DataUrlPng()));
  Paste(data);
  Draw();
  EXPECT_EQ(Images(*editor->document()), QStringList());
  EXPECT_EQ(editor->toPlainText(), "onetwo");
  EXPECT_EQ(Formatting(*editor->document()), (QStringList{"bold", "italic"}));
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
      {"an image that needs more than MaxDataImageMegabytes", LargeDataUrlPng(), none},
      {"no comma", QStringLiteral("data:image/png"), none},
      {"a file", QUrl::fromLocalFile(QStringLiteral("/tmp/image.png")).toString(), none},
      {"an address", QStringLiteral("https://example.com/image.png"), none},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DataUrlImage(QUrl(c.url)).size(), c.size) << c.what;
}

// What outside text becomes at each bound and one past it: HTML goes in as it is up to the bound and past it as its
// plain text (refused where that is past the bounds of plain text); Markdown goes in as it is up to the bound; a
// plain text goes in up to the bound and is refused past it, with the reason.
TEST(RichTextBounds, TextAtEachBoundGoesInAndOnePastItDoesNot) {
  const QString words = Repeated(QStringLiteral("w "), int(MaxPastedTextLength));
  // HTML of exactly Length characters: a paragraph of words and a comment.
  const auto paragraph = [](qsizetype Length) {
    return "<p>w w w</p><!--" + QString(Length - 19, u'-') + "-->";
  };
  // Length characters of words in cells of three tables: the tables' elements (a table, its body, a row and a cell
  // each) weigh 4 characters each, doubled in each table around them, 196 in all; the words 8 each.
  const auto inTables = [&words](qsizetype Length) {
    return Repeated(QStringLiteral("<table><tr><td>"), 3) + words.left(Length);
  };
  QString rules;
  for (int i = 0; i < 1000; ++i)
    rules += QStringLiteral(".c%1{}").arg(i);
  // A style sheet of 1,000 rules, and Count elements after its own.
  const auto styled = [&rules](int Count) { return "<style>" + rules + "</style>" + Repeated("<b>x</b>", Count); };
  // Count elements of two levels after a style sheet of 1,000 rules of one step: each weighs 1 + 2.
  const auto styledDeep = [&rules](int Count) {
    return "<style>" + rules + "</style>" + Repeated("<i><b>x</b></i>", Count);
  };
  // 250 rules of 10 steps, each weighing four of one step.
  QString steppedRules;
  for (int i = 0; i < 250; ++i)
    steppedRules += QStringLiteral("div.c%1%2 {}").arg(i).arg(Repeated(QStringLiteral(" span"), 9));
  const auto styledStepped = [&steppedRules](int Count) {
    return "<style>" + steppedRules + "</style>" + Repeated("<b>x</b>", Count);
  };
  // The longest run of characters without a place to break that a paragraph of its own may have.
  const int run = int(std::sqrt(double(MaxPastedParagraphWork)));
  // Runs of Length characters without a place to break as the text layout sees them: words joined by a no-break
  // space, or CJK commas (no break before punctuation that closes).
  const auto joined = [](QChar Joiner, int Length) {
    return Repeated(QStringLiteral("abcd") + Joiner, Length / 5 + 1).left(Length);
  };
  const struct {
    const char* what;
    std::function<QString(int)> make;
  } unbreakable[] = {
      {"words joined by U+00A0", [&](int Length) { return joined(QChar(0x00A0), Length); }},
      {"words joined by U+2007", [&](int Length) { return joined(QChar(0x2007), Length); }},
      {"words joined by U+202F", [&](int Length) { return joined(QChar(0x202F), Length); }},
      {"CJK commas U+3001", [](int Length) { return QString(Length, QChar(0x3001)); }},
  };
  struct Case {
    const char* bound;
    QString within, past;  // at the bound, and one past it
    TBoundedText::TForm pastForm;
    QString pastText;  // the start of the plain text that goes in past it
  } html[] = {
      {"MaxPastedHtmlLength", paragraph(MaxPastedHtmlLength), paragraph(MaxPastedHtmlLength + 1),
       TBoundedText::Plain, "w w"},
      {"MaxPastedElements", Repeated("<b>w</b> ", MaxPastedElements), Repeated("<b>w</b> ", MaxPastedElements + 1),
       TBoundedText::Plain, "w w"},
      {"MaxPastedNesting", Repeated("<span>", MaxPastedNesting) + "deep",
       Repeated("<span>", MaxPastedNesting + 1) + "deep", TBoundedText::Plain, "deep"},
      {"MaxPastedTableNesting", Repeated("<table><tr><td>", MaxPastedTableNesting) + "deep",
       Repeated("<table><tr><td>", MaxPastedTableNesting + 1) + "deep", TBoundedText::Plain, "deep"},
      {"MaxPastedTableWeight", inTables((MaxPastedTableWeight - 196) / 8),
       inTables((MaxPastedTableWeight - 196) / 8 + 1), TBoundedText::Plain, "w w"},
      {"MaxPastedStyleWork", styled(int(MaxPastedStyleWork / 1000) - 1), styled(int(MaxPastedStyleWork / 1000)),
       TBoundedText::Plain, "xxx"},
      {"MaxPastedStyleWork, elements two deep", styledDeep(int(MaxPastedStyleWork / 1000 - 1) / 3),
       styledDeep(int(MaxPastedStyleWork / 1000 - 1) / 3 + 1), TBoundedText::Plain, "xxx"},
      {"MaxPastedStyleWork, rules of 10 steps", styledStepped(int(MaxPastedStyleWork / 1000) - 1),
       styledStepped(int(MaxPastedStyleWork / 1000)), TBoundedText::Plain, "xxx"},
      {"MaxPastedParagraphWork", "<p>" + QString(run, u'w'), "<p>" + QString(run + 1, u'w'), TBoundedText::Refused,
       QString()},
  };
  for (const Case& c : html) {
    SCOPED_TRACE(c.bound);
    EXPECT_EQ(BoundedHtml(c.within).Form, TBoundedText::Rich);
    const TBoundedText past = BoundedHtml(c.past);
    EXPECT_EQ(past.Form, c.pastForm);
    EXPECT_TRUE(past.Text.startsWith(c.pastText)) << past.Text.left(100).toStdString();
  }
  for (const auto& u : unbreakable) {
    SCOPED_TRACE(std::string("MaxPastedParagraphWork, ") + u.what);
    EXPECT_EQ(BoundedHtml("<p>" + u.make(run)).Form, TBoundedText::Rich);
    EXPECT_NE(BoundedHtml("<p>" + u.make(run + 1)).Form, TBoundedText::Rich);
    EXPECT_EQ(BoundedPlainText(u.make(run)).Form, TBoundedText::Plain);
    EXPECT_EQ(BoundedPlainText(u.make(run + 1)).Form, TBoundedText::Refused);
  }
  EXPECT_EQ(BoundedHtml(Repeated("<b>w</b> ", MaxPastedElements + 1), {}, QStringLiteral("own")).Text, "own")
      << "the data's own plain text comes before that of its HTML";
  // Shapes found to hold the editor for seconds or minutes, each within the bounds as they once were counted: a style
  // sheet of rules of 40 steps over runs of spans 62 deep (121 KB; 400 rules times 2,480 elements), and paragraphs
  // without a place to break that the text layout sees.
  QString fortySteps;
  for (int i = 0; i < 400; ++i)
    fortySteps += "div.z" + Repeated(QStringLiteral(" span"), 39) + " { color: red }\n";
  const QString spans = Repeated(Repeated(QStringLiteral("<span>x"), 62) + Repeated(QStringLiteral("</span>"), 62), 40);
  EXPECT_NE(BoundedHtml("<style>" + fortySteps + "</style>" + spans).Form, TBoundedText::Rich);
  EXPECT_EQ(BoundedPlainText(Repeated(QStringLiteral("abcd\u00A0"), 52000)).Form, TBoundedText::Refused);
  EXPECT_EQ(BoundedHtml("<p>" + Repeated(QStringLiteral("abcd\u00A0"), 52000) + "</p>").Form, TBoundedText::Refused)
      << "the plain text of HTML keeps its no-break spaces";
  EXPECT_EQ(BoundedHtml("<p>" + QString(260000, QChar(0x3001)) + "</p>").Form, TBoundedText::Refused);
  EXPECT_EQ(BoundedPlainText(QString(260000, QChar(0x3001))).Form, TBoundedText::Refused);

  const QString markdown = Repeated(QStringLiteral("a "), int(MaxPastedMarkdownLength / 2));
  const QString marks = Repeated(QStringLiteral("_a_ "), MaxPastedMarkdownMarks / 2);
  const QString paragraphs = Repeated(Repeated(QStringLiteral("*a* "), 5) + "\n\n", MaxPastedElements / 10);
  for (const Case& c : {Case{"MaxPastedMarkdownLength", markdown, markdown + "a", {}, {}},
                        Case{"MaxPastedMarkdownMarks", marks, marks + "_", {}, {}},
                        Case{"MaxPastedElements of Markdown", paragraphs, paragraphs + "*", {}, {}}}) {
    SCOPED_TRACE(c.bound);
    EXPECT_TRUE(MarkdownWithinBounds(c.within));
    EXPECT_FALSE(MarkdownWithinBounds(c.past));
  }

  const QString line = QStringLiteral("A line of plain text of fifty characters, it is.\n");
  const QString longest =
      Repeated(line, int(MaxPastedTextLength / line.size())) + QString(MaxPastedTextLength % line.size(), u'x');
  // A paragraph of runs of 1,000 characters as long as MaxPastedParagraphWork lets it be.
  const int runCount = int(MaxPastedParagraphWork / 1000 / 1001);
  const QString runs = Repeated(QString(1000, u'w') + u' ', runCount) +
                       QString(MaxPastedParagraphWork / 1000 - runCount * 1001, u'w');
  const struct {
    const char* bound;
    QString within, past;
    const char* refusal;
  } plain[] = {
      {"MaxPastedTextLength", longest, longest + "x", "The text is too long to go in here"},
      {"MaxPastedTextLines", QString(MaxPastedTextLines, u'\n'), QString(MaxPastedTextLines + 1, u'\n'),
       "The text has too many lines to go in here"},
      // A final line break opens no line that holds text: lines as wc -l counts them.
      {"MaxPastedTextLines, each line ended by a line break", Repeated(QStringLiteral("06:00 INFO 0000001\n"),
       int(MaxPastedTextLines)), Repeated(QStringLiteral("06:00 INFO 0000001\n"), int(MaxPastedTextLines) + 1),
       "The text has too many lines to go in here"},
      {"MaxPastedTextLines, in carriage returns and line feeds", Repeated(QStringLiteral("line\r\n"),
       int(MaxPastedTextLines)), Repeated(QStringLiteral("line\r\n"), int(MaxPastedTextLines) - 1) + "line\r\nline",
       "The text has too many lines to go in here"},
      {"MaxPastedParagraphWork, one run", QString(run, u'w'), QString(run + 1, u'w'), "A line of the text is too long"},
      {"MaxPastedParagraphWork, the longest paragraph", runs, runs + "w", "A line of the text is too long"},
  };
  for (const auto& c : plain) {
    SCOPED_TRACE(c.bound);
    const TBoundedText within = BoundedPlainText(c.within);
    EXPECT_EQ(within.Form, TBoundedText::Plain);
    EXPECT_EQ(within.Text, c.within);
    const TBoundedText past = BoundedPlainText(c.past);
    EXPECT_EQ(past.Form, TBoundedText::Refused);
    EXPECT_TRUE(past.Refusal.startsWith(QLatin1String(c.refusal))) << past.Refusal.toStdString();
  }
  EXPECT_EQ(PlainTextOfHtml("<p>" + QString(8 * 1024 * 1024, u'w') + "</p>", MaxPastedTextLength).size(),
            MaxPastedTextLength + 1)
      << "the reading stops within a text once it is longer than the most asked for";
}

// The bounds count the lines a text becomes, HTML's in the tree a browser reads (each block and <br>, each line
// break of preformatted text) and in its plain text past the bounds of its reading: at the bound it goes in whole,
// as it is or as its plain text; past it, it is refused, never cut at the bound of its characters.
class RichTextBoundsLines : public ::testing::TestWithParam<TLineRow> {};

TEST_P(RichTextBoundsLines, TheLinesATextBecomesAreCounted) {
  const TLineRow& row = GetParam();
  const QString text = row.Text();
  const TBoundedText bounded = row.shape->html ? BoundedHtml(text) : BoundedPlainText(text);
  if (!row.within) {
    EXPECT_EQ(bounded.Form, TBoundedText::Refused) << bounded.Text.left(100).toStdString();
    EXPECT_TRUE(bounded.Refusal.contains("too long") || bounded.Refusal.contains("too many lines"))
        << bounded.Refusal.toStdString();
    return;
  }
  ASSERT_NE(bounded.Form, TBoundedText::Refused) << bounded.Refusal.toStdString();
  if (row.shape->html && HtmlMayBeRead(text)) {
    EXPECT_EQ(bounded.Form, TBoundedText::Rich) << "the tree read counts the lines of its text as they are";
  }
  if (bounded.Form == TBoundedText::Rich)
    return;
  EXPECT_TRUE(bounded.Text.startsWith("First")) << bounded.Text.left(100).toStdString();
  EXPECT_TRUE(bounded.Text.endsWith("Second")) << bounded.Text.right(100).toStdString();
  QTextDocument document;
  document.setPlainText(bounded.Text);
  EXPECT_EQ(LinesShown(document.toPlainText()), row.lines);
}

INSTANTIATE_TEST_SUITE_P(EachShape, RichTextBoundsLines, ::testing::ValuesIn(LineRows()), TRowNames());
