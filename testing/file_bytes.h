// A whole file's bytes read and written in one call, for tests and fuzz
// targets that lay out files and compare them afterwards. No test framework.
#ifndef TARVEX_TESTING_FILE_BYTES_H_
#define TARVEX_TESTING_FILE_BYTES_H_

#include <string>
#include <string_view>

namespace tarvex {

// Empty when the file cannot be read.
std::string ReadWhole(const std::string& path);
// Creates the parent directories, then the file anew.
void WriteWhole(const std::string& path, std::string_view bytes);

}  // namespace tarvex

#endif  // TARVEX_TESTING_FILE_BYTES_H_
