/*
 * Ends the process with a message when a checked property fails, and gives the targets one scratch
 * directory, made on first use, whose path stays in one global for later calls and the exit
 * handler.
 */
#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace tarvex::fuzz {

void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "property failed: %s\n", what);
  std::abort();
}

namespace {

std::string* scratch = nullptr;

void RemoveScratch() {
  if (scratch == nullptr) return;
  std::error_code ec;
  std::filesystem::remove_all(*scratch, ec);
}

}  // namespace

const std::string& FreshScratchDir() {
  if (scratch == nullptr) {
    const std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = base + "/tarvex-fuzz-XXXXXX";
    Check(mkdtemp(pattern.data()) != nullptr, "mkdtemp");
    scratch = new std::string(pattern);
    std::atexit(RemoveScratch);
  }
  std::error_code ec;
  // The entries go but the directory stays, so the path returned earlier remains usable.
  for (const auto& entry : std::filesystem::directory_iterator(*scratch, ec)) {
    std::filesystem::remove_all(entry.path(), ec);
  }
  return *scratch;
}

}  // namespace tarvex::fuzz
