// Exports stopped with Cancel in their progress window: no file is left, and a file of the chosen name stays as
// it was, whether the export stops while it reads the report or while it writes the file.

#include "ReportExports.h"
#include "ReportFrameFixture.h"
#include "base/SysUtils.h"
#include "controls/ProgressWindow.h"
#include "platform/Folders.h"
#include "support/TestData.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

namespace {

QString ReadText(const QString& FileName) {
  QFile file(FileName);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class ExportCancel : public ReportFrameTest {
protected:
  void TearDown() override {
    SetProgressCancelFunction({});
    ReportFrameTest::TearDown();
  }

  // Exports the fixture's report as the export of that index into Dir, cancelling at the ask numbered CancelAt
  // (0: never); the number of asks.
  int Export(const QString& Dir, int Index, int CancelAt) {
    int asks = 0;
    SetProgressCancelFunction([&](const QString& Caption, int64_t) {
      EXPECT_EQ(Caption, QStringLiteral("Export"));
      return ++asks == CancelAt;
    });
    SetFileDialogFunction([&](const TFileDialogRequest&, QString& FileName, int& FilterIndex) {
      FileName = Dir + u'/' + ReportExportNames[Index];
      FilterIndex = Index;
      return true;
    });
    frame->btnExportClick();
    return asks;
  }
};

TEST_F(ExportCancel, LeavesNoFileAndTheFileThatWasThere) {
  ShowFixtureReport(*frame);
  for (int index = 0; index < ReportExportNames.size(); ++index) {
    const QString name = ReportExportNames[index];
    QTemporaryDir dir;
    const int asks = Export(dir.path(), index, 0);
    ASSERT_GT(asks, 0) << name.toStdString();
    const QString written = ReadText(dir.filePath(name));
    ASSERT_FALSE(written.isEmpty()) << name.toStdString();

    // Stopped at the first ask (reading the report) and at the last (writing the file's end).
    for (const int cancelAt : {1, asks}) {
      QFile old(dir.filePath(name));
      ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
      old.write("the old file");
      old.close();
      EXPECT_EQ(Export(dir.path(), index, cancelAt), cancelAt) << name.toStdString();
      EXPECT_EQ(ReadText(dir.filePath(name)), QStringLiteral("the old file")) << name.toStdString() << " " << cancelAt;
      EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name})
          << name.toStdString() << " " << cancelAt;
      QFile::remove(dir.filePath(name));
      EXPECT_EQ(Export(dir.path(), index, cancelAt), cancelAt);
      EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty()) << name.toStdString();
    }
    // Not cancelled, the same export writes the same file again.
    EXPECT_EQ(Export(dir.path(), index, 0), asks);
    EXPECT_EQ(ReadText(dir.filePath(name)), written) << name.toStdString();
  }
  EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
}

TEST_F(ExportCancel, TheHTMLViewOpensNothing) {
  QTemporaryDir dir;
  // A portable program in its folder: its data folder is made beside it.
  ASSERT_TRUE(QDir(dir.path()).mkdir("app"));
  SetExecutablePath(dir.filePath("app/quillon"));
  ResetFolderCache();
  ShowFixtureReport(*frame);
  QList<QUrl> opened;
  frame->OpenUrl = [&](const QUrl& url) { opened << url; };
  SetProgressCancelFunction([](const QString&, int64_t) { return true; });
  frame->btnHTMLClick();
  EXPECT_TRUE(opened.isEmpty());
  const QString folder = IncludeTrailingPathDelimiter(GetDataFolder());
  EXPECT_TRUE(QDir(folder).entryList({QStringLiteral("export.html*")}, QDir::Files | QDir::Hidden).isEmpty());
  SetExecutablePath({});
  ResetFolderCache();
}

}  // namespace
