// A file held in memory, for the readers' tests and the fuzz targets: reads
// can be held to pieces of a chosen size, so that every buffer boundary of a
// reader is met.
#ifndef TARVEX_TESTING_STRING_FILE_H_
#define TARVEX_TESTING_STRING_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace tarvex {

class StringFile : public FileHandle {
 public:
  // Reads return at most `piece` bytes (0: all that is asked for).
  explicit StringFile(std::string bytes, size_t piece = 0) : bytes_(std::move(bytes)), piece_(piece) {}
  int64_t ReadAt(uint64_t offset, char* buf, size_t size) override;
  int64_t WriteAt(uint64_t offset, const char* buf, size_t size) override;
  int64_t Size() override { return static_cast<int64_t>(bytes_.size()); }
  int Sync() override { return 0; }
  int SetMode(uint32_t) override { return 0; }
  int Mode(uint32_t* out) override {
    *out = 0644;
    return 0;
  }
  int SetOwner(uint32_t, uint32_t) override { return 0; }
  int Identity(FileIdentity* out) override {
    *out = {};
    return 0;
  }
  bool IsRegular() override { return true; }
  int Close() override { return 0; }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
  size_t piece_;
};

}  // namespace tarvex

#endif  // TARVEX_TESTING_STRING_FILE_H_
