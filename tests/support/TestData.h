#pragma once

#include <QString>

// Path of a fixture under tests/data/.
inline QString TestDataPath(const QString& relative) {
  return QStringLiteral(QUILLON_TEST_DATA "/") + relative;
}
