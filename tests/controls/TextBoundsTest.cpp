// Outside HTML read as a browser reads it and written out for Qt's rich text reader: what Qt reads of what it gets is
// what the browser read, whatever the HTML holds; the bounds count the tree read.

#include "controls/TextBounds.h"
#include "controls/OutsideText.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <gtest/gtest.h>

namespace {

// The document Qt's reader makes of what it gets of Html (which is within the bounds).
void ReadForQt(const QString& Html, TOutsideDocument& Document) {
  const THtmlForQt forQt = HtmlForQt(Html);
  ASSERT_TRUE(forQt.Within) << Html.toStdString();
  Document.setHtml(forQt.Html);
}

// Each void element holds nothing, however it is written: the paragraphs around it are both there (Qt's reader
// takes an element it does not know to be void, unclosed, for one that holds all that follows).
TEST(OutsideHtml, AVoidElementHoldsNothing) {
  for (const char* element :
       {"link rel=stylesheet href=s.css", "meta name=x content=y", "input type=text", "base href=/", "col", "wbr",
        "source src=a.mp4", "area href=/a", "embed src=a.swf", "track src=a.vtt", "param name=a value=b", "keygen",
        "img src=a.png", "br", "hr", "link href=a.css /"}) {
    SCOPED_TRACE(element);
    TOutsideDocument document;
    ReadForQt(QStringLiteral("<p>one</p><%1><p>two</p><p>three</p>").arg(QLatin1String(element)), document);
    const QString text = document.toPlainText().remove(QChar::ObjectReplacementCharacter);
    EXPECT_TRUE(text.startsWith("one")) << text.toStdString();
    EXPECT_TRUE(text.endsWith("two\nthree")) << text.toStdString();
  }
}

// A browser's blocks are blocks in Qt's document, each a paragraph of its own: the elements Qt's reader does not know
// to be blocks (those of HTML5), and inline content that follows a block, which a browser puts in a block of its own
// and Qt's reader would add to the block before it (after a meta, a link, a style sheet, an image, an empty span).
TEST(OutsideHtml, ABrowsersBlocksAreParagraphs) {
  const struct {
    const char* html;
    const char* paragraphs;
  } cases[] = {
      {"<header><nav>Home</nav></header><main><section>One</section><article>Two</article></main><footer>End</footer>",
       "Home\nOne\nTwo\nEnd"},
      {"<figure>Picture<figcaption>Caption</figcaption></figure><form><fieldset><legend>Name</legend>Ann</fieldset>"
       "</form>",
       "Picture\nCaption\nName\nAnn"},
      {"<h1>Post</h1><span><meta itemprop=name content=Ann>by Ann</span>", "Post\nby Ann"},
      {"<p>One</p><link rel=stylesheet href=s.css>two <b>three</b><p>four</p>", "One\ntwo three\nfour"},
      {"<p>One</p><style>p { margin: 0 }</style>two", "One\ntwo"},
      {"<p>One</p><span></span>two", "One\ntwo"},
      {"<div><p>One</p><a href=/x>two</a> three</div>", "One\ntwo three"},
      {"<ul><li>one<ul><li>two</li></ul>three</li></ul>", "one\ntwo\nthree"},
      {"<p>One</p>\n<!-- between -->\n<p>Two</p>\n", "One\nTwo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.html);
    TOutsideDocument document;
    ReadForQt(QString::fromUtf8(c.html), document);
    EXPECT_EQ(document.toPlainText(), QString::fromUtf8(c.paragraphs));
  }
}

// Texts, attribute values and style sheets are written so that Qt reads the characters the parser read: markup in
// them stays text, and no value starts an element or an attribute of its own.
TEST(OutsideHtml, TextsAndValuesReachQtAsTheyWereRead) {
  TOutsideDocument document;
  ReadForQt(QStringLiteral("<style>/* a < b & c </p> */ p.c { font-weight: bold }</style>"
                           "<p class=c><a href='/s?a=1&amp;b=\"2\"&lt;x&gt;' title=\"it's &quot;x&quot; & <b>\">"
                           "a &lt; b &amp;amp; c <i>&#60;/a&#62;</i></a></p>"
                           "<p title='\"><b>injected</b><p x=\"'>after</p><pre>\n\nindented\n  line</pre>"),
            document);
  const QTextBlock link = document.begin();
  QTextFragment fragment;
  for (auto it = link.begin(); !it.atEnd() && !fragment.isValid(); ++it)
    fragment = it.fragment();
  ASSERT_TRUE(fragment.isValid());
  EXPECT_EQ(fragment.charFormat().anchorHref(), "/s?a=1&b=\"2\"<x>");
  EXPECT_EQ(fragment.charFormat().fontWeight(), QFont::Bold) << "the style sheet's rule holds past its comment";
  EXPECT_EQ(link.text(), "a < b &amp; c </a>");
  EXPECT_EQ(link.next().text(), "after") << "the value's markup is no element";
  EXPECT_EQ(link.next().begin().fragment().charFormat().fontWeight(), QFont::Normal);
  EXPECT_EQ(link.next().next().text(), "") << "the line break a preformatted text starts with after its first";
  EXPECT_EQ(link.next().next().next().text(), "indented");
  EXPECT_EQ(link.next().next().next().next().text(), "  line");
}

// The bounds count the tree a browser reads: the elements whose ends it implies nest no deeper, a script's text holds
// no elements, and those it adds (a table's body) nest and count.
TEST(OutsideHtml, TheBoundsCountTheTreeRead) {
  const auto repeated = [](const QString& Text, int Times) { return Text.repeated(Times); };
  struct Case {
    const char* what;
    QString within, past;
  } cases[] = {
      {"lists 32 deep, each list and entry one level", repeated("<ul><li>", MaxPastedNesting / 2),
       repeated("<ul><li>", MaxPastedNesting / 2 + 1)},
      {"paragraphs and entries left open, past the nesting", "<ul>" + repeated("<li><p>a", 2 * MaxPastedNesting), {}},
      {"tables 12 deep, each with the body the parser adds", repeated("<table><tr><td>", MaxPastedTableNesting),
       repeated("<table><tr><td>", MaxPastedTableNesting + 1)},
      {"a script's comparisons, which are no tags",
       "<script>" + repeated("if (a<b) c();", 2 * MaxPastedNesting) + "</script><p>text</p>", {}},
      {"a table's body, which the parser adds, counts among the elements",
       "<table><tr>" + repeated("<td>x", MaxPastedElements - 3),
       "<table><tr>" + repeated("<td>x", MaxPastedElements - 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(HtmlWithinBounds(c.within));
    if (!c.past.isEmpty()) {
      EXPECT_FALSE(HtmlWithinBounds(c.past));
    }
  }
}

}  // namespace
