/*
 * Raises EInvalidGridOperation with the given Latin-1 message and never returns.
 */
#include "GridTypes.h"

void InvalidGridOp(const char* message) {
  throw EInvalidGridOperation(QString::fromLatin1(message));
}
