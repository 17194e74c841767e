#pragma once

// This test program started again as a child process, to run chosen tests in a process of their own.

#include <QProcessEnvironment>
#include <QString>

// The program's file, through which the child runs the same program even where its file has been replaced meanwhile.
inline QString TestProgram() {
  return QStringLiteral("/proc/self/exe");
}

// The environment of this run for the child, which runs the tests its filter (--gtest_filter) chooses, in their
// order, once: without what would choose others or write this run's reports (GoogleTest's sharding, filter,
// shuffling, repetition and output).
inline QProcessEnvironment TestChildEnvironment() {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE", "GTEST_FILTER",
                           "GTEST_SHUFFLE", "GTEST_RANDOM_SEED", "GTEST_REPEAT", "GTEST_OUTPUT", "GTEST_FAIL_FAST",
                           "GTEST_BREAK_ON_FAILURE", "XML_OUTPUT_FILE"})
    environment.remove(QString::fromLatin1(name));
  return environment;
}
