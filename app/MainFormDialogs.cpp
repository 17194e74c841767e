#include "MainFormDialogs.h"

#include "quillonMainFormRules.h"

#include <QFileDialog>
#include <QMessageBox>

namespace {

const QString Title = QStringLiteral("Quillon");

QMessageBox::StandardButton AskError(const QString& text, QMessageBox::StandardButtons buttons) {
  QMessageBox box(QMessageBox::Critical, Title, DisplayText(text), buttons);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

}  // namespace

TDataFileHost::TRecoveryAnswer TQtMainFormDialogs::AskLoadRecovery(const QString& text) {
  switch (AskError(text, QMessageBox::Ok | QMessageBox::Ignore | QMessageBox::Close)) {
  case QMessageBox::Ok:
    return TDataFileHost::TRecoveryAnswer::raLoad;
  case QMessageBox::Ignore:
    return TDataFileHost::TRecoveryAnswer::raIgnore;
  default:
    return TDataFileHost::TRecoveryAnswer::raClose;
  }
}

TDataFileHost::TMissingAnswer TQtMainFormDialogs::AskMissingFile(const QString& text) {
  switch (AskError(text, QMessageBox::Retry | QMessageBox::Ignore | QMessageBox::Close)) {
  case QMessageBox::Retry:
    return TDataFileHost::TMissingAnswer::maRetry;
  case QMessageBox::Ignore:
    return TDataFileHost::TMissingAnswer::maIgnore;
  default:
    return TDataFileHost::TMissingAnswer::maClose;
  }
}

QString TQtMainFormDialogs::LocateFile() {
  return QFileDialog::getOpenFileName(nullptr, QStringLiteral("Locate quillon file"), QString(),
                                      QStringLiteral("Quillon files (*.xml);;Quillon Backups (*.bak)"));
}

void TQtMainFormDialogs::ShowError(const QString& text) {
  QMessageBox::critical(nullptr, Title, DisplayText(text));
}

void TQtMainFormDialogs::ShowWarning(const QString& text) {
  QMessageBox::warning(nullptr, Title, DisplayText(text));
}
