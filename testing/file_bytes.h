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

// Removes the directory `dir` and everything in it, first giving its owner
// every permission on the directories and files within, which tests may
// leave without them. A symbolic link is removed, never followed: what it
// leads to (the machine's null device, a file of another test) stays as it
// is. Never fails.
void RemoveTree(const std::string& dir);
// The permissions only, for a tree that is to be laid afresh.
void OpenUpTree(const std::string& dir);

}  // namespace tarvex

#endif  // TARVEX_TESTING_FILE_BYTES_H_
