/*
 * Drives the real main window through the MainFormTest and MainFormPanelTest fixtures. Start
 * builds the form over a temporary data folder, Restart builds it again from what was saved,
 * dialogs holds the texts of the questions, errors and warnings raised, and moving now moves the
 * clock the model reads. The tests cover page switching, saves made by key, by timer, in the
 * background and at exit, and the archive number that each save moves on modulo 3. They also check
 * what survives a restart, how a start handles missing, damaged or recovery data, where an end
 * request stops a start, and the desktop panel that shares the window's commands.
 */
#include "MainFormFixture.h"
#include "app/QuillonAlert.h"
#include "app/QuillonListBox.h"
#include "app/QuillonSettings.h"
#include "app/quillonMainFormUnit.h"
#include "base/DateTime.h"
#include "graphics/MirelFrmUtils.h"
#include "controls/MirelTransparentButton.h"
#include "controls/QuickHelpBalloon.h"
#include "grid/FloatGridFormat.h"
#include "model/QuillonClients.h"
#include "model/QuillonInvoices.h"
#include "model/QuillonUnit.h"
#include "treefile/TreeFiler.h"
#include "platform/Folders.h"
#include "platform/SessionEvents.h"
#include "reports/QuillonClientsFrameUnit.h"
#include "reports/QuillonCreateInvoiceRules.h"
#include "reports/QuillonInvoiceReport.h"
#include "reports/QuillonInvoicesFrameUnit.h"
#include "reports/QuillonReportFrame.h"
#include "reports/ReportView.h"
#include "support/FolderState.h"
#include "support/LaidOut.h"
#include "support/Wait.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <vector>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// The model as the data file holds it, without the identifier counter (making the model's list items on a load
// draws identifiers).
QStringList ModelText() {
  TTreeFilerNode tree;
  GetQuillon()->WriteToFiler(tree);
  tree.DeleteNode(QStringLiteral("Last"));
  QStringList lines;
  tree.SaveToXML(lines);
  return lines;
}

QByteArray FileBytes(const QString& name) {
  QFile f(name);
  // A file that is missing or cannot be opened gives an empty array, so in comparisons it equals
  // an empty file.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList DataFiles(const QString& folder) {
  // Only files are listed, sorted by name, so comparisons do not depend on the order of the
  // directory listing.
  return QDir(folder).entryList(QDir::Files, QDir::Name);
}

}  // namespace

// Each header button switches the page, and exactly one page frame is visible at a time.
TEST_F(MainFormTest, PagesSwitchByTheirButtons) {
  TQuillonMainForm& f = Start();
  ASSERT_FALSE(f.Terminating());
  EXPECT_FALSE(f.isVisible()) << "created hidden";
  EXPECT_EQ(f.PageType(), TQUILPageType::qptProject);
  EXPECT_TRUE(f.pnlProjects->isVisibleTo(&f));

  // Every page button starts enabled, and none carries the tooltip for a page that is not
  // available.
  for (TMiTransparentButton* button : {f.btnProjects, f.btnReports, f.btnInvoices, f.btnClients, f.btnSettings}) {
    EXPECT_TRUE(button->isEnabled()) << button->objectName().toStdString();
    EXPECT_NE(button->toolTip(), PageNotAvailableHint) << button->objectName().toStdString();
  }
  EXPECT_TRUE(f.btnProjects->isEnabled());
  ASSERT_TRUE(f.btnSettings->isEnabled());
  // The click lands at (5, 5), inside the button, and is sent straight to the widget, so the
  // window need not be shown.
  QTest::mouseClick(f.btnSettings, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(f.PageType(), TQUILPageType::qptConfig);
  EXPECT_TRUE(f.fSettings->isVisibleTo(&f));
  ASSERT_TRUE(f.btnReports->isEnabled());
  EXPECT_TRUE(f.btnReports->toolTip().isEmpty());
  ASSERT_TRUE(f.btnInvoices->isEnabled());
  QTest::mouseClick(f.btnInvoices, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(f.PageType(), TQUILPageType::qptInvoices);
  QTest::mouseClick(f.btnReports, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(f.PageType(), TQUILPageType::qptReport);
  QTest::mouseClick(f.btnProjects, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(f.PageType(), TQUILPageType::qptProject);
  // The clients page lists the register each time it is entered.
  ASSERT_TRUE(f.btnClients->isEnabled());
  EXPECT_TRUE(f.btnClients->toolTip().isEmpty());
  // The client is added before the page is entered, so it appears only if entering the page
  // rebuilds the list.
  GetQuillon()->Clients().AddNew()->SetName("Acme");
  QTest::mouseClick(f.btnClients, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(f.PageType(), TQUILPageType::qptClients);
  ASSERT_EQ(f.fClients->lbClients->count(), 1);
  // The client number is padded to six digits, followed by " - " and the name.
  EXPECT_EQ(f.fClients->lbClients->item(0)->text(), "000001 - Acme");

  struct Case {
    TQUILPageType page;
    QFrame* frame;
  };
  const Case cases[] = {{TQUILPageType::qptReport, f.ReportFrame},
                        {TQUILPageType::qptConfig, f.fSettings},
                        {TQUILPageType::qptInvoices, static_cast<QFrame*>(f.fInvoices)},
                        {TQUILPageType::qptClients, f.fClients},
                        {TQUILPageType::qptProject, f.pnlProjects}};
  // SetPageType is called directly here. For each page exactly its own frame is visible, and the
  // project navigation panel shows only on the projects page.
  for (const Case& c : cases) {
    f.SetPageType(c.page);
    EXPECT_EQ(f.PageType(), c.page);
    for (QFrame* frame : {static_cast<QFrame*>(f.ReportFrame), static_cast<QFrame*>(f.fSettings), static_cast<QFrame*>(f.fInvoices),
                          static_cast<QFrame*>(f.fClients), f.pnlProjects})
      EXPECT_EQ(frame->isVisibleTo(&f), frame == c.frame) << frame->objectName().toStdString();
    EXPECT_EQ(f.pnlProjectNavigation->isVisibleTo(&f), c.page == TQUILPageType::qptProject);
  }
  // The loop ended on the projects page, so its button carries the current-page colour and the
  // others the plain one.
  EXPECT_EQ(f.btnProjects->FontColor(), 0x00FFFF);
  EXPECT_EQ(f.btnInvoices->FontColor(), 0xFFFFFF);
  EXPECT_EQ(f.btnReports->FontColor(), 0xFFFFFF);
  EXPECT_EQ(f.btnSettings->GlyphFontColor(), 0xFFFFFF);

  // The users frame does not exist until its page is first set.
  EXPECT_EQ(f.fUsers, nullptr);
  f.SetPageType(TQUILPageType::qptUsers);
  ASSERT_NE(f.fUsers, nullptr) << "created on first use";
  EXPECT_TRUE(f.fUsers->isVisibleTo(&f));
  EXPECT_FALSE(f.pnlProjects->isVisibleTo(&f));

  // Buttons whose work this version does not do do not look active.
  EXPECT_TRUE(f.btnCloud->isEnabled()) << "the cloud menu";
  EXPECT_TRUE(f.btnBugReport->isEnabled()) << "the bug-report page opens in the browser";
  EXPECT_FALSE(f.btnUsers->isVisibleTo(&f));
  EXPECT_FALSE(f.CheckUpdates1->isEnabled()) << "no update checker";
  EXPECT_TRUE(f.AddProject1->isEnabled());
  EXPECT_TRUE(f.Administer1->isEnabled());
  EXPECT_TRUE(f.CloseQuillon1->isEnabled());
}

TEST_F(MainFormTest, CtrlSSavesAndF3FocusesTheSearchBox) {
  TQuillonMainForm& f = Start();
  // FormProperties brings the window up. Key clicks reach only an exposed, active window, hence
  // the two waits that follow.
  f.FormProperties(nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f, WaitDeadlineMs));
  f.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f, WaitDeadlineMs));
  const int archiveNr = f.ArchiveNr();
  // The key returns while the save makes its files; a second Ctrl+S meanwhile saves again afterwards.
  QTest::keyClick(&f, Qt::Key_S, Qt::ControlModifier);
  // The key returns at once with the save still running, and the caption shows that it saves.
  EXPECT_TRUE(f.SavingInBackground());
  EXPECT_EQ(f.windowTitle(), "Quillon - Saving...");
  QTest::keyClick(&f, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(f.windowTitle(), "Quillon - Saving...");
  ASSERT_TRUE(WaitUntil([&] { return f.windowTitle() == "Quillon"; })) << "the caption is restored";
  EXPECT_FALSE(f.SavingInBackground());
  // The first save and the one queued behind it each move the number on, so it moves by 2 modulo
  // 3; for example, 2 becomes 1.
  EXPECT_EQ(f.ArchiveNr(), (archiveNr + 2) % 3);
  EXPECT_TRUE(dialogs->errors.isEmpty());

  // The search box is enabled by hand so that it can take focus in this state.
  f.edFindProjects->setEnabled(true);
  f.edFindProjects->setText("work");
  f.pnlProjects->setFocus();
  QTest::keyClick(&f, Qt::Key_F3);
  EXPECT_TRUE(f.edFindProjects->hasFocus());
  // F3 selects the whole search text as well as focusing it.
  EXPECT_EQ(f.edFindProjects->selectedText(), "work");

  // After ApplicationOnTerminate the form has saved for the close, and later Ctrl+S presses are
  // ignored.
  f.ApplicationOnTerminate();
  const int after = f.ArchiveNr();
  QTest::keyClick(&f, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(f.ArchiveNr(), after) << "after the save for close nothing is saved";
  EXPECT_EQ(f.windowTitle(), "Quillon");
}

// The save at exit closes the menu it was chosen from and shows a window saying that it saves, painted before
// the save begins; its bytes and files are made on another thread while the windows go on painting.
TEST_F(MainFormTest, TheSaveAtExitClosesTheMenuAndShowsThatItSaves) {
  // RunSaving must let the event loop run on the main thread while its work runs on another
  // thread.
  TQuillonMainForm& f = Start();
  QTimer clock;
  std::atomic<int> ticks = 0;
  QObject::connect(&clock, &QTimer::timeout, [&ticks] { ++ticks; });
  // Each 5 ms tick is counted, which measures how much the main thread's event loop ran meanwhile.
  clock.start(5);
  std::thread::id worker;
  // The work waits until the main thread has ticked three times, so it can only end early if
  // events run during RunSaving. The deadline stops a hang if they never do.
  f.RunSaving([&] {
    worker = std::this_thread::get_id();
    const QDeadlineTimer deadline(WaitDeadlineMs);
    while (ticks < 3 && !deadline.hasExpired())
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
  EXPECT_GE(ticks, 3) << "the program's events ran while the work did";
  EXPECT_NE(worker, std::this_thread::get_id());
  clock.stop();

  // A popup menu is open when the close is chosen, as it is when the close comes from the tray
  // menu.
  f.pmTrayIcon->popup(QPoint(100, 100));
  ASSERT_TRUE(WaitUntil([] { return QApplication::activePopupWidget() != nullptr; }));
  QString shown;
  bool menuOpen = true;
  // The zero-delay timer fires the first time the event loop runs during the close, which is while
  // the save runs, so it captures the menu and the progress dialog at that moment.
  QTimer::singleShot(0, [&] {
    menuOpen = QApplication::activePopupWidget() != nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
      if (auto* dialog = qobject_cast<QProgressDialog*>(window); dialog && dialog->isVisible())
        shown = dialog->labelText();
  });
  const int archiveNr = f.ArchiveNr();
  f.CloseQuillon1->trigger();
  EXPECT_FALSE(menuOpen);
  EXPECT_EQ(shown, "Quillon is saving your data...");
  EXPECT_TRUE(f.SavedForClose());
  // Exactly one save was made for the close.
  EXPECT_EQ(f.ArchiveNr(), (archiveNr + 1) % 3);
  for (QWidget* window : QApplication::topLevelWidgets())
    EXPECT_FALSE(qobject_cast<QProgressDialog*>(window) && window->isVisible()) << "gone once saved";
}

// Closing the window is refused, so close() returns false. The window only hides: the program goes
// on and nothing is saved.
TEST_F(MainFormTest, ClosingTheWindowOnlyHidesIt) {
  TQuillonMainForm& f = Start();
  f.FormProperties(nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f, WaitDeadlineMs));
  const int archiveNr = f.ArchiveNr();
  EXPECT_TRUE(f.close() == false);
  EXPECT_FALSE(f.isVisible());
  EXPECT_FALSE(f.Terminating());
  EXPECT_EQ(f.ArchiveNr(), archiveNr);
}

// Each way out runs on a fresh form. Each must terminate it and save exactly once, and any later
// way out must add nothing.
TEST_F(MainFormTest, EveryWayOutSavesOnce) {
  TSessionEvents session;
  // With handlers installed, a raised SIGTERM reaches the form through the attached session
  // events.
  ASSERT_TRUE(session.InstallSignalHandlers());
  const std::vector<std::pair<const char*, std::function<void(TQuillonMainForm&)>>> exits = {
      {"Close Quillon", [](TQuillonMainForm& f) { f.CloseQuillon1->trigger(); }},
      {"SIGTERM",
       [](TQuillonMainForm& f) {
         ::raise(SIGTERM);
         // The signal is handled later, through the event loop, so the test waits for the form to
         // turn terminating.
         EXPECT_TRUE(WaitUntil([&f] { return f.Terminating(); }));
       }},
      {"log-off", [](TQuillonMainForm& f) { f.EndSessionRequested(); }},
  };
  for (const auto& [name, exit] : exits) {
    TQuillonMainForm& f = Restart();
    f.AttachSessionEvents(session);
    const int archiveNr = f.ArchiveNr();
    // A project named after the exit makes an unsaved change in each round; the reload below shows
    // that the exit saved it.
    GetQuillon()->Projects().Add()->SetUniqueName(QString::fromLatin1(name));
    exit(f);
    EXPECT_TRUE(f.Terminating()) << name;
    EXPECT_TRUE(f.SavedForClose()) << name;
    EXPECT_EQ(f.ArchiveNr(), (archiveNr + 1) % 3) << name;
    // Every other way out afterwards saves nothing more.
    f.ApplicationOnTerminate();
    f.EndSessionRequested();
    // Once terminating, close() is no longer refused.
    EXPECT_TRUE(f.close()) << "a terminating program's window closes";
    EXPECT_EQ(f.ArchiveNr(), (archiveNr + 1) % 3) << name;
    // A clean exit leaves no recovery file behind.
    EXPECT_FALSE(QFile::exists(Data("QuillonData.recovery"))) << name;
    const QStringList saved = ModelText();
    Restart();
    // The model read back after a restart must equal the one saved at the exit.
    EXPECT_EQ(ModelText(), saved) << name;
  }
}

// A session end closes the questions open, whatever shows them (a message box, a file dialog, a popup menu): each
// dialog is rejected, which ends the wait of the code that asked (its exec), and the menu closes; a window that shows
// work under way stays.
TEST(SessionEnd, ClosesEveryQuestionOpenAndLeavesTheWorkShown) {
  // Range 0 to 0 gives a busy indicator, and the empty cancel text means there is no cancel
  // button.
  QProgressDialog work(QStringLiteral("Quillon is saving your data..."), QString(), 0, 0);
  QMessageBox box(QMessageBox::Question, QStringLiteral("Quillon"), QStringLiteral("Delete the project?"),
                  QMessageBox::Yes | QMessageBox::No);
  QFileDialog folder(nullptr, QStringLiteral("Save the data into folder"));
  // The Qt dialog is used instead of the native one, so the test can see its visibility and its
  // rejected signal.
  folder.setOption(QFileDialog::DontUseNativeDialog);
  for (QDialog* dialog : std::initializer_list<QDialog*>{&work, &box, &folder}) {
    dialog->setWindowModality(Qt::ApplicationModal);  // as their exec shows them
    dialog->show();
  }
  QMenu menu;
  menu.addAction(QStringLiteral("Close Quillon"));
  menu.popup(QPoint(20, 20));
  // The popup and the dialogs show through the event loop, so the test waits until all of them are
  // up.
  ASSERT_TRUE(WaitUntil([&] { return box.isVisible() && folder.isVisible() && menu.isVisible(); }));
  QSignalSpy boxRejected(&box, &QDialog::rejected), folderRejected(&folder, &QDialog::rejected);

  CloseOpenQuestions();
  // Each question is rejected exactly once.
  EXPECT_EQ(boxRejected.count(), 1);
  EXPECT_EQ(folderRejected.count(), 1);
  EXPECT_FALSE(box.isVisible() || folder.isVisible());
  EXPECT_FALSE(menu.isVisible());
  EXPECT_TRUE(work.isVisible());
}

// The model and the window's own keys must come back after a save and a restart.
TEST_F(MainFormTest, DataAndWindowKeysSurviveARestart) {
  {
    TQuillonMainForm& f = Start();
    EXPECT_TRUE(dialogs->questions.isEmpty()) << "a first run asks nothing";
    TQuillon* q = GetQuillon();
    TQuillonProject* alpha = q->Projects().Add();
    alpha->SetUniqueName("Alpha");
    // Times are in days: the activity starts a day before now and lasts 2 / 24 days, which is two
    // hours.
    alpha->Activities().InsertActivity("Design review", now - 1, 2.0 / 24);
    q->SetReminderInterval(15);
    q->SetCurrency("EUR");
    q->Invoices().SetUse(false);
    // Switching invoices off does not hide the button at once. The restart below applies it.
    EXPECT_TRUE(f.btnInvoices->isVisibleTo(&f));
    f.ColumnWidths.SetByName("Description", 240);
    f.ColumnWidths.SetByName("StartTime", 90);
    f.UpdateUser = TUpdateUserType::utAlpha;
    f.resize(1100, 650);
    // An explicit save writes the file the restart reads.
    ASSERT_TRUE(f.Save(TQUILSaveMode::qmsMessageOnError));
  }
  const QStringList saved = ModelText();
  TQuillonMainForm& f = Restart();
  EXPECT_TRUE(dialogs->questions.isEmpty());
  EXPECT_EQ(ModelText(), saved);
  EXPECT_EQ(GetQuillon()->ReminderInterval(), 15);
  EXPECT_EQ(GetQuillon()->Currency(), "EUR");
  EXPECT_FALSE(f.btnInvoices->isVisibleTo(&f)) << "the invoice pages show only while invoices are used";
  EXPECT_FALSE(f.btnClients->isVisibleTo(&f));
  EXPECT_EQ(f.ColumnWidths.GetByName("Description"), 240);
  // The column name is looked up here in a different case and still finds the width, so lookups
  // ignore case.
  EXPECT_EQ(f.ColumnWidths.GetByName("starttime"), 90);
  EXPECT_EQ(f.UpdateUser, TUpdateUserType::utAlpha);
  EXPECT_EQ(f.size(), QSize(1100, 650));
  // The panel is set to visible by default, and the debug menu is hidden by default.
  EXPECT_TRUE(f.IsVisiblePopup());
  EXPECT_FALSE(f.mmDebug->isVisibleTo(&f));
}

// Keys with no control of their own must be read and written back unchanged.
TEST_F(MainFormTest, WindowKeysWithoutAControlOfTheirOwnAreKeptAsRead) {
  {
    Start();
    form->Save(TQUILSaveMode::qsmSilent);
  }
  // The form is destroyed first, so it cannot write over the file edited below.
  form.reset();
  TTreeFilerNode tree;
  ASSERT_TRUE(tree.LoadFromXML(Data("QuillonData.xml"), false));
  tree.WriteInteger("ProjectGrouping", 1);
  // Layout 1 is read below as the compact layout.
  tree.WriteInteger("Layout", 1);
  tree.WriteBool("PopupVisible", false);
  tree.WriteBool("HelpEnabled", true);
  tree.WriteBool("Debug", true);
  tree.WriteString("InvoiceTemplateDLL", "invoice_basic");
  // One intro hint is marked as handled, so the saved tree must keep that nested flag.
  tree.GetNodeByName("IntroHints")->GetNodeByName("Handled")->WriteBool("Add new project", true);
  ASSERT_TRUE(tree.SaveToXML(Data("QuillonData.xml"), false));

  TQuillonMainForm& f = Restart();
  // The template key ends up on the invoices page.
  EXPECT_EQ(f.fInvoices->TemplateDLL(), "invoice_basic") << "the invoices page's template";
  EXPECT_EQ(f.Layout(), TQUilLayout::qllCompact);
  EXPECT_TRUE(f.CompactLayout1->isChecked());
  EXPECT_FALSE(f.DefaultLayout1->isChecked());
  EXPECT_FALSE(f.IsVisiblePopup());
  EXPECT_TRUE(f.btnHelp->Down());
  // Reading the help button as down also turns on ShowAllHints.
  EXPECT_TRUE(ShowAllHints) << "a help button read as down shows the hints";
  EXPECT_TRUE(f.mmDebug->isVisibleTo(&f));
  // The form writes the file again, and the reads below must find every edited key unchanged.
  ASSERT_TRUE(f.Save(TQUILSaveMode::qsmSilent));

  TTreeFilerNode again;
  ASSERT_TRUE(again.LoadFromXML(Data("QuillonData.xml"), false));
  EXPECT_EQ(again.ReadInteger("ProjectGrouping", 0), 1);
  EXPECT_EQ(again.ReadInteger("Layout", 0), 1);
  EXPECT_FALSE(again.ReadBool("PopupVisible", true));
  EXPECT_TRUE(again.ReadBool("HelpEnabled", false));
  EXPECT_TRUE(again.ReadBool("Debug", false));
  EXPECT_EQ(again.ReadString("InvoiceTemplateDLL", ""), "invoice_basic");
  EXPECT_TRUE(again.GetNodeByName("IntroHints")->GetNodeByName("Handled")->ReadBool("Add new project", false));
}

TEST_F(MainFormTest, OnADenseScreenTheActivityAndTotalsTablesAreOnePixelSmallerOnEveryVisit) {
  // The destructor puts CurrentPPI back when the test leaves, including when an ASSERT returns
  // early.
  struct Restore {
    int ppi = CurrentPPI;
    ~Restore() { SetCurrentPPI(ppi); }
  } restore;
  for (int dense : {96, 144}) {
    SetCurrentPPI(dense);
    TQuillonMainForm& f = Restart();
    // One pixel in points: at 144 ppi it is 72 / 144 = 0.5; at 96 ppi there is no reduction.
    const double onePixel = dense > 140 ? 72.0 / dense : 0;
    // The second visit checks that leaving the page and coming back does not take the pixel off
    // again.
    for (int visit = 0; visit < 2; ++visit) {
      EXPECT_DOUBLE_EQ(f.pgHourTable->font().pointSizeF(), GetQuillon()->GetGridFontSize() - onePixel)
          << dense << " dpi, visit " << visit;
      EXPECT_EQ(f.fgTotals->font(), TableFontForDpi(f.fgTotals->parentWidget()->font(), dense)) << dense;
      // Above 140 ppi the totals font must differ from its parent's; at or below, it must equal
      // it.
      EXPECT_NE(f.fgTotals->font() == f.fgTotals->parentWidget()->font(), dense > 140) << dense;
      f.SetPageType(TQUILPageType::qptReport);
      f.SetPageType(TQUILPageType::qptProject);
    }
    // A new grid size is taken up on the next visit: 12 - 0.5 = 11.5 at 144 ppi, and 12 at 96.
    GetQuillon()->SetGridFontSize(12);
    f.SetPageType(TQUILPageType::qptReport);
    f.SetPageType(TQUILPageType::qptProject);
    EXPECT_DOUBLE_EQ(f.pgHourTable->font().pointSizeF(), 12 - onePixel) << dense << " dpi, a size of its own";
  }
}

TEST_F(MainFormTest, CloudDebugChosenOnTheSettingsPageSurvivesASaveAndAStart) {
  Start();
  // The first pass turns the box on and the second turns it off again, each time checked after a
  // restart.
  for (bool shown : {true, false}) {
    TQuillonMainForm& f = *form;
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f, WaitDeadlineMs));
    QTest::mouseClick(f.btnSettings, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_EQ(f.PageType(), TQUILPageType::qptConfig);
    QCheckBox* box = f.SettingsFrame()->chkCloudDebug;
    // Each pass finds the box as the previous pass, or the default, left it.
    ASSERT_EQ(box->isChecked(), !shown);
    box->ensurePolished();
    // The click lands 4 pixels in, on the indicator, at half the height. Polishing first makes
    // sure the height is the final one.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
    ASSERT_EQ(box->isChecked(), shown);
    EXPECT_EQ(f.mmDebug->isVisibleTo(&f), shown);
    ASSERT_TRUE(f.Save(TQUILSaveMode::qsmSilent));

    TQuillonMainForm& again = Restart();
    EXPECT_EQ(again.mmDebug->isVisibleTo(&again), shown) << "after a start";
    again.SetPageType(TQUILPageType::qptConfig);
    EXPECT_EQ(again.SettingsFrame()->chkCloudDebug->isChecked(), shown);
  }
}

// An invoice edit is kept only in memory until the invoices page is left.
TEST_F(MainFormTest, AnInvoiceChangeIsSavedWhenThePageIsLeft) {
  TQuillonMainForm& f = Start();
  GetQuillon()->Invoices().AddNew("INV-7");
  f.ShowInvoice("INV-7");
  EXPECT_EQ(f.PageType(), TQUILPageType::qptInvoices);
  ASSERT_NE(f.fInvoices->Active(), nullptr);
  EXPECT_EQ(f.fInvoices->Active()->Number(), "INV-7");
  const auto saved = [&] {
    QFile file(Data("QuillonData.xml"));
    return file.open(QIODevice::ReadOnly) && file.readAll().contains("Changed on the page");
  };
  f.fInvoices->edDescription->setText("Changed on the page");
  // Telling the page about the change does not write the file.
  f.fInvoices->InvoiceChanged(f.fInvoices->edDescription);
  EXPECT_FALSE(saved());
  f.SetPageType(TQUILPageType::qptProject);
  // The save may finish after the page switch returns, so the test waits for the text to reach the
  // file.
  EXPECT_TRUE(WaitUntil(saved));
}

namespace {

// An invoice's figures as text: its lines' totals, then net, VAT and gross.
QString InvoiceFigures(const TQuillonInvoice& Invoice) {
  // Each figure is formatted with two decimals and the figures are joined by spaces, so checks
  // compare rounded amounts.
  QStringList figures;
  for (qsizetype i = 0; i < Invoice.Items().Count(); ++i)
    figures << QString::number(Invoice.Items().GetInvoiceItem(i)->Total(), 'f', 2);
  figures << QString::number(Invoice.TotalExclVAT(), 'f', 2) << QString::number(Invoice.TotalVAT(), 'f', 2)
          << QString::number(Invoice.TotalIncVAT(), 'f', 2);
  return figures.join(u' ');
}

// The overview's row of an invoice: net, VAT and gross as shown.
QString OverviewFigures(const QString& Number) {
  // A fresh overview report is built from the current model.
  TInvoiceReportFrame report;
  report.Initialize();
  // The search covers the report's four sections and skips row 0, the header row.
  for (int section = 0; section < 4; ++section) {
    TFloatGrid* grid = report.SectionGrid(section);
    for (int32_t row = 1; row < grid->RowCount(); ++row)
      if (grid->GetValueAsString("Number", row) == Number)
        return grid->GetValueAsDisplay("TotalNet", row) + u' ' + grid->GetValueAsDisplay("VAT", row) + u' ' +
               grid->GetValueAsDisplay("TotalGross", row);
  }
  // An invoice not found in any section gives an empty string.
  return {};
}

}  // namespace

// An invoice made from activities, without ever being opened, is saved with its lines, and its figures are the
// ones its activities give: at once, in the overview, after an activity changed, and after a save and a restart,
// whatever the last digits of the activities' times (half cents round up on the exact amount).
TEST_F(MainFormTest, AnInvoiceKeepsTheFiguresItsActivitiesGiveAcrossSavesAndRestarts) {
  Start();
  TQuillon& q = *GetQuillon();
  q.SetCurrency("EUR");
  // The filter setting is cleared so the overview lists this invoice.
  q.Invoices().SetReportFilterSettings(QString());
  TQuillonProject* web = q.Projects().Add();
  web->SetName("Web");
  TQuillonActivityList list;
  // Starts with binary noise in their last digits: 30 minutes at 3.33 (1.665), 9 at 0.50 (0.075), 90 at 0.01
  // (0.015).
  const double start = 45930.479166666664;
  const struct {
    double minutes, price;
  } lengths[] = {{30, 3.33}, {9, 0.5}, {90, 0.01}};
  double at = start;
  for (const auto& length : lengths) {
    TQuillonActivity* a = web->Activities().Add(true);
    a->SetStartTime(at);
    // Minutes divided by 1440 give days. Each next activity starts a third of a day later.
    a->SetEndTime(at + length.minutes / 1440);
    a->SetTaskName("Work");
    a->SetPrice(length.price);
    list.Add(a);
    at += 1.0 / 3;
  }
  // The 21% VAT rate is set on the task that all three lines use.
  q.Tasks().GetByName("Work")->SetVAT(0.21);
  TInvoiceBookingChoice choice;
  QString error;
  // The function returns null and fills in error when the booking fails.
  TQuillonInvoice* invoice = BookInvoiceActivities(q.Invoices(), choice, list, error);
  ASSERT_NE(invoice, nullptr) << error.toStdString();
  const QString number = invoice->Number();
  // Lines 0.02, 0.08 and 1.67 (by their prices); net 1.77, VAT 0.37 (0.3717), gross 2.14.
  EXPECT_EQ(InvoiceFigures(*invoice), "0.02 0.08 1.67 1.77 0.37 2.14");
  // The overview shows the same amounts with the currency code in front.
  EXPECT_EQ(OverviewFigures(number), "EUR 1.77 EUR 0.37 EUR 2.14");

  ASSERT_TRUE(form->Save(TQUILSaveMode::qsmSilent));
  Restart();
  TQuillonInvoice* read = GetQuillon()->Invoices().GetByName(number);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(InvoiceFigures(*read), "0.02 0.08 1.67 1.77 0.37 2.14") << "the saved file holds the lines";
  EXPECT_EQ(OverviewFigures(number), "EUR 1.77 EUR 0.37 EUR 2.14");

  // An activity of the invoice changes: the next save and the overview follow it, without the invoice opened.
  GetQuillon()->Projects().GetByName("Web")->Activities().GetActivity(0)->SetPrice(4.99);  // 2.495
  ASSERT_TRUE(form->Save(TQUILSaveMode::qsmSilent));
  Restart();
  read = GetQuillon()->Invoices().GetByName(number);
  ASSERT_NE(read, nullptr);
  // Worked through: 2.495 rounds up to 2.50, net is 0.02 + 0.08 + 2.50 = 2.60, VAT is 0.546, which
  // gives 0.55, and gross is 3.15.
  EXPECT_EQ(InvoiceFigures(*read), "0.02 0.08 2.50 2.60 0.55 3.15");
  GetQuillon()->Projects().GetByName("Web")->Activities().GetActivity(1)->SetPrice(0.7);  // 0.105
  // With no save in between, the overview works from the activity itself: 0.15 h at 0.7 is 0.105,
  // which gives 0.11; net is 2.63, VAT is 0.5523, which gives 0.55, and gross is 3.18.
  EXPECT_EQ(OverviewFigures(number), "EUR 2.63 EUR 0.55 EUR 3.18");
}

// A value repaired while loading is reported as one warning, and the problem list is emptied so it
// is not reported again.
TEST_F(MainFormTest, WhatTheModelHadToChangeWhileReadingIsToldOnce) {
  Start();
  ASSERT_TRUE(form->Save(TQUILSaveMode::qsmSilent));
  EXPECT_TRUE(dialogs->warnings.isEmpty());
  form.reset();
  TTreeFilerNode tree;
  ASSERT_TRUE(tree.LoadFromXML(Data("QuillonData.xml"), false));
  // A User value that is not a number makes the model create a new identifier.
  tree.WriteString("User", "not a number");
  ASSERT_TRUE(tree.SaveToXML(Data("QuillonData.xml"), false));

  Restart();
  EXPECT_EQ(dialogs->warnings, QStringList({"The user identifier could not be read; a new one was made."}));
  EXPECT_TRUE(GetQuillon()->LoadProblems().isEmpty());
}

// Each save rotates three numbered backups and also leaves one dated backup per day.
TEST_F(MainFormTest, SavesLeaveTheBackupsTheirNames) {
  TQuillonMainForm& f = Start();  // the first run writes the data file at once
  for (int day = 1; day <= 3; ++day) {
    // Each save is made on a new day.
    now += 1;
    ASSERT_TRUE(f.Save(TQUILSaveMode::qmsMessageOnError));
  }
  // Three dated backups (one per new day), the three numbered ones in their turn, and the data
  // file.
  EXPECT_EQ(DataFiles(Data()),
            QStringList({"QuillonData-00.bak", "QuillonData-01.bak", "QuillonData-02.bak", "QuillonData-20261213.bak",
                         "QuillonData-20261214.bak", "QuillonData-20261215.bak", "QuillonData.xml"}));
  EXPECT_TRUE(dialogs->errors.isEmpty());
}

// A recovery file newer than the save is offered at the next start and, once accepted, replaces
// the saved model.
TEST_F(MainFormTest, ARecoveryFileIsOfferedAndLoaded) {
  Start();
  GetQuillon()->Projects().Add()->SetUniqueName("Saved");
  ASSERT_TRUE(form->Save(TQUILSaveMode::qsmSilent));
  GetQuillon()->Projects().Add()->SetUniqueName("Unsaved");
  const QStringList unsaved = ModelText();
  TTreeFilerNode recovery;
  // The recovery file is written as the program writes one: the version key, then the model.
  recovery.WriteString("QUILVersion", form->VersionText());
  GetQuillon()->WriteToFiler(recovery);
  ASSERT_TRUE(recovery.SaveToXML(Data("QuillonData.recovery"), false));

  Restart();
  ASSERT_EQ(dialogs->questions.size(), 1);
  EXPECT_TRUE(dialogs->questions[0].startsWith("The application has been closed incorrectly."));
  EXPECT_EQ(ModelText(), unsaved);
  // The recovery file is kept as a backup, not deleted.
  EXPECT_FALSE(QFile::exists(Data("QuillonData.recovery")));
  EXPECT_TRUE(QFile::exists(Data("QuillonData_recovery_backup_20261212_0930.bak")));
}

// Backups show that data once existed, so a missing data file raises a question instead of
// starting a fresh program.
TEST_F(MainFormTest, MissingDataThatExistedBeforeIsNotAFirstRun) {
  Start();
  form->Save(TQUILSaveMode::qsmSilent);
  form.reset();
  ASSERT_TRUE(QFile::remove(Data("QuillonData.xml")));  // the backups remain

  TQuillonMainForm& f = Restart();
  ASSERT_EQ(dialogs->questions.size(), 1);
  EXPECT_TRUE(dialogs->questions[0].contains(Data("QuillonData.xml"))) << "where the data was expected";
  // The fixture's answer to the question ends the program.
  EXPECT_TRUE(f.Terminating()) << "the user chose to close";
  EXPECT_TRUE(f.LoadFailTerminated());
  const QStringList before = DataFiles(Data());
  f.ApplicationOnTerminate();
  // Even the terminate handler writes nothing, so the backups and the missing file stay as they
  // were.
  EXPECT_EQ(DataFiles(Data()), before) << "nothing is written over the missing data";
}

TEST_F(MainFormTest, AnUnreadableDataFileEndsTheProgramWithoutSaving) {
  QDir().mkpath(Data());
  QFile damaged(Data("QuillonData.xml"));
  ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
  // The XML is cut off inside an open element, so the load must fail.
  damaged.write("<?xml version=\"1.0\"?>\n<Quillon><Projects>");
  damaged.close();
  const QByteArray before = FileBytes(Data("QuillonData.xml"));

  TQuillonMainForm& f = Start();
  EXPECT_TRUE(f.Terminating());
  ASSERT_EQ(dialogs->errors.size(), 1);
  EXPECT_TRUE(dialogs->errors[0].startsWith("Cannot read the configuration"));
  f.ApplicationOnTerminate();
  // Save refuses on a form whose load failed.
  EXPECT_FALSE(f.Save(TQUILSaveMode::qmsMessageOnError));
  EXPECT_EQ(FileBytes(Data("QuillonData.xml")), before);
  // Not even a backup is made.
  EXPECT_EQ(DataFiles(Data()), QStringList({"QuillonData.xml"}));
}

// A signal to end during the start that comes once the load has ended, when the data file holds all the program
// holds, ends the start after the project list and the activity table are filled, or once the window is made,
// without a save. The load looks between its steps four times (the store's test tells what each does), the window
// twice after it.
TEST_F(MainFormTest, AnEndAskedWhileTheWindowIsMadeEndsTheStartWithoutASave) {
  Start();
  GetQuillon()->Projects().Add()->SetUniqueName("Saved");
  ASSERT_TRUE(form->Save(TQUILSaveMode::qsmSilent));
  const QStringList saved = ModelText();
  // The load looks four times, so ending at look 5 or 6 stops the start while the window is being
  // built.
  for (const int endAt : {5, 6}) {
    SCOPED_TRACE(endAt);
    form.reset();
    // The shared model and the folder cache are cleared, so the next Start reads the file anew.
    FinalizeQuillonUnit();
    ResetFolderCache();
    const QStringList files = FolderState(Data());
    int looks = 0;
    // Only the between-step looks are counted, and an end is asked at look number endAt.
    TQuillonMainForm& f = Start(WriteFileAtomic, {}, [&](TStartStep step) {
      return step == TStartStep::ssBetween && ++looks >= endAt;
    });
    EXPECT_TRUE(f.Terminating());
    // The count matches endAt exactly, so the start stopped at the first look that asked for an
    // end.
    EXPECT_EQ(looks, endAt);
    EXPECT_EQ(ModelText(), saved);
    f.ApplicationOnTerminate();
    // FolderState records the folder's files, and an unchanged state shows that nothing was
    // written.
    EXPECT_EQ(FolderState(Data()), files) << "nothing was written";
  }
}

// A signal to end that comes during a long step of the start (the data file's read, the model made of it, the
// project list's fill, the activity table's fill) ends the start at that step's next look, between two of its
// pieces: the step goes no further than its first piece, no later step begins, nothing is asked or told (a read
// that stopped is no damaged file), and the start ends without a save, the data folder as it was. The data file
// holds two projects of three pieces of activities each, so that each step looks more than twice when nothing ends
// it (the project list once a project).
TEST_F(MainFormTest, AnEndAskedDuringALongStepOfTheStartEndsItBetweenTwoPiecesOfThatStep) {
  // One item more than two pieces makes each project's activities take three pieces, the last with
  // a single activity.
  constexpr int activities = 2 * StartPieceItems + 1;
  {
    TTreeFilerNode data;
    data.WriteString(QStringLiteral("QUILVersion"), ProgramVersionText());
    TTreeFilerNode* projects = data.GetNodeByName(QStringLiteral("Projects"));
    for (const char* name : {"Large", "Larger"}) {
      TTreeFilerNode* project = projects->AddUnChecked(QStringLiteral("Project"), projects->NodeCount());
      project->WriteString(QStringLiteral("Name"), QString::fromLatin1(name));
      TTreeFilerNode* list = project->GetNodeByName(QStringLiteral("Activities"));
      for (int i = 0; i < activities; ++i) {
        TTreeFilerNode* activity = list->AddUnChecked(QStringLiteral("Activity"), i);
        // Activities are one minute long and one hour apart, all starting before now - 1.
        activity->WriteDouble(QStringLiteral("StartTime"), now - 1 - i * OneHour);
        activity->WriteDouble(QStringLiteral("EndTime"), now - 1 - i * OneHour + OneMinute);
      }
    }
    ASSERT_TRUE(QDir().mkpath(Data()));
    ASSERT_TRUE(data.SaveToXML(Data("QuillonData.xml"), false));
  }
  const QStringList files = FolderState(Data());
  using S = TStartStep;
  std::map<S, int> whole;  // the looks of each step of a start that nothing ends
  {
    // This first start never asks for an end. It only counts how often each step looks.
    Start(WriteFileAtomic, {}, [&](S step) {
      ++whole[step];
      return false;
    });
    ASSERT_FALSE(form->Terminating());
    for (const S step : {S::ssRead, S::ssModel, S::ssProjectList, S::ssActivityTable})
      EXPECT_GE(whole[step], step == S::ssProjectList ? 2 : 3) << static_cast<int>(step);
    form.reset();
    FinalizeQuillonUnit();
    ResetFolderCache();
  }

  for (const S ended : {S::ssRead, S::ssModel, S::ssProjectList, S::ssActivityTable}) {
    SCOPED_TRACE(static_cast<int>(ended));
    std::map<S, int> looks;
    std::vector<S> after;  // the looks after the one that ended the start
    bool asked = false;
    // The second look of the chosen step asks for the end. Every look after it is recorded in
    // after.
    TQuillonMainForm& f = Start(WriteFileAtomic, {}, [&](S step) {
      if (asked)
        after.push_back(step);
      asked = asked || (++looks[step] == 2 && step == ended);
      return asked;
    });
    EXPECT_TRUE(f.Terminating());
    EXPECT_EQ(dialogs->questions + dialogs->errors + dialogs->warnings, QStringList()) << "an end is told nothing";
    for (const S step : after)
      EXPECT_TRUE(step == ended || step == S::ssBetween) << "a later step began: " << static_cast<int>(step);
    EXPECT_LE(after.size(), 3u);
    switch (ended) {
    case S::ssRead:
      EXPECT_EQ(GetQuillon()->Projects().Count(), 0) << "the model took nothing";
      break;
    case S::ssModel:
      ASSERT_EQ(GetQuillon()->Projects().Count(), 1);
      // The model stopped after the first piece of the first project.
      EXPECT_EQ(GetQuillon()->Projects().GetProject(0)->Activities().Count(), StartPieceItems);
      break;
    case S::ssProjectList:
      // The first project was never added to the list.
      EXPECT_EQ(f.lbProjects->Items().IndexOfProject(GetQuillon()->Projects().GetProject(0)), -1);
      break;
    case S::ssActivityTable:
      EXPECT_NE(f.pgHourTable->GetCellIDP(0, StartPieceItems), nullptr);
      // The table holds the rows of the first piece only.
      EXPECT_EQ(f.pgHourTable->GetCellIDP(0, StartPieceItems + 1), nullptr) << "rows after the first piece";
      break;
    case S::ssBetween:
      break;
    }
    f.ApplicationOnTerminate();
    EXPECT_EQ(FolderState(Data()), files) << "nothing was written";
    // The globals are cleared so the next case starts from the file again.
    form.reset();
    FinalizeQuillonUnit();
    ResetFolderCache();
  }
}

// A message from a later start shows the window when there is no panel to show.
TEST_F(MainFormTest, ALaterStartShowsTheWindowWhenNothingElseCanShow) {
  TQuillonMainForm& f = Start();
  f.SetPageType(TQUILPageType::qptReport);
  f.InstanceMessageReceived();  // offscreen: no notification area, and no panel yet
  EXPECT_TRUE(f.isVisible());
  // The window is shown on the projects page, whichever page was current.
  EXPECT_EQ(f.PageType(), TQUILPageType::qptProject);
}

TEST_F(MainFormTest, TheWheelFocusesTheControlUnderThePointer) {
  TQuillonMainForm& f = Start();
  TourOff();
  // Two line edits sit on the projects panel, and only target is registered for wheel focus.
  auto* other = new QLineEdit(f.pnlProjects);
  other->setGeometry(10, 60, 200, 30);
  auto* target = new QLineEdit(f.pnlProjects);
  target->setGeometry(10, 10, 200, 30);
  f.AddWheelFocusControl(target);
  f.FormProperties(nullptr);
  ASSERT_TRUE(WaitUntil([&] { return f.isActiveWindow(); }));
  other->setFocus();
  // Sends one notch of wheel straight to a widget at a local point, with the matching global
  // point.
  const auto turn = [&](QWidget* under, QPoint at) {
    QWheelEvent wheel(QPointF(at), QPointF(under->mapToGlobal(at)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(under, &wheel);
  };
  turn(other, QPoint(20, 10));
  // A wheel over an unregistered control leaves the focus where it was.
  EXPECT_TRUE(other->hasFocus()) << "not over a wheel control";
  turn(target, QPoint(20, 10));
  EXPECT_TRUE(target->hasFocus());
}

TEST(QuillonMainFormUnit, InitialisationInstallsTheOneOverrideAndTheGridStyle) {
  // The language and grid state is cleared before and after, so neither this test nor later ones
  // see leftover state.
  FinalizeMirelUtils();
  InitializeQuillonMainFormUnit();
  // One text is overridden. Another id gives an empty string, and no language code is set.
  EXPECT_EQ(GetLanguageText(40626), "&OK");
  EXPECT_EQ(GetLanguageText(41152), "") << "no language file is read: callers use their own English text";
  EXPECT_EQ(CurrentLanguageCode(), "");
  EXPECT_EQ(GridDrawingStyleMode, 4);
  // The scale follows the screen: for example, 144 ppi gives 144 / 96 = 1.5.
  EXPECT_DOUBLE_EQ(GridScale, CurrentPPI / 96.0);
  FinalizeMirelUtils();
  // The grid globals are put back to zero for the tests that follow.
  GridDrawingStyleMode = 0;
  GridScale = 0;
}

// The panel shows when the program starts and uses the window's tray menu and commands.
TEST_F(MainFormPanelTest, ThePanelShowsAtStartAndLendsItsCommandsToTheWindow) {
  TQuillonMainForm& f = Start();
  EXPECT_TRUE(Panel().Showing()) << "PopupVisible is true by default";
  EXPECT_EQ(Panel().PopupMenu(), f.pmTrayIcon);
  EXPECT_TRUE(f.DefaultLayout1->isEnabled());

  // A layout chosen from the window's menu changes the panel's project buttons too.
  f.CompactLayout1->trigger();
  EXPECT_EQ(Panel().GetProjects().Layout(), TQUilLayout::qllCompact);
  EXPECT_TRUE(f.CompactLayout1->isChecked());

  // A report asked for from the panel, with no project given, shows the window on the reports
  // page.
  Panel().Form().OnReport(nullptr);
  EXPECT_TRUE(f.isVisible());
  EXPECT_EQ(f.PageType(), TQUILPageType::qptReport);
  Panel().Form().OnProperties(nullptr);
  EXPECT_EQ(f.PageType(), TQUILPageType::qptProject);

  const int archiveNr = f.ArchiveNr();
  Panel().Form().OnTerminate();  // "Close Quillon?" answered Yes
  EXPECT_TRUE(f.Terminating());
  // Terminating from the panel saves once.
  EXPECT_EQ(f.ArchiveNr(), (archiveNr + 1) % 3);

  TQuillonMainForm& again = Restart();
  // The compact layout and the panel's visibility come back after a restart.
  EXPECT_EQ(Panel().GetProjects().Layout(), TQUilLayout::qllCompact);
  EXPECT_TRUE(again.CompactLayout1->isChecked());
  EXPECT_TRUE(Panel().Showing());
}

// The report opens on the project the panel passes, and the wheel scrolls the report view.
TEST_F(MainFormPanelTest, TheReportOpensOnThePanelsProjectAndTheWheelScrollsIt) {
  TQuillonMainForm& f = Start();
  TourOff();
  TQuillonProject* a = GetQuillon()->Projects().Add();
  a->SetName("A");
  TQuillonProject* b = GetQuillon()->Projects().Add();
  b->SetName("B");
  // Forty one-hour activities on consecutive days make B's report taller than the view.
  for (int day = 1; day <= 40; ++day) {
    TQuillonActivity* activity = b->Activities().Add(true);
    activity->SetStartTime(EncodeDateTime(2026, 1, 1, 9, 0, 0, 0) + day);
    activity->SetEndTime(activity->StartTime() + 1.0 / 24);
  }
  // Lists the names of checked projects, skipping row 0, the first entry of the list.
  const auto checked = [&f] {
    QStringList names;
    for (int r = 1; r < f.ReportFrame->clbProjects->count(); ++r)
      if (f.ReportFrame->clbProjects->item(r)->checkState() == Qt::Checked)
        names << f.ReportFrame->clbProjects->item(r)->text();
    return names;
  };
  Panel().Form().OnReport(b);
  ASSERT_EQ(f.PageType(), TQUILPageType::qptReport);
  EXPECT_EQ(checked(), QStringList({"B"}));
  // The page builds its report in slices between events: the scroll range is the whole report's once the build
  // has ended (a busy machine leaves it half-built after the first slice).
  EXPECT_TRUE(WaitUntil([&f] { return f.ReportFrame->BuildCount() == 1 && !f.ReportFrame->Building(); }));

  // The window takes the wheel for the report once it is the active one and the view shows where the wheel turns,
  // laid out, with the scroll range of its laid-out height.
  QScrollBar* bar = f.ReportFrame->ScrollBox1->verticalScrollBar();
  QWidget* viewport = f.ReportFrame->ScrollBox1->viewport();
  const QPoint at(50, 50);
  ASSERT_TRUE(WaitUntil([&] {
    return f.isActiveWindow() && ShowsAt(*viewport, at) && bar->pageStep() == viewport->height();
  })) << "active: " << f.isActiveWindow() << ", the view shows at the point: " << ShowsAt(*viewport, at)
      << ", page step " << bar->pageStep() << " for a height of " << viewport->height();
  // The report must be taller than its view, or the scroll check below proves nothing.
  ASSERT_GT(bar->maximum(), 0);
  // One notch down.
  QWheelEvent wheel(QPointF(at), QPointF(viewport->mapToGlobal(at)), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(viewport, &wheel);
  // One notch moves ten single steps, capped at the maximum, and is applied once, not once per
  // widget on the way.
  EXPECT_EQ(bar->value(), std::min(bar->maximum(), 10 * bar->singleStep())) << "ten steps, once";

  QTest::mouseClick(f.btnProjects, Qt::LeftButton, {}, QPoint(5, 5));
  // The report's objects are freed when its page is left.
  EXPECT_TRUE(f.ReportFrame->Objects().empty()) << "leaving the page frees the report";
  EXPECT_EQ(f.lbProjects->Selected(), b) << "the panel's project is the selected one";
  QTest::mouseClick(f.btnReports, Qt::LeftButton, {}, QPoint(5, 5));
  // The header button opens the report on the project selected in the list.
  EXPECT_EQ(checked(), QStringList({"B"})) << "the header button opens on the selected project";
  Panel().Form().OnReport(a);
  // A report asked for from the panel also selects that project in the window's list.
  EXPECT_EQ(f.lbProjects->Selected(), a);
  EXPECT_EQ(checked(), QStringList({"A"}));
}

// When a panel exists, a later start shows the panel instead of the window.
TEST_F(MainFormPanelTest, ALaterStartShowsTheHiddenPanel) {
  TQuillonMainForm& f = Start();
  Panel().Close(true);
  ASSERT_FALSE(Panel().Showing());
  f.InstanceMessageReceived();
  EXPECT_TRUE(Panel().Showing());
  EXPECT_FALSE(f.isVisible()) << "the window stays as it was";
}

TEST_F(MainFormPanelTest, TheExitEndsTheMessageLoopThoughThePanelRefusesToClose) {
  TQuillonMainForm& f = Start();
  ASSERT_TRUE(Panel().Showing());
  // The close is triggered from inside the event loop started below.
  QTimer::singleShot(0, &f, [&f] { f.CloseQuillon1->trigger(); });
  QTimer stuck;  // the loop did not end
  stuck.setSingleShot(true);
  // If the loop has not ended by the deadline, exit(1) ends it, and the expectation of 0 fails.
  QObject::connect(&stuck, &QTimer::timeout, [] { QCoreApplication::exit(1); });
  stuck.start(WaitDeadlineMs);
  EXPECT_EQ(QApplication::exec(), 0);
  EXPECT_TRUE(f.Terminating());
  EXPECT_TRUE(f.SavedForClose());
}

// Reset Position moves the panel to the configured position, unless that position is custom.
TEST_F(MainFormPanelTest, ResetPositionPutsThePanelBackUnlessItsPlaceIsCustom) {
  TQuillonMainForm& f = Start();
  GetQuillon()->SetPopupPosition(TJvDesktopAlertPosition::dapBottomRight);
  Panel().Location().SetPosition(TJvDesktopAlertPosition::dapTopLeft);
  f.ResetPosition1->trigger();
  EXPECT_EQ(Panel().Location().Position(), TJvDesktopAlertPosition::dapBottomRight);

  GetQuillon()->SetPopupPosition(TJvDesktopAlertPosition::dapCustom);
  Panel().Location().SetPosition(TJvDesktopAlertPosition::dapTopLeft);
  f.ResetPosition1->trigger();
  // With a custom position the panel keeps the place it has.
  EXPECT_EQ(Panel().Location().Position(), TJvDesktopAlertPosition::dapTopLeft);
}

// An activity running at the last save resumes after a short break, but only once the start-up
// timer fires.
TEST_F(MainFormTest, ATimerRunningAtTheLastSaveRunsOnAfterAShortBreak) {
  {
    Start();
    TQuillonProject* alpha = GetQuillon()->Projects().Add();
    alpha->SetUniqueName("Alpha");
    alpha->SetActive(true);
    ASSERT_TRUE(form->SaveForClose(false));
  }
  now += 2 * OneMinute;  // shorter than the idle reminder time-out
  TQuillonMainForm& f = Restart();
  EXPECT_EQ(GetQuillon()->ActiveActivity(), nullptr) << "asleep until the start-up timer wakes it";
  // Calling the timer's handler directly stands in for the timer firing.
  f.tmStartupTimer();
  ASSERT_NE(GetQuillon()->ActiveActivity(), nullptr);
  EXPECT_EQ(GetQuillon()->ActiveProject()->Name(), "Alpha");
  // Once the activity resumes, the refresher timer is running.
  EXPECT_TRUE(f.tmRefresher->isActive());
}

// The refresher saves once the last save is at least an hour old, and it writes in the background.
TEST_F(MainFormTest, TheRefresherSavesSilentlyOnceTheLastSaveIsAnHourOld) {
  TQuillonMainForm& f = Start();
  f.FormProperties(nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f, WaitDeadlineMs));
  f.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f, WaitDeadlineMs));
  // The bytes right after a silent save are the reference that the next check compares against.
  const QByteArray first = [&] {
    f.Save(TQUILSaveMode::qsmSilent);
    return FileBytes(Data("QuillonData.xml"));
  }();
  GetQuillon()->Projects().Add()->SetUniqueName("Later");
  // 59 minutes is under the hour, so no save starts and the file stays the same.
  now += 59 * OneMinute;
  f.tmRefresherTimer();
  EXPECT_FALSE(f.SavingInBackground());
  EXPECT_EQ(FileBytes(Data("QuillonData.xml")), first);
  // Two more minutes make 61, past the hour, so the next tick saves.
  now += 2 * OneMinute;
  f.tmRefresherTimer();
  // The files are written on a thread of their own: the window goes on answering keys and taking changes.
  ASSERT_TRUE(f.SavingInBackground());
  f.edFindProjects->setEnabled(true);
  f.edFindProjects->setText("Later");
  QTest::keyClick(&f, Qt::Key_F3);
  EXPECT_TRUE(f.edFindProjects->hasFocus());
  ASSERT_TRUE(WaitUntil([&] { return !f.SavingInBackground(); }));
  // The project added after the first save has reached the file.
  EXPECT_TRUE(FileBytes(Data("QuillonData.xml")).contains("Later"));
}

// A tray hint is a small window: of a long description it shows the first lines, each cut to what such a window
// shows, however long the description is.
TEST_F(MainFormTest, TheTrayHintShowsTheStartOfALongDescription) {
  TQuillonMainForm& f = Start();
  TQuillonProject* alpha = GetQuillon()->Projects().Add();
  alpha->SetUniqueName("Alpha");
  alpha->SetActive(true);
  // Each line is 21 characters of text plus 40 x's.
  const QString line = QStringLiteral("Line of a pasted log ") + QString(40, u'x');
  struct Case {
    const char* what;
    QString description;
    QString shown;
  } cases[] = {
      {"one line of a million characters", QString(1000000, u'a'), QString(256, u'a') + u'…'},
      {"a hundred thousand lines", (line + u'\n').repeated(100000), (line + u'\n').repeated(10) + u'…'},
  };
  for (const Case& c : cases) {
    GetQuillon()->ActiveActivity()->SetDescription(c.description);
    const QString hint = f.TrayHint();
    // The first line of the hint names the running project and its time, followed by CR LF and the
    // description.
    EXPECT_TRUE(hint == "Running: Alpha (0 h 0 m)\r\n" + c.shown) << c.what << ": " << hint.size() << " characters";
  }
}

// The panel's header total, the running project's button and the tray hint all follow the clock
// and every start or stop.
TEST_F(MainFormPanelTest, TheTotalsOnScreenFollowTheRunningClockAndEveryChange) {
  TQuillonMainForm& f = Start();
  TQuillon* q = GetQuillon();
  q->SetReportPeriod(TQuillonPeriodType::qlDay);
  TQuillonProject* alpha = q->Projects().Add();
  alpha->SetUniqueName("Alpha");
  q->Execute();
  TFormDesktopAlert& window = Panel().Form();
  int64_t tick = 100000;
  // The panel reads its tick count from this lambda, so the test controls the animation time.
  window.TickCount = [&] { return tick; };
  const auto header = [&] {
    // Grabbing renders the window first, so the text read is the one painted.
    window.grab();
    return window.TotalText();
  };
  const auto button = [&] {
    TProjectButtons& buttons = Panel().GetProjects();
    for (int i = 0; i < buttons.Count(); ++i)
      if (buttons.GetButton(i)->Data() == alpha)
        return dynamic_cast<QWidget*>(buttons.GetButton(i))->grab().toImage();
    return QImage();
  };
  EXPECT_FALSE(f.TrayAnimated());
  EXPECT_EQ(f.TrayHint(), "No project is running");

  alpha->SetActive(true);
  EXPECT_TRUE(f.TrayAnimated());
  EXPECT_TRUE(f.TrayHint().startsWith("Running: Alpha (0 h 0 m)\r\n"));
  EXPECT_EQ(header(), "0 hours 0 min (today)");
  const QImage started = button();

  // The animation ticks once a second; the totals follow the clock.
  now += 95 * OneSecond;
  tick += 95000;
  f.tmTrayAnimateTimer();
  EXPECT_EQ(header(), "0 hours 1 min (today)");
  EXPECT_NE(button(), started) << "the running project's button shows the new total";
  // The refresher tick brings the tray hint up to date.
  f.tmRefresherTimer();
  EXPECT_TRUE(f.TrayHint().startsWith("Running: Alpha (0 h 1 m)\r\n"));

  // Without a tick in between, the stop alone brings the header up to date (about a second later).
  now += 120 * OneSecond;
  alpha->SetActive(false);
  EXPECT_FALSE(f.TrayAnimated());
  EXPECT_EQ(f.TrayHint(), "No project is running");
  EXPECT_TRUE(WaitUntil([&] { return header() == "0 hours 3 min (today)"; })) << header().toStdString();
}

// The first run writes the data file at once, including the panel's visibility.
TEST_F(MainFormPanelTest, TheFirstRunWritesThePanelAsTheUserSeesIt) {
  Start();
  ASSERT_TRUE(Panel().Showing());
  // Killed now: the next start reads what the first run wrote at once.
  TTreeFilerNode tree;
  ASSERT_TRUE(tree.LoadFromXML(Data("QuillonData.xml"), false));
  EXPECT_TRUE(tree.ReadBool("PopupVisible", false));
}
