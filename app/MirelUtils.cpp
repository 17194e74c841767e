/*
 * Holds helpers for file searches and for raising a window, plus a process-wide table of
 * translated texts. The language routines share one LanguageState. ListLanguageFiles scans the
 * program and user folders. LoadLanguage fills the table first from the default language's file
 * and then from the chosen one. GetLanguageText reads entries by number and loads the registry's
 * choice on first use. SaveLanguageChoice writes the current code back, and FinalizeMirelUtils
 * empties the state so the next lookup loads again.
 */
#include "MirelUtils.h"

#include "base/SysUtils.h"
#include "cloud/MirelHash.h"
#include "platform/Folders.h"
#include "platform/Registry.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTextStream>
#include <QWidget>
#include <memory>
#include <vector>

// Sorted with duplicates ignored, so each name appears once; the int values live in each entry's
// object slot through Pack and Unpack.
TStringIntList::TStringIntList() {
  fList.SetSorted(true);
  fList.SetDuplicates(TDuplicates::dupIgnore);
}

// Returns def when name is absent; nothing is added.
int TStringIntList::TryGetValue(const QString& name, int def) const {
  const qsizetype i = fList.IndexOf(name);
  return i < 0 ? def : Unpack(fList.Objects(i));
}

// Adds the name only if missing, then overwrites its value, so repeated calls keep one entry.
void TStringIntList::SetByName(const QString& name, int value) {
  qsizetype i = fList.IndexOf(name);
  if (i < 0)
    i = fList.Add(name);
  fList.SetObjects(i, Pack(value));
}

int TStringIntList::GetByIndex(int index) const {
  return Unpack(fList.Objects(index));
}

void TStringIntList::SetByIndex(int index, int value) {
  fList.SetObjects(index, Pack(value));
}

bool FindFiles(const QString& folder, const QString& mask, TFindAttributes attributes, QStringList& list, bool clear,
               bool fullPath) {
  if (clear)
    list.clear();
  const QString dir = IncludeTrailingPathDelimiter(folder);
  // Hidden and system entries are always included; faFolders adds directories but leaves out . and
  // .., and results come sorted by name.
  QDir::Filters filters = QDir::Hidden | QDir::System;
  if (static_cast<int>(attributes) & static_cast<int>(TFindAttributes::faFiles))
    filters |= QDir::Files;
  if (static_cast<int>(attributes) & static_cast<int>(TFindAttributes::faFolders))
    filters |= QDir::Dirs | QDir::NoDotAndDotDot;
  const QStringList found = QDir(dir).entryList({mask}, filters, QDir::Name);
  for (const QString& name : found)
    list << (fullPath ? dir + name : name);
  // True only when this call found something, even if clear is false and list already held names.
  return !found.isEmpty();
}

bool BringToFront(QWidget* window) {
  if (window->isMinimized())
    window->showNormal();
  window->raise();
  window->activateWindow();
  return window->isActiveWindow();
}

namespace {

constexpr int MaxText = 100000;
const QString LanguageMask = QStringLiteral("lang_%s.ini");
const QString MakerKey = QStringLiteral("\\Software\\MirelWorks");

struct LanguageState {
  std::vector<QString> table = std::vector<QString>(MaxText + 1);
  std::unique_ptr<QStringList> languageList;
  std::unique_ptr<QStringList> baseList;
  std::unique_ptr<QStringList> loadedList;
  QString currentCode;
  QString defaultCode;
  QString signatureKey = QStringLiteral("Mirel language file signing");  // 27 characters
};

LanguageState& State() {
  static LanguageState s;
  return s;
}

// Lines of a text file in its own encoding (byte-order mark, else UTF-8).
QStringList ReadLines(const QString& fileName) {
  QFile f(fileName);
  if (!f.open(QIODevice::ReadOnly))
    return {};
  QTextStream in(&f);
  in.setAutoDetectUnicode(true);
  QStringList lines;
  while (!in.atEnd())
    lines << in.readLine();
  return lines;
}

QString ValueOf(const QStringList& lines, const QString& name) {
  for (const QString& line : lines) {
    const qsizetype eq = line.indexOf(u'=');
    if (eq >= 0 && SameText(QStringView(line).left(eq), name))
      return line.mid(eq + 1);
  }
  return {};
}

int CodePosition() {
  // Where the code starts in a file name: 5 for lang_%s.ini, so lang_de.ini yields de.
  return static_cast<int>(LanguageMask.indexOf(QStringLiteral("%s")));
}

QStringList LanguageFilesIn(const QString& folder) {
  QStringList files;
  FindFiles(folder, QString(LanguageMask).replace(QStringLiteral("%s"), QStringLiteral("*")),
            TFindAttributes::faFiles, files, true, false);
  files.erase(std::remove_if(files.begin(), files.end(),
                             [](const QString& f) { return !SameText(ExtractFileExt(f), u".ini"); }),
              files.end());
  return files;
}

}  // namespace

QString LanguageSignature(const QStringList& lines) {
  QString text = State().signatureKey;
  for (const QString& line : lines)
    text += line + QStringLiteral("\r\n");
  // The key comes first and each line ends with CR LF, so the hash depends on the key, the text
  // and the order of the lines; it is taken over the UTF-8 bytes.
  return MD5AnsiHex(text.toUtf8());
}

void SetLanguageSignatureKey(const QString& key) {
  State().signatureKey = key;
}

QString GetUserDataFolder() {
  return SettingsFolder();
}

QString LanguageFileName(const QString& code) {
  const bool user = code.endsWith(u'*');
  // A trailing * marks a user file: DE* names lang_DE.ini in the user data folder, DE the same
  // name in the program folder.
  const QString folder = user ? IncludeTrailingPathDelimiter(GetUserDataFolder()) : ProgramFilesFolder();
  const QString name = QStringLiteral("lang_") + (user ? code.chopped(1) : code) + QStringLiteral(".ini");
  if (!QFile::exists(folder + name)) {
    // Codes are upper case while files may be named in any case ("lang_de.ini").
    const QStringList found = QDir(folder).entryList({name}, QDir::Files);
    if (!found.isEmpty())
      return folder + found.first();
  }
  return folder + name;
}

const QStringList& ListLanguageFiles() {
  LanguageState& s = State();
  // The list is rebuilt on every call, with entries of the form Name=CODE.
  s.languageList = std::make_unique<QStringList>();
  const int p = CodePosition();
  const QString programFolder = ProgramFilesFolder();
  for (const QString& file : LanguageFilesIn(programFolder)) {
    QStringList lines = ReadLines(programFolder + file);
    QString name = ValueOf(lines, QStringLiteral("Language"));
    const QString code = file.mid(p, 2).toUpper();
    // EN and NL are listed as they are; any other program file is marked Beta unless its
    // Signature= line matches the hash of its other lines.
    if (!QStringLiteral("EN|NL").contains(code)) {
      const qsizetype at = std::find_if(lines.begin(), lines.end(),
                                        [](const QString& l) { return l.startsWith(QStringLiteral("Signature=")); }) -
                           lines.begin();
      if (at >= lines.size()) {
        name += QStringLiteral(" (Beta)");
      } else {
        // mid(10) skips the 10 characters of Signature=; the line is removed because the hash
        // covers only the other lines.
        const QString signature = lines[at].mid(10);
        lines.removeAt(at);
        if (LanguageSignature(lines) != signature)
          name += QStringLiteral(" (Beta)");
      }
    }
    *s.languageList << name + u'=' + code;
  }
  const QString userFolder = IncludeTrailingPathDelimiter(GetUserDataFolder());
  for (const QString& file : LanguageFilesIn(userFolder)) {
    // User files are never checked and get a * after the code, which tells LanguageFileName to
    // look in the user folder.
    const QString name = ValueOf(ReadLines(userFolder + file), QStringLiteral("Language")) + QStringLiteral(" (user)");
    *s.languageList << name + u'=' + file.mid(p, 2).toUpper() + u'*';
  }
  return *s.languageList;
}

void ApplyLanguageList(const QStringList& list) {
  LanguageState& s = State();
  for (const QString& line : list) {
    const qsizetype eq = line.indexOf(u'=');
    // Only number=text lines with a number in 0..MaxText are used; a later line for the same
    // number overwrites an earlier one.
    if (eq <= 0)
      continue;
    int32_t number;
    if (TryStrToInt(QStringView(line).left(eq), number) && number >= 0 && number <= MaxText)
      s.table[static_cast<size_t>(number)] = line.mid(eq + 1);
  }
}

void SetLanguageOverrides(const QStringList& list) {
  // Setting loadedList also keeps GetLanguageText from loading the registry's language over these
  // texts.
  State().loadedList = std::make_unique<QStringList>(list);
  ApplyLanguageList(list);
}

QString GetSystemLanguageCode() {
  return QLocale::languageToCode(QLocale().language(), QLocale::ISO639Part1).left(2).toUpper();
}

bool LoadLanguage(QString code, const QString& def, bool) {
  LanguageState& s = State();
  s.defaultCode = def;
  if (!s.languageList)
    ListLanguageFiles();
  s.loadedList.reset();
  if (code.isEmpty())
    code = GetSystemLanguageCode();
  else if (code == QStringLiteral("REGISTRY"))
    code = TRegistry(MakerKey).ReadString(QStringLiteral("Language"));
  // The default language's lines are read once and cached. They are applied first on every load,
  // so texts missing from the chosen file keep the default's wording.
  if (!s.baseList)
    s.baseList = std::make_unique<QStringList>(ReadLines(LanguageFileName(def)));
  ApplyLanguageList(*s.baseList);
  QString file = LanguageFileName(code);
  s.currentCode = code;
  // An unknown code falls back to def and currentCode follows, so SaveLanguageChoice stores the
  // language actually loaded.
  if (!QFile::exists(file)) {
    file = LanguageFileName(def);
    s.currentCode = def;
  }
  // If neither file exists, loadedList stays unset and the table holds only the base texts.
  if (!QFile::exists(file))
    return false;
  s.loadedList = std::make_unique<QStringList>(ReadLines(file));
  ApplyLanguageList(*s.loadedList);
  return true;
}

QString GetLanguageText(int index) {
  if (index < 0 || index > MaxText)
    return {};
  if (!State().loadedList)
    LoadLanguage(QStringLiteral("REGISTRY"), QStringLiteral("EN"), true);
  return State().table[static_cast<size_t>(index)];
}

QString CurrentLanguageCode() {
  return State().currentCode;
}

void SaveLanguageChoice() {
  // The same key and value name that LoadLanguage reads for REGISTRY; Sync flushes the write.
  TRegistry reg(MakerKey);
  reg.WriteString(QStringLiteral("Language"), State().currentCode);
  reg.Sync();
}

void FinalizeMirelUtils() {
  // signatureKey is kept; the next GetLanguageText loads again and re-reads baseList.
  LanguageState& s = State();
  s.languageList.reset();
  s.baseList.reset();
  s.loadedList.reset();
  s.currentCode.clear();
  s.defaultCode.clear();
  for (QString& t : s.table)
    t.clear();
}
