// Units, validation and the change reports of the typed grid, and its date-time access to cells.
#include "FloatGridCells.h"

#include "base/Format.h"
#include "base/SysUtils.h"
#include "base/TypedNumber.h"

#include <utility>

namespace {

// Resets the report state when a report ends, also through an exception.
template <class F>
class TScopeExit {
public:
  explicit TScopeExit(F f) : fF(std::move(f)) {}
  // F runs when the scope ends, whether normally or through an exception. Copying is deleted so
  // that it runs once.
  ~TScopeExit() { fF(); }
  TScopeExit(const TScopeExit&) = delete;
  TScopeExit& operator=(const TScopeExit&) = delete;

private:
  F fF;
};

// How a cell of a date word reads a typed text: true with Text turned into the number of its value; false where it
// does not read, with the reason in Why unless the text is empty or a number, which such a cell holds.
bool ReadDateWordText(TDateWord Word, QString& Text, QString& Why) {
  InitGridFormatSettings();
  TDateTime value = 0;
  QString reason;
  QString kind = QStringLiteral("time");
  bool read = false;
  switch (Word) {
  case TDateWord::DateTime:
    read = TryStrToDateTime(Text, value, GridFormatSettings, &reason);
    kind = QStringLiteral("date and time");
    break;
  case TDateWord::Date:
    read = TryStrToDate(Text, value, GridFormatSettings, &reason);
    kind = QStringLiteral("date");
    break;
  // Time reads with FormatSettings() rather than the grid settings the date kinds use.
  case TDateWord::Time: read = TryStrToTime(Text, value, FormatSettings(), &reason); break;
  case TDateWord::Duration:
  case TDateWord::DurationLong:
    // A length of time as the date editor reads it: hours beyond a day are no fault.
    read = TryStrToDuration(Text, value);
    kind = QStringLiteral("length of time");
    reason = QStringLiteral("it does not read as hours:minutes, with minutes up to 60");
    break;
  case TDateWord::DurationHours:
    read = TryStrToFloat(Text, value);
    // A typed number of hours becomes a fraction of a day by dividing by HoursPerDay. No reason is
    // set, so a text that does not read gives no refusal.
    value /= HoursPerDay;
    break;
  case TDateWord::DurationOther:
  case TDateWord::None: break;
  }
  if (read) {
    Text = FloatToStr(value, FormatSettings());
    return true;
  }
  double number = 0;
  // There is no refusal for the kinds without a reason, for a blank text or for a plain number,
  // since such a cell may hold a number.
  if (!reason.isEmpty() && !Text.trimmed().isEmpty() && !TryStrToFloat(Text, number))
    Why = DateTextRefusal(Text, kind, reason);
  return false;
}

}  // namespace

QString DateTextRefusal(const QString& Text, const QString& Kind, const QString& Reason) {
  // Example: Text " abc ", Kind "date" and Reason "r" give "abc is no date: r.".
  return QStringLiteral("%1 is no %2: %3.").arg(Text.trimmed(), Kind, Reason);
}

double TFloatGridCells::ConvertCellValue(int32_t ACol, int32_t ARow, double Value, bool ToStored) {
  const double factor = FormatRecord(ACol, ARow)->UnitFactor;
  // The format's UnitFactor applies first. Example: with factor 1000 and no unit entry, a stored
  // 2.5 reads as 2500, and 2500 stores as 2.5.
  Value = ToStored ? Value / factor : Value * factor;
  const int32_t index = FormatIndex(ACol, ARow);
  if (index >= 0 && index < FValueNames.Count()) {
    const QString& entry = FValueNames[index];
    const qsizetype eq = entry.indexOf(u'=');
    // A conversion is looked up only from the text after the first comma that follows '=' in the
    // value name. An entry without '=' or without such a comma converts nothing more.
    const qsizetype comma = eq < 0 ? -1 : entry.indexOf(u',', eq + 1);
    double multiplier = 1, offset = 0;
    if (comma >= 0 && FindUnitConversion(entry.mid(comma + 1), multiplier, offset))
      Value = ToStored ? (Value - offset) / multiplier : Value * multiplier + offset;
  }
  return Value;
}

bool TFloatGridCells::ValidateCell(int32_t ACol, int32_t ARow, QString& Text, bool Correct, bool ClearInvalid) {
  if (IsFixedCell(ACol, ARow))
    return true;
  bool result = true;
  const std::shared_ptr<const TCellFormat> format = FormatRecord(ACol, ARow);
  // Date words without a flag prefix read the date, time or hours typed; an impossible one is refused, and the
  // cell keeps its value.
  if (format->Flag.isNull() && (format->Kind == TCellKind::DateWord || format->Kind == TCellKind::DatePattern)) {
    QString why;
    // A date that reads returns at once with Text set to its number, skipping the limits and
    // OnValidateEditText. An unreadable text without a reason goes on to the number checks.
    if (ReadDateWordText(format->Word, Text, why))
      return true;
    if (!why.isEmpty()) {
      // Only a final check (Correct) refuses: while the text is still being typed it is merely not valid yet.
      if (Correct)
        fRefusals << why;
      return false;
    }
  }
  double number = 0;
  if (TryStrToFloat(Text, number)) {
    double limit = 0;
    // The maximum is checked first, and the minimum only when the maximum is kept. Example: with a
    // maximum of 10, "12" returns false, and with Correct the text becomes "10".
    if (GetMaxLimit(ACol, ARow, limit) && number > limit) {
      result = false;
      if (Correct)
        Text = FloatToStr(limit, FormatSettings());
    } else if (GetMinLimit(ACol, ARow, limit) && number < limit) {
      result = false;
      if (Correct)
        Text = FloatToStr(limit, FormatSettings());
    }
  } else if (ClearInvalid && format->ClearsInvalid) {
    // Only number kinds lose a text that is no number; texts, lists, passwords, colours and buttons keep theirs.
    Text.clear();
    result = false;
  }
  // The handler sees Text after any clamping or clearing.
  if (OnValidateEditText)
    OnValidateEditText(EventSender(), ACol, ARow, Text);
  return result;
}

bool TFloatGridCells::ReadCellNumber(int32_t ACol, int32_t ARow, const QString& Text, double& Value,
                                     QString& Reason) {
  return ReadTypedNumber(Text, FormatSettings(), NumberMaskUnit(FormatRecord(ACol, ARow)->Mask), Value, Reason);
}

bool TFloatGridCells::RefusesText(int32_t ACol, int32_t ARow, const QString& Text) {
  const std::shared_ptr<const TCellFormat> format = FormatRecord(ACol, ARow);
  QString why;
  if (format->Flag.isNull() && (format->Kind == TCellKind::DateWord || format->Kind == TCellKind::DatePattern)) {
    QString text = Text;
    if (ReadDateWordText(format->Word, text, why) || why.isEmpty())
      return false;
  } else {
    double value = 0;
    QString reason;
    // Blank texts are never refused, and neither are texts of formats that keep invalid texts. A
    // number is read with the unit of the format's mask.
    if (!format->ClearsInvalid || Text.trimmed().isEmpty() || ReadCellNumber(ACol, ARow, Text, value, reason))
      return false;
    why = QStringLiteral("\"%1\" is not a number: %2. The cell keeps its value.").arg(Text.trimmed(), reason);
  }
  fRefusals << why;
  return true;
}

QStringList TFloatGridCells::TakeRefusals() {
  // The list is handed over and left empty, so each refusal is reported once.
  return std::exchange(fRefusals, {});
}

void TFloatGridCells::EndCellChange() {
  // This acts only while a cell is being edited. Either way the editing coordinates are cleared on
  // the way out.
  if (fEditingCoords.X >= 0 && fEditingCoords.Y >= 0) {
    const int32_t col = fEditingCoords.X, row = fEditingCoords.Y;
    QString text = GetCells(col, row);
    if (RefusesText(col, row, text)) {
      const bool known = fTextBeforeEditCoords.X == col && fTextBeforeEditCoords.Y == row;
      // A refused text gives way to the text saved before the edit when it was saved for this same
      // cell, and otherwise to an empty text. No change is reported for it.
      SetCells(col, row, known ? fTextBeforeEdit : QString());
      fEditingCoords = {-1, -1};
      InvalidateGrid();
      TellRefusals();
      return;
    }
    if (!ValidateCell(col, row, text, true, true))
      SetCells(col, row, text);
    DoChanged(TFloatGridChangedState::csUser);
  }
  fEditingCoords = {-1, -1};
}

void TFloatGridCells::DoChangedRange(const TGridRect& Range, TFloatGridChangedState State) {
  // A range that reaches into the fixed rows or columns is not reported at all.
  if (Range.Top < FixedRows() || Range.Left < FixedCols())
    return;
  TScopeExit reset([this] {
    fChangedState = TFloatGridChangedState::csUser;
    fEditingCoords = {-1, -1};
  });
  fChangedState = State;
  bool handled = false;
  // A handler that sets handled takes the whole range, and the cells are then neither validated
  // nor reported one by one.
  if (OnChangedRange)
    OnChangedRange(EventSender(), Range, State, handled);
  if (handled)
    return;
  for (int32_t row = Range.Top; row <= Range.Bottom; ++row)
    for (int32_t col = Range.Left; col <= Range.Right; ++col) {
      // DoChanged reports only while coordinates are set, and it clears them each time, so they
      // are set again for every cell.
      fEditingCoords = {col, row};
      QString text = GetCells(col, row);
      if (!ValidateCell(col, row, text, true, true))
        SetCells(col, row, text);
      DoChanged(State);
    }
}

bool TFloatGridCells::IsCellWritable(int32_t ACol, int32_t ARow) {
  if (IsFixedCell(ACol, ARow) || !IsCellEditable(ACol, ARow))
    return false;
  return FormatRecord(ACol, ARow)->Writable;
}

TGridRect TFloatGridCells::WriteCellTexts(int32_t Left, int32_t Top, const QList<QStringList>& Texts,
                                          TFloatGridChangedState State) {
  // The area starts empty, with Right < Left and Bottom < Top. Texts that fall past the grid's
  // last row or column are cut off.
  TGridRect area{Left, Top, Left - 1, Top - 1};
  // Per row of the area: which of its columns (from Left) were written.
  std::vector<std::vector<bool>> written;
  for (qsizetype i = 0; i < Texts.size() && Top + i < RowCount(); ++i) {
    const int32_t row = Top + static_cast<int32_t>(i);
    const QStringList& fields = Texts[i];
    std::vector<bool>& rowWritten = written.emplace_back();
    for (qsizetype j = 0; j < fields.size() && Left + j < ColCount(); ++j) {
      const int32_t col = Left + static_cast<int32_t>(j);
      // Right grows for each column that lies in the grid, even if its cell is not written, so the
      // area spans every such column.
      area.Right = std::max(area.Right, col);
      const bool writable = IsCellWritable(col, row) && !RefusesText(col, row, fields[j]);
      rowWritten.push_back(writable);
      if (!writable)
        continue;
      StoreCellText(col, row, fields[j], true, true);
      QString text = GetCells(col, row);
      if (!ValidateCell(col, row, text, true, true))
        SetCells(col, row, text);
      SetRowUpdate(row, true);
      SetColUpdate(col, true);
    }
    area.Bottom = row;
  }
  // All refusals of the paste are reported together, before any change report.
  TellRefusals();
  // When no text fell inside the grid, no change is reported.
  if (area.Right < area.Left || area.Bottom < area.Top)
    return area;
  DoChange();
  DoChangedCells(
      area,
      [&](int32_t c, int32_t r) {
        // written has one entry per row from Top, pushed in row order, so r - Top finds it. A
        // column past a row's fields counts as not written.
        const std::vector<bool>& rowWritten = written[static_cast<size_t>(r - Top)];
        const size_t index = static_cast<size_t>(c - Left);
        return index < rowWritten.size() && rowWritten[index];
      },
      State);
  return area;
}

void TFloatGridCells::DoChangedCells(const TGridRect& Range, const std::function<bool(int32_t, int32_t)>& Written,
                                     TFloatGridChangedState State) {
  // Each row's runs of written columns; rows with equal runs are reported as one rectangle.
  using TRuns = std::vector<std::pair<int32_t, int32_t>>;
  std::vector<TRuns> rows;
  for (int32_t r = Range.Top; r <= Range.Bottom; ++r) {
    TRuns runs;
    for (int32_t c = Range.Left; c <= Range.Right; ++c) {
      if (!Written(c, r))
        continue;
      if (!runs.empty() && runs.back().second == c - 1)
        runs.back().second = c;
      else
        runs.push_back({c, c});
    }
    rows.push_back(std::move(runs));
  }
  size_t start = 0;
  while (start < rows.size()) {
    size_t end = start;
    // Only neighbouring rows with equal runs merge. Example: rows 0 and 1 both written in columns
    // 1, 2 and 4 give two reports, columns 1..2 and column 4, each spanning rows 0..1.
    while (end + 1 < rows.size() && rows[end + 1] == rows[start])
      ++end;
    for (const auto& run : rows[start])
      DoChangedRange({run.first, Range.Top + static_cast<int32_t>(start), run.second, Range.Top + static_cast<int32_t>(end)},
                     State);
    start = end + 1;
  }
}

void TFloatGridCells::DoChanged(TFloatGridChangedState State) {
  TScopeExit reset([this] { fEditingCoords = {-1, -1}; });
  if (fEditingCoords.X < 0 || fEditingCoords.Y < 0)
    return;
  fChangedState = State;
  // Declared after reset, so it runs first. Both run if OnChanged throws.
  TScopeExit user([this] { fChangedState = TFloatGridChangedState::csUser; });
  if (OnChanged)
    OnChanged(EventSender());
}

QString TFloatGridCells::GetCellDisplay(int32_t ACol, int32_t ARow) {
  const bool data = !IsFixedCell(ACol, ARow);
  QString text = data ? CellDisplayText(ACol, ARow, true) : GetCells(ACol, ARow);
  const std::shared_ptr<const TCellFormat> format = FormatRecord(ACol, ARow);
  // Bare formats show a fixed text in place of the interpreted one. Fixed cells of these kinds
  // still go through InterpretCell, except ListCheckBox.
  if (format->Bare) {
    switch (format->Kind) {
    case TCellKind::ListCheckBox: return text;
    case TCellKind::CheckBox:
      if (data)
        return GetCell(ACol, ARow) != 0 ? QStringLiteral("True") : QStringLiteral("False");
      break;
    case TCellKind::PushButton:
      if (data)
        return format->Format.mid(1, 100);
      break;
    case TCellKind::Colour:
      if (data) {
        const QString stored = GetCells(ACol, ARow);
        const qsizetype comma = stored.indexOf(u',');
        // A colour cell shows the text after the first comma of its stored text, and nothing when
        // there is no comma.
        return comma < 0 ? QString() : stored.mid(comma + 1, 1000);
      }
      break;
    default: break;
    }
  }
  QString output;
  InterpretCell(ACol, ARow, text, output);
  return output;
}

TDateTime TFloatGridCells::GetCellDateTime(int32_t ACol, int32_t ARow) {
  const std::shared_ptr<const TCellFormat> format = FormatRecord(ACol, ARow);
  switch (format->DateValue) {
  case TCellFormat::TDateValue::Number: return GetCell(ACol, ARow);
  case TCellFormat::TDateValue::Text: {
    // The cell's own pattern wins, and the grid default applies when it is empty. A text that does
    // not read gives 0.
    const QString& pattern = format->DateValuePattern.isEmpty() ? fDefaultDateTimeFormat : format->DateValuePattern;
    TDateTime value = 0;
    return TryStrToGridDate(pattern, GetCellAsString(ACol, ARow), value) ? value : 0;
  }
  case TCellFormat::TDateValue::None: break;
  }
  // A format without a date value cannot be read as a date-time and raises an error.
  throw EFloatGridError(QString::fromLatin1(SNoDateTimeFormat));
}

void TFloatGridCells::SetCellDateTime(int32_t ACol, int32_t ARow, TDateTime Value) {
  const std::shared_ptr<const TCellFormat> format = FormatRecord(ACol, ARow);
  switch (format->DateValue) {
  case TCellFormat::TDateValue::Number: SetCells(ACol, ARow, FloatToStr(Value, FormatSettings())); return;
  case TCellFormat::TDateValue::Text:
    SetCells(ACol, ARow, DurationToDisplayStr(format->DateValuePattern.isEmpty() ? fDefaultDateTimeFormat
                                                                                   : format->DateValuePattern,
                                              Value));
    return;
  case TCellFormat::TDateValue::None: break;
  }
  throw EFloatGridError(QString::fromLatin1(SNoDateTimeFormat));
}

bool TFloatGridCells::StrToDateTime(const QString& Format, const QString& Value, TDateTime& ResultValue,
                                    bool IncludeSeconds, QString* Why) {
  const TFormatSettings& fs = IncludeSeconds ? GridFormatSettingsSeconds : GridFormatSettings;
  const QString lower = Format.toLower();
  TDateTime value = 0;
  bool read = false;
  QString reason;
  QString kind = QStringLiteral("time");
  // Names are matched case-insensitively, and both words together are tried first, so "DateTime"
  // reads a date and time. A format naming none of the words reads nothing and sets no Why.
  if (lower.contains(QLatin1String("date")) && lower.contains(QLatin1String("time"))) {
    read = TryStrToDateTime(Value, value, fs, &reason);
    kind = QStringLiteral("date and time");
  } else if (lower.contains(QLatin1String("time"))) {
    read = TryStrToTime(Value, value, fs, &reason);
  } else if (lower.contains(QLatin1String("date"))) {
    read = TryStrToDate(Value, value, fs, &reason);
    kind = QStringLiteral("date");
  } else if (lower.contains(QLatin1String("duration"))) {
    read = TryStrToDuration(Value, value);
    kind = QStringLiteral("length of time");
    reason = QStringLiteral("it does not read as hours:minutes, with minutes up to 60");
  }
  // On failure ResultValue is left as it was.
  if (read)
    ResultValue = value;
  else if (Why && !reason.isEmpty())
    *Why = DateTextRefusal(Value, kind, reason);
  return read;
}
