#pragma once

// The rows of a table of cases as tests of their own (the values of a parameterized test), so that a row that cannot
// run here skips with its reason while the others run: each test is named after what its row is.

#include <cctype>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

// What a row is, as the name of its test: its words, each begun with a capital letter, and nothing else ("another
// user's file, read-only" is "AnotherUsersFileReadOnly").
inline std::string RowName(const std::string& what) {
  std::string name;
  bool wordStarts = true;
  for (const char c : what) {
    const auto letter = static_cast<unsigned char>(c);
    if (std::isalnum(letter)) {
      name += wordStarts ? char(std::toupper(letter)) : c;
      wordStarts = false;
    } else if (c != '\'') {
      wordStarts = true;
    }
  }
  return name;
}

// Names the tests of rows that say what they are in their member what.
struct TRowNames {
  template <class Row>
  std::string operator()(const ::testing::TestParamInfo<Row>& info) const {
    return RowName(info.param.what);
  }
};

namespace {

// Prints a row as what it is, in the messages of its test. In the unnamed namespace of the file that includes it, as
// that file's rows are, so that the printer of the test framework finds it by the row's namespace.
template <class Row>
  requires requires(const Row& row, std::ostream& os) { os << row.what; }
void PrintTo(const Row& row, std::ostream* os) {
  *os << row.what;
}

}  // namespace
