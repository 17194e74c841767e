/*
 * Reads and writes 16-bit icon libraries in the NE module layout and serves their icons by name.
 * T16BitReader parses the whole file in memory, checking offsets with Need, and builds a TIconList
 * of TICL16Icon groups; TIconLibrary picks the reader from the file's signature and takes the
 * icons over. T16BitWriter lays out header, resource table and names table, then the data blocks,
 * patching offsets once the alignment shift is known. TIconListLibrary adds lookup by pixel size,
 * three image lists indexed by name, and a single shared instance with a fallback library.
 */
#include "IconLibrary.h"

#include "base/Exception.h"
#include "base/Format.h"
#include "base/SysUtils.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <algorithm>

namespace {

constexpr uint16_t RT_ICON = 0x8003;
constexpr uint16_t RT_GROUP_ICON = 0x800E;
constexpr uint16_t ResourceFlags = 0x1C30;
constexpr int NeHeaderOffset = 128;
constexpr int GroupHeaderSize = 6;
constexpr int GroupEntrySize = 14;
// Ids are written as number | 0x8000 in 16 bits, which leaves 15 bits, so at most 32767 images.
constexpr int MaxIcons = 32767;
// Larger files are rejected as not valid before readAll.
constexpr qint64 MaxLibraryFileSize = qint64(256) * 1024 * 1024;

const char* const NotValid = "Not a valid ICL File";
const char* const InvalidOffset = "Invalid Windows 16 Offset";
const char* const InvalidHeader = "Invalid Windows 16 Header";
const char* const NoResources = "No Resources in file";
const char* const NoNamesTable = "Names Table not found";
const char* const ResourceTableError = "ResourceTable has an Error";
const char* const IconNotFound = "Icon Resource Not Found";

// ic32 falls through to 32 pixels; icUser returns userSize as given.
int ListPixelSize(TIconListSize size, int userSize) {
  switch (size) {
    case TIconListSize::ic16: return 16;
    case TIconListSize::ic24: return 24;
    case TIconListSize::ic48: return 48;
    case TIconListSize::icUser: return userSize;
    case TIconListSize::ic32: break;
  }
  return 32;
}

// Rounds up to a multiple of 2^shift, e.g. AlignUp(1000, 4) = 1008; shift 0 returns the value
// unchanged.
qint64 AlignUp(qint64 value, uint16_t shift) {
  const qint64 unit = qint64(1) << shift;
  return (value + unit - 1) / unit * unit;
}

}  // namespace

// ---- TIconList

const QString& TIconList::Names(int index) const {
  CheckListIndex(index, Count());
  return fItems[static_cast<size_t>(index)].name;
}

TAdvancedIcon* TIconList::GetIcon(int idx) const {
  CheckListIndex(idx, Count());
  return fItems[static_cast<size_t>(idx)].icon.get();
}

int TIconList::IndexOf(const QString& name) const {
  // The binary search needs fItems ordered by CompareText, which AddIcon keeps while fSorted is
  // set.
  if (fSorted) {
    const auto it = std::lower_bound(fItems.begin(), fItems.end(), name,
                                     [](const Item& item, const QString& n) { return CompareText(item.name, n) < 0; });
    if (it != fItems.end() && CompareText(it->name, name) == 0)
      return static_cast<int>(it - fItems.begin());
    return -1;
  }
  for (size_t i = 0; i < fItems.size(); ++i)
    if (SameText(fItems[i].name, name))
      return static_cast<int>(i);
  return -1;
}

int TIconList::AddIcon(const QString& iconName, std::unique_ptr<TAdvancedIcon> icon) {
  if (!icon)
    return -1;
  // An unnamed icon is named from the current count plus one.
  const QString name = iconName.isEmpty() ? Format(QStringLiteral("Icon %000d"), {Count() + 1}) : iconName;
  const int existing = IndexOf(name);
  // A duplicate name never replaces: the new icon is destroyed when its unique_ptr goes out of
  // scope and the caller gets the older entry's index.
  if (existing >= 0)
    return existing;
  auto pos = fItems.end();
  // Sorted lists insert at the ordered place; unsorted ones append.
  if (fSorted)
    pos = std::upper_bound(fItems.begin(), fItems.end(), name,
                           [](const QString& n, const Item& item) { return CompareText(n, item.name) < 0; });
  const auto it = fItems.insert(pos, Item{name, std::move(icon)});
  return static_cast<int>(it - fItems.begin());
}

void TIconList::TakeFrom(TIconList& source) {
  // Icons whose names clash with ones already here are dropped, because AddIcon keeps the older
  // entry; the source is emptied either way.
  for (Item& item : source.fItems)
    AddIcon(item.name, std::move(item.icon));
  source.fItems.clear();
}

// ---- T16BitReader

bool T16BitReader::Execute() {
  // An EICLReadError leaves the icon list empty and its message in ErrorText; other exceptions
  // pass through.
  try {
    Read();
    return true;
  } catch (const EICLReadError& e) {
    FIcons.Clear();
    fErrorText = e.Message();
    return false;
  }
}

void T16BitReader::Need(qint64 pos, qint64 length, const char* message) const {
  // Rejects negative positions or lengths and any range running past the end of the bytes read.
  if (pos < 0 || length < 0 || pos + length > fData.size())
    throw EICLReadError(QString::fromLatin1(message));
}

void T16BitReader::Read() {
  FIcons.Clear();
  QFile file(FFilename);
  if (!file.open(QIODevice::ReadOnly) || file.size() > MaxLibraryFileSize)
    throw EICLReadError(QString::fromLatin1(NotValid));
  fData = file.readAll();
  // FICLName, the file name without folder and extension, names the icons when the names table
  // does not fit.
  FICLName = ChangeFileExt(ExtractFileName(FFilename), QString());

  Need(0, 2, NotValid);
  if (fData.left(2) != "MZ")
    throw EICLReadError(QString::fromLatin1(NotValid));
  Need(60, 2, InvalidOffset);
  FWin16Offset = ReadWordLE(fData, 60);
  if (FWin16Offset < 60)
    throw EICLReadError(QString::fromLatin1(InvalidOffset));
  Need(FWin16Offset, 2, InvalidHeader);
  if (fData.mid(FWin16Offset, 2) != "NE")
    throw EICLReadError(QString::fromLatin1(InvalidHeader));
  // Four bytes cover both the resource table word at +36 and the names table word at +38, each
  // relative to the NE header.
  Need(FWin16Offset + 36, 4, InvalidHeader);
  const uint16_t resourceTable = ReadWordLE(fData, FWin16Offset + 36);
  if (resourceTable == 0)
    throw EICLReadError(QString::fromLatin1(NoResources));
  const uint16_t namesTable = ReadWordLE(fData, FWin16Offset + 38);
  if (namesTable == 0)
    throw EICLReadError(QString::fromLatin1(NoNamesTable));
  // E.g. an NE header at 128 with table word 64 puts the resource table at 192.
  FResourceTableStart = uint32_t(FWin16Offset) + resourceTable;
  FNamestableStart = uint32_t(FWin16Offset) + namesTable;

  // resource table: alignment shift, then type records up to a zero type word
  qint64 pos = FResourceTableStart;
  Need(pos, 2, ResourceTableError);
  FAlignShift = ReadWordLE(fData, pos);
  // Shifts above 24 are refused, which keeps shifted 16-bit offsets and lengths far inside qint64.
  if (FAlignShift > 24)
    throw EICLReadError(QString::fromLatin1(ResourceTableError));
  pos += 2;
  bool haveIcons = false;
  bool haveGroups = false;
  for (;;) {
    Need(pos, 2, ResourceTableError);
    const uint16_t type = ReadWordLE(fData, pos);
    pos += 2;
    if (type == 0)
      break;
    // After the type word come a 16-bit count and four more bytes that are skipped, then count
    // name records.
    Need(pos, 6, ResourceTableError);
    const uint16_t count = ReadWordLE(fData, pos);
    pos += 6;
    Need(pos, qint64(count) * NameRecSize, ResourceTableError);
    std::vector<TNameRec> recs;
    // Records of other types are bounds-checked but skipped; if a type appears twice the later
    // table wins.
    if (type == RT_ICON || type == RT_GROUP_ICON) {
      recs.reserve(count);
      for (int i = 0; i < count; ++i)
        recs.push_back(ReadNameRec(fData, pos + qint64(i) * NameRecSize));
    }
    if (type == RT_ICON) {
      FIconsRes = std::move(recs);
      FIconCount = count;
      haveIcons = true;
    } else if (type == RT_GROUP_ICON) {
      FGroupIconsRes = std::move(recs);
      FGroupIconCount = count;
      haveGroups = true;
    }
    pos += qint64(count) * NameRecSize;
  }
  // Both type words must appear; an empty table still counts.
  if (!haveIcons || !haveGroups)
    throw EICLReadError(QString::fromLatin1(ResourceTableError));

  // names: length-prefixed single-byte texts right behind the table, up to a zero length
  QStringList names;
  bool first = true;
  for (;;) {
    // Names are read from where the resource table ended, not from FNamestableStart.
    Need(pos, 1, NoNamesTable);
    const int length = static_cast<uint8_t>(fData[pos]);
    ++pos;
    if (length == 0)
      break;
    Need(pos, length, NoNamesTable);
    const QString name = QString::fromLatin1(fData.constData() + pos, length);
    pos += length;
    // A leading "ICL" entry, as the writer puts first, is skipped; every other entry is kept as an
    // icon name.
    if (!(first && name == QLatin1String("ICL")))
      names.append(name);
    first = false;
  }

  // Maps each icon resource id to its index so group entries find their image; with duplicate ids
  // the later record wins.
  QHash<uint16_t, qsizetype> iconById;
  for (size_t i = 0; i < FIconsRes.size(); ++i)
    iconById.insert(FIconsRes[i].rnID, static_cast<qsizetype>(i));

  const auto block = [this](const TNameRec& rec, const char* message) {
    // Offset and length are in units of 2^FAlignShift bytes, e.g. offset 12 with shift 4 is byte
    // 192.
    const qint64 offset = qint64(rec.rnOffset) << FAlignShift;
    const qint64 length = qint64(rec.rnLength) << FAlignShift;
    Need(offset, length, message);
    return std::pair<qint64, qint64>(offset, length);
  };
  qint64 totalData = 0;
  for (int i = 0; i < FGroupIconCount; ++i) {
    const auto [groupPos, groupLength] = block(FGroupIconsRes[static_cast<size_t>(i)], ResourceTableError);
    if (groupLength < GroupHeaderSize)
      throw EICLReadError(QString::fromLatin1(ResourceTableError));
    // The word at +4 of the group header is the entry count; each 14-byte entry is an icon
    // directory record followed by a 16-bit image id.
    const int count = ReadWordLE(fData, groupPos + 4);
    if (GroupHeaderSize + qint64(count) * GroupEntrySize > groupLength)
      throw EICLReadError(QString::fromLatin1(ResourceTableError));
    auto icon = std::make_unique<TICL16Icon>();
    for (int k = 0; k < count; ++k) {
      const qint64 entry = groupPos + GroupHeaderSize + qint64(k) * GroupEntrySize;
      const TIconResInfo info = ReadIconResInfo(fData, entry);
      // The high bit is set to match rnID in the icon table, which holds the numeric ids with that
      // bit.
      const uint16_t id = ReadWordLE(fData, entry + IconResInfoSize) | 0x8000;
      const auto found = iconById.constFind(id);
      if (found == iconById.constEnd())
        throw EICLReadError(QString::fromLatin1(IconNotFound));
      const auto [dataPos, dataLength] = block(FIconsRes[static_cast<size_t>(*found)], ResourceTableError);
      // A running total of image bytes over all groups, which may not exceed the file's size; each
      // image also has to fit its own block.
      totalData += info.BytesInRes;
      if (info.BytesInRes > dataLength || totalData > fData.size())
        throw EICLReadError(QString::fromLatin1(ResourceTableError));
      icon->Images().Add(std::make_unique<TICL16IconImage>(info, fData.mid(dataPos, info.BytesInRes)));
    }
    // The names table is used only when it holds one name per group; otherwise each icon is named
    // from FICLName and its 1-based number.
    const QString name = names.size() == FGroupIconCount ? names[i] : Format(QStringLiteral("%s %0.3d"), {FICLName, i + 1});
    icon->SetResName(name);
    // A duplicate name drops this group, since AddIcon keeps the first.
    FIcons.AddIcon(name, std::move(icon));
  }
}

// ---- T16BitWriter

QByteArray T16BitWriter::Execute() {
  // Resets the state so the same writer can run Execute again.
  FStream.clear();
  FOfs_Icons.clear();
  FOfs_GIcons.clear();
  FIcons = 0;
  const TIconList& icons = FIconLib.Icons();
  for (int i = 0; i < icons.Count(); ++i)
    FIcons += icons.GetIcon(i)->Images().Count();
  // Images, not icons, are counted, since each image becomes its own resource.
  if (FIcons > MaxIcons)
    throw EICLReadError(QStringLiteral("Iconlibraries with more than 32767 are not possible"));
  WriteHeader();
  WriteResourceTable();
  WriteNamesTable();
  // The shift depends on where the blocks start, so it can only be found once header and tables
  // are written; it then goes into the word reserved at FShiftAlignOffs.
  FAlignShift = ComputeAlignShift();
  PatchWordLE(FStream, FShiftAlignOffs, FAlignShift);
  WriteBlocks();
  return FStream;
}

void T16BitWriter::WriteHeader() {
  // A zeroed 192-byte header with the MZ signature, the NE header offset 128 in the word at 60,
  // and the NE header with the fixed words this layout needs.
  FStream = QByteArray(192, '\0');
  FStream[0] = 'M';
  FStream[1] = 'Z';
  PatchWordLE(FStream, 60, NeHeaderOffset);
  FStream[126] = 'I';
  FStream[127] = 'M';
  FStream[128] = 'N';
  FStream[129] = 'E';
  PatchWordLE(FStream, 162, 64);
  // The resource table word at NE+36 holds 64, so the table starts at 128 + 64 = 192, right where
  // this header ends.
  PatchWordLE(FStream, 164, 64);
  // 166 = 128 + 38, the names table word, filled in by WriteNamesTable.
  FNamesTableOffs = 166;
  PatchWordLE(FStream, 182, 2);
  FStream[191] = 3;
}

void T16BitWriter::WriteResourceTable() {
  const TIconList& icons = FIconLib.Icons();
  // The reserved alignment-shift word, patched in Execute.
  FShiftAlignOffs = FStream.size();
  AppendWordLE(FStream, 0);
  // Each record is appended with offset and length zero and its position is kept for WriteBlocks
  // to patch.
  const auto entry = [this](std::vector<qsizetype>& offsets, int number) {
    offsets.push_back(FStream.size());
    TNameRec rec;
    rec.rnFlags = ResourceFlags;
    // Ids are 1-based with the high bit set; group i gets i+1, and image k gets k+1 counting
    // across all icons.
    rec.rnID = static_cast<uint16_t>(number | 0x8000);
    AppendNameRec(FStream, rec);
  };
  AppendWordLE(FStream, RT_GROUP_ICON);
  AppendWordLE(FStream, static_cast<uint16_t>(icons.Count()));
  // These four zero bytes fill the place the reader skips after each count.
  AppendDWordLE(FStream, 0);
  for (int i = 0; i < icons.Count(); ++i)
    entry(FOfs_GIcons, i + 1);
  AppendWordLE(FStream, RT_ICON);
  AppendWordLE(FStream, static_cast<uint16_t>(FIcons));
  AppendDWordLE(FStream, 0);
  for (int k = 0; k < FIcons; ++k)
    entry(FOfs_Icons, k + 1);
  AppendWordLE(FStream, 0);
}

void T16BitWriter::WriteNamesTable() {
  const TIconList& icons = FIconLib.Icons();
  // Stored relative to the NE header at 128.
  PatchWordLE(FStream, FNamesTableOffs, static_cast<uint16_t>(FStream.size() - NeHeaderOffset));
  // A length-prefixed "ICL" goes first, which the reader skips.
  FStream.append('\3');
  FStream.append("ICL");
  for (int i = 0; i < icons.Count(); ++i) {
    const QByteArray name = icons.Names(i).toLatin1();
    // A name's length has to fit in its one-byte prefix.
    if (name.size() > 255)
      throw EICLReadError(QStringLiteral("Icon names longer than 255 characters are not possible"));
    FStream.append(static_cast<char>(name.size()));
    FStream.append(name);
  }
  // The zero length ends the table, where the reader stops.
  FStream.append('\0');
}

uint16_t T16BitWriter::ComputeAlignShift() const {
  const TIconList& icons = FIconLib.Icons();
  qint64 estimate = FStream.size();
  for (int i = 0; i < icons.Count(); ++i) {
    const TIconImageList& images = icons.GetIcon(i)->Images();
    estimate += GroupHeaderSize;
    for (int k = 0; k < images.Count(); ++k)
      estimate += GroupEntrySize + images[k]->IconData().size();
  }
  uint16_t shift = 0;
  // The smallest shift at which 0xFFFF units cover the estimate, e.g. 100000 bytes needs shift 1
  // (0xFFFF << 1 = 131070).
  while ((qint64(0xFFFF) << shift) < estimate)
    ++shift;
  // the estimate leaves out the padding of each block: widen the shift until every block fits the entries
  const auto fits = [&](uint16_t s) {
    // Blocks are placed in WriteBlocks' order, groups first and then images, each aligned; a shift
    // fails when any block's start or padded length exceeds 16 bits in its units.
    qint64 pos = AlignUp(FStream.size(), s);
    const auto place = [&](qint64 length) {
      const qint64 padded = AlignUp(length, s);
      const bool ok = (pos >> s) <= 0xFFFF && (padded >> s) <= 0xFFFF;
      pos += padded;
      return ok;
    };
    bool ok = true;
    for (int i = 0; i < icons.Count(); ++i)
      ok = place(GroupHeaderSize + qint64(icons.GetIcon(i)->Images().Count()) * GroupEntrySize) && ok;
    for (int i = 0; i < icons.Count(); ++i) {
      const TIconImageList& images = icons.GetIcon(i)->Images();
      for (int k = 0; k < images.Count(); ++k)
        ok = place(images[k]->IconData().size()) && ok;
    }
    return ok;
  };
  while (!fits(shift))
    ++shift;
  return shift;
}

void T16BitWriter::Pad() {
  // Zero bytes up to the next multiple of 2^FAlignShift.
  FStream.append(QByteArray(AlignUp(FStream.size(), FAlignShift) - FStream.size(), '\0'));
}

void T16BitWriter::WriteBlocks() {
  const TIconList& icons = FIconLib.Icons();
  // Each block is padded before its start and length in shift units go into its record, so lengths
  // include the padding.
  const auto patch = [this](qsizetype entry, qint64 start) {
    Pad();
    PatchWordLE(FStream, entry, static_cast<uint16_t>(start >> FAlignShift));
    PatchWordLE(FStream, entry + 2, static_cast<uint16_t>((FStream.size() - start) >> FAlignShift));
  };
  // The first block starts aligned, as ComputeAlignShift assumes.
  Pad();
  int number = 0;
  for (int i = 0; i < icons.Count(); ++i) {
    const TIconImageList& images = icons.GetIcon(i)->Images();
    const qint64 start = FStream.size();
    // Words 0 and 1, then the image count at +4, where the reader takes it.
    AppendWordLE(FStream, 0);
    AppendWordLE(FStream, 1);
    AppendWordLE(FStream, static_cast<uint16_t>(images.Count()));
    for (int k = 0; k < images.Count(); ++k) {
      TIconResInfo info = images[k]->Info();
      // BytesInRes is taken from the actual data, not from the stored record.
      info.BytesInRes = static_cast<uint32_t>(images[k]->IconData().size());
      AppendIconResInfo(FStream, info);
      // Image ids run across icons in the same order as the image blocks below and the FOfs_Icons
      // records.
      AppendWordLE(FStream, static_cast<uint16_t>(++number));
    }
    patch(FOfs_GIcons[static_cast<size_t>(i)], start);
  }
  size_t k = 0;
  for (int i = 0; i < icons.Count(); ++i) {
    const TIconImageList& images = icons.GetIcon(i)->Images();
    for (int j = 0; j < images.Count(); ++j) {
      const qint64 start = FStream.size();
      FStream.append(images[j]->IconData());
      patch(FOfs_Icons[k++], start);
    }
  }
  // A zero word follows the last block.
  AppendWordLE(FStream, 0);
}

// ---- TIconLibrary

void TIconLibrary::LoadFromFile(const QString& filename) {
  // Errors are reported through fLoadError, not exceptions; on any failure the icons already
  // loaded stay.
  fLoadError.clear();
  QFile file(filename);
  if (!file.open(QIODevice::ReadOnly)) {
    fLoadError = Format(QStringLiteral("The icon library \"%s\" was not found"), {filename});
    return;
  }
  const QByteArray head = file.read(64);
  QByteArray form;
  // The word at 60 gives the header offset; only the two signature bytes there decide the format.
  if (head.size() == 64 && head.startsWith("MZ") && file.seek(ReadWordLE(head, 60)))
    form = file.read(2);
  file.close();
  if (form == "NE") {
    // FFilename changes even when the parse fails.
    FFilename = filename;
    T16BitReader reader(filename);
    if (reader.Execute()) {
      FIcons.Clear();
      FIcons.TakeFrom(reader.Icons());
    } else {
      fLoadError = Format(QStringLiteral("The icon library \"%s\" is damaged (%s)"), {filename, reader.ErrorText()});
    }
  } else if (form == "PE") {
    FFilename = filename;
    fLoadError = Format(QStringLiteral("The icon library \"%s\" is a program module, which cannot be read here"), {filename});
  } else {
    fLoadError = Format(QStringLiteral("\"%s\" is not an icon library"), {filename});
  }
}

void TIconLibrary::SaveToFile(const QString& filename) const {
  // Icons are counted here; Execute checks the image count.
  if (FIcons.Count() == 0)
    throw EICLReadError(QStringLiteral("Unable to write Iconlibrary with no icons"));
  if (FIcons.Count() > MaxIcons)
    throw EICLReadError(QStringLiteral("Iconlibraries with more than 32767 are not possible"));
  T16BitWriter writer(*this);
  const QByteArray bytes = writer.Execute();
  // QSaveFile replaces the target only on commit, so a failed save leaves an existing file as it
  // was.
  QSaveFile file(filename);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    throw EICLReadError(Format(QStringLiteral("Cannot create file \"%s\". %s"), {filename, file.errorString()}));
}

// ---- TIconListLibrary

TIconListLibrary::TIconListLibrary(const QString& filename, const QString& Fallback) {
  LoadFromFile(filename);
  // When the fallback is loaded the first error is kept, so callers still see why the main file
  // failed; fFallbackUsed tells whether the fallback loaded.
  if (!fLoadError.isEmpty() && !Fallback.isEmpty()) {
    const QString error = fLoadError;
    LoadFromFile(Fallback);
    fFallbackUsed = fLoadError.isEmpty();
    fLoadError = error;
  }
  // Resolved after loading, so each is -1 when the loaded library lacks that name.
  fCloseImageIndex = GetImageListIndex(QStringLiteral("GrayArrowDown"));
  fOpenImageIndex = GetImageListIndex(QStringLiteral("GrayArrowRight"));
  fCloseWindowImageIndex = GetImageListIndex(QStringLiteral("GrayClose"));
}

TIconImage* TIconListLibrary::ImageOfSize(const QString& name, int size, bool firstWhenNone) const {
  const int index = FIcons.IndexOf(name);
  if (index < 0)
    return nullptr;
  const TIconImageList& images = FIcons.GetIcon(index)->Images();
  TIconImage* best = nullptr;
  for (int i = 0; i < images.Count(); ++i) {
    TIconImage* image = images[i];
    // Among images of exactly that width the highest bit count wins, and the first one on ties.
    if (image->Info().Width == size && (!best || image->Info().BitCount > best->Info().BitCount))
      best = image;
  }
  // Otherwise the icon's first image stands in when firstWhenNone is set.
  if (!best && firstWhenNone && images.Count() > 0)
    best = images[0];
  return best;
}

THiResIcon* TIconListLibrary::GetIcon(const QString& name, TIconListSize size, int userSize) {
  TIconImage* image = ImageOfSize(name, ListPixelSize(size, userSize), true);
  return image ? image->Icon() : nullptr;
}

int TIconListLibrary::GetImageListIndex(const QString& name) {
  // Keyed by the case-folded name, so names differing only in case share an index.
  const QString key = name.toCaseFolded();
  const auto cached = fImageListNames.constFind(key);
  if (cached != fImageListNames.constEnd())
    return *cached;
  // Unknown names are not cached, so each call for them repeats the lookup.
  if (FIcons.IndexOf(name) < 0)
    return -1;
  // Every name takes one slot in all three lists, blank where no image has exactly the list's
  // width, so one index serves all three.
  for (TCustomImageList* list : {&fSmallImageList, &fMediumImageList, &fLargeImageList}) {
    TIconImage* image = ImageOfSize(name, list->Width(), false);
    THiResIcon* icon = image ? image->Icon() : nullptr;
    if (icon)
      list->Add(icon->Image());
    else
      list->AddBlank();
  }
  // The new index is its position in fImageNames, which grows in step with the lists.
  const int index = static_cast<int>(fImageNames.size());
  fImageNames.push_back(name);
  fImageListNames.insert(key, index);
  return index;
}

QString TIconListLibrary::GetImageName(int index) const {
  if (index < 0 || index >= static_cast<int>(fImageNames.size()))
    return QString();
  return fImageNames[static_cast<size_t>(index)];
}

void TIconListLibrary::Draw(QPainter& canvas, int x, int y, bool enabled, TIconListSize size, int imageIndex) const {
  const TCustomImageList* list = nullptr;
  switch (size) {
    case TIconListSize::ic16: list = &fSmallImageList; break;
    case TIconListSize::ic24: list = &fMediumImageList; break;
    case TIconListSize::ic32: list = &fLargeImageList; break;
    // ic48 and icUser have no image list, so nothing is drawn.
    case TIconListSize::ic48:
    case TIconListSize::icUser: return;
  }
  list->Draw(canvas, x, y, imageIndex, enabled);
}

void TIconListLibrary::Draw(QPainter& canvas, int x, int y, bool enabled, TIconListSize size, const QString& name) {
  Draw(canvas, x, y, enabled, size, GetImageListIndex(name));
}

QImage TIconListLibrary::CreateGlyph(const QString& name, TIconListSize size, int userSize, TColor transparantColor) {
  THiResIcon* icon = GetIcon(name, size, userSize);
  if (!icon || icon->Image().isNull())
    return QImage();
  // An opaque RGB32 glyph filled with the transparent colour, which shows through the icon's
  // transparent parts.
  QImage glyph(icon->Width(), icon->Height(), QImage::Format_RGB32);
  glyph.fill(ToQColor(transparantColor));
  {
    QPainter p(&glyph);
    icon->Draw(p, QRect(0, 0, icon->Width(), icon->Height()));
  }
  // The top-left pixel is forced to the transparent colour even where the icon covers it.
  glyph.setPixel(0, 0, ToQColor(transparantColor).rgb());
  return glyph;
}

namespace {

QString& IconLibraryFile() {
  // A function-local static exists from its first use, whichever code calls it first.
  static QString file;
  return file;
}

}  // namespace

// Has effect only before the first GetIconListLibrary call, which reads the file name once.
void SetIconLibraryFile(const QString& file) {
  IconLibraryFile() = file;
}

TIconListLibrary& GetIconListLibrary() {
  // Built on the first call from the set file, or from the program's path with the extension .icl,
  // with BuiltInIconLibrary as fallback; later calls return the same object.
  static const std::unique_ptr<TIconListLibrary> library = std::make_unique<TIconListLibrary>(
      IconLibraryFile().isEmpty() ? ChangeFileExt(QCoreApplication::applicationFilePath(), QStringLiteral(".icl"))
                                  : IconLibraryFile(),
      BuiltInIconLibrary);
  return *library;
}
