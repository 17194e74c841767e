// The client CSV files for the checks with outside readers:
//   quillon_clients_csv write DIR    writes the clients fixture's plain and detailed files through the clients
//                                    page's Export (DIR/clients.csv, DIR/clients-detail.csv)
//   quillon_clients_csv compare A B  reads both files as the page's Import does and compares every field of every
//                                    row (a line break as a line break, CR LF or LF) and the rich text the
//                                    information texts hold; exit 1 and the first difference when they differ

#include "ClientsFixture.h"
#include "controls/Dialogs.h"
#include "graphics/RichTextStorage.h"
#include "reports/CSVTable.h"
#include "reports/QuillonClientsFrameUnit.h"
#include "reports/QuillonClientsRules.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <cstdio>

namespace {

// A spreadsheet keeps a line break in a cell as a line break and writes it as LF.
QString LineBreaksAsLF(const QString& Text) {
  QString text = Text;
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(u'\r', u'\n');
  return text;
}

bool Read(const QString& FileName, TClientImport& Import) {
  QFile file(FileName);
  if (!file.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "cannot read %s\n", qPrintable(FileName));
    return false;
  }
  TCSVTable table;
  LoadClientCSV(table, file.readAll());
  Import = ReadClientImport(table);
  if (!Import.Valid)
    std::fprintf(stderr, "%s is not a valid client file\n", qPrintable(FileName));
  return Import.Valid;
}

int Compare(const QString& A, const QString& B) {
  TClientImport a, b;
  if (!Read(A, a) || !Read(B, b))
    return 1;
  if (a.Detailed != b.Detailed || a.FoundColumns != b.FoundColumns || a.Rows.size() != b.Rows.size()) {
    std::fprintf(stderr, "the files differ in form, columns or rows (%zu, %zu)\n", a.Rows.size(), b.Rows.size());
    return 1;
  }
  for (size_t r = 0; r < a.Rows.size(); ++r)
    for (int c = 0; c < ClientCSVColumns().size(); ++c) {
      const QString& before = a.Rows[r].Field(c);
      const QString& after = b.Rows[r].Field(c);
      if (LineBreaksAsLF(before) != LineBreaksAsLF(after)) {
        std::fprintf(stderr, "row %zu, %s: \"%s\" became \"%s\"\n", r + 1, qPrintable(ClientCSVColumns()[c]),
                     qPrintable(before), qPrintable(after));
        return 1;
      }
      if (StorageRtf(before) != StorageRtf(after)) {
        std::fprintf(stderr, "row %zu, %s: the rich text changed\n", r + 1, qPrintable(ClientCSVColumns()[c]));
        return 1;
      }
    }
  std::printf("%zu clients, every field the same\n", a.Rows.size());
  return 0;
}

int Write(const QString& Dir) {
  if (!QDir().mkpath(Dir)) {
    std::fprintf(stderr, "cannot make %s\n", qPrintable(Dir));
    return 1;
  }
  InitializeQuillonUnit();
  BuildClientsFixture();
  TQUILClientsFrame frame;
  frame.Initialize();
  const QString names[] = {QStringLiteral("clients.csv"), QStringLiteral("clients-detail.csv")};
  for (int index = 0; index < 2; ++index) {
    SetFileDialogFunction([&](const TFileDialogRequest&, QString& FileName, int& FilterIndex) {
      FileName = Dir + u'/' + names[index];
      FilterIndex = index;
      return true;
    });
    frame.btnExportClick();
  }
  SetFileDialogFunction({});
  FinalizeQuillonUnit();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  if (args.size() == 3 && args[1] == QLatin1String("write"))
    return Write(args[2]);
  if (args.size() == 4 && args[1] == QLatin1String("compare"))
    return Compare(args[2], args[3]);
  std::fprintf(stderr, "usage: quillon_clients_csv write DIR | compare A B\n");
  return 2;
}
