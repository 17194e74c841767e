/*
 * Shows a project's note links as buttons in the bottom bar of a pane and the pages they lead to
 * in a browser widget that fetches nothing itself. A click goes Browse or PageLinkClicked, then
 * Navigate, which hands the request to a worker. On that worker the current fetcher (FetchPage
 * through libcurl unless replaced) runs, PageContent decodes the body, and the text is built. A
 * queued PageFetched and then PageBuilt run back on the GUI thread and show the result. fSerial
 * ties each answer to the latest navigation, so an answer that arrives after a newer click or a
 * new Interpret is dropped.
 */
#include "QuillonWebViews.h"

#include "base/ShownText.h"
#include "cloud/MirelBrowseURL.h"
#include "controls/AeroPanel.h"
#include "controls/MirelTransparentButton.h"
#include "controls/PlainText.h"
#include "controls/RichTextEdit.h"
#include "graphics/MirelDPI.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QStringDecoder>
#include <optional>
#include <utility>
#include <QVBoxLayout>
#include <curl/curl.h>
#include <mutex>

namespace {

// WriteBody counts against this limit as the body arrives, so an over-long page is cut off
// mid-transfer rather than held whole.
constexpr qsizetype MaxPageSize = 8 * 1024 * 1024;
// The most of a link's caption and address its button and hint show: more than any screen is wide in pixels.
constexpr qsizetype LinkCaptionChars = 4096;
// The most of an address a message in the pane shows: its start and its end, a few lines of the pane.
constexpr qsizetype MessageAddressChars = 300;
constexpr TColor PanelColor = 0x3D3D4D;
constexpr TColor LinkColor = 0xFFFFFF;
constexpr TColor ActiveLinkColor = 0x00FFFF;

// The fetch with the system's certificates.
TPageReply SystemFetch(const TPageRequest& Request) {
  // An empty CAFile leaves CURLOPT_CAINFO unset in FetchPage, so libcurl uses its default
  // certificate store.
  return FetchPage(Request, QString());
}

// Guards Fetcher(): SetPageFetcher replaces it on the GUI thread while Navigate copies it out, and
// each worker calls its own copy without the lock.
std::mutex FetcherLock;
// A function-local static, so it is set to SystemFetch on first use, whichever of SetPageFetcher
// or Navigate comes first.
TPageFetcher& Fetcher() {
  static TPageFetcher fetcher = SystemFetch;
  return fetcher;
}

// A relative link or one like "http:foo" has an empty host and is refused along with every scheme
// other than http and https; the scheme check ignores case.
bool Fetchable(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return url.isValid() && !url.host().isEmpty() &&
         (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// Filled by WriteBody; tooLarge lets FetchPage tell an abort caused by the size limit apart from
// other write errors.
struct TBody {
  QByteArray data;
  bool tooLarge = false;
};

// Ends a transfer once the application's end has begun.
int TransferGoesOn(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // libcurl calls this during the transfer because FetchPage sets CURLOPT_NOPROGRESS to 0; a
  // nonzero return aborts the transfer.
  return OutsideWorkEnding() ? 1 : 0;
}

size_t WriteBody(char* ptr, size_t size, size_t count, void* user) {
  auto* body = static_cast<TBody*>(user);
  const size_t n = size * count;
  // Example: with 8 MiB − 100 bytes stored, a 16 KiB chunk would pass the limit, so nothing of it
  // is kept. Returning a count other than n makes libcurl stop with a write error, which FetchPage
  // then reports as the size message.
  if (body->data.size() + static_cast<qsizetype>(n) > MaxPageSize) {
    body->tooLarge = true;
    return 0;
  }
  body->data.append(ptr, static_cast<qsizetype>(n));
  return n;
}

// An address as a message shows it.
QString ShownAddress(const QUrl& Url) {
  return CutInMiddle(Url.toString(), MessageAddressChars, QStringLiteral("\u2026"));
}

QFont LinkFont(const QFont& base) {
  QFont font(QStringLiteral("Segoe UI Light"));
  // A font set in points reports a pixel size of -1, so 17 px is used then.
  font.setPixelSize(base.pixelSize() > 0 ? base.pixelSize() : 17);
  font.setBold(false);
  return font;
}

}  // namespace

// What the pane shows of a fetched page, read on the fetch's thread: its body decoded by its byte order mark, else by
// the charset its server names, else as UTF-8; an HTML page (or one without a type) as rich text, a text page as plain
// text. The fetch's thread then decides and builds it within PageTextBounds (OutsideText.h).
struct TPageContent {
  bool Text = false;  // an HTML or text page
  TOutsideText Source;
};

namespace {

// The decoder a byte order mark names at the start of Body, with the mark's length; none without a mark.
std::pair<std::optional<QStringConverter::Encoding>, int> ByteOrderMark(const QByteArray& Body) {
  // The order of the checks does not matter, since no two of the three marks share a start; the
  // mark's bytes are sliced off before decoding.
  if (Body.startsWith("\xEF\xBB\xBF"))
    return {QStringConverter::Utf8, 3};
  if (Body.startsWith("\xFF\xFE"))
    return {QStringConverter::Utf16LE, 2};
  if (Body.startsWith("\xFE\xFF"))
    return {QStringConverter::Utf16BE, 2};
  return {std::nullopt, 0};
}

QString DecodedBody(const TPageReply& Reply, const QString& Type) {
  if (const auto [encoding, length] = ByteOrderMark(Reply.Body); encoding) {
    QStringDecoder decoder(*encoding, QStringConverter::Flag::Stateless);
    return decoder.decode(QByteArrayView(Reply.Body).sliced(length));
  }
  // Type arrives lowercased from PageContent. Example: "text/html; charset=iso-8859-1; x=y" yields
  // "iso-8859-1". A quoted or unknown name gives an invalid decoder, and the body is then read as
  // UTF-8.
  const QByteArray charset = Type.contains(QLatin1String("charset="))
                                 ? Type.section(QLatin1String("charset="), 1).section(u';', 0, 0).trimmed().toLatin1()
                                 : QByteArray("UTF-8");
  QStringDecoder decoder(charset.constData());
  return decoder.isValid() ? decoder.decode(Reply.Body) : QString::fromUtf8(Reply.Body);
}

TPageContent PageContent(const TPageReply& Reply) {
  TPageContent content;
  const QString type = Reply.ContentType.toLower();
  // An empty content type is treated as HTML; "application/xhtml+xml" counts as HTML because it
  // contains "html".
  const bool html = type.isEmpty() || type.contains(QLatin1String("html"));
  content.Text = html || type.startsWith(QLatin1String("text/"));
  // Text is filled in even for a failed reply; Source stays empty unless the fetch succeeded and
  // the page is text.
  if (!Reply.Ok || !content.Text)
    return content;
  content.Source.Form = html ? TOutsideText::Html : TOutsideText::Plain;
  content.Source.Text = DecodedBody(Reply, type);
  return content;
}

}  // namespace

TPageReply FetchPage(const TPageRequest& Request, const QString& CAFile) {
  TPageReply reply;
  if (!Fetchable(Request.Url)) {
    reply.Error = QStringLiteral("Only http and https addresses are opened here.");
    return reply;
  }
  // Each fetch uses its own easy handle, so concurrent fetches on different workers share no
  // libcurl state.
  CURL* c = curl_easy_init();
  if (!c) {
    reply.Error = QStringLiteral("The connection could not be prepared.");
    return reply;
  }
  const QByteArray url = Request.Url.toEncoded();
  // A page asked for over https never continues over http.
  const bool secure = Request.Url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
  // Limits both the first request and every redirect; a redirect from https to http then fails
  // with CURLE_UNSUPPORTED_PROTOCOL, which is reported below with its own message.
  const char* protocols = secure ? "https" : "http,https";
  const QByteArray caFile = CAFile.toLocal8Bit();
  TBody body;
  char error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(c, CURLOPT_URL, url.constData());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
  if (!caFile.isEmpty())
    curl_easy_setopt(c, CURLOPT_CAINFO, caFile.constData());
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  // CURLOPT_NOSIGNAL keeps libcurl from using signals for timeouts; a multithreaded program such
  // as this one needs that.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 20L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 60L);
  // An empty string makes libcurl offer every content encoding it supports and decode the body
  // before WriteBody sees it.
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(c, CURLOPT_USERAGENT, "Quillon");
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, WriteBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, TransferGoesOn);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  const QByteArray user = Request.UserName.toUtf8();
  const QByteArray password = Request.Password.toUtf8();
  if (!Request.UserName.isEmpty()) {
    // Basic authorization; libcurl sends it to the request's host only, never after a redirect elsewhere.
    curl_easy_setopt(c, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    curl_easy_setopt(c, CURLOPT_UNRESTRICTED_AUTH, 0L);
  }
  const CURLcode result = curl_easy_perform(c);
  long status = 0;
  // Status, type and final address are read even after a failure; the strings libcurl returns
  // belong to the handle, so they are copied before curl_easy_cleanup.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  char* type = nullptr;
  curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type);
  char* final = nullptr;
  curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &final);
  reply.ContentType = type ? QString::fromLatin1(type) : QString();
  reply.FinalUrl = final ? QUrl::fromEncoded(final) : Request.Url;
  curl_easy_cleanup(c);
  // Checked first because the size abort also shows up as a nonzero result, which would otherwise
  // be reported as a plain libcurl error.
  if (body.tooLarge)
    reply.Error = QStringLiteral("The page is larger than 8 MB.");
  else if (secure && result == CURLE_UNSUPPORTED_PROTOCOL)
    reply.Error = QStringLiteral("The secure page sends on to an address without https; it is not opened.");
  else if (result != CURLE_OK)
    reply.Error = QString::fromLocal8Bit(error[0] ? error : curl_easy_strerror(result));
  else if (status >= 400)
    reply.Error = QStringLiteral("The server answered with status %1.").arg(status);
  else {
    reply.Ok = true;
    reply.Body = std::move(body.data);
  }
  return reply;
}

std::vector<TNoteLink> ParseNoteLinks(const QString& Info) {
  std::vector<TNoteLink> links;
  // Lines at CR LF, CR or LF, looked at in place: only a link line is copied.
  for (qsizetype pos = 0; pos < Info.size();) {
    qsizetype end = pos;
    while (end < Info.size() && Info[end] != u'\r' && Info[end] != u'\n')
      ++end;
    QStringView line = QStringView(Info).mid(pos, end - pos);
    // Skips two characters at CR LF and one at any other break; a lone CR followed by LF further
    // on still counts as two breaks.
    pos = end + (end + 1 < Info.size() && Info[end] == u'\r' && Info[end + 1] == u'\n' ? 2 : 1);
    if (!line.startsWith(u'['))
      continue;
    line = line.mid(1);
    if (line.endsWith(u']'))
      line.chop(1);
    const qsizetype p = line.indexOf(u'=');
    if (p < 0)
      continue;
    links.push_back({line.left(p).toString(), line.mid(p + 1).toString()});
  }
  return links;
}

QString LinkAddress(const QString& Link) {
  const qsizetype bar = Link.indexOf(u'|');
  return bar >= 0 ? Link.left(bar) : Link;
}

// With both options off, a clicked anchor only emits anchorClicked, which the frame's constructor
// routes to PageLinkClicked.
TPaneBrowser::TPaneBrowser(QWidget* parent) : QTextBrowser(parent) {
  setOpenLinks(false);
  setOpenExternalLinks(false);
}

// Every resource the document asks for, images included, is answered by UnreadResource without
// looking at its address.
QVariant TPaneBrowser::loadResource(int type, const QUrl&) {
  return UnreadResource(type);
}

TWebViewFrame::TWebViewFrame(QWidget* aOwner)
    : QFrame(aOwner),
      wb(new TPaneBrowser(this)),
      AeroPanel1(new TAeroPanel(this)),
      btnCloseActivities(new TMiTransparentButton(AeroPanel1)) {
  setObjectName(QStringLiteral("TWebViewFrame"));
  wb->setObjectName(QStringLiteral("wb"));
  wb->setFrameShape(QFrame::NoFrame);
  AeroPanel1->setObjectName(QStringLiteral("AeroPanel1"));
  AeroPanel1->SetAeroStyle(TAeroStyle::asNone);
  AeroPanel1->SetColor(PanelColor);
  AeroPanel1->setFixedHeight(ScaleForDpi(54));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(wb, 1);
  layout->addWidget(AeroPanel1);

  btnCloseActivities->setObjectName(QStringLiteral("btnCloseActivities"));
  btnCloseActivities->SetGlyphFontChar(QChar());
  btnCloseActivities->SetCaption(QStringLiteral("Close"));
  QFont font(QStringLiteral("Segoe UI Light"));
  font.setPixelSize(17);
  btnCloseActivities->setFont(font);
  btnCloseActivities->SetFontColor(LinkColor);
  btnCloseActivities->SetHotTrack(true);
  btnCloseActivities->setToolTip(QStringLiteral("Closes the web pane.~Close"));
  btnCloseActivities->setGeometry(0, 0, ScaleForDpi(75), ScaleForDpi(33));
  btnCloseActivities->OnClick = [this](TMiTransparentButton*) { btnCloseActivitiesClick(); };

  // The filter lets eventFilter keep this frame sized to its owner's client area whenever the
  // owner is resized.
  if (aOwner) {
    aOwner->installEventFilter(this);
    setGeometry(aOwner->rect());
  }
  connect(wb, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
    PageLinkClicked(url, QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier));
  });
}

TWebViewFrame::~TWebViewFrame() = default;

void TWebViewFrame::SetPageFetcher(TPageFetcher Fetcher_) {
  std::lock_guard lock(FetcherLock);
  // A null fetcher restores FetchPage with the system certificates.
  Fetcher() = Fetcher_ ? std::move(Fetcher_) : TPageFetcher(SystemFetch);
}

void TWebViewFrame::Interpret(const QString& Info) {
  // Unchanged notes keep the page shown and the buttons as they are.
  if (Info == fLastInfo)
    return;
  ++fSerial;  // a page still on its way no longer counts
  fLoading = false;
  fTooLarge.reset();
  fCurrentUrl = QUrl(QStringLiteral("about:blank"));
  wb->clear();
  wb->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  fLastInfo = Info;
  // The buttons are owned by AeroPanel1 as Qt children but deleted here directly, which also
  // removes them from it.
  for (TMiTransparentButton* button : fButtons)
    delete button;
  fButtons.clear();
  for (const TNoteLink& link : ParseNoteLinks(Info)) {
    auto* button = new TMiTransparentButton(AeroPanel1);
    button->SetGlyphFontChar(QChar());
    button->setFont(LinkFont(btnCloseActivities->font()));
    button->SetFontColor(LinkColor);
    button->SetHotTrack(true);
    button->SetCaption(ShownPart(link.Caption, LinkCaptionChars));
    button->setProperty("Link", link.Link);
    button->setToolTip(PlainHint(ShownPart(LinkAddress(link.Link), LinkCaptionChars)));
    button->OnClick = [this](TMiTransparentButton* sender) {
      LinkButtonClick(sender, QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier));
    };
    button->show();
    fButtons.push_back(button);
  }
  PlaceButtons();
}

void TWebViewFrame::PlaceButtons() {
  // Buttons are laid right to left from 5 px short of the right edge. Example at scale 1 with
  // width 800: the first button spans 675–795, the second 555–675. They share the close button's y
  // and height.
  int x = width() - ScaleForDpi(5);
  const int w = ScaleForDpi(120);
  for (TMiTransparentButton* button : fButtons) {
    button->setGeometry(x - w, btnCloseActivities->y(), w, btnCloseActivities->height());
    x -= w;
  }
}

void TWebViewFrame::LinkButtonClick(TMiTransparentButton* Button, bool CtrlHeld) {
  for (TMiTransparentButton* b : fButtons)
    b->SetFontColor(b == Button ? ActiveLinkColor : LinkColor);
  Browse(Button->property("Link").toString(), CtrlHeld);
}

void TWebViewFrame::Browse(const QString& url, bool Popout) {
  const qsizetype p = url.indexOf(u'|');
  const QString address = p >= 0 ? url.left(p) : url;
  const QString credentials = p >= 0 ? url.mid(p + 1) : QString();
  if (Popout) {
    if (!BrowseURL(address, credentials, false))
      ShowMessage(QStringLiteral("The link %1 cannot be opened: only http, https and mailto links open outside.")
                      .arg(ShownAddress(QUrl(address))));
    return;
  }
  const qsizetype colon = credentials.indexOf(u':');
  const QUrl target(address);
  // The host is remembered only when credentials were given; PageLinkClicked later passes them to
  // links of that host alone.
  fAuthHost = credentials.isEmpty() ? QString() : target.host();
  fUserName = colon >= 0 ? credentials.left(colon) : credentials;
  fPassword = colon >= 0 ? credentials.mid(colon + 1) : QString();
  Navigate(target, fUserName, fPassword);
}

void TWebViewFrame::PageLinkClicked(const QUrl& Url, bool CtrlHeld) {
  // While the too-large message is shown, its single anchor is the only link, so any click opens
  // that request in the browser with its credentials.
  if (fTooLarge) {
    // The one link of the line that the page is too large: the page goes to the browser with its credentials.
    const TPageRequest& page = *fTooLarge;
    QString credentials = page.UserName;
    if (!page.Password.isEmpty())
      credentials += u':' + page.Password;
    BrowseURL(page.Url.toString(), credentials, false);
    return;
  }
  // Relative links resolve against the page's final address, set in PageFetched after redirects.
  const QUrl target = fCurrentUrl.resolved(Url);
  if (CtrlHeld) {
    if (!BrowseURL(target.toString(), false))
      ShowMessage(QStringLiteral("The link %1 cannot be opened.").arg(ShownAddress(target)));
    return;
  }
  // A link that differs only by its fragment scrolls the page shown instead of fetching it again.
  if (target.matches(fCurrentUrl, QUrl::RemoveFragment) && target.hasFragment()) {
    wb->scrollToAnchor(target.fragment());
    return;
  }
  const bool sameHost = !fAuthHost.isEmpty() && target.host().compare(fAuthHost, Qt::CaseInsensitive) == 0;
  Navigate(target, sameHost ? fUserName : QString(), sameHost ? fPassword : QString());
}

void TWebViewFrame::Navigate(const QUrl& Url, const QString& UserName, const QString& Password) {
  if (!Fetchable(Url)) {
    ShowMessage(QStringLiteral("The link %1 is not opened here: only http and https pages are shown in this pane.")
                    .arg(ShownAddress(Url)));
    return;
  }
  // Raising the serial here makes any answer still on its way for an earlier request fail the
  // serial check in PageFetched and PageBuilt.
  const quint64 serial = ++fSerial;
  fCurrentUrl = Url;
  fLoading = true;
  TPageRequest request{Url, UserName, Password};
  TPageFetcher fetcher;
  {
    std::lock_guard lock(FetcherLock);
    fetcher = Fetcher();
  }
  // The page is decided and built on the fetch's thread, at the width and in the font the pane shows it.
  auto build = std::make_shared<TOutsideBuild>(PageTextBounds, OutsideLayoutOf(*wb, wb->document()->defaultFont()));
  // The queued call checks self before use, so a frame destroyed during the fetch is not touched.
  QPointer<TWebViewFrame> self(this);
  StartOutsideWork([self, serial, request, fetcher, build] {
    TPageReply reply;
    try {
      // A replaced fetcher may throw; the exception becomes the reply's error instead of escaping
      // the worker.
      reply = fetcher(request);
    } catch (const std::exception& e) {
      reply.Error = QString::fromLocal8Bit(e.what());
    }
    if (OutsideWorkEnding())
      return;
    TPageContent content = PageContent(reply);
    // The body is dropped before the reply is copied into the queued call; the GUI thread needs
    // only the status fields.
    reply.Body.clear();
    // Posted to qApp with a queued connection, so PageFetched runs on the GUI thread while this
    // worker goes on to run the build.
    QMetaObject::invokeMethod(qApp, [self, serial, request, reply, build, text = content.Text] {
      if (self)
        self->PageFetched(serial, request, reply, text, build);
    }, Qt::QueuedConnection);
    if (reply.Ok && content.Text)
      build->Run(content.Source);
  });
}

void TWebViewFrame::PageFetched(quint64 Serial, const TPageRequest& Request, const TPageReply& Reply, bool Text,
                                const std::shared_ptr<TOutsideBuild>& Build) {
  // An answer to a request that was superseded is dropped.
  if (Serial != fSerial)
    return;
  fTooLarge.reset();
  if (!Reply.Ok) {
    fLoading = false;
    ShowMessage(
        QStringLiteral("The page %1 could not be loaded: %2").arg(ShownAddress(Request.Url), Reply.Error));
    return;
  }
  fCurrentUrl = Reply.FinalUrl.isValid() ? Reply.FinalUrl : Request.Url;
  if (!Text) {
    fLoading = false;
    wb->document()->setBaseUrl(fCurrentUrl);
    ShowMessage(QStringLiteral("The page %1 is not a text or HTML page (%2).")
                    .arg(ShownAddress(Request.Url), ShownPart(Reply.ContentType, MessageAddressChars)));
    return;
  }
  // The build started on the worker; Watch's callback brings its result to PageBuilt.
  TOutsideBuild::Watch(Build, this,
                       [this, Serial, Request](TBuiltText Built) { PageBuilt(Serial, Request, std::move(Built)); });
}

void TWebViewFrame::PageBuilt(quint64 Serial, const TPageRequest& Request, TBuiltText Built) {
  if (Serial != fSerial)
    return;
  fLoading = false;
  fPageBuiltOn = Built.DecidedOn;
  // The scroll bar of a page taller than the pane shows from before the page is laid out, which then is laid out once,
  // at the width the bar leaves, and as long as the page shows.
  if (Built.Tall)
    wb->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  if (Built.Bounded.Form == TBoundedText::Rich) {
    // The built document takes the place of the one shown, its address set before it is laid out; one built before
    // goes.
    QTextDocument* const shown = wb->document();
    // A document built here earlier has wb as its parent; the browser's own document has another
    // parent and is left to the browser.
    const bool built = shown->parent() == wb;  // else the browser's own, which it deletes
    TOutsideDocument* document = Built.Document.release();
    document->setBaseUrl(fCurrentUrl);
    document->setParent(wb);
    wb->setDocument(document);
    if (built)
      shown->deleteLater();
  } else if (Built.Bounded.Form == TBoundedText::Plain) {
    wb->document()->setBaseUrl(fCurrentUrl);
    wb->setPlainText(Built.Bounded.Text);
  } else {
    wb->document()->setBaseUrl(fCurrentUrl);
    ShowTooLarge(Request);
  }
  if (!Built.Tall)
    wb->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void TWebViewFrame::ShowMessage(const QString& Text) {
  fTooLarge.reset();
  // The text is escaped, so addresses and server errors show as written, not as markup.
  wb->setHtml(QStringLiteral("<p style=\"margin:16px; color:#606060\">%1</p>").arg(Text.toHtmlEscaped()));
  wb->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void TWebViewFrame::ShowTooLarge(const TPageRequest& Request) {
  // The href carries the encoded address, and its anchor click comes to PageLinkClicked, which
  // opens fTooLarge instead of the link itself.
  const QString href = QString::fromLatin1(Request.Url.toEncoded()).toHtmlEscaped();
  wb->setHtml(QStringLiteral("<p style=\"margin:16px; color:#606060\">The page %1 is too large to show here. "
                             "<a href=\"%2\">Click here</a>, or Ctrl+click its link, to open it in your browser.</p>")
                  .arg(ShownAddress(Request.Url).toHtmlEscaped(), href));
  // Set last because ShowMessage and PageFetched clear it; it stays set until the next message or
  // answer.
  fTooLarge = Request;
}

void TWebViewFrame::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  PlaceButtons();
}

bool TWebViewFrame::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize)
    setGeometry(parentWidget()->rect());
  // Returning false lets the parent handle its own resize as usual.
  return false;
}

void TWebViewFrame::btnCloseActivitiesClick() {
  hide();
  if (OnClose)
    OnClose(this);
}
