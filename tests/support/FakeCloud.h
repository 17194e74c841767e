#pragma once

// A recording fake of the cloud layer: every call is logged as a line of text and answered with one result.

#include "model/QuillonCloudServices.h"
#include "model/QuillonUnit.h"

#include <QStringList>
#include <vector>

// What the fake cloud was asked, and what it answers.
struct CloudLog {
  QStringList calls;
  int32_t result = 0;
  int32_t newTaskID = 77;
  // A synchronisation answered 0 brings the given projects' changes back, as a reply with them does: they settle.
  bool confirms = false;
};

class FakeCloud : public TQuillonCloud {
public:
  explicit FakeCloud(CloudLog& log) : fLog(log) {}
  int32_t SetProjectName(int32_t ProjectID, const QString& ProjectName) override {
    return Call(QStringLiteral("setProjectName %1 %2").arg(ProjectID).arg(ProjectName));
  }
  int32_t SetProjectColor(TQuillonProject& Project) override {
    return Call(QStringLiteral("setProjectColor %1 %2").arg(Project.dbID()).arg(Project.Color(), 0, 16));
  }
  int32_t SetProjectCloudAttr(TQuillonProject& Project) override {
    return Call(QStringLiteral("setProjectAttr %1 %2").arg(Project.dbID()).arg(Project.Attributes()));
  }
  int32_t DeleteProject(int32_t ProjectID) override { return Call(QStringLiteral("deleteProject %1").arg(ProjectID)); }
  int32_t UpdateTasks(int32_t ProjectID, const TQuillonTaskList& aTaskList) override {
    return Call(QStringLiteral("updateTasks %1 %2").arg(ProjectID).arg(aTaskList.Count()));
  }
  int32_t AddTask(TQuillonTask& aTask) override {
    const int32_t r = Call(QStringLiteral("addTask %1").arg(aTask.Name()));
    if (r == 0) {
      aTask.SetdbID(fLog.newTaskID);
      return fLog.newTaskID;
    }
    return r;
  }
  int32_t UpdateTask(int32_t ProjectID, const TQuillonTask& aTask) override {
    return Call(QStringLiteral("updateTask %1 %2").arg(ProjectID).arg(aTask.dbID()));
  }
  int32_t DeleteTask(int32_t taskID) override { return Call(QStringLiteral("deleteTask %1").arg(taskID)); }
  int32_t Synchronize(const std::vector<TQuillonProject*>& Projects, TQuillonSyncMode Mode) override {
    const int32_t r = Call(QStringLiteral("synchronize %1 %2").arg(Projects.size()).arg(static_cast<int>(Mode)));
    if (r == 0 && fLog.confirms)
      for (TQuillonProject* project : Projects)
        for (qsizetype i = 0; i < project->Activities().Count(); ++i)
          project->Activities().GetActivity(i)->SetModifiedState(TQuillonActivityModified::msUnchanged);
    return r;
  }

private:
  int32_t Call(const QString& call) {
    fLog.calls << call;
    return fLog.result;
  }
  CloudLog& fLog;
};

