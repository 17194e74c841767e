#include "app/QuillonWebViews.h"
#include "cloud/MirelBrowseURL.h"
#include "controls/MirelTransparentButton.h"
#include "controls/OutsideText.h"
#include "controls/PlainText.h"
#include "support/DocumentFormatting.h"
#include "support/FifoWatch.h"
#include "support/LineShapes.h"
#include "support/PageShapes.h"
#include "support/StandInServer.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <gtest/gtest.h>
#include <mutex>

namespace {

TEST(WebViewLinks, LinkLinesOfTheNotesBecomeLinks) {
  struct Case {
    const char* notes;
    std::vector<std::pair<QString, QString>> links;
  };
  const std::vector<Case> cases = {
      {"[Wiki=https://wiki.example/a]\r\n[Board=https://board.example]", {{"Wiki", "https://wiki.example/a"},
                                                                          {"Board", "https://board.example"}}},
      {"[Search=https://s.example/?q=a=b]", {{"Search", "https://s.example/?q=a=b"}}},
      {"Wiki=https://no.bracket\n[no equals sign]\n[Open=https://open.example", {{"Open", "https://open.example"}}},
      {"[Site=https://site.example|ann:se=cret]", {{"Site", "https://site.example|ann:se=cret"}}},
      {"plain notes", {}},
      {"[A=https://a.example]\r[B=https://b.example]\n\n[C=https://c.example]\r\n",
       {{"A", "https://a.example"}, {"B", "https://b.example"}, {"C", "https://c.example"}}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<QString, QString>> got;
    for (const TNoteLink& l : ParseNoteLinks(c.notes))
      got.emplace_back(l.Caption, l.Link);
    EXPECT_EQ(got, c.links) << c.notes;
  }
  EXPECT_EQ(LinkAddress("https://site.example|ann:secret"), "https://site.example");
}

// Records the fetches and answers with a small page naming the address.
// Every fetch answers with Body of the content type Type, as they are when it fetches.
void ServePage(const QByteArray& Body, const QByteArray& Type) {
  TWebViewFrame::SetPageFetcher([&Body, &Type](const TPageRequest& r) {
    TPageReply reply;
    reply.Ok = true;
    reply.ContentType = Type;
    reply.Body = Body;
    reply.FinalUrl = r.Url;
    return reply;
  });
}

class WebViewTest : public ::testing::Test {
protected:
  void SetUp() override {
    TWebViewFrame::SetPageFetcher([this](const TPageRequest& r) {
      {
        std::lock_guard lock(fLock);
        requests.push_back(r);
      }
      TPageReply reply;
      if (r.Url.host() == "down.example") {
        reply.Error = "Could not resolve host: down.example";
        return reply;
      }
      reply.Ok = true;
      reply.ContentType = "text/html; charset=utf-8";
      reply.Body = "<html><body><h1>Page " + r.Url.toString().toUtf8() +
                   "</h1><a href=\"/next\">next</a> <a href=\"https://other.example/x\">other</a></body></html>";
      reply.FinalUrl = r.Url;
      return reply;
    });
    frame.resize(800, 500);
    frame.show();
  }
  void TearDown() override { TWebViewFrame::SetPageFetcher({}); }
  void WaitLoaded() { ASSERT_TRUE(WaitUntil([&] { return !frame.Loading(); })); }
  TPageRequest Last() {
    std::lock_guard lock(fLock);
    return requests.back();
  }
  size_t Count() {
    std::lock_guard lock(fLock);
    return requests.size();
  }

  std::mutex fLock;
  std::vector<TPageRequest> requests;
  // What a page becomes depends on its bounds alone, not on how fast a busy machine builds it.
  TOutsideBudgetWaiver waiver;
  TWebViewFrame frame;
};

TEST_F(WebViewTest, ButtonsRunFromTheRightAndUnchangedNotesKeepThePage) {
  frame.Interpret("[One=https://one.example]\n[Two=https://two.example|ann:secret]");
  ASSERT_EQ(frame.Buttons().size(), 2u);
  EXPECT_EQ(frame.Buttons()[0]->Caption(), "One");
  EXPECT_GT(frame.Buttons()[0]->x(), frame.Buttons()[1]->x()) << "the first line's button is rightmost";
  EXPECT_EQ(frame.Buttons()[0]->geometry().right() + 1, frame.width() - 5);
  EXPECT_EQ(HintText(frame.Buttons()[1]->toolTip()), "https://two.example") << "the hint hides the user and password";

  frame.LinkButtonClick(frame.Buttons()[0], false);
  WaitLoaded();
  EXPECT_TRUE(frame.wb->toPlainText().contains("Page https://one.example"));
  EXPECT_EQ(frame.Buttons()[0]->FontColor(), 0x00FFFFu);
  EXPECT_EQ(frame.Buttons()[1]->FontColor(), 0xFFFFFFu);

  frame.Interpret("[One=https://one.example]\n[Two=https://two.example|ann:secret]");
  EXPECT_TRUE(frame.wb->toPlainText().contains("Page https://one.example")) << "same notes: the page stays";
  frame.Interpret("[Three=https://three.example]");
  EXPECT_TRUE(frame.wb->toPlainText().isEmpty()) << "new notes: a blank page until a link is clicked";
  EXPECT_EQ(frame.Buttons().size(), 1u);
}

TEST_F(WebViewTest, CredentialsGoToTheLinksHostOnly) {
  frame.Browse("https://two.example/start|ann:se:cret", false);
  WaitLoaded();
  EXPECT_EQ(Last().Url, QUrl("https://two.example/start")) << "the address without the part after the bar";
  EXPECT_EQ(Last().UserName, "ann");
  EXPECT_EQ(Last().Password, "se:cret");

  struct Case {
    const char* href;
    QUrl url;
    bool credentials;
  };
  for (const Case& c : {Case{"/next", QUrl("https://two.example/next"), true},
                        Case{"https://other.example/x", QUrl("https://other.example/x"), false},
                        Case{"https://TWO.example/again", QUrl("https://TWO.example/again"), true}}) {
    frame.PageLinkClicked(QUrl(c.href), false);
    WaitLoaded();
    EXPECT_EQ(Last().Url, c.url);
    EXPECT_EQ(!Last().UserName.isEmpty(), c.credentials) << c.href;
  }
}

// A fetched page names local files as its images and backgrounds, here a FIFO: the pane shows the page and reads
// none of them (for an image Qt gets nothing for, its image handler would read the file itself).
TEST_F(WebViewTest, APageShowsNoImageOfALocalFile) {
  TFifoWatch fifo;
  ASSERT_TRUE(fifo.Made());
  const QByteArray page = QStringLiteral("<html><body background=\"%1\"><h1>Images</h1><img src=\"%1\">"
                                         "<img src=\"%2\"><img src=\"%1\" width=\"20\" height=\"20\">"
                                         "<p style=\"background-image: url(%1)\">text</p></body></html>")
                              .arg(fifo.Path(), QUrl::fromLocalFile(fifo.Path()).toString())
                              .toUtf8();
  const QByteArray html = "text/html";
  ServePage(page, html);
  frame.Browse("https://images.example/", false);
  WaitLoaded();
  frame.grab();
  EXPECT_TRUE(frame.wb->toPlainText().contains("Images"));
  EXPECT_EQ(fifo.Opened(), 0) << "no local file the page names is read";
}

TEST_F(WebViewTest, OtherSchemesAreRefusedAndAFailedFetchSaysWhy) {
  for (const char* link : {"file:///etc/passwd", "javascript:alert(1)", "ftp://files.example/a"}) {
    const size_t before = Count();
    frame.Browse(link, false);
    EXPECT_EQ(Count(), before) << link;
    EXPECT_TRUE(frame.wb->toPlainText().contains("only http and https")) << link;
    frame.PageLinkClicked(QUrl(link), false);
    EXPECT_EQ(Count(), before) << link;
  }
  frame.Browse("https://down.example/", false);
  WaitLoaded();
  EXPECT_TRUE(frame.wb->toPlainText().contains("Could not resolve host: down.example"));
}

TEST_F(WebViewTest, CtrlClickOpensTheLinkOutsideAndStillMarksItsButton) {
  std::vector<QUrl> opened;
  SetBrowseLauncher({[] { return QString(); }, [](const QString&, const QStringList&) { return false; },
                     [&opened](const QUrl& url) {
                       opened.push_back(url);
                       return true;
                     }});
  frame.Interpret("[One=https://one.example/a|ann:secret]\n[Two=file:///etc/passwd]");
  frame.LinkButtonClick(frame.Buttons()[0], true);
  frame.LinkButtonClick(frame.Buttons()[1], true);
  frame.PageLinkClicked(QUrl("https://three.example/b"), true);
  SetBrowseLauncher({});
  EXPECT_EQ(opened, std::vector<QUrl>({QUrl("https://one.example/a"), QUrl("https://three.example/b")}))
      << "the password never reaches the desktop's opener, and a file link is refused";
  EXPECT_EQ(Count(), 0u) << "nothing was fetched in the pane";
  EXPECT_EQ(frame.Buttons()[1]->FontColor(), 0x00FFFFu);
  EXPECT_TRUE(frame.wb->toPlainText().contains("cannot be opened"));
}

// Pages as servers send them, up to the 8 MiB the fetch takes: one within the pane's bounds of rich text shows with
// its formatting; one beyond them as its plain text where that is within the bounds of plain text; else the pane says
// that the page is too large to show here and how to open it in the browser. Each is laid out and drawn as shown.
TEST_F(WebViewTest, APageShowsWithinTheBoundsAsRichTextPlainTextOrALineThatItIsTooLarge) {
  const QByteArray tableOpen = "<table border=\"1\"><tr><td>";
  const QByteArray tableClose = "</td></tr></table>";
  const QByteArray line = "A line of plain text of fifty characters, it is.\n";
  const QByteArray longestText =
      line.repeated(MaxPastedTextLength / line.size()) + QByteArray(MaxPastedTextLength % line.size(), 'x');
  const QByteArray within = "<html><head><title>T</title></head><body><p>Some <b>bold</b> and <i>italic</i> words, "
                            "<a href=\"/next\">a link</a></p>" +
                            tableOpen.repeated(4) + "<ul><li>deep<ul><li>deeper</li></ul></li></ul>" +
                            tableClose.repeated(4) + "</body></html>";
  // Words in three tables weigh eight times their length: past the pane's bound, within the editor's.
  const QByteArray words = QByteArray("word ").repeated(8000);
  const QByteArray weighty = tableOpen.repeated(3) + words + tableClose.repeated(3);
  ASSERT_TRUE(HtmlWithinBounds(QString::fromLatin1(weighty)));
  ASSERT_FALSE(HtmlWithinBounds(QString::fromLatin1(weighty), PageTextBounds));
  const QString tooLarge = QStringLiteral("too large to show here");
  // A page in UTF-16 or UTF-8 with a byte order mark, which decides its decoding before any charset.
  const QString greeting = QStringLiteral("Gr\u00FC\u00DFe \u263A");
  const auto encoded = [&greeting](QStringConverter::Encoding Encoding) {
    QStringEncoder encoder(Encoding, QStringEncoder::Flag::WriteBom);
    return QByteArray(encoder.encode(QStringLiteral("<p><b>%1</b></p>").arg(greeting)));
  };
  // Found to hold the pane for minutes: a style sheet of 400 rules of 40 steps over 40 runs of spans 62 deep.
  QByteArray fortySteps = "<style>";
  for (int i = 0; i < 400; ++i)
    fortySteps += "div.z" + QByteArray(" span").repeated(39) + " { color: red }\n";
  fortySteps += "</style>" + (QByteArray("<span>x").repeated(62) + QByteArray("</span>").repeated(62)).repeated(40);
  enum TShown { Rich, Plain, TooLarge };
  struct Case {
    const char* what;
    QByteArray type;
    QByteArray body;
    TShown shown;
    QString text;  // Rich, Plain: what the page shows; TooLarge: none
  } cases[] = {
      {"3,000 nested tables (99 KB)", "text/html", tableOpen.repeated(3000) + "deep" + tableClose.repeated(3000),
       Plain, "deep"},
      {"20,000 nested lists (360 KB)", "text/html",
       QByteArray("<ul><li>").repeated(20000) + "deep" + QByteArray("</li></ul>").repeated(20000), Plain, "deep"},
      {"6,000 bold words", "text/html; charset=utf-8", QByteArray("<b>w</b> ").repeated(6000), Plain,
       QString::fromLatin1(QByteArray("w ").repeated(6000).chopped(1))},
      {"7.9 MB of bold and italic words", "text/html", QByteArray("<b>bold</b> <i>italic</i> ").repeated(303000),
       TooLarge, {}},
      {"one word of 8 MB", "text/html", "<html><body><p>" + QByteArray(8 * 1024 * 1024 - 100, 'w') + "</p></body>",
       TooLarge, {}},
      {"a page without a content type", "", "<p><b>bold</b></p>", Rich, "bold"},
      {"a page within every bound", "text/html", within, Rich, "deeper"},
      {"a page past the pane's weight of tables", "text/html", weighty, Plain,
       QString::fromLatin1(words.trimmed())},
      {"the longest plain text page", "text/plain", longestText, Plain, QString::fromLatin1(longestText)},
      {"a plain text page one character longer", "text/plain; charset=iso-8859-1", longestText + "x", TooLarge, {}},
      {"a plain text page of 100,000 characters without a space", "text/plain", QByteArray(100000, 'w'), TooLarge,
       {}},
      {"400 style rules of 40 steps over spans 62 deep (121 KB)", "text/html", fortySteps, Plain,
       QString(2480, u'x')},
      {"52,000 words joined by no-break spaces", "text/plain; charset=utf-8",
       QStringLiteral("abcd\u00A0").repeated(52000).toUtf8(), TooLarge, {}},
      {"a paragraph of 260,000 CJK commas", "text/html; charset=utf-8",
       "<p>" + QString(260000, QChar(0x3001)).toUtf8() + "</p>", TooLarge, {}},
      {"UTF-16 LE with a byte order mark", "text/html", encoded(QStringConverter::Utf16LE), Rich, greeting},
      {"UTF-16 BE with a byte order mark", "text/html", encoded(QStringConverter::Utf16BE), Rich, greeting},
      {"UTF-8 with a byte order mark and another charset", "text/html; charset=iso-8859-1",
       encoded(QStringConverter::Utf8), Rich, greeting},
  };
  QByteArray served;
  QByteArray servedType;
  ServePage(served, servedType);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    served = c.body;
    servedType = c.type;
    frame.Browse("https://pages.example/page.html", false);
    WaitLoaded();
    EXPECT_NE(frame.PageBuiltOn(), nullptr);
    EXPECT_NE(frame.PageBuiltOn(), QCoreApplication::instance()->thread()) << "decided and built on the GUI thread";
    frame.grab();
    const QTextDocument& document = *frame.wb->document();
    const QString shown = document.toPlainText();
    switch (c.shown) {
      case Rich:
        EXPECT_NE(Formatting(document), QStringList());
        EXPECT_TRUE(shown.contains(c.text)) << shown.left(200).toStdString();
        break;
      case Plain:
        EXPECT_EQ(Formatting(document), QStringList());
        EXPECT_EQ(shown, c.text);
        break;
      case TooLarge:
        EXPECT_EQ(Formatting(document), QStringList{"link"});
        EXPECT_TRUE(shown.contains(tooLarge)) << shown.left(200).toStdString();
        EXPECT_TRUE(shown.contains("https://pages.example/page.html")) << shown.left(200).toStdString();
        break;
    }
  }
}

// Pages as sites, blogs, wikis and issue trackers write them, read as a browser reads them: each shows the text a
// browser shows, as rich text (a style sheet or a meta linked in the body, elements left open or misnested, templates
// and noscript, comments, CDATA, character references).
TEST_F(WebViewTest, APageShowsTheTextABrowserShows) {
  QByteArray served;
  const QByteArray html = "text/html; charset=utf-8";
  ServePage(served, html);
  for (const TPageShape& shape : PageShapes()) {
    SCOPED_TRACE(shape.what);
    EXPECT_TRUE(HtmlWithinBounds(shape.html, PageTextBounds)) << "shown as rich text";
    served = shape.html.toUtf8();
    frame.Browse("https://pages.example/page.html", false);
    WaitLoaded();
    frame.grab();
    EXPECT_EQ(ShownWords(frame.wb->document()->toPlainText()), ShownWords(shape.shown));
  }
}

// Pages of many lines from one heading to another (line breaks, paragraphs of a line break, blocks of a no-break
// space, preformatted lines, plain text in each kind of line end): at the bound of lines the page shows whole, to its
// last heading; one line past it, or 1,000,000 lines (1,000,000 <br> between two headings: 4 MB), the pane says that
// the page is too large to show here, never shows the first heading alone.
class WebViewLines : public WebViewTest, public ::testing::WithParamInterface<TLineRow> {};

TEST_P(WebViewLines, APageShowsWholeWithinTheLinesAndIsTooLargePastThem) {
  const TLineRow& row = GetParam();
  const QByteArray body = row.Text().toUtf8();
  const QByteArray type = row.shape->html ? "text/html; charset=utf-8" : "text/plain; charset=utf-8";
  ServePage(body, type);
  frame.Browse("https://pages.example/page.html", false);
  WaitLoaded();
  frame.grab();
  const QString shown = frame.wb->document()->toPlainText();
  if (row.within) {
    EXPECT_TRUE(shown.startsWith("First")) << shown.left(100).toStdString();
    EXPECT_TRUE(shown.endsWith("Second")) << shown.right(100).toStdString();
    EXPECT_EQ(LinesShown(shown), row.lines);
  } else {
    EXPECT_TRUE(shown.contains("too large to show here")) << shown.left(200).toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(EachShape, WebViewLines, ::testing::ValuesIn(LineRows()), TRowNames());

// The point of the first link the pane shows, in its viewport.
QPoint FirstLink(const QTextBrowser& Browser) {
  for (QTextBlock block = Browser.document()->begin(); block.isValid(); block = block.next())
    for (auto it = block.begin(); !it.atEnd(); ++it)
      if (it.fragment().charFormat().isAnchor()) {
        QTextCursor cursor(Browser.document());
        cursor.setPosition(it.fragment().position() + 1);
        return Browser.cursorRect(cursor).center();
      }
  return {-1, -1};
}

// The line that a page is too large to show here names its address, cut to a few lines however long it is; its
// link, clicked, opens the whole address in the browser (never with the password) and fetches nothing in the pane.
// The next page shown has links of its own again.
TEST_F(WebViewTest, TheTooLargeLinesLinkOpensThePageInTheBrowser) {
  const QByteArray word(8 * 1024 * 1024 - 100, 'w');
  TWebViewFrame::SetPageFetcher([this, &word](const TPageRequest& r) {
    {
      std::lock_guard lock(fLock);
      requests.push_back(r);
    }
    TPageReply reply;
    reply.Ok = true;
    reply.ContentType = "text/html";
    reply.Body = r.Url.path() == "/small" ? QByteArray("<a href=\"/next\">next</a>") : word;
    reply.FinalUrl = r.Url;
    return reply;
  });
  std::vector<QUrl> opened;
  SetBrowseLauncher({[] { return QString(); }, [](const QString&, const QStringList&) { return false; },
                     [&opened](const QUrl& url) {
                       opened.push_back(url);
                       return true;
                     }});
  const QString longPath = "/" + QString(8000, u'p');
  for (const QString& address : {QStringLiteral("https://big.example/page.html"), "https://big.example" + longPath}) {
    SCOPED_TRACE(address.left(40).toStdString());
    opened.clear();
    frame.Browse(address + "|ann:secret", false);
    WaitLoaded();
    const QString shown = frame.wb->toPlainText();
    EXPECT_TRUE(shown.contains("too large to show here")) << shown.left(200).toStdString();
    EXPECT_TRUE(shown.contains(address.left(100))) << shown.left(400).toStdString();
    EXPECT_LT(shown.size(), 600) << "the address is cut to a few lines";
    const size_t fetched = Count();
    const QPoint link = FirstLink(*frame.wb);
    ASSERT_TRUE(frame.wb->viewport()->rect().contains(link));
    QTest::mouseClick(frame.wb->viewport(), Qt::LeftButton, Qt::NoModifier, link);
    EXPECT_EQ(opened, std::vector<QUrl>{QUrl(address)});
    EXPECT_EQ(Count(), fetched) << "nothing is fetched in the pane";
    EXPECT_TRUE(frame.wb->toPlainText().contains("too large to show here"));
  }
  SetBrowseLauncher({});
  frame.Browse("https://big.example/small", false);
  WaitLoaded();
  const size_t fetched = Count();
  QTest::mouseClick(frame.wb->viewport(), Qt::LeftButton, Qt::NoModifier, FirstLink(*frame.wb));
  WaitLoaded();
  EXPECT_EQ(Count(), fetched + 1);
  EXPECT_EQ(Last().Url, QUrl("https://big.example/next")) << "the page's own link opens in the pane";
  EXPECT_EQ(Last().UserName, QString()) << "a link without credentials";
}

TEST(WebViewPage, APageReadsNoLocalFiles) {
  QTemporaryDir dir;
  QFile secret(dir.path() + "/secret.css");
  ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
  secret.write("body { color: red }");
  secret.close();
  const QUrl url = QUrl::fromLocalFile(secret.fileName());
  TPaneBrowser browser;
  browser.setHtml("<img src=\"" + url.toString() + "\"><link rel=stylesheet href=\"" + url.toString() + "\">");
  for (auto type : {QTextDocument::ImageResource, QTextDocument::StyleSheetResource, QTextDocument::HtmlResource})
    EXPECT_TRUE(browser.document()->resource(type, url).toByteArray().isEmpty()) << type;
  EXPECT_FALSE(browser.openLinks()) << "links are the pane's to follow";
}

}  // namespace

// The fetch against the stand-in's web servers, one over https and one over plain http.
TEST(WebViewFetch, AnHttpsPageNeverContinuesOverHttp) {
  TStandInServer secure;
  TStandInServer plain(true);
  ASSERT_TRUE(secure.Running()) << secure.Error().toStdString();
  ASSERT_TRUE(plain.Running()) << plain.Error().toStdString();
  secure.Seed({});
  plain.Seed({});
  const QJsonObject securePage{{"body", "<html><body>over https</body></html>"}};
  const QJsonObject plainPage{{"body", "<html><body>over http</body></html>"}};
  secure.Files({{"/page.html", securePage},
                {"/moved.html", QJsonObject{{"redirect", secure.Origin() + "/page.html"}}},
                {"/tohttp.html", QJsonObject{{"redirect", plain.Origin() + "/page.html"}}}});
  plain.Files({{"/page.html", plainPage},
               {"/moved.html", QJsonObject{{"redirect", plain.Origin() + "/page.html"}}},
               {"/tohttps.html", QJsonObject{{"redirect", secure.Origin() + "/page.html"}}}});
  struct Case {
    QString url;
    bool ok;
    QByteArray body;
  };
  const Case cases[] = {{secure.Origin() + "/moved.html", true, "over https"},
                        {plain.Origin() + "/moved.html", true, "over http"},
                        {plain.Origin() + "/tohttps.html", true, "over https"},
                        {secure.Origin() + "/tohttp.html", false, {}}};
  for (const Case& c : cases) {
    const TPageReply reply = FetchPage({QUrl(c.url), {}, {}}, TStandInServer::CAFile());
    EXPECT_EQ(reply.Ok, c.ok) << c.url.toStdString() << ": " << reply.Error.toStdString();
    EXPECT_EQ(reply.Body.contains(c.body) && !reply.Body.isEmpty(), c.ok) << c.url.toStdString();
  }
  const TPageReply refused = FetchPage({QUrl(secure.Origin() + "/tohttp.html"), {}, {}}, TStandInServer::CAFile());
  EXPECT_EQ(refused.Error, "The secure page sends on to an address without https; it is not opened.");
  EXPECT_TRUE(refused.Body.isEmpty());
}
