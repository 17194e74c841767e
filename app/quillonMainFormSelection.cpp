// The project page's selection.

#include "quillonMainFormUnit.h"

#include "model/QuillonUnit.h"

TQuillonProject* TQuillonMainForm::GetSelectedProject() const {
  return fSelectedProject;
}

void TQuillonMainForm::SelectProject(TQuillonProject* Project) {
  // A null project does not clear the selection: UpdateButtons keeps the current project or, if
  // that has left the list, picks the first one.
  if (!Project) {
    UpdateButtons(nullptr, false);
    return;
  }
  if (Project == fSelectedProject)
    return;
  fSelectedProject = Project;
  ProjectSelected();
}

void TQuillonMainForm::UpdateButtons(TQuillonProject* TargetProject, bool /*ForceUpdate*/) {
  const TQuillonProjectList& projects = GetQuillon()->Projects();
  TQuillonProject* selected = TargetProject ? TargetProject : fSelectedProject;
  // A target missing from the list, such as a deleted project, is replaced by the first project,
  // or by none when the list is empty.
  if (!selected || projects.IndexOf(selected) < 0)
    selected = projects.Count() > 0 ? projects.GetProject(0) : nullptr;
  if (selected != fSelectedProject) {
    fSelectedProject = selected;
    ProjectSelected();
  }
}
