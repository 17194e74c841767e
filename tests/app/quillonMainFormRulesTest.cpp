/*
 * Checks the main window's standalone rules without building a window: when a window is pulled
 * back onto the desktop, where the header buttons go, which page, menu and button states follow
 * from the form's inputs, when a start counts as a first run, how the tray icon turns, and which
 * fonts and fallback folders are chosen. Each test calls one rule function, often over a table of
 * cases, and compares the result with values worked out by hand. The first-run and fallback-folder
 * tests work in a QTemporaryDir; the fallback-folder test also sets environment variables and puts
 * them back at its end.
 */
#include "app/quillonMainFormRules.h"
#include "base/SysUtils.h"
#include "treefile/TreeFiler.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

// A window is left alone while its centre lies on the desktop. Otherwise it is moved back inside,
// and shrunk to the desktop's size when it is larger than the desktop.
TEST(KeepOnDesktop, MovesAndShrinksOnlyWindowsWhoseCentreIsOff) {
  const QRect desktop(0, 0, 1600, 900);
  struct Case {
    const char* name;
    int left, top, width, height;
    bool moved;
    int wantLeft, wantTop, wantWidth, wantHeight;
  };
  // For "partly off, centre on" the centre is (-300 + 635, -200 + 365) = (335, 165), which lies
  // inside. For "off to the right" the centre is at x 2400, so left becomes 1600 - 800 = 800.
  const Case cases[] = {
      {"inside", 100, 50, 800, 600, false, 100, 50, 800, 600},
      {"partly off, centre on", -300, -200, 1271, 730, false, -300, -200, 1271, 730},
      {"off to the right", 2000, 100, 800, 600, true, 800, 100, 800, 600},
      {"off to the top left", -5000, -4000, 800, 600, true, 0, 0, 800, 600},
      {"larger than the desktop", 3000, 2000, 2000, 1200, true, 0, 0, 1600, 900},
      {"centre on the right edge", 1200, 100, 800, 600, true, 800, 100, 800, 600},
  };
  for (const Case& c : cases) {
    // KeepOnDesktop changes its four arguments in place, so each case works on copies and then
    // compares them with the wanted rectangle.
    int l = c.left, t = c.top, w = c.width, h = c.height;
    EXPECT_EQ(KeepOnDesktop(l, t, w, h, desktop), c.moved) << c.name;
    // "centre on the right edge" is moved: its centre is at x 1200 + 400 = 1600, one past the
    // desktop's last column, 1599.
    EXPECT_EQ(QRect(l, t, w, h), QRect(c.wantLeft, c.wantTop, c.wantWidth, c.wantHeight)) << c.name;
  }
  // A second monitor left of the first.
  int l = -1000, t = 100, w = 800, h = 600;
  // The centre, at x -1000 + 400 = -600, lies inside a desktop that spans -1920 to 1599, so
  // negative coordinates alone do not move a window.
  EXPECT_FALSE(KeepOnDesktop(l, t, w, h, QRect(-1920, 0, 3520, 1080)));
}

// Buttons are placed right to left in list order. A hidden button gets -1 and takes no room.
TEST(HeaderButtonLefts, LaysVisibleButtonsOutFromTheRight) {
  // settings, help, bug report, web view (hidden), users (hidden), cloud, clients, invoices, reports, projects
  const std::vector<THeaderButtonSlot> buttons = {{40, true},  {40, true},  {40, true},   {40, false},
                                                  {40, false}, {40, true},  {105, true},  {105, true},
                                                  {105, true}, {105, true}};
  // Worked through: the first button sits at 1271 - 8 - 40 = 1223, so there is an 8-pixel margin
  // on the right, and each next button sits at the previous left minus its own width: 1143 - 40 =
  // 1103, then 1103 - 105 = 998.
  const std::vector<int> lefts = HeaderButtonLefts(1271, buttons);
  EXPECT_EQ(lefts, (std::vector<int>{1223, 1183, 1143, -1, -1, 1103, 998, 893, 788, 683}));
}

// ComputeMainFormState turns plain inputs into the colours, visibility, checks and enabled flags
// the window shows, so the rules can be tested without widgets.
TEST(MainFormState, PageButtonsVisibilityAndCommands) {
  TMainFormInputs in;
  in.page = TQUILPageType::qptReport;
  // The other inputs keep their defaults here: invoices unused, no web view, no panel, default
  // layout and no update checker.
  TMainFormState s = ComputeMainFormState(in);
  // Only the current page's button gets 0x00FFFF. Every other page's button stays 0xFFFFFF.
  EXPECT_EQ(s.PageButtonColor(TQUILPageType::qptReport), 0x00FFFF);
  for (TQUILPageType other : {TQUILPageType::qptProject, TQUILPageType::qptConfig, TQUILPageType::qptInvoices,
                              TQUILPageType::qptClients, TQUILPageType::qptUsers})
    EXPECT_EQ(s.PageButtonColor(other), 0xFFFFFF);
  EXPECT_FALSE(s.projectPageVisible);
  EXPECT_FALSE(s.invoicesVisible);
  EXPECT_FALSE(s.clientsVisible);
  EXPECT_FALSE(s.usersVisible);
  EXPECT_FALSE(s.webViewVisible);
  EXPECT_TRUE(s.defaultLayoutChecked);
  EXPECT_FALSE(s.compactLayoutChecked);
  // Nothing this version cannot do looks active.
  EXPECT_TRUE(s.helpEnabled);
  EXPECT_TRUE(s.bugReportEnabled);
  EXPECT_TRUE(s.cloudEnabled);
  for (bool enabled : {s.webViewEnabled, s.resetPositionEnabled, s.layoutEnabled, s.checkUpdatesEnabled})
    EXPECT_FALSE(enabled);
  EXPECT_TRUE(s.projectMenuEnabled);
  EXPECT_TRUE(s.settingsEnabled);
  EXPECT_TRUE(s.addProjectEnabled);
  EXPECT_TRUE(s.makeInvoiceEnabled) << "the invoice dialogs";
  EXPECT_TRUE(s.reportsEnabled);
  EXPECT_TRUE(s.invoicesEnabled);
  EXPECT_TRUE(s.clientsEnabled);
  EXPECT_TRUE(s.addClientEnabled);
  EXPECT_TRUE(s.settingsEnabled);

  // The second set of inputs switches on invoices, the web view, the compact layout and the panel.
  in.page = TQUILPageType::qptProject;
  in.useInvoices = true;
  in.webViewEnabled = true;
  in.layout = TQUilLayout::qllCompact;
  in.hasPanel = true;
  s = ComputeMainFormState(in);
  EXPECT_TRUE(s.webViewEnabled) << "the registry value switches the web pane on";
  EXPECT_TRUE(s.layoutEnabled);
  EXPECT_TRUE(s.resetPositionEnabled);
  EXPECT_FALSE(s.checkUpdatesEnabled) << "without an update checker";
  // Only the fresh result is checked for the update flag. The checks that follow still read the
  // earlier state s.
  in.updateChecker = true;
  EXPECT_TRUE(ComputeMainFormState(in).checkUpdatesEnabled);
  EXPECT_TRUE(s.projectPageVisible);
  EXPECT_TRUE(s.invoicesVisible);
  EXPECT_TRUE(s.clientsVisible);
  EXPECT_TRUE(s.webViewVisible);
  EXPECT_FALSE(s.defaultLayoutChecked);
  EXPECT_TRUE(s.compactLayoutChecked);
}

// A start counts as a first run only when nothing points to earlier data: no backup in the data
// folder, and no settings file that names, or might name, a data folder.
TEST(IsFirstRun, OnlyWithoutBackupsAndWithoutAChosenDataFolder) {
  QTemporaryDir dir;
  const QString data = dir.path() + "/Data";
  const QString settings = dir.path() + "/settings.xml";
  QDir().mkpath(data);
  EXPECT_TRUE(IsFirstRun(data, settings));
  // A data folder that does not exist counts the same as an empty one.
  EXPECT_TRUE(IsFirstRun(dir.path() + "/missing", settings));

  TTreeFilerNode tree;
  tree.WriteInteger("BinFile", 0);
  ASSERT_TRUE(tree.SaveToXML(settings, false));
  // A readable settings file that has no DataFolder key does not end the first run.
  EXPECT_TRUE(IsFirstRun(data, settings)) << "a settings file without a data folder";
  tree.WriteString("DataFolder", "/media/usb/Quillon");
  ASSERT_TRUE(tree.SaveToXML(settings, false));
  EXPECT_FALSE(IsFirstRun(data, settings)) << "the data folder was chosen: the data is missing, not new";
  QFile damaged(settings);
  ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
  damaged.write("<?xml version=\"1.0\"?>\r\n<NODE><DataFolder>/media/usb/Quil");
  damaged.close();
  // The settings file is cut off in the middle of a value. Because it cannot be read, it is
  // treated as possibly naming a folder.
  EXPECT_FALSE(IsFirstRun(data, settings)) << "a settings file that does not read may name a data folder";
  QFile::remove(settings);

  QFile backup(data + "/quillondata-02.BAK");  // matched without regard to case
  ASSERT_TRUE(backup.open(QIODevice::WriteOnly));
  backup.close();
  // The backup's name is in a different case from the program's own backups and still counts.
  EXPECT_FALSE(IsFirstRun(data, settings));
}

// Each 24-pixel frame is split into four 12-pixel quarters. Frame n makes quarter n transparent
// and paints the others.
TEST(TrayIconFrame, TheTransparentQuarterTurnsClockwise) {
  const QPoint quarters[4] = {{12, 0}, {12, 12}, {0, 12}, {0, 0}};  // top right, bottom right, bottom left, top left
  for (int frame = 0; frame < 4; ++frame) {
    const QImage image = TrayIconFrame(24, frame, 0x0000FF);
    for (int q = 0; q < 4; ++q) {
      // Each quarter is sampled at its centre, 6 pixels in from its corner, away from the edges
      // between quarters.
      const QRgb pixel = image.pixel(quarters[q] + QPoint(6, 6));
      if (q == frame)
        EXPECT_EQ(qAlpha(pixel), 0) << "frame " << frame;
      else
        EXPECT_EQ(pixel, qRgb(255, 0, 0)) << "frame " << frame << " quarter " << q;
    }
  }
}

TEST(LFLineBreaks, LineBreaksOfTheProgramsTexts) {
  // A lone CR becomes one LF, so "\r\r" gives two breaks, while a CR LF pair gives only one.
  EXPECT_EQ(LFLineBreaks("a\r\rb\r\nc"), "a\n\nb\nc");
}

TEST(EmergencyFoldersFor, TheUsersDataFolderThenTheHomeFolderButNeverTheDataFolderItselfThenAFolderInVarTmp) {
  QTemporaryDir dir;
  // The old values are kept so the variables can be put back at the end of the test.
  const QByteArray oldData = qgetenv("XDG_DATA_HOME"), oldHome = qgetenv("HOME");
  qputenv("XDG_DATA_HOME", (dir.path() + "/share").toUtf8());
  qputenv("HOME", (dir.path() + "/home").toUtf8());
  // The last fallback is tied to the effective user id, so different users get different folders.
  const QString own = "/var/tmp/Quillon-" + QString::number(::geteuid());
  EXPECT_EQ(EmergencyFoldersFor(dir.path() + "/Data"),
            QStringList({dir.path() + "/share/Quillon", dir.path() + "/home", own}));
  // With a trailing slash the data folder still equals XDG_DATA_HOME/Quillon, and that entry is
  // left out.
  EXPECT_EQ(EmergencyFoldersFor(dir.path() + "/share/Quillon/"), QStringList({dir.path() + "/home", own}));
  qputenv("XDG_DATA_HOME", oldData);
  qputenv("HOME", oldHome);
}

TEST(TableFontForDpi, OnePixelSmallerAbove140DotsPerInch) {
  QFont pixels;
  pixels.setPixelSize(13);
  QFont points;
  points.setPointSizeF(9);
  struct Case {
    int ppi;
    int pixelSize;
    double pointSize;  // one pixel is 72 / ppi points
  };
  // Worked through: at 144 ppi one pixel is 72 / 144 = 0.5 point, so 9 becomes 8.5; at 192 ppi it
  // is 0.375, so 9 becomes 8.625. At 140 ppi and below the font stays as it is.
  for (const Case& c : {Case{96, 13, 9}, Case{140, 13, 9}, Case{141, 12, 9 - 72.0 / 141}, Case{144, 12, 8.5},
                        Case{192, 12, 8.625}}) {
    EXPECT_EQ(TableFontForDpi(pixels, c.ppi).pixelSize(), c.pixelSize) << c.ppi;
    EXPECT_DOUBLE_EQ(TableFontForDpi(points, c.ppi).pointSizeF(), c.pointSize) << c.ppi;
  }
}
