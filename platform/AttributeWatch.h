#pragma once

#include <QString>
#include <QStringList>

// The names of the files of a folder whose attributes (rights, owner, group, ACL) changed since they were last asked
// for, as the system tells them as they change (inotify): nothing in the folder is looked at to learn them.
class TAttributeWatch {
public:
  TAttributeWatch() = default;
  ~TAttributeWatch();
  TAttributeWatch(const TAttributeWatch&) = delete;
  TAttributeWatch& operator=(const TAttributeWatch&) = delete;

  // Watches folder from now on, in place of the folder watched before (the same folder: as it was); false where the
  // system gives no watch.
  bool Watch(const QString& folder);
  // The names told since the last call, each once. False where nothing is watched, or where the system may have
  // dropped some (its queue overflowed, the folder went): any file may have changed then.
  bool Changed(QStringList& names);

private:
  void Close();

  int fHandle = -1;
  QString fFolder;
  bool fLost = false;  // the folder went, or its watch was taken off
};
