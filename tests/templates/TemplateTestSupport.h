#pragma once

// A templates folder of the test's own, filled with copies of the test libraries (built under
// QUILLON_TEST_PLUGINS), of Folium, and with a damaged file and a text file named like libraries.

#include "reports/QuillonPrintTemplates.h"
#include "treefile/TreeFiler.h"
#include "support/Wait.h"

#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <link.h>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>

class TestTemplates {
public:
  TestTemplates() {
    InitializeTreeFiler(true);
    SetTemplatesFolder(dir.path());
  }
  ~TestTemplates() {
    TQuillonTemplate::UnloadTemplateLibrary();
    SetTemplatesFolder({});
  }

  QString Path(const QString& Name) const { return dir.filePath(Name); }
  // Copies the test library "name.so" (recording, norender, endless, fields, nozero) as As.
  QString Add(const QString& Plugin, const QString& As) {
    const QString target = Path(As);
    EXPECT_TRUE(QFile::copy(QStringLiteral(QUILLON_TEST_PLUGINS "/") + Plugin + QStringLiteral(".so"), target));
    return target;
  }
  QString AddFolium(const QString& As = QStringLiteral("ReportFolium.so")) {
    const QString target = Path(As);
    EXPECT_TRUE(QFile::copy(QStringLiteral(QUILLON_FOLIUM), target));
    return target;
  }
  QString AddFile(const QString& As, const QByteArray& Bytes) {
    QFile file(Path(As));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(Bytes);
    return file.fileName();
  }
  // A file that starts like a shared object and breaks off, and a text file.
  QString AddDamaged(const QString& As) {
    QFile folium(QStringLiteral(QUILLON_FOLIUM));
    EXPECT_TRUE(folium.open(QIODevice::ReadOnly));
    return AddFile(As, folium.read(600));
  }
  QString AddText(const QString& As) { return AddFile(As, "These are not the pages you are looking for.\n"); }

  QTemporaryDir dir;
};

inline QByteArray FileBytes(const QString& Path) {
  QFile file(Path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << Path.toStdString();
  return file.readAll();
}

// The handle of the loaded library at Path (to be closed), or nullptr when none is loaded.
inline void* LoadedLibrary(const QString& Path) {
  return dlopen(QFile::encodeName(Path).constData(), RTLD_NOW | RTLD_NOLOAD);
}

// How many shared objects of the process were loaded from the file at Path.
inline int LoadedCount(const QString& Path) {
  struct Search {
    QByteArray name;
    int count;
  } search{QFile::encodeName(Path), 0};
  dl_iterate_phdr(
      [](dl_phdr_info* Info, size_t, void* Data) {
        auto& s = *static_cast<Search*>(Data);
        s.count += s.name == Info->dlpi_name;
        return 0;
      },
      &search);
  return search.count;
}

// What the loaded test library at Path recorded (records separated by U+001E) ("" when it is not loaded).
inline QString RecordedCalls(const QString& Path) {
  void* handle = LoadedLibrary(Path);
  if (!handle)
    return {};
  QString calls;
  if (auto* recorded = reinterpret_cast<const char* (*)()>(dlsym(handle, "RecordedCalls")))
    calls = QString::fromUtf8(recorded());
  dlclose(handle);
  return calls;
}

inline void SetRecordingPageCount(const QString& Path, int Count) {
  void* handle = LoadedLibrary(Path);
  ASSERT_NE(handle, nullptr);
  auto* set = reinterpret_cast<void (*)(int)>(dlsym(handle, "SetPageCount"));
  ASSERT_NE(set, nullptr);
  set(Count);
  dlclose(handle);
}

inline QString MemoryMaps() {
  QFile maps(QStringLiteral("/proc/self/maps"));
  return maps.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(maps.readAll()) : QString();
}

// Whether a file is mapped into this process.
inline bool Mapped(const QString& Path) {
  return MemoryMaps().contains(Path);
}

// The bytes of all the memory this process has mapped.
inline qint64 MappedBytes() {
  qint64 bytes = 0;
  for (const QString& line : MemoryMaps().split(u'\n', Qt::SkipEmptyParts)) {
    const QStringList range = line.section(u' ', 0, 0).split(u'-');
    bytes += static_cast<qint64>(range.value(1).toULongLong(nullptr, 16) - range.value(0).toULongLong(nullptr, 16));
  }
  return bytes;
}

// Runs a poppler tool and returns its standard output; a missing tool or a failure fails the test.
inline QByteArray Poppler(const QString& Tool, const QStringList& Arguments) {
  QProcess process;
  process.start(Tool, Arguments);
  if (!process.waitForStarted(WaitDeadlineMs)) {
    ADD_FAILURE() << Tool.toStdString() << " cannot be started (poppler-utils missing?)";
    return {};
  }
  process.waitForFinished(120000);
  EXPECT_EQ(process.exitCode(), 0) << Tool.toStdString() << ": " << process.readAllStandardError().toStdString();
  return process.readAllStandardOutput();
}

// qpdf's check of a PDF's structure (cross-reference table, objects, streams): an error or a warning fails the
// test, and so does a missing qpdf. Only the warning that zlib's inflate gives by chance on a complete stream
// (about once in 5,000 pages of Qt's writer) is no fault.
inline void QpdfCheck(const QString& File) {
  QProcess process;
  process.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), File});
  if (!process.waitForStarted(WaitDeadlineMs)) {
    ADD_FAILURE() << "qpdf cannot be started (qpdf missing?)";
    return;
  }
  EXPECT_TRUE(process.waitForFinished(300000)) << "qpdf --check " << File.toStdString() << " did not finish";
  const QString output = QString::fromLocal8Bit(process.readAllStandardOutput());
  const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
  const auto fault = [&] { return (File + QStringLiteral(": ") + output + errors).toStdString(); };
  // Exit status 3: warnings only.
  if (process.exitStatus() != QProcess::NormalExit || (process.exitCode() != 0 && process.exitCode() != 3)) {
    ADD_FAILURE() << fault();
    return;
  }
  for (const QString& line : (output + u'\n' + errors).split(u'\n', Qt::SkipEmptyParts))
    if (line.startsWith(QLatin1String("WARNING:")) &&
        !line.endsWith(QLatin1String("input stream is complete but output may still be valid")))
      ADD_FAILURE() << fault();
}

// Ends the test program with a message when it is still alive Seconds after the deadline was set and not yet
// passed: a step that hangs fails at once instead of at the test's timeout.
class Deadline {
public:
  Deadline(int Seconds, const std::string& What)
      : watch([this, Seconds, What] {
          std::unique_lock lock(mutex);
          if (!ended.wait_for(lock, std::chrono::seconds(Seconds), [this] { return passed; })) {
            std::fprintf(stderr, "%s did not finish within %d s\n", What.c_str(), Seconds);
            std::abort();
          }
        }) {}
  ~Deadline() {
    {
      const std::lock_guard lock(mutex);
      passed = true;
    }
    ended.notify_all();
    watch.join();
  }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;

private:
  std::mutex mutex;
  std::condition_variable ended;
  bool passed = false;
  std::thread watch;
};

// The most pages a template may make, set for a test and restored after it.
class TemplatePageLimitForTest {
public:
  explicit TemplatePageLimitForTest(int Pages) { SetTemplatePageLimit(Pages); }
  ~TemplatePageLimitForTest() { SetTemplatePageLimit(0); }
  TemplatePageLimitForTest(const TemplatePageLimitForTest&) = delete;
  TemplatePageLimitForTest& operator=(const TemplatePageLimitForTest&) = delete;
};

inline int PdfPageCount(const QString& File) {
  const QByteArray info = Poppler(QStringLiteral("pdfinfo"), {File});
  for (const QByteArray& line : info.split('\n'))
    if (line.startsWith("Pages:"))
      return line.mid(6).trimmed().toInt();
  return -1;
}
