/*
 * Exercises TJSON as a tree of named or unnamed nodes. It covers building nodes and writing them
 * as compact or indented text, reading scalars across kinds, case-insensitive member lookup, the
 * lenient parser and its error messages, the nesting cap, child ownership and renaming, and UTF-8
 * streams, files and fixture files. Most failure checks go through ErrorOf, which turns a raised
 * Exception into its message so a test can compare it as a string.
 */
#include "cloud/JSON.h"
#include "base/FormatSettings.h"
#include "support/TestData.h"

#include <QBuffer>
#include <QFile>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

namespace {

// The message of the Exception a statement raises ("" when it raises none).
template <class F>
QString ErrorOf(F&& f) {
  // Only Exception is caught; any other exception type reaches gtest, which reports the test as
  // failed.
  try {
    f();
  } catch (const Exception& e) {
    return e.Message();
  }
  return {};
}

std::unique_ptr<TJSON> Parse(const QString& text) {
  return TJSON::CreateFromString(text);
}

}  // namespace

TEST(JSON, WritesCompactAndIndentedText) {
  // A node made by Create is null until something is written to it.
  EXPECT_EQ(TJSON::Create()->Text(), "null");
  EXPECT_EQ(TJSON::CreateAs(TJSONValueKind::vkArray)->Text(), "[]");
  EXPECT_EQ(TJSON::CreateAs(TJSONValueKind::vkObject)->Text(), "{}");

  auto js = TJSON::Create();
  js->WriteString("email", "a@b.c");
  const int32_t n[] = {1, 2};
  js->WriteIntegerArray("n", n);
  // Compact text puts a space after a member's colon but none after commas.
  EXPECT_EQ(js->Text(), R"({"email": "a@b.c","n": [1,2]})");

  auto one = TJSON::Create();
  one->WriteInteger("a", 1);
  // Indented text uses CRLF line ends and two spaces per level.
  EXPECT_EQ(one->PrettyText(), "{\r\n  \"a\": 1\r\n}");
  // GetValue creates a missing member. "o" becomes an object through WriteNull, and "e" becomes an
  // array that stays "[]" on one line when empty.
  js->GetValue("o")->WriteNull("x");
  js->GetValue("e")->SetIntegerArray({});
  EXPECT_EQ(js->PrettyText(), "{\r\n  \"email\": \"a@b.c\",\r\n  \"n\": [\r\n    1,\r\n    2\r\n  ],\r\n"
                              "  \"o\": {\r\n    \"x\": null\r\n  },\r\n  \"e\": []\r\n}");
  // A named node's text begins with its name.
  EXPECT_EQ(js->Find("n")->Text(), R"("n": [1,2])");
}

TEST(JSON, EscapesOnlyWhatJSONNeeds) {
  auto js = TJSON::CreateAsString(QStringLiteral("q\" b\\ s/ \b\t\n\f\r \x01\x1f \u00e9\U0001F600"));
  EXPECT_EQ(js->Text(), QStringLiteral("\"q\\\" b\\\\ s/ \\b\\t\\n\\f\\r \\u0001\\u001F \u00e9\U0001F600\""));
  // Parsing the written text gives back the same string, including the surrogate pair of the
  // emoji.
  EXPECT_EQ(Parse(js->Text())->AsString(), js->AsString());
}

TEST(JSON, ScalarsKeepTheirText) {
  auto js = TJSON::Create();
  js->WriteBoolean("b", true);
  js->WriteString("s", "true");
  EXPECT_EQ(js->Text(), R"({"b": true,"s": "true"})");
  // Reading across kinds gives the stored text: the boolean reads back as "1", and the string
  // "true" is not taken as a boolean.
  EXPECT_EQ(js->ReadString("b"), "1");
  EXPECT_FALSE(js->ReadBoolean("s"));

  struct Case {
    const char* text;
    int32_t asInteger;
    int64_t asInt64;
    double asDouble;
  };
  const Case cases[] = {
      {"12", 12, 12, 12},
      {"+007", 7, 7, 7},
      {"-2147483648", INT32_MIN, INT32_MIN, -2147483648.0},
      {"2147483648", 0, 2147483648LL, 2147483648.0},
      {"9223372036854775807", 0, INT64_MAX, 9223372036854775807.0},
      {"9223372036854775808", 0, 0, 9223372036854775808.0},
      {"1.5", 0, 0, 1.5},
      {"2E-3", 0, 0, 0.002},
      {"", 0, 0, 0},
      {"abc", 0, 0, 0},
  };
  // Each conversion reads the string node's text on its own and falls back to 0. "2147483648" fits
  // int64 but not int32, so AsInteger gives 0. "1.5" gives 0 as an integer instead of being
  // truncated. An empty or non-numeric text gives 0 for every kind.
  for (const Case& c : cases) {
    auto v = TJSON::CreateAsString(QString::fromLatin1(c.text));
    EXPECT_EQ(v->AsInteger(), c.asInteger) << c.text;
    EXPECT_EQ(v->AsInt64(), c.asInt64) << c.text;
    EXPECT_DOUBLE_EQ(v->AsDouble(), c.asDouble) << c.text;
  }
  // Numbers keep the text they were parsed with.
  EXPECT_EQ(Parse("[+01, 1.50, 2e5]")->Text(), "[+01,1.50,2e5]");
  // "+01" has no point or exponent, so it is an integer node; "2e5" has an exponent but no point
  // and still counts as a float.
  EXPECT_EQ(Parse("[+01, 1.50, 2e5]")->GetItem(0)->Kind(), TJSONValueKind::vkInteger);
  EXPECT_EQ(Parse("[+01, 1.50, 2e5]")->GetItem(2)->Kind(), TJSONValueKind::vkFloat);
}

TEST(JSON, FloatsUseAPointWhateverTheLocale) {
  // The locale settings are global, so they are saved here and restored at the end for the tests
  // that follow.
  const TFormatSettings saved = FormatSettings();
  FormatSettings().DecimalSeparator = u',';
  auto js = TJSON::Create();
  js->WriteDouble("tenth", 0.1);
  js->WriteDouble("big", 1e20);
  js->WriteDouble("small", 1.5e-6);
  js->WriteDouble("price", 85.5);
  // Exponent forms use an uppercase E with no "+" or leading zeros, so 1e20 is written "1E20" and
  // 1.5e-6 is written "1.5E-6".
  EXPECT_EQ(js->Text(), R"({"tenth": 0.1,"big": 1E20,"small": 1.5E-6,"price": 85.5})");
  EXPECT_DOUBLE_EQ(Parse("[1.25]")->ReadDouble(0, 0), 1.25);
  FormatSettings() = saved;
}

TEST(JSON, MembersMatchWithoutRegardToCase) {
  auto js = Parse(R"({"A": 5, "Color": 255, "\u00c9t\u00e9": 1})");
  EXPECT_EQ(js->ReadInteger("a"), 5);
  EXPECT_EQ(js->ReadInteger("color"), 255);
  // Case folding covers non-ASCII letters too: "éTÉ" finds the member written "Été".
  EXPECT_EQ(js->ReadInteger(QStringLiteral("\u00e9T\u00c9")), 1);
  EXPECT_EQ(js->ReadInteger("missing", -7), -7);
  EXPECT_EQ(ErrorOf([&] { js->ReadInteger("missing"); }), "Object member missing not found in JSON node");
  // Find on an array returns nullptr instead of raising.
  EXPECT_EQ(Parse("[1, 2]")->Find("a"), nullptr);
  // Reading by index from a scalar falls back to the default instead of raising.
  EXPECT_EQ(Parse("3")->ReadInteger(0, 9), 9);
  // At the top level, two names that differ only in case make the parse itself fail.
  EXPECT_EQ(ErrorOf([] { Parse(R"({"a": 1, "A": 2})"); }), "CreateListIndex failed");
  // A nested object's index is built on its first lookup.
  auto nested = Parse(R"({"o": {"x": 1, "X": 2}})");
  EXPECT_EQ(ErrorOf([&] { nested->Find("o")->Find("x"); }), "CreateListIndex failed");
}

TEST(JSON, ParsesLeniently) {
  struct Case {
    const char* text;
    const char* compact;
  };
  const Case cases[] = {
      {"12 and more", "12"},
      {"truex", "true"},
      {"[1 2 3]", "[1,2,3]"},
      {"[1,]", "[1]"},
      {R"({"a": 1 "b": 2,})", R"({"a": 1,"b": 2})"},
      {"[ ]", "[]"},
      {"{ }", "{}"},
      {"\x01[\x02true\x1f]", "[true]"},
      {R"(["\u0041\n"])", R"(["A\n"])"},
      {R"(["a\qb"])", R"(["ab"])"},
      {R"(["\'"])", R"(["'"])"},
  };
  // In these cases the parser stops after the first complete value and ignores the rest. It treats
  // a missing comma as present, drops a trailing comma, skips control characters as whitespace,
  // and drops an unknown escape letter while keeping the character after "\'".
  for (const Case& c : cases)
    EXPECT_EQ(Parse(QString::fromLatin1(c.text))->Text(), QString::fromLatin1(c.compact)) << c.text;
  // A comma needs a value before it, a point and an exponent each need digits after them, literals
  // match only in lowercase, and whitespace alone is no value.
  for (const char* bad : {"[,1]", "[1,,2]", "[1.]", "[1e]", "-", "nul", "True", "[", "{\"a\"}", "  "})
    EXPECT_EQ(ErrorOf([&] { Parse(QString::fromLatin1(bad)); }), "Parse failed") << bad;
}

TEST(JSON, SurrogateEscapes) {
  // A high surrogate followed by a low surrogate escape forms one character.
  EXPECT_EQ(Parse(R"(["\uD83D\uDE00"])")->ReadString(0, ""), QStringLiteral("\U0001F600"));
  // A surrogate that cannot pair becomes U+FFFD, and whatever follows it is kept as its own
  // character.
  EXPECT_EQ(Parse(R"(["\uD83Dx"])")->ReadString(0, ""), QStringLiteral("\uFFFDx"));
  EXPECT_EQ(Parse(R"(["\uDE00\uD83D"])")->ReadString(0, ""), QStringLiteral("\uFFFD\uFFFD"));
  EXPECT_EQ(Parse(R"(["\uD83D\u0041"])")->ReadString(0, ""), QStringLiteral("\uFFFDA"));
}

TEST(JSON, AFailedParseLeavesNull) {
  auto js = Parse(R"({"keep": 1})");
  // An empty text leaves the node as it was, unlike a failed parse, which sets it to null.
  js->SetText("");
  EXPECT_EQ(js->Text(), R"({"keep": 1})") << "an empty text changes nothing";
  EXPECT_EQ(ErrorOf([&] { js->SetText("[1, {"); }), "Parse failed");
  EXPECT_TRUE(js->IsNull());
  EXPECT_EQ(js->Count(), 0);

  js->SetText("[1]");
  EXPECT_NE(ErrorOf([&] { js->SetText(R"(["\uZZZZ"])"); }), "Parse failed") << "the conversion error passes";
  EXPECT_TRUE(js->IsNull());

  // These three characters are the UTF-8 byte order mark read as Latin-1. They are skipped, so a
  // text made only of them raises nothing and leaves a null node.
  js->SetText(QStringLiteral("\u00EF\u00BB\u00BF"));
  EXPECT_TRUE(js->IsNull());
  EXPECT_EQ(Parse(QStringLiteral("\u00EF\u00BB\u00BF[2]"))->Text(), "[2]");
  // A real U+FEFF is not skipped, so the text is refused.
  EXPECT_EQ(ErrorOf([] { Parse(QStringLiteral("\uFEFF[2]")); }), "Parse failed");
}

TEST(JSON, NestingIsCapped) {
  const auto nested = [](int depth, const char* open, const char* close) {
    return QString::fromLatin1(QByteArray(open).repeated(depth) + QByteArray(close).repeated(depth));
  };
  // Exactly MaxDepth nested arrays parse; the outer array holds one child.
  EXPECT_EQ(Parse(nested(TJSON::MaxDepth, "[", "]"))->Count(), 1);
  EXPECT_EQ(ErrorOf([&] { Parse(nested(TJSON::MaxDepth + 1, "[", "]")); }), "Parse failed");
  EXPECT_EQ(ErrorOf([&] { Parse(nested(TJSON::MaxDepth + 1, "{\"a\":", "}")); }), "Parse failed");
  // A million unclosed brackets fails with the same message as any depth beyond MaxDepth.
  EXPECT_EQ(ErrorOf([&] { Parse(nested(1000000, "[", "")); }), "Parse failed");
}

TEST(JSON, ChildrenAndTheirIndexes) {
  auto js = Parse("[1, 2, 3]");
  // Deleting a child renumbers the children after it, so the former second item now has index 0.
  js->Delete(0);
  ASSERT_EQ(js->Count(), 2);
  EXPECT_EQ(js->GetItem(0)->Index(), 0);
  EXPECT_EQ(js->GetItem(1)->Index(), 1);
  EXPECT_EQ(js->Text(), "[2,3]");
  EXPECT_EQ(ErrorOf([&] { js->GetItem(2); }), "Index out of bound");
  // Asking a scalar for an item raises; asking an array for a member raises a different message.
  EXPECT_EQ(ErrorOf([] { TJSON::CreateAsInteger(1)->GetItem(0); }), "JSON not object or array");
  EXPECT_EQ(ErrorOf([&] { js->GetValue("a"); }), "JSON not object");
  EXPECT_EQ(ErrorOf([&] { js->WriteString("a", "b"); }), "JSON not object");

  auto str = TJSON::CreateAsString("s");
  auto named = TJSON::Create();
  named->SetName("n");
  // A node with a name cannot be added under a string node.
  EXPECT_EQ(ErrorOf([&] { str->Add(std::move(named)); }), "JSON Object not list type");
  EXPECT_EQ(ErrorOf([&] { js->Add(std::unique_ptr<TJSON>(js->GetItem(0))); }), "JSON Object has already a parent");
  EXPECT_EQ(js->Count(), 2);

  auto list = TJSON::Create();
  // Add with no argument turns a null node into an array and returns the new child.
  list->Add()->SetAsInteger(4);
  EXPECT_EQ(list->Kind(), TJSONValueKind::vkArray);
  auto obj = TJSON::Create();
  obj->WriteInteger("a", 1);
  obj->WriteInteger("b", 2);
  // Delete by name matches without regard to case, so "A" removes "a" and "b" moves to index 0.
  obj->Delete("A");
  EXPECT_EQ(obj->Text(), R"({"b": 2})");
  EXPECT_EQ(obj->Find("b")->Index(), 0);
  auto again = TJSON::CreateAsInteger(3);
  again->SetName("B");
  // A name that matches an existing member without regard to case is refused unless replacing is
  // asked for.
  EXPECT_EQ(ErrorOf([&] { obj->Add(std::move(again)); }), "JSON Object duplicate name");
  auto replacing = TJSON::CreateAsInteger(3);
  replacing->SetName("B");
  // The replacing node takes the old member's place and keeps its own spelling, "B".
  obj->Add(std::move(replacing), true);
  EXPECT_EQ(obj->Text(), R"({"B": 3})");
}

TEST(JSON, RenamingKeepsTheIndex) {
  auto js = Parse(R"({"a": 1, "b": 2})");
  // Renaming updates the parent's index: the old name is no longer found, and the new name is
  // found in any case.
  js->Find("a")->SetName("c");
  EXPECT_EQ(js->Find("a"), nullptr);
  EXPECT_EQ(js->ReadInteger("C"), 1);
  EXPECT_EQ(ErrorOf([&] { js->Find("c")->SetName("B"); }), "JSON error duplicate name");
  // Renaming a member to a different case of its own name is also refused as a duplicate.
  EXPECT_EQ(ErrorOf([&] { js->Find("c")->SetName("C"); }), "JSON error duplicate name");
  EXPECT_EQ(js->Text(), R"({"c": 1,"b": 2})");
}

TEST(JSON, MovingAndCopyingChildren) {
  auto users = Parse(R"([{"ID": 1}, {"ID": 2}])");
  auto request = TJSON::Create();
  // With true, the children move out of users, which is left as an empty array and keeps its kind.
  request->WriteObject("users", *users, true);
  EXPECT_EQ(users->Count(), 0);
  EXPECT_EQ(users->Kind(), TJSONValueKind::vkArray);
  TJSON* member = request->Find("users");
  ASSERT_EQ(member->Count(), 2);
  // Moved children point at their new parent.
  EXPECT_EQ(member->GetItem(1)->Parent(), member);
  EXPECT_EQ(request->Text(), R"({"users": [{"ID": 1},{"ID": 2}]})");

  auto copy = TJSON::Create();
  // With false, the children are copied and the source keeps its two items.
  copy->WriteObject("u", *member, false);
  EXPECT_EQ(member->Count(), 2);
  EXPECT_EQ(copy->Text(), R"({"u": [{"ID": 1},{"ID": 2}]})");
  EXPECT_EQ(copy->Find("u")->GetItem(0)->ReadInteger("id"), 1);

  auto assigned = TJSON::Create();
  // Assign copies the object's members together with their names.
  assigned->Assign(*member->GetItem(0), false);
  EXPECT_EQ(assigned->Text(), R"({"ID": 1})");
  const QString names[] = {"x", "y"};
  // The count limits how many strings are written, so only "x" goes in.
  assigned->WriteStringArray("names", names, 1);
  EXPECT_EQ(assigned->Text(), R"({"ID": 1,"names": ["x"]})");
}

TEST(JSON, StreamsAndFilesAreUtf8) {
  auto js = Parse(QStringLiteral(R"({"t": "\u00e9"})"));
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  buffer.write("xx");
  // The text is written as UTF-8 at the stream's current position, after the "xx" already there,
  // with no byte order mark in front.
  js->SaveToStream(&buffer, false);
  EXPECT_EQ(buffer.data(), QByteArray("xx{\"t\": \"\xc3\xa9\"}"));
  QBuffer in;
  in.setData("[\"\xc3\xa9\xff\"]");
  in.open(QIODevice::ReadOnly);
  in.seek(3);
  // The result shows the whole stream is parsed, not just the part after position 3, and that the
  // stray byte 0xFF reads as U+FFFD.
  EXPECT_EQ(TJSON::CreateFromStream(&in)->ReadString(0, ""), QStringLiteral("\u00e9\uFFFD"));
  EXPECT_EQ(ErrorOf([&] { js->LoadFromStream(nullptr); }), "Source stream not supplied");
  EXPECT_EQ(ErrorOf([&] { js->SaveToStream(nullptr, true); }), "Destination stream not supplied");

  QTemporaryDir dir;
  const QString file = dir.filePath("a.json");
  js->SaveToFile(file, true);
  EXPECT_EQ(TJSON::CreateFromFile(file)->Text(), js->Text());
  auto untouched = TJSON::CreateAsInteger(5);
  // Loading a file that does not exist raises nothing and leaves the node unchanged.
  untouched->LoadFromFile(dir.filePath("missing.json"));
  EXPECT_EQ(untouched->Text(), "5");
}

// Bytes that are no UTF-8 read as U+FFFD, one per invalid sequence: a sequence cut off by the end of the bytes
// or by a byte that cannot continue it is one character, so a text made only of a cut-off sequence is no value.
TEST(JSON, CutOffUtf8SequencesReadAsOneReplacementCharacter) {
  struct Case {
    QByteArray bytes;
    QString value;  // the parsed string, or the message of the failed parse
  };
  const Case cases[] = {
      {"\xE2\x82", "Parse failed"},
      {"\xF0\x9F\x98", "Parse failed"},
      {"\xC3", "Parse failed"},
      {" \xE2\x82", "Parse failed"},
      {"\"\xE2\x82", "Parse failed"},
      {"\"a\xE2\x82\"", QStringLiteral("a\uFFFD")},
      {"\"\xE2\x82" "b\"", QStringLiteral("\uFFFDb")},
      {"\"\xF0\x9F\x98\xE2\x82\xAC\"", QStringLiteral("\uFFFD\u20AC")},
      {"\"\xF0\x9F\x98\x80\"", QStringLiteral("\U0001F600")},
      {"\"\xED\xA0\x80\"", QStringLiteral("\uFFFD\uFFFD\uFFFD")},  // a surrogate: no sequence at all
      {"\"\xC0\xAF\"", QStringLiteral("\uFFFD\uFFFD")},            // an overlong "/"
      {"\"\xEF\xBF\xBD\"", QStringLiteral("\uFFFD")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.toHex(' ').toStdString());
    auto js = TJSON::CreateAsInteger(5);
    // Each case starts from an integer node, so IsNull shows whether a failed parse cleared it.
    const QString error = ErrorOf([&] { js->SetTextUtf8(c.bytes); });
    if (c.value == "Parse failed") {
      EXPECT_EQ(error, c.value);
      EXPECT_TRUE(js->IsNull());
    } else {
      EXPECT_EQ(error, "");
      EXPECT_EQ(js->AsString(), c.value);
    }
  }
  // After the value a cut-off sequence is text that is ignored, as any other.
  auto number = TJSON::Create();
  // The value 12 is complete before the cut-off bytes, so they are ignored like any trailing text.
  number->SetTextUtf8("12\xE2\x82");
  EXPECT_EQ(number->AsInteger(), 12);

  QTemporaryDir dir;
  QFile file(dir.filePath("cut.json"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("\xE2\x82");
  file.close();
  // Loading from a file goes through the same UTF-8 decoding, so the same cut-off bytes fail there
  // too.
  EXPECT_EQ(ErrorOf([&] { TJSON::CreateFromFile(file.fileName()); }), "Parse failed");
}

// Fixtures in the manner of the JSON test suites: y_ files are JSON and are read with their values, n_ files are
// not JSON and are refused unless the table shows the lenient grammar reading them, i_ files may go either way
// but must not bring the reader down.
TEST(JSON, FixtureFiles) {
  // The expected compact text of each file that must load, including the n_ files the lenient
  // grammar accepts.
  const std::map<QString, QString> accepted = {
      {"y_array_empty.json", "[]"},
      {"y_array_of_every_kind.json", R"([1,"a",null,true,false,[],{}])"},
      {"y_object_basic.json", R"({"a": 1,"b": [true,null]})"},
      {"y_object_empty.json", "{}"},
      {"y_object_nested.json", R"({"outer": {"inner": {"deep": [1,{"x": "y"}]}}})"},
      {"y_object_non_ascii_name.json", QStringLiteral("{\"n\u00e9v\": \"\u00e9rt\u00e9k\"}")},
      {"y_string_escapes.json", R"(["\"\\/\b\f\n\r\t"])"},
      {"y_string_unicode_escapes.json", QStringLiteral("[\"A\u00e9\u20ac\"]")},
      {"y_string_surrogate_pair.json", QStringLiteral("[\"\U0001F600\"]")},
      {"y_string_raw_utf8.json", QStringLiteral("[\"Gr\u00fc\u00dfe \u65e5\u672c \U0001F600\"]")},
      {"y_string_escaped_controls.json", R"(["\u0001\u001F"])"},
      {"y_string_empty.json", R"([""])"},
      {"y_number_integers.json", "[0,-0,123,-456]"},
      {"y_number_fractions_exponents.json", "[1.5,-0.25,1e10,2E-3,6.02e+23]"},
      {"y_number_beyond_64_bits.json", "[123456789012345678901234567890]"},
      {"y_structure_whitespace.json", "[1,2]"},
      {"y_structure_lonely_string.json", R"("abc")"},
      {"y_structure_lonely_integer.json", "42"},
      {"y_structure_lonely_null.json", "null"},
      // Not JSON, but the grammar reads them so.
      {"n_array_trailing_comma.json", "[1]"},
      {"n_array_missing_comma.json", "[1,2]"},
      {"n_object_trailing_comma.json", R"({"a": 1})"},
      {"n_object_missing_comma.json", R"({"a": 1,"b": 2})"},
      {"n_number_leading_zero.json", "[012]"},
      {"n_number_plus_sign.json", "[+1]"},
      {"n_string_raw_tab.json", R"(["a\tb"])"},
      {"n_string_unknown_escape.json", R"(["ab"])"},
      {"n_string_short_u_escape.json", R"(["A"])"},
      {"n_structure_trailing_garbage.json", "[1]"},
      {"n_structure_two_values.json", "{}"},
      {"n_structure_empty.json", "null"},  // an empty text leaves the node as it was
  };
  const QDir dir(TestDataPath("cloud/json"));
  int seen = 0;
  for (const QString& name : dir.entryList({"*.json"}, QDir::Files, QDir::Name)) {
    ++seen;
    auto js = TJSON::Create();
    QString error;
    // Errors are caught here instead of through ErrorOf, so that i_ files that fail still count as
    // handled.
    try {
      js->LoadFromFile(dir.filePath(name));
    } catch (const Exception& e) {
      error = e.Message();
    }
    const auto expected = accepted.find(name);
    // A y_ file missing from the table stops the test through ASSERT_NE. An n_ file found in the
    // table is held to its listed text, like a y_ file.
    if (name.startsWith("y_") || expected != accepted.end()) {
      ASSERT_NE(expected, accepted.end()) << name.toStdString() << " has no value in the table";
      EXPECT_EQ(error, "") << name.toStdString();
      EXPECT_EQ(js->Text(), expected->second) << name.toStdString();
    } else if (name.startsWith("n_")) {
      EXPECT_NE(error, "") << name.toStdString() << " was accepted as " << js->Text().toStdString();
      EXPECT_TRUE(js->IsNull()) << name.toStdString();
    }
  }
  // Guards against a missing or empty fixture folder letting the loop pass without checking
  // anything.
  EXPECT_GT(seen, 0);
}
