/*
 * Keeps one process-wide checker factory in a function-local static, made on first use;
 * CreateUpdateChecker gives nullptr while it is empty.
 */
#include "UpdateServices.h"

namespace {

TUpdateCheckerFactory& Factory() {
  static TUpdateCheckerFactory factory;
  return factory;
}

}  // namespace

void SetUpdateCheckerFactory(TUpdateCheckerFactory Value) {
  Factory() = std::move(Value);
}

bool UpdateCheckerInstalled() {
  return static_cast<bool>(Factory());
}

std::unique_ptr<TUpdateChecker> CreateUpdateChecker() {
  return Factory() ? Factory()() : nullptr;
}
