// A timer against the clocks a user's computer has: daylight-saving switches in two zones, a wall clock set back
// and forward, sleeps that were and were not announced, a trip to another zone and a start in another zone. The
// clock is an instant of the test's with the zone as a parameter (support/TestClock.h).

#include "ModelFixture.h"
#include "base/Format.h"
#include "support/TestClock.h"
#include "treefile/TreeFiler.h"

#include <QBuffer>
#include <functional>

namespace {

TDateTime At(int y, int m, int d, int h, int n) {
  return EncodeDateTime(y, m, d, h, n, 0, 0);
}

QString Text(TDateTime value) {
  return FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), value);
}

constexpr int64_t Minute = 60000;
constexpr int64_t Hour = 60 * Minute;

class ClockTest : public ModelTest {
protected:
  void SetUp() override {
    ModelTest::SetUp();
    Watch();
    project = AddProject("Local");
  }

  // Notes what the root says of the clocks, as the main window hears it.
  void Watch() {
    Q().OnClockNotice = [this](const QString& text, bool tell) {
      (tell ? told : journal) << text;
    };
  }

  FakeQuestions& Questions() { return Buttons().questions; }
  TQuillonActivity* Stop() {
    TQuillonActivity* a = Q().ActiveActivity();
    project->SetActive(false);
    return a;
  }

  TQuillonProject* project = nullptr;
  QStringList told, journal;
};

}  // namespace

// What a timer records from its start to its stop is the time that really passed, whatever the wall clock showed
// meanwhile: the stop never deletes or shortens it, its stored end is the wall clock's time at the stop, and a
// change of the wall clock or the zone is told once.
TEST_F(ClockTest, ATimerRecordsTheTimeThatReallyPassed) {
  using TSteps = std::function<void(TTestClock&, TQuillon&)>;
  struct Case {
    const char* what;
    const char* zone;
    TDateTime start;
    TSteps steps;
    int64_t minutes;
    int told;
  } cases[] = {
      {"across the autumn switch, from summer 02:40 to winter 02:20", "Europe/Berlin", At(2026, 10, 25, 2, 40),
       [](TTestClock& c, TQuillon&) { c.PassMinutes(40); }, 40, 0},
      {"across the spring switch", "Europe/Berlin", At(2026, 3, 29, 1, 40),
       [](TTestClock& c, TQuillon&) { c.PassMinutes(40); }, 40, 0},
      {"across the autumn switch in New York", "America/New_York", At(2026, 11, 1, 1, 40),
       [](TTestClock& c, TQuillon&) { c.PassMinutes(40); }, 40, 0},
      {"across the spring switch in New York", "America/New_York", At(2026, 3, 8, 1, 40),
       [](TTestClock& c, TQuillon&) { c.PassMinutes(40); }, 40, 0},
      {"three hours across the autumn switch", "Europe/Berlin", At(2026, 10, 25, 1, 30),
       [](TTestClock& c, TQuillon&) { c.PassMinutes(180); }, 180, 0},
      {"the clock set back an hour during a 30-minute run", "Europe/Berlin", At(2026, 5, 4, 10, 0),
       [](TTestClock& c, TQuillon& q) {
         c.PassMinutes(10);
         c.SetWall(-Hour);
         q.CheckClock();
         c.PassMinutes(20);
       },
       30, 1},
      {"the clock set back an hour during a 2-hour run, seen only at the stop", "Europe/Berlin", At(2026, 5, 4, 10, 0),
       [](TTestClock& c, TQuillon&) {
         c.PassMinutes(60);
         c.SetWall(-Hour);
         c.PassMinutes(60);
       },
       120, 1},
      {"the clock set back before the start of a minute's run", "Europe/Berlin", At(2026, 5, 4, 10, 0),
       [](TTestClock& c, TQuillon&) {
         c.PassMinutes(1);
         c.SetWall(-2 * Hour);
       },
       1, 1},
      {"the clock set forward two hours", "Europe/Berlin", At(2026, 5, 4, 10, 0),
       [](TTestClock& c, TQuillon& q) {
         c.PassMinutes(10);
         c.SetWall(2 * Hour);
         q.CheckClock();
         c.PassMinutes(20);
       },
       30, 1},
      {"the clock set a year on, looked at twice", "Europe/Berlin", At(2026, 12, 16, 9, 0),
       [](TTestClock& c, TQuillon& q) {
         c.PassMinutes(5);
         c.SetWall(365 * 24 * Hour);
         q.CheckClock();
         c.PassMinutes(1);
         q.CheckClock();
         c.PassMinutes(4);
       },
       10, 1},
      {"a few seconds set by a time service", "Europe/Berlin", At(2026, 5, 4, 10, 0),
       [](TTestClock& c, TQuillon& q) {
         c.PassMinutes(10);
         c.SetWall(-5000);
         q.CheckClock();
         c.PassMinutes(10);
       },
       20, 0},
      {"a trip to New York while it runs", "Europe/Berlin", At(2026, 5, 4, 10, 0),
       [](TTestClock& c, TQuillon& q) {
         c.PassMinutes(10);
         TTestClock::Zone("America/New_York");
         q.CheckClock();
         c.PassMinutes(20);
       },
       30, 1},
      {"a short suspend across the autumn switch, resumed", "Europe/Berlin", At(2026, 10, 25, 2, 40),
       [](TTestClock& c, TQuillon& q) {
         c.PassMinutes(10);
         q.Sleep();
         c.Sleep(4 * Minute);
         q.WakeUp();
         c.PassMinutes(26);
       },
       40, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TTestClock clock(c.zone, c.start);
    told.clear();
    project->SetActive(true);
    TQuillonActivity* a = Q().ActiveActivity();
    c.steps(clock, Q());
    ASSERT_EQ(Stop(), a);
    ASSERT_EQ(project->Activities().IndexOf(a), project->Activities().Count() - 1) << "kept";
    EXPECT_EQ(a->DurationSeconds(), c.minutes * 60);
    EXPECT_EQ(RealMSecsBetween(a->StartTime(), a->StoredEndTime()), c.minutes * Minute);
    EXPECT_EQ(Text(a->StoredEndTime()), Text(clock.Local()));
    EXPECT_EQ(told.size(), c.told) << qPrintable(told.join(u'\n'));
  }
}

TEST_F(ClockTest, AChangeOfTheClockIsToldWithWhatTheActivityCounts) {
  TTestClock clock("Europe/Berlin", At(2026, 5, 4, 10, 0));
  project->SetActive(true);
  TQuillonActivity* a = Q().ActiveActivity();
  clock.PassMinutes(30);
  clock.SetWall(-Hour);
  Q().CheckClock();
  ASSERT_EQ(told.size(), 1);
  EXPECT_EQ(told[0], "The clock went back by 1 hours 0 min while Local ran: its activity counts the 30 min that "
                     "really passed and starts at 04-05-2026 09:00:00.");
  EXPECT_EQ(Text(a->StartTime()), "2026-05-04 09:00:00");
  EXPECT_EQ(a->Modified(), TQuillonActivityModified::msModified);
  TTestClock::Zone("Asia/Kolkata");
  Q().CheckClock();
  ASSERT_EQ(told.size(), 2);
  EXPECT_EQ(told[1], "The time zone changed to Asia/Kolkata while Local ran: its activity counts the 30 min that "
                     "really passed and starts at 04-05-2026 12:30:00.");
}

// A sleep of the machine that nobody announced (the boot clock counted it, the awake clock did not) is a suspend:
// the timer stopped when the machine went to sleep and is asked about, or resumed after a short break.
TEST_F(ClockTest, ASleepNobodyAnnouncedIsTakenAsASuspend) {
  TTestClock clock("Europe/Berlin", At(2026, 5, 4, 10, 0));
  project->SetActive(true);
  TQuillonActivity* a = Q().ActiveActivity();
  clock.PassMinutes(10);
  Q().CheckClock();
  clock.Pass(1000);
  const TDateTime asleep = clock.Local();
  clock.Sleep(2 * Hour);
  Q().CheckClock();
  EXPECT_EQ(Q().ActiveActivity(), nullptr);
  EXPECT_EQ(Q().SleepActivity(), a);
  EXPECT_EQ(Text(a->StoredEndTime()), Text(asleep));
  ASSERT_EQ(Questions().asked.size(), 1);
  EXPECT_TRUE(Questions().asked[0].startsWith("You were 2 hours 0 min away!|")) << qPrintable(Questions().asked[0]);
  Questions().Answer(false);
  EXPECT_EQ(a->DurationSeconds(), 10 * 60 + 1);

  project->SetActive(true);
  TQuillonActivity* b = Q().ActiveActivity();
  clock.PassMinutes(10);
  Q().CheckClock();
  clock.Sleep(2 * Minute);
  Q().CheckClock();
  EXPECT_EQ(Q().ActiveActivity(), b);  // a short break: it resumed, the time away counts
  clock.PassMinutes(8);
  EXPECT_EQ(b->DurationSeconds(), 20 * 60);
  EXPECT_EQ(Questions().asked.size(), 1);

  // A sleep that was announced is not taken a second time at the next look.
  journal.clear();
  Q().Sleep();
  clock.Sleep(2 * Minute);
  Q().WakeUp();
  Q().CheckClock();
  EXPECT_TRUE(journal.isEmpty()) << qPrintable(journal.join(u'\n'));
  EXPECT_EQ(Q().ActiveActivity(), b);
  EXPECT_EQ(Q().SleepActivity(), nullptr);
  EXPECT_EQ(Questions().asked.size(), 1);
  EXPECT_EQ(b->DurationSeconds(), 22 * 60);
}

// Started again in another zone, a timer that ran at the last save is measured by the instant the file keeps: the
// time away is the real time since then, and the activity runs on with its real length in the new zone's times.
TEST_F(ClockTest, AStartInAnotherZoneCountsTheTimeThatReallyPassed) {
  struct Case {
    const char* zone;
    int64_t awayMinutes;
    bool asks;
  } cases[] = {{"Asia/Kolkata", 1, false}, {"America/Los_Angeles", 1, false}, {"Asia/Kolkata", 120, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    journal.clear();
    TTestClock clock("Europe/Berlin", At(2026, 5, 4, 10, 0));
    project->SetActive(true);
    clock.PassMinutes(30);
    TTreeFilerNode file;
    Q().WriteToFiler(file);

    FinalizeQuillonUnit();
    Watch();
    TTestClock::Zone(c.zone);
    clock.PassMinutes(c.awayMinutes);
    Q().ReadFromFiler(file);
    TQuillonActivity* read = Q().SleepActivity();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(journal.size(), 1);
    EXPECT_EQ(Text(read->StoredEndTime()), Text(UtcToLocal(clock.reading.Utc - c.awayMinutes * Minute)));
    EXPECT_EQ(read->DurationSeconds(), 30 * 60);
    Q().WakeUp();
    if (c.asks) {
      ASSERT_EQ(Questions().asked.size(), 1);
      EXPECT_EQ(Questions().asked[0],
                "You were 2 hours 0 min away!|Activity New... in project Local was running, resume activity? This "
                "results in a duration of 2 hours 30 min");
      Questions().Answer(true);
    }
    ASSERT_EQ(Q().ActiveActivity(), read);
    EXPECT_EQ(read->DurationSeconds(), (30 + c.awayMinutes) * 60);
    clock.PassMinutes(5);
    EXPECT_EQ(read->DurationSeconds(), (35 + c.awayMinutes) * 60);
    FinalizeQuillonUnit();
    project = AddProject("Local");
    Watch();
  }
}

// The length in whole seconds reads the same after the data file's round trip, in both of its forms.
TEST_F(ClockTest, LengthsReadTheSameAfterTheDataFilesRoundTrip) {
  SetLocalZone(QTimeZone("Europe/Berlin"));
  const TDateTime starts[] = {At(2026, 10, 25, 2, 10), At(2026, 3, 29, 1, 59), At(2026, 5, 4, 9, 0) + 0.123 * OneSecond,
                              At(1899, 1, 1, 10, 0)};
  const int64_t lengths[] = {999, 1000, 1500, 2 * Hour + 500, 59 * Minute + 59999};
  for (TDateTime start : starts)
    for (int64_t length : lengths) {
      TQuillonActivity* a = project->Activities().Add(true);
      a->SetStartTime(start);
      a->SetEndTime(AddRealMSecs(start, length));
    }
  std::vector<int64_t> before;
  for (qsizetype i = 0; i < project->Activities().Count(); ++i)
    before.push_back(project->Activities().GetActivity(i)->DurationSeconds());
  for (const bool binary : {false, true}) {
    TTreeFilerNode file;
    Q().WriteToFiler(file);
    QBuffer bytes;
    ASSERT_TRUE(bytes.open(QIODevice::ReadWrite));
    ASSERT_TRUE(binary ? file.SaveToBinary(bytes) : file.SaveToXML(bytes));
    bytes.seek(0);
    TTreeFilerNode read;
    ASSERT_TRUE(binary ? read.LoadFromBinary(bytes) : read.LoadFromXML(bytes, false));
    FinalizeQuillonUnit();
    Q().ReadFromFiler(read);
    project = Q().Projects().GetProject(0);
    for (qsizetype i = 0; i < project->Activities().Count(); ++i)
      EXPECT_EQ(project->Activities().GetActivity(i)->DurationSeconds(), before[static_cast<size_t>(i)]) << i;
  }
}
