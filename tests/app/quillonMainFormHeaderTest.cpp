/*
 * Checks the main window's header and debug memo, partly through free functions and partly through
 * a window the fixture builds. PaintHeader draws into a plain image that is read back pixel by
 * pixel for eight animation frames. AddDebugMemoLine writes straight into a text edit. The TEST_F
 * cases drive the window's own handlers, clicks and keystrokes. Global hooks and the shared tour
 * are not tied to the window, so tests that swap a hook or touch the tour put it back at their
 * end.
 */
#include "MainFormFixture.h"
#include "app/QuickHelpIntro.h"
#include "app/QuillonAlertForm.h"
#include "app/QuillonWebViews.h"
#include "app/quillonMainFormHeader.h"
#include "cloud/MirelBrowseURL.h"
#include "controls/MirelTransparentButton.h"
#include "controls/QuickHelpBalloon.h"
#include "graphics/MirelDPI.h"
#include "treefile/TreeFiler.h"
#include "support/Wait.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QFrame>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <thread>

namespace {

QColor Pixel(const QImage& image, int x, int y) {
  return image.pixelColor(ScaleForDpi(x), ScaleForDpi(y));
}

TEST(HeaderPaint, TheLogosMissingQuarterTurnsWithTheFrameAndTheTrianglePointsAtThePage) {
  // header is never given to THeaderPaint: it is the band's fill colour, and every unpainted spot
  // is compared against it.
  const QColor header = ToQColor(0x3D3D4D), logo = ToQColor(0xE06020), bar = ToQColor(0x00C000);
  // The centres of the quarters: top right, bottom right, bottom left, top left.
  const QPoint quarters[4] = {{19 + 24, 19 + 8}, {19 + 24, 19 + 24}, {19 + 8, 19 + 24}, {19 + 8, 19 + 8}};
  // Eight frames make two turns, and frame % 4 picks the quarter left in the header colour; e.g.
  // frame 6 leaves quarter 2, bottom left, open and the other three in the logo colour.
  for (int frame = 0; frame < 8; ++frame) {
    QImage image(ScaleForDpi(600), ScaleForDpi(70), QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter canvas(&image);
    THeaderPaint paint{image.size(), 0xE06020, frame, ScaleForDpi(300), 0x00C000, QStringLiteral("DejaVu Sans")};
    const QRect click = PaintHeader(canvas, paint);
    canvas.end();
    for (int q = 0; q < 4; ++q)
      EXPECT_EQ(Pixel(image, quarters[q].x(), quarters[q].y()), q == frame % 4 ? header : logo)
          << "frame " << frame << " quarter " << q;
    // At the triangle's x the bottom rows show its colour and nine units up is header; ten units
    // to the left on the last row is header too, so the narrow tip sits on the bottom edge.
    EXPECT_EQ(image.pixelColor(ScaleForDpi(300), image.height() - 2), bar) << "the triangle's tip area";
    EXPECT_EQ(image.pixelColor(ScaleForDpi(300), image.height() - ScaleForDpi(9)), header) << "above the tip";
    EXPECT_EQ(image.pixelColor(ScaleForDpi(290), image.height() - 1), header) << "beside the triangle";
    // The click area starts at the logo and reaches past x = 120, so the title is clickable as
    // well.
    EXPECT_EQ(click.topLeft(), QPoint(ScaleForDpi(19), ScaleForDpi(19)));
    EXPECT_GT(click.right(), ScaleForDpi(120)) << "over the title";
  }
}

TEST(DebugMemo, ALongMemoDropsItsOldest501LinesAndAnUnderscoreContinuesTheLastLine) {
  QPlainTextEdit memo;
  const QDateTime now(QDate(2026, 12, 12), QTime(9, 5, 7));
  AddDebugMemoLine(memo, "_lost", now);
  EXPECT_TRUE(memo.toPlainText().isEmpty()) << "nothing to continue";
  for (int i = 0; i < 1001; ++i)
    AddDebugMemoLine(memo, QStringLiteral("line %1").arg(i), now);
  EXPECT_EQ(memo.document()->blockCount(), 1001);
  AddDebugMemoLine(memo, "next", now);
  EXPECT_EQ(memo.document()->blockCount(), 501);
  EXPECT_EQ(memo.document()->firstBlock().text(), "12-12-2026 09:05:07 - line 501");
  AddDebugMemoLine(memo, "_x", now);
  EXPECT_EQ(memo.document()->lastBlock().text(), "12-12-2026 09:05:07 - nextx");
}

// While the memo is hidden AddDebugLine drops its text. Each pair of calls makes one line:
// "request 3" then "_ done 3" gives "request 3 done 3", so 100 calls leave 50 lines in call order.
TEST_F(MainFormTest, TraceLinesFromAnotherThreadArriveInOrderWhileTheMemoShows) {
  TQuillonMainForm& f = Start();
  f.AddDebugLine("hidden");
  EXPECT_TRUE(f.mmDebug->toPlainText().isEmpty()) << "nothing while the memo is hidden";
  f.mmDebug->show();
  std::thread worker([&f] {
    for (int i = 0; i < 50; ++i) {
      f.AddDebugLine(QStringLiteral("request %1").arg(i));
      f.AddDebugLine(QStringLiteral("_ done %1").arg(i));
    }
  });
  worker.join();
  // After the join has made sure every call was made, this runs any events posted for the GUI
  // thread before the memo is read.
  QCoreApplication::processEvents();
  const QStringList lines = f.mmDebug->toPlainText().split('\n');
  ASSERT_EQ(lines.size(), 50);
  for (int i = 0; i < 50; ++i)
    EXPECT_TRUE(lines[i].endsWith(QStringLiteral(" - request %1 done %1").arg(i))) << lines[i].toStdString();
}

TEST_F(MainFormTest, TheHeaderShowsTheRunningProjectAndThePage) {
  TQuillonMainForm& f = Start();
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f, WaitDeadlineMs));
  f.SetPageType(TQUILPageType::qptReport);
  QImage image = f.PaintBox2->grab().toImage();
  const int x = f.btnReports->geometry().center().x();
  EXPECT_EQ(image.pixelColor(x, image.height() - 2), f.shColorBar->palette().color(QPalette::Window));
  // With no project running, the logo's top left quarter takes the inactive timer colour instead
  // of the header colour.
  EXPECT_EQ(Pixel(image, 19 + 8, 19 + 8), ToQColor(GetQuillon()->InactiveTimerColor())) << "no project runs";
  EXPECT_EQ(f.PaintBox1->geometry().topLeft(), QPoint(ScaleForDpi(19), ScaleForDpi(19)));
}

TEST_F(MainFormTest, TheTotalsToggleAndTheHelpHintsSwitch) {
  TQuillonMainForm& f = Start();
  // Each call toggles the totals panel, and isVisibleTo the form works whether or not the window
  // is on screen. Reopened, the panel is 117 layout units high.
  f.Image1Click();
  EXPECT_TRUE(f.TotalsCollapsed());
  EXPECT_FALSE(f.pnlTotals->isVisibleTo(&f));
  f.Image1Click();
  EXPECT_FALSE(f.TotalsCollapsed());
  EXPECT_TRUE(f.pnlTotals->isVisibleTo(&f));
  EXPECT_EQ(f.pnlTotals->height(), ScaleForDpi(117));

  for (bool down : {true, false}) {
    // Setting the opposite state first gives the click something to toggle, and the global
    // ShowAllHints must follow the button.
    f.btnHelp->SetDown(!down);
    QTest::mouseClick(f.btnHelp, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(f.btnHelp->Down(), down);
    EXPECT_EQ(ShowAllHints, down);
  }
}

TEST_F(MainFormTest, TheLogoAndTheBugReportButtonOpenTheWebSite) {
  TQuillonMainForm& f = Start();
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f, WaitDeadlineMs));
  std::vector<QUrl> opened;
  // Only the third hook, given a URL, records it and reports success, so opened lists the URLs in
  // click order: bug report, then logo.
  SetBrowseLauncher({[] { return QString(); }, [](const QString&, const QStringList&) { return false; },
                     [&opened](const QUrl& url) {
                       opened.push_back(url);
                       return true;
                     }});
  ASSERT_TRUE(f.btnBugReport->isEnabled());
  QTest::mouseClick(f.btnBugReport, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseClick(f.PaintBox1, Qt::LeftButton, {}, QPoint(5, 5));
  SetBrowseLauncher({});
  EXPECT_EQ(opened, std::vector<QUrl>({QUrl(QuillonBugReportPage), QUrl(QuillonHomePage)}));
}

TEST_F(MainFormTest, TheWindowsTourItemsAreRegisteredAndStoredInTheDataFile) {
  TQuillonMainForm& f = Start();
  TQuickHelpIntro& tour = QuickHelpIntro();
  for (const char* title : {"Add new project", "Project name", "Project image", "Project color", "Activity table",
                            "Add and delete activity", "Show inactive activity", "Projects", "Duration", "Status",
                            "Help hints", "Report filters", "Export to HTML"})
    EXPECT_NE(tour.Find(title), nullptr) << title;
  tour.Find("Project color")->SetStatus(TQuickHelpIntroItemStatus::qsActivated);
  // A silent save writes the tour statuses into the data file under IntroHints/Handled, one
  // boolean per title.
  ASSERT_TRUE(f.Save(TQUILSaveMode::qsmSilent));
  TTreeFilerNode tree;
  ASSERT_TRUE(tree.LoadFromXML(Data("QuillonData.xml"), false));
  EXPECT_TRUE(tree.GetNodeByName("IntroHints")->GetNodeByName("Handled")->ReadBool("Project color", false));
  // Destroying the window through the fixture's form takes the items it registered out of the
  // tour, which itself remains.
  form.reset();
  EXPECT_EQ(tour.Find("Project color"), nullptr) << "the window's items go with it";
}

}  // namespace

namespace {

TEST_F(MainFormTest, TheWebPaneCoversTheProjectPageAndClosesForAnotherProject) {
  // Every request gets a page naming the URL's host, so the pane's text shows which link was
  // followed.
  TWebViewFrame::SetPageFetcher([](const TPageRequest& r) {
    TPageReply reply;
    reply.Ok = true;
    reply.ContentType = "text/html";
    reply.Body = "<p>Page of " + r.Url.host().toUtf8() + "</p>";
    return reply;
  });
  TQuillonMainForm& f = Start();
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f, WaitDeadlineMs));
  TQuillonProject* first = f.GetSelectedProject();
  ASSERT_NE(first, nullptr);
  f.mmProject->setPlainText("Notes\n[Wiki=https://wiki.example/]");
  // The pane fills the project list panel exactly and hides AeroPanel1 while it shows; the
  // bracketed Name=URL line in the notes gives its one button.
  f.Web1Click();
  TWebViewFrame* pane = f.WebView();
  ASSERT_NE(pane, nullptr);
  EXPECT_TRUE(pane->isVisible());
  EXPECT_FALSE(f.AeroPanel1->isVisible());
  EXPECT_EQ(pane->geometry(), f.pnlProjects->rect());
  EXPECT_EQ(pane->ProjectName(), first->Name());
  ASSERT_EQ(pane->Buttons().size(), 1u);
  pane->LinkButtonClick(pane->Buttons()[0], false);
  ASSERT_TRUE(WaitUntil([&] { return !pane->Loading(); }));
  EXPECT_TRUE(pane->wb->toPlainText().contains("Page of wiki.example"));

  TQuillonProject* second = GetQuillon()->Projects().Add();
  second->SetName("Second project");
  f.UpdateButtons(second, false);
  ASSERT_EQ(f.GetSelectedProject(), second);
  EXPECT_FALSE(pane->isVisible()) << "another project closes the pane";
  EXPECT_TRUE(f.AeroPanel1->isVisible());
  TWebViewFrame::SetPageFetcher({});
}

// Reset at both ends keeps tour state out of other tests. Answering the welcome item's link 0,
// "Close hints", sets close and switches the whole tour off.
TEST_F(MainFormPanelTest, ThePanelsTourItemsJoinTheTourAndItsFirstLinkSwitchesTheTourOff) {
  Start();
  TQuickHelpIntro& tour = QuickHelpIntro();
  tour.Reset();
  for (const char* title : {"Welcome to Quillon", "Minimize to tray icon", "Start project", "Administer projects"})
    ASSERT_NE(tour.Find(title), nullptr) << title;
  TQuickHelpIntroItem* welcome = tour.Find("Welcome to Quillon");
  EXPECT_EQ(welcome->Group(), "Popup");
  EXPECT_EQ(welcome->Links(), QStringList({"Close hints"}));
  ASSERT_TRUE(welcome->OnHintQuery);
  bool close = false;
  welcome->OnHintQuery(welcome, 0, close);
  EXPECT_TRUE(close);
  EXPECT_FALSE(tour.Enabled());
  tour.Reset();
}

// A first start as the program makes it: the main window and the panel show together and both ask the tour for
// their groups. Whatever the screen (ctest runs this on the offscreen screen and on one of 1280 x 800), a balloon
// shows within the screen's work area, and the data file records that item alone.
TEST_F(MainFormPanelTest, AFirstStartShowsATourBalloonOnTheScreenAndRecordsOnlyIt) {
  TQuickHelpIntro& tour = QuickHelpIntro();
  tour.Reset();
  TQuillonMainForm& f = Start();
  int panelAsked = 0;
  // The panel's callback is wrapped, not replaced: the wrapper counts each request and forwards
  // it, so the tour runs as it would.
  const auto panelRun = Panel().Form().OnRunTour;
  ASSERT_TRUE(panelRun);
  Panel().Form().OnRunTour = [&](const QString& group) {
    ++panelAsked;
    panelRun(group);
  };
  f.FormProperties(nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f, WaitDeadlineMs));
  // Settled means the panel has asked, a balloon item is chosen and the tour's timer is idle, so
  // no other balloon is pending.
  const auto settled = [&] { return panelAsked > 0 && tour.BalloonItem() && !tour.Timer().isActive(); };
  ASSERT_TRUE(WaitUntil(settled)) << "both windows asked, and a balloon shows";
  QWidget* balloon = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (dynamic_cast<TQuickHelpBalloonWindowEx*>(w) && w->isVisible())
      balloon = w;
  ASSERT_NE(balloon, nullptr);
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_TRUE(area.contains(balloon->geometry()));
  // Only the item whose balloon shows is activated, and WriteToFiler records that title alone
  // under Handled.
  QStringList seen;
  for (const auto& item : tour.Items())
    if (item->Status() == TQuickHelpIntroItemStatus::qsActivated)
      seen << item->Title();
  EXPECT_EQ(seen, QStringList{tour.BalloonItem()->Title()});
  TTreeFilerNode node;
  tour.WriteToFiler(node);
  EXPECT_EQ(node.GetNodeByName("Handled")->NodeCount(), 1);
  EXPECT_TRUE(node.GetNodeByName("Handled")->ReadBool(tour.BalloonItem()->Title(), false));
  tour.CancelHints();
  tour.Reset();
}

// The tray item's link opens the desktop's notification settings where they are known and installed, else it is
// left out. The settings program is a stand-in on the PATH; the panel records what it would start.
TEST_F(MainFormPanelTest, TheTrayItemsLinkOpensTheDesktopsNotificationSettingsOrIsLeftOut) {
  QTemporaryDir bin;
  // An empty owner-executable shell script, named as the settings program, in a folder that
  // becomes the whole PATH is enough for the program lookup to find it.
  QFile program(bin.filePath("gnome-control-center"));
  ASSERT_TRUE(program.open(QIODevice::WriteOnly));
  program.write("#!/bin/sh\n");
  program.close();
  program.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
  struct Restore {
    QByteArray path = qgetenv("PATH"), desktop = qgetenv("XDG_CURRENT_DESKTOP");
    ~Restore() {
      qputenv("PATH", path);
      qputenv("XDG_CURRENT_DESKTOP", desktop);
    }
  } restore;
  qputenv("PATH", bin.path().toUtf8());
  struct Case {
    const char* desktop;
    bool link;
  };
  for (const Case& c : {Case{"ubuntu:GNOME", true}, Case{"", false}}) {
    qputenv("XDG_CURRENT_DESKTOP", c.desktop);
    Restart();
    QStringList started;
    Panel().Form().StartProgram = [&](const QString& Program, const QStringList& Arguments) {
      started << Program << Arguments;
      return true;
    };
    TQuickHelpIntroItem* item = QuickHelpIntro().Find("Minimize to tray icon");
    ASSERT_NE(item, nullptr) << c.desktop;
    EXPECT_EQ(item->Links(), c.link ? QStringList{"Open notification area icons panel"} : QStringList()) << c.desktop;
    if (!c.link)
      continue;
    ASSERT_TRUE(item->OnHintQuery) << c.desktop;
    // close starts true to show that the handler clears it: the balloon stays open after the
    // settings are opened.
    bool close = true;
    item->OnHintQuery(item, 0, close);
    EXPECT_FALSE(close) << "the balloon stays";
    EXPECT_EQ(started, QStringList({bin.filePath("gnome-control-center"), "notifications"})) << c.desktop;
  }
}

}  // namespace
