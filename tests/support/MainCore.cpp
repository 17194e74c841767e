/*
 * Runs every Google Test case of the program under a QCoreApplication, after the calls from
 * EndedLoop.h and SmallDisk.h.
 */
#include "EndedLoop.h"
#include "SmallDisk.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  EnterTheDiskChildsNamespaces();
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  ResetEndedLoopsAfterEachTest();
  RunTestsWithDisksElsewhereAtTheirEnd();
  return RUN_ALL_TESTS();
}
