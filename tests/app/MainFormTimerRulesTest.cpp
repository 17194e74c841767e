/*
 * Checks the timer rules the main window uses, with no window involved. TDebounce runs its work
 * once a set number of ticks after the last request. CloudTimerTick takes a tick count, the last
 * reminder time and a set of inputs, and decides whether to synchronise, stop the busy signs or
 * remind. ReminderDue decides when the running-project reminder is due. The tests call Tick and
 * CloudTimerTick by hand, and times are TDateTime days.
 */
#include "app/MainFormTimerRules.h"

#include <QObject>
#include <gtest/gtest.h>

TEST(Debounce, ABurstOfRequestsWorksOnceOnTheFourthTickAfterTheLast) {
  QObject owner;
  int work = 0;
  TDebounce debounce(&owner, [&] { ++work; });
  // Two ticks per request never reach the four the count needs, so the work stays undone and the
  // last request leaves the count at 2.
  for (int i = 0; i < 10; ++i) {
    debounce.Request();
    debounce.Tick();
    debounce.Tick();
  }
  EXPECT_EQ(work, 0) << "each request starts the count again";
  EXPECT_EQ(debounce.Tag(), 2);
  debounce.Tick();
  EXPECT_EQ(work, 0);
  debounce.Tick();
  EXPECT_EQ(work, 1);
  EXPECT_FALSE(debounce.Pending());
  EXPECT_EQ(debounce.Tag(), 0);
  // Stop drops a waiting request, so no later tick can run the work.
  debounce.Request();
  debounce.Stop();
  EXPECT_FALSE(debounce.Pending());

  int messages = 0;
  // The last arguments give the interval in ms and the ticks to wait: here the third tick after
  // the request runs the work.
  TDebounce cloudMessages(&owner, [&] { ++messages; }, 150, 3);
  EXPECT_EQ(cloudMessages.Timer()->interval(), 150);
  cloudMessages.Request();
  cloudMessages.Tick();
  cloudMessages.Tick();
  cloudMessages.Tick();
  EXPECT_EQ(messages, 1);
}

namespace {

// Inputs under which the sixth tick may synchronise: connected, 1 s idle, no edit on record and
// the window attended.
TCloudTimerInputs Connected(TDateTime now) {
  TCloudTimerInputs in;
  in.MinimumSyncInterval = 1;
  in.Mode = TQuillonConnectionMode::cmConnected;
  in.IdleMilliseconds = 1000;
  in.MillisecondsSinceEdit = INT64_MAX;
  in.Attended = true;
  in.Now = now;
  return in;
}

}  // namespace

TEST(CloudTimer, TheSixthTickSynchronisesWhenTheUserIsThereAndNotEditing) {
  int64_t tag = 0;
  TDateTime reminder = 0;
  const TDateTime now = 46000;
  TCloudTimerInputs in = Connected(now);
  for (int tick = 1; tick <= 5; ++tick)
    EXPECT_FALSE(CloudTimerTick(tag, reminder, in).StartSync) << tick;
  EXPECT_EQ(reminder, now) << "connected: the reminder clock follows";
  EXPECT_TRUE(CloudTimerTick(tag, reminder, in).StartSync);
  EXPECT_EQ(tag, 0);

  // Eligible ticks that may not synchronise keep the count.
  struct Blocker {
    const char* why;
    void (*apply)(TCloudTimerInputs&);
  };
  const Blocker blockers[] = {
      {"editing a cell", [](TCloudTimerInputs& i) { i.Editing = true; }},
      {"15 minutes without input", [](TCloudTimerInputs& i) { i.IdleMilliseconds = 900000; }},
      {"an edit 5 s ago", [](TCloudTimerInputs& i) { i.MillisecondsSinceEdit = 5000; }},
      {"an edit exactly 10 s ago", [](TCloudTimerInputs& i) { i.MillisecondsSinceEdit = 10000; }},
      {"not connected", [](TCloudTimerInputs& i) { i.Mode = TQuillonConnectionMode::cmDisconnected; }},
  };
  // Each blocker starts from a count of 6: the blocked tick raises it to 7 rather than resetting
  // it, so the next unblocked tick synchronises at once.
  for (const Blocker& b : blockers) {
    tag = 6;
    TCloudTimerInputs blocked = in;
    b.apply(blocked);
    EXPECT_EQ(CloudTimerTick(tag, reminder, blocked), TCloudTimerStep{}) << b.why;
    EXPECT_EQ(tag, 7) << b.why << ": postponed, not reset";
    EXPECT_TRUE(CloudTimerTick(tag, reminder, in).StartSync) << b.why << ": the next tick goes";
  }
  // Just inside the limits: 899999 ms idle is under 15 minutes and 10001 ms since the edit is past
  // 10 s, so from a count of 5 this sixth tick goes.
  in.IdleMilliseconds = 899999;
  in.MillisecondsSinceEdit = 10001;
  tag = 5;
  EXPECT_TRUE(CloudTimerTick(tag, reminder, in).StartSync);

  in.MinimumSyncInterval = 0;
  for (int tick = 0; tick < 3; ++tick)
    EXPECT_TRUE(CloudTimerTick(tag, reminder, in).StartSync) << "interval 0: every tick";
  // SyncNowTag skips the count, so even an interval of 60 starts the job on this tick.
  tag = SyncNowTag;
  in.MinimumSyncInterval = 60;
  EXPECT_TRUE(CloudTimerTick(tag, reminder, in).StartSync) << "a new connection synchronises at once";
}

TEST(CloudTimer, BelowTheThresholdItStopsTheBusySignsAndReminds) {
  int64_t tag = 0;
  TDateTime reminder = 0;
  TDateTime now = 46000;
  TCloudTimerInputs in = Connected(now);
  in.MinimumSyncInterval = 1000;
  in.QueueEmpty = false;
  EXPECT_FALSE(CloudTimerTick(tag, reminder, in).StopSyncSigns);
  in.QueueEmpty = true;
  EXPECT_TRUE(CloudTimerTick(tag, reminder, in).StopSyncSigns);

  in.Mode = TQuillonConnectionMode::cmDisconnected;
  in.Attended = false;
  reminder = 0;
  EXPECT_EQ(CloudTimerTick(tag, reminder, in).Reminder, TCloudReminder::crNotConnected)
      << "the first reminder comes even unattended";
  EXPECT_EQ(reminder, now);
  in.Now = now + 2;
  EXPECT_EQ(CloudTimerTick(tag, reminder, in).Reminder, TCloudReminder::crNone)
      << "later ones only while the window or the panel is in front";
  in.Attended = true;
  EXPECT_EQ(CloudTimerTick(tag, reminder, in).Reminder, TCloudReminder::crNotConnected);
  in.Now += 0.99;
  EXPECT_EQ(CloudTimerTick(tag, reminder, in).Reminder, TCloudReminder::crNone) << "at most once a day";

  in.Mode = TQuillonConnectionMode::cmDisconnectedByError;
  // 0.0832 days is about 1 h 59.8 min and 0.0834 about 2 h 0.1 min, either side of the two hours a
  // lost connection waits since the last reminder.
  in.Now = reminder + 0.0832;
  EXPECT_EQ(CloudTimerTick(tag, reminder, in).Reminder, TCloudReminder::crNone) << "within two hours";
  in.Now = reminder + 0.0834;
  EXPECT_EQ(CloudTimerTick(tag, reminder, in).Reminder, TCloudReminder::crConnectionLost);
  in.Mode = TQuillonConnectionMode::cmNoCloud;
  in.Now += 5;
  EXPECT_EQ(CloudTimerTick(tag, reminder, in).Reminder, TCloudReminder::crNone) << "no cloud, no reminder";
}

TEST(CloudTimer, TheRunningReminderFollowsItsInterval) {
  const TDateTime last = 46000;
  // The interval is in minutes against TDateTime days, so 30 minutes is 30/1440: 29.9 minutes is
  // not yet due, and 30.1 is.
  EXPECT_FALSE(ReminderDue(0, last, last + 10)) << "interval 0 switches it off";
  EXPECT_FALSE(ReminderDue(30, last, last + 29.9 / 1440.0));
  EXPECT_TRUE(ReminderDue(30, last, last + 30.1 / 1440.0));
}
