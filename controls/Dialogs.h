#pragma once

// The standard dialogs the program asks its questions with. Each one can be replaced by a function that answers
// in its place (tests give the answers this way); an empty function restores the real dialog.
//
// From the moment the program's end is asked (EndAsked, base/ApplicationEnd.h) nobody may be there to answer: a box or
// dialog asked for then is not shown, its sentence (a box's text, a dialog's title) goes to the journal, and it ends as
// its cancel would (a message box as Escape ends it, TMessageBox; a dialog rejected), a replacing function unasked; one
// open then is closed the same way by CloseOpenQuestions, which the end calls.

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
// Dialog's exec() where no function may answer in its place: the dialog's result, or Rejected unasked once the end is
// asked, its sentence (Sentence, else the dialog's title) in the journal.
int ExecDialog(QDialog& Dialog, const QString& Sentence = QString());

// Ends every question of the program that is open when nobody may be there to answer it (the end is asked): its modal
// message boxes as Escape ends them, its other modal dialogs (file dialogs, the program's own) rejected, and its popup
// menus closed, so that the code that waits for an answer goes on. A window that shows work under way (a progress
// dialog) stays.
void CloseOpenQuestions();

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
