#pragma once

// The main window's rules without widgets: which parts of the window show and which commands work in a given
// state, where the header buttons go, whether the desktop holds a window and the first-run test.

#include "base/SysUtils.h"
#include "graphics/Colors.h"
#include "graphics/ProgramMark.h"
#include "model/QuillonDrawUnit.h"

#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>
#include <array>
#include <vector>

enum class TQUILPageType { qptProject, qptReport, qptConfig, qptInvoices, qptClients, qptUsers };
static_assert(static_cast<int>(TQUILPageType::qptUsers) == 5);

inline constexpr TColor ActivePageButtonColor = 0x00FFFF;
inline constexpr TColor PageButtonColor = 0xFFFFFF;
inline constexpr TColor AeroPanel1Color = 0x3D3D4D;
inline constexpr TColor AeroPanel2Color = 0x55585C;
inline constexpr TColor ListBoxColor = 0xF5F5F5;

// What the window's state depends on.
struct TMainFormInputs {
  TQUILPageType page = TQUILPageType::qptProject;
  bool useInvoices = false;             // the data model uses invoices
  bool userManagementAllowed = false;   // the cloud layer lets this account manage users
  bool webViewEnabled = false;          // the registry value QuillonWebView
  bool hasPanel = false;                // the desktop timer panel exists
  bool updateChecker = false;           // an update checker is installed and made
  TQUilLayout layout = TQUilLayout::qllDefault;
};

// The hint of a page button whose page this version does not have.
inline const QString PageNotAvailableHint = QStringLiteral("This page is not available in this version of Quillon.");

// What the window shows: the header buttons, the page, and the tray menu's items. Commands whose work this
// version does not do are shown disabled.
struct TMainFormState {
  bool invoicesVisible = false, clientsVisible = false, usersVisible = false, webViewVisible = false;
  bool cloudEnabled = false, helpEnabled = false, bugReportEnabled = false, webViewEnabled = false;
  bool reportsEnabled = false, invoicesEnabled = false, clientsEnabled = false, settingsEnabled = false;
  // Font colours of the page buttons, by page type.
  std::array<TColor, 6> pageButtonColors{};
  bool projectPageVisible = false;  // pnlProjects and pnlProjectNavigation
  bool addProjectEnabled = false, resetPositionEnabled = false, layoutEnabled = false, checkUpdatesEnabled = false;
  bool defaultLayoutChecked = false, compactLayoutChecked = false;
  // Project page commands that need a dialog or a page of their own: the invoice dialogs ("Make invoice"), the
  // project menu ("Project Settings", the page's settings button) and the client editor ("[Add new client...]").
  bool makeInvoiceEnabled = false, projectMenuEnabled = false, addClientEnabled = false;

  TColor PageButtonColor(TQUILPageType page) const { return pageButtonColors[static_cast<int>(page)]; }
};

TMainFormState ComputeMainFormState(const TMainFormInputs& in);

// One header button for the layout from the right.
struct THeaderButtonSlot {
  int width = 0;
  bool visible = true;
};
// The left edges of the header buttons, given in the order they are laid out: btnSettings first, 8 pixels from
// the right edge, then each visible one directly left of the previous (btnHelp, btnBugReport, btnWebView,
// btnUsers, btnCloud, btnClients, btnInvoices, btnReports, btnProjects). A hidden button keeps its left (-1 here).
std::vector<int> HeaderButtonLefts(int clientWidth, const std::vector<THeaderButtonSlot>& buttons);

// When the centre of the bounds lies off the desktop (all monitors), the bounds are moved and shrunk onto it
// and True is returned; otherwise nothing changes.
bool KeepOnDesktop(int& Left, int& Top, int& Width, int& Height, const QRect& desktop);

// The rectangle of all monitors.
QRect DesktopRect();

// No sign that data ever existed: no "QuillonData*.bak" in the data folder and no DataFolder entry in the
// settings file.
bool IsFirstRun(const QString& dataFolder, const QString& settingsFile);

// Where the data goes when the data folder takes no save at a session end: "Quillon" in the user's data folder
// ($XDG_DATA_HOME, by default ~/.local/share) unless that is the data folder itself, then the home folder, then
// "Quillon-<user id>" in /var/tmp, a shared folder where the user makes a folder of their own (InSharedFolder).
QStringList EmergencyFoldersFor(const QString& dataFolder);

// The font of the activity and totals tables on a screen of Ppi dots per inch: one pixel smaller above 140.
QFont TableFontForDpi(QFont Font, int Ppi);

// The program's file version text.
QString ProgramVersionText();

