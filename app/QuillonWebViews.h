#pragma once

#include "controls/OutsideText.h"

#include <QFrame>
#include <QPointer>
#include <QString>
#include <QTextBrowser>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The web pane of a project's links: the lines "[caption=url]" (or "[caption=url|user:password]") of the
// project's notes become buttons in the pane's bottom bar, right to left in the order of the lines; a click shows
// the page in the pane, a Ctrl+click opens it in the default browser. Pages are fetched off the GUI thread and
// shown without scripts; only http and https are fetched, links stay in the pane, and a link's user name and
// password go as a Basic authorization to the link's own host only. GUI thread only; a page is decided and built on
// its fetch's thread (OutsideText.h), and the pane shows only a document whose build finished within its budget.

class QThread;
class TAeroPanel;
class TMiTransparentButton;

// The bounds of a page the pane shows as it is, and of the plain text it shows of one past them: the rich text
// editor's, with a quarter of the weight of tables and half the style work and the work of breaking a paragraph into
// lines. The pane lays out pages of the editor's bounds in up to 0.6 s, those of these in under 0.2 s (bench/webpane);
// a page within them is built on the fetch's thread first, and one whose build runs past its budget shows as its plain
// text.
inline constexpr TTextBounds PageTextBounds{.TableWeight = MaxPastedTableWeight / 4,
                                            .StyleWork = MaxPastedStyleWork / 2,
                                            .ParagraphWork = MaxPastedParagraphWork / 2};

// What a page fetch asks for and what it brings.
struct TPageRequest {
  QUrl Url;
  QString UserName;
  QString Password;  // with UserName: Basic authorization for Url's host
};
struct TPageReply {
  bool Ok = false;
  QString Error;        // why the fetch failed
  QByteArray Body;
  QString ContentType;  // "text/html; charset=..." as the server says
  QUrl FinalUrl;        // after redirects
};
// Fetches a page (runs on a worker thread).
using TPageFetcher = std::function<TPageReply(const TPageRequest& Request)>;
// libcurl: http and https only, the system's certificates (CAFile, a PEM file: its certificates in their place),
// redirects within http and https but never from https to http, credentials to the request's host only, at most
// 8 MiB. The pane fetches with the system's certificates.
TPageReply FetchPage(const TPageRequest& Request, const QString& CAFile);

// A link of the notes: its caption, the address and the credentials after "|".
struct TNoteLink {
  QString Caption;
  QString Link;  // as written: url, possibly followed by "|user:password"
};
// The link lines of a notes text ("[" first, "=" after the caption; the closing "]" may be missing).
std::vector<TNoteLink> ParseNoteLinks(const QString& Info);
// The address of a link without "|user:password" (for hints and the title).
QString LinkAddress(const QString& Link);

// The page view: loads nothing by itself (no images, no files); the pane fetches the pages.
class TPaneBrowser : public QTextBrowser {
  Q_OBJECT
public:
  explicit TPaneBrowser(QWidget* parent = nullptr);
  QVariant loadResource(int type, const QUrl& name) override;
};

class TWebViewFrame : public QFrame {
  Q_OBJECT
public:
  explicit TWebViewFrame(QWidget* aOwner = nullptr);
  ~TWebViewFrame() override;

  // Rebuilds the link buttons from the notes (nothing when the text is the last one interpreted).
  void Interpret(const QString& Info);
  // Opens a link: in the pane, or with Popout in the default browser.
  void Browse(const QString& url, bool Popout);
  const QString& ProjectName() const { return fProjectName; }
  void SetProjectName(const QString& Value) { fProjectName = Value; }
  std::function<void(TWebViewFrame* Sender)> OnClose;

  // The page fetcher (FetchPage with the system's certificates unless replaced).
  static void SetPageFetcher(TPageFetcher Fetcher);
  // The address shown or being fetched.
  const QUrl& CurrentUrl() const { return fCurrentUrl; }
  bool Loading() const { return fLoading; }
  // The thread that decided and built the page shown last (never the GUI thread).
  QThread* PageBuiltOn() const { return fPageBuiltOn; }
  const std::vector<TMiTransparentButton*>& Buttons() const { return fButtons; }
  // A click on a link button (Ctrl held or not).
  void LinkButtonClick(TMiTransparentButton* Button, bool CtrlHeld);
  // A link clicked in the page.
  void PageLinkClicked(const QUrl& Url, bool CtrlHeld);

  TPaneBrowser* wb;
  TAeroPanel* AeroPanel1;
  TMiTransparentButton* btnCloseActivities;

protected:
  void resizeEvent(QResizeEvent* event) override;
  // Covers its parent's client area.
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void btnCloseActivitiesClick();
  void Navigate(const QUrl& Url, const QString& UserName, const QString& Password);
  // The fetch's answer; a text or HTML page is then built on the fetch's thread, and Build watched.
  void PageFetched(quint64 Serial, const TPageRequest& Request, const TPageReply& Reply, bool Text,
                   const std::shared_ptr<TOutsideBuild>& Build);
  void PageBuilt(quint64 Serial, const TPageRequest& Request, TBuiltText Built);
  void ShowMessage(const QString& Text);
  // The line that the page of Request is too large to show here, with a link that opens it in the browser.
  void ShowTooLarge(const TPageRequest& Request);
  void PlaceButtons();

  std::vector<TMiTransparentButton*> fButtons;
  QString fProjectName;
  QString fLastInfo;
  QUrl fCurrentUrl;
  // The link's host and its credentials: pages of that host get them too.
  QString fAuthHost, fUserName, fPassword;
  // While the line that a page is too large shows: that page's request, which the line's link opens in the browser.
  std::optional<TPageRequest> fTooLarge;
  bool fLoading = false;
  quint64 fSerial = 0;  // the fetch whose reply counts
  QThread* fPageBuiltOn = nullptr;
};
