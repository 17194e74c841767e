/*
 * Holds a table of HTML samples, each paired with the text expected to show for it, and the
 * normaliser that both sides go through before they are compared. PageShapes builds the table on
 * its first call and hands out the same vector on every later call, so tests can run over it as
 * rows of cases. ShownWords drops the characters that stand for images and takes all white space
 * together, so the line breaks, cell edges and spaces a layout adds do not count: only the words
 * and their order must match.
 */
#pragma once

// HTML as sites, blogs, wikis, issue trackers, template engines and word processors write it, each with the text a
// browser without scripts shows of it (Chromium's, a text box's content as the box shows it): the web pane shows that
// text, and a paste of it into a rich text box keeps it.

#include <QString>
#include <QStringList>
#include <vector>

// One case: what labels it, html is the markup the pane shows or a paste brings, and shown is the
// text expected back from it.
struct TPageShape {
  const char* what;
  // Either a whole document or a fragment, often ill-formed on purpose, so the parser must repair
  // it as a browser does before any text comes out.
  QString html;
  QString shown;  // as a browser shows it; compared as ShownWords compares texts
};

// A text as its words: white space taken together as one space (a line break, a cell's edge, a no-break space), the
// characters that stand for an image left out.
inline QString ShownWords(QString Text) {
  Text.remove(QChar::ObjectReplacementCharacter);
  Text.replace(QChar::Nbsp, u' ');
  // Trims both ends and turns each run of white space into one space: "Usage\n$ quillon --help\n
  // prints this" becomes "Usage $ quillon --help prints this".
  return Text.simplified();
}

// A function-local static, so it is built once, on the first call, and C++ makes that first build
// safe when several threads call at once.
inline const std::vector<TPageShape>& PageShapes() {
  // The cases fall into two groups: markup a browser shows nothing of (the head, style sheets,
  // scripts, templates, comments, frames' fallbacks, hidden inputs) and markup it repairs
  // (paragraphs, list entries and cells left open, misnested bold and italic, stray end tags).
  // Text placed in a table outside its cells is expected before the table, "stray text cell last",
  // since a browser moves it there. "CDATA" is real only inside MathML; in HTML
  // "A<![CDATA[hidden]]>B" shows "AB". References without a semicolon still decode ("&copy 2024"),
  // and "&#0;" and "&#x110000;" each give U+FFFD.
  static const std::vector<TPageShape> shapes = {
      {"a style sheet linked in the body",
       "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Shop</title></head><body>"
       "<link rel=\"stylesheet\" href=\"/plugin/style.css\"><div class=\"wrap\"><h1>Opening hours</h1>"
       "<p>Monday to Friday, 9 to 5.</p></div></body></html>",
       "Opening hours Monday to Friday, 9 to 5."},
      {"a link between two paragraphs", "<p>First paragraph.</p><link rel=\"stylesheet\" href=\"x.css\"><p>Second "
                                        "paragraph.</p>",
       "First paragraph. Second paragraph."},
      {"meta, link and input in a blog's body",
       "<body><meta name=\"viewport\" content=\"width=device-width\"><link rel=preload as=font href=f.woff2 "
       "crossorigin><article><h2>Post title</h2><p>Posted by <a href=\"/u/ann\">ann</a></p><p>Search <input "
       "type=text name=q> here</p></article></body>",
       "Post title Posted by ann Search here"},
      {"a site's head with everything",
       "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><base href=\"https://example.com/\">"
       "<link rel=\"icon\" href=\"/f.ico\"><link rel=\"stylesheet\" href=\"/s.css\"><style>.note { color: #333 }"
       "</style><script src=\"/a.js\"></script><script>var end = \"</div>\";</script><title>Site</title></head>"
       "<body class=\"home\"><header><nav><a href=\"/\">Home</a> | <a href=\"/about\">About</a></nav></header>"
       "<main><h1>Welcome</h1><p class=\"note\">Hello world</p></main><footer>&copy; Company</footer></body></html>",
       "Home | About Welcome Hello world \u00A9 Company"},
      {"an issue tracker's comment with icons and elements of its own",
       "<div class=\"timeline-comment\"><svg class=\"octicon\" viewBox=\"0 0 16 16\" width=\"16\" height=\"16\">"
       "<title>Comment</title><path d=\"M1 2.75C1 1.78 1.78 1 2.75 1h10.5c.97 0 1.75.78 1.75 1.75v7.5\"/></svg>"
       "<strong><a class=\"author\" href=\"/ann\">ann</a></strong> commented <relative-time "
       "datetime=\"2024-05-01T10:00:00Z\">on May 1</relative-time><task-lists disabled sortable><table><tbody><tr>"
       "<td><p>The pane shows <code>&lt;link&gt;</code> pages empty.</p><input type=\"hidden\" name=\"t\" "
       "value=\"x\"></td></tr></tbody></table></task-lists></div>",
       "ann commented on May 1 The pane shows <link> pages empty."},
      {"a blog's post with its microdata in the body",
       "<article itemscope itemtype=\"https://schema.org/BlogPosting\"><meta itemprop=\"datePublished\" "
       "content=\"2024-01-02\"><link itemprop=\"url\" href=\"https://blog.example/p\"><h1 itemprop=\"headline\">"
       "New year</h1><span itemprop=\"author\" itemscope itemtype=\"https://schema.org/Person\"><meta itemprop=\"name\" "
       "content=\"Ann\">by Ann</span><div itemprop=\"articleBody\"><p>First.<p>Second.</div></article>",
       "New year by Ann First. Second."},
      {"a wiki's paragraphs and list entries left open",
       "<p>One<p>Two<ul><li>alpha<li>beta</ul><p>Three<dl><dt>Term<dd>Definition<dt>Other<dd>More</dl>"
       "<ol><li>first<ul><li>a<li>b</ul><li>second</ol>",
       "One Two alpha beta Three Term Definition Other More first a b second"},
      {"an issue tracker's table without a body, its cells left open",
       "<table class=\"issues\"><tr><th>#<th>Title<th>State<tr><td>71<td>Outside text<td>open<tr><td>68<td>Bounds"
       "<td>closed</table><p>2 issues</p>",
       "# Title State 71 Outside text open 68 Bounds closed 2 issues"},
      {"text in a table outside its cells", "<table><tr><td>cell</td></tr>stray text<tr><td>last</td></tr></table>",
       "stray text cell last"},
      {"misnested bold and italic", "<p><b>bold <i>both</b> italic</i> plain</p><p><a href=\"/1\">one<p>two</a></p>",
       "bold both italic plain one two"},
      {"noscript", "<body><noscript><p>Please turn on scripts, or read on.</p></noscript><div id=\"app\"><p>The "
                   "content</p></div><script>render()</script></body>",
       "Please turn on scripts, or read on. The content"},
      {"noscript in the head",
       "<html><head><noscript><link rel=stylesheet href=n.css></noscript></head><body><p>Body</p></body></html>",
       "Body"},
      {"a template", "<template id=\"row\"><tr><td>template cell</td></tr></template><p>Visible</p>", "Visible"},
      {"comments", "<!--[if IE]><p>old browser</p><![endif]--><p>Text</p><!-- hidden <b>tags</b> --><p>more</p>",
       "Text more"},
      {"CDATA in MathML and in HTML",
       "<p>If <math><mtext><![CDATA[a < b & c]]></mtext></math> then</p><p>A<![CDATA[hidden]]>B</p>",
       "If a < b & c then AB"},
      {"character references with and without semicolons",
       "<p>Fish&nbsp;&amp;&nbsp;chips &copy 2024 &amp;copy; &lt;tag&gt; &#169; &#x263A; &notit; &euro;5 &#0; "
       "&#x110000;</p>",
       "Fish & chips \u00A9 2024 &copy; <tag> \u00A9 \u263A \u00ACit; \u20AC5 \uFFFD \uFFFD"},
      {"media, pictures and word breaks",
       "<figure><picture><source srcset=\"a.webp\" type=\"image/webp\"><img src=\"a.jpg\"></picture><figcaption>"
       "Caption</figcaption></figure><p>After<wbr>word</p><video controls><source src=\"v.mp4\"><track "
       "src=\"c.vtt\" kind=\"captions\">Your browser does not play videos.</video><p>End</p>",
       "Caption Afterword End"},
      {"frames' fallbacks", "<iframe src=\"x.html\"><p>not shown</p></iframe><p>shown</p><noembed>no</noembed>",
       "shown"},
      {"a form", "<form action=\"/c\" method=\"post\"><label for=\"t\">Comment</label> <textarea id=\"t\">Draft "
                 "<b>text</b></textarea> <button type=\"submit\">Send</button><input type=\"hidden\" name=\"k\" "
                 "value=\"v\"></form>",
       "Comment Draft <b>text</b> Send"},
      {"documentation's code", "<h2 id=\"usage\">Usage</h2><pre><code>$ quillon --help\n  prints this\n</code></pre>"
                               "<p>Use <code>&lt;br&gt;</code> for breaks.</p><xmp><b>as it is</b></xmp>",
       "Usage $ quillon --help prints this Use <br> for breaks. <b>as it is</b>"},
      {"an old site's fonts left open", "<center><font face=\"Arial\" size=\"2\">Old <font color=red>site</center>"
                                        "<p>after</p>",
       "Old site after"},
      {"a word processor's paste",
       "<html xmlns:o=\"urn:schemas-microsoft-com:office:office\"><head><meta name=Generator content=\"Microsoft "
       "Word 15\"><style><!-- p.MsoNormal { margin: 0 } --></style></head><body lang=EN-US><!--StartFragment-->"
       "<p class=MsoNormal>Dear <b>client</b>,<o:p></o:p></p><p class=MsoNormal><o:p>&nbsp;</o:p></p>"
       "<p class=MsoNormal>Regards<o:p></o:p></p><!--EndFragment--></body></html>",
       "Dear client, Regards"},
      {"text after the body and the document", "<html><body><p>in</p></body></html><p>after</p>", "in after"},
      {"stray end tags", "</div><p>Text</span> more</p></b></table>", "Text more"},
      {"attribute values that look like markup",
       "<p title='He said \"<b>hi</b>\" & left'>Quoted</p><p data-x='\"><span>injected</span><p x=\"'>safe</p>"
       "<a href=\"/s?a=1&b=2&copy=3\">link</a>",
       "Quoted safe link"},
      {"a style sheet with markup in it", "<style>p[title=\"<b>\"] { color: blue } /* a < b & c */ p { color: red }"
                                          "</style><p>styled</p>",
       "styled"},
  };
  // Every call returns this same vector, so references and pointers to its entries, as a table of
  // cases may keep, stay valid until the program ends.
  return shapes;
}
