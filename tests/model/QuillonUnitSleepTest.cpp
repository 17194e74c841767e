/*
 * Exercises how the root handles a suspend and resume of the system: Sleep stops a local project's
 * running timer, keeps it as the sleep activity and stores the suspend moment as its end, and
 * WakeUp either restarts it without a word or asks a question, depending on the idle reminder
 * time-out and the time away. The fixture counts OnChange notices and moves a fake clock, and
 * answers are given through the fake question list of the panel buttons. Shared projects keep
 * running through a suspend, and a timer that was running when the file was written comes back as
 * a sleep activity after reading.
 */
#include "ModelFixture.h"
#include "treefile/TreeFiler.h"

class SleepTest : public ModelTest {
protected:
  void SetUp() override {
    ModelTest::SetUp();
    // Counts every OnChange notice so each test can check how often the windows were told; tests
    // reset the counter just before the step they measure.
    Q().OnChange = [this](TQuillon*) { ++changes; };
    // Every test starts with one local project named Local; tests that need it shared call Share
    // on it first.
    project = AddProject("Local");
  }

  // Starts the project's timer and lets it run.
  TQuillonActivity* Run(TQuillonProject* p, double seconds) {
    p->SetActive(true);
    AdvanceSeconds(seconds);
    // The caller gets the root's active activity, which is the one Sleep and WakeUp later act on.
    return Q().ActiveActivity();
  }

  // asked holds each question text shown so far, open holds the questions not yet answered.
  FakeQuestions& Questions() { return Buttons().questions; }

  TQuillonProject* project = nullptr;
  int changes = 0;
};

TEST_F(SleepTest, SuspendStopsALocalTimerAndShortBreaksResumeSilently) {
  TQuillonActivity* a = Run(project, 600);
  // Reset to unchanged so the check below proves that Sleep itself marks the activity modified.
  a->SetModifiedState(TQuillonActivityModified::msUnchanged);
  // The fake clock does not move during Sleep, so this moment is the end Sleep stores.
  const TDateTime suspended = clock;
  changes = 0;
  Q().Sleep();
  EXPECT_EQ(Q().ActiveActivity(), nullptr);
  EXPECT_EQ(Q().SleepActivity(), a);
  EXPECT_EQ(a->StoredEndTime(), suspended);
  EXPECT_EQ(a->Modified(), TQuillonActivityModified::msModified);
  EXPECT_EQ(changes, 1);

  // 4 min 59 s = 299 s, one second under the default time-out of 5 minutes, so WakeUp resumes
  // without a question.
  AdvanceSeconds(4 * 60 + 59);
  a->SetModifiedState(TQuillonActivityModified::msUnchanged);
  // Taken just before WakeUp so only its own re-align of the buttons is counted.
  const int reAligns = Buttons().reAligns;
  Q().WakeUp();
  EXPECT_EQ(Q().ActiveActivity(), a);
  EXPECT_EQ(Q().SleepActivity(), nullptr);
  EXPECT_EQ(a->StoredEndTime(), suspended);  // the sleep moment stays stored while it runs again
  EXPECT_NEAR(a->Duration(), (600 + 299) * OneSecond, OneMillisecond);  // the time away counts
  EXPECT_EQ(a->Modified(), TQuillonActivityModified::msModified);
  EXPECT_EQ(Buttons().reAligns, reAligns + 1);
  // One notice for Sleep and one for WakeUp, since the counter was reset before Sleep.
  EXPECT_EQ(changes, 2);
  EXPECT_TRUE(Questions().asked.isEmpty());
}

TEST_F(SleepTest, SuspendLetsASharedTimerRunOn) {
  // Once shared, the project's timer is not stopped by a suspend.
  Share(project, 9, 1);
  TQuillonActivity* a = Run(project, 60);
  changes = 0;
  Q().Sleep();
  EXPECT_EQ(Q().ActiveActivity(), a);
  EXPECT_EQ(Q().SleepActivity(), nullptr);
  // Sleep still writes the current moment as stored end and marks the activity modified, but sends
  // no notice and keeps it running.
  EXPECT_EQ(a->StoredEndTime(), clock);
  EXPECT_EQ(a->Modified(), TQuillonActivityModified::msModified);
  EXPECT_EQ(changes, 0);
  // An hour away would ask about a stopped local timer; here WakeUp asks nothing.
  AdvanceSeconds(3600);
  Q().WakeUp();  // nothing to resume: it never stopped
  EXPECT_EQ(Q().ActiveActivity(), a);
  EXPECT_TRUE(Questions().asked.isEmpty());
}

TEST_F(SleepTest, SuspendWithoutTimerOnlyTellsTheWindows) {
  // With no timer running Sleep still sends one notice, and WakeUp sends none because nothing
  // waits to resume.
  Q().Sleep();
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(Q().SleepActivity(), nullptr);
  Q().WakeUp();
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(Q().ActiveActivity(), nullptr);
}

TEST_F(SleepTest, TheTimeOutDecidesBetweenResumingAndAsking) {
  struct Case {
    // timeOut is the idle reminder setting in minutes, awaySeconds how far the clock moves while
    // suspended, asks whether WakeUp must ask instead of resuming.
    int timeOut;
    double awaySeconds;
    bool asks;
  } cases[] = {
      {5, 299.999, false}, {5, 300, true}, {5, 300.001, true}, {0, 86400 * 3, false}, {60, 3599, false},
  };
  // The border is inclusive: with 5 minutes, 300 s already asks and 299.999 s does not; a time-out
  // of 0 never asks, even after three days; 3599 s stays under 60 minutes.
  for (const Case& c : cases) {
    Q().SetIdleReminderTimeOut(c.timeOut);
    Run(project, 10);
    Q().Sleep();
    AdvanceSeconds(c.awaySeconds);
    // Cleared after Sleep so only the question of this WakeUp is counted.
    Questions().asked.clear();
    Questions().open.clear();
    Q().WakeUp();
    EXPECT_EQ(Questions().asked.size(), c.asks ? 1 : 0) << c.timeOut << " " << c.awaySeconds;
    // When a question is asked the timer stays stopped until it is answered.
    EXPECT_EQ(Q().ActiveActivity() == nullptr, c.asks) << c.timeOut << " " << c.awaySeconds;
    // Each round ends stopped and with a negative answer of data type 1, the type of the resume
    // question, so no sleep activity carries into the next case.
    project->SetActive(false);
    void* data = nullptr;
    Q().ResumeQuestionAnswered(nullptr, data, 1, false);
  }
}

TEST_F(SleepTest, QuestionTextsAndAnswers) {
  TQuillonActivity* a = Run(project, 30 * 60);
  a->SetDescription("Writing");
  Q().Sleep();
  const TDateTime suspended = clock;
  // 2 h 5 min away; resuming would add that to the 30 min already run, giving the 2 hours 35 min
  // the question shows.
  AdvanceSeconds(2 * 3600 + 5 * 60);
  Q().WakeUp();
  ASSERT_EQ(Questions().asked.size(), 1);
  EXPECT_EQ(Questions().asked[0],
            "You were 2 hours 5 min away!|Activity Writing in project Local was running, resume activity? This "
            "results in a duration of 2 hours 35 min");
  // The question stays open and has no time-out of its own.
  ASSERT_EQ(Questions().open.size(), 1u);
  EXPECT_EQ(Questions().open[0]->dataType, 1);
  EXPECT_EQ(Questions().open[0]->timeOut, 0);
  // While the question is open the activity is still held as the sleep activity.
  EXPECT_EQ(Q().SleepActivity(), a);

  // A second wake while the question is open asks nothing new.
  Q().WakeUp();
  EXPECT_EQ(Questions().asked.size(), 1);

  // Answers of another question are none of the root's business.
  changes = 0;
  void* data = nullptr;
  // Data type 2 is not the resume question, so even a yes leaves the sleep activity alone and
  // sends no notice.
  Q().ResumeQuestionAnswered(nullptr, data, 2, true);
  EXPECT_EQ(Q().SleepActivity(), a);
  EXPECT_EQ(changes, 0);

  // No: the activity stays stopped at the sleep moment.
  Questions().Answer(false);
  EXPECT_EQ(Q().ActiveActivity(), nullptr);
  EXPECT_EQ(Q().SleepActivity(), nullptr);
  // A no keeps the end at the suspend moment, so the time away is not counted; one notice is sent.
  EXPECT_EQ(a->StoredEndTime(), suspended);
  EXPECT_EQ(changes, 1);

  // Yes: it runs again from its start.
  project->SetActive(true);
  // A new activity, started at the current clock and suspended at once.
  TQuillonActivity* b = Q().ActiveActivity();
  Q().Sleep();
  AdvanceSeconds(3600);
  Q().WakeUp();
  // Reset before answering so the check shows that a yes marks it modified again.
  b->SetModifiedState(TQuillonActivityModified::msUnchanged);
  Questions().Answer(true);
  EXPECT_EQ(Q().ActiveActivity(), b);
  EXPECT_EQ(Q().SleepActivity(), nullptr);
  EXPECT_EQ(b->Modified(), TQuillonActivityModified::msModified);
  // It ran only through the hour away, which a yes counts, so its whole duration is one hour.
  EXPECT_NEAR(b->Duration(), OneHour, OneMillisecond);
}

// Yes after another timer was started meanwhile: the time away counts up to where that timer began, which runs on,
// so that no two activities cover one moment; the same where that timer already stopped.
TEST_F(SleepTest, YesAfterAnotherTimerStartedEndsTheResumedActivityWhereThatOneBegan) {
  TQuillonProject* other = AddProject("Other");
  // Two rounds: the other project's timer still running when the yes arrives, and already stopped.
  for (const bool stillRunning : {true, false}) {
    TQuillonActivity* slept = Run(project, 60);
    Q().Sleep();
    AdvanceSeconds(3600);
    Q().WakeUp();
    // WakeUp asked and left nothing running; the other timer starts at this moment, which becomes
    // the end of the resumed activity.
    const TDateTime otherStart = clock;
    TQuillonActivity* meanwhile = Run(other, 600);
    if (!stillRunning)
      other->SetActive(false);
    // The yes comes 660 s after WakeUp, yet the resumed activity ends at otherStart: 60 s run plus
    // 3600 s away, while the other keeps 660 s running on, or 600 s when stopped first.
    AdvanceSeconds(60);
    Questions().Answer(true);
    // A yes never takes over from the other timer: it stays active, or nothing is active when it
    // was stopped.
    EXPECT_EQ(Q().ActiveActivity(), stillRunning ? meanwhile : nullptr) << stillRunning;
    EXPECT_EQ(Q().SleepActivity(), nullptr);
    EXPECT_EQ(slept->StoredEndTime(), otherStart) << stillRunning;
    EXPECT_EQ(slept->DurationSeconds(), 60 + 3600) << stillRunning;
    EXPECT_EQ(meanwhile->StartTime(), otherStart);
    EXPECT_EQ(meanwhile->DurationSeconds(), stillRunning ? 660 : 600) << stillRunning;
    EXPECT_EQ(slept->Modified(), TQuillonActivityModified::msModified);
    // Stops the other timer so the next round starts from the same state.
    other->SetActive(false);
  }
}

TEST_F(SleepTest, ASecondSuspendWhileAskingKeepsTheFirstSleepActivity) {
  TQuillonActivity* a = Run(project, 60);
  Q().Sleep();
  AdvanceSeconds(3600);
  Q().WakeUp();
  ASSERT_EQ(Questions().open.size(), 1u);
  Q().Sleep();  // suspended again before the user answered
  // The second Sleep keeps the first activity instead of finding nothing running.
  EXPECT_EQ(Q().SleepActivity(), a);
  AdvanceSeconds(3600);
  Q().WakeUp();
  // The second wake finds the question still open and asks nothing new; one yes then resumes the
  // first activity.
  EXPECT_EQ(Questions().asked.size(), 1);
  Questions().Answer(true);
  EXPECT_EQ(Q().ActiveActivity(), a);
}

TEST_F(SleepTest, DeletingTheSleepingActivityLeavesNothingToResume) {
  TQuillonActivity* a = Run(project, 60);
  Q().Sleep();
  AdvanceSeconds(3600);
  Q().WakeUp();
  // Deleting the activity while its question is open clears the sleep reference, so the later yes
  // has nothing to restart.
  a->Delete();
  EXPECT_EQ(Q().SleepActivity(), nullptr);
  Questions().Answer(true);
  EXPECT_EQ(Q().ActiveActivity(), nullptr);
}

TEST_F(SleepTest, TimerRunningAtTheLastSaveIsResumedOrAskedAboutAtStart) {
  TQuillonProject* shared = AddProject("Shared");
  Share(shared, 4, 1);
  // The local timer has run 600 s and is still running when written; the shared project has no
  // timer.
  Run(project, 600);
  TTreeFilerNode file;
  Q().WriteToFiler(file);
  // Each round reads the same file at this moment plus the time away.
  const TDateTime saved = clock;

  for (const double away : {60.0, 3600.0}) {
    // Q() afterwards works on a fresh root, so OnChange is set again before reading.
    FinalizeQuillonUnit();
    clock = saved + away * OneSecond;
    Q().OnChange = [this](TQuillon*) { ++changes; };
    Q().ReadFromFiler(file);
    TQuillonActivity* read = Q().SleepActivity();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Project()->Name(), "Local");
    EXPECT_NEAR(read->StoredEndTime(), saved, OneMillisecond);  // a number of 15 digits in the file
    Q().WakeUp();
    // 60 s is under the 5 minute default and resumes with 600 + 60 s; 3600 s stops and asks.
    if (away < 300) {
      EXPECT_EQ(Q().ActiveActivity(), read);
      EXPECT_NEAR(read->Duration(), (600 + away) * OneSecond, OneMillisecond);
    } else {
      EXPECT_EQ(Q().ActiveActivity(), nullptr);
      ASSERT_EQ(Buttons().questions.asked.size(), 1);
      EXPECT_TRUE(Buttons().questions.asked[0].startsWith("You were 1 hours 0 min away!|"));
    }
  }

  // A shared project's timer simply runs on after the start.
  FinalizeQuillonUnit();
  // A second file with only the shared project S, running when written; after reading it is active
  // again and nothing is held as sleep activity.
  Q().Projects().Add()->SetName("S");
  Share(Q().Projects().GetProject(0), 4, 1);
  Q().Projects().GetProject(0)->SetActive(true);
  TTreeFilerNode sharedFile;
  Q().WriteToFiler(sharedFile);
  FinalizeQuillonUnit();
  Q().ReadFromFiler(sharedFile);
  ASSERT_NE(Q().ActiveActivity(), nullptr);
  EXPECT_EQ(Q().ActiveActivity()->Project()->Name(), "S");
  EXPECT_EQ(Q().SleepActivity(), nullptr);
}
