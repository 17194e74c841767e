// The layering check: every `#include "folder/..."` of a source file in one top-level folder of the tree that names
// another top-level folder is an edge from -> to, which must stand in the list of allowed edges. Prints each edge
// that does not, with its file and line, and fails.
//
// Usage: quillon_check_layering <tree> <edges file>
// The edges file holds one "from -> to" a line ("*" as to: any folder); "#" starts a comment.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <set>
#include <string>
#include <utility>

namespace fs = std::filesystem;

namespace {

using Edge = std::pair<std::string, std::string>;

std::set<Edge> ReadEdges(const fs::path& file) {
  std::set<Edge> edges;
  std::ifstream in(file);
  const std::regex line(R"(^\s*([a-z]+)\s*->\s*([a-z]+|\*)\s*(#.*)?$)");
  std::string text;
  std::smatch m;
  while (std::getline(in, text))
    if (std::regex_match(text, m, line))
      edges.insert({m[1], m[2]});
  return edges;
}

bool IsSource(const fs::path& p) {
  const std::string ext = p.extension().string();
  return ext == ".cpp" || ext == ".h";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: quillon_check_layering <tree> <edges file>\n";
    return 2;
  }
  const fs::path root = argv[1];
  const std::set<Edge> allowed = ReadEdges(argv[2]);
  if (allowed.empty()) {
    std::cerr << argv[2] << ": no edges\n";
    return 2;
  }
  std::set<std::string> folders;
  for (const fs::directory_entry& entry : fs::directory_iterator(root))
    if (entry.is_directory() && entry.path().filename().string()[0] != '.' &&
        entry.path().filename().string().rfind("build", 0) != 0)
      folders.insert(entry.path().filename().string());

  const std::regex include(R"(^\s*#\s*include\s*"([a-z]+)/)");
  int faults = 0;
  for (const std::string& from : folders) {
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / from)) {
      if (!entry.is_regular_file() || !IsSource(entry.path()))
        continue;
      std::ifstream in(entry.path());
      std::string text;
      std::smatch m;
      for (int number = 1; std::getline(in, text); ++number) {
        if (!std::regex_search(text, m, include))
          continue;
        const std::string to = m[1];
        if (to == from || !folders.count(to) || allowed.count({from, to}) || allowed.count({from, "*"}))
          continue;
        std::cout << fs::relative(entry.path(), root).generic_string() << ':' << number << ": " << from << " -> "
                  << to << " is not an allowed edge\n";
        ++faults;
      }
    }
  }
  if (faults)
    std::cout << faults << " include(s) outside the allowed edges of " << argv[2] << '\n';
  return faults ? 1 : 0;
}
