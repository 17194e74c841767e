#pragma once

#include "AdvancedIcon.h"
#include "Colors.h"
#include "IconTools.h"
#include "ImageList.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QString>
#include <memory>
#include <vector>

// Named icons, owned. A sorted list keeps its names in case-insensitive order; in either kind a name that is
// already listed (ignoring case) is not added again.
class TIconList {
public:
  explicit TIconList(bool sorted = false) : fSorted(sorted) {}

  int Count() const { return static_cast<int>(fItems.size()); }
  const QString& Names(int index) const;
  TAdvancedIcon* GetIcon(int idx) const;
  int IndexOf(const QString& name) const;
  // Adds the icon under the name (an empty name becomes "Icon <count + 1>") and returns its index; a nil icon
  // is ignored (-1); for a name already listed the icon is dropped and the listed one's index returned.
  int AddIcon(const QString& iconName, std::unique_ptr<TAdvancedIcon> icon);
  // Moves every icon of another list here (in that list's order), leaving it empty.
  void TakeFrom(TIconList& source);
  void Clear() { fItems.clear(); }

private:
  struct Item {
    QString name;
    std::unique_ptr<TAdvancedIcon> icon;
  };
  bool fSorted;
  std::vector<Item> fItems;
};

// Reads one form of icon library file into Icons.
class TICLReader {
public:
  explicit TICLReader(QString filename) : FFilename(std::move(filename)) {}
  virtual ~TICLReader() = default;
  // True when the whole file was read; otherwise Icons is empty and ErrorText tells why.
  virtual bool Execute() = 0;
  TIconList& Icons() { return FIcons; }
  const QString& ErrorText() const { return fErrorText; }

protected:
  QString FFilename;
  TIconList FIcons;
  QString fErrorText;
};

// The 16-bit library form: an "MZ" stub, an "NE" header, a resource table of group and image entries, a names
// table and the data blocks. Every offset and length is checked against the file.
class T16BitReader : public TICLReader {
public:
  using TICLReader::TICLReader;
  bool Execute() override;

private:
  void Read();
  void Need(qint64 pos, qint64 length, const char* message) const;

  QByteArray fData;
  uint16_t FAlignShift = 0;
  uint16_t FWin16Offset = 0;
  uint32_t FResourceTableStart = 0;
  uint32_t FNamestableStart = 0;
  uint16_t FIconCount = 0;
  uint16_t FGroupIconCount = 0;
  QString FICLName;
  std::vector<TNameRec> FIconsRes;
  std::vector<TNameRec> FGroupIconsRes;
};

class TIconLibrary;

// Writes a library in the 16-bit form. The alignment shift is the smallest for which every block position and
// padded length fits the 16-bit entries.
class T16BitWriter {
public:
  explicit T16BitWriter(const TIconLibrary& iconLib) : FIconLib(iconLib) {}
  // The file's bytes. Raises EICLReadError for a name longer than 255 characters or more than 32767 images.
  QByteArray Execute();

private:
  void WriteHeader();
  void WriteResourceTable();
  void WriteNamesTable();
  uint16_t ComputeAlignShift() const;
  void WriteBlocks();
  void Pad();

  const TIconLibrary& FIconLib;
  qsizetype FShiftAlignOffs = 0;
  qsizetype FNamesTableOffs = 0;
  std::vector<qsizetype> FOfs_Icons;
  std::vector<qsizetype> FOfs_GIcons;
  int FIcons = 0;
  uint16_t FAlignShift = 0;
  QByteArray FStream;
};

// A library of named icons read from a library file.
class TIconLibrary {
public:
  TIconLibrary() : FIcons(true) {}
  virtual ~TIconLibrary() = default;
  TIconLibrary(const TIconLibrary&) = delete;
  TIconLibrary& operator=(const TIconLibrary&) = delete;

  const QString& Filename() const { return FFilename; }
  TIconList& Icons() { return FIcons; }
  const TIconList& Icons() const { return FIcons; }

  // Reads a 16-bit library; on success Icons holds its icons sorted by name. A missing, foreign or damaged file
  // leaves Icons as it was and sets LoadError.
  void LoadFromFile(const QString& filename);
  // Why the last LoadFromFile read nothing; empty after a successful read.
  const QString& LoadError() const { return fLoadError; }
  // Writes the 16-bit form. Raises EICLReadError for an empty library, more than 32767 icons, a name too long
  // for the form, or a file that cannot be written.
  void SaveToFile(const QString& filename) const;

protected:
  QString FFilename;
  TIconList FIcons;
  QString fLoadError;
};

enum class TIconListSize { ic16, ic24, ic32, ic48, icUser };

// The program's named icons with three aligned image lists of 16, 24 and 32 pixels, filled per name on first
// use. Entry k of every list holds the same icon (a transparent blank where it has no image of that size).
class TIconListLibrary : public TIconLibrary {
public:
  // Reads the library file; when that reads nothing, the icons of Fallback (when given and readable), while
  // LoadError still tells why the file read nothing.
  explicit TIconListLibrary(const QString& filename, const QString& Fallback = QString());

  // The icons came from the fallback library.
  bool FallbackUsed() const { return fFallbackUsed; }

  TCustomImageList& SmallImageList() { return fSmallImageList; }
  TCustomImageList& MediumImageList() { return fMediumImageList; }
  TCustomImageList& LargeImageList() { return fLargeImageList; }
  int OpenImageIndex() const { return fOpenImageIndex; }
  int CloseImageIndex() const { return fCloseImageIndex; }
  int CloseWindowImageIndex() const { return fCloseWindowImageIndex; }

  // The named icon at the size: among the images of that width the highest bit count, the first on a tie;
  // the first image when none has that width. nullptr for an unknown name or an icon without images. The icon
  // stays owned by the library.
  THiResIcon* GetIcon(const QString& name, TIconListSize size, int userSize = 0);
  // The name's index in the three lists (added on first use); -1 for an unknown name.
  int GetImageListIndex(const QString& name);
  QString GetImageName(int index) const;
  // Draws from the list of the size (ic16, ic24, ic32; other sizes draw nothing), 50 % blended when disabled.
  void Draw(QPainter& canvas, int x, int y, bool enabled, TIconListSize size, int imageIndex) const;
  void Draw(QPainter& canvas, int x, int y, bool enabled, TIconListSize size, const QString& name);
  // A bitmap of the icon's size filled with the colour, the icon drawn on it and its top-left pixel set to the
  // colour; a null image for an unknown name.
  QImage CreateGlyph(const QString& name, TIconListSize size, int userSize, TColor transparantColor);

private:
  TIconImage* ImageOfSize(const QString& name, int size, bool firstWhenNone) const;

  TCustomImageList fSmallImageList{16, 16};
  TCustomImageList fMediumImageList{24, 24};
  TCustomImageList fLargeImageList{32, 32};
  QHash<QString, int> fImageListNames;  // case-folded name -> index
  std::vector<QString> fImageNames;      // index -> name as first asked
  int fOpenImageIndex = -1;
  int fCloseImageIndex = -1;
  int fCloseWindowImageIndex = -1;
  bool fFallbackUsed = false;
};

// The same library as the file among the program's files, built into the program as a resource of its application
// library; programs without that library have no such resource.
inline const QString BuiltInIconLibrary = QStringLiteral(":/quillon/quillon.icl");

// The program's one library, read on the first call from the file SetIconLibraryFile named before it (else the
// executable's path with the extension ".icl"), or from the built-in library when that file is missing or damaged.
TIconListLibrary& GetIconListLibrary();
void SetIconLibraryFile(const QString& file);
