#pragma once

// The main window's clockwork without widgets: the cloud timer's decision on each tick (start a synchronisation,
// stop the busy signs, remind of a missing connection) and the reminder of the running project.

#include "base/DateTime.h"
#include "controls/Debounce.h"
#include "model/QuillonUnit.h"

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>

// The click action of a tray balloon (the tray icon's Tag).
enum class TBalloonAction { baShowPanel, baUpdateDetails, baCloudError, baCloudMessage, baNotConnected };

// What the cloud timer sees on a tick.
struct TCloudTimerInputs {
  int32_t MinimumSyncInterval = 0;
  TQuillonConnectionMode Mode = TQuillonConnectionMode::cmNoCloud;
  bool Editing = false;               // a cell of the activity table is being edited
  uint64_t IdleMilliseconds = 0;      // since the user's last input anywhere on the desktop
  int64_t MillisecondsSinceEdit = 0;  // since the last change of a table cell
  bool QueueEmpty = true;             // the cloud layer has no work waiting
  bool Attended = false;              // the main window is the foreground window or the panel shows
  TDateTime Now = 0;
};

enum class TCloudReminder { crNone, crNotConnected, crConnectionLost };

// What the tick asks of the window.
struct TCloudTimerStep {
  bool StartSync = false;      // start the periodic synchronisation (the tick count is back at 0)
  bool StopSyncSigns = false;  // the queue is empty: stop the busy indicator and the cloud button's pulse
  TCloudReminder Reminder = TCloudReminder::crNone;

  bool operator==(const TCloudTimerStep&) const = default;
};

inline constexpr int64_t SyncNowTag = 1000000;  // set by a new connection: the next eligible tick synchronises

// One tick of either cloud timer: counts Tag up and decides; LastConnectionReminderTime (0 until first set)
// is updated as the reminders and the connected state require.
TCloudTimerStep CloudTimerTick(int64_t& Tag, TDateTime& LastConnectionReminderTime, const TCloudTimerInputs& In);

// The running-project reminder: due when ReminderInterval (minutes) is above 0 and more than that has passed
// since LastBalloon.
bool ReminderDue(int32_t ReminderInterval, TDateTime LastBalloon, TDateTime NowValue);

// A monotonic millisecond clock for the table-edit guard (replaceable for tests).
int64_t TickCount64();
void SetTickCountFunction(std::function<int64_t()> clock);
