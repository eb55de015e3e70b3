/*
 * Moves whole files between disk and memory through standard streams, in binary mode so that no
 * byte is translated.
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
  // trunc drops the old content, so no longer tail survives.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace tarvex
