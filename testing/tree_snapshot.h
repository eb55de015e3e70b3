// A directory tree as one value, for tests that a mode leaves the host's
// files alone: every entry's relative name, type, permission bits and
// modification time (a symbolic link's target), and every file's bytes. Two snapshots compare equal
// only when nothing was written, created, deleted, renamed, truncated or
// rewritten with the same bytes, and no directory gained or lost an entry.
#ifndef TARVEX_TESTING_TREE_SNAPSHOT_H_
#define TARVEX_TESTING_TREE_SNAPSHOT_H_

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace tarvex {

inline std::map<std::string, std::string> TreeSnapshot(const std::string& root) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> tree;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
    const fs::file_status st = e.symlink_status();
    std::ostringstream value;
    value << static_cast<int>(st.type()) << " " << static_cast<int>(st.permissions()) << " ";
    // A symbolic link is its target, which need not exist.
    if (fs::is_symlink(st)) {
      value << fs::read_symlink(e.path()).string();
    } else {
      value << e.last_write_time().time_since_epoch().count();
    }
    if (fs::is_regular_file(st)) {
      std::ifstream in(e.path(), std::ios::binary);
      value << " " << in.rdbuf();
    }
    tree[fs::relative(e.path(), root).string()] = value.str();
  }
  tree["."] = std::to_string(fs::last_write_time(root).time_since_epoch().count());
  return tree;
}

}  // namespace tarvex

#endif  // TARVEX_TESTING_TREE_SNAPSHOT_H_
