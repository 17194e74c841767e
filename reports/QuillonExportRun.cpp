/*
 * Connects export work to a progress window with a Cancel button. TExportProgress sizes the window
 * from the report's table rows. Once the document's lines are known, it resets the maximum to rows
 * plus lines, matching the single count that Step advances. ExportTree instead measures progress
 * in bytes: it writes the XML through TProgressDevice into a QSaveFile, which is discarded when
 * the user cancels.
 */
#include "QuillonExportRun.h"

#include "base/Exception.h"
#include "controls/ProgressWindow.h"
#include "treefile/TreeFiler.h"

#include <QSaveFile>

namespace {

const QString SExport = QStringLiteral("Export");

// Passes what is written on to Target, stepping the progress with the bytes written; once the user cancelled,
// writes fail.
class TProgressDevice : public QIODevice {
public:
  TProgressDevice(QIODevice& Target, TProgressWindow& Progress) : fTarget(Target), fProgress(Progress) {
    open(QIODevice::WriteOnly);
  }

protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* Data, qint64 Length) override {
    // Progress is reported as the bytes written before this chunk; a cancelled window makes the
    // write return -1.
    if (!fProgress.Step(fWritten))
      return -1;
    const qint64 written = fTarget.write(Data, Length);
    if (written > 0)
      fWritten += written;
    return written;
  }

private:
  QIODevice& fTarget;
  TProgressWindow& fProgress;
  int64_t fWritten = 0;
};

}  // namespace

TExportProgress::TExportProgress(QWidget* Owner, const TReportObjects& Objects) {
  fRows = Objects.TableRows();
  // Until the document is made, its lines are reckoned as many as the rows.
  fWindow = std::make_unique<TProgressWindow>(Owner, SExport, 2 * fRows);
}

TExportProgress::~TExportProgress() = default;

void TExportProgress::SetLines(qsizetype Lines) {
  // Example: 500 rows and 520 lines give a maximum of 1020.
  fWindow->SetMaximum(fRows + Lines);
}

std::function<bool(int64_t Done)> TExportProgress::Function() {
  return [this](int64_t Done) { return fWindow->Step(Done); };
}

bool ExportTree(QWidget* Owner, const TTreeFilerNode& Tree, const QString& FileName) {
  TProgressWindow progress(Owner, SExport);
  QSaveFile file(FileName);
  bool saved = false;
  if (file.open(QIODevice::WriteOnly)) {
    TProgressDevice device(file, progress);
    saved = Tree.SaveToXML(device);
  }
  // Cancel is checked first, so a cancelled save is discarded and reported as false instead of
  // raising an error.
  if (progress.Cancelled()) {
    file.cancelWriting();
    return false;
  }
  if (!saved || !file.commit())
    throw EInOutError(QStringLiteral("Cannot write the file \"%1\": %2").arg(FileName, file.errorString()));
  return true;
}
