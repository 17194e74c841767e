/*
 * Pure functions behind the main window's state, none of which keeps anything between calls.
 * ComputeMainFormState turns the inputs into what shows, what works and which page button is lit.
 * HeaderButtonLefts places the header buttons from the right, and KeepOnDesktop pulls window
 * bounds back onto the desktop. IsFirstRun and EmergencyFoldersFor decide about data folders from
 * the file system.
 */
#include "quillonMainFormRules.h"

#include "MirelUtils.h"
#include "base/SysUtils.h"
#include "treefile/TreeFiler.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cstdio>
#include <unistd.h>

TMainFormState ComputeMainFormState(const TMainFormInputs& in) {
  TMainFormState s;
  s.invoicesVisible = in.useInvoices;
  s.clientsVisible = in.useInvoices;
  s.usersVisible = in.userManagementAllowed;
  s.webViewVisible = in.webViewEnabled;
  s.cloudEnabled = true;
  s.helpEnabled = true;
  s.bugReportEnabled = true;
  s.webViewEnabled = in.webViewEnabled;
  s.reportsEnabled = true;
  s.settingsEnabled = true;
  s.invoicesEnabled = true;
  s.clientsEnabled = true;
  // Every page button gets the plain colour except the one whose index equals the page: with page
  // qptReport (1), index 1 gets ActivePageButtonColor and indices 0 and 2 to 5 get
  // PageButtonColor.
  for (int page = 0; page < static_cast<int>(s.pageButtonColors.size()); ++page)
    s.pageButtonColors[static_cast<size_t>(page)] =
        page == static_cast<int>(in.page) ? ActivePageButtonColor : PageButtonColor;
  s.projectPageVisible = in.page == TQUILPageType::qptProject;
  // The panel's commands need the panel; updates are checked with an update checker.
  s.addProjectEnabled = true;
  s.resetPositionEnabled = in.hasPanel;
  s.layoutEnabled = in.hasPanel;
  s.checkUpdatesEnabled = in.updateChecker;
  s.makeInvoiceEnabled = true;
  s.projectMenuEnabled = true;
  s.addClientEnabled = true;
  // Any layout other than compact checks the default item, so the two items are never both
  // checked.
  s.defaultLayoutChecked = in.layout != TQUilLayout::qllCompact;
  s.compactLayoutChecked = in.layout == TQUilLayout::qllCompact;
  return s;
}

std::vector<int> HeaderButtonLefts(int clientWidth, const std::vector<THeaderButtonSlot>& buttons) {
  std::vector<int> lefts(buttons.size(), -1);
  // Layout starts 8 pixels in from the right edge: with clientWidth 1271 and widths 40 (visible),
  // 40 (hidden), 40 (visible), the result is 1223, -1, 1183.
  int next = clientWidth - 8;
  for (size_t i = 0; i < buttons.size(); ++i) {
    if (!buttons[i].visible)
      continue;
    lefts[i] = next - buttons[i].width;
    next = lefts[i];
  }
  return lefts;
}

bool KeepOnDesktop(int& Left, int& Top, int& Width, int& Height, const QRect& desktop) {
  const QPoint centre(Left + Width / 2, Top + Height / 2);
  if (desktop.contains(centre))
    return false;
  const int right = desktop.x() + desktop.width();
  const int bottom = desktop.y() + desktop.height();
  // Width and Height are clamped before Left and Top, so right - Width never falls below
  // desktop.x() and std::clamp gets a valid range. With desktop 0,0,1920,1080, Left 3000 and Width
  // 800, Left becomes 1120.
  Width = std::clamp(Width, 0, desktop.width());
  Left = std::clamp(Left, desktop.x(), right - Width);
  Height = std::clamp(Height, 0, desktop.height());
  Top = std::clamp(Top, desktop.y(), bottom - Height);
  return true;
}

QRect DesktopRect() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->virtualGeometry() : QRect(0, 0, 1024, 768);
}

bool IsFirstRun(const QString& dataFolder, const QString& settingsFile) {
  QStringList backups;
  // Backups are checked first, so a data folder with backups is never a first run, even without a
  // settings file.
  if (FindFiles(dataFolder, QStringLiteral("QuillonData*.bak"), TFindAttributes::faAny, backups, true, false))
    return false;
  if (!QFile::exists(settingsFile))
    return true;
  TTreeFilerNode settings;
  if (!settings.LoadFromXML(settingsFile, false))
    return false;  // a settings file that cannot be read may well name a data folder
  return settings.ReadString(QStringLiteral("DataFolder"), QString()).isEmpty();
}

QStringList EmergencyFoldersFor(const QString& dataFolder) {
  QStringList folders;
  const QString userData = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (!userData.isEmpty()) {
    const QString folder = QDir::cleanPath(userData + QStringLiteral("/Quillon"));
    // Paths are compared after cleanPath, so a trailing slash does not let the data folder into
    // its own list.
    if (folder != QDir::cleanPath(dataFolder))
      folders << folder;
  }
  if (QDir::cleanPath(QDir::homePath()) != QDir::cleanPath(dataFolder))
    folders << QDir::homePath();
  // Where neither serves (a home folder others may write): a folder the user makes in the shared folder that keeps
  // its files over a restart.
  folders << QStringLiteral("/var/tmp/Quillon-%1").arg(::geteuid());
  return folders;
}

QFont TableFontForDpi(QFont Font, int Ppi) {
  if (Ppi <= 140)
    return Font;
  // A pixel-sized font loses one pixel, and a point-sized one loses 72/Ppi points, which is one
  // pixel at that density: at 144 ppi that is 0.5 point.
  if (Font.pixelSize() > 0)
    Font.setPixelSize(Font.pixelSize() - 1);
  else
    Font.setPointSizeF(Font.pointSizeF() - 72.0 / Ppi);
  return Font;
}

QString ProgramVersionText() {
  return QStringLiteral(QUILLON_VERSION);
}


