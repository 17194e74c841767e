/*
 * Gives the client register its CSV form and its search text. ClientCSVFile writes lists through a
 * table of member-pointer pairs that lines up with ClientCSVColumns. An import runs in three
 * steps: SplitCSVRecords and LoadClientCSV turn bytes into a TCSVTable, ReadClientImport turns the
 * table into rows of 12 fields, and ApplyClientImport changes the list. Each step can be stopped
 * through its Step callback. A stopped ApplyClientImport takes back every client it added and
 * every field it overwrote. ClientSearchText caches the decompressed information text by the
 * address of its storage characters.
 */
#include "QuillonClientsRules.h"

#include "CSVTable.h"
#include "base/Format.h"
#include "base/ShownText.h"
#include "base/SysUtils.h"
#include "graphics/RichTextStorage.h"
#include "model/QuillonClients.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <array>
#include <memory>
#include <utility>

namespace {

using TClientGetter = const QString& (TQuillonClient::*)() const;
using TClientSetter = void (TQuillonClient::*)(const QString&);
// A getter and setter pair as member pointers, so a loop over column indexes can read or write the
// matching client field.
struct TClientColumn {
  TClientGetter Get;
  TClientSetter Set;
};
// The client field of each column of ClientCSVColumns().
const std::array<TClientColumn, 12>& ClientColumnFields() {
  using C = TQuillonClient;
  // Must stay in the order of ClientCSVColumns(): entry 3 ("Telephone") is Telephone1, and entry
  // 10 is the Number that NumberColumn names.
  static const std::array<TClientColumn, 12> fields = {{
      {&C::Name, &C::SetName},
      {&C::Contact, &C::SetContact},
      {&C::Email, &C::SetEmail},
      {&C::Telephone1, &C::SetTelephone1},
      {&C::Telephone2, &C::SetTelephone2},
      {&C::Address, &C::SetAddress},
      {&C::Postal, &C::SetPostal},
      {&C::City, &C::SetCity},
      {&C::State, &C::SetState},
      {&C::TaxNumber, &C::SetTaxNumber},
      {&C::Number, &C::SetNumber},
      {&C::Information, &C::SetInformation},
  }};
  return fields;
}

// The index of "Number" in both ClientCSVColumns() and ClientColumnFields().
constexpr int NumberColumn = 10;

// Sets the client's fields from the row's first Columns fields but never its number: a plain
// import passes 10, so the loop stops before the number, and a detailed import has already set the
// number itself.
void CopyRow(TQuillonClient& Client, const TClientCSVRow& Row, int Columns) {
  for (int c = 0; c < Columns; ++c)
    if (c != NumberColumn)
      (Client.*ClientColumnFields()[static_cast<size_t>(c)].Set)(Row.Field(c));
}

}  // namespace

const QStringList& ClientCSVColumns() {
  static const QStringList columns = {
      QStringLiteral("Name"),     QStringLiteral("Contact"), QStringLiteral("Email"),     QStringLiteral("Telephone"),
      QStringLiteral("Telephone2"), QStringLiteral("Address"), QStringLiteral("Postal"),  QStringLiteral("City"),
      QStringLiteral("State"),    QStringLiteral("TaxNumber"), QStringLiteral("Number"),  QStringLiteral("Information")};
  return columns;
}

// Example: a;b"c becomes "a;b""c", while abc is returned unchanged.
QString ClientCSVField(const QString& Text) {
  const bool quoted = Text.contains(u';') || Text.contains(u'"') || Text.contains(u'\r') || Text.contains(u'\n');
  if (!quoted)
    return Text;
  QString field = Text;
  field.replace(QStringLiteral("\""), QStringLiteral("\"\""));
  return u'"' + field + u'"';
}

// Plain files write the first 10 columns and detailed files all 12, and the header line is cut
// from the same prefix, so every line has as many fields as the header.
QByteArray ClientCSVFile(const TQuillonClientList& Clients, bool Detailed) {
  const int columns = Detailed ? static_cast<int>(ClientCSVColumns().size()) : ClientCSVPlainColumns;
  const QString lineEnd = QStringLiteral("\r\n");
  QString text = ClientCSVColumns().mid(0, columns).join(u';') + lineEnd;
  for (qsizetype i = 0; i < Clients.Count(); ++i) {
    const TQuillonClient& client = *Clients.GetClient(i);
    QStringList fields;
    for (int c = 0; c < columns; ++c)
      fields << ClientCSVField((client.*ClientColumnFields()[static_cast<size_t>(c)].Get)());
    text += fields.join(u';') + lineEnd;
  }
  return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

QStringList SplitCSVRecords(const QString& Text, QChar Delimiter, const TClientImportStep& Step,
                            std::vector<int>* Lines) {
  // A record is the text between two line breaks outside quotes: each is cut out whole.
  QStringList records;
  qsizetype start = 0;
  bool fieldStart = true;
  bool inQuotes = false;
  int line = 1, startLine = 1;
  const qsizetype n = Text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = Text[i];
    // A CR followed by LF is not counted here; the LF counts it, so CR LF adds one line.
    const bool lineBreak = c == u'\n' || (c == u'\r' && (i + 1 == n || Text[i + 1] != u'\n'));
    // Counted before the quote check, so line breaks inside quoted fields still move the line of
    // later records.
    line += lineBreak ? 1 : 0;
    if (inQuotes) {
      if (c == u'"') {
        // A doubled quote inside quotes is a literal quote: both characters are skipped and the
        // field stays open.
        if (i + 1 < n && Text[i + 1] == u'"')
          ++i;
        else
          inQuotes = false;
      }
      continue;
    }
    if (c == u'\r' || c == u'\n') {
      // Done is the offset where the record begins, out of the whole text length.
      if (Step && !Step(start, n))
        return {};
      records << Text.mid(start, i - start);
      if (Lines)
        Lines->push_back(startLine);
      // CR LF is cut as one break; the skipped LF never reaches the lineBreak test, so the line is
      // counted here.
      if (c == u'\r' && i + 1 < n && Text[i + 1] == u'\n') {
        ++i;
        ++line;
      }
      start = i + 1;
      startLine = line;
      fieldStart = true;
      continue;
    }
    // A quote only opens a quoted field at a field's first character; a quote in the middle, as in
    // ab"c, stays text.
    if (fieldStart && c == u'"')
      inQuotes = true;
    fieldStart = c == Delimiter;
  }
  // Keeps a last record that has no line break after it; a text that ends with a break adds no
  // empty record.
  if (start < n) {
    records << Text.mid(start);
    if (Lines)
      Lines->push_back(startLine);
  }
  return records;
}

bool LoadClientCSV(TCSVTable& Table, const QByteArray& Bytes, const TClientImportStep& Step,
                   std::vector<int>* RowLines) {
  const QString text = DecodeCSVText(Bytes);
  qsizetype lineEnd = 0;
  while (lineEnd < text.size() && text[lineEnd] != u'\r' && text[lineEnd] != u'\n')
    ++lineEnd;
  TCSVTable header;
  // The header line is parsed alone only to learn the delimiter that SplitCSVRecords needs.
  header.LoadFromStrings({text.left(lineEnd)}, true);
  bool stopped = false;
  std::vector<int> lines;
  const QStringList records = SplitCSVRecords(
      text, header.Delimiter(),
      [&](qsizetype Done, qsizetype Total) {
        // SplitCSVRecords returns an empty list both when stopped and for an empty text, so this
        // flag tells the two apart.
        stopped = Step && !Step(Done, Total);
        return !stopped;
      },
      &lines);
  // Returns before Table.LoadFromStrings, so a stopped load leaves the table as it was.
  if (stopped)
    return false;
  Table.LoadFromStrings(records, true);
  if (RowLines) {
    // The table keeps the records that hold more than blanks; the first is its header.
    RowLines->clear();
    // records and lines have the same index, since SplitCSVRecords pushes one line for each
    // record.
    for (qsizetype r = 0; r < records.size(); ++r)
      if (!Trim(records[r]).isEmpty())
        RowLines->push_back(lines[static_cast<size_t>(r)]);
    if (!RowLines->empty())
      RowLines->erase(RowLines->begin());
  }
  return true;
}

TClientImport ReadClientImport(TCSVTable& Table, const TClientImportStep& Step, const std::vector<int>& RowLines) {
  TClientImport result;
  const QStringList& columns = ClientCSVColumns();
  // Without a Name column the import is not Valid and Refused stays empty.
  if (!Table.IsValid() || !Table.GetFieldAsExists(columns[0]))
    return result;
  // The table finds a column by its name in any case.
  const auto same = [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; };
  // Example: a header Name;Contact;name counts Name twice and refuses the file with the count 2.
  for (const QString& column : columns) {
    const auto times = std::count_if(Table.Columns().begin(), Table.Columns().end(),
                                     [&](const QString& name) { return same(name, column); });
    if (times > 1) {
      result.Refused = Format(ClientCSVColumnTwiceText, {column, static_cast<int64_t>(times)});
      return result;
    }
  }
  result.Valid = true;
  result.Detailed = true;
  // Detailed only when all 12 columns exist; a file missing just Information is read as plain.
  for (int c = 1; c < columns.size(); ++c)
    result.Detailed = result.Detailed && Table.GetFieldAsExists(columns[c]);
  // Listed in the order of ClientCSVColumns(), whatever their order in the table.
  for (int c = 0; c < ClientCSVPlainColumns; ++c)
    if (Table.GetFieldAsExists(columns[c]))
      result.FoundColumns << columns[c];
  const int read = result.Detailed ? static_cast<int>(columns.size()) : ClientCSVPlainColumns;
  // A plain file's Number and Information columns are reported here too, since their index (10 and
  // 11) is at or beyond read.
  for (const QString& column : Table.Columns()) {
    const auto known = std::find_if(columns.begin(), columns.end(), [&](const QString& name) { return same(name, column); });
    if (!Trim(column).isEmpty() && (known == columns.end() || known - columns.begin() >= read))
      result.UnreadColumns << column;
  }
  result.Rows.reserve(static_cast<size_t>(Table.TotalLines()));
  for (Table.Top(); !Table.Eof(); Table.Next()) {
    if (Step && !Step(static_cast<qsizetype>(result.Rows.size()), Table.TotalLines()))
      return {};
    TClientCSVRow row;
    const size_t index = result.Rows.size();
    row.Line = index < RowLines.size() ? RowLines[index] : 0;
    row.Fields.reserve(columns.size());
    // Every row holds 12 fields, unread ones empty, so Field(NumberColumn) is valid for plain rows
    // too.
    for (int c = 0; c < columns.size(); ++c)
      row.Fields << (c < read ? Table.ReadString(columns[c], QString()) : QString());
    result.Rows.push_back(std::move(row));
  }
  return result;
}

QString ClientImportQuestion(const TClientImport& Import) {
  QString question =
      Import.Detailed
          ? QStringLiteral("The CSV file contains a detailed Client information. The import will replace existing "
                           "clients. Continue?")
          : QStringLiteral("The following fields are found in the csv: ") +
                Import.FoundColumns.join(QStringLiteral(", ")) + QStringLiteral("\r\rImport now?");
  QStringList leftOut;
  if (!Import.UnreadColumns.isEmpty()) {
    QStringList names;
    for (const QString& column : Import.UnreadColumns)
      names << u'"' + ShownName(column) + u'"';
    leftOut << Format(names.size() == 1 ? QStringLiteral("The column %s is not imported: no field of a client has "
                                                         "its name.")
                                        : QStringLiteral("The columns %s are not imported: no field of a client has "
                                                         "their names."),
                      {names.join(QStringLiteral(", "))});
  }
  if (Import.Detailed) {
    // A row whose number a later row gives too: the later row's fields replace its own.
    QHash<QString, size_t> last;
    // Maps each number to its last row. Example: rows 0 and 2 both give "7", so last["7"] is 2 and
    // row 0 is listed below.
    for (size_t r = 0; r < Import.Rows.size(); ++r)
      if (const QString& number = Import.Rows[r].Field(NumberColumn); !number.isEmpty())
        last.insert(number, r);
    QStringList rows;
    for (size_t r = 0; r < Import.Rows.size(); ++r) {
      const TClientCSVRow& row = Import.Rows[r];
      const QString& number = row.Field(NumberColumn);
      if (!number.isEmpty() && last.value(number) != r)
        rows << Format(row.Line > 0 ? QStringLiteral("the row on line %d (number \"%s\")")
                                    : QStringLiteral("row %d (number \"%s\")"),
                       {static_cast<int64_t>(row.Line > 0 ? row.Line : static_cast<int>(r) + 1), ShownName(number)});
    }
    if (!rows.isEmpty())
      leftOut << Format(QStringLiteral("Not imported, as a later row gives the same number and its fields replace "
                                       "theirs: %s."),
                        {rows.join(QStringLiteral(", "))});
  }
  return leftOut.isEmpty() ? question : question + QStringLiteral("\r\r") + leftOut.join(u' ');
}

std::vector<TQuillonClient*> ApplyClientImport(TQuillonClientList& Clients, const TClientImport& Import,
                                               const TClientImportStep& Step) {
  std::vector<TQuillonClient*> added;
  if (!Import.Valid)
    return added;
  added.reserve(Import.Rows.size());
  // What the rows changed so far, to be taken back when the import is stopped: the clients added (at the end of
  // the list) and the fields of the clients that were there before.
  QSet<const TQuillonClient*> isAdded;
  std::vector<std::pair<TQuillonClient*, std::unique_ptr<TQuillonClient>>> before;
  QSet<const TQuillonClient*> saved;
  // Asked before each row; on stop it undoes everything done so far and returns true so the caller
  // returns the emptied added.
  const auto stopped = [&](qsizetype row) {
    if (!Step || Step(row, static_cast<qsizetype>(Import.Rows.size())))
      return false;
    // Removed newest first; restoring the saved fields then returns the earlier clients to their
    // state before the import.
    for (auto it = added.rbegin(); it != added.rend(); ++it)
      Clients.Remove(*it);
    for (auto& [client, fields] : before)
      client->Assign(*fields);
    added.clear();
    return true;
  };
  // Plain rows always add a client; their numbers are left to AddNew.
  if (!Import.Detailed) {
    for (qsizetype r = 0; r < static_cast<qsizetype>(Import.Rows.size()); ++r) {
      if (stopped(r))
        return added;
      TQuillonClient* client = Clients.AddNew();
      CopyRow(*client, Import.Rows[static_cast<size_t>(r)], ClientCSVPlainColumns);
      added.push_back(client);
    }
    return added;
  }
  // The numbers the file gives are kept free for its own rows: a row without one never takes a number that a
  // later row names.
  QSet<QString> named;
  for (const TClientCSVRow& row : Import.Rows)
    if (!row.Field(NumberColumn).isEmpty())
      named.insert(row.Field(NumberColumn));
  // A row without a number counts up from the number of the list's last client, as a new client does, past the
  // named and the taken numbers. Numbers only become taken during the import, so a number passed once leads
  // straight to the free one found after it.
  QString last;
  // Walks back past clients without a number to the last one that has one; an empty list starts at
  // "000001".
  for (qsizetype i = Clients.Count() - 1; i >= 0 && last.isEmpty(); --i)
    last = Clients.GetClient(i)->Number();
  QHash<QString, QString> passed;
  // Counts up while the number is named by the file or already taken. Every number passed on the
  // way is mapped in passed to the free one found, so a later search that reaches any of them
  // jumps straight there.
  const auto freeFrom = [&](QString number) {
    QStringList path;
    while (named.contains(number) || Clients.GetClientByNumber(number)) {
      path << number;
      const auto next = passed.constFind(number);
      number = next != passed.constEnd() ? *next : CountUpNumber(number);
    }
    for (const QString& p : path)
      passed.insert(p, number);
    return number;
  };
  for (qsizetype r = 0; r < static_cast<qsizetype>(Import.Rows.size()); ++r) {
    if (stopped(r))
      return added;
    const TClientCSVRow& row = Import.Rows[static_cast<size_t>(r)];
    QString number = row.Field(NumberColumn);
    // A numbered row updates the client that has that number, including one this import added for
    // an earlier row, whose fields it then replaces.
    TQuillonClient* client = Clients.GetClientByNumber(number);
    if (!client) {
      if (number.isEmpty())
        number = freeFrom(last.isEmpty() ? QStringLiteral("000001") : CountUpNumber(last));
      client = Clients.Add();
      client->SetNumber(number);
      // Numbered rows also move last, so the next row without a number counts up from this one.
      last = number;
      added.push_back(client);
      isAdded.insert(client);
    } else if (!isAdded.contains(client) && !saved.contains(client)) {
      saved.insert(client);
      before.emplace_back(client, std::make_unique<TQuillonClient>());
      before.back().second->Assign(*client);
    }
    // Writes all columns but Number, which stays as looked up or as set above.
    CopyRow(*client, row, static_cast<int>(ClientCSVColumns().size()));
  }
  return added;
}

namespace {

// The text of a client's information (a storage text) in lower case, decompressed once for each storage text: a
// search would otherwise decompress every client's information at each keystroke, one of megabytes for a second.
// GUI thread only.
QString InformationSearchText(const QString& Stored) {
  // Holding a copy of the storage text keeps its characters in use for as long as their address
  // keys the entry.
  struct TKnown {
    QString Stored;  // holds the storage text, whose characters key it
    QString Text;
  };
  static QHash<const QChar*, TKnown> known;
  if (Stored.isEmpty())
    return {};
  const auto found = known.constFind(Stored.constData());
  // The size must match too; a differing size is treated as a different text and decompressed
  // again.
  if (found != known.constEnd() && found->Stored.size() == Stored.size())
    return found->Text;
  // The whole cache is dropped at 4096 entries, which bounds the memory it holds.
  if (known.size() >= 4096)
    known.clear();
  QString text = DecompressString(Stored).toLower();
  known.insert(Stored.constData(), {Stored, text});
  return text;
}

}  // namespace

QString ClientSearchText(const TQuillonClient& Client) {
  return InformationSearchText(Client.Information()) +
         (Client.Number() + Client.Number() + Client.Name() + Client.Contact() + Client.Address() + Client.Postal() +
          Client.City() + Client.State() + Client.Email() + Client.Telephone1() + Client.Telephone2())
             .toLower();
}

bool ClientMatchesSearch(const TQuillonClient& Client, const QString& Search) {
  // The search is lower-cased on each call, so any mix of case finds a client.
  return Search.isEmpty() || ClientSearchText(Client).contains(Search.toLower());
}
