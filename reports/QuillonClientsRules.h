#pragma once

// The client register's CSV exchange and search, without widgets: the files the clients page writes, the reading
// of such files (and of other programs' files) into an import that changes nothing until it is applied, and the
// text the page's search looks in.

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class TCSVTable;
class TQuillonClient;
class TQuillonClientList;

// The columns of the client CSV files, in their order: Name, Contact, Email, Telephone, Telephone2, Address,
// Postal, City, State, TaxNumber (the plain form ends here), Number, Information.
const QStringList& ClientCSVColumns();
inline constexpr int ClientCSVPlainColumns = 10;

// The plain (Detailed false) or detailed file of the clients in list order: a header line, then one line per
// client; fields separated by ";", each line ended by CR LF, UTF-8 with a byte-order mark. A field holding ";",
// a double quote or a line break is enclosed in double quotes with its quotes doubled.
QByteArray ClientCSVFile(const TQuillonClientList& Clients, bool Detailed);
QString ClientCSVField(const QString& Text);

// The steps of the long parts of an import: Step, when given, is asked as the work goes on with how much of
// Total is done (characters of a text, rows of a table); false stops the work.
using TClientImportStep = std::function<bool(qsizetype Done, qsizetype Total)>;

// The records of a text of lines: a line break inside a field that begins with a double quote (the first
// character of the text or one after a Delimiter or a line break) belongs to the field; any other CR LF, LF or CR
// ends a record. Stopped by Step (asked before each record), no records. Lines: where it is given, the line of the
// text on which each record begins (from 1).
QStringList SplitCSVRecords(const QString& Text, QChar Delimiter, const TClientImportStep& Step = {},
                            std::vector<int>* Lines = nullptr);
// The records of a CSV file's bytes (UTF-8 or UTF-16 with their byte-order mark, UTF-8, else 8-bit
// Windows-1252), the delimiter found from the header line, loaded into Table with a header; false when Step
// stopped it (Table is then left as it was). RowLines: where it is given, the line of the file on which each data
// line of the table begins.
bool LoadClientCSV(TCSVTable& Table, const QByteArray& Bytes, const TClientImportStep& Step = {},
                   std::vector<int>* RowLines = nullptr);

// One client as a row of a file: the fields by column, empty for a column the file does not have, and the line of
// the file on which it begins (0 where not known).
struct TClientCSVRow {
  QStringList Fields;  // indexed as ClientCSVColumns()
  int Line = 0;
  const QString& Field(int Column) const { return Fields[Column]; }
};

// What an import would do. Detailed: the file has every column; each row updates the client with its number,
// or adds one with that number, or with the next free number when the row has none. Plain: every row adds a
// client with the next free number, and only the plain columns are read. What the file holds beyond: the columns of
// names that are none of the client's fields (nor, in a plain file, Number and Information).
struct TClientImport {
  bool Valid = false;
  bool Detailed = false;
  QString Refused;           // why a file that has a column "Name" is not valid
  QStringList FoundColumns;  // Name and the other plain columns the file has, in table order
  QStringList UnreadColumns;
  std::vector<TClientCSVRow> Rows;
};
// The rows of the table, each with its line of RowLines (LoadClientCSV) where they are given; a header that names a
// column twice (in any case) is refused, as which of them to read cannot be told. Stopped by Step (asked before
// each row), an import that is not Valid.
TClientImport ReadClientImport(TCSVTable& Table, const TClientImportStep& Step = {},
                               const std::vector<int>& RowLines = {});

inline const QString ClientCSVNotValidText = QStringLiteral(
    "CSV file is not valid. At least a column \"Name\" should exist\rThe following column fields are "
    "allowed:\rName, Contact, Email, Telephone, Telephone2, Address, Postal, City, State, TaxNumber");
// Why a file whose header names a column twice is not imported: the column and how many times it stands.
inline const QString ClientCSVColumnTwiceText = QStringLiteral(
    "The column \"%s\" stands %d times in the CSV file: Quillon cannot tell which of them to import.");
// The question asked before a valid import is applied, followed by what the import leaves out of the file: its
// unread columns, and in a detailed file each row whose number a later row gives too (which replaces its fields),
// with its line.
QString ClientImportQuestion(const TClientImport& Import);

// Applies the import to the list; returns the clients it added, in the order of the rows. Stopped by Step (asked
// before each row), it takes back what it did (the list is as before) and returns nothing.
std::vector<TQuillonClient*> ApplyClientImport(TQuillonClientList& Clients, const TClientImport& Import,
                                               const TClientImportStep& Step = {});

// The fields of a client the page's search looks in, lower-cased and joined without separators: the plain text
// of Information, Number twice, Name, Contact, Address, Postal, City, State, Email, Telephone1, Telephone2 (not
// the tax number).
QString ClientSearchText(const TQuillonClient& Client);
// An empty search lets every client through; else the lower-cased search must occur in the search text.
bool ClientMatchesSearch(const TQuillonClient& Client, const QString& Search);
