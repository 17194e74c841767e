/*
 * Wraps Qt's message, input, file and modal dialogs behind functions that a registered replacement
 * can answer instead. Each replacement lives in a function-local static, and setting an empty
 * function restores the real dialog. The input, file and modal entry points first call
 * UnaskedAtTheEnd: once the end is asked, it writes the question to the journal and returns the
 * cancel result without showing anything or calling the replacement. MessageDlg instead skips only
 * its replacement and still shows a TMessageBox. CloseOpenQuestions ends the questions that are
 * already open.
 */
#include "Dialogs.h"

#include "base/ApplicationEnd.h"
#include "base/SysUtils.h"
#include "controls/PlainText.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QProgressDialog>
#include <vector>

namespace {

// Each static is built on first use, so a setter called from anywhere finds an initialised object.
TMessageDlgFunction& MessageFunction() {
  static TMessageDlgFunction function;
  return function;
}

TInputQueryFunction& InputFunction() {
  static TInputQueryFunction function;
  return function;
}

TInputQueriesFunction& InputsFunction() {
  static TInputQueriesFunction function;
  return function;
}

TFileDialogFunction& FileFunction() {
  static TFileDialogFunction function;
  return function;
}

TExecuteModalFunction& ModalFunction() {
  static TExecuteModalFunction function;
  return function;
}

// Every enumerator is handled in the switch; the final return covers only a value outside the
// enum.
QMessageBox::Icon IconOf(TMsgDlgType DlgType) {
  switch (DlgType) {
  case TMsgDlgType::mtWarning: return QMessageBox::Warning;
  case TMsgDlgType::mtError: return QMessageBox::Critical;
  case TMsgDlgType::mtInformation: return QMessageBox::Information;
  case TMsgDlgType::mtConfirmation: return QMessageBox::Question;
  }
  return QMessageBox::NoIcon;
}

// Whether a dialog of that title goes unasked as the end is asked: its title then goes to the journal, or the
// sentence where one is given.
bool UnaskedAtTheEnd(const QString& Title, const QString& Sentence = QString()) {
  if (!EndAsked())
    return false;
  if (!Sentence.isEmpty())
    PrintToJournal(Sentence);
  else
    PrintToJournal(QStringLiteral("%1: not asked, as Quillon ends.")
                       .arg(Title.isEmpty() ? QStringLiteral("A question") : Title));
  return true;
}

}  // namespace

TModalResult MessageDlg(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, QWidget* Parent) {
  // At the end, this check bypasses the replacement, but the box below is still built and
  // executed.
  if (MessageFunction() && !EndAsked())
    return MessageFunction()(Msg, DlgType, Buttons);
  TMessageBox box(IconOf(DlgType), QString(), Msg, QMessageBox::NoButton, Parent);
  // Each member of the set maps to one Qt standard-button flag.
  QMessageBox::StandardButtons buttons;
  if (Buttons.Contains(TMsgDlgBtn::mbYes))
    buttons |= QMessageBox::Yes;
  if (Buttons.Contains(TMsgDlgBtn::mbNo))
    buttons |= QMessageBox::No;
  if (Buttons.Contains(TMsgDlgBtn::mbOK))
    buttons |= QMessageBox::Ok;
  if (Buttons.Contains(TMsgDlgBtn::mbCancel))
    buttons |= QMessageBox::Cancel;
  box.setStandardButtons(buttons);
  // Any other result, including closing the box without pressing a button, counts as Cancel.
  switch (box.exec()) {
  case QMessageBox::Yes: return TModalResult::mrYes;
  case QMessageBox::No: return TModalResult::mrNo;
  case QMessageBox::Ok: return TModalResult::mrOk;
  default: return TModalResult::mrCancel;
  }
}

void ShowMessage(const QString& Msg, QWidget* Parent) {
  MessageDlg(Msg, TMsgDlgType::mtInformation, {TMsgDlgBtn::mbOK}, Parent);
}

bool InputQuery(const QString& Caption, const QString& Prompt, QString& Value, QWidget* Parent) {
  if (UnaskedAtTheEnd(Caption))
    return false;
  if (InputFunction())
    return InputFunction()(Caption, Prompt, Value);
  bool ok = false;
  // Value seeds the field and is overwritten only on OK, so a cancelled prompt leaves the caller's
  // text unchanged.
  const QString answer = QInputDialog::getText(Parent, Caption, Prompt, QLineEdit::Normal, Value, &ok);
  if (ok)
    Value = answer;
  return ok;
}

bool InputQueries(const QString& Caption, const QStringList& Prompts, QStringList& Values, bool Masked,
                  QWidget* Parent) {
  // Values is padded before the end check and the replacement, so every path sees at least one
  // value per prompt. Extra values are kept.
  while (Values.size() < Prompts.size())
    Values << QString();
  if (UnaskedAtTheEnd(Caption))
    return false;
  if (InputsFunction())
    return InputsFunction()(Caption, Prompts, Values, Masked);
  QDialog dialog(Parent);
  dialog.setWindowTitle(Caption);
  // The layout, edits and button box are children of the stack dialog, so they are destroyed with
  // it on return.
  auto* form = new QFormLayout(&dialog);
  std::vector<QLineEdit*> edits;
  for (qsizetype i = 0; i < Prompts.size(); ++i) {
    auto* edit = new QLineEdit(Values[i], &dialog);
    if (Masked)
      edit->setEchoMode(QLineEdit::Password);
    form->addRow(Prompts[i], edit);
    edits.push_back(edit);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  form->addRow(buttons);
  // ExecDialog repeats the end check. On reject, Values keeps its padded initial contents.
  if (ExecDialog(dialog) != QDialog::Accepted)
    return false;
  for (size_t i = 0; i < edits.size(); ++i)
    Values[static_cast<qsizetype>(i)] = edits[i]->text();
  return true;
}

bool ExecuteFileDialog(const TFileDialogRequest& Request, QString& FileName, int& FilterIndex, QWidget* Parent) {
  if (UnaskedAtTheEnd(Request.Title))
    return false;
  if (FileFunction())
    return FileFunction()(Request, FileName, FilterIndex);
  QFileDialog dialog(Parent, Request.Title);
  dialog.setAcceptMode(Request.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(Request.Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setNameFilters(Request.Filter);
  // An out-of-range index is ignored, and Qt's default filter stays selected.
  if (FilterIndex >= 0 && FilterIndex < Request.Filter.size())
    dialog.selectNameFilter(Request.Filter[FilterIndex]);
  if (!FileName.isEmpty())
    dialog.selectFile(FileName);
  // An acceptance with no selected file still fails, and FileName and FilterIndex are left
  // untouched.
  if (ExecDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return false;
  FileName = dialog.selectedFiles().constFirst();
  // indexOf gives -1 when the chosen filter's text is not in the list.
  FilterIndex = static_cast<int>(Request.Filter.indexOf(dialog.selectedNameFilter()));
  return true;
}

bool ExecuteModal(QDialog& Dialog) {
  if (UnaskedAtTheEnd(Dialog.windowTitle()))
    return false;
  if (ModalFunction())
    return ModalFunction()(Dialog);
  return Dialog.exec() == QDialog::Accepted;
}

int ExecDialog(QDialog& Dialog, const QString& Sentence) {
  if (UnaskedAtTheEnd(Dialog.windowTitle(), Sentence))
    return QDialog::Rejected;
  return Dialog.exec();
}

void CloseOpenQuestions() {
  // Each popup closed once: one that stays open is left, rather than asked again and again.
  QWidget* closed = nullptr;
  while (QWidget* popup = QApplication::activePopupWidget()) {
    if (popup == closed)
      break;
    popup->close();
    closed = popup;
  }
  for (QWidget* window : QApplication::topLevelWidgets()) {
    auto* dialog = qobject_cast<QDialog*>(window);
    // qobject_cast returns null for top-level windows that are not dialogs, so those are skipped.
    if (!dialog || !dialog->isVisible() || !dialog->isModal() || qobject_cast<QProgressDialog*>(dialog))
      continue;
    // Message boxes go through TMessageBox so that they end as Escape would rather than by a plain
    // reject.
    if (auto* box = qobject_cast<QMessageBox*>(dialog))
      TMessageBox::CloseUnanswered(*box);
    else
      dialog->done(QDialog::Rejected);
  }
}

// An empty function fails the operator bool checks above, so the real dialog is used again.
void SetMessageDlgFunction(TMessageDlgFunction Function) {
  MessageFunction() = std::move(Function);
}

void SetInputQueryFunction(TInputQueryFunction Function) {
  InputFunction() = std::move(Function);
}

void SetInputQueriesFunction(TInputQueriesFunction Function) {
  InputsFunction() = std::move(Function);
}

void SetFileDialogFunction(TFileDialogFunction Function) {
  FileFunction() = std::move(Function);
}

void SetExecuteModalFunction(TExecuteModalFunction Function) {
  ModalFunction() = std::move(Function);
}

// Any answer other than Yes counts as no, including a box ended at the end of the program.
bool AskYes(const QString& Question, QWidget* Parent) {
  return MessageDlg(LFLineBreaks(Question), TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo},
                    Parent) == TModalResult::mrYes;
}
