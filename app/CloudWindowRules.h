#pragma once

// The rules of the cloud windows without widgets: the main window's report of cloud results and the project's
// cloud status line, the attribute editor's split and join of a project's attribute text, the task editor's
// store of its rows, the new-project dialog's user choices and the project menu's role rules.

#include "graphics/Colors.h"
#include "model/QuillonCloudServices.h"
#include "model/QuillonUnit.h"

#include <QChar>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

class TJSON;

inline constexpr TColor CloudGoodColor = 0xFFB66C;
inline constexpr TColor CloudErrorColor = 0x0000FF;
inline constexpr TColor CloudIdleColor = 0xFFFFFF;
inline constexpr TColor CloudUnavailableColor = 0xC0C0C0;

// The cloud button's glyph colour for a connection mode: connected, disconnected by an error, else idle.
inline TColor CloudModeColor(TQuillonConnectionMode Mode) {
  return Mode == TQuillonConnectionMode::cmConnected             ? CloudGoodColor
         : Mode == TQuillonConnectionMode::cmDisconnectedByError ? CloudErrorColor
                                                                 : CloudIdleColor;
}

// What the window remembers of the cloud results it was told: the last code and the countdown of repeated
// network errors (-1 when idle).
struct TCloudReportState {
  int32_t LastCode = 0;
  int32_t Counter = -1;
};
enum class TCloudReportAction { craNone, craUnavailable, craBalloon };
// One result: 0 or the code told last resets the countdown; -3 and -5 count down from 3 and the fourth in a row
// makes the connection unavailable (the last code stays); any other new code is told in a balloon.
TCloudReportAction CloudResultReport(TCloudReportState& State, int32_t Code);

// The posting run at the program's end, after its save, gets at most this many seconds.
inline constexpr int EndPostSeconds = 2;

// What the window knows of the synchronisations it ran: the last one's failure (Code 0: it went well) with its
// reason, and when the failed runs in a row began.
struct TSyncFailure {
  int32_t Code = 0;
  QString Reason;
  TDateTime Since = 0;
};
// Takes a run's outcome (Now: its end); the journal line of a failed run, with its code and reason, and
// nothing for a good one.
QString NoteSyncResult(TSyncFailure& State, const TQuillonSyncResult& Result, TDateTime Now);
// The service counts as unreachable once the runs have failed for the user's interval between runs (minutes)
// or longer.
bool SyncUnreachable(const TSyncFailure& State, int32_t IntervalMinutes, TDateTime Now);

// Whether a failed run's code is the service's refusal of the account (the HTTP pair or access refused, a wrong
// password, an unknown user, access denied, a client no longer supported): only such a failure of the start-up
// run ends the connection. A failure of the transport, of the reply or of the service itself leaves it for the
// periodic runs to try again.
bool SyncRefusesAccount(int32_t Code);

// The status line of the project page for the selected project.
struct TCloudStatusInputs {
  bool HasProject = false;
  int32_t dbID = 0;
  TQuillonConnectionMode Mode = TQuillonConnectionMode::cmNoCloud;
  // The last synchronisation's failure (0: none), which the line tells before anything else while the account
  // is connected or its connection ended by an error.
  int32_t SyncFailureCode = 0;
  QString SyncFailureReason;
  int32_t LastCloudErrorCode = 0;
  int32_t ProjectLastError = 1;
  QString LastSyncInfo;
  int32_t LastSyncTime = 0;  // seconds since 1970-01-01 on the local clock
  QString Performance;
};
struct TCloudStatusLine {
  bool Visible = false;
  QString Text;
  QChar Glyph;
  TColor TextColor = 0x808080;
  TColor GlyphColor = 0x808080;
};
TCloudStatusLine CloudStatusLine(const TCloudStatusInputs& In);
// The last synchronisation's time in the locale's short date and time; "never" for none.
QString LastSyncTimeText(int32_t Seconds);

// One row of the attribute editor: Plain marks an item that had no "=" (a tag), written back as its name alone
// while its value stays empty.
struct TAttributeRow {
  QString Name;
  QString Value;
  bool Plain = false;
};
// The project's items (trimmed, empty ones skipped) as rows: the name before the first "=", the value after it.
std::vector<TAttributeRow> SplitAttributes(const QString& Attributes);
// The rows joined with ";": name "=" value, or the name alone for a plain item without a value.
QString JoinAttributes(const std::vector<TAttributeRow>& Rows);

// One row of the task editor.
struct TTaskRow {
  QString Name;
  double Price = 0;
  bool Default = false;
  int32_t TaskType = 0;
  double VAT = 0;  // in per cent, as the table shows it
};
// Empties the list and adds one task per row in order, each name made unique within the list; the tasks carry
// no server identifiers.
void StoreTaskRows(TQuillonTaskList& Tasks, const std::vector<TTaskRow>& Rows);

// A ticked row of the new-project dialog's users grid.
struct TNewProjectUserRow {
  int32_t ID = 0;
  int32_t Rights = 0;  // Read Only, Read-Write, Personal, Restricted, Moderator
  int32_t Prices = 0;  // Default, Read Only, Hide
  bool Invoicer = false;
  bool Inform = false;
};
// The role code of a "Rights" choice: 3, 2, 4, 5, 10.
int32_t RightsToRole(int32_t Rights);
// The users array that creates a cloud project with them: "ID", "cloudSettings", "options", "inform" each.
void NewProjectUsersToJSON(const std::vector<TNewProjectUserRow>& Rows, TJSON& Array);

// The project menu's commands for the user's role in a shared project (0 while unknown).
struct TProjectMenuRoleState {
  bool EditUsers = false;     // "Add user", "Delete user"
  bool DeleteProject = false;
  bool ProjectSettings = false;  // price boxes, "Edit tasks...", "Edit icon..."
  bool AddTag = false;
};
TProjectMenuRoleState ProjectMenuRoleState(int32_t Role);
// One line of the user list: "name (e-mail)", the role and " - Invoicer".
QString ProjectUserLine(const QString& Name, const QString& Email, int32_t Role, bool Invoicer);
// Whether a project's attribute items include Attribute, without regard to case.
bool ProjectHasAttribute(const QStringList& ProjectItems, const QString& Attribute);
// The attribute menu's new text for a project: the checked captions in menu order (in the project's own
// spelling where it has the item), then the project's items that no caption names, in their order; nothing of
// the project's is dropped but what the menu unchecks.
QString MenuAttributesText(const QStringList& ProjectItems, const QStringList& Captions, const std::vector<bool>& Checked);
