/*
 * Tests the sorted case-insensitive name list, the masked file search and the language files:
 * which files are listed, where a code's file lies, how a language loads with a fallback, and what
 * overrides do. The LanguageFiles fixture points the executable path into a temporary folder with
 * a Data subfolder and redirects XDG_CONFIG_HOME into that folder. It also clears any loaded
 * language before and after each test, so each result depends only on the files that test writes.
 */
#include "app/MirelUtils.h"
#include "platform/Folders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Joins the lines with CRLF and ends the last line with CRLF too. A failed open records a fatal
// failure and returns from this helper only, so the calling test goes on.
void WriteLines(const QString& file, const QStringList& lines) {
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(lines.join("\r\n").toUtf8() + "\r\n");
}

// A portable program in a temporary folder, with its language files beside it and in its settings folder, Data/.
class LanguageFiles : public ::testing::Test {
protected:
  void SetUp() override {
    FinalizeMirelUtils();  // no language of an earlier test in the process
    SetExecutablePath(dir.path() + "/quillon");
    QDir(dir.path()).mkdir("Data");
    // Redirects the settings root into the temporary folder, so an installed program's settings
    // folder lies inside it and no real user configuration is read or written.
    qputenv("XDG_CONFIG_HOME", (dir.path() + "/xdg").toUtf8());
  }
  void TearDown() override {
    FinalizeMirelUtils();
    // Cleared so that later tests in the process do not keep a path into this folder, which
    // QTemporaryDir deletes.
    SetExecutablePath({});
    qunsetenv("XDG_CONFIG_HOME");
  }
  QTemporaryDir dir;
};

}  // namespace

TEST(StringIntList, SortedCaseInsensitiveValues) {
  TStringIntList l = TStringIntList::CreateSorted();
  l.SetByName("Start", 80);
  l.SetByName("duration", 60);
  // Names that differ only in case share one entry, so "START" overwrites the 80 stored for
  // "Start" with 90 and the count stays 2. Sorting ignores case too, which puts "duration" before
  // it.
  l.SetByName("START", 90);
  EXPECT_EQ(l.Count(), 2);
  EXPECT_EQ(l.Names(0), "duration");
  EXPECT_EQ(l.GetByName("start"), 90);
  // A missing name gives -1 from GetByName, while TryGetValue returns the default it is given.
  EXPECT_EQ(l.GetByName("missing"), -1);
  EXPECT_EQ(l.TryGetValue("missing", 7), 7);
  l.SetByIndex(0, 5);
  EXPECT_EQ(l.GetByIndex(0), 5);
}

TEST(FindFiles, MatchesMaskAndReportsNothingFound) {
  QTemporaryDir dir;
  WriteLines(dir.path() + "/QuillonData-00.bak", {"x"});
  WriteLines(dir.path() + "/quillondata-01.BAK", {"x"});
  WriteLines(dir.path() + "/other.txt", {"x"});
  QStringList list{"stale"};
  // The mask matches regardless of case in both name and extension. Going by these calls, a true
  // fourth argument clears the list first ("stale" is gone), and a true fifth argument returns
  // full paths.
  EXPECT_TRUE(FindFiles(dir.path(), "QuillonData*.bak", TFindAttributes::faFiles, list, true, false));
  EXPECT_EQ(list, QStringList({"QuillonData-00.bak", "quillondata-01.BAK"}));
  EXPECT_TRUE(FindFiles(dir.path(), "*.txt", TFindAttributes::faFiles, list, false, true));
  // With clearing off, the .txt match is appended after the two earlier names, so only the last
  // entry is checked.
  EXPECT_EQ(list.last(), dir.path() + "/other.txt");
  // No match returns false, and with clearing on the list ends up empty.
  EXPECT_FALSE(FindFiles(dir.path(), "*.xml", TFindAttributes::faFiles, list, true, false));
  EXPECT_TRUE(list.isEmpty());
}

TEST_F(LanguageFiles, ListingMarksUnsignedFilesAndUserFiles) {
  WriteLines(dir.path() + "/lang_de.ini", {"Language=Deutsch", "100=Hallo"});
  WriteLines(dir.path() + "/lang_en.ini", {"Language=English", "100=Hello"});
  QStringList signedLines{"Language=Francais", "100=Bonjour"};
  QStringList fr = signedLines;
  // The signature is computed over the lines without a Signature line, then inserted as the second
  // line of the file.
  fr.insert(1, "Signature=" + LanguageSignature(signedLines));
  WriteLines(dir.path() + "/lang_fr.ini", fr);
  WriteLines(dir.path() + "/Data/lang_de.ini", {"Language=Deutsch"});
  QStringList list = ListLanguageFiles();
  list.sort();
  // The signed French file and English list plainly, while the unsigned German file beside the
  // program gets "(Beta)". The German copy in Data/ is a user file: "(user)" in its name and a
  // code ending in "*".
  EXPECT_EQ(list, QStringList({"Deutsch (Beta)=DE", "Deutsch (user)=DE*", "English=EN", "Francais=FR"}));
  // The "*" code selects the Data/ copy and the plain code the file beside the program. An unknown
  // code still yields a path, with the code in the case it was given (lang_NL.ini), although no
  // such file exists.
  EXPECT_EQ(LanguageFileName("DE*"), dir.path() + "/Data/lang_de.ini");
  EXPECT_EQ(LanguageFileName("DE"), dir.path() + "/lang_de.ini");
  EXPECT_EQ(LanguageFileName("NL"), dir.path() + "/lang_NL.ini");
}

// An installed program's user files lie in its settings folder, as the settings do: "Quillon" in $XDG_CONFIG_HOME.
TEST_F(LanguageFiles, AnInstalledProgramsUserFilesLieWithItsSettings) {
  SetExecutablePath("/usr/bin/quillon");
  ASSERT_TRUE(QDir().mkpath(dir.path() + "/xdg/Quillon"));
  WriteLines(dir.path() + "/xdg/Quillon/lang_de.ini", {"Language=Deutsch", "100=Hallo"});
  EXPECT_TRUE(ListLanguageFiles().contains("Deutsch (user)=DE*"));
  EXPECT_EQ(LanguageFileName("DE*"), dir.path() + "/xdg/Quillon/lang_de.ini");
  // Loading by the user code reads that file, so text 100 then comes from it.
  EXPECT_TRUE(LoadLanguage("DE*", "EN", false));
  EXPECT_EQ(GetLanguageText(100), "Hallo");
}

TEST_F(LanguageFiles, LoadingFallsBackToTheDefaultAndAppliesNumberedTexts) {
  WriteLines(dir.path() + "/lang_EN.ini", {"Language=English", "123=Hello=World", "12000=Aborted", "x=y", "200000=z"});
  // XX has no file, so the default EN loads and becomes the current code.
  EXPECT_TRUE(LoadLanguage("XX", "EN", false));
  EXPECT_EQ(CurrentLanguageCode(), "EN");
  // Only the first '=' separates the number from its text; later ones stay in the text.
  EXPECT_EQ(GetLanguageText(123), "Hello=World");
  EXPECT_EQ(GetLanguageText(12000), "Aborted");
  // A number the file lacks gives an empty text.
  EXPECT_EQ(GetLanguageText(41152), "");
}

TEST_F(LanguageFiles, OverridesCountAsTheLoadedLanguage) {
  WriteLines(dir.path() + "/lang_EN.ini", {"41152=&Details"});
  // Setting overrides loads no file: lang_EN.ini stays unread, so only the overridden number has a
  // text and no code is current.
  SetLanguageOverrides({"40626=&OK"});
  EXPECT_EQ(GetLanguageText(40626), "&OK");
  EXPECT_EQ(GetLanguageText(41152), "") << "no language file is loaded after the overrides";
  EXPECT_EQ(CurrentLanguageCode(), "");
}
