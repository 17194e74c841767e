/*
 * Holds the widget-free rules behind the cloud windows, each a free function over plain values or
 * a small state struct that the caller keeps between calls. CloudResultReport and NoteSyncResult
 * update that caller-held state with each new result, and SyncUnreachable reads the sync state
 * back against the run interval. The remaining functions map rows, settings and codes between
 * editor forms, the model, JSON and display text, and they share no state.
 */
#include "CloudWindowRules.h"

#include "base/DateTime.h"
#include "base/Format.h"
#include "base/SysUtils.h"
#include "cloud/JSON.h"
#include "cloud/QuillonCloud.h"

#include <QLocale>
#include <QRegularExpression>
#include <algorithm>

// A 0 or a repeat of the code last remembered is quiet. For -3 or -5, starting from idle: the
// first sets the counter to 3, the next two bring it to 2 and 1, and the fourth brings it to 0 and
// reports unavailable. Further ones leave it at 0 and stay quiet until a 0 or another code resets
// it.
TCloudReportAction CloudResultReport(TCloudReportState& State, int32_t Code) {
  if (Code == 0 || Code == State.LastCode) {
    State.Counter = -1;
    State.LastCode = Code;
    return TCloudReportAction::craNone;
  }
  if (Code == -3 || Code == -5) {
    if (State.Counter == -1) {
      State.Counter = 3;
    } else if (State.Counter > 0) {
      --State.Counter;
      if (State.Counter == 0)
        return TCloudReportAction::craUnavailable;
    }
    return TCloudReportAction::craNone;
  }
  // Remembering the new code makes its repeats fall into the first, quiet branch.
  State.Counter = -1;
  State.LastCode = Code;
  return TCloudReportAction::craBalloon;
}

QString NoteSyncResult(TSyncFailure& State, const TQuillonSyncResult& Result, TDateTime Now) {
  if (Result.Response == 0) {
    State = {};
    return {};
  }
  // Since is set only on the first failure in a row, while Code is still 0, so it marks when the
  // failures began; a good result clears all three fields.
  if (State.Code == 0)
    State.Since = Now;
  State.Code = Result.Response;
  // An empty reason falls back to the code's own text.
  State.Reason = Result.Reason.isEmpty() ? TQuillonCloudFacade::CodeStr(Result.Response) : Result.Reason;
  return Format(QStringLiteral("the cloud synchronisation failed with code %d: %s"), {State.Code, State.Reason});
}

bool SyncUnreachable(const TSyncFailure& State, int32_t IntervalMinutes, TDateTime Now) {
  // A second's leeway: the timer that starts the runs counts in ticks of ten seconds.
  return State.Code != 0 && (Now - State.Since) * 1440 + 1.0 / 60 >= IntervalMinutes;
}

bool SyncRefusesAccount(int32_t Code) {
  switch (Code) {
    case -5:
    case -102:
    case -103:
    case -105:
    case -107:
      return true;
    default:
      return false;
  }
}

QString LastSyncTimeText(int32_t Seconds) {
  // Zero or fewer seconds means no synchronisation has happened.
  if (Seconds <= 0)
    return QStringLiteral("never");
  const QDateTime time = DateTimeToQDateTime(CloudTimeToDateTime(Seconds));
  return QLocale().toString(time, QLocale::ShortFormat);
}

TCloudStatusLine CloudStatusLine(const TCloudStatusInputs& In) {
  TCloudStatusLine line;
  // No project, or a dbID of 0 or less, leaves the line hidden with its default colours. The cases
  // below are tried in order, and the first that fits returns.
  if (!In.HasProject || In.dbID <= 0)
    return line;
  line.Visible = true;
  constexpr TColor red = 0x0000FF;
  if (In.SyncFailureCode != 0 && (In.Mode == TQuillonConnectionMode::cmConnected ||
                                  In.Mode == TQuillonConnectionMode::cmDisconnectedByError)) {
    line.Text = Format(QStringLiteral("Synchronization failed: %s (last sync: %s)"),
                       {In.SyncFailureReason, LastSyncTimeText(In.LastSyncTime)});
    line.Glyph = QChar(0xF071);
    line.TextColor = red;
    line.GlyphColor = red;
    return line;
  }
  if (In.Mode != TQuillonConnectionMode::cmConnected) {
    line.Text = QStringLiteral("No cloud access...");
    line.Glyph = QChar(0xF071);
    return line;
  }
  // A connection error takes precedence over a project error; only negative project errors count
  // here, and positive ones fall through to the plain line at the end.
  if (In.LastCloudErrorCode != 0 || In.ProjectLastError < 0) {
    const bool connection = In.LastCloudErrorCode != 0;
    line.Text = (connection ? QStringLiteral("Connection: ") : QStringLiteral("Project: ")) +
                TQuillonCloudFacade::CodeStr(connection ? In.LastCloudErrorCode : In.ProjectLastError) +
                QStringLiteral(" - ") + In.Performance;
    line.Glyph = QChar(0xF071);
    line.TextColor = red;
    line.GlyphColor = red;
    return line;
  }
  const QString time = LastSyncTimeText(In.LastSyncTime);
  if (In.ProjectLastError == 0) {
    line.Text = Format(QStringLiteral("Project is up to date. %s (last sync: %s) - %s"),
                       {In.LastSyncInfo, time, In.Performance});
    line.Glyph = QChar(0xF00C);
    line.TextColor = 0x008000;
    return line;
  }
  line.Text = Format(QStringLiteral("%s (last sync: %s) - %s"), {In.LastSyncInfo, time, In.Performance});
  line.Glyph = QChar(0xF0C2);
  return line;
}

// e.g. " a=1; tag ;;b=x=y" gives (a, 1), a plain "tag" and (b, x=y): empty items are skipped and
// only the first "=" splits.
std::vector<TAttributeRow> SplitAttributes(const QString& Attributes) {
  std::vector<TAttributeRow> rows;
  for (const QString& part : Attributes.split(u';')) {
    const QString item = Trim(part);
    if (item.isEmpty())
      continue;
    const qsizetype eq = item.indexOf(u'=');
    if (eq < 0)
      rows.push_back({item, QString(), true});
    else
      rows.push_back({item.left(eq), item.mid(eq + 1), false});
  }
  return rows;
}

QString JoinAttributes(const std::vector<TAttributeRow>& Rows) {
  QStringList items;
  for (const TAttributeRow& row : Rows)
    items << (row.Plain && row.Value.isEmpty() ? row.Name : row.Name + u'=' + row.Value);
  return items.join(u';');
}

void StoreTaskRows(TQuillonTaskList& Tasks, const std::vector<TTaskRow>& Rows) {
  Tasks.Clear();
  for (const TTaskRow& row : Rows) {
    TQuillonTask* task = Tasks.Add(Tasks.GetUniqueName(row.Name));
    task->SetPrice(row.Price);
    task->SetIsDefault(row.Default);
    // Task types outside 0 to 2 are clamped to the nearer end; VAT is divided by 100 from the
    // table's per cent, so 19 becomes 0.19.
    task->SetTaskType(static_cast<TQuillonTaskType>(std::clamp(row.TaskType, 0, 2)));
    task->SetVAT(row.VAT / 100);
  }
}

int32_t RightsToRole(int32_t Rights) {
  static constexpr int32_t roles[] = {3, 2, 4, 5, 10};
  // Indexed by the Rights choice; any choice out of range falls back to 3, the first entry's code.
  return Rights >= 0 && Rights < 5 ? roles[Rights] : 3;
}

void NewProjectUsersToJSON(const std::vector<TNewProjectUserRow>& Rows, TJSON& Array) {
  for (const TNewProjectUserRow& row : Rows) {
    TQuillonCloudSettings settings;
    // Prices choice 2 hides prices; choice 0 keeps the default usage, and choices 1 and 2 make it
    // read-only.
    settings.SetPriceOption(row.Prices == 2 ? TQuillonPriceOption::poNone : TQuillonPriceOption::poPrice);
    settings.SetPriceUsage(row.Prices == 0 ? TQuillonPriceUsage::puDefault : TQuillonPriceUsage::puReadonly);
    settings.SetInvoicer(row.Invoicer);
    TJSON* user = Array.Add();
    user->WriteInteger(QStringLiteral("ID"), row.ID);
    user->WriteString(QStringLiteral("cloudSettings"), settings.CloudSettings());
    user->WriteInteger(QStringLiteral("options"), RightsToRole(row.Rights));
    user->WriteBoolean(QStringLiteral("inform"), row.Inform);
  }
}

TProjectMenuRoleState ProjectMenuRoleState(int32_t Role) {
  TProjectMenuRoleState s;
  // Only role 1 may delete the project; roles 1 and 10 edit users and settings, and role 2 may
  // also add tags. Role 0 and any other code enable nothing.
  s.EditUsers = Role == 1 || Role == 10;
  s.DeleteProject = Role == 1;
  s.ProjectSettings = Role == 1 || Role == 10;
  s.AddTag = Role == 1 || Role == 2 || Role == 10;
  return s;
}

QString ProjectUserLine(const QString& Name, const QString& Email, int32_t Role, bool Invoicer) {
  QString line = Format(QStringLiteral("%s (%s)"), {Name, Email});
  switch (Role) {
    case 0: line += QStringLiteral(" - (Unknown)"); break;
    case 1: line += QStringLiteral(" - (Owner)"); break;
    case 2: line += QStringLiteral(" - (Read and write)"); break;
    case 3: line += QStringLiteral(" - (Read only)"); break;
    case 4: line += QStringLiteral(" - (Personal)"); break;
    case 5: line += QStringLiteral(" - (Restricted)"); break;
    case 10: line += QStringLiteral(" - (Moderator)"); break;
    // Codes not listed add no role text.
    default: break;
  }
  if (Invoicer)
    line += QStringLiteral(" - Invoicer");
  return line;
}

bool ProjectHasAttribute(const QStringList& ProjectItems, const QString& Attribute) {
  return ProjectItems.contains(Attribute, Qt::CaseInsensitive);
}

QString MenuAttributesText(const QStringList& ProjectItems, const QStringList& Captions,
                           const std::vector<bool>& Checked) {
  QStringList items;
  for (qsizetype i = 0; i < Captions.size(); ++i) {
    // Checked holds one entry per caption, and a caption repeated in the menu is added once.
    if (!Checked[static_cast<size_t>(i)] || items.contains(Captions[i], Qt::CaseInsensitive))
      continue;
    // The anchored, escaped, case-insensitive pattern finds the project item with exactly the
    // caption's text, so the project's spelling is kept. E.g. project items "urgent;x", captions
    // Urgent and Later, both checked: the result is "urgent;Later;x".
    const qsizetype own = ProjectItems.indexOf(QRegularExpression(
        QRegularExpression::anchoredPattern(QRegularExpression::escape(Captions[i])),
        QRegularExpression::CaseInsensitiveOption));
    items << (own >= 0 ? ProjectItems[own] : Captions[i]);
  }
  for (const QString& item : ProjectItems)
    if (!Captions.contains(item, Qt::CaseInsensitive))
      items << item;
  return items.join(u';');
}
