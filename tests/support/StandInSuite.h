#pragma once

// A test suite that shares one stand-in service among its tests: started before the first, stopped after the last.

#include "cloud/QuillonCloud.h"
#include "cloud/QuillonREST.h"
#include "support/StandInServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <gtest/gtest.h>

template <class Base = ::testing::Test>
class TStandInSuite : public Base {
protected:
  static void SetUpTestSuite() { fServer = new TStandInServer; }
  static void TearDownTestSuite() {
    delete fServer;
    fServer = nullptr;
  }

  // The service's state for the next test, from a JSON text (the service must be running).
  static void SeedService(const QByteArray& json) {
    ASSERT_TRUE(fServer->Running()) << fServer->Error().toStdString();
    fServer->Seed(QJsonDocument::fromJson(json).object());
  }

  // The program's cloud client, fresh and pointed at the service. Its exchanges are given up after a minute
  // without progress, as the program's are: a busy machine may hold an answer back for seconds.
  static void ConnectCloudToService() {
    InitializeQuillonREST();
    InitializeQuillonCloud();
    CloudURL = fServer->URL();
    CloudCAFile = TStandInServer::CAFile();
    CloudStallTimeout = 60;
  }

  // Arms a fault of the service for the next call of the method. A stall holds its answer until DisarmFaults, and
  // the client gives it up after two seconds without progress.
  static void ArmFault(const QString& fault, const QString& method) {
    QJsonObject extra;
    if (fault == QLatin1String("stall")) {
      CloudStallTimeout = 2;
      extra["seconds"] = 600;
    }
    fServer->Arm(fault, 1, method, extra);
  }
  // Ends the faults and the stalls; the client is patient again.
  static void DisarmFaults() {
    fServer->Disarm();
    CloudStallTimeout = 60;
  }

  // A project's activity of this own id as the model holds it now (a run may have replaced it); nullptr for none.
  static TQuillonActivity* ActivityOf(const TQuillonProject* project, qint64 uid) {
    for (qsizetype i = 0; i < project->Activities().Count(); ++i)
      if (project->Activities().GetActivity(i)->ID() == uid)
        return project->Activities().GetActivity(i);
    return nullptr;
  }
  // The service's copies of the activity of this own id, in any project.
  static QList<QJsonObject> OnService(qint64 uid) {
    QList<QJsonObject> copies;
    for (const QJsonValue& p : fServer->State()["projects"].toArray())
      for (const QJsonValue& a : p.toObject()["activities"].toArray())
        if (a.toObject()["uid"].toInteger() == uid)
          copies << a.toObject();
    return copies;
  }

  static inline TStandInServer* fServer = nullptr;
};
