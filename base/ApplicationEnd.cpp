/*
 * Notes the program's end in lock-free atomics, a flag plus a count of live TEndAskedHere guards,
 * and deletes registered objects from a Qt post routine, newest first.
 */
#include "ApplicationEnd.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <algorithm>
#include <atomic>
#include <vector>

namespace {

std::atomic<bool> Asked{false};
std::atomic<int> AskedHere{0};
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler notes the end in a lock-free atomic");

std::vector<QPointer<QObject>> Objects;
bool Registered = false;

void DeleteObjects() {
  // Cleared and swapped out first, so an object registered while these are deleted goes to a fresh
  // list and registers the routine again.
  Registered = false;
  std::vector<QPointer<QObject>> objects;
  objects.swap(Objects);
  for (auto it = objects.rbegin(); it != objects.rend(); ++it)
    delete it->data();
}

}  // namespace

void NoteEndAsked() {
  Asked.store(true);
}

bool EndAsked() {
  return Asked.load() || AskedHere.load() > 0;
}

void ForgetEndAsked() {
  Asked.store(false);
}

TEndAskedHere::TEndAskedHere() {
  ++AskedHere;
}

TEndAskedHere::~TEndAskedHere() {
  --AskedHere;
}

void DeleteWithApplication(QObject* Object) {
  // Drops the guards of objects already deleted, so the list does not keep growing.
  std::erase_if(Objects, [](const QPointer<QObject>& object) { return object.isNull(); });
  Objects.push_back(Object);
  if (!Registered)
    qAddPostRoutine(DeleteObjects);
  Registered = true;
}
