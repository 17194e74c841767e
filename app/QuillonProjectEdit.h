#pragma once

// The project's task and attribute editors, opened from the project menu: the task list the project uses (the
// global one, or one of its own edited in a table) and the project's attributes as a table of names and values.
// Both can copy the list from another project.

#include "CloudWindowRules.h"

#include <QDialog>
#include <QString>
#include <vector>

class QLabel;
class QPushButton;
class QRadioButton;
class TFloatGrid;
class TQuillonProject;

class TProjectTaskEditDialog : public QDialog {
  Q_OBJECT
public:
  explicit TProjectTaskEditDialog(QWidget* Parent = nullptr);
  // Shows the dialog for the project; OK stores the table into the project's own tasks and sends them to the
  // cloud (for the owner of a shared project): True.
  bool Execute(TQuillonProject* aProject);

  void LoadTasks();
  void StoreTasks();
  // The table's data rows.
  std::vector<TTaskRow> TaskRows();
  void rbProjectlTaskListClick();
  void rbGlobalTaskListClick();
  void btnAddTaskClick();
  void btnDeleteTaskClick();
  void btnImportClick();

  QRadioButton* rbGlobalTaskList;
  QRadioButton* rbProjectlTaskList;
  QPushButton* btnAddTask;
  QPushButton* btnDeleteTask;
  QPushButton* btnImport;
  TFloatGrid* pgTasks;
  QPushButton* btnOK;
  QPushButton* btnCancel;

private:
  void pgTasksChanged(int32_t Col, int32_t Row);
  void FitToTable();
  TQuillonProject* fProject = nullptr;
  bool fLoading = false;
};

class TProjectAttrEditDialog : public QDialog {
  Q_OBJECT
public:
  explicit TProjectAttrEditDialog(QWidget* Parent = nullptr);
  // Shows the dialog for the project; OK gives the table's text to the project (and to the cloud for a shared
  // project while connected): True.
  bool Execute(TQuillonProject* aProject);

  void LoadAttributes();
  // The table filled from an attribute text.
  void LoadAttributesFrom(const QString& Text);
  QString GetAttributesText();
  void btnAddAttrClick();
  void btnDeleteAttrClick();
  void btnImportClick();

  TFloatGrid* fgAttr;
  QPushButton* btnAddAttr;
  QPushButton* btnDeleteAttr;
  QPushButton* btnImport;
  QPushButton* btnOK;
  QPushButton* btnCancel;

private:
  void FitToTable();
  TQuillonProject* fProject = nullptr;
  // The names of the items loaded without "=" (tags): written back alone while their value stays empty.
  QStringList fPlainNames;
  bool fLoading = false;
};

// The little "Select Project" dialog of both imports: the names offered, the first one chosen; the index
// chosen, or -1 after Cancel or with nothing to choose.
int32_t SelectSourceProject(const QString& Prompt, const QStringList& Names, QWidget* Parent);
