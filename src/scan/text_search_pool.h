// The message texts of one scan searched ahead of the walk, on a few worker
// threads. The walk stays the only one that decides, holds, reports, creates
// or fails: a worker only opens, reads and searches a text that the walk
// will ask for, and its answer is used only when the walk, doing the same,
// would have read the same bytes without a failure (the file was there
// under the name the walk first opens, could be opened for writing as the
// walk opens it, and was read whole). Everything else (a missing text, a
// refusal, a failed or short read, a record that changed under the plan) is
// left to the walk, which then searches the text itself in its turn, so the
// console, the files and every error are those of a walk without workers,
// whatever the timing. (A text the host rewrites during the run is read as
// it stood when a worker read it, a moment before the walk reached it: the
// answer of a walk without workers that reached it a moment sooner.)
// Covered by text_search_pool_test.cc and the
// whole-run tests run with the pool forced on (TARVEX_TEST_THREADS).
#ifndef TARVEX_SCAN_TEXT_SEARCH_POOL_H_
#define TARVEX_SCAN_TEXT_SEARCH_POOL_H_

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "files/files.h"
#include "match/compiled_selection.h"
#include "match/text_search.h"
#include "scan/message_text.h"
#include "scan/scan_loop.h"

namespace tarvex {

// Worker threads for `requested`: 0 chooses as many as the machine has
// processors, at most kMostSearchThreads, but no more than one for every
// kTextsPerThread texts and none below two (so none for a few hundred
// texts); 1 is none (the walk searches every text); more is that many, at
// most kMostSearchThreads, whatever the number of texts. Never more threads
// than texts.
inline constexpr int kMostSearchThreads = 16;
inline constexpr size_t kTextsPerThread = 256;
int SearchThreadsFor(int requested, size_t texts, unsigned processors);

class TextSearchPool {
 public:
  // The plan tests senders with `selection` (the walk's: that test leaves
  // its title state alone); each worker searches with a searcher of its own
  // over `words`, the walk's automaton of `input.words`; `requested` as
  // above.
  TextSearchPool(Files& files, const ScanInput& input, CompiledSelection& selection,
                 std::shared_ptr<const WordAutomaton> words, int requested);
  ~TextSearchPool();  // stops the workers and waits for them
  TextSearchPool(const TextSearchPool&) = delete;
  TextSearchPool& operator=(const TextSearchPool&) = delete;

  // The answer for the text of message `number`, the walk being at record
  // `r`, when a worker has searched it; nullopt when the walk is to search
  // it itself. The first call plans the walk from record r down and starts
  // the workers; the walk asks for the texts in its order.
  std::optional<TextSearchAnswer> Take(uint64_t r, uint16_t number);

  int threads() const { return static_cast<int>(workers_.size()); }

 private:
  enum class Outcome : uint8_t { kSearched, kLeftToTheWalk };
  struct Slot {
    std::string path;  // actual, as the walk would first open it
    Outcome outcome = Outcome::kLeftToTheWalk;
    TextSearchAnswer answer;
    std::atomic<size_t> done{0};  // the plan entry + 1 whose answer is here
  };

  void Start(uint64_t r, uint16_t number);
  // Plans the next block of records; false when the plan is complete.
  bool PlanMore();
  void NameAhead();
  void Work(FileSystem& fs, WordSearcher& searcher);
  Outcome Search(FileSystem& fs, const std::string& path, WordSearcher& searcher, std::vector<char>& buffer,
                 TextSearchAnswer* answer);

  Files& files_;
  const ScanInput& input_;
  CompiledSelection& selection_;
  const std::shared_ptr<const WordAutomaton> words_;
  const int requested_;
  bool started_ = false;

  // The plan, known to the walk alone: message numbers in the walk's order,
  // read from the index as the walk goes.
  std::vector<uint16_t> plan_;
  std::unique_ptr<FileHandle> plan_index_;  // until the plan is complete
  uint64_t plan_next_ = 0;                  // the next record to plan
  std::vector<char> plan_block_;
  size_t taken_ = 0;            // plan entries the walk has passed
  std::vector<Slot> slots_;     // entry k in slot k % size
  std::string formed_;          // a text's path as formed, its storage reused
  std::atomic<size_t> named_{0};  // entries below it have their path
  std::atomic<size_t> next_{0};   // the next entry a worker takes
  std::atomic<size_t> total_{SIZE_MAX};  // the plan's entries, once complete
  std::atomic<bool> stop_{false};
  // Waiting, on either side, is rare (the workers run ahead; the walk
  // names paths half a window at a time): each side tells the other that it
  // waits, so that the one who is not waiting never locks or wakes anyone.
  std::mutex mutex_;
  std::condition_variable named_cv_;  // workers wait for paths
  std::condition_variable done_cv_;   // the walk waits for an answer
  std::atomic<int> workers_waiting_{0};
  std::atomic<bool> walk_waiting_{false};
  std::vector<std::unique_ptr<FileSystem>> file_systems_;
  std::vector<WordSearcher> searchers_;
  std::vector<std::thread> workers_;
};

}  // namespace tarvex

#endif  // TARVEX_SCAN_TEXT_SEARCH_POOL_H_
