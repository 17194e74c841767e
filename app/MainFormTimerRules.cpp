/*
 * Decides, without widgets, what each tick of the cloud timer asks of the main window, checks
 * whether the running-project reminder is due, and supplies a millisecond clock that tests can
 * replace.
 */
#include "MainFormTimerRules.h"

#include <chrono>

TCloudTimerStep CloudTimerTick(int64_t& Tag, TDateTime& LastConnectionReminderTime, const TCloudTimerInputs& In) {
  TCloudTimerStep step;
  ++Tag;
  // Sync becomes eligible at six ticks per unit of MinimumSyncInterval (30 for an interval of 5).
  // When blocked, Tag is kept so each later tick retries, and the checks below are skipped.
  if (Tag >= 6 * static_cast<int64_t>(In.MinimumSyncInterval)) {
    if (In.Editing || In.IdleMilliseconds >= 900000 || In.Mode != TQuillonConnectionMode::cmConnected ||
        In.MillisecondsSinceEdit <= 10000)
      return step;
    Tag = 0;
    step.StartSync = true;
    return step;
  }
  step.StopSyncSigns = In.QueueEmpty;
  if (In.Mode == TQuillonConnectionMode::cmConnected)
    LastConnectionReminderTime = In.Now;
  if (!In.Attended && LastConnectionReminderTime != 0)
    return step;
  // TDateTime counts days (ReminderDue divides minutes by 1440): more than 1 day since the last
  // reminder for not connected, 0.0833 of a day for a lost connection.
  if (In.Mode == TQuillonConnectionMode::cmDisconnected && In.Now - LastConnectionReminderTime > 1) {
    LastConnectionReminderTime = In.Now;
    step.Reminder = TCloudReminder::crNotConnected;
  } else if (In.Mode == TQuillonConnectionMode::cmDisconnectedByError &&
             In.Now - LastConnectionReminderTime > 0.0833) {
    LastConnectionReminderTime = In.Now;
    step.Reminder = TCloudReminder::crConnectionLost;
  }
  return step;
}

bool ReminderDue(int32_t ReminderInterval, TDateTime LastBalloon, TDateTime NowValue) {
  return ReminderInterval > 0 && NowValue - LastBalloon > ReminderInterval / 1440.0;
}

namespace {

std::function<int64_t()>& TickClock() {
  static std::function<int64_t()> clock;
  return clock;
}

}  // namespace

int64_t TickCount64() {
  if (TickClock())
    return TickClock()();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SetTickCountFunction(std::function<int64_t()> clock) {
  TickClock() = std::move(clock);
}
