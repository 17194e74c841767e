// The stack of every thrown exception, recorded at the throw: a small ring of the last throws of all threads,
// found again by the thrown object's address.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdlib>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <mutex>
#include <typeinfo>

namespace {

constexpr int MaxFrames = 48;

struct TThrowRecord {
  const void* object = nullptr;
  std::array<void*, MaxFrames> frames{};
  int count = 0;
  qint64 when = 0;
};

std::mutex RingLock;
std::array<TThrowRecord, 16> Ring;
size_t RingNext = 0;

void RecordThrow(const void* object) {
  TThrowRecord record;
  record.object = object;
  record.count = backtrace(record.frames.data(), MaxFrames);
  record.when = QDateTime::currentMSecsSinceEpoch();
  std::lock_guard lock(RingLock);
  Ring[RingNext] = record;
  RingNext = (RingNext + 1) % Ring.size();
}

QString FrameText(void* address) {
  Dl_info info{};
  if (!dladdr(address, &info) || !info.dli_fname)
    return QStringLiteral("[%1]").arg(reinterpret_cast<quintptr>(address), 16, 16, QLatin1Char('0'));
  const QString module = QString::fromLocal8Bit(info.dli_fname).section(u'/', -1);
  if (!info.dli_sname)
    return QStringLiteral("[%1] (%2 + 0x%3)")
        .arg(reinterpret_cast<quintptr>(address), 16, 16, QLatin1Char('0'))
        .arg(module)
        .arg(reinterpret_cast<quintptr>(address) - reinterpret_cast<quintptr>(info.dli_fbase), 0, 16);
  int status = 0;
  char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
  const QString name = status == 0 && demangled ? QString::fromLocal8Bit(demangled)
                                                : QString::fromLocal8Bit(info.dli_sname);
  std::free(demangled);
  return QStringLiteral("[%1] %2 + 0x%3 (%4)")
      .arg(reinterpret_cast<quintptr>(address), 16, 16, QLatin1Char('0'))
      .arg(name)
      .arg(reinterpret_cast<quintptr>(address) - reinterpret_cast<quintptr>(info.dli_saddr), 0, 16)
      .arg(module);
}

}  // namespace

QStringList ThrownStack(const void* ExceptionObject, QString& When) {
  TThrowRecord record;
  {
    std::lock_guard lock(RingLock);
    for (const TThrowRecord& r : Ring)
      if (r.object && r.object == ExceptionObject && r.when >= record.when)
        record = r;
  }
  QStringList lines;
  if (!record.object)
    return lines;
  When = QDateTime::fromMSecsSinceEpoch(record.when).toString(QStringLiteral("dd-MM-yyyy HH:mm:ss"));
  // The first two frames are the recorder and the throw hook.
  for (int i = 2; i < record.count; ++i)
    lines << FrameText(record.frames[static_cast<size_t>(i)]);
  return lines;
}

// Every throw of the program passes here first: its stack is recorded, then the runtime's throw runs.
extern "C" [[noreturn]] void __cxa_throw(void* object, void* type, void (*destructor)(void*)) {
  using TThrow = void (*)(void*, void*, void (*)(void*));
  static const TThrow original = reinterpret_cast<TThrow>(dlsym(RTLD_NEXT, "__cxa_throw"));
  RecordThrow(object);
  original(object, type, destructor);
  std::abort();  // the runtime's throw does not return
}
