/*
 * Splits and joins paths as text, without touching the file system.
 */
#include "platform/path.h"

namespace tarvex {

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {};
  // Cutting at the slash would leave "", the result for a bare name.
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

void JoinPathInto(const std::string& dir, std::string_view name, std::string* out) {
  out->assign(dir);
  // A slash after an empty `dir` would make the name absolute.
  if (!out->empty() && out->back() != '/') out->push_back('/');
  out->append(name);
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  std::string path;
  JoinPathInto(dir, name, &path);
  return path;
}

}  // namespace tarvex
