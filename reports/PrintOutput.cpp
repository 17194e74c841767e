#include "PrintOutput.h"

#include "base/SysUtils.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The end of a PDF's trailer, within the last bytes of a complete file.
constexpr char PdfEnd[] = "%%EOF";
constexpr qint64 PdfEndWithin = 64;
// Bytes written after the end of a file whose pages were cut short, to learn what the system says.
constexpr int ProbeBytes = 1 << 16;

// Target's name as the system takes it, once the temporaries that writes cut short left for Target are removed.
QByteArray WithoutLeftovers(const QString& Target) {
  const QFileInfo target(Target);
  RemoveTemporariesOf(target.absolutePath(), {target.fileName()});
  return QFile::encodeName(Target);
}

}  // namespace

TOutputFile::TOutputFile(const QString& Target)
    : fTarget(Target), fFile(WithoutLeftovers(Target), TTemporaryForm::tfAsTheFileSystemAllows) {
  if (fFile.Handle() < 0)
    fError = SystemErrorText(errno);
}

QString TOutputFile::Path() const {
  return QStringLiteral("/proc/self/fd/%1").arg(fFile.Handle());
}

QString TOutputFile::Place() {
  errno = 0;
  return fFile.Place(-1) ? QString() : SystemErrorText(errno);
}

QString TOutputFile::PlacePrintout(bool Finished) {
  if (EndsAsPdf())
    return Finished ? Place() : QString();
  const QString failure = WriteFailure();
  if (!failure.isEmpty() || !Finished)
    return failure;
  return QStringLiteral("the printer left the file incomplete");
}

bool TOutputFile::EndsAsPdf() const {
  const int file = ::open(QFile::encodeName(Path()).constData(), O_RDONLY | O_CLOEXEC);
  if (file < 0)
    return false;
  const off_t size = ::lseek(file, 0, SEEK_END);
  QByteArray tail(static_cast<qsizetype>(std::min<off_t>(std::max<off_t>(size, 0), PdfEndWithin)), '\0');
  const bool read = ::pread(file, tail.data(), size_t(tail.size()), size - tail.size()) == tail.size();
  ::close(file);
  return read && tail.contains(PdfEnd);
}

QString TOutputFile::WriteFailure() {
  // The printer's own writes fail without a word: bytes added after its last ones meet what it met.
  if (::lseek(fFile.Handle(), 0, SEEK_END) < 0 || !WriteAll(fFile.Handle(), QByteArray(ProbeBytes, '\0')))
    return SystemErrorText(errno);
  return {};
}

QString PrintSystemRefusal() {
  // The print system's client that Qt hands the job to keeps the outcome of its last request on this thread; the
  // job's outcome is not passed on. Looked up only where the client is loaded already.
  void* client = ::dlopen("libcups.so.2", RTLD_LAZY | RTLD_NOLOAD);
  if (client == nullptr)
    return {};
  using TStatus = int (*)();
  using TText = const char* (*)();
  const auto status = reinterpret_cast<TStatus>(::dlsym(client, "cupsLastError"));
  const auto text = reinterpret_cast<TText>(::dlsym(client, "cupsLastErrorString"));
  // Status codes from 0x0400 on are the print system's errors (client, server and its own).
  QString reason;
  if (status != nullptr && status() >= 0x0400) {
    const char* said = text != nullptr ? text() : nullptr;
    reason = said != nullptr && *said != '\0' ? QString::fromUtf8(said)
                                              : QStringLiteral("status 0x%1").arg(status(), 4, 16, QLatin1Char('0'));
  }
  ::dlclose(client);
  return reason;
}
