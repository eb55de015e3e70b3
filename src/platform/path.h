// Joining and splitting the paths the program forms: "/" between
// components, no separator doubled.
#ifndef TARVEX_PLATFORM_PATH_H_
#define TARVEX_PLATFORM_PATH_H_

#include <string>
#include <string_view>

namespace tarvex {

// "a/b/c" -> "a/b", "c" -> "", "/c" -> "/".
std::string DirectoryOf(const std::string& path);
std::string JoinPath(const std::string& dir, const std::string& name);
// The same into `*out`, whose storage is reused.
void JoinPathInto(const std::string& dir, std::string_view name, std::string* out);

}  // namespace tarvex

#endif  // TARVEX_PLATFORM_PATH_H_
