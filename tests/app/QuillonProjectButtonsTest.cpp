/*
 * Exercises the panel's column of project buttons through a fixture that adds projects, builds the
 * panel with Q().Execute() and drives a test clock. Clicks on a button's play area start, switch
 * and stop activities. Further checks cover where buttons, the description field and the task
 * button sit in each layout, and how buttons are looked up and removed. Questions stack above the
 * buttons, one per data type, and can count down. The project menu's commands open the time
 * dialogs and the window's callbacks. Dialogs are answered by callbacks queued with OnNextDialog
 * before the command that opens them.
 */
#include "PanelFixture.h"

#include "app/ActivityTimerBookForm.h"
#include "app/DesktopAlertRules.h"
#include "app/SelectTimeForm.h"
#include "controls/PlainText.h"
#include "graphics/MirelFrmUtils.h"
#include "support/TestClock.h"

#include <QGuiApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTest>

namespace {
// Every pixel expectation goes through ScaleForDpi, so the same numbers hold at whatever scale
// factor the test screen has.
int S(int value) {
  return ScaleForDpi(value);
}

void ClickPlayArea(TPanelProjectButton* button) {
  // Point (10, 10), scaled, lies in the play area at the button's left; the click at S(120)
  // further down is outside it.
  QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(S(10), S(10)));
}

// Records what a question's handler saw.
struct Answers {
  // One entry per handler call, in call order, so all three vectors always have the same length.
  std::vector<bool> confirmed;
  std::vector<int32_t> types;
  std::vector<void*> data;
  // The lambda captures this, so the Answers must outlive every question holding the handler.
  TQuestionEvent Handler() {
    return [this](TProjectQuestion*, void*& Data, int32_t DataType, bool Confirmed) {
      confirmed.push_back(Confirmed);
      types.push_back(DataType);
      data.push_back(Data);
    };
  }
};
}  // namespace

TEST_F(PanelTest, PlayAreaStartsAndStopsTheProjectsTimer) {
  TQuillonProject* a = AddProject("A");
  TQuillonProject* b = AddProject("B");
  // The buttons exist only once Execute has built the panel, so Count is checked after it.
  Q().Execute();
  ASSERT_EQ(Buttons().Count(), 2);

  ClickPlayArea(Buttons().GetButtonByData(a));
  EXPECT_TRUE(a->GetActive());
  ASSERT_NE(Q().ActiveActivity(), nullptr);
  // The new activity starts at the fixture's clock at the moment of the click.
  EXPECT_EQ(Q().ActiveActivity()->StartTime(), clock);
  EXPECT_EQ(Buttons().ActiveProject(), a);

  AdvanceMinutes(20);
  // Clicking another project's play area ends A's activity at the clock 20 minutes later and
  // starts B in the same click.
  ClickPlayArea(Buttons().GetButtonByData(b));  // switches
  EXPECT_FALSE(a->GetActive());
  EXPECT_TRUE(b->GetActive());
  EXPECT_DOUBLE_EQ(a->Activities().GetActivity(0)->EndTime(), clock);

  AdvanceMinutes(5);
  // Clicking the running project's own play area only stops it: B keeps its single activity and no
  // project is active.
  ClickPlayArea(Buttons().GetButtonByData(b));  // stops, starts nothing
  EXPECT_FALSE(b->GetActive());
  EXPECT_EQ(Q().ActiveActivity(), nullptr);
  EXPECT_EQ(b->Activities().Count(), 1);
  EXPECT_EQ(Buttons().ActiveProject(), nullptr);

  // A click beside the play area starts nothing.
  QTest::mouseClick(Buttons().GetButtonByData(a), Qt::LeftButton, Qt::NoModifier, QPoint(S(120), S(10)));
  EXPECT_FALSE(a->GetActive());
}

// A timer started and stopped on the panel across a daylight-saving switch shows, and keeps, the minutes that passed.
TEST_F(PanelTest, ATimerAcrossEitherSwitchCountsTheMinutesThatPassed) {
  // Each start lies 20 minutes before the zone's clocks jump forward or repeat an hour.
  struct Case {
    const char* zone;
    TDateTime start;
  } cases[] = {
      {"Europe/Berlin", EncodeDateTime(2026, 10, 25, 2, 40, 0, 0)},
      {"Europe/Berlin", EncodeDateTime(2026, 3, 29, 1, 40, 0, 0)},
      {"America/New_York", EncodeDateTime(2026, 11, 1, 1, 40, 0, 0)},
      {"America/New_York", EncodeDateTime(2026, 3, 8, 1, 40, 0, 0)},
  };
  // The minutes of a total as the panel shows it ("0 h 40 m", "0 hours 40 min").
  const auto minutes = [](const QString& text) {
    // Digits, " h", any non-digits, a space, digits, " m": "0 h 40 m" gives 40 and "1 hours 5 min"
    // gives 65; no match gives -1, which fails the range check below.
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("(\\d+) h\\D* (\\d+) m")).match(text);
    return m.hasMatch() ? m.captured(1).toInt() * 60 + m.captured(2).toInt() : -1;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    // The wall clock is set in the case's zone for this iteration only.
    TTestClock wall(c.zone, c.start);
    TQuillonProject* project = AddProject(QString::fromLatin1(c.zone));
    Q().Execute();
    ClickPlayArea(Buttons().GetButtonByData(project));
    ASSERT_TRUE(project->GetActive());
    // Forty real minutes: in Berlin's spring case the local time goes from 1:40 to 3:20, a naive
    // local difference of 100 minutes; in its autumn case from 2:40 to 2:20, minus 20.
    wall.PassMinutes(40);
    const int shown = minutes(project->GetTotalTimeStr(TQUilLayout::qllDefault));
    // The shown total may be a little off from 40 because of rounding, but never the 100 or the
    // negative value a local-time difference would give.
    EXPECT_GE(shown, 38) << qPrintable(project->GetTotalTimeStr(TQUilLayout::qllDefault));
    EXPECT_LE(shown, 45);
    const QString totals = Q().GetTotalStr(TQUilLayout::qllDefault);
    // The panel's total must equal this project's total; earlier iterations' activities were
    // closed, so only this one counts.
    EXPECT_EQ(minutes(totals), shown) << qPrintable(totals);
    ClickPlayArea(Buttons().GetButtonByData(project));
    ASSERT_EQ(project->Activities().Count(), 1);
    // The stored duration is exact, 40 * 60 = 2400 seconds, whatever the shown text rounded to.
    EXPECT_EQ(project->Activities().GetActivity(0)->DurationSeconds(), 40 * 60);
    project->Activities().GetActivity(0)->SetStatus(QStringLiteral("Closed"));  // out of the next totals
  }
}

TEST_F(PanelTest, LayoutHighlightsTheRunningProjectAndHidesArchivedOnes) {
  TQuillonProject* a = AddProject("A");
  TQuillonProject* archived = AddProject("Old");
  // Archived before Execute, so the panel never places its button.
  archived->SetArchived(true);
  TQuillonProject* b = AddProject("B");
  AddProject("C");
  Q().Tasks().Add("Design");
  // B runs before the panel is built, so the first layout already has a running button.
  b->SetActive(true);
  Q().ActiveActivity()->SetDescription("Drawing");
  Q().ActiveActivity()->SetTaskName("Design");
  Q().Execute();

  TPanelProjectButtons& buttons = Buttons();
  EXPECT_FALSE(buttons.GetButtonByData(archived)->isVisible());
  // An archived project's button has no parent at all, not just a hidden one.
  EXPECT_EQ(buttons.GetButtonByData(archived)->parentWidget(), nullptr);
  TPanelProjectButton* first = buttons.GetButtonByData(a);
  TPanelProjectButton* running = buttons.GetButtonByData(b);
  TPanelProjectButton* last = buttons.GetButton(3);
  // Buttons start S(48) from the top and are inset by 1 pixel on each side, so the width is the
  // panel width minus 2.
  EXPECT_EQ(first->geometry(), QRect(1, S(48), S(270) - 2, S(26)));
  EXPECT_EQ(first->Color(), clWhite);
  // The running button is S(56) tall instead of S(26), to hold the description field and the task
  // button.
  EXPECT_EQ(running->geometry(), QRect(1, S(48) + S(26), S(270) - 2, S(56)));
  EXPECT_EQ(running->Color(), 0x42E2EC);
  EXPECT_TRUE(running->font().bold());
  EXPECT_EQ(running->LumaOffsetHot(), 0);
  EXPECT_EQ(last->Color(), clWhite);  // the third visible button
  // Rows add up: S(48) + S(26) for A + S(56) for B; the archived project takes no row.
  EXPECT_EQ(last->y(), S(48) + S(26) + S(56));
  // The panel ends one S(26) row below the last button.
  EXPECT_EQ(Panel().Location().Height(), last->y() + S(26) + S(26));

  EXPECT_TRUE(buttons.InfoEdit().isVisible());
  EXPECT_EQ(buttons.InfoEdit().text(), "Drawing");
  // The description field sits inside the running button, S(30) below its top and S(32) from the
  // left.
  EXPECT_EQ(buttons.InfoEdit().geometry(), QRect(S(32), running->y() + S(30), S(270) - S(124), S(20)));
  EXPECT_TRUE(buttons.TaskButton().isVisible());
  EXPECT_EQ(buttons.TaskButton().Caption(), "Design");

  buttons.SetLayout(TQUilLayout::qllCompact);
  EXPECT_EQ(Window().width(), S(190));
  EXPECT_EQ(Panel().Location().Width(), S(190));
  // The compact width is S(190), too narrow for the task name, so it is cut to "D..." and the full
  // name goes to the tooltip.
  EXPECT_EQ(buttons.TaskButton().Caption(), "D...");
  EXPECT_EQ(HintText(buttons.TaskButton().toolTip()), "Design");
  EXPECT_EQ(buttons.InfoEdit().height(), 20);
}

TEST_F(PanelTest, ButtonsStopAtEightyPercentOfTheScreen) {
  for (int i = 0; i < 30; ++i)
    AddProject(QString("P%1").arg(i));
  Q().Execute();
  // For example, a 768-pixel screen gives a limit of 614.
  const int limit = QGuiApplication::primaryScreen()->geometry().height() * 80 / 100;
  int visible = 0;
  int lastTop = 0;
  for (int i = 0; i < Buttons().Count(); ++i)
    if (Buttons().GetButton(i)->isVisible()) {
      ++visible;
      lastTop = Buttons().GetButton(i)->y();
    }
  // Rows start at S(48) and are S(26) apart; at scale 1 and limit 614 that is 566 / 26 = 21, plus
  // the first row, giving 22 buttons.
  EXPECT_EQ(visible, (limit - S(48)) / S(26) + 1);
  EXPECT_LE(lastTop, limit);
  // The last visible button starts within the limit, but one more row would pass it.
  EXPECT_GT(lastTop + S(26), limit);
}

TEST_F(PanelTest, ButtonsAreFoundAndRemovedByProject) {
  TQuillonProject* a = AddProject("A");
  TQuillonProject* b = AddProject("B");
  Q().Execute();
  // A bare project entry whose ID is 42, to check the lookup by ID without a project.
  struct Entry : TProjectData {
    int32_t GetID() const override { return 42; }
  } entry;
  TPanelProjectButton* added = Buttons().Add(&entry);
  // It is appended after the buttons of A and B.
  EXPECT_EQ(added->index(), 2);
  EXPECT_EQ(Buttons().GetButtonByID(42), added);
  EXPECT_EQ(Buttons().GetButtonByID(7), nullptr);
  EXPECT_EQ(Buttons().GetButtonByData(b)->Data(), b);
  EXPECT_EQ(Buttons().GetButtonByData(nullptr), nullptr);
  Buttons().RemoveProject(&entry);
  // After removal index 2 is out of range, and the list reports that with EListError rather than a
  // null pointer.
  EXPECT_THROW(Buttons().GetButton(2), EListError);
  // A QPointer turns null once the button is deleted, which shows when that happens.
  QPointer<TPanelProjectButton> removed = Buttons().GetButtonByData(a);
  Q().Projects().RemoveProject(a, true);
  EXPECT_EQ(Buttons().Count(), 1);
  // Removing the project hides its button at once, but the button is deleted later.
  EXPECT_FALSE(removed->isVisible());
  ProcessDeferredDeletes();
  EXPECT_TRUE(removed.isNull());
}

TEST_F(PanelTest, DescriptionEditAndTaskMenuChangeTheRunningActivity) {
  TQuillonProject* a = AddProject("A");
  Q().Tasks().Add("Work");
  Q().Tasks().Add("Travel");
  a->SetActive(true);
  Q().Execute();
  TPanelProjectButtons& buttons = Buttons();

  buttons.InfoEdit().setText("Writing the report");
  // Return commits the text to the running activity and hides the confirm button.
  QTest::keyClick(&buttons.InfoEdit(), Qt::Key_Return);
  EXPECT_EQ(a->GetText(), "Writing the report");
  EXPECT_FALSE(buttons.InfoEditButton().isVisible());

  QMenu* menu = buttons.TaskPopupMenu();
  ASSERT_EQ(menu->actions().size(), 2);
  // The menu lists the tasks in the order they were added, so index 1 is "Travel".
  menu->actions()[1]->trigger();
  EXPECT_EQ(a->GetTask(), "Travel");
  EXPECT_EQ(buttons.TaskButton().Caption(), "Travel");

  buttons.ReAlign();
  // ReAlign rebuilds the task menu only when the task names changed; renaming a task gives a new
  // menu.
  EXPECT_EQ(buttons.TaskPopupMenu(), menu);  // same names: kept
  Q().ChangeTaskName("Travel", "Journey");
  buttons.ReAlign();
  ASSERT_NE(buttons.TaskPopupMenu(), menu);
  EXPECT_EQ(buttons.TaskPopupMenu()->actions()[1]->text(), "Journey");
}

TEST_F(PanelTest, QuestionsAreOnePerDataTypeAndSitAboveTheButtons) {
  AddProject("A");
  Q().Execute();
  TPanelQuestionList& questions = Buttons().Questions();
  Answers answers;
  // Data type 1, no countdown (last argument 0).
  TPanelQuestion* wake = questions.Add("You were 2 hours away!", "Activity x in project A was running, resume?",
                                       nullptr, 1, answers.Handler(), 0);
  ASSERT_NE(wake, nullptr);
  // A second question with data type 1 is refused while the first is open.
  EXPECT_EQ(questions.Add("again", "", nullptr, 1, answers.Handler(), 0), nullptr);
  TPanelQuestion* other = questions.Add("Other", "", nullptr, 2, answers.Handler(), 0);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(questions.Count(), 2);
  EXPECT_FALSE(wake->Timer().isActive());  // no countdown

  // Questions stack from S(48) in the order added, and the buttons move down below the last one.
  EXPECT_EQ(wake->geometry().topLeft(), QPoint(1, S(48)));
  EXPECT_EQ(wake->Color(), 0xAEFFFF);
  EXPECT_EQ(wake->height(), wake->ContentHeight());
  EXPECT_EQ(other->y(), S(48) + wake->height());
  EXPECT_EQ(Buttons().GetButton(0)->y(), other->y() + other->height());
  // The Yes button sits S(25) above the question's bottom, left of No.
  EXPECT_EQ(wake->YesButton()->y(), wake->height() - S(25));
  EXPECT_LT(wake->YesButton()->x(), wake->NoButton()->x());

  int data = 5;
  wake->SetData(&data);
  // Yes calls the handler with true, the question's data type and the pointer set by SetData, then
  // removes the question and moves the rest up.
  wake->YesButton()->OnClick(wake->YesButton());
  EXPECT_EQ(answers.confirmed, std::vector<bool>{true});
  EXPECT_EQ(answers.types, std::vector<int32_t>{1});
  EXPECT_EQ(answers.data, std::vector<void*>{&data});
  EXPECT_EQ(questions.Count(), 1);
  EXPECT_EQ(questions.GetQuestion(0), other);
  EXPECT_EQ(other->y(), S(48));
  // Once the first question is answered, data type 1 can be asked again.
  EXPECT_NE(questions.Add("Asked again", "", nullptr, 1, answers.Handler(), 0), nullptr);
}

TEST_F(PanelTest, QuestionHeaderWrapsInTheCompactLayoutAndPushesTheCaptionDown) {
  AddProject("A");
  Q().Execute();
  const QString caption = "Activity Header and menu in project Website redesign was running, resume activity?";
  TPanelQuestion* wake = Buttons().Questions().Add("You were 1 hour away!", caption, nullptr, 1, {}, 0);
  const auto textHeight = [](const QLabel* label) {
    return QFontMetrics(label->font())
        .boundingRect(QRect(0, 0, label->width(), 10000), Qt::TextWordWrap, label->text())
        .height();
  };
  // The header's height on one unwrapped line, the baseline for the extra height a wrap adds.
  const int oneLine = QFontMetrics(wake->HeaderLabel()->font())
                          .boundingRect(QRect(0, 0, 10000, 10000), 0, wake->HeaderLabel()->text())
                          .height();
  for (TQUilLayout layout : {TQUilLayout::qllDefault, TQUilLayout::qllCompact}) {
    Buttons().SetLayout(layout);
    // Lets the new layout's pending resizes run before the geometry is read.
    QCoreApplication::processEvents();
    const QLabel* header = wake->HeaderLabel();
    const QLabel* text = wake->CaptionLabel();
    const bool compact = layout == TQUilLayout::qllCompact;
    const int headerText = textHeight(header);
    EXPECT_EQ(headerText > oneLine, compact) << "the header wraps only in the narrow layout";
    EXPECT_GE(header->y() + header->height(), header->y() + headerText);
    // The caption starts at S(18) and moves down by whatever the wrapped header adds; in the
    // default layout that is 0.
    EXPECT_EQ(text->y(), S(18) + headerText - oneLine);
    EXPECT_GE(text->height(), textHeight(text));
    EXPECT_EQ(wake->height(), wake->ContentHeight());
    EXPECT_LE(text->y() + text->height(), wake->YesButton()->y()) << "the buttons stay below the caption";
  }
}

// The question after a time away quotes an activity's description (a pasted log, say) and a project's name: both
// shown as plain text, the caption cut to the few rows a question has.
TEST_F(PanelTest, AQuestionShowsWhatItQuotesAsPlainTextInAFewRows) {
  AddProject("A");
  Q().Execute();
  // Markup in the name must show literally, tags and all.
  const QString name = "<b>B</b> <img src=\"picture.png\">";
  const QString end = " in project " + name + " was running, resume activity?";
  // 50,000 lines, far more than a question can show.
  const QString caption = "Activity " + QString("pasted log line\n").repeated(50'000) + end;
  TPanelQuestion* wake = Buttons().Questions().Add(name, caption, nullptr, 1, {}, 0);
  ASSERT_NE(wake, nullptr);
  EXPECT_EQ(wake->HeaderLabel()->textFormat(), Qt::PlainText);
  EXPECT_EQ(wake->HeaderLabel()->text(), name);
  const QLabel* text = wake->CaptionLabel();
  EXPECT_EQ(text->textFormat(), Qt::PlainText);
  EXPECT_TRUE(text->text().startsWith("Activity pasted log line\n")) << text->text().left(40).toStdString();
  EXPECT_TRUE(text->text().endsWith("\n" + end)) << text->text().right(120).toStdString();
  // The caption keeps its start and its ending but is cut to at most 8 line breaks.
  EXPECT_LE(text->text().count(u'\n'), 8);
  // However long the caption, the question stays within half the available screen height.
  EXPECT_LE(wake->height(), QGuiApplication::primaryScreen()->availableGeometry().height() / 2);
  EXPECT_LE(text->y() + text->height(), wake->YesButton()->y()) << "the buttons stay below the caption";
}

TEST_F(PanelTest, CountdownAnswersNoWithTheEleventhTick) {
  AddProject("A");
  Q().Execute();
  Answers answers;
  // A countdown of 10 ticks one second apart, with data type 1000.
  TPanelQuestion* question = Buttons().Questions().Add("Close Quillon?", "", nullptr, 1000, answers.Handler(), 10);
  EXPECT_TRUE(question->Timer().isActive());
  EXPECT_EQ(question->Timer().interval(), 1000);
  QStringList shown;
  // Ticks are driven by hand; each shows the seconds left, from 9 down to 0.
  for (int tick = 1; tick <= 10; ++tick) {
    question->TimerTick();
    shown << question->TimeLabel()->text();
  }
  EXPECT_EQ(shown, QStringList({"(9s)", "(8s)", "(7s)", "(6s)", "(5s)", "(4s)", "(3s)", "(2s)", "(1s)", "(0s)"}));
  EXPECT_TRUE(answers.confirmed.empty());
  EXPECT_EQ(question->TimeLabel()->x(), question->width() - S(4) - question->TimeLabel()->width());
  // The eleventh tick answers No and stops the timer.
  question->TimerTick();
  EXPECT_EQ(answers.confirmed, std::vector<bool>{false});
  EXPECT_FALSE(question->Timer().isActive());
  // A tick arriving after the answer must not call the handler again.
  question->TimerTick();  // a late tick answers nothing more
  EXPECT_EQ(answers.confirmed.size(), 1u);
}

TEST_F(PanelTest, AnsweredQuestionIsFreedOnlyAfterItsHandlerReturned) {
  AddProject("A");
  Q().Execute();
  QPointer<TPanelQuestion> question;
  bool aliveInHandler = false;
  question = Buttons().Questions().Add("Close Quillon?", "", nullptr, 1000,
                                       [&](TProjectQuestion*, void*&, int32_t, bool) {
                                         // The program ends here: the root and its panel go.
                                         FinalizeQuillonUnit();
                                         // The question must still exist while its own handler
                                         // runs.
                                         aliveInHandler = !question.isNull();
                                       },
                                       10);
  ASSERT_FALSE(question.isNull());
  question->YesButton()->OnClick(question->YesButton());
  EXPECT_TRUE(aliveInHandler);
  EXPECT_FALSE(question.isNull());
  // The question is only freed once deferred deletes run.
  ProcessDeferredDeletes();
  EXPECT_TRUE(question.isNull());
}

TEST_F(PanelTest, PastTimeSwitchEndsOneActivityAndStartsTheNextAtTheChosenMoment) {
  TQuillonProject* a = AddProject("A");
  TQuillonProject* b = AddProject("B");
  // A runs from 8:00, and the clock then moves to 9:00, so "30 minutes ago" means 8:30.
  clock = EncodeDateTime(2026, 3, 10, 8, 0, 0, 0);
  a->SetActive(true);
  clock = EncodeDateTime(2026, 3, 10, 9, 0, 0, 0);
  Q().Execute();

  OnNextDialog<TSelectTimeForm>([](TSelectTimeForm& dialog) {
    dialog.seMinutesAgo->setValue(30);
    // Moving the dialog makes the panel remember its position, checked below.
    dialog.move(dialog.pos() + QPoint(7, 9));
    dialog.accept();
  });
  Buttons().SetPopupButton(Buttons().GetButtonByData(b));
  // Tag 5 opens the time dialog for switching to the popup button's project at a past moment.
  Buttons().ProjectMenuClick(5);

  const TDateTime switchTime = EncodeDateTime(2026, 3, 10, 8, 30, 0, 0);
  ASSERT_EQ(a->Activities().Count(), 1);
  // A's activity ends exactly where B's begins, within a millisecond.
  EXPECT_NEAR(a->Activities().GetActivity(0)->EndTime(), switchTime, OneMillisecond);
  EXPECT_TRUE(b->GetActive());
  EXPECT_NEAR(Q().ActiveActivity()->StartTime(), switchTime, OneMillisecond);
  EXPECT_NE(Buttons().TimeWindowPosition(), QPoint(-1, -1));
  // B's button grows to the running height after the switch.
  EXPECT_EQ(Buttons().GetButtonByData(b)->height(), S(56));

  // Cancelled: nothing changes.
  OnNextDialog<TSelectTimeForm>([](TSelectTimeForm& dialog) { dialog.reject(); });
  Buttons().SetPopupButton(Buttons().GetButtonByData(a));
  // A rejected dialog leaves B running and starts nothing for A.
  Buttons().ProjectMenuClick(5);
  EXPECT_TRUE(b->GetActive());
}

TEST_F(PanelTest, ProjectMenuOffersOnlyTheCommandsThatWork) {
  TQuillonProject* a = AddProject("A");
  Q().Execute();
  QStringList raised;
  // A null entry means the window's own properties, recorded as "window".
  Window().OnProperties = [&](TProjectData* e) { raised << "properties " + (e ? e->GetName() : "window"); };
  Window().OnExport = [&](TProjectData* e) { raised << "export " + e->GetName(); };
  Window().OnReport = [&](TProjectData* e) { raised << "report " + e->GetName(); };
  QMenu& menu = Buttons().ProjectMenu();
  EXPECT_TRUE(menu.toolTipsVisible());
  const QList<QAction*> actions = menu.actions();
  // The expected caption, tag, enabled state and hint for each menu entry, in menu order.
  const std::vector<TProjectMenuItem> items = ProjectMenuItems();
  ASSERT_EQ(actions.size(), static_cast<qsizetype>(items.size()));
  for (size_t i = 0; i < items.size(); ++i) {
    const QAction* action = actions[static_cast<qsizetype>(i)];
    EXPECT_EQ(action->text(), items[i].Caption);
    EXPECT_EQ(action->data().toInt(), items[i].Tag);
    EXPECT_EQ(action->isEnabled(), items[i].Enabled) << items[i].Caption.toStdString();
    if (!items[i].Enabled) {
      EXPECT_EQ(HintText(action->toolTip()), items[i].Hint);
    }
  }
  // "Open activities" and "Create report" reach the window, the disabled "Export" does nothing; the button's double
  // click and "Administer" reach the window too.
  Buttons().SetPopupButton(Buttons().GetButtonByData(a));
  // Only the enabled commands reach the window; the expected list below holds no export.
  for (int i : {0, 2, 3})
    actions[i]->trigger();
  // A double click outside the play area opens the properties and does not start the timer.
  QTest::mouseDClick(Buttons().GetButtonByData(a), Qt::LeftButton, Qt::NoModifier, QPoint(S(120), S(10)));
  Window().PropertiesButton()->OnClick(Window().PropertiesButton());
  EXPECT_EQ(raised, QStringList({"properties A", "report A", "properties A", "properties window"}));
}

TEST_F(PanelTest, AddActivityStartsTheBookedActivity) {
  TQuillonProject* a = AddProject("A");
  TQuillonProject* b = AddProject("B");
  Q().Tasks().Add("Work");
  Q().Tasks().Add("Travel");
  clock = EncodeDateTime(2026, 3, 10, 8, 0, 0, 0);
  a->SetActive(true);
  clock = EncodeDateTime(2026, 3, 10, 9, 0, 0, 0);
  Q().Execute();

  OnNextDialog<TActivityTimerBookForm>([](TActivityTimerBookForm& dialog) {
    // The booked activity starts at 8:45, in the past, with the Travel task and a description.
    dialog.dtpStart->SetDateTime(EncodeDateTime(2026, 3, 10, 8, 45, 0, 0));
    dialog.cbActivity->setCurrentText("Travel");
    dialog.edDescription->setText("To the client");
    dialog.accept();
  });
  Buttons().SetPopupButton(Buttons().GetButtonByData(b));
  // Tag 2 opens the booking dialog for the popup button's project.
  Buttons().ProjectMenuClick(2);

  EXPECT_TRUE(b->GetActive());
  EXPECT_NEAR(Q().ActiveActivity()->StartTime(), EncodeDateTime(2026, 3, 10, 8, 45, 0, 0), OneMillisecond);
  EXPECT_EQ(b->GetTask(), "Travel");
  EXPECT_EQ(b->GetText(), "To the client");
  // A's activity is ended at the booked start, so the two do not overlap.
  EXPECT_NEAR(a->Activities().GetActivity(0)->EndTime(), EncodeDateTime(2026, 3, 10, 8, 45, 0, 0), OneMillisecond);
}
