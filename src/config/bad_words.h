// The bad-word list BADWORD.LST in the program directory: up to 50 entries
// read as comma-separated items, one "%" mark removed from each end (the end
// first), empty entries kept in their place. Covered by bad_words_test.cc.
#ifndef TARVEX_CONFIG_BAD_WORDS_H_
#define TARVEX_CONFIG_BAD_WORDS_H_

#include <string>
#include <vector>

#include "files/files.h"

namespace tarvex {

constexpr size_t kMaxBadWords = 50;

// The entry without its marks.
std::string RemoveMarks(std::string entry);

// Creates the file empty when it is missing, reads it and closes every file.
std::vector<std::string> LoadBadWordList(Files& files, const std::string& program_directory);

}  // namespace tarvex

#endif  // TARVEX_CONFIG_BAD_WORDS_H_
