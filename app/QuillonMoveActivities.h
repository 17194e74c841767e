#pragma once

// The dialog that picks the project receiving copied or moved activities, or creates a new one.

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class TQuillonProject;

class TMoveActivitiesForm : public QDialog {
  Q_OBJECT
public:
  explicit TMoveActivitiesForm(QWidget* Parent = nullptr);

  // The chosen project, or the project made through the new project dialog (NewProject then true); nullptr when
  // cancelled.
  static TQuillonProject* Execute(int ActivityCount, TQuillonProject* SourceProject, bool IsCopy, bool& NewProject);

  QLabel* Label1;
  QRadioButton* rbExistingProject;
  QComboBox* cbProjects;
  QRadioButton* rbNewProject;
  QPushButton* Button1;
  QPushButton* Button2;
};
