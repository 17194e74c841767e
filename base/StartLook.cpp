/*
 * Keeps a per-thread chain of looks; each TStartLook remembers the one it hid and restores it when
 * destroyed.
 */
#include "StartLook.h"

namespace {

thread_local TStartLook* Standing = nullptr;

}  // namespace

TStartLook::TStartLook(std::function<bool()> goesOn) : fGoesOn(std::move(goesOn)), fBefore(Standing) {
  Standing = this;
}

TStartLook::~TStartLook() {
  Standing = fBefore;
}

bool StartGoesOn() {
  return !Standing || !Standing->fGoesOn || Standing->fGoesOn();
}
