#pragma once

// The standard dialogs the program asks its questions with. Each one can be replaced by a function that answers
// in its place (tests give the answers this way); an empty function restores the real dialog.

#include "base/Flags.h"

#include <QString>
#include <QStringList>
#include <functional>

class QDialog;
class QWidget;

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation };
enum class TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel };
using TMsgDlgButtons = TSet<TMsgDlgBtn>;
// The button that closed a dialog (mrCancel also for closing it otherwise).
enum class TModalResult { mrNone, mrOk, mrCancel, mrYes, mrNo };

// A message box with the buttons given, in the order Yes, No, OK, Cancel.
TModalResult MessageDlg(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, QWidget* Parent = nullptr);
// A Yes/No confirmation (the text's line breaks as the program writes them); true for Yes.
bool AskYes(const QString& Question, QWidget* Parent = nullptr);
// An information box with an OK button.
void ShowMessage(const QString& Msg, QWidget* Parent = nullptr);
// A one-line text prompt; Value is the text shown at first and, when the user confirms, the answer.
bool InputQuery(const QString& Caption, const QString& Prompt, QString& Value, QWidget* Parent = nullptr);
// A prompt of one line per entry of Prompts; Values (as many) are shown at first and, when the user confirms,
// the answers. A masked prompt hides what is typed.
bool InputQueries(const QString& Caption, const QStringList& Prompts, QStringList& Values, bool Masked = false,
                  QWidget* Parent = nullptr);

// A file dialog. Filter is a list of "description (*.ext)" entries; FilterIndex is the 0-based entry chosen at
// first and, on success, the entry the user chose. FileName is the name shown at first and the chosen file.
struct TFileDialogRequest {
  QString Title;
  QStringList Filter;
  bool Save = false;
};
bool ExecuteFileDialog(const TFileDialogRequest& Request, QString& FileName, int& FilterIndex,
                       QWidget* Parent = nullptr);

// Shows a dialog modally and returns whether it was accepted.
bool ExecuteModal(QDialog& Dialog);

using TMessageDlgFunction = std::function<TModalResult(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons)>;
using TInputQueryFunction = std::function<bool(const QString& Caption, const QString& Prompt, QString& Value)>;
using TInputQueriesFunction =
    std::function<bool(const QString& Caption, const QStringList& Prompts, QStringList& Values, bool Masked)>;
using TFileDialogFunction = std::function<bool(const TFileDialogRequest& Request, QString& FileName, int& FilterIndex)>;
using TExecuteModalFunction = std::function<bool(QDialog& Dialog)>;
// ShowMessage goes through the message function too (mtInformation, mbOK).
void SetMessageDlgFunction(TMessageDlgFunction Function);
void SetInputQueryFunction(TInputQueryFunction Function);
void SetInputQueriesFunction(TInputQueriesFunction Function);
void SetFileDialogFunction(TFileDialogFunction Function);
void SetExecuteModalFunction(TExecuteModalFunction Function);
