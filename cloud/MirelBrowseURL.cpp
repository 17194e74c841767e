/*
 * Finds the user's default browser and starts it with an address, or hands the address to the
 * desktop when no browser can be found. All desktop access goes through one process-wide
 * TBrowseLauncher. BrowseURL gets the default browser's desktop file name from it, and
 * DesktopEntryProgram reads that entry's Exec line to get a program path. BrowserArguments then
 * builds the argument list and StartDetached starts the program. Mailto addresses, and addresses
 * for which no program was found, go to OpenUrl instead, and SetBrowseLauncher swaps the launcher
 * for every later call.
 */
#include "MirelBrowseURL.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>

namespace {

// Waits at most five seconds; a time-out, a crash or a non-zero exit gives an empty name, which
// DesktopEntryProgram turns into an empty path, so BrowseURL falls back to OpenUrl.
QString DesktopDefaultBrowserEntry() {
  QProcess xdg;
  xdg.start(QStringLiteral("xdg-settings"), {QStringLiteral("get"), QStringLiteral("default-web-browser")});
  if (!xdg.waitForFinished(5000) || xdg.exitStatus() != QProcess::NormalExit || xdg.exitCode() != 0)
    return {};
  return QString::fromLocal8Bit(xdg.readAllStandardOutput()).trimmed();
}

TBrowseLauncher DesktopLauncher() {
  TBrowseLauncher launcher;
  launcher.DefaultBrowserEntry = DesktopDefaultBrowserEntry;
  launcher.StartDetached = [](const QString& Program, const QStringList& Arguments) {
    return QProcess::startDetached(Program, Arguments);
  };
  launcher.OpenUrl = [](const QUrl& Url) { return QDesktopServices::openUrl(Url); };
  return launcher;
}

TBrowseLauncher& Launcher() {
  static TBrowseLauncher launcher = DesktopLauncher();
  return launcher;
}

bool StartsWithText(const QString& Text, QLatin1String Prefix) {
  return Text.startsWith(Prefix, Qt::CaseInsensitive);
}

bool IsMailto(const QString& URL) {
  return StartsWithText(URL, QLatin1String("mailto:"));
}

// The browser families by the file name of their program (case-sensitive, as the programs are named).
bool IsChromeFamily(const QString& Name) {
  return Name.contains(QLatin1String("chrome")) || Name.contains(QLatin1String("chromium"));
}

bool IsEdge(const QString& Name) {
  return Name.contains(QLatin1String("msedge")) || Name.contains(QLatin1String("microsoft-edge"));
}

bool IsFirefox(const QString& Name) {
  return Name.contains(QLatin1String("firefox"));
}

// The first word of an Exec line, in double quotes or up to the first blank.
QString ExecProgram(const QString& Exec) {
  const QString line = Exec.trimmed();
  if (line.startsWith(u'"')) {
    const qsizetype close = line.indexOf(u'"', 1);
    return close < 0 ? QString() : line.mid(1, close - 1);
  }
  return line.section(u' ', 0, 0);
}

}  // namespace

void SetBrowseLauncher(TBrowseLauncher Value) {
  // Only StartDetached decides: a launcher without it counts as empty and the desktop's is built
  // again, whatever its other members hold.
  Launcher() = Value.StartDetached ? std::move(Value) : DesktopLauncher();
}

bool IsBrowsableURL(const QString& URL) {
  return StartsWithText(URL, QLatin1String("http://")) || StartsWithText(URL, QLatin1String("https://")) ||
         IsMailto(URL);
}

QString EscapeUserInfo(const QString& Text) {
  static const QString escaped = QStringLiteral("*#%<> []-!");
  QString out;
  out.reserve(Text.size());
  // Each listed character becomes its code in upper-case hexadecimal, padded to two digits: '#'
  // (0x23) gives %23, a blank gives %20 and '-' gives %2D.
  for (const QChar c : Text) {
    if (escaped.contains(c))
      out += u'%' + QString::number(c.unicode(), 16).toUpper().rightJustified(2, u'0');
    else
      out += c;
  }
  return out;
}

QStringList BrowserArguments(const QString& BrowserPath, const QString& URL, const QString& UserInfo,
                             bool NewWindow) {
  const QString name = QFileInfo(BrowserPath).fileName();
  QString address = URL;
  const qsizetype slashes = address.indexOf(QLatin1String("//"));
  if (UserInfo.contains(u':') && IsChromeFamily(name) && slashes >= 0)
    address.insert(slashes + 2, EscapeUserInfo(UserInfo.section(u':', 0, 0)) + u'@');
  QStringList arguments;
  if (NewWindow) {
    if (IsChromeFamily(name) || IsEdge(name))
      arguments << QStringLiteral("--new-window");
    else if (IsFirefox(name))
      arguments << QStringLiteral("-new-instance");
  }
  arguments << address;
  return arguments;
}

QString DesktopEntryProgram(const QString& DesktopFileName) {
  // A name containing a slash is refused, so only entries found in the application directories are
  // read.
  if (DesktopFileName.isEmpty() || DesktopFileName.contains(u'/'))
    return {};
  const QString path = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, DesktopFileName);
  QFile file(path);
  if (path.isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
    return {};
  QTextStream in(&file);
  bool inEntry = false;
  while (!in.atEnd()) {
    const QString line = in.readLine().trimmed();
    if (line.startsWith(u'[')) {
      // Each group header switches the reading, so Exec lines count only inside [Desktop Entry],
      // and the first such line decides the result.
      inEntry = line == QLatin1String("[Desktop Entry]");
      continue;
    }
    if (!inEntry || !line.startsWith(QLatin1String("Exec=")))
      continue;
    const QString program = ExecProgram(line.mid(5));
    if (program.isEmpty())
      return {};
    // Example: Exec="/opt/my browser/chrome" %U gives an absolute path, which is kept only if it
    // is executable; Exec=firefox %u gives firefox, which is looked up on the PATH.
    if (QFileInfo(program).isAbsolute())
      return QFileInfo(program).isExecutable() ? program : QString();
    return QStandardPaths::findExecutable(program);
  }
  return {};
}

QString FindDefaultBrowser() {
  const TBrowseLauncher& launcher = Launcher();
  return launcher.DefaultBrowserEntry ? DesktopEntryProgram(launcher.DefaultBrowserEntry()) : QString();
}

bool BrowseURL(const QString& URL, const QString& UserInfo, bool NewWindow) {
  if (!IsBrowsableURL(URL))
    return false;
  const TBrowseLauncher& launcher = Launcher();
  if (IsMailto(URL))
    return launcher.OpenUrl(QUrl(URL, QUrl::TolerantMode));
  const QString browser = FindDefaultBrowser();
  if (browser.isEmpty())
    return launcher.OpenUrl(QUrl(URL, QUrl::TolerantMode));
  return launcher.StartDetached(browser, BrowserArguments(browser, URL, UserInfo, NewWindow));
}

bool BrowseURL(const QString& URL, bool NewWindow) {
  return BrowseURL(URL, QString(), NewWindow);
}
