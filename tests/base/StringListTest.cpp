/*
 * Tests TStringList: name=value lines, sorting with duplicate rules, object pointers carried with
 * strings, a stable custom sort, and EListError with its messages on misuse.
 */
#include "base/Exception.h"
#include "base/StringList.h"

#include <gtest/gtest.h>

TEST(StringList, NameValueLines) {
  TStringList l;
  // CR LF, a lone LF and a lone CR each end a line. A line without "=" has no name.
  l.SetText("Name=Project[0]\r\nxml:space=preserve\nEmpty=\rNoValue");
  ASSERT_EQ(l.Count(), 4);
  EXPECT_EQ(l.Values("name"), "Project[0]");
  EXPECT_EQ(l.Names(1), "xml:space");
  EXPECT_EQ(l.ValueFromIndex(1), "preserve");
  EXPECT_EQ(l.IndexOfName("NoValue"), -1);
  l.SetValues("Name", "Other");
  EXPECT_EQ(l.Strings(0), "Name=Other");
  // An empty value removes the line. Text then ends every line with CR LF and puts the new name at
  // the end.
  l.SetValues("Name", "");
  EXPECT_EQ(l.IndexOfName("Name"), -1);
  l.SetValues("New", "1");
  EXPECT_EQ(l.Text(), "xml:space=preserve\r\nEmpty=\r\nNoValue\r\nNew=1\r\n");
}

TEST(StringList, SortedWithDuplicatesRules) {
  TStringList l;
  l.SetSorted(true);
  l.Add("beta");
  l.Add("Alpha");
  l.Add("gamma");
  EXPECT_EQ(l.Add("ALPHA"), 0);  // dupIgnore keeps the first
  EXPECT_EQ(l.ToStringList(), QStringList({"Alpha", "beta", "gamma"}));
  EXPECT_EQ(l.IndexOf("GAMMA"), 2);
  l.SetDuplicates(TDuplicates::dupError);
  try {
    l.Add("beta");
    FAIL();
  } catch (const EListError& e) {
    EXPECT_EQ(e.Message(), "String list does not allow duplicates");
  }
  l.SetDuplicates(TDuplicates::dupAccept);
  l.Add("Beta");
  EXPECT_EQ(l.Count(), 4);
  // Inserting at a chosen position is refused while the list is sorted.
  EXPECT_THROW(l.Insert(0, "x"), EListError);
}

TEST(StringList, ObjectsAndIndexErrors) {
  int a = 1, b = 2;
  TStringList l;
  l.AddObject("a", &a);
  l.AddObject("b", &b);
  // Move carries each object along with its string.
  l.Move(1, 0);
  EXPECT_EQ(l.Objects(0), &b);
  EXPECT_EQ(l.IndexOfObject(&a), 1);
  try {
    l.Strings(2);
    FAIL();
  } catch (const EListError& e) {
    EXPECT_EQ(e.Message(), "List index out of bounds (2)");
  }
}

TEST(StringList, CustomSortIsStable) {
  TStringList l;
  for (const char* s : {"b1", "a1", "b2", "a2"})
    l.Add(s);
  // Only first characters are compared, so the equal pairs keep their order: b1 before b2, a1
  // before a2.
  l.CustomSort([](const TStringList& list, qsizetype x, qsizetype y) {
    return list[x].at(0).unicode() - list[y].at(0).unicode();
  });
  EXPECT_EQ(l.ToStringList(), QStringList({"a1", "a2", "b1", "b2"}));
}
