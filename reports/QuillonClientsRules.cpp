#include "QuillonClientsRules.h"

#include "CSVTable.h"
#include "graphics/RichTextStorage.h"
#include "model/QuillonClients.h"

#include <QSet>
#include <array>

namespace {

using TClientGetter = const QString& (TQuillonClient::*)() const;
using TClientSetter = void (TQuillonClient::*)(const QString&);
struct TClientColumn {
  TClientGetter Get;
  TClientSetter Set;
};
// The client field of each column of ClientCSVColumns().
const std::array<TClientColumn, 12>& ClientColumnFields() {
  using C = TQuillonClient;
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

constexpr int NumberColumn = 10;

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

QString ClientCSVField(const QString& Text) {
  const bool quoted = Text.contains(u';') || Text.contains(u'"') || Text.contains(u'\r') || Text.contains(u'\n');
  if (!quoted)
    return Text;
  QString field = Text;
  field.replace(QStringLiteral("\""), QStringLiteral("\"\""));
  return u'"' + field + u'"';
}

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

QStringList SplitCSVRecords(const QString& Text, QChar Delimiter) {
  QStringList records;
  QString record;
  bool fieldStart = true;
  bool inQuotes = false;
  const qsizetype n = Text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = Text[i];
    if (inQuotes) {
      record += c;
      if (c == u'"') {
        if (i + 1 < n && Text[i + 1] == u'"')
          record += Text[++i];
        else
          inQuotes = false;
      }
      continue;
    }
    if (c == u'\r' || c == u'\n') {
      records << record;
      record.clear();
      if (c == u'\r' && i + 1 < n && Text[i + 1] == u'\n')
        ++i;
      fieldStart = true;
      continue;
    }
    record += c;
    if (fieldStart && c == u'"')
      inQuotes = true;
    fieldStart = c == Delimiter;
  }
  if (!record.isEmpty())
    records << record;
  return records;
}

void LoadClientCSV(TCSVTable& Table, const QByteArray& Bytes) {
  const QString text = DecodeCSVText(Bytes);
  qsizetype lineEnd = 0;
  while (lineEnd < text.size() && text[lineEnd] != u'\r' && text[lineEnd] != u'\n')
    ++lineEnd;
  TCSVTable header;
  header.LoadFromStrings({text.left(lineEnd)}, true);
  Table.LoadFromStrings(SplitCSVRecords(text, header.Delimiter()), true);
}

TClientImport ReadClientImport(TCSVTable& Table) {
  TClientImport result;
  const QStringList& columns = ClientCSVColumns();
  if (!Table.IsValid() || !Table.GetFieldAsExists(columns[0]))
    return result;
  result.Valid = true;
  result.Detailed = true;
  for (int c = 1; c < columns.size(); ++c)
    result.Detailed = result.Detailed && Table.GetFieldAsExists(columns[c]);
  for (int c = 0; c < ClientCSVPlainColumns; ++c)
    if (Table.GetFieldAsExists(columns[c]))
      result.FoundColumns << columns[c];
  const int read = result.Detailed ? static_cast<int>(columns.size()) : ClientCSVPlainColumns;
  for (Table.Top(); !Table.Eof(); Table.Next()) {
    TClientCSVRow row;
    for (int c = 0; c < columns.size(); ++c)
      row.Fields << (c < read ? Table.ReadString(columns[c], QString()) : QString());
    result.Rows.push_back(std::move(row));
  }
  return result;
}

QString ClientImportQuestion(const TClientImport& Import) {
  if (Import.Detailed)
    return QStringLiteral(
        "The CSV file contains a detailed Client information. The import will replace existing clients. Continue?");
  return QStringLiteral("The following fields are found in the csv: ") + Import.FoundColumns.join(QStringLiteral(", ")) +
         QStringLiteral("\r\rImport now?");
}

std::vector<TQuillonClient*> ApplyClientImport(TQuillonClientList& Clients, const TClientImport& Import) {
  std::vector<TQuillonClient*> added;
  if (!Import.Valid)
    return added;
  if (!Import.Detailed) {
    for (const TClientCSVRow& row : Import.Rows) {
      TQuillonClient* client = Clients.AddNew();
      CopyRow(*client, row, ClientCSVPlainColumns);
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
  for (const TClientCSVRow& row : Import.Rows) {
    QString number = row.Field(NumberColumn);
    TQuillonClient* client = Clients.GetClientByNumber(number);
    if (!client) {
      if (number.isEmpty()) {
        number = Clients.ComputeNewClientNumber();
        while (named.contains(number) || Clients.GetClientByNumber(number))
          number = CountUpNumber(number);
      }
      client = Clients.Add();
      client->SetNumber(number);
      added.push_back(client);
    }
    CopyRow(*client, row, static_cast<int>(ClientCSVColumns().size()));
  }
  return added;
}

QString ClientSearchText(const TQuillonClient& Client) {
  return (DecompressString(Client.Information()) + Client.Number() + Client.Number() + Client.Name() +
          Client.Contact() + Client.Address() + Client.Postal() + Client.City() + Client.State() + Client.Email() +
          Client.Telephone1() + Client.Telephone2())
      .toLower();
}

bool ClientMatchesSearch(const TQuillonClient& Client, const QString& Search) {
  return Search.isEmpty() || ClientSearchText(Client).contains(Search.toLower());
}
