/*
 * Builds each exception's UTF-8 copy once for what(), and checks list indices.
 */
#include "Exception.h"

Exception::Exception(QString message) : fMessage(std::move(message)), fUtf8(fMessage.toUtf8()) {}

void CheckListIndex(qsizetype index, qsizetype count) {
  if (index < 0 || index >= count)
    throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
}
