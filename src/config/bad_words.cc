/*
 * Loads the bad-word list over a single channel, stripping the marks from each item as it is read.
 */
#include "config/bad_words.h"

namespace tarvex {

std::string RemoveMarks(std::string entry) {
  // A lone "%" is used up here, so the next line must test for emptiness again.
  if (!entry.empty() && entry.back() == '%') entry.pop_back();
  if (!entry.empty() && entry.front() == '%') entry.erase(0, 1);
  return entry;
}

std::vector<std::string> LoadBadWordList(Files& files, const std::string& program_directory) {
  const std::string path = program_directory + "BADWORD.LST";
  // Appending creates a missing file but keeps existing content.
  files.OpenForAppending(kMainChannel, path);
  files.Close(kMainChannel);
  TextReader& reader = files.OpenForReading(kMainChannel, path);
  std::vector<std::string> words;
  while (!reader.AtEnd() && words.size() < kMaxBadWords) {
    words.push_back(RemoveMarks(reader.ReadItem()));
  }
  files.CloseAll();
  return words;
}

}  // namespace tarvex
