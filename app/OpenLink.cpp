/*
 * Hands an http, https or mailto address to the desktop's default handler and refuses any other
 * scheme before making that call.
 */
#include "OpenLink.h"

#include <QDesktopServices>
#include <QUrl>

bool BrowseURL(const QString& URL, const QString& UserInfo, bool NewWindow) {
  Q_UNUSED(NewWindow);
  QUrl url(URL);
  const QString scheme = url.scheme().toLower();
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("mailto"))
    return false;
  if (!UserInfo.isEmpty())
    url.setUserName(UserInfo.section(u':', 0, 0));
  return QDesktopServices::openUrl(url);
}

bool BrowseURL(const QString& URL, bool NewWindow) {
  return BrowseURL(URL, QString(), NewWindow);
}
