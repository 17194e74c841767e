#pragma once

#include "DataFileStore.h"

#include <QString>
#include <QStringList>

// The questions and messages of the main window, apart so that tests can answer them.
class TMainFormDialogs {
public:
  virtual ~TMainFormDialogs() = default;
  // An error box with OK, Ignore and Close, preferred's button the default.
  virtual TDataFileHost::TRecoveryAnswer AskLoadRecovery(const QString& text,
                                                         TDataFileHost::TRecoveryAnswer preferred) = 0;
  // An error box with Retry (the default), Ignore, Take over and Close.
  virtual TDataFileHost::TUnwritableAnswer AskUnwritableFile(const QString& text, bool canTakeOver) = 0;
  // An error box with Retry, Ignore and Close; with copies, a list of them to load beside (Load: the chosen
  // index in chosen).
  virtual TDataFileHost::TMissingAnswer AskMissingFile(const QString& text, const QStringList& copies,
                                                       int& chosen) = 0;
  // The open dialog for a data file; empty when the user chose none.
  virtual QString LocateFile() = 0;
  // A list of copies to load, with Load and Close; the chosen index, -1 for Close.
  virtual int ChooseCopy(const QString& text, const QStringList& copies) = 0;
  // An error box with Retry, Save to another folder and Quit without saving.
  virtual TDataFileHost::TExitSaveAnswer AskExitSaveFailed(const QString& text) = 0;
  // The folder dialog; empty when the user chose none.
  virtual QString ChooseFolder() = 0;
  virtual void ShowError(const QString& text) = 0;
  virtual void ShowWarning(const QString& text) = 0;
  virtual void ShowInformation(const QString& text) = 0;
};

// Message boxes and the file dialog of the desktop.
class TQtMainFormDialogs : public TMainFormDialogs {
public:
  TDataFileHost::TRecoveryAnswer AskLoadRecovery(const QString& text,
                                                 TDataFileHost::TRecoveryAnswer preferred) override;
  TDataFileHost::TUnwritableAnswer AskUnwritableFile(const QString& text, bool canTakeOver) override;
  TDataFileHost::TMissingAnswer AskMissingFile(const QString& text, const QStringList& copies,
                                               int& chosen) override;
  QString LocateFile() override;
  int ChooseCopy(const QString& text, const QStringList& copies) override;
  TDataFileHost::TExitSaveAnswer AskExitSaveFailed(const QString& text) override;
  QString ChooseFolder() override;
  void ShowError(const QString& text) override;
  void ShowWarning(const QString& text) override;
  void ShowInformation(const QString& text) override;
};
