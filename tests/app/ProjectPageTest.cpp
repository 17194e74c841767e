// The project page in the window (offscreen): showing a project, its field edits and commands, the activity
// table's edits with the invoice guard, the totals, export and import.

#include "MainFormFixture.h"
#include "base/ShownText.h"
#include "base/SysUtils.h"

#include "controls/BalloonLayout.h"
#include "app/QuillonListBox.h"
#include "app/QuillonMerge.h"
#include "app/QuillonMoveActivities.h"
#include "app/QuillonNewProjectForm.h"
#include "app/QuillonSettings.h"
#include "base/TypedNumber.h"
#include "controls/BevelCombo.h"
#include "controls/ColorPickerButton.h"
#include "controls/Dialogs.h"
#include "controls/MirelTransparentButton.h"
#include "controls/PlainText.h"
#include "controls/PlainTextEdit.h"
#include "controls/ProgressWindow.h"
#include "base/Format.h"
#include "grid/FloatGrid.h"
#include "grid/FloatGridEditors.h"
#include "model/QuillonClients.h"
#include "model/QuillonInvoices.h"
#include "reports/QuillonClientsFrameUnit.h"
#include "reports/QuillonCreateInvoice.h"
#include "reports/QuillonInvoiceReport.h"
#include "reports/QuillonInvoicesFrameUnit.h"
#include "support/FakeCloud.h"
#include "support/FifoWatch.h"
#include "support/PageShapes.h"
#include "support/Pasting.h"
#include "support/TableRows.h"
#include "treefile/TreeFiler.h"
#include "support/Wait.h"

#include <QFontMetrics>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <deque>

namespace {

// Each test starts from this fixture's window. It swaps the message box, the file dialog and modal
// dialogs for recorders that the test drives through the fields below. Each of those hooks
// captures this fixture, so TearDown takes them out again.
class ProjectPageTest : public MainFormTest {
protected:
  // The base SetUp runs first, so the window machinery exists before the hooks replace its
  // dialogs.
  void SetUp() override {
    MainFormTest::SetUp();
    // Every message text is recorded in asked, in order. The answer is taken from the front of
    // answers, and mrOk is used once the queue is empty, so a test queues its answers before the
    // call that asks.
    SetMessageDlgFunction([this](const QString& Msg, TMsgDlgType, TMsgDlgButtons) {
      asked << Msg;
      if (answers.empty())
        return TModalResult::mrOk;
      const TModalResult answer = answers.front();
      answers.pop_front();
      return answer;
    });
    // The form's proposed file name is kept in proposed and the dialog title in fileRequests. An
    // empty chosenFile makes the dialog report a cancel; otherwise chosenFile replaces the
    // proposed name.
    SetFileDialogFunction([this](const TFileDialogRequest& Request, QString& FileName, int&) {
      fileRequests << Request.Title;
      proposed = FileName;
      if (chosenFile.isEmpty())
        return false;
      FileName = chosenFile;
      return true;
    });
    // With no modal set, every modal dialog returns false, which the form treats as a cancelled
    // dialog.
    SetExecuteModalFunction([this](QDialog& Dialog) { return modal ? modal(Dialog) : false; });
  }
  // The hooks are emptied before the fixture goes away, because their lambdas hold this and would
  // otherwise outlive it. The cloud factory is reset as well, since one test installs a factory
  // that captures a local log.
  void TearDown() override {
    SetMessageDlgFunction({});
    SetFileDialogFunction({});
    SetExecuteModalFunction({});
    SetQuillonCloudFactory({});
    MainFormTest::TearDown();
  }

  // The window with the demo project removed and one project "Web" shown.
  TQuillonMainForm& Open() {
    TQuillonMainForm& f = Start();
    TQuillon* q = GetQuillon();
    // Durations are kept when a start moves, with 60 minutes as the default. The start-edit and
    // add tests depend on both values.
    q->SetKeepDuration(true);
    q->SetDefaultDuration(60);
    // The new project is added after the demo project that Start leaves in the list, so tests that
    // read "the last project" find Web.
    web = q->Projects().Add();
    web->SetName("Web");
    web->SetColor(0x3366CC);
    // Selecting Web fills the header and the table, so every test begins on Web's page.
    f.UpdateButtons(web, true);
    return f;
  }
  // Builds a closed-ended activity of the given length in hours. Its price comes from the
  // project's price for the task, so a task such as Travel brings its own rate.
  TQuillonActivity* Add(TQuillonProject* p, TDateTime start, double hours, const QString& task = "Work",
                        const QString& description = "work") {
    TQuillonActivity* a = p->Activities().Add(true);
    a->SetStartTime(start);
    a->SetEndTime(start + hours * OneHour);
    a->SetTaskName(task);
    a->SetPrice(p->Tasks().GetPrice(task));
    a->SetDescription(description);
    return a;
  }
  // Rebuilds the table for the selected project; a test calls it after changing activities behind
  // the form's back.
  void Refill() { form->FillHourTable(form->GetSelectedProject(), nullptr); }
  TFloatGrid& Grid() { return *form->pgHourTable; }
  // A column is found by its value name, so tests keep working when the invoice or user columns
  // shift the indices.
  int Col(const QString& name) { return Grid().GetValueIndex(name); }
  QString Cell(const QString& name, int row) { return Grid().GetValueAsString(name, row); }
  // An edit of one cell as the grid reports it.
  void Edit(const QString& name, int row, const QString& text) {
    Grid().SetValueAsString(name, row, text);
    // A real edit reaches the form through this handler, which applies the value to the activity
    // and runs the invoice guard. Writing the cell without it would change only the grid.
    form->HourTableCellChanged(Col(name), row);
  }
  // Same as Edit for date and time cells, which hold TDateTime values rather than text.
  void EditTime(const QString& name, int row, TDateTime value) {
    Grid().SetValueAsDateTime(name, row, value);
    form->HourTableCellChanged(Col(name), row);
  }

  // The project that Open adds and selects.
  TQuillonProject* web = nullptr;
  // Each text shown through the message hook, in order.
  QStringList asked;
  // Answers for the coming questions, used front first.
  std::deque<TModalResult> answers;
  // The titles of the file dialogs that were opened.
  QStringList fileRequests;
  // The file name the form proposed before the hook replaced it.
  QString proposed;
  // The file the dialog returns; empty means the dialog is cancelled.
  QString chosenFile;
  // Runs each modal dialog; its return value says whether the dialog was accepted.
  std::function<bool(QDialog&)> modal;
};

}  // namespace

TEST_F(ProjectPageTest, TheSelectedProjectFillsTheHeaderAndTheTable) {
  TQuillonMainForm& f = Open();
  // Two open activities with different tasks, plus a closed one that the default view must hide.
  Add(web, now - 2, 1.5, "Work", "design");
  Add(web, now - 3, 2, "Travel", "visit");
  TQuillonActivity* closed = Add(web, now - 1, 1);
  closed->SetStatus("Closed");
  web->SetDescription("notes");
  // With invoices off, the table has no Invoice column; the end of the test turns them on.
  GetQuillon()->Invoices().SetUse(false);
  f.ProjectSelected();
  EXPECT_EQ(f.Edit1->text(), "Web");
  EXPECT_EQ(f.mmProject->toPlainText(), "notes");
  // Hints are "text~title", as the balloon hint splits them (no markup, which it would show as text).
  EXPECT_EQ(SplitHintText(f.Label2->toolTip()).Header, "Project time");
  EXPECT_FALSE(f.Label2->toolTip().contains(u'<'));
  EXPECT_EQ(f.ColorPickerButton1->SelectionColor(), 0x3366CC);
  // A pixel near the corner of the project picture carries the project colour, and one further
  // inside is white.
  EXPECT_EQ(f.ImgProject->pixmap().toImage().pixelColor(2, 2), ToQColor(0x3366CC));
  EXPECT_EQ(f.ImgProject->pixmap().toImage().pixelColor(28, 28), QColor(Qt::white)) << "the generated picture";
  // One header row plus the two open activities; the closed one is left out.
  ASSERT_EQ(Grid().RowCount(), 3) << "closed activities are hidden";
  // The Travel activity starts a day before the design one, so it comes first.
  EXPECT_EQ(Cell("Description", 1), "visit") << "sorted by start";
  EXPECT_EQ(Cell("Description", 2), "design");
  EXPECT_EQ(Grid().Row(), 2) << "the last row is current";
  // Only the shown activities count: 1.5 h + 2 h gives 3 hours 30 min, and the closed hour is not
  // added.
  EXPECT_EQ(f.Label2->text(), "3 hours 30 min");

  // A real click toggles the filter, so the closed activity appears as a fourth row and the
  // caption offers to hide again.
  QTest::mouseClick(f.btnHideInactive, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(Grid().RowCount(), 4);
  EXPECT_EQ(f.btnHideInactive->Caption(), "Hide inactive");
  // The handler called directly toggles back, so both paths share the same state.
  f.btnHideInactiveClick();
  EXPECT_EQ(Grid().RowCount(), 3);

  // Filling the table without a project is an error, not an empty table.
  EXPECT_THROW(f.FillHourTable(nullptr, nullptr), EQuillonError);

  // Columns per project: the user column for a shared project, the invoice column while invoices are used.
  EXPECT_FALSE(Grid().GetValueExists("User"));
  EXPECT_FALSE(Grid().GetValueExists("Invoice"));
  GetQuillon()->Invoices().SetUse(true);
  // A database ID together with cloud option 1 makes the project a shared one, which adds the User
  // column before the Invoice column.
  web->SetdbID(4);
  web->SetCloudOptions(1);
  Refill();
  EXPECT_EQ(Grid().GetSafeValueName(Grid().ColCount() - 2), "User");
  EXPECT_EQ(Grid().GetSafeValueName(Grid().ColCount() - 1), "Invoice");
}

TEST_F(ProjectPageTest, RolesEnableTheControlsAndNoProjectDisablesThem) {
  TQuillonMainForm& f = Open();
  // A local project is fully editable by its owner.
  EXPECT_TRUE(f.Edit1->isEnabled());
  EXPECT_TRUE(f.MergeProjects1->isEnabled());
  EXPECT_TRUE(Grid().MayEdit());
  EXPECT_TRUE(f.btnAddToInvoice->isEnabled()) << "a local project with prices is invoiceable";
  EXPECT_EQ(f.btnAddToInvoice->toolTip(), "");
  EXPECT_TRUE(f.btnProjectMenu->isEnabled()) << "the project menu opens";

  // A shared project whose owner hides the prices: the button says why it is greyed.
  web->SetdbID(8);
  web->SetCloudOptions(1);
  TQuillonCloudSettings hidden;
  hidden.SetPriceOption(TQuillonPriceOption::poNone);
  web->SetCloudSettings(hidden);
  f.ProjectSelected();
  EXPECT_FALSE(f.btnAddToInvoice->isEnabled());
  EXPECT_EQ(HintText(f.btnAddToInvoice->toolTip()),
            "The prices of this shared project are hidden for you, so its activities cannot be invoiced.~Make invoice");
  // The default settings are restored so that the next step tests only the role.
  web->SetCloudSettings(TQuillonCloudSettings());

  web->SetCloudOptions(3);  // read-only member
  f.ProjectSelected();
  // Option 3 takes editing away from the name, the notes, the add button and the table, while
  // viewing commands such as the filter and export stay enabled.
  EXPECT_FALSE(f.Edit1->isEnabled());
  EXPECT_FALSE(f.btnAddToInvoice->isEnabled()) << "the role may not invoice";
  EXPECT_EQ(HintText(f.btnAddToInvoice->toolTip()),
            "Only the owner of this shared project and the users it names as invoicers can make invoices of "
            "it.~Make invoice");
  EXPECT_FALSE(f.mmProject->isEnabled());
  EXPECT_FALSE(f.btnAddActivity->isEnabled());
  EXPECT_FALSE(Grid().MayEdit());
  EXPECT_TRUE(f.btnHideInactive->isEnabled());
  EXPECT_TRUE(f.Export1->isEnabled());
  Add(web, now - 1, 1);
  Refill();
  EXPECT_FALSE(Grid().IsCellEditable(Col("Description"), 1));
  // A "$" format shows the status as plain text, with no list to pick from.
  EXPECT_EQ(Grid().GetFormat(Col("Status"), 1), "$") << "plain text for a read-only member";
  bool defaultAction = true;
  // Keyboard insert is refused by clearing defaultAction, so the grid adds no row of its own
  // either.
  f.pgHourTableModify(TGridModifyOption::gmoInsert, defaultAction);
  EXPECT_FALSE(defaultAction);
  EXPECT_EQ(web->Activities().Count(), 1) << "no keyboard insert";

  // After Web is removed, UpdateButtons with no project selects another one, the demo project,
  // which is then removed too.
  GetQuillon()->Projects().RemoveProject(web, true);
  f.UpdateButtons(nullptr, true);
  TQuillonProject* demo = f.GetSelectedProject();
  ASSERT_NE(demo, nullptr);
  GetQuillon()->Projects().RemoveProject(demo, true);
  f.UpdateButtons(nullptr, true);
  EXPECT_EQ(f.GetSelectedProject(), nullptr);
  // With no project left, the page shows the no-project state: the controls are disabled, the
  // notes placeholder is shown and only the header row remains.
  EXPECT_EQ(f.ProjectControls(), NoProjectControls());
  EXPECT_EQ(HintText(f.btnAddToInvoice->toolTip()),
            "Select a project to make an invoice of its activities.~Make invoice");
  EXPECT_FALSE(f.Edit1->isEnabled());
  EXPECT_EQ(f.mmProject->toPlainText(), "[place your notes here]");
  EXPECT_EQ(Grid().RowCount(), 1);
}

// Notes as a data file may hold them (written before the memo's bounds, or by another tool): within what the memo
// edits they show whole and stay editable; past it (a pasted separator of 12 million characters on one line, a log of
// 1,000,000 lines, more lines than the memo edits) the memo says so and shows their beginning, read-only, and the
// project keeps its notes whole through a save and a start.
struct TLongNotesRow {
  // The row's name in the test output.
  const char* what;
  // A function, so each text of up to millions of characters is built only when its row runs.
  std::function<QString()> notes;
  const char* told;  // what the memo says passes its bounds; none: it edits them whole
};

// Runs one test body for each row of TLongNotesRow.
class ProjectPageLongNotes : public ProjectPageTest, public ::testing::WithParamInterface<TLongNotesRow> {};

TEST_P(ProjectPageLongNotes, ShowWhatTheMemoEditsAndStayWhole) {
  const TLongNotesRow& row = GetParam();
  TQuillonMainForm& f = Open();
  const QString notes = row.notes();
  web->SetDescription(notes);
  f.ProjectSelected();
  const QString shown = f.mmProject->toPlainText();
  // Notes within the bounds must be fully editable, and typing must write straight through to the
  // project.
  if (!row.told) {
    EXPECT_FALSE(f.mmProject->isReadOnly());
    // The memo shows LF breaks while the project keeps CR LF, so the shown text is converted back
    // before comparing.
    EXPECT_EQ(CRLFLineBreaks(shown), notes);
    f.mmProject->setPlainText("short");
    EXPECT_EQ(web->Description(), "short");
    return;
  }
  // Past the bounds, the memo is read-only and starts with a sentence that names the bound that
  // was passed.
  EXPECT_TRUE(f.mmProject->isReadOnly());
  EXPECT_TRUE(shown.startsWith(QStringLiteral("Too long to edit here (%1): Quillon keeps the whole text, and shows its "
                                              "beginning.\n\n")
                                   .arg(QLatin1String(row.told))))
      << shown.left(200).toStdString();
  EXPECT_TRUE(shown.contains(LFLineBreaks(notes.left(50)))) << "the beginning shows";
  // Only the beginning is laid out: the explanation plus at most ShownPartChars characters of the
  // notes.
  EXPECT_LE(shown.size(), 200 + ShownPartChars) << "the memo lays out its beginning alone";
  // Text set into the read-only memo must not replace the notes it shows only in part.
  f.mmProject->setPlainText("typed over");
  EXPECT_EQ(web->Description(), notes) << "the project keeps its notes";
  ASSERT_TRUE(f.Save(TQUILSaveMode::qsmSilent));
  Restart();
  const TQuillonProject* read = GetQuillon()->Projects().GetByName("Web");
  ASSERT_NE(read, nullptr);
  // EXPECT_TRUE with == is used instead of EXPECT_EQ, so that a failure does not print texts of
  // millions of characters.
  EXPECT_TRUE(read->Description() == notes) << "the notes came back otherwise than saved";
}

// The character counts follow from the builders. For example, 8 characters before, 12,000,000
// dashes and 7 after make 12,000,015. Twenty characters per log line times 1,000,000 make
// 20,000,000. A log of 20,000 lines stays editable, while 40,000 lines pass the line bound.
INSTANTIATE_TEST_SUITE_P(
    EachLength, ProjectPageLongNotes,
    ::testing::Values(
        TLongNotesRow{"a separator of 12,000,000 characters",
                      [] { return "Before\r\n" + QString(12'000'000, u'-') + "\r\nAfter"; }, "12,000,015 characters"},
        TLongNotesRow{"a log of 20,000 lines",
                      [] {
                        QString log;
                        for (int i = 0; i < 20'000; ++i)
                          log += QStringLiteral("2024-05-01 12:00:00 INFO processed request %1\r\n").arg(i);
                        return log;
                      },
                      nullptr},
        TLongNotesRow{"a log of 1,000,000 lines (19 MB)",
                      [] { return QStringLiteral("06:00 INFO 0000001\r\n").repeated(1'000'000); },
                      "20,000,000 characters"},
        TLongNotesRow{"more lines than the memo edits", [] { return QStringLiteral("x\r\n").repeated(40'000); },
                      "40,000 lines"},
        TLongNotesRow{"a line longer than the memo edits",
                      [] { return "Before\r\n" + QString(40'000, u'-'); },
                      "a line of more than 32,767 characters"}),
    TRowNames());

TEST_F(ProjectPageTest, NameNotesColourAndClientEditTheProject) {
  TQuillonMainForm& f = Open();
  // Enter commits the name. "Demo Project" is already taken by the demo project, so the
  // unique-name rule adds " (1)".
  f.Edit1->setText("Demo Project");
  f.Edit1KeyEnter();
  EXPECT_EQ(web->Name(), "Demo Project (1)") << "the unique-name rule";
  EXPECT_EQ(f.Edit1->text(), "Demo Project (1)");
  f.Edit1->setText("Typed");
  // Leaving the field without Enter throws away what was typed.
  f.Edit1Exit();
  EXPECT_EQ(f.Edit1->text(), "Demo Project (1)") << "leaving without Enter restores the name";

  // Notes: the placeholder goes on entering and comes back when left empty; nothing typed stores nothing.
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f, WaitDeadlineMs));
  EXPECT_EQ(f.mmProject->toPlainText(), "[place your notes here]");
  // Entering the memo removes the placeholder, so a user never edits the placeholder text itself.
  f.mmProject->setFocus();
  QApplication::processEvents();
  EXPECT_TRUE(f.mmProject->toPlainText().isEmpty());
  // Leaving an empty memo shows the placeholder again but stores nothing in the project.
  f.Edit1->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(f.mmProject->toPlainText(), "[place your notes here]");
  EXPECT_TRUE(web->Description().isEmpty());
  f.mmProject->setPlainText("call the client");
  EXPECT_EQ(web->Description(), "call the client");

  f.ColorPickerButton1->SetSelectionColor(0x00AA00);
  EXPECT_EQ(web->Color(), 0x00AA00);

  // A client added behind the form is seen only after the lookup lists are refreshed.
  TQuillonClient* acme = GetQuillon()->Clients().AddNew();
  acme->SetName("Acme");
  f.UpdateLookupLists();
  // The list holds the two fixed entries followed by the one client.
  ASSERT_EQ(f.cbClient->count(), 3);
  EXPECT_EQ(f.cbClient->itemText(0), "(no client)");
  EXPECT_EQ(f.cbClient->itemText(1), "[Add new client...]");
  // Picking a client entry stores that client's number in the project.
  f.cbClient->setCurrentIndex(2);
  EXPECT_EQ(web->ClientNumber(), acme->Number());
  // An unknown client number is shown in entry 0 as "(Client 999)", so the number stays visible.
  web->SetClientNumber("999");
  f.ProjectSelected();
  EXPECT_EQ(f.cbClient->currentIndex(), 0);
  EXPECT_EQ(f.cbClient->itemText(0), "(Client 999)");
  // Picking entry 0 does not clear a client number that no longer exists.
  f.cbClient->setCurrentIndex(0);
  EXPECT_EQ(web->ClientNumber(), "999") << "entry 0 changes nothing";
}

// Lines typed into the project notes and the settings' payment information (Enter between them, an empty line)
// come back after a save and a restart: the model keeps CR LF, each editor shows one line per typed line, and
// entering and leaving the notes changes nothing.
TEST_F(ProjectPageTest, LinesTypedIntoTheNotesAndThePaymentInformationComeBackAfterARestart) {
  TQuillonMainForm& f = Open();
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f, WaitDeadlineMs));
  // Real key presses are used, including two Returns in a row, so the empty line goes through the
  // editor's own handling of Return.
  const auto type = [](QWidget* editor) {
    editor->setFocus();
    QApplication::processEvents();
    QTest::keyClicks(editor, "first line");
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClicks(editor, "second line");
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClick(editor, Qt::Key_Return);
    QTest::keyClicks(editor, "fourth line");
  };
  // The model keeps each Return as CR LF: four lines, the third of them empty.
  const QString lines = "first line\r\nsecond line\r\n\r\nfourth line";
  type(f.mmProject);
  EXPECT_EQ(web->Description(), lines);
  // The payment box lives on the settings page, which must be shown before it can take focus.
  f.SetPageType(TQUILPageType::qptConfig);
  type(f.SettingsFrame()->mmPayment);
  EXPECT_EQ(GetQuillon()->Invoices().PaymentInformation(), lines);
  // Back on the project page before saving, so the save runs from the page the user normally sees.
  f.SetPageType(TQUILPageType::qptProject);
  ASSERT_TRUE(f.Save(TQUILSaveMode::qsmSilent));

  TQuillonMainForm& again = Restart();
  again.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&again, WaitDeadlineMs));
  TQuillonProject* read = GetQuillon()->Projects().GetByName("Web");
  ASSERT_NE(read, nullptr);
  again.SelectProject(read);
  ASSERT_EQ(again.GetSelectedProject(), read);
  EXPECT_EQ(read->Description(), lines);
  // Four blocks, one for each typed line including the empty one; a doubled break would make more.
  EXPECT_EQ(again.mmProject->blockCount(), 4);
  EXPECT_EQ(again.mmProject->toPlainText(), "first line\nsecond line\n\nfourth line");
  // Entering and leaving the notes must neither rewrite them nor mark them as changed.
  again.mmProject->setFocus();
  QApplication::processEvents();
  again.Edit1->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(read->Description(), lines);
  EXPECT_FALSE(read->DescriptionChanged()) << "nothing typed, nothing to send";
  again.SetPageType(TQUILPageType::qptConfig);
  // The payment box is refilled from the model after the restart and shows the same four lines.
  EXPECT_EQ(again.SettingsFrame()->mmPayment->blockCount(), 4);
  EXPECT_EQ(again.SettingsFrame()->mmPayment->toPlainText(), "first line\nsecond line\n\nfourth line");
  EXPECT_EQ(GetQuillon()->Invoices().PaymentInformation(), lines);
}

// HTML without a plain text of its own (as some programs copy it), pasted into the notes with Ctrl+V: pages as sites,
// blogs, wikis and issue trackers write them (a style sheet linked between two paragraphs, elements left open or
// misnested, templates and noscript), one after another, each on a line of its own. Each goes in as the text a browser
// shows of it, and the notes come back so after a save and a restart.
TEST_F(ProjectPageTest, HtmlPastedIntoTheNotesKeepsTheTextABrowserShowsAfterARestart) {
  // The data file in UTF-8, as the program's start sets it.
  const auto form = qScopeGuard([utf8 = TreeFilerUTF8Mode()] { InitializeTreeFiler(utf8); });
  // The scope guard above puts back the filer's earlier mode when the test ends, so UTF-8 does not
  // leak into later tests.
  InitializeQuillonUnit();
  TQuillonMainForm& f = Open();
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f, WaitDeadlineMs));
  // The cast reaches PastePending, which says whether an asynchronous paste is still running.
  auto* notes = qobject_cast<TPlainTextEdit*>(f.mmProject);
  ASSERT_NE(notes, nullptr);
  notes->setFocus();
  QApplication::processEvents();
  QString shown;
  for (const TPageShape& shape : PageShapes()) {
    SCOPED_TRACE(shape.what);
    // A Return between pastes puts each page's text on a line of its own.
    if (!shown.isEmpty())
      QTest::keyClick(notes, Qt::Key_Return);
    // Only HTML is set, so the box has no plain text to fall back on and must derive the text
    // itself. The clipboard takes ownership of the data.
    auto* data = new QMimeData;
    data->setHtml(shape.html);
    QApplication::clipboard()->setMimeData(data);
    QTest::keyClick(notes, Qt::Key_V, Qt::ControlModifier);
    // The paste finishes asynchronously, so the test waits for it before reading the box.
    ASSERT_TRUE(WaitUntil([notes] { return !notes->PastePending(); }));
    // The text is compared word by word, so the comparison ignores spacing and line layout while
    // still checking every word and its order.
    const QString words = ShownWords(notes->toPlainText());
    EXPECT_EQ(words, ShownWords(shown + u' ' + shape.shown));
    shown = words;
  }
  // The clipboard is emptied so that the last page does not reach later tests.
  QApplication::clipboard()->clear();
  EXPECT_EQ(ShownWords(web->Description()), shown);
  ASSERT_TRUE(f.Save(TQUILSaveMode::qsmSilent));

  TQuillonMainForm& again = Restart();
  TQuillonProject* read = GetQuillon()->Projects().GetByName("Web");
  ASSERT_NE(read, nullptr);
  again.SelectProject(read);
  EXPECT_EQ(ShownWords(again.mmProject->toPlainText()), shown);
}

// The plain text boxes of the window take a paste the way the rich text box does: a log of 1,000,000 lines (19 MB)
// pasted with Ctrl+V is decided off the GUI thread and refused with the rich text box's words in a message once the
// paste has ended, the box and what it edits as they were; a paste within the bounds goes in and is kept.
namespace {

struct TPlainBoxRow {
  const char* what;
  // May switch pages first, so that the box is shown before it is returned.
  std::function<QPlainTextEdit*(TQuillonMainForm&)> box;  // shown
  // Reads the text from the model, so the check covers the model and not just the widget.
  std::function<QString()> kept;                          // what the box edits, as the model keeps it
};

class ProjectPagePlainBox : public ProjectPageTest, public ::testing::WithParamInterface<TPlainBoxRow> {};

}  // namespace

TEST_P(ProjectPagePlainBox, APastePastTheBoundsIsRefusedWithAMessageAndOneWithinIsKept) {
  const TPlainBoxRow& row = GetParam();
  TQuillonMainForm& f = Open();
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f, WaitDeadlineMs));
  auto* box = qobject_cast<TPlainTextEdit*>(row.box(f));
  ASSERT_NE(box, nullptr);
  box->setFocus();
  QApplication::processEvents();
  // The shared helper pastes with real Ctrl+V presses and checks both the refusal message in asked
  // and the text the model keeps.
  ExpectPastesWithinTheBounds(*box, asked, row.kept, [box] { QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier); });
}

// The payment information of a data file longer than its box edits shows its beginning, read-only, and stays whole
// while the other fields of the invoices' settings change.
TEST_F(ProjectPageTest, ALongPaymentInformationShowsItsBeginningAndStaysWhole) {
  TQuillonMainForm& f = Open();
  TQUILSettingsFrame& settings = *f.SettingsFrame();
  // The helper sets a long text through the model, shows the page, checks that the beginning is
  // shown read-only, and then changes another field.
  ExpectALongTextShownInPart(
      *qobject_cast<TPlainTextEdit*>(settings.mmPayment),
      [&f](const QString& Text) {
        GetQuillon()->Invoices().SetPaymentInformation(Text);
        // The settings frame fills its boxes when the page is shown, so the page is switched after
        // the model is set.
        f.SetPageType(TQUILPageType::qptConfig);
      },
      [] { return GetQuillon()->Invoices().PaymentInformation(); },
      [&settings] { settings.edCompany->setText(QStringLiteral("Changed Company")); });
  // The other field's change is still applied while the long payment text stays whole.
  EXPECT_EQ(GetQuillon()->Invoices().Company(), "Changed Company");
}

INSTANTIATE_TEST_SUITE_P(
    EachBox, ProjectPagePlainBox,
    ::testing::Values(
        TPlainBoxRow{"the project's notes", [](TQuillonMainForm& f) { return f.mmProject; },
                     [] { return GetQuillon()->Projects().GetByName("Web")->Description(); }},
        TPlainBoxRow{"the payment information",
                     [](TQuillonMainForm& f) {
                       // The payment box is reachable only on the settings page.
                       f.SetPageType(TQUILPageType::qptConfig);
                       return f.SettingsFrame()->mmPayment;
                     },
                     [] { return GetQuillon()->Invoices().PaymentInformation(); }}),
    TRowNames());

TEST_F(ProjectPageTest, AddNewClientGivesTheProjectTheNewClientAndCancellingKeepsItsClient) {
  TQuillonMainForm& f = Open();
  TQuillonClient* acme = GetQuillon()->Clients().AddNew();
  acme->SetName("Acme");
  web->SetClientNumber(acme->Number());
  f.UpdateLookupLists();
  // The combo shows a client as its number and its name, so the new client's number is 000001.
  ASSERT_EQ(f.cbClient->currentText(), "000001 - Acme");

  // A dialog that is cancelled after a name was typed must leave the client list and the project
  // untouched.
  modal = [](QDialog& d) {
    static_cast<TClientDialog&>(d).Editor->edName->setText("Gone");
    return false;
  };
  // Entry 1 is "[Add new client...]", which opens the client dialog instead of being a selection.
  f.cbClient->setCurrentIndex(1);
  EXPECT_EQ(web->ClientNumber(), "000001");
  // After the cancel, the combo goes back to the project's current client.
  EXPECT_EQ(f.cbClient->currentText(), "000001 - Acme");
  EXPECT_EQ(GetQuillon()->Clients().Count(), 1);

  // Here the dialog's own OK button runs, so its validation and result are the dialog's own.
  modal = [](QDialog& d) {
    auto& dialog = static_cast<TClientDialog&>(d);
    dialog.Editor->edName->setText("Beta");
    dialog.btnOK->click();
    return dialog.result() == QDialog::Accepted;
  };
  f.cbClient->setCurrentIndex(1);
  EXPECT_EQ(web->ClientNumber(), "000002");
  EXPECT_EQ(f.cbClient->currentText(), "000002 - Beta");
  // The two fixed entries plus Acme and Beta.
  EXPECT_EQ(f.cbClient->count(), 4);
}

TEST_F(ProjectPageTest, AStartEditMovesTheEndOnlyWhenTheDurationIsKept) {
  TQuillonMainForm& f = Open();
  const TDateTime start = now - 1;
  // The 90-minute activity differs from the 60-minute default, so its duration is kept.
  TQuillonActivity* longer = Add(web, start, 1.5);
  // This one lasts exactly the 60-minute default.
  TQuillonActivity* usual = Add(web, start + 0.1, 1.0);
  Refill();
  // The start moves 1 h later. The 90 minutes are kept, so the end moves from start + 1.5 h to
  // start + 2.5 h, and the grid's end cell follows at once.
  EditTime("StartTime", 1, TimeOf(start + OneHour));
  EXPECT_NEAR(longer->StartTime(), start + OneHour, 1e-9);
  EXPECT_NEAR(longer->EndTime(), start + 2.5 * OneHour, 1e-9) << "90 minutes kept";
  EXPECT_NEAR(Grid().GetValueAsDateTime("EndTime", 1), TimeOf(start + 2.5 * OneHour), 1e-9);
  EXPECT_EQ(longer->Modified(), TQuillonActivityModified::msModified);
  // For the 60-minute activity, a duration equal to the default is not kept. The end stays at
  // start + 0.1 + 1 h, which is now the start too, so the duration becomes 0.
  EditTime("StartTime", 2, TimeOf(start + 0.1 + OneHour));
  EXPECT_NEAR(usual->EndTime(), start + 0.1 + OneHour, 1e-9) << "the default duration is not kept";
  EXPECT_NEAR(usual->Duration(), 0, 1e-9);
  EXPECT_NEAR(Grid().GetValueAsDateTime("Duration", 2), 0, 1e-9);
  // Each edit records the tick count of the last edit.
  EXPECT_NE(f.fLastEditTickCount, 0);

  // A duration edit moves the end and leaves the start where it is.
  EditTime("Duration", 2, 2 * OneHour);
  EXPECT_NEAR(usual->EndTime(), usual->StartTime() + 2 * OneHour, 1e-9);
  // The task name is matched without regard to case and stored in the list's spelling. The price
  // is taken from the Travel task, 39 here.
  Edit("Task", 2, "travel");
  EXPECT_EQ(usual->TaskName(), "Travel") << "the stored spelling";
  EXPECT_EQ(Cell("Task", 2), "Travel");
  EXPECT_DOUBLE_EQ(usual->Price(), 39);
  EXPECT_DOUBLE_EQ(Grid().GetValueAsDouble("Price", 2), 39);
}

// A price typed into the grid's own editor in a German locale: "12,5" is 12.5; a text that is no number is refused
// with its reason and the activity keeps its price; a cleared price is the task's price again.
TEST_F(ProjectPageTest, APriceTypedInTheLocaleIsThePriceStored) {
  TQuillonMainForm& f = Open();
  const TFormatSettings saved = FormatSettings();
  // The guard restores the process-wide format settings even when an assertion returns early.
  const auto restore = qScopeGuard([&] { FormatSettings() = saved; });
  // German numbers use a comma for decimals and a dot for grouping.
  TakeLocaleNumbers(FormatSettings(), QLocale(QStringLiteral("de_DE")));
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f, WaitDeadlineMs));
  GetQuillon()->SetCurrency(QStringLiteral("\u20ac"));
  TQuillonActivity* a = Add(web, now - 1, 1.5);
  Refill();
  // The in-place editor takes keys only while the window is active.
  f.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f, WaitDeadlineMs));
  // Goes through the grid's own editor: open the Price cell, replace its whole text (or delete it
  // when text is empty), then commit with Return.
  const auto type = [&](const QString& text) {
    Grid().setFocus();
    Grid().FocusCell(Col("Price"), 1, true);
    Grid().EditCell(false);
    auto* editor = qobject_cast<QLineEdit*>(Grid().InplaceEditor());
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    if (text.isEmpty())
      QTest::keyClick(editor, Qt::Key_Delete);
    else
      QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
  };
  // 12,5 is 12.5, and the total is 1.5 h × 12.5 = 18.75, both shown with the currency in front.
  type(QStringLiteral("12,5"));
  EXPECT_DOUBLE_EQ(a->Price(), 12.5);
  EXPECT_EQ(Grid().GetValueAsDisplay("Price", 1), QStringLiteral("\u20ac 12,50"));
  EXPECT_EQ(Grid().GetValueAsDisplay("Total", 1), QStringLiteral("\u20ac 18,75"));
  // The grouping dot is accepted: 1.234,5 reads as 1234.5.
  type(QStringLiteral("1.234,5"));
  EXPECT_DOUBLE_EQ(a->Price(), 1234.5);
  asked.clear();
  // A trailing word makes the text no number. The price stays as it was and the message names the
  // part that is not a number.
  type(QStringLiteral("12,5 Euro"));
  EXPECT_DOUBLE_EQ(a->Price(), 1234.5) << "refused, not 0";
  EXPECT_EQ(asked, QStringList{"\"12,5 Euro\" is not a number: it holds \"Euro\". The cell keeps its value."});
  // The display shows no grouping separator.
  EXPECT_EQ(Grid().GetValueAsDisplay("Price", 1), QStringLiteral("\u20ac 1234,50"));
  // An emptied price falls back to the task's price.
  type(QString());
  EXPECT_DOUBLE_EQ(a->Price(), web->Tasks().GetPrice("Work")) << "the task's price";
}

TEST_F(ProjectPageTest, EditingTheRunningActivitysEndStopsItAndKeepsTheTypedEnd) {
  TQuillonMainForm& f = Open();
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f, WaitDeadlineMs));
  // Activating the project starts a running activity.
  web->SetActive(true);
  TQuillonActivity* running = GetQuillon()->ActiveActivity();
  ASSERT_NE(running, nullptr);
  running->SetStartTime(now - 2 * OneHour);
  Refill();
  ASSERT_EQ(Grid().RowCount(), 2);
  // The cell ID of the fixed column shows whether the row's activity runs.
  EXPECT_EQ(Grid().GetCellID(1, 1), static_cast<int>(TQuillonActiveState::asActive));
  // The point lies in the fixed cell of the first activity row, just below the header row.
  const QColor header = f.pgHourTable->grab().toImage().pixelColor(4, Grid().DefaultRowHeight() + 4);
  EXPECT_EQ(header, ToQColor(0x3366CC)) << "the fixed cell shows the tray icon's frame in the project colour";

  // Through the grid's own time editor: the typed end reaches the activity when Enter ends the edit.
  f.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f, WaitDeadlineMs));
  Grid().setFocus();
  Grid().FocusCell(Col("EndTime"), 1, true);
  Grid().EditCell(false);
  QLineEdit* editor = Grid().DateEditor();
  ASSERT_TRUE(editor->isVisible());
  // The editor's value is set directly, and Return commits it as the user would.
  Grid().DateEditor()->SetDateTime(TimeOf(now - OneHour));
  QTest::keyClick(editor, Qt::Key_Return);
  EXPECT_EQ(GetQuillon()->ActiveActivity(), nullptr) << "the timer stopped";
  // Started 2 h ago and ended 1 h ago by the typed value, so the duration is exactly 1 h.
  EXPECT_NEAR(running->EndTime(), now - OneHour, 1e-9) << "the typed end, not the moment of stopping";
  EXPECT_NEAR(running->Duration(), OneHour, 1e-9);
  EXPECT_EQ(Grid().GetCellID(1, 1), static_cast<int>(TQuillonActiveState::asInactive));

  // A running activity refuses a closed status; the cell shows the old one again.
  web->SetActive(true);
  Refill();
  const int row = Grid().RowCount() - 1;
  // The refusal leaves the model at Open, and the cell is rewritten to match it.
  Edit("Status", row, "Closed");
  EXPECT_EQ(GetQuillon()->ActiveActivity()->Status(), "Open");
  EXPECT_EQ(Cell("Status", row), "Open");
}

// An impossible date or time typed into a date or time cell of the activity table is refused with its reason,
// and the activity keeps its times: never another date or time that some of its digits make.
TEST_F(ProjectPageTest, ImpossibleDatesAndTimesInTheTableAreRefusedAndChangeNothing) {
  TQuillonMainForm& f = Open();
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f, WaitDeadlineMs));
  f.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f, WaitDeadlineMs));
  TQuillonActivity* a = Add(web, EncodeDateTime(2026, 12, 11, 11, 0, 0, 0), 1);
  Refill();
  // The times before any edit, compared after each refused case.
  const TDateTime start = a->StartTime(), end = a->StoredEndTime();
  // Each case types digits over the cell's mask from its first position, so for example 29022027
  // fills day, month and year in turn.
  struct Case {
    const char* cell;
    const char* typed;  // over the cell's mask, from its start
    const char* reason;
  } cases[] = {
      {"StartDate", "29022027", " is no date: February 2027 has the days 1 to 28."},
      {"StartDate", "31042027", " is no date: April 2027 has the days 1 to 30."},
      {"EndDate", "00012027", " is no date: January 2027 has the days 1 to 31."},
      {"EndTime", "2459", " is no time: an hour runs from 0 to 23."},
      {"EndTime", "2400", " is no time: an hour runs from 0 to 23."},
      {"EndTime", "2500", " is no time: an hour runs from 0 to 23."},
      {"StartTime", "1260", " is no time: a minute runs from 0 to 59."},
      {"StartTime", "9999", " is no time: an hour runs from 0 to 23."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cell) + " " + c.typed);
    asked.clear();
    const QString shown = Cell(c.cell, 1);
    Grid().setFocus();
    Grid().FocusCell(Col(c.cell), 1, true);
    Grid().EditCell(false);
    TDateTimeInplaceEdit* editor = Grid().DateEditor();
    ASSERT_TRUE(editor->isVisible());
    // Starts at the mask's first position, so the digits overwrite the whole date or time.
    editor->setCursorPosition(0);
    QTest::keyClicks(editor, QString::fromLatin1(c.typed));
    // The message quotes the masked text that the editor shows, so that text is read before
    // Return.
    const QString typed = editor->text();
    QTest::keyClick(editor, Qt::Key_Return);
    // The refusal is told after the edit ends, so the test waits for the message.
    ASSERT_TRUE(WaitUntil([&] { return !asked.isEmpty(); })) << "the refusal is told";
    EXPECT_EQ(asked, QStringList{typed + c.reason});
    EXPECT_EQ(a->StartTime(), start);
    EXPECT_EQ(a->StoredEndTime(), end);
    // The cell goes back to what it showed before the edit.
    EXPECT_EQ(Cell(c.cell, 1), shown);
  }
  // Pasted, a date with a fifth digit of the year is refused as well.
  asked.clear();
  // A paste gathers its refusals, and TellRefusals reports them, here the five-digit year.
  Grid().WriteCellTexts(Col("StartDate"), 1, {{"01-01-10000"}}, TFloatGridChangedState::csPaste);
  Grid().TellRefusals();
  EXPECT_EQ(asked, QStringList{"01-01-10000 is no date: a number in it has too many digits."});
  EXPECT_EQ(a->StartTime(), start);
}

// A date before 1899-12-30 typed into the table reads back as it shows, at once and after a save and a restart.
TEST_F(ProjectPageTest, DatesBefore1900ReadBackAsTheyShow) {
  TQuillonMainForm& f = Open();
  TQuillonActivity* a = Add(web, now - 1, 1);
  Refill();
  // Each part goes through its own cell, so the date and the time cells are both set on a date
  // before the zero point of TDateTime.
  EditTime("StartDate", 1, EncodeDate(1899, 1, 1));
  EditTime("StartTime", 1, EncodeTime(10, 0, 0, 0));
  EditTime("EndDate", 1, EncodeDate(1000, 1, 1));
  EditTime("EndTime", 1, EncodeTime(11, 0, 0, 0));
  const QString format = QStringLiteral("dd-mm-yyyy hh:nn");
  EXPECT_EQ(FormatDateTime(format, a->StartTime()), "01-01-1899 10:00");
  EXPECT_EQ(FormatDateTime(format, a->StoredEndTime()), "01-01-1000 11:00");
  // The date and time cells are joined into one value, and that value must match the stored end.
  EXPECT_EQ(FormatDateTime(format, ComposeDateTime(Grid().GetValueAsDateTime("EndDate", 1),
                                                   Grid().GetValueAsDateTime("EndTime", 1))),
            "01-01-1000 11:00")
      << "the cells show it at once";
  // A save failure would be reported as a message, and the assertion would fail.
  ASSERT_TRUE(f.Save(TQUILSaveMode::qmsMessageOnError));
  Restart();
  // Web was added last, so it is the last project after the restart.
  TQuillonProject* read = GetQuillon()->Projects().GetProject(GetQuillon()->Projects().Count() - 1);
  ASSERT_EQ(read->Name(), "Web");
  ASSERT_EQ(read->Activities().Count(), 1);
  EXPECT_EQ(FormatDateTime(format, read->Activities().GetActivity(0)->StartTime()), "01-01-1899 10:00");
  EXPECT_EQ(FormatDateTime(format, read->Activities().GetActivity(0)->StoredEndTime()), "01-01-1000 11:00");
}

TEST_F(ProjectPageTest, TheInvoiceGuardStopsEditsOfClosedInvoicesButNotTheirStatus) {
  TQuillonMainForm& f = Open();
  // An approved invoice counts as closed, so edits of its activities are refused without a
  // question.
  GetQuillon()->Invoices().AddNew("INV-1")->SetStatus(TQuillonInvoiceStatus::isApproved);
  TQuillonActivity* a = Add(web, now - 1, 1, "Work", "billed");
  a->SetInvoiceNumber("INV-1");
  Refill();
  Edit("Description", 1, "changed");
  EXPECT_EQ(asked, QStringList{"The associated invoice is closed. Cannot change activity."});
  EXPECT_EQ(a->Description(), "billed");
  // The refused edit rewrites the row from the activity, so the grid never shows a value the model
  // did not take.
  EXPECT_EQ(Cell("Description", 1), "billed") << "the row is rewritten from the activity";
  asked.clear();
  // The status stays editable under a closed invoice and needs no confirmation.
  Edit("Status", 1, "Closed");
  EXPECT_TRUE(asked.isEmpty()) << "the status needs no confirmation";
  EXPECT_EQ(a->Status(), "Closed");

  // A question closed without Yes or No (Escape) counts as No.
  GetQuillon()->Invoices().AddNew("INV-2")->SetStatus(TQuillonInvoiceStatus::isSubmitted);
  TQuillonActivity* b = Add(web, now - 0.5, 1, "Work", "submitted");
  b->SetInvoiceNumber("INV-2");
  // The filter is toggled to show inactive rows, so the closed activity stays in the table and the
  // newest one, b, is the last row.
  f.btnHideInactiveClick();
  const int row = Grid().RowCount() - 1;
  // Grid row 1 holds list entry 0, so a row's activity is at index row - 1.
  ASSERT_EQ(f.HourTableList().GetActivity(row - 1), b);
  // mrCancel stands for a dialog closed with Escape, which is handled like No.
  answers = {TModalResult::mrCancel};
  Edit("Description", row, "x");
  EXPECT_EQ(b->Description(), "submitted");
  answers = {TModalResult::mrYes};
  Edit("Description", row, "y");
  EXPECT_EQ(b->Description(), "y");
}

// A description of 4,096 characters with lone LF breaks typed into its cell: the activity and the cell hold it as
// the data file gives it back, cut at the limit once, and show the same text after a save and a restart.
TEST_F(ProjectPageTest, ADescriptionEditedAtTheLimitShowsTheSameTextAfterARestart) {
  TQuillonMainForm& f = Open();
  TQuillonActivity* a = Add(web, now - 1, 1);
  Refill();
  ASSERT_EQ(Grid().RowCount(), 2);
  // 682 copies of "line\r\n" (4,092 characters) plus "line" make 4,096.
  const QString held = QString("line\r\n").repeated(682) + "line";
  // 819 copies of "line\n" plus "x" make 4,096 characters. Turning the LF breaks into CR LF
  // lengthens the text, which is then cut once at 4,096: after "line" and before the next CR LF.
  Edit("Description", 1, QString("line\n").repeated(819) + "x");
  EXPECT_EQ(a->Description(), held);
  EXPECT_EQ(Cell("Description", 1), held);
  ASSERT_TRUE(f.Save(TQUILSaveMode::qsmSilent));

  TQuillonMainForm& again = Restart();
  TQuillonProject* read = GetQuillon()->Projects().GetByName("Web");
  ASSERT_NE(read, nullptr);
  again.SelectProject(read);
  ASSERT_EQ(Grid().RowCount(), 2);
  EXPECT_EQ(read->Activities().GetActivity(0)->Description(), held);
  EXPECT_EQ(Cell("Description", 1), held);
}

TEST_F(ProjectPageTest, RangeEditsAskPerRowAndClearedTimesKeepTheActivity) {
  TQuillonMainForm& f = Open();
  // A paid invoice is closed too, so its activity refuses edits.
  GetQuillon()->Invoices().AddNew("INV-1")->SetStatus(TQuillonInvoiceStatus::isPaid);
  TQuillonActivity* free1 = Add(web, now - 3, 1, "Work", "one");
  TQuillonActivity* paid = Add(web, now - 2, 1, "Work", "two");
  paid->SetInvoiceNumber("INV-1");
  TQuillonActivity* free2 = Add(web, now - 1, 1, "Work", "three");
  Refill();
  // A pasted description over three rows: the paid one is refused and keeps its text.
  Grid().WriteCellTexts(Col("Description"), 1, {{"pasted"}, {"pasted"}, {"pasted"}},
                        TFloatGridChangedState::csPaste);
  EXPECT_EQ(free1->Description(), "pasted");
  EXPECT_EQ(paid->Description(), "two");
  EXPECT_EQ(Cell("Description", 2), "two");
  EXPECT_EQ(free2->Description(), "pasted");
  EXPECT_EQ(asked.size(), 1);

  // Delete over cells that are not whole rows clears them; the activity keeps its times and status.
  const TDateTime start = free1->StartTime(), end = free1->EndTime();
  // The selection spans some columns of one row, not whole rows.
  Grid().SetSelection({Col("StartDate"), 1, Col("Status"), 1});
  bool defaultAction = true;
  // A delete over part of a row leaves defaultAction set, so the grid clears the cells and the
  // form keeps the activity.
  f.pgHourTableModify(TGridModifyOption::gmoDelete, defaultAction);
  EXPECT_TRUE(defaultAction) << "the grid clears the cells itself";
  Grid().ClearSelection(false);
  // Cleared date and time cells do not change the activity's times; only the description takes the
  // empty value.
  EXPECT_NEAR(free1->StartTime(), start, 1e-9);
  EXPECT_NEAR(free1->EndTime(), end, 1e-9);
  EXPECT_EQ(free1->Status(), "Open");
  EXPECT_TRUE(free1->Description().isEmpty()) << "a cleared description is an empty one";
  EXPECT_NEAR(Grid().GetValueAsDateTime("Duration", 1), OneHour, 1e-9) << "the row shows the activity again";

  // A pasted duration sets the end.
  Grid().WriteCellTexts(Col("Duration"), 3, {{"0.125"}}, TFloatGridChangedState::csPaste);
  EXPECT_NEAR(free2->Duration(), 3 * OneHour, 1e-6);
}

TEST_F(ProjectPageTest, DeletingRowsChecksEveryRowBeforeTheFirstGoes) {
  TQuillonMainForm& f = Open();
  GetQuillon()->Invoices().AddNew("INV-1")->SetStatus(TQuillonInvoiceStatus::isApproved);
  Add(web, now - 3, 1);
  Add(web, now - 2, 1)->SetInvoiceNumber("INV-1");
  Add(web, now - 1, 1);
  Refill();
  // The columns from 1 to the last, over rows 1 to 3, count as whole rows and so as a delete of
  // activities.
  Grid().SetSelection({1, 1, Grid().ColCount() - 1, 3});
  // No to the question about the closed invoice must stop the delete before any row goes.
  answers = {TModalResult::mrNo};
  bool defaultAction = true;
  f.pgHourTableModify(TGridModifyOption::gmoDelete, defaultAction);
  EXPECT_FALSE(defaultAction) << "whole rows: the delete command";
  EXPECT_EQ(asked.size(), 1);
  EXPECT_TRUE(asked[0].startsWith("The associated invoice is closed. This means when you delete"));
  EXPECT_EQ(web->Activities().Count(), 3) << "no row is deleted";
  answers = {TModalResult::mrYes};
  // The selection still covers all rows, so Yes deletes all three activities.
  f.btnDeleteActivitiesClick();
  EXPECT_EQ(web->Activities().Count(), 0);
  EXPECT_EQ(Grid().RowCount(), 1);
  EXPECT_EQ(f.HourTableList().Count(), 0);
  // With no activities left, the total label falls back to zero.
  EXPECT_EQ(f.Label2->text(), "0 hours 0 min");
}

TEST_F(ProjectPageTest, AddInsertsANewActivityAtTheEnd) {
  TQuillonMainForm& f = Open();
  Add(web, now - 2, 1);
  Refill();
  // A real click on the add button.
  QTest::mouseClick(f.btnAddActivity, Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_EQ(web->Activities().Count(), 2);
  TQuillonActivity* added = web->Activities().GetActivity(1);
  EXPECT_EQ(added->Description(), "New...");
  // The new activity ends now and lasts the 60-minute default set in Open.
  EXPECT_NEAR(added->EndTime(), now, 1e-9);
  EXPECT_NEAR(added->Duration(), OneHour, 1e-9);
  EXPECT_EQ(added->Modified(), TQuillonActivityModified::msModified);
  // The new row becomes the current one, so it is ready to edit.
  EXPECT_EQ(Grid().Row(), 2);
  EXPECT_EQ(Cell("Description", 2), "New...");
  bool defaultAction = true;
  // An insert from the grid is handled by the form: defaultAction is cleared and one activity is
  // added.
  f.pgHourTableModify(TGridModifyOption::gmoInsertRow, defaultAction);
  EXPECT_FALSE(defaultAction);
  EXPECT_EQ(web->Activities().Count(), 3);
}

TEST_F(ProjectPageTest, TotalsAfterAnEditEqualAFreshFillsAndHidePricesUnderNoPrices) {
  TQuillonMainForm& f = Open();
  Add(web, now - 3, 2, "Work");
  Add(web, now - 2, 1, "Travel");
  // The Budget task's price of 100 is set by hand for the 10-hour activity, so the totals grid has
  // a budget row and an underspend row.
  TQuillonActivity* budget = Add(web, now - 4, 10, "Budget");
  budget->SetPrice(100);
  Refill();
  // Reads the displayed text of the totals grid by row and value name.
  const auto total = [&](int row, const QString& name) { return f.fgTotals->GetCellDisplay(f.fgTotals->GetValueIndex(name), row); };
  EXPECT_EQ(total(1, "Description"), "Budget");
  EXPECT_EQ(total(4, "Description"), "Underspend");
  // The totals after one edit, kept to compare with a full refill below.
  EditTime("Duration", 1, 3 * OneHour);
  const THourTableSums edited = f.HourTableSums();
  const QString label = f.Label2->text();
  QStringList shown;
  for (int row : {1, 2, 4})
    shown << total(row, "Duration") << total(row, "Total");
  // A fresh fill computes everything again, and the edit's incremental sums must match it.
  Refill();
  EXPECT_NEAR(edited.TotalHours, f.HourTableSums().TotalHours, 1e-12);
  EXPECT_NEAR(edited.TotalEuroOpen, f.HourTableSums().TotalEuroOpen, 1e-9);
  EXPECT_NEAR(edited.BudgetEuroOpen, f.HourTableSums().BudgetEuroOpen, 1e-9);
  EXPECT_EQ(label, f.Label2->text());
  QStringList fresh;
  for (int row : {1, 2, 4})
    fresh << total(row, "Duration") << total(row, "Total");
  EXPECT_EQ(shown, fresh);

  // With prices hidden, no total row shows an amount, the budget's 100 included, and the price
  // cells show "n.a.".
  TQuillonCloudSettings hidden;
  hidden.SetPriceOption(TQuillonPriceOption::poNone);
  web->SetCloudSettings(hidden);
  Refill();
  for (int row : {1, 2, 4})
    EXPECT_TRUE(total(row, "Total").isEmpty() || total(row, "Total") == "n.a.") << row;
  EXPECT_NE(total(1, "Total"), "100") << "no amount, Budget included";
  EXPECT_EQ(Grid().GetCellDisplay(Col("Price"), 1), "n.a.");
}

TEST_F(ProjectPageTest, WidthsAreKeptByColumnNameAndHeaderClicksSelect) {
  TQuillonMainForm& f = Open();
  Add(web, now - 2, 1);
  Add(web, now - 1, 1);
  Refill();
  // A resized Task column is saved under its name, so the width returns after a refill even if
  // indices change.
  Grid().SetColWidths(Col("Task"), 140);
  f.fgActivityColumnSized(Col("Task"));
  EXPECT_EQ(f.ColumnWidths.GetByName("Task"), 140);
  Refill();
  EXPECT_EQ(Grid().GetColWidths(Col("Task")), 140);
  // Description has no saved width, which is marked as -1, and takes the width the other columns
  // leave free.
  f.fgActivityColumnSized(Col("Description"));
  EXPECT_EQ(f.ColumnWidths.GetByName("Description"), -1) << "Description takes what is free";

  // The corner cell selects every row across all columns.
  f.pgHourTableButtonClick(0, 0, false);
  EXPECT_EQ(Grid().Selection(), (TGridRect{1, 1, Grid().ColCount() - 1, 2}));
  // A column header selects that column over every row.
  f.pgHourTableButtonClick(Col("Task"), 0, false);
  EXPECT_EQ(Grid().Selection(), (TGridRect{Col("Task"), 1, Col("Task"), 2}));
  // With the extend flag, the new column header is added to the Task anchor, so the range runs
  // from Status back to Task.
  f.pgHourTableButtonClick(Col("Status"), 0, true);
  EXPECT_EQ(Grid().Selection(), (TGridRect{Col("Status"), 1, Col("Task"), 2}));
  // A row header selects that row across all columns.
  f.pgHourTableButtonClick(0, 2, false);
  EXPECT_EQ(Grid().Selection(), (TGridRect{1, 2, Grid().ColCount() - 1, 2}));
}

TEST_F(ProjectPageTest, ExportWritesTheSelectedRowsAndImportMergesOrMakesAProject) {
  TQuillonMainForm& f = Open();
  for (int i = 0; i < 8; ++i)
    Add(web, now - 10 + i, 1, "Work", QString("a%1").arg(i));
  Refill();
  // Rows 5 to 7 hold a4 to a6, so the export writes three activities.
  Grid().SetSelection({1, 5, 3, 7});
  chosenFile = dir.path() + "/rows.quil";
  f.btnExportClick();
  // The proposed name sits in the directory of the project's file and ends with a date and time
  // stamp.
  EXPECT_EQ(QFileInfo(proposed).dir(), QFileInfo(GetQuillon()->GetProjectFileName()).dir());
  EXPECT_TRUE(proposed.endsWith(" 12-12-2026 0930.quil")) << proposed.toStdString();
  TTreeFilerNode tree;
  ASSERT_TRUE(tree.LoadFromXML(chosenFile, false));
  ASSERT_EQ(tree.NodeCount(), 3);
  EXPECT_EQ(tree.GetNodeByIndex(0)->Name(), "Activity[0]");
  // The third node is a6, which shows that the export keeps the order of the selection.
  EXPECT_EQ(tree.GetNodes("Activity", 2)->ReadString("Description", ""), "a6");

  // Import with No: the rows of this project are overwritten, the others added.
  tree.GetNodes("Activity", 0)->WriteString("Description", "changed");
  ASSERT_TRUE(tree.SaveToXML(chosenFile, false));
  TQuillonProject* other = GetQuillon()->Projects().Add();
  other->SetName("Other");
  TQuillonActivity* foreign = Add(other, now - 20, 1, "Work", "foreign");
  TTreeFilerNode extra;
  // An activity of another project, marked as running, is added as a fourth node.
  foreign->WriteToFiler(*extra.AddUnChecked("Activity", 0));
  extra.GetNodes("Activity", 0)->WriteBool("Running", true);
  TTreeFilerNode merged;
  tree.CopyTo(merged);
  extra.GetNodes("Activity", 0)->CopyTo(*merged.AddUnChecked("Activity", 3));
  ASSERT_TRUE(merged.SaveToXML(chosenFile, false));
  answers = {TModalResult::mrNo};
  // No imports into the selected project.
  f.btnImportyClick();
  EXPECT_EQ(asked.last(), "Import in new project?");
  EXPECT_EQ(fileRequests.last(), "Import Quillon project");
  // The three exported activities match by ID and overwrite their rows, and the foreign one is
  // added: 8 + 1 = 9.
  ASSERT_EQ(web->Activities().Count(), 9);
  EXPECT_EQ(web->Activities().GetActivity(4)->Description(), "changed");
  // The foreign activity gets a new ID, so it cannot collide with the other project's activity.
  EXPECT_NE(web->Activities().GetActivity(8)->ID(), foreign->ID()) << "another project's identifier is replaced";
  // The Running flag in the file starts no timer.
  EXPECT_EQ(GetQuillon()->ActiveActivity(), nullptr);
  EXPECT_EQ(GetQuillon()->SleepActivity(), nullptr) << "an import starts no timer";

  // Import with Yes: a new project like the selected one.
  answers = {TModalResult::mrYes};
  // Yes makes a new project named after the selected one, with its colour and all four activities
  // of the file.
  f.btnImportyClick();
  TQuillonProject* imported = f.GetSelectedProject();
  ASSERT_NE(imported, web);
  EXPECT_EQ(imported->Name(), "Web (imported)");
  EXPECT_EQ(imported->Color(), web->Color());
  EXPECT_EQ(imported->Activities().Count(), 4);
  EXPECT_EQ(Grid().RowCount(), 5);

  // A file that does not load is reported and changes nothing.
  QFile broken(dir.path() + "/broken.quil");
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  // A file that is no tree fails to load and must leave the project list as it was.
  broken.write("not a tree");
  broken.close();
  chosenFile = broken.fileName();
  const qsizetype projects = GetQuillon()->Projects().Count();
  asked.clear();
  answers = {TModalResult::mrYes};
  f.btnImportyClick();
  ASSERT_EQ(asked.size(), 1);
  // The message names the file and then the reason.
  EXPECT_TRUE(asked[0].startsWith("The file \"" + broken.fileName() + "\" cannot be imported: ")) << asked[0].toStdString();
  EXPECT_EQ(GetQuillon()->Projects().Count(), projects);
}

// A file whose nodes a hand or a script named (a blank at the end, another case, a leading zero, no name) brings
// every activity into the selected project, as into a new one.
TEST_F(ProjectPageTest, ImportIntoTheSelectedProjectBringsEveryActivityOfAFileNamedByHand) {
  TQuillonMainForm& f = Open();
  chosenFile = dir.path() + "/hand.quil";
  QFile file(chosenFile);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // Written by hand so that the node names are exactly as shown: a trailing blank, lower case, a
  // leading zero, and no name at all.
  file.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<NODE>\r\n");
  int number = 0;
  for (const char* name : {"Activity[0]", "Activity[1] ", "activity[2]", "Activity[03]", "", "Activity[5]"}) {
    ++number;
    // Each node gets its own hex ID and a numbered description, with times two days and one day
    // back.
    file.write(QString("  <NODE%1><ID>$%2</ID><Description>%3</Description><StartTime>%4</StartTime>"
                       "<EndTime>%5</EndTime></NODE>\r\n")
                   .arg(*name ? QString(" Name=\"%1\"").arg(name) : QString())
                   .arg(0x500 + number, 0, 16)
                   .arg(QString("by hand %1").arg(number))
                   .arg(now - 2, 0, 'f', 6)
                   .arg(now - 1, 0, 'f', 6)
                   .toUtf8());
  }
  file.write("</NODE>\r\n");
  file.close();
  answers = {TModalResult::mrNo};
  f.btnImportyClick();
  EXPECT_EQ(asked, QStringList{"Import in new project?"});
  // All six nodes are imported in file order, whatever their names.
  ASSERT_EQ(web->Activities().Count(), 6);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(web->Activities().GetActivity(i)->Description(), QString("by hand %1").arg(i + 1));
  EXPECT_EQ(Grid().RowCount(), 7);
}

TEST_F(ProjectPageTest, CancellingAnImportChangesNothing) {
  TQuillonMainForm& f = Open();
  for (int i = 0; i < 8; ++i)
    Add(web, now - 10 + i, 1, "Work", QString("a%1").arg(i));
  Refill();
  chosenFile = dir.path() + "/all.quil";
  // Without a selection, the export writes all eight activities.
  f.btnExportClick();
  TTreeFilerNode tree;
  ASSERT_TRUE(tree.LoadFromXML(chosenFile, false));
  // The change would show in a0 if a cancel still let the import through.
  tree.GetNodes("Activity", 0)->WriteString("Description", "changed");
  ASSERT_TRUE(tree.SaveToXML(chosenFile, false));
  const qsizetype projects = GetQuillon()->Projects().Count();
  // Generating an ID here uses one, so the check at the end expects exactly one more.
  const int64_t nextID = GetQuillon()->GenerateID();
  const struct {
    const char* name;
    TModalResult answer;
    bool asked;  // whether the question came before the cancel
  } cases[] = {
      {"while the file is looked at", TModalResult::mrYes, false},
      {"while the activities are read for a new project", TModalResult::mrYes, true},
      {"while the activities are read for this project", TModalResult::mrNo, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    asked.clear();
    answers = {c.answer};
    // The progress callback cancels when it returns true. In the first case it cancels at once,
    // before the question. In the other two it cancels only after the question has been asked.
    SetProgressCancelFunction([&](const QString& Caption, int64_t) {
      EXPECT_EQ(Caption, "Import Quillon project");
      return asked.isEmpty() != c.asked;
    });
    f.btnImportyClick();
    // The callback is removed, so the next case and later tests are not cancelled.
    SetProgressCancelFunction({});
    EXPECT_EQ(asked.size(), c.asked ? 1 : 0);
    // Each cancel leaves the projects, Web's activities and its rows as they were.
    EXPECT_EQ(GetQuillon()->Projects().Count(), projects);
    ASSERT_EQ(web->Activities().Count(), 8);
    EXPECT_EQ(web->Activities().GetActivity(0)->Description(), "a0");
    EXPECT_EQ(Grid().RowCount(), 9);
  }
  // If any cancelled import had handed out IDs, the next ID would be further along.
  EXPECT_EQ(GetQuillon()->GenerateID(), nextID + 1) << "no identifier was handed out";
}

TEST_F(ProjectPageTest, DeletingAProjectAsksRefusesTheRunningOneAndKeepsUnsentChanges) {
  TQuillonMainForm& f = Open();
  web->SetActive(true);
  // A project with a running activity is refused with a message and no question.
  f.DeleteProject(&f, web);
  EXPECT_EQ(asked, QStringList{"Cannot delete active project \"Web\". Please stop activity first"});
  web->SetActive(false);
  asked.clear();
  // No to the question keeps the project.
  answers = {TModalResult::mrNo};
  f.DeleteProject(&f, web);
  EXPECT_EQ(asked, QStringList{"Delete project \"Web\"? This cannot be undone."});
  EXPECT_GE(GetQuillon()->Projects().IndexOf(web), 0);

  // A shared project with unsent changes stays unless a last synchronisation brings them back confirmed.
  CloudLog cloud;
  // The fake cloud records its calls in cloud and answers with the result the test sets.
  SetQuillonCloudFactory([&] { return std::make_unique<FakeCloud>(cloud); });
  web->SetdbID(12);
  web->SetCloudOptions(1);
  // An unsent change gives the delete something to synchronise first.
  Add(web, now - 1, 1)->SetModified();
  const struct {
    const char* name;
    int32_t result;
  } kept[] = {{"a failed synchronisation", -3}, {"answered without the changes", 0}};
  for (const auto& c : kept) {
    // The log is reset so that each case sees only its own calls.
    cloud = {};
    cloud.result = c.result;
    asked.clear();
    answers = {TModalResult::mrYes};
    f.DeleteProject(&f, web);
    EXPECT_EQ(asked[0], "Delete cloud project \"Web\"? The project will still be available in the cloud.");
    EXPECT_EQ(cloud.calls, QStringList{"synchronize 1 1"}) << c.name;
    EXPECT_GE(GetQuillon()->Projects().IndexOf(web), 0) << c.name << ": kept, and told";
    EXPECT_EQ(asked.size(), 2) << c.name;
  }
  cloud.result = 0;
  // A synchronisation that confirms the changes lets the delete go ahead.
  cloud.confirms = true;
  answers = {TModalResult::mrYes};
  f.DeleteProject(&f, web);
  EXPECT_LT(GetQuillon()->Projects().IndexOf(web), 0);
  // A deleted project no longer stays selected.
  EXPECT_NE(f.GetSelectedProject(), web);
}

TEST_F(ProjectPageTest, CopyMoveAndMergeGoThroughTheirDialogs) {
  TQuillonMainForm& f = Open();
  TQuillonProject* target = GetQuillon()->Projects().Add();
  target->SetName("Target");
  Add(web, now - 3, 1, "Work", "open");
  Add(web, now - 2, 1, "Work", "closed")->SetStatus("Closed");
  f.UpdateButtons(web, true);
  Refill();
  QString label;
  // Accepts the move dialog with Target chosen and records the dialog's label.
  modal = [&](QDialog& d) {
    auto& move = static_cast<TMoveActivitiesForm&>(d);
    label = move.Label1->text();
    move.cbProjects->setCurrentIndex(move.cbProjects->findText("Target"));
    return true;
  };
  // With the argument true, the activities are copied. Only the open activity counts, so one is
  // copied and Web keeps both.
  f.Splitproject1Click(true);
  EXPECT_EQ(label, "Copy 1 activities from \"Web\" to:");
  EXPECT_EQ(target->Activities().Count(), 1);
  EXPECT_EQ(web->Activities().Count(), 2);
  EXPECT_EQ(f.GetSelectedProject(), target) << "the list selects the target";

  // Merge with "Merge open activities only": the source goes with its closed activity.
  f.UpdateButtons(web, true);
  // The merge dialog, with "Merge open activities only" checked.
  modal = [&](QDialog& d) {
    auto& merge = static_cast<TQuillonMergeForm&>(d);
    label = merge.Label1->text();
    merge.cbProjects->setCurrentIndex(merge.cbProjects->findText("Target"));
    merge.cbMergeOpenOnly->setChecked(true);
    return true;
  };
  f.Mergeprojects1Click();
  EXPECT_EQ(label, "Merge project \"Web\" with:");
  // The merged source is removed together with its closed activity; Target now holds the copy from
  // before and the merged open one.
  EXPECT_LT(GetQuillon()->Projects().IndexOf(web), 0);
  EXPECT_EQ(target->Activities().Count(), 2);
  EXPECT_EQ(f.GetSelectedProject(), target);
}

// A synchronisation's refill while the move dialog is open puts an activity of a colleague's at the top and frees one
// of the selection: the selection moved is the one chosen, less the one that left, which is told.
TEST_F(ProjectPageTest, MoveTakesTheSelectionChosenBeforeASynchronisationsRefill) {
  TQuillonMainForm& f = Open();
  TQuillonProject* target = GetQuillon()->Projects().Add();
  target->SetName("Target");
  TQuillonActivity* first = Add(web, now - 3, 1, "Work", "first");
  Add(web, now - 2, 1, "Work", "second");
  f.UpdateButtons(web, true);
  Refill();
  // Both activities are selected before the dialog opens.
  Grid().SetSelection({1, 1, Grid().ColCount() - 1, 2});
  asked.clear();
  // While the dialog is open, an earlier activity is added (which shifts the rows) and the first
  // selected one is removed, as a synchronisation would.
  modal = [&](QDialog& d) {
    auto& move = static_cast<TMoveActivitiesForm&>(d);
    move.cbProjects->setCurrentIndex(move.cbProjects->findText("Target"));
    Add(web, now - 10, 1, "Work", "a colleague's, earlier");
    web->Activities().Remove(first);
    Refill();
    return true;
  };
  // The move uses the activities chosen before the dialog, not the rows after the refill, so only
  // "second" goes to Target.
  f.Splitproject1Click(false);
  ASSERT_EQ(target->Activities().Count(), 1);
  EXPECT_EQ(target->Activities().GetActivity(0)->Description(), "second");
  ASSERT_EQ(web->Activities().Count(), 1);
  EXPECT_EQ(web->Activities().GetActivity(0)->Description(), "a colleague's, earlier");
  EXPECT_EQ(asked,
            QStringList{"A synchronization deleted activities of your selection meanwhile: they are not moved."});
}

// The dialogs that name a project show the name as it is, whatever markup it holds.
TEST_F(ProjectPageTest, TheDialogsThatNameAProjectShowItsNameAsPlainText) {
  TQuillonMainForm& f = Open();
  // A name full of markup, which a label with automatic format would render instead of showing.
  const QString name = "<b>B</b> <i>web</i>";
  web->SetName(name);
  GetQuillon()->Projects().Add()->SetName("Target");
  Add(web, now - 1, 1);
  f.UpdateButtons(web, true);
  Refill();
  QStringList shown;
  // Records each label that holds the raw name, with its text format. Returning false cancels, so
  // nothing changes.
  modal = [&](QDialog& d) {
    for (const QLabel* label : d.findChildren<QLabel*>())
      if (label->text().contains(name))
        shown << (label->textFormat() == Qt::PlainText ? "plain: " : "guessed: ") + label->text();
    return false;
  };
  f.Splitproject1Click(true);
  f.Mergeprojects1Click();
  EXPECT_EQ(shown, QStringList({"plain: Copy 1 activities from \"" + name + "\" to:",
                                "plain: Merge project \"" + name + "\" with:"}));
}

TEST_F(ProjectPageTest, ContextMenuArchivesAndSwitchesInThePast) {
  TQuillonMainForm& f = Open();
  TQuillonProject* other = GetQuillon()->Projects().Add();
  other->SetName("Other");
  // The popup sets up the menu's items for Web, and it is closed at once so that no menu stays
  // open.
  f.ProjectPopup(web, QPoint(10, 10));
  f.pmProjects->close();
  EXPECT_EQ(f.Movetoarchive1->text(), "Move to archive");
  EXPECT_TRUE(f.ProjectSettings1->isEnabled());
  // Archiving flips the item's text to the way back.
  f.Movetoarchive1Click();
  EXPECT_TRUE(web->Archived());
  f.ProjectPopup(web, QPoint(10, 10));
  f.pmProjects->close();
  EXPECT_EQ(f.Movetoarchive1->text(), "Move from archive");

  // Another project runs, so switching must stop it.
  other->SetActive(true);
  // Accepting the dialog takes its default time in the past.
  modal = [](QDialog&) { return true; };  // 30 minutes ago
  f.Toggletimerinpast1Click();
  EXPECT_EQ(GetQuillon()->ActiveProject(), web);
  // The new activity starts and the other one ends at that same moment, so no time is lost or
  // counted twice.
  EXPECT_NEAR(GetQuillon()->ActiveActivity()->StartTime(), now - 30 * OneMinute, 1e-9);
  EXPECT_NEAR(other->Activities().GetActivity(0)->EndTime(), now - 30 * OneMinute, 1e-9);
}

// Four-digit totals in a three-letter currency show whole.
TEST_F(ProjectPageTest, TotalsShowTheirWholeAmount) {
  TQuillonMainForm& f = Open();
  GetQuillon()->SetCurrency(QStringLiteral("EUR"));
  // 90 h × 85.5 = 7,695, a four-digit total.
  Add(web, now - 3, 90, "Work")->SetPrice(85.5);
  Refill();
  TFloatGrid& t = *f.fgTotals;
  const int col = t.GetValueIndex(QStringLiteral("Total"));
  const QString spend = t.GetCellDisplay(col, 2);
  // The currency, a blank and the amount with its decimals make at least 11 characters.
  ASSERT_TRUE(spend.startsWith("EUR 7") && spend.size() >= 11) << spend.toStdString();
  // The column must be wider than the full text, so the amount is never clipped.
  EXPECT_GT(t.GetColWidths(col), QFontMetrics(t.font()).horizontalAdvance(spend));
}

TEST_F(ProjectPageTest, ResizingThePageGivesDescriptionTheFreeWidth) {
  TQuillonMainForm& f = Open();
  GetQuillon()->Invoices().SetUse(true);
  Refill();
  // The size is set before showing, so the first layout already has the wide page.
  f.resize(1600, 800);
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f, WaitDeadlineMs));
  const int wide = Grid().GetColWidths(Col("Description"));
  EXPECT_GT(wide, 300);
  EXPECT_GT(Grid().GetColWidths(Col("EndDate")), 0);
  // The totals grid's width follows the fixed 250 and the Invoice column's width, plus four more
  // pixels.
  EXPECT_EQ(f.fgTotals->width(), 250 + Grid().GetColWidths(Col("Invoice")) + 1 + 3);
  f.resize(1024, 800);
  // Layout after a resize is not immediate, so the test waits for Description to narrow.
  EXPECT_TRUE(WaitUntil([&] { return Grid().GetColWidths(Col("Description")) < wide; }));
}

TEST_F(ProjectPageTest, TheSettingsPagesEventsRefreshListsAndThePanel) {
  TQuillonMainForm& f = Open();
  Add(web, now - 1, 1);
  GetQuillon()->Statuses().Add("Waiting");
  GetQuillon()->Tasks().Add("Design");
  f.UpdateLookupLists();
  Refill();
  // The status list of a cell comes from the lookup lists refreshed above; Waiting follows the two
  // statuses already there.
  TStringList* statuses = Grid().GetCellStrings(Col("Status"), 1);
  ASSERT_NE(statuses, nullptr);
  EXPECT_EQ(statuses->IndexOf("Waiting"), 2);
  TStringList* tasks = Grid().GetCellStrings(Col("Task"), 1);
  ASSERT_NE(tasks, nullptr);
  EXPECT_GE(tasks->IndexOf("Design"), 0);

  // The project is removed without the form being told, and then the list-change event is sent.
  GetQuillon()->Projects().RemoveProject(web, false);
  f.ProjectListNeedsUpdate();
  EXPECT_NE(f.GetSelectedProject(), web) << "a removed project is never kept selected";
  // The task event keeps a project selected.
  f.TaskChanged();
  EXPECT_NE(f.GetSelectedProject(), nullptr);
}

TEST_F(ProjectPageTest, TheListsSelectionMenuAndDeleteKeyReachThePage) {
  TQuillonMainForm& f = Open();
  TQuillonProject* other = GetQuillon()->Projects().Add();
  other->SetName("Other");
  Add(other, now - 1, 2, "Work", "other's work");
  // Clearing the selection first makes SelectProject do the work of filling the header and the
  // table.
  f.UpdateButtons(nullptr, true);
  f.SelectProject(other);
  EXPECT_EQ(f.GetSelectedProject(), other);
  EXPECT_EQ(f.Edit1->text(), "Other");
  EXPECT_EQ(Cell("Description", 1), "other's work");

  ASSERT_TRUE(f.lbProjects->OnPopup);
  // The list's popup callback passes the project under the pointer, which becomes the popup
  // project for the menu's commands.
  f.lbProjects->OnPopup(f.lbProjects, web, 5, 5);
  f.pmProjects->close();
  EXPECT_EQ(f.PopupProject(), web);

  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f, WaitDeadlineMs));
  f.lbProjects->setFocus();
  answers = {TModalResult::mrNo};
  // The Delete key in the list asks first; No keeps the project.
  QTest::keyClick(f.lbProjects, Qt::Key_Delete);
  EXPECT_EQ(asked, QStringList{"Delete project \"Other\"? This cannot be undone."}) << "the list asks first";
  EXPECT_GE(GetQuillon()->Projects().IndexOf(other), 0);
  answers = {TModalResult::mrYes};
  QTest::keyClick(f.lbProjects, Qt::Key_Delete);
  EXPECT_LT(GetQuillon()->Projects().IndexOf(other), 0);
  EXPECT_NE(f.GetSelectedProject(), nullptr);
  // After the delete, another project is selected and the header no longer shows the deleted one.
  EXPECT_NE(f.Edit1->text(), "Other");
}

// A project named with markup (the name of a shared project comes from the cloud service): the list's Delete asks
// about it in the program's own message box, which shows the name as it is, on the screen, and reads no file the
// name's image names.
TEST_F(ProjectPageTest, TheListsDeleteAsksAboutAProjectNamedWithMarkupInPlainText) {
  // The FIFO notes any open of its path, so the test can tell whether something tried to load the
  // image.
  TFifoWatch fifo;
  ASSERT_TRUE(fifo.Made());
  TQuillonMainForm& f = Open();
  // The image source names the FIFO, so a box that renders rich text would try to read it.
  const QString name = QStringLiteral("<b>B</b> <img src=\"%1\">").arg(fifo.Path());
  web->SetName(name);
  f.UpdateButtons(web, true);
  f.SelectProject(web);
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f, WaitDeadlineMs));
  // The hook is removed, so the program's real message box comes up.
  SetMessageDlgFunction({});

  Qt::TextFormat format = Qt::AutoText;
  QString text;
  bool onScreen = false;
  QTimer poll;
  // The box is modal, so a timer looks for it, records its format, text and placement, and answers
  // No.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box)
      return;
    poll.stop();
    format = box->textFormat();
    text = box->text();
    onScreen = box->screen()->availableGeometry().contains(box->frameGeometry());
    box->button(QMessageBox::No)->click();
  });
  poll.start(10);
  f.lbProjects->setFocus();
  QTest::keyClick(f.lbProjects, Qt::Key_Delete);
  EXPECT_EQ(format, Qt::PlainText);
  // As the program's message box shows the question (a long name fitted to the screen).
  EXPECT_EQ(text, TMessageBox(QMessageBox::Question, QStringLiteral("Quillon"),
                              "Delete project \"" + name + "\"? This cannot be undone.")
                      .text());
  EXPECT_TRUE(onScreen);
  EXPECT_GE(GetQuillon()->Projects().IndexOf(web), 0) << "No keeps the project";
  EXPECT_EQ(fifo.Opened(), 0) << "no file the name names is read";
}

TEST_F(ProjectPageTest, MakeInvoiceRunsBothDialogsOverTheRowsOrTheProject) {
  TQuillonMainForm& f = Open();
  GetQuillon()->Invoices().SetUse(true);
  TQuillonActivity* first = Add(web, now - 3, 1, "Work", "first");
  TQuillonActivity* second = Add(web, now - 2, 1, "Work", "second");
  Refill();
  QStringList dialogs;
  // Records each dialog's title and accepts it.
  modal = [&](QDialog& Dialog) {
    dialogs << Dialog.windowTitle();
    return true;
  };
  // The selected rows, as "Selected activities".
  Grid().SetSelection({1, 1, Grid().ColCount() - 1, 2});
  f.btnAddToInvoiceClick();
  // First the options dialog, then the invoice dialog.
  EXPECT_EQ(dialogs, (QStringList{"Create invoice", "Add Invoice..."}));
  ASSERT_FALSE(first->InvoiceNumber().isEmpty());
  EXPECT_EQ(second->InvoiceNumber(), first->InvoiceNumber());
  // The Invoice column shows the new number at once.
  EXPECT_EQ(Cell("Invoice", 1), first->InvoiceNumber()) << "the table shows the booking";
  EXPECT_EQ(f.PageType(), TQUILPageType::qptInvoices);
  ASSERT_NE(f.fInvoices->Active(), nullptr);
  EXPECT_EQ(f.fInvoices->Active()->Number(), first->InvoiceNumber()) << "the invoices page shows the new invoice";
  // Its "Report" is the invoice report.
  f.fInvoices->btnReportClick();
  auto* report = dynamic_cast<TInvoiceReportFrame*>(f.fInvoices->InvoiceReport());
  ASSERT_NE(report, nullptr);
  EXPECT_TRUE(report->isVisibleTo(f.fInvoices));
  ASSERT_EQ(report->SectionGrid(1)->RowCount(), 1 + 3) << "the new draft";
  EXPECT_EQ(report->SectionGrid(1)->GetValueAsString("Number", 1), first->InvoiceNumber());
  // Back to the project page for the menu cases.
  f.SetPageType(TQUILPageType::qptProject);

  // The project menu: nothing open is left to invoice.
  dialogs.clear();
  f.SetPopupProject(web);
  // Both activities are already invoiced, so the menu command only tells that and opens no dialog.
  f.MakeInvoice1Click();
  EXPECT_TRUE(dialogs.isEmpty());
  EXPECT_EQ(asked.value(0), "There are no activities to invoice in this project.");
  // A new activity: the options dialog collects the project's open activities itself.
  TQuillonActivity* third = Add(web, now - 1, 1, "Work", "third");
  modal = [&](QDialog& Dialog) {
    dialogs << Dialog.windowTitle();
    // Through the menu, the options dialog starts on all of the project's activities and collects
    // the open ones itself.
    if (auto* options = dynamic_cast<TCreateInvoiceOptionsDialog*>(&Dialog)) {
      EXPECT_TRUE(options->rbAllProjectActivities->isChecked());
    }
    return true;
  };
  f.MakeInvoice1Click();
  EXPECT_EQ(dialogs, (QStringList{"Create invoice", "Add Invoice..."}));
  EXPECT_FALSE(third->InvoiceNumber().isEmpty());
  EXPECT_NE(third->InvoiceNumber(), first->InvoiceNumber());
  // The third activity is on a second invoice, separate from the first.
  EXPECT_EQ(GetQuillon()->Invoices().Count(), 2);
}
