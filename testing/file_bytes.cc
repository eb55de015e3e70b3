/*
 * Reads and writes whole files in binary, and restores owner permissions throughout a directory
 * tree so that it can be deleted.
 */
#include "testing/file_bytes.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace tarvex {

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteWhole(const std::string& path, std::string_view bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void OpenUpTree(const std::string& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
  // Each directory gets its permissions before increment descends into it; an iteration error ends
  // the walk.
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    // permissions() follows links, so without this skip the target's mode would change.
    if (it->is_symlink(ec)) continue;
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
}

void RemoveTree(const std::string& dir) {
  OpenUpTree(dir);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace tarvex
