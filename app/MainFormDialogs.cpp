/*
 * Puts the main window's questions to the user as modal Qt boxes and turns each click into one of
 * TDataFileHost's answer values. Plain questions use TMessageBox, either with standard buttons or
 * with labelled buttons whose position AskButtons returns. Questions that offer saved copies build
 * a QDialog through CopiesDialog, which hands back an empty button box for the caller to fill and
 * wire. Every box carries the same Title, and every call blocks until its box closes.
 */
#include "MainFormDialogs.h"

#include "quillonMainFormRules.h"
#include "controls/Dialogs.h"
#include "controls/PlainText.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

const QString Title = QStringLiteral("Quillon");
// Fixed width of the copies dialog; the label's text is fitted to 40 less than this, 520.
constexpr int CopiesDialogWidth = 560;

// exec() returns the value of the clicked standard button, which the cast turns back into the enum
// for the caller's switch.
QMessageBox::StandardButton AskError(const QString& text, QMessageBox::StandardButtons buttons) {
  TMessageBox box(QMessageBox::Critical, Title, text, buttons);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

// An error box with buttons of these labels and roles, the first the default: the index of the one clicked, -1 when
// the box was closed otherwise.
int AskButtons(const QString& text, const QList<std::pair<QString, QMessageBox::ButtonRole>>& buttons) {
  TMessageBox box(QMessageBox::Critical, Title, text);
  QList<QAbstractButton*> added;
  for (const auto& [label, role] : buttons)
    added << box.addButton(label, role);
  // The first label in the caller's list becomes the default, so Enter picks it.
  box.setDefaultButton(qobject_cast<QPushButton*>(added.first()));
  box.exec();
  // The index follows the order the caller listed the labels in, which is what AskUnwritableFile
  // and AskExitSaveFailed switch on.
  return int(added.indexOf(box.clickedButton()));
}

// A dialog with the text and the list of copies (the newest chosen); the caller adds the buttons.
QDialogButtonBox* CopiesDialog(QDialog& dialog, const QString& text, const QStringList& copies, QListWidget*& list) {
  dialog.setWindowTitle(Title);
  auto* layout = new QVBoxLayout(&dialog);
  auto* label = new QLabel(&dialog);
  label->setWordWrap(true);
  // Half the screen's height at most, which leaves the list and the buttons on the screen.
  const int rows =
      QGuiApplication::primaryScreen()->availableGeometry().height() / 2 / label->fontMetrics().lineSpacing();
  // For example, an available height of 1080 and a line spacing of 18 give 1080 / 2 / 18 = 30
  // rows, passed to SetFittedText with a width of 520.
  SetFittedText(*label, text, CopiesDialogWidth - 40, rows);
  layout->addWidget(label);
  list = new QListWidget(&dialog);
  list->addItems(copies);
  // With row 0 preselected, Load without a click returns index 0.
  list->setCurrentRow(0);
  layout->addWidget(list);
  auto* buttons = new QDialogButtonBox(&dialog);
  layout->addWidget(buttons);
  // The width stays fixed at CopiesDialogWidth while the height follows the laid-out contents.
  dialog.resize(CopiesDialogWidth, dialog.sizeHint().height());
  return buttons;
}

}  // namespace

// The preferred answer picks the default button; any result of exec() other than Ok or Ignore
// gives raClose.
TDataFileHost::TRecoveryAnswer TQtMainFormDialogs::AskLoadRecovery(const QString& text,
                                                                  TDataFileHost::TRecoveryAnswer preferred) {
  using A = TDataFileHost::TRecoveryAnswer;
  TMessageBox box(QMessageBox::Critical, Title, text, QMessageBox::Ok | QMessageBox::Ignore | QMessageBox::Close);
  box.setDefaultButton(preferred == A::raLoad     ? QMessageBox::Ok
                       : preferred == A::raIgnore ? QMessageBox::Ignore
                                                  : QMessageBox::Close);
  switch (box.exec()) {
  case QMessageBox::Ok:
    return A::raLoad;
  case QMessageBox::Ignore:
    return A::raIgnore;
  default:
    return A::raClose;
  }
}

TDataFileHost::TUnwritableAnswer TQtMainFormDialogs::AskUnwritableFile(const QString& text, bool canTakeOver) {
  using A = TDataFileHost::TUnwritableAnswer;
  QList<std::pair<QString, QMessageBox::ButtonRole>> buttons{{QStringLiteral("&Retry"), QMessageBox::AcceptRole},
                                                             {QStringLiteral("&Ignore"), QMessageBox::ActionRole}};
  // Take over sits at index 2 only when offered; otherwise Close takes index 2, which is why case
  // 2 below checks canTakeOver.
  if (canTakeOver)
    buttons.append({QStringLiteral("&Take over"), QMessageBox::DestructiveRole});
  buttons.append({QStringLiteral("&Close"), QMessageBox::RejectRole});
  // A box closed otherwise than by a button closes the program: nothing is changed.
  const int chosen = AskButtons(text, buttons);
  switch (chosen) {
  case 0:
    return A::uaRetry;
  case 1:
    return A::uaIgnore;
  case 2:
    return canTakeOver ? A::uaTakeOver : A::uaClose;
  default:
    return A::uaClose;
  }
}

TDataFileHost::TMissingAnswer TQtMainFormDialogs::AskMissingFile(const QString& text, const QStringList& copies,
                                                                int& chosen) {
  // Without copies the question is a plain error box with standard buttons, and chosen is left
  // untouched.
  if (copies.isEmpty()) {
    switch (AskError(text, QMessageBox::Retry | QMessageBox::Ignore | QMessageBox::Close)) {
    case QMessageBox::Retry:
      return TDataFileHost::TMissingAnswer::maRetry;
    case QMessageBox::Ignore:
      return TDataFileHost::TMissingAnswer::maIgnore;
    default:
      return TDataFileHost::TMissingAnswer::maClose;
    }
  }
  QListWidget* list = nullptr;
  QDialog dialog;
  QDialogButtonBox* buttons = CopiesDialog(dialog, text, copies, list);
  QPushButton* load = buttons->addButton(QStringLiteral("Load"), QDialogButtonBox::AcceptRole);
  // The buttons of the box without copies, which the question's text names.
  QPushButton* retry = buttons->addButton(QStringLiteral("Retry"), QDialogButtonBox::ActionRole);
  QPushButton* ignore = buttons->addButton(QStringLiteral("Ignore"), QDialogButtonBox::ActionRole);
  buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
  QAbstractButton* clicked = nullptr;
  // Every button closes the dialog, but only Load counts as accepted. clicked records which button
  // it was and stays null when the window is closed without a button, which ends in maClose.
  QObject::connect(buttons, &QDialogButtonBox::clicked, &dialog, [&](QAbstractButton* button) {
    clicked = button;
    dialog.done(button == load ? QDialog::Accepted : QDialog::Rejected);
  });
  // A double-click on a copy acts like pressing Load.
  QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, [&] {
    clicked = load;
    dialog.accept();
  });
  ExecDialog(dialog, text);
  // chosen is written for every answer, not only for maLoad.
  chosen = list->currentRow();
  if (clicked == load)
    return TDataFileHost::TMissingAnswer::maLoad;
  if (clicked == retry)
    return TDataFileHost::TMissingAnswer::maRetry;
  if (clicked == ignore)
    return TDataFileHost::TMissingAnswer::maIgnore;
  return TDataFileHost::TMissingAnswer::maClose;
}

// Returns an empty string when the user cancels; the filter offers .xml data files first, then
// .bak backups.
QString TQtMainFormDialogs::LocateFile() {
  return QFileDialog::getOpenFileName(nullptr, QStringLiteral("Locate quillon file"), QString(),
                                      QStringLiteral("Quillon files (*.xml);;Quillon Backups (*.bak)"));
}

// Same list dialog as AskMissingFile but with only Load and Close Quillon, wired through accepted
// and rejected. Any result other than Accepted, including closing the window, gives -1.
int TQtMainFormDialogs::ChooseCopy(const QString& text, const QStringList& copies) {
  QListWidget* list = nullptr;
  QDialog dialog;
  QDialogButtonBox* buttons = CopiesDialog(dialog, text, copies, list);
  buttons->addButton(QStringLiteral("Load"), QDialogButtonBox::AcceptRole);
  buttons->addButton(QStringLiteral("Close Quillon"), QDialogButtonBox::RejectRole);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
  return ExecDialog(dialog, text) == QDialog::Accepted ? list->currentRow() : -1;
}

TDataFileHost::TExitSaveAnswer TQtMainFormDialogs::AskExitSaveFailed(const QString& text) {
  using A = TDataFileHost::TExitSaveAnswer;
  // Only the button that says so loses the data; a box closed otherwise asks again after a retry.
  switch (AskButtons(text, {{QStringLiteral("Retry"), QMessageBox::AcceptRole},
                            {QStringLiteral("Save to another folder..."), QMessageBox::ActionRole},
                            {QStringLiteral("Quit without saving"), QMessageBox::DestructiveRole}})) {
  case 1:
    return A::esSaveElsewhere;
  case 2:
    return A::esQuit;
  default:
    // Index 0 (Retry) and -1 (box closed otherwise) both land here.
    return A::esRetry;
  }
}

QString TQtMainFormDialogs::ChooseFolder() {
  return QFileDialog::getExistingDirectory(nullptr, QStringLiteral("Save the data into folder"));
}

// The three Show methods share Title and differ only in the icon.
void TQtMainFormDialogs::ShowInformation(const QString& text) {
  ShowMessageBox(QMessageBox::Information, Title, text);
}

void TQtMainFormDialogs::ShowError(const QString& text) {
  ShowMessageBox(QMessageBox::Critical, Title, text);
}

void TQtMainFormDialogs::ShowWarning(const QString& text) {
  ShowMessageBox(QMessageBox::Warning, Title, text);
}
