// Files that are not regular ones, made in a test's scratch directory for
// the tests of "only a regular file is written or replaced": a FIFO, a
// socket, and a character device node of the directory's own (the null
// device's numbers; making one needs root), never a link to one of the
// system's. No test framework.
#ifndef TARVEX_TESTING_NON_REGULAR_FILE_H_
#define TARVEX_TESTING_NON_REGULAR_FILE_H_

#include <filesystem>
#include <string>
#include <vector>

namespace tarvex {

struct NonRegularFileCase {
  const char* name;
  std::filesystem::file_type type;
  bool through_link;  // the name a link to the node, made elsewhere
};

// Each kind in the file's place and at the end of a link to it; the device
// rows last, so that a test without root may skip from the first of them.
const std::vector<NonRegularFileCase>& NonRegularFileCases();

// Makes a node of `type` (fifo, socket or character) at `path`; false when
// it cannot be made.
bool MakeNonRegularFile(const std::string& path, std::filesystem::file_type type);

}  // namespace tarvex

#endif  // TARVEX_TESTING_NON_REGULAR_FILE_H_
