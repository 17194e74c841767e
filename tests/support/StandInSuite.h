#pragma once

// A test suite that shares one stand-in service among its tests: started before the first, stopped after the last.

#include "support/StandInServer.h"

#include <gtest/gtest.h>

template <class Base = ::testing::Test>
class TStandInSuite : public Base {
protected:
  static void SetUpTestSuite() { fServer = new TStandInServer; }
  static void TearDownTestSuite() {
    delete fServer;
    fServer = nullptr;
  }

  static inline TStandInServer* fServer = nullptr;
};
