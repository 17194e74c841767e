/*
 * Keeps the installed alert factory and message function in function-local statics, built on first
 * use. Until one is installed, CreateDesktopAlert yields nullptr and ShowMessage shows nothing.
 */
#include "QuillonUIServices.h"

namespace {
TDesktopAlertFactory& Factory() {
  static TDesktopAlertFactory factory;
  return factory;
}

TShowMessageFunction& MessageFunction() {
  static TShowMessageFunction function;
  return function;
}
}  // namespace

TQUilFontType AlertFontType = TQUilFontType::ftSegoe;

void SetDesktopAlertFactory(TDesktopAlertFactory factory) {
  Factory() = std::move(factory);
}

std::unique_ptr<TJvDesktopAlert> CreateDesktopAlert() {
  return Factory() ? Factory()() : nullptr;
}

void SetShowMessageFunction(TShowMessageFunction function) {
  MessageFunction() = std::move(function);
}

void ShowMessage(const QString& Text) {
  if (MessageFunction())
    MessageFunction()(Text);
}
