#include "RelocateFrom.h"

#include "base/Format.h"
#include "base/SysUtils.h"
#include "controls/Dialogs.h"
#include "model/QuillonUnit.h"
#include "treefile/TreeFiler.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>
#include <optional>

namespace {

const QString CopyFailedText = QStringLiteral("Could not copy data to new location");
const QString TemporarySuffix = QStringLiteral(".relocating");

std::optional<QByteArray> ReadWholeFile(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    return std::nullopt;
  QByteArray data = file.readAll();
  if (file.error() != QFileDevice::NoError)
    return std::nullopt;
  return data;
}

// What a run made in the new folder, removed again when it fails.
struct TRelocationUndo {
  QString folder;        // made by this run, or empty
  QStringList files;     // temporary and final names written by this run
  void Run() const {
    for (const QString& f : files)
      QFile::remove(f);
    if (!folder.isEmpty())
      QDir().rmdir(folder);  // only when empty: nothing of anyone else's goes
  }
};

bool CopyFiles(const QString& from, const QString& to, const TFileWriter& writer, TRelocationUndo& undo,
               QString& error) {
  const QStringList names = RelocatedFiles(from);
  for (const QString& name : names)
    if (QFileInfo::exists(to + name) || QFileInfo::exists(to + name + TemporarySuffix)) {
      error = Format(QStringLiteral("%s already exists in the new location"), {name});
      return false;
    }
  for (const QString& name : names) {
    const std::optional<QByteArray> data = ReadWholeFile(from + name);
    if (!data) {
      error = Format(QStringLiteral("%s cannot be read"), {from + name});
      return false;
    }
    const QString temporary = to + name + TemporarySuffix;
    undo.files << temporary;
    QString reason;
    if (!writer(temporary, *data, reason)) {
      error = Format(QStringLiteral("%s cannot be written: %s"), {temporary, reason});
      return false;
    }
    const std::optional<QByteArray> copy = ReadWholeFile(temporary);
    if (!copy || *copy != *data) {
      error = Format(QStringLiteral("The copy of %s differs from its source"), {name});
      return false;
    }
  }
  for (const QString& name : names) {
    undo.files << to + name;
    if (!QFile::rename(to + name + TemporarySuffix, to + name)) {
      error = Format(QStringLiteral("%s cannot be renamed"), {to + name + TemporarySuffix});
      return false;
    }
  }
  SyncFolder(to);
  return true;
}

}  // namespace

QStringList RelocatedFiles(const QString& Folder) {
  QStringList names;
  const QFileInfoList entries =
      QDir(Folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  for (const QFileInfo& entry : entries) {
    const QString name = entry.fileName();
    if (name.compare(QLatin1String("settings.xml"), Qt::CaseInsensitive) == 0 ||
        name == QLatin1String("QuillonData.lock"))
      continue;
    names << name;
  }
  return names;
}

bool RelocateDataFolder(TRelocateMode Mode, const QString& CurrentFolder, const QString& NewFolder,
                        const QString& SettingsFile, const TFileWriter& Writer, QString& Error) {
  if (Mode == TRelocateMode::rmNoChange)
    return true;
  TRelocationUndo undo;
  const auto fail = [&undo] {
    undo.Run();
    return false;
  };
  if (Mode == TRelocateMode::rmCopy) {
    const QString to = IncludeTrailingPathDelimiter(NewFolder);
    if (!QFileInfo(NewFolder).isDir()) {
      if (!QDir().mkdir(NewFolder)) {
        Error = Format(QStringLiteral("The folder %s cannot be made"), {NewFolder});
        return false;
      }
      undo.folder = NewFolder;
    }
    if (!CopyFiles(IncludeTrailingPathDelimiter(CurrentFolder), to, Writer, undo, Error))
      return fail();
  }

  TTreeFilerNode settings;
  if (QFileInfo::exists(SettingsFile) && !settings.LoadFromXML(SettingsFile, false)) {
    Error = Format(QStringLiteral("%s cannot be read"), {SettingsFile});
    return fail();
  }
  settings.WriteString(QStringLiteral("DataFolder"), NewFolder);
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  QString reason;
  if (!settings.SaveToXML(buffer) || !Writer(SettingsFile, buffer.data(), reason)) {
    Error = Format(QStringLiteral("%s cannot be written: %s"), {SettingsFile, reason});
    return fail();
  }
  ResetFolderCache();
  return true;
}

TRelocateFrom::TRelocateFrom(QWidget* Owner, TFileWriter Writer)
    : QDialog(Owner),
      rbNoChange(new QRadioButton(QStringLiteral("Keep current location."), this)),
      rbCopyLocation(new QRadioButton(QStringLiteral("Copy data to following location and work from there"), this)),
      rbUseLocation(new QRadioButton(QStringLiteral("Change the working folder to:"), this)),
      deCopyNewLocation(new QLineEdit(this)),
      deUseNewLocation(new QLineEdit(this)),
      BitBtn1(new QPushButton(QStringLiteral("Default"), this)),
      BitBtn2(new QPushButton(QStringLiteral("Default"), this)),
      Button1(new QPushButton(QStringLiteral("OK"), this)),
      Button2(new QPushButton(QStringLiteral("Cancel"), this)),
      fWriter(std::move(Writer)) {
  setWindowTitle(QStringLiteral("Relocate Quillon data files..."));
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(11);
  setFont(font);
  resize(720, 306);

  auto* picture = new QLabel(this);
  picture->setPixmap(style()->standardIcon(QStyle::SP_DirIcon).pixmap(128, 128));
  picture->setFixedSize(128, 128);
  for (QRadioButton* rb : {rbNoChange, rbCopyLocation, rbUseLocation}) {
    QFont bold = rb->font();
    bold.setBold(true);
    rb->setFont(bold);
  }
  rbNoChange->setChecked(true);
  const auto explanation = [this](const QString& text) {
    auto* label = new QLabel(text, this);
    label->setWordWrap(true);
    return label;
  };
  const auto folderRow = [this](QLineEdit* edit, QPushButton* defaultButton) {
    auto* row = new QHBoxLayout;
    auto* browse = new QPushButton(QStringLiteral("..."), this);
    browse->setFixedWidth(28);
    connect(browse, &QPushButton::clicked, this, [this, edit] { Browse(edit); });
    row->addWidget(edit, 1);
    row->addWidget(browse);
    row->addWidget(defaultButton);
    return row;
  };

  auto* options = new QVBoxLayout;
  options->addWidget(rbNoChange);
  options->addSpacing(8);
  options->addWidget(rbCopyLocation);
  options->addWidget(explanation(QStringLiteral(
      "The data and backups will be copied to the new location and Quillon will work from this new location.")));
  options->addLayout(folderRow(deCopyNewLocation, BitBtn1));
  options->addSpacing(8);
  options->addWidget(rbUseLocation);
  options->addWidget(explanation(QStringLiteral(
      "Quillon will work from this new location. The data and backups will not be copied from the current to the "
      "new location.  When the new location is empty the project list will become empty.")));
  options->addLayout(folderRow(deUseNewLocation, BitBtn2));
  options->addStretch(1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  options->addLayout(buttons);

  auto* layout = new QHBoxLayout(this);
  layout->addWidget(picture, 0, Qt::AlignTop);
  layout->addLayout(options, 1);

  Button1->setDefault(true);
  Button1->setEnabled(false);
  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
  for (QRadioButton* rb : {rbNoChange, rbCopyLocation, rbUseLocation})
    connect(rb, &QRadioButton::clicked, this, [this] { CheckOK(); });
  connect(deCopyNewLocation, &QLineEdit::textChanged, this, [this] { deCopyNewLocationChange(); });
  connect(deUseNewLocation, &QLineEdit::textChanged, this, [this] { deUseNewLocationChange(); });
  connect(BitBtn1, &QPushButton::clicked, this, [this] { deCopyNewLocation->setText(GetDefaultDataFolder()); });
  connect(BitBtn2, &QPushButton::clicked, this, [this] { deUseNewLocation->setText(GetDefaultDataFolder()); });
}

void TRelocateFrom::SetCurrentLocation(const QString& Value) {
  fCurrentLocation = Value;
  fUpdating = true;
  deCopyNewLocation->setText(Value);
  deUseNewLocation->setText(Value);
  fUpdating = false;
}

TRelocateMode TRelocateFrom::Mode() const {
  if (rbCopyLocation->isChecked())
    return TRelocateMode::rmCopy;
  if (rbUseLocation->isChecked())
    return TRelocateMode::rmUse;
  return TRelocateMode::rmNoChange;
}

void TRelocateFrom::CheckOK() {
  bool enabled = false;
  if (rbCopyLocation->isChecked()) {
    const QString folder = deCopyNewLocation->text();
    enabled = !folder.isEmpty() && folder != fCurrentLocation &&
              QFileInfo(QFileInfo(QDir::cleanPath(folder)).absolutePath()).isDir();
  } else if (rbUseLocation->isChecked()) {
    const QString folder = deUseNewLocation->text();
    enabled = !folder.isEmpty() && folder != fCurrentLocation && QFileInfo(folder).isDir();
  }
  Button1->setEnabled(enabled);
}

void TRelocateFrom::deCopyNewLocationChange() {
  if (fUpdating)
    return;
  fUpdating = true;
  rbCopyLocation->setChecked(true);
  CheckOK();
  fUpdating = false;
}

void TRelocateFrom::deUseNewLocationChange() {
  if (fUpdating)
    return;
  fUpdating = true;
  rbUseLocation->setChecked(true);
  CheckOK();
  fUpdating = false;
}

void TRelocateFrom::Browse(QLineEdit* Edit) {
  const QString folder = QFileDialog::getExistingDirectory(this, windowTitle(), Edit->text());
  if (!folder.isEmpty())
    Edit->setText(QDir::toNativeSeparators(folder));
}

bool TRelocateFrom::Execute() {
  return ExecuteModal(*this);
}

bool TRelocateFrom::PerformRelocation() {
  const TRelocateMode mode = Mode();
  const QString folder = mode == TRelocateMode::rmCopy ? deCopyNewLocation->text() : deUseNewLocation->text();
  const QString settingsFile = IncludeTrailingPathDelimiter(GetSettingsFolder()) + QStringLiteral("settings.xml");
  QString error;
  if (RelocateDataFolder(mode, fCurrentLocation, QDir::cleanPath(folder), settingsFile, fWriter, error))
    return true;
  MessageDlg(CopyFailedText + QStringLiteral("\n\n") + error, TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, this);
  return false;
}
