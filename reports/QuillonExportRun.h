#pragma once

// Exports of the report page and the invoice report with a progress window (shown once the work runs over a
// second) and Cancel. A cancelled export leaves no file: the file is written under a temporary name, and a file
// of the chosen name stays as it was.

#include "QuillonExportHTML.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class QWidget;
class TProgressWindow;
class TTreeFilerNode;

// The progress of an export document: the rows of the report's tables, then the lines of its file.
class TExportProgress {
public:
  TExportProgress(QWidget* Owner, const TReportObjects& Objects);
  ~TExportProgress();
  TExportProgress(const TExportProgress&) = delete;
  TExportProgress& operator=(const TExportProgress&) = delete;

  // The lines the file will have, once the document is made.
  void SetLines(qsizetype Lines);
  // The document's OnProgress.
  std::function<bool(int64_t Done)> Function();

private:
  int64_t fRows = 0;
  std::unique_ptr<TProgressWindow> fWindow;
};

// Makes Document of the report's Objects and saves it as FileName: false when the user cancelled. A file that
// cannot be written raises EInOutError.
template <class TDocument>
bool ExportDocument(QWidget* Owner, TDocument& Document, TReportObjects& Objects, const QString& FileName) {
  TExportProgress progress(Owner, Objects);
  Document.OnProgress = progress.Function();
  try {
    Document.Execute(Objects);
    progress.SetLines(Document.Lines().size());
    Document.SaveToFile(FileName);
  } catch (const EExportCancelled&) {
    return false;
  }
  return true;
}

// Saves a tree as an XML file with progress: false when the user cancelled. A file that cannot be written raises
// EInOutError ("Cannot write the file ...").
bool ExportTree(QWidget* Owner, const TTreeFilerNode& Tree, const QString& FileName);
