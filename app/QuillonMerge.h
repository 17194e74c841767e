#pragma once

// The dialog that picks the project into which another project is merged.

#include <QDialog>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class TQuillonProject;

class TQuillonMergeForm : public QDialog {
  Q_OBJECT
public:
  explicit TQuillonMergeForm(QWidget* Parent = nullptr);

  // The chosen project, with MergeOpenOnly from the check box; nullptr when cancelled, or, after the message "No
  // project to merge with", when no other project may be edited.
  static TQuillonProject* Execute(TQuillonProject* SourceProject, bool& MergeOpenOnly);

  QLabel* Label1;
  QComboBox* cbProjects;
  QCheckBox* cbMergeOpenOnly;
  QPushButton* Button1;
  QPushButton* Button2;
};

// Places a dialog in the middle of the window that is active (the main window), else of the screen.
void CentreOnActiveWindow(QDialog& Dialog);
// Fills a combo box with projects (their names, each carrying its project) and reads the chosen one back.
void FillProjectCombo(QComboBox& Combo, const std::vector<TQuillonProject*>& Projects);
TQuillonProject* ChosenProject(const QComboBox& Combo);
