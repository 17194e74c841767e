#include "DataFileCopies.h"

#include "QuillonSettingsRules.h"

#include "base/Format.h"
#include "base/SysUtils.h"
#include "model/QuillonUnit.h"
#include "platform/Standing.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>
#ifdef QUILLON_WITH_ISAL
#include <isa-l/crc64.h>
#endif

namespace {

const QString FolderNotPrivate = QStringLiteral(
    "The folder \"%s\" may be written by other users (%s): Quillon keeps no copy of its data there and loads none "
    "from it.");
const QString FolderNotYours = QStringLiteral(
    "The folder \"%s\" is not yours (%s): Quillon keeps no copy of its data there and loads none from it.");
const QString FolderMissing = QStringLiteral(
    "The folder \"%s\" is missing, and Quillon makes no folder for copies of its data in \"%s\", which is not "
    "yours (%s).");
const QString NotACopy = QStringLiteral("\"%s\" is %s, not a copy of the data: Quillon does not load it.");
const QString NotOwnFolder = QStringLiteral(
    "\"%s\" is %s, not a folder of your own that only you may use: Quillon keeps no copy of its data there and loads "
    "none from it.");
// The names a folder of the user's own in a shared folder may take besides its first (OwnFolderNames).
constexpr int OtherOwnFolderNames = 9;

// The bytes of a file's head that tell one save from another: its mark stands within them.
constexpr qint64 HeadBytes = DataHeadBytes;

QString TimeText(const timespec& t) {
  return QStringLiteral("%1.%2").arg(qint64(t.tv_sec)).arg(qint64(t.tv_nsec), 9, 10, QLatin1Char('0'));
}

// The first bytes of a zlib stream inflated, as far as head reaches (at most limit bytes); empty where it is none.
QByteArray InflateHead(const QByteArray& head, qsizetype limit) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK)
    return {};
  QByteArray out(limit, Qt::Uninitialized);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(head.constData()));
  stream.avail_in = static_cast<uInt>(head.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = inflate(&stream, Z_SYNC_FLUSH);
  out.resize(result == Z_OK || result == Z_STREAM_END || result == Z_BUF_ERROR ? limit - stream.avail_out : 0);
  inflateEnd(&stream);
  return out;
}

// The key of a file's version: what no write, rename over it or change of it leaves as it was.
QByteArray VersionKey(const struct stat& info) {
  return QByteArray::number(quint64(info.st_dev)) + ':' + QByteArray::number(quint64(info.st_ino)) + ':' +
         QByteArray::number(qint64(info.st_size)) + ':' + TimeText(info.st_mtim).toLatin1() + ':' +
         TimeText(info.st_ctim).toLatin1();
}

// The pattern of a name, compiled once in a thread for as long as the thread asks for the same few patterns: a
// pattern's compiling (the system maps and unmaps its code) costs far more than the matches of the one listing it
// serves.
QRegularExpression NamePattern(const QString& pattern) {
  constexpr qsizetype Kept = 16;
  thread_local QHash<QString, QRegularExpression> compiled;
  if (const auto found = compiled.constFind(pattern); found != compiled.cend())
    return *found;
  if (compiled.size() >= Kept)
    compiled.clear();
  return *compiled.insert(pattern, QRegularExpression(pattern));
}

// Whether two open files hold the same bytes from where they stand, read a piece at a time.
bool SameFrom(QFile& one, QFile& other) {
  constexpr qint64 Chunk = 1 << 20;
  QByteArray a(Chunk, Qt::Uninitialized), b(Chunk, Qt::Uninitialized);
  for (;;) {
    const qint64 read = one.read(a.data(), Chunk);
    if (read < 0 || other.read(b.data(), Chunk) != read)
      return false;
    if (read == 0)
      return true;
    if (std::memcmp(a.constData(), b.constData(), size_t(read)) != 0)
      return false;
  }
}

}  // namespace

// ---- Names

QString PeriodicBackupStamp(int backupInterval, TDateTime now) {
  switch (backupInterval) {
  case 0:
    return FormatDateTime(QStringLiteral("yyyymmdd-hh"), now);
  case 1:
    return FormatDateTime(QStringLiteral("yyyymmdd"), now);
  case 2: {
    int year;
    const int week = WeekOfTheYear(now, year);
    return Format(QStringLiteral("%.4d-%.2d"), {year, week});
  }
  case 3:
    return FormatDateTime(QStringLiteral("yyyy-mm"), now);
  default:
    return {};
  }
}

QString PeriodicBackupName(const QString& dataFile, int backupInterval, TDateTime now) {
  const QString stamp = PeriodicBackupStamp(backupInterval, now);
  return ChangeFileExt(dataFile, stamp.isEmpty() ? QStringLiteral(".bak") : u'-' + stamp + QStringLiteral(".bak"));
}

QString RotatingBackupName(const QString& dataFile, int archiveNr) {
  return ChangeFileExt(dataFile, Format(QStringLiteral("-%.2d.bak"), {archiveNr}));
}

QString RecoveryName(const QString& dataFile) {
  return ChangeFileExt(dataFile, QStringLiteral(".recovery"));
}

QString EmergencyCopyName(const QString& dataFile, const QString& folder) {
  const QFileInfo info(dataFile);
  const QByteArray where =
      QCryptographicHash::hash(info.absolutePath().toUtf8(), QCryptographicHash::Md5).toHex().left(8);
  return IncludeTrailingPathDelimiter(folder) + info.completeBaseName() + u'-' + QString::fromLatin1(where) +
         QStringLiteral(".emergency");
}

QString OtherDataFileForm(const QString& fileName) {
  const QString other = SwapDataFileExt(fileName);
  return other.isEmpty() ? fileName : other;
}

QRegularExpression CopyNames(const QString& base) {
  const QString periodic = QStringLiteral(R"(-(?:\d{8}-\d{2}|\d{8}|\d{4}-\d{2}))");
  const QString aside = QStringLiteral(
      R"((?:_(?:kept|recovery|recovery_backup|recovery_replaced|emergency|cut_save|damaged|before_restore|replaced))"
      R"(_\d{8}_\d{4}(?:-\d+)?|_install_backup_.*_\d{8})*)");
  return NamePattern(
      QStringLiteral(R"(^%1(?:(?:-\d{2}|%2)?%3\.bak|(?:%2)?\d{0,4}%3\.\$\$\$|%3\.(?:xml|bin)|\.recovery)$)")
          .arg(QRegularExpression::escape(base), periodic, aside));
}

bool IsDatedCopyName(const QString& name) {
  static const QRegularExpression dated(QStringLiteral(R"(_\d{8}_\d{4}(?:-\d+)?\.bak$)"));
  return dated.match(name).hasMatch();
}

QString AsideStamp() {
  return FormatDateTime(QStringLiteral("yyyymmdd_hhnn"), Now());
}

QString AsideName(const QString& path, const QString& suffix, const QString& ext, const QStringList& taken) {
  QString name = ChangeFileExt(path, suffix + ext);
  for (int n = 1; QFileInfo::exists(name) || QFileInfo(name).isSymLink() || taken.contains(name); ++n)
    name = ChangeFileExt(path, suffix + u'-' + QString::number(n) + ext);
  return name;
}

// What stands at the data file's name, or at its other form where nothing stands at it (a switch of the form
// leaves the data file in the other form until the next save): name becomes the name it stands at.
TStanding DataFileStanding(QString& name) {
  const TStanding standing = StandingAt(name);
  if (standing.kind != TStanding::skNothing)
    return standing;
  const QString other = OtherDataFileForm(name);
  const TStanding there = StandingAt(other);
  if (there.kind == TStanding::skNothing)
    return standing;
  name = other;
  return there;
}

// The data file as it stands (DataFileStanding): under its name, else in its other form, else the name.
QString StandingDataFile(QString dataFile) {
  DataFileStanding(dataFile);
  return dataFile;
}

// ---- Reading a copy

bool NameTaken(const QString& path) {
  struct stat info {};
  return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

bool OpenRegular(const QString& file, QFile& in) {
  const int handle = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (handle < 0)
    return false;
  struct stat info {};
  if (::fstat(handle, &info) != 0 || !S_ISREG(info.st_mode) ||
      !in.open(handle, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(handle);
    return false;
  }
  return true;
}

QString NotACopyText(const QString& file) {
  const QByteArray name = QFile::encodeName(file);
  struct stat info {};
  if (::lstat(name.constData(), &info) != 0)
    return {};
  QString what;
  if (S_ISLNK(info.st_mode)) {
    what = Format(QStringLiteral("a symbolic link to \"%s\""), {ShownPath(QFileInfo(file).symLinkTarget())});
  } else if (!S_ISREG(info.st_mode)) {
    what = QStringLiteral("a ") + FileKindText(info.st_mode);
  } else {
    // What stands at the name once opened is told: another file may have taken it since.
    const int handle = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    QFile in;
    if (handle < 0) {
      if (errno != ELOOP)
        return {};
      what = QStringLiteral("a symbolic link");
    } else if (::fstat(handle, &info) != 0 || !S_ISREG(info.st_mode)) {
      what = QStringLiteral("a ") + FileKindText(info.st_mode);
      ::close(handle);
    } else if (!in.open(handle, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
      ::close(handle);
      return {};
    } else {
      // A copy of the data begins as a data file of either form does, with the tree's unnamed root.
      const QByteArray head = in.read(DataHeadBytes);
      if (IsDataHead(head))
        return {};
      what = head.isEmpty() ? QStringLiteral("an empty file") : QStringLiteral("a file that holds no data");
    }
  }
  return Format(NotACopy, {ShownPath(file), what});
}

bool IsDataHead(const QByteArray& head) {
  const TTreeHead first = ReadTreeHead(head);
  return first.tree && first.name.isEmpty();
}

bool LooksComplete(const QString& fileName) {
  QFile file;
  if (!OpenRegular(fileName, file) || file.size() < 16)
    return false;
  const QByteArray start = file.read(DataHeadBytes);
  if (!IsDataHead(start))
    return false;
  if (!IsXMLData(start))
    return true;
  if (!file.seek(file.size() - 64 < 0 ? 0 : file.size() - 64))
    return false;
  QByteArray tail = file.read(64);
  tail.replace('\0', QByteArray());  // the units of a UTF-16 file
  return tail.trimmed().endsWith("</NODE>");
}

QString HeadMark(const QString& file) {
  QFile in;
  if (!OpenRegular(file, in))
    return {};
  const QByteArray head = in.read(8192);
  QString text;
  if (IsXMLData(head)) {
    text = XMLHeadText(head);
  } else {
    // Texts of the binary form are UTF-16: read at either alignment.
    const QByteArray tree = InflateHead(head, 16384);
    for (int offset = 0; offset < 2; ++offset) {
      const QByteArray units = tree.mid(offset);  // a buffer of its own, aligned for the units
      text += QString::fromUtf16(reinterpret_cast<const char16_t*>(units.constData()), units.size() / 2);
    }
  }
  static const QRegularExpression mark(QStringLiteral("SaveMark.{0,120}?([0-9a-f]{32})"),
                                       QRegularExpression::DotMatchesEverythingOption);
  const QRegularExpressionMatch found = mark.match(text);
  return found.hasMatch() ? found.captured(1) : QString();
}

QString Fingerprint(const QString& file) {
  QFile in;
  if (!OpenRegular(file, in))
    return {};
  QCryptographicHash hash(QCryptographicHash::Sha256);
  return hash.addData(&in) ? QString::fromLatin1(hash.result().toHex()) : QString();
}

QString FileStateText(const QString& file) {
  struct stat info {};
  if (::stat(QFile::encodeName(file).constData(), &info) != 0)
    return {};
  return QStringLiteral("%1:%2:%3:%4:%5")
      .arg(quint64(info.st_dev))
      .arg(quint64(info.st_ino))
      .arg(qint64(info.st_size))
      .arg(TimeText(info.st_mtim), TimeText(info.st_ctim));
}

bool CopyWith(const TFileWriter& writer, const QString& from, const QString& to, QString& error,
              const QString& bound) {
  const TRightsOf rights(from, bound);
  QFile in;
  if (!OpenRegular(from, in)) {
    error = SystemErrorText(errno);
    return false;
  }
  const QByteArray data = in.readAll();
  if (in.error() != QFileDevice::NoError) {
    error = in.errorString();
    return false;
  }
  return writer(to, data, error);
}

// ---- Checksums

void TBytesSum::Add(const char* data, qint64 size) {
#ifdef QUILLON_WITH_ISAL
  fSum = crc64_ecma_refl(fSum, reinterpret_cast<const unsigned char*>(data), static_cast<uint64_t>(size));
#else
  // Two 32-bit checksums of zlib side by side where the CRC-64 is not at hand.
  for (qint64 done = 0; done < size;) {
    const uInt part = static_cast<uInt>(std::min<qint64>(size - done, 1 << 30));
    const auto* bytes = reinterpret_cast<const Bytef*>(data + done);
    const quint64 crc = crc32(quint32(fSum), bytes, part), adler = adler32(quint32(fSum >> 32) + 1, bytes, part) - 1;
    fSum = crc | (adler << 32);
    done += part;
  }
#endif
}

QString TBytesSum::Text() const {
  return QStringLiteral("%1").arg(fSum, 16, 16, QLatin1Char('0'));
}

QString FileSum(const QString& file) {
  QFile in;
  if (!OpenRegular(file, in))
    return {};
  TBytesSum sum;
  QByteArray piece(1 << 20, Qt::Uninitialized);
  for (;;) {
    const qint64 read = in.read(piece.data(), piece.size());
    if (read < 0)
      return {};
    if (read == 0)
      return sum.Text();
    sum.Add(piece.constData(), read);
  }
}

bool TSummingReader::OpenRegular(const QString& file) {
  const int handle = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (handle < 0)
    return false;
  struct stat info {};
  if (::fstat(handle, &info) != 0 || !S_ISREG(info.st_mode) ||
      !open(handle, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
    ::close(handle);
    return false;
  }
  return true;
}

qint64 TSummingReader::readData(char* data, qint64 maxSize) {
  if (!fSumming)
    return QFile::readData(data, maxSize);
  const qint64 at = ::lseek(handle(), 0, SEEK_CUR);
  const qint64 read = QFile::readData(data, maxSize);
  if (read < 0 || at < 0) {
    fFailed = true;
    return read;
  }
  // Only the bytes beyond those summed, and only where they follow them.
  if (at <= fSummed && at + read > fSummed) {
    fSum.Add(data + (fSummed - at), at + read - fSummed);
    fSummed = at + read;
  } else if (at > fSummed) {
    fFailed = true;
  }
  return read;
}

QString TSummingReader::Finish() {
  if (!fSumming || fFailed || !seek(fSummed))
    return {};
  QByteArray piece(1 << 20, Qt::Uninitialized);
  for (qint64 read = 1; read > 0;)
    read = this->read(piece.data(), piece.size());
  return !fFailed && fSummed == size() ? fSum.Text() : QString();
}

TSummingWriter::TSummingWriter(QIODevice& out) : fOut(out) {
  open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

qint64 TSummingWriter::writeData(const char* data, qint64 size) {
  const qint64 written = fOut.write(data, size);
  if (written > 0)
    fSum.Add(data, written);
  return written;
}

// ---- Whose

bool IsPrivateFolder(const QString& folder, QString& why, bool* reached) {
  QString at = QDir::cleanPath(folder), missing;
  struct stat info {};
  // A folder yet to be made gets its owner and rights from the one above it.
  while (::stat(QFile::encodeName(at).constData(), &info) != 0) {
    const int error = errno;
    const QString up = QFileInfo(at).absolutePath();
    if (error != ENOENT || up == at) {
      why = Format(FolderNotPrivate, {ShownPath(folder), SystemErrorText(error)});
      if (reached)
        *reached = false;
      return false;
    }
    missing = at;
    at = up;
  }
  const bool own = info.st_uid == ::geteuid();
  if (S_ISDIR(info.st_mode) && own && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0)
    return true;
  // Another user's folder that no other user may write is told as not the user's, and where the folder is not made
  // yet, the folder that is missing with it.
  if (!S_ISDIR(info.st_mode))
    why = Format(NotOwnFolder, {ShownPath(at), QStringLiteral("a ") + FileKindText(info.st_mode)});
  else if (own || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    why = Format(FolderNotPrivate, {ShownPath(at), OwnerText(at)});
  else if (missing.isEmpty())
    why = Format(FolderNotYours, {ShownPath(at), OwnerText(at)});
  else
    why = Format(FolderMissing, {ShownPath(missing), ShownPath(at), OwnerText(at)});
  return false;
}

bool IsOwnFile(const QString& file) {
  struct stat info {};
  return ::lstat(QFile::encodeName(file).constData(), &info) == 0 && S_ISREG(info.st_mode) &&
         info.st_uid == ::geteuid();
}

bool InSharedFolder(const QString& folder) {
  const QString above = QFileInfo(QDir::cleanPath(folder)).absolutePath();
  struct stat info {};
  return ::stat(QFile::encodeName(above).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
         (info.st_mode & S_ISVTX) != 0 && (info.st_mode & (S_IWGRP | S_IWOTH)) != 0 &&
         (info.st_uid == 0 || info.st_uid == ::geteuid());
}

QStringList OwnFolderNames(const QString& folder) {
  const QString first = QDir::cleanPath(folder);
  QStringList names{first};
  for (int n = 1; n <= OtherOwnFolderNames; ++n)
    names << first + u'-' + QString::number(n);
  return names;
}

bool IsOwnPrivateFolder(const QString& path, QString& why) {
  struct stat info {};
  if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
    if (errno != ENOENT)
      why = Format(FolderNotPrivate, {ShownPath(path), SystemErrorText(errno)});
    return false;
  }
  if (S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0)
    return true;
  const QString what =
      S_ISLNK(info.st_mode)
          ? Format(QStringLiteral("a symbolic link to \"%s\""), {ShownPath(QFileInfo(path).symLinkTarget())})
      : S_ISDIR(info.st_mode) ? QStringLiteral("a folder (") + OwnerText(path) + u')'
                              : QStringLiteral("a ") + FileKindText(info.st_mode);
  why = Format(NotOwnFolder, {ShownPath(path), what});
  return false;
}

void TellOnce(QStringList& told, const QString& line) {
  if (!told.contains(line))
    told << line;
}

// ---- The data file as a session had it

namespace {

// The data file as the session had last read or written it then (TDataState).
const QString DataStateKey = QStringLiteral("DataFileState");
const QString DataMarkKey = QStringLiteral("DataFileMark");
const QString DataSumKey = QStringLiteral("DataFileSum");

}  // namespace

TDataState TDataState::Of(TTreeFilerNode& tree) {
  return {tree.ReadString(DataStateKey, {}), tree.ReadString(DataMarkKey, {}), tree.ReadString(DataSumKey, {})};
}

TDataState TDataState::OfFile(const QString& file, const QString& mark, const QString& sum) {
  return {FileStateText(file), mark, sum};
}

void TDataState::WriteTo(TTreeFilerNode& tree) const {
  if (!Known())
    return;
  tree.WriteString(DataStateKey, state);
  if (!mark.isEmpty())
    tree.WriteString(DataMarkKey, mark);
  if (!sum.isEmpty())
    tree.WriteString(DataSumKey, sum);
}

bool TDataState::Is(const QString& file) const {
  if (!Known())
    return false;
  const QString now = FileStateText(file);
  if (now.isEmpty())
    return false;
  // Neither written, replaced nor changed in any way since: the same bytes.
  if (now == state)
    return true;
  // Another size is another state; the same size may be the same bytes under another inode, time or rights.
  if (now.section(u':', 2, 2) != state.section(u':', 2, 2))
    return false;
  if (!sum.isEmpty())
    return FileSum(file) == sum;
  return !mark.isEmpty() && HeadMark(file) == mark;
}

// ---- Moving and comparing copies

TDataFileCopies::TDataFileCopies(TFileWriter writer) : fWriter(std::move(writer)) {
  using TPlainWriter = bool (*)(const QString&, const QByteArray&, QString&);
  const TPlainWriter* plain = fWriter.target<TPlainWriter>();
  fStreams = plain && *plain == &WriteFileAtomic;
}

bool TDataFileCopies::Move(const QString& from, const QString& to, QString* error, const QString& bound) {
  const QByteArray source = QFile::encodeName(from), target = QFile::encodeName(to);
  // Never over a file that took the name meanwhile; a file system that cannot rename without replacing (EINVAL)
  // renames once the name is seen to be free.
  if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0 ||
      (errno == EINVAL && !QFileInfo::exists(to) && !QFileInfo(to).isSymLink() &&
       ::rename(source.constData(), target.constData()) == 0))
    return true;
  const int why = errno;
  QString reason = SystemErrorText(why);
  if (why == EXDEV && MoveAcross(from, to, reason, bound))
    return true;
  if (error)
    *error = reason;
  return false;
}

bool TDataFileCopies::MoveAcross(const QString& from, const QString& to, QString& error, const QString& bound) {
  // Only a regular file's bytes are carried over; a link or what is no file stays where it is.
  struct stat info {};
  if (::lstat(QFile::encodeName(from).constData(), &info) != 0 || !S_ISREG(info.st_mode))
    return false;
  if (QFileInfo::exists(to) || QFileInfo(to).isSymLink()) {
    error = SystemErrorText(EEXIST);
    return false;
  }
  // Through a complete temporary with the rights of the file moved, within those of the data: a move cut short
  // leaves nothing at the new name, and the original goes only once its copy stands whole.
  const bool copied = fStreams ? CopyFileAtomic(from, to, error, bound) : CopyWith(fWriter, from, to, error, bound);
  if (!copied)
    return false;
  SyncFolder(ExtractFilePath(to));
  if (::unlink(QFile::encodeName(from).constData()) == 0) {
    SyncFolder(ExtractFilePath(from));
    return true;
  }
  // The original stays (a read-only disk, a folder the user may not write): its copy goes again, so that the move
  // is no copy kept twice, and the next move tries again.
  error = Format(QStringLiteral("\"%s\" cannot be removed: %s"), {ShownPath(from), SystemErrorText(errno)});
  ::unlink(QFile::encodeName(to).constData());
  return false;
}

TDataFileCopies::TKnown* TDataFileCopies::Known(const QString& file, const struct stat& info) {
  const QByteArray key = VersionKey(info);
  if (auto found = fKnown.find(key); found != fKnown.end())
    return &*found;
  QFile in;
  if (!OpenRegular(file, in))
    return nullptr;
  TKnown known;
  known.head = QCryptographicHash::hash(in.read(HeadBytes), QCryptographicHash::Sha256);
  return &*fKnown.insert(key, known);
}

bool TDataFileCopies::SameBytes(const QString& a, const QString& b) {
  struct stat one {}, other {};
  if (::stat(QFile::encodeName(a).constData(), &one) != 0 || ::stat(QFile::encodeName(b).constData(), &other) != 0 ||
      !S_ISREG(one.st_mode) || !S_ISREG(other.st_mode) || one.st_size != other.st_size)
    return false;
  if (one.st_dev == other.st_dev && one.st_ino == other.st_ino)
    return true;
  TKnown* first = Known(a, one);
  TKnown* second = first ? Known(b, other) : nullptr;
  if (!second || first->head != second->head)
    return false;
  // The same heads: the checksums tell the rest, each taken once; the same checksums, the bytes themselves.
  if (one.st_size > HeadBytes) {
    if (first->sum.isEmpty())
      first->sum = FileSum(a);
    if (second->sum.isEmpty())
      second->sum = FileSum(b);
    if (first->sum.isEmpty() || first->sum != second->sum)
      return false;
  }
  QFile x, y;
  return OpenRegular(a, x) && OpenRegular(b, y) && SameFrom(x, y);
}

const QList<TDataFileCopies::TEntry>& TDataFileCopies::Listing(const QString& dataFile) {
  const QFileInfo data(dataFile);
  const QString folder = data.absolutePath(), base = data.completeBaseName();
  const QString key = FileStateText(folder) + u'/' + base;
  if (key == fListed && !key.startsWith(u'/'))
    return fListing;
  fListing.clear();
  const QRegularExpression copies = CopyNames(base);
  const QDir dir(folder);
  for (const QString& name : dir.entryList({base + u'*'}, QDir::Files | QDir::Hidden, QDir::Unsorted)) {
    TEntry entry{dir.filePath(name), name, {}};
    if (copies.match(name).hasMatch() && ::lstat(QFile::encodeName(entry.path).constData(), &entry.info) == 0 &&
        S_ISREG(entry.info.st_mode))
      fListing.append(entry);
  }
  fListed = key;
  return fListing;
}

QStringList TDataFileCopies::CopiesHolding(const QString& file, const QString& dataFile, TKept which) {
  const QFileInfo data(dataFile), info(file);
  struct stat wanted {};
  if (::stat(QFile::encodeName(file).constData(), &wanted) != 0 || !S_ISREG(wanted.st_mode))
    return {};
  const QString base = data.completeBaseName();
  const QStringList own{data.fileName(), QFileInfo(OtherDataFileForm(dataFile)).fileName(), base + QStringLiteral(".recovery")};
  TKnown* known = nullptr;
  QStringList holding;
  for (const TEntry& entry : Listing(dataFile)) {
    const bool dated = IsDatedCopyName(entry.name);
    if (entry.info.st_size != wanted.st_size || (which == TKept::kDated && !dated) ||
        (which == TKept::kBackups && (dated || own.contains(entry.name))) || entry.name == own[0] ||
        entry.name == own[1] || (entry.info.st_dev == wanted.st_dev && entry.info.st_ino == wanted.st_ino))
      continue;
    // The heads first, each read once; the bytes only where they are the same.
    if (!known && !(known = Known(file, wanted)))
      return holding;
    const TKnown* other = Known(entry.path, entry.info);
    if (other && other->head == known->head && SameBytes(entry.path, file))
      holding << entry.path;
  }
  return holding;
}

QString TDataFileCopies::CopyHolding(const QString& file, const QString& dataFile, TKept which) {
  const QStringList holding = CopiesHolding(file, dataFile, which);
  return holding.isEmpty() ? QString() : holding.first();
}

QStringList TDataFileCopies::PrivateFolders(const QStringList& folders, QStringList* told) {
  QStringList private_;
  const auto tell = [told](const QString& why) {
    if (told && !why.isEmpty())
      TellOnce(*told, why);
  };
  for (const QString& folder : folders) {
    if (!InSharedFolder(folder)) {
      QString why;
      if (IsPrivateFolder(folder, why))
        private_ << folder;
      else if (private_.isEmpty() || NameTaken(folder))
        // A folder not made yet holds no copy that is passed over: why it could not serve is told only where no
        // folder before it serves, as a session's end would then need it.
        tell(why);
      continue;
    }
    for (const QString& name : OwnFolderNames(folder)) {
      QString why;
      if (IsOwnPrivateFolder(name, why))
        private_ << name;
      else
        tell(why);
    }
  }
  return private_;
}

QStringList TDataFileCopies::CopiesElsewhere(const QString& dataFile, const QStringList& folders, QStringList* told) {
  QStringList copies;
  const QStringList usable = PrivateFolders(folders, told);
  const auto add = [&](const QString& copy) {
    if (const QString not_ = NotACopyText(copy); !not_.isEmpty()) {
      if (told)
        *told << not_;
    } else if (QFileInfo::exists(copy)) {
      copies << copy;
    }
  };
  for (const QString& folder : usable)
    add(EmergencyCopyName(dataFile, folder));
  for (const QString& kept : CopiesKeptElsewhere(dataFile, usable))
    add(kept);
  return copies;
}

// ---- Temporaries of writes cut short

// The name a temporary kept aside is named after: the file it was written for where that stands beside the data
// file, else the data file, beside which every copy is listed.
QString CutSaveBase(const QString& target, const QString& dataFile) {
  return QFileInfo(target).absolutePath() == QFileInfo(dataFile).absolutePath() ? target : dataFile;
}

QList<std::pair<QString, QString>> TDataFileCopies::Temporaries(const QString& dataFile,
                                                                   const QStringList& folders) {
  const QFileInfo data(dataFile);
  // The files that the program writes beside the data file: only this process writes them while it holds the folder.
  const QRegularExpression copies = CopyNames(data.completeBaseName());
  const QStringList forms{data.fileName(), QFileInfo(OtherDataFileForm(dataFile)).fileName()};
  // Of the numbered backups, only the three that saves turn.
  const QRegularExpression numbered = NamePattern(
      QStringLiteral(R"(^%1-(?!0[0-2]\.)\d{2}\.bak$)").arg(QRegularExpression::escape(data.completeBaseName())));
  QList<std::pair<QString, QString>> left;
  const QDir folder(data.absolutePath());
  for (const QString& name :
       folder.entryList({data.completeBaseName() + u'*'}, QDir::Files | QDir::Hidden | QDir::System)) {
    const QString target = TargetOfTemporary(name);
    const bool copy = copies.match(target).hasMatch() && !numbered.match(target).hasMatch() &&
                      (target.endsWith(QStringLiteral(".bak")) || target.endsWith(QStringLiteral(".recovery")));
    if (!target.isEmpty() && (copy || forms.contains(target) || IsRestoreKeptName(target, dataFile)))
      left.append({folder.filePath(name), folder.filePath(target)});
  }
  // The emergency copies of this data file, and those kept beside them, in the folders of the user's own.
  for (const QString& place : PrivateFolders(folders)) {
    const QString base = QFileInfo(EmergencyCopyName(dataFile, place)).completeBaseName();
    const QDir dir(place);
    for (const QString& name : dir.entryList({base + u'*'}, QDir::Files | QDir::Hidden | QDir::System)) {
      const QString target = TargetOfTemporary(name);
      if (target.startsWith(base))
        left.append({dir.filePath(name), dir.filePath(target)});
    }
  }
  const QString target = StandingAt(dataFile).where;
  if (target.isEmpty() || target == dataFile)
    return left;
  const QFileInfo placed(target);
  const QDir linked(placed.absolutePath());
  // The target's name is the user's: no pattern of it, which may hold a pattern's own signs.
  for (const QString& name : linked.entryList(QDir::Files | QDir::Hidden | QDir::System))
    if (IsTemporaryOf(name, placed.fileName()))
      left.append({linked.filePath(name), placed.filePath()});
  return left;
}

bool TDataFileCopies::Begins(const QString& other, const QString& file, const struct stat& info) {
  struct stat there {};
  if (other == file || ::stat(QFile::encodeName(other).constData(), &there) != 0 || !S_ISREG(there.st_mode) ||
      there.st_size < info.st_size)
    return false;
  if (there.st_size == info.st_size)
    return SameBytes(other, file);
  // A longer file: its first bytes, where the heads (read once for each version) agree.
  if (info.st_size >= HeadBytes) {
    const TKnown* mine = Known(file, info);
    const TKnown* theirs = mine ? Known(other, there) : nullptr;
    if (!theirs || mine->head != theirs->head)
      return false;
  }
  QFile one, two;
  if (!OpenRegular(file, one) || !OpenRegular(other, two))
    return false;
  constexpr qint64 Chunk = 1 << 20;
  QByteArray a(Chunk, Qt::Uninitialized), b(Chunk, Qt::Uninitialized);
  for (qint64 left = info.st_size; left > 0;) {
    const qint64 want = std::min(left, Chunk);
    if (one.read(a.data(), want) != want || two.read(b.data(), want) != want ||
        std::memcmp(a.constData(), b.constData(), size_t(want)) != 0)
      return false;
    left -= want;
  }
  return true;
}

bool TDataFileCopies::HeldElsewhere(const QString& file, const QString& target, const QString& dataFile,
                                   const QStringList& folders) {
  struct stat info {};
  if (::stat(QFile::encodeName(file).constData(), &info) != 0 || !S_ISREG(info.st_mode))
    return false;
  if (Begins(target, file, info) || Begins(StandingDataFile(dataFile), file, info))
    return true;
  for (const TEntry& entry : Listing(dataFile))
    if (entry.info.st_size >= info.st_size && Begins(entry.path, file, info))
      return true;
  const QStringList elsewhere = CopiesElsewhere(dataFile, folders);
  return std::any_of(elsewhere.cbegin(), elsewhere.cend(),
                     [&](const QString& copy) { return Begins(copy, file, info); });
}

TDataFileCopies::TTemporaryFate TDataFileCopies::FateOfTemporary(const QString& file, const QString& target,
                                                                 const QString& dataFile, const QStringList& folders,
                                                                 QString* told) {
  QString what = NotACopyText(file);
  if (what.isEmpty()) {
    if (HeldElsewhere(file, target, dataFile, folders))
      return TTemporaryFate::tfRemove;
    if (LooksComplete(file))
      return TTemporaryFate::tfOffer;
    what = Format(NotACopy, {ShownPath(file), QStringLiteral("the part of a copy that a write cut short left")});
  }
  if (told)
    *told = what;
  return TTemporaryFate::tfLeave;
}

bool TDataFileCopies::KeepBeside(const QString& from, const QString& to, const QString& dataFile, QString* error,
                                const QString& bound) {
  if (!CopyHolding(from, dataFile, TKept::kDated).isEmpty()) {
    if (::unlink(QFile::encodeName(from).constData()) == 0)
      return true;
    if (error)
      *error = SystemErrorText(errno);
    return false;
  }
  if (!Move(from, to, error, bound))
    return false;
  for (const QString& backup : CopiesHolding(to, dataFile, TKept::kBackups))
    QFile::remove(backup);
  return true;
}

QStringList CopiesKeptElsewhere(const QString& dataFile, const QStringList& folders) {
  QStringList kept;
  for (const QString& folder : folders) {
    const QString base = QFileInfo(EmergencyCopyName(dataFile, folder)).completeBaseName();
    const QRegularExpression name = NamePattern(QStringLiteral(R"(^%1(?:_emergency)?_\d{8}_\d{4}(?:-\d+)?\.bak$)")
                                                    .arg(QRegularExpression::escape(base)));
    const QDir dir(folder);
    for (const QString& entry : dir.entryList({base + u'*'}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
      if (name.match(entry).hasMatch())
        kept << dir.filePath(entry);
  }
  return kept;
}
