#include "ApplicationEnd.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <algorithm>
#include <vector>

namespace {

std::vector<QPointer<QObject>> Objects;
bool Registered = false;

void DeleteObjects() {
  Registered = false;
  std::vector<QPointer<QObject>> objects;
  objects.swap(Objects);
  for (auto it = objects.rbegin(); it != objects.rend(); ++it)
    delete it->data();
}

}  // namespace

void DeleteWithApplication(QObject* Object) {
  std::erase_if(Objects, [](const QPointer<QObject>& object) { return object.isNull(); });
  Objects.push_back(Object);
  if (!Registered)
    qAddPostRoutine(DeleteObjects);
  Registered = true;
}
