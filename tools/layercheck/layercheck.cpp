// Checks the include lines of the product code against the layers of the project.
//   layercheck <source root> <layers file>
// Prints one line per include that reaches a unit on the same or a higher layer (or a
// folder that is not product code), and one per product file outside every listed folder.
// Exit code 0 when there is none, 1 when there are, 2 when the input cannot be read.
#include <fnmatch.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Entry {
  std::string pattern;  // "records", "decoders/*", "writers/*/*Exports.h"
  int layer = 0;
};

struct Unit {
  std::string name;  // "records/link", "decoders/nr58", "writers/pdf/PagrixExports.h"
  int layer = 0;
  int rank = 0;      // how specific the entry was
};

struct Map {
  std::vector<Entry> entries;
  std::vector<std::string> outside;
};

std::optional<Map> ReadMap(const fs::path& file) {
  std::ifstream in(file);
  if (!in) return std::nullopt;
  Map map;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string first;
    if (!(words >> first) || first[0] == '#') continue;
    if (first == "outside") {
      for (std::string w; words >> w;) map.outside.push_back(w);
      continue;
    }
    Entry e;
    e.pattern = first;
    if (!(words >> e.layer)) return std::nullopt;
    map.entries.push_back(e);
  }
  return map;
}

bool IsFilePattern(const std::string& pattern) {
  const auto slash = pattern.rfind('/');
  return pattern.find('.', slash == std::string::npos ? 0 : slash) != std::string::npos;
}

// The unit of a path relative to the root, or nothing when no entry covers it.
std::optional<Unit> UnitOf(const Map& map, const std::string& path) {
  std::optional<Unit> best;
  for (const Entry& e : map.entries) {
    Unit u;
    u.layer = e.layer;
    if (IsFilePattern(e.pattern)) {
      if (fnmatch(e.pattern.c_str(), path.c_str(), FNM_PATHNAME) != 0) continue;
      u.name = path;
      u.rank = 1 << 20;
    } else if (e.pattern.size() > 2 && e.pattern.ends_with("/*")) {
      const std::string parent = e.pattern.substr(0, e.pattern.size() - 1);  // "decoders/"
      if (!path.starts_with(parent)) continue;
      const auto end = path.find('/', parent.size());
      if (end == std::string::npos) continue;  // a file of the parent folder itself
      u.name = path.substr(0, end);
      u.rank = static_cast<int>(u.name.size()) * 2;
    } else {
      if (!path.starts_with(e.pattern + "/")) continue;
      u.name = e.pattern;
      u.rank = static_cast<int>(u.name.size()) * 2 + 1;  // a literal folder beats a wildcard
    }
    if (!best || u.rank > best->rank) best = u;
  }
  return best;
}

bool IsOutside(const Map& map, const std::string& path) {
  const std::string top = path.substr(0, path.find('/'));
  return std::find(map.outside.begin(), map.outside.end(), top) != map.outside.end();
}

bool IsTestPath(const std::string& path) {
  return path.starts_with("tests/") || path.find("/tests/") != std::string::npos;
}

bool IsSource(const fs::path& p) {
  const auto ext = p.extension().string();
  return ext == ".cpp" || ext == ".h" || ext == ".c" || ext == ".hpp";
}

// The quoted include paths of a file with their line numbers.
std::vector<std::pair<int, std::string>> QuotedIncludes(const fs::path& file) {
  std::vector<std::pair<int, std::string>> out;
  std::ifstream in(file);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    std::size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#') continue;
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line.compare(i, 7, "include") != 0) continue;
    const auto open = line.find('"', i + 7);
    if (open == std::string::npos) continue;  // <system> header
    const auto close = line.find('"', open + 1);
    if (close == std::string::npos) continue;
    out.emplace_back(number, line.substr(open + 1, close - open - 1));
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: layercheck <source root> <layers file>\n";
    return 2;
  }
  const fs::path root = argv[1];
  const auto map = ReadMap(argv[2]);
  if (!map || !fs::is_directory(root)) {
    std::cerr << "layercheck: cannot read " << (map ? argv[1] : argv[2]) << "\n";
    return 2;
  }

  std::vector<std::string> files;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string rel = fs::relative(it->path(), root).generic_string();
    if (it->is_directory() && (IsOutside(*map, rel) || it->path().filename() == "tests")) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file() && IsSource(it->path()) && !IsTestPath(rel)) files.push_back(rel);
  }
  std::sort(files.begin(), files.end());

  int faults = 0;
  for (const std::string& file : files) {
    const auto unit = UnitOf(*map, file);
    if (!unit) {
      std::cout << file << ": lies in no folder of the layer map\n";
      ++faults;
      continue;
    }
    for (const auto& [line, included] : QuotedIncludes(root / file)) {
      const std::string where = file + ":" + std::to_string(line) + ": ";
      if (included.find('/') == std::string::npos || included.starts_with(".")) {
        std::cout << where << "includes \"" << included
                  << "\" not by its path from the project root\n";
        ++faults;
        continue;
      }
      const auto target = UnitOf(*map, included);
      if (!target) {
        std::cout << where << "includes " << included << ", which is not product code\n";
        ++faults;
        continue;
      }
      if (target->name == unit->name || target->layer < unit->layer) continue;
      std::cout << where << "includes " << included << " (" << target->name << ", layer "
                << target->layer << ") from " << unit->name << " (layer " << unit->layer
                << ")\n";
      ++faults;
    }
  }
  if (faults) std::cout << faults << " include(s) break the layers\n";
  return faults ? 1 : 0;
}
