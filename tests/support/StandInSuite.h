#pragma once

// A test suite that shares one stand-in service among its tests: started before the first, stopped after the last.

#include "cloud/QuillonCloud.h"
#include "cloud/QuillonREST.h"
#include "support/StandInServer.h"

#include <QJsonDocument>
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

  // The program's cloud client, fresh and pointed at the service; a request stalls after stallSeconds.
  static void ConnectCloudToService(int32_t stallSeconds) {
    InitializeQuillonREST();
    InitializeQuillonCloud();
    CloudURL = fServer->URL();
    CloudCAFile = TStandInServer::CAFile();
    CloudStallTimeout = stallSeconds;
  }

  static inline TStandInServer* fServer = nullptr;
};
