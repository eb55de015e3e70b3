// The message texts of one scan searched ahead of the walk, on a few worker
// threads, so that the walk's own thread touches no text. The walk stays the
// only one that decides, holds, reports, creates or fails. The workers plan
// which texts the walk will ask for (the walk's tests before the search
// blocks, made on the records as they are now), 32 texts at a time; find each
// text under the name the walk's resolution gives it (as written, else in
// lower case, else the first of its letter-case variants in byte order);
// open it as the walk first opens it, for reading and writing; read and
// search it. They hand back, 32 texts at a time:
//  - the answer, for a text read whole;
//  - "missing", for a text missing under every letter case of its name: the
//    walk creates it, in its turn, where it would have created it itself;
//  - nothing, for everything else (a refusal, a failed or short read, a name
//    with too many letter-case variants to try, a record that changed
//    under the plan): the walk then opens and searches the text itself, so
//    the console, the files and every error are those of a walk without
//    workers, whatever the timing.
// (A text the host changes during the run is found as it stood when a
// worker looked, a moment before the walk reached it: what a walk without
// workers would have found reaching it a moment sooner.)
// Covered by text_search_pool_test.cc and the whole-run tests run with the
// pool forced on (TARVEX_TEST_THREADS).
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
#include "files/name_table.h"
#include "match/compiled_selection.h"
#include "match/text_search.h"
#include "scan/message_text.h"
#include "scan/scan_loop.h"

namespace tarvex {

// Worker threads for `requested`: 0 chooses as many as there are
// processors the program may run on (UsableProcessors), at most
// kMostChosenThreads, but no more than one for every kTextsPerThread texts
// and none below two (so none for a few hundred texts); 1 is none (the walk
// searches every text); more is that many, at most kMostSearchThreads,
// whatever the number of texts. Never more threads than texts, nor than
// the free `descriptors` (FreeDescriptors) allow once kWalkDescriptors are
// left to the walk: the workers never take the files the walk opens, so a
// low limit (ulimit -n 16) gives the run of one thread.
inline constexpr int kMostSearchThreads = 16;
inline constexpr int kMostChosenThreads = 10;
inline constexpr size_t kTextsPerThread = 256;
// The walk's own files at once, with room: the run's directory lock, the
// directories it opens files in, the index, a text, HOLD.OUT, a
// configuration file and a temporary with its directory.
inline constexpr size_t kWalkDescriptors = 16;
int SearchThreadsFor(int requested, size_t texts, unsigned processors, size_t descriptors);

class TextSearchPool {
 public:
  // Each worker searches with a searcher of its own over `words`, the walk's
  // automaton of `input.words`; `requested` as above.
  TextSearchPool(Files& files, const ScanInput& input, std::shared_ptr<const WordAutomaton> words, int requested);
  ~TextSearchPool();  // stops the workers and waits for them
  TextSearchPool(const TextSearchPool&) = delete;
  TextSearchPool& operator=(const TextSearchPool&) = delete;

  // Plans the walk from record `r` (message `number`) down and starts the
  // workers, the first time it is called; true when workers search the
  // texts (the walk then looks for no text itself but those left to it).
  bool Start(uint64_t r, uint16_t number);

  // The answer for the text of message `number`, the walk being at record
  // `r`, when a worker has searched it; else nullopt, with `*missing_at` the
  // path to create the text under when a worker found it missing (see
  // Files::OpenForAppendAndRead), or empty when the walk is to find it
  // itself. Starts the pool when Start has not; the walk asks for the texts
  // in its order.
  std::optional<TextSearchAnswer> Take(uint64_t r, uint16_t number, std::string* missing_at);

  int threads() const { return static_cast<int>(workers_.size()); }

 private:
  enum class Outcome : uint8_t { kSearched, kMissing, kLeftToTheWalk };
  struct Entry {
    uint64_t record = 0;
    uint16_t number = 0;
    Outcome outcome = Outcome::kLeftToTheWalk;
    TextSearchAnswer answer;
  };
  // A set of planned texts: the entries of a run of the plan, made by one
  // worker and handed to the walk whole.
  struct PlannedTexts {
    std::vector<Entry> entries;
    std::atomic<bool> ready{false};
  };
  struct Worker {
    Worker(std::unique_ptr<FileSystem> own, std::shared_ptr<const WordAutomaton> words)
        : fs(std::move(own)), searcher(std::move(words)) {}
    std::unique_ptr<FileSystem> fs;
    WordSearcher searcher;
    std::vector<char> buffer;
    std::string name;  // of the text in hand, and paths of it: their storage reused
    std::string path;
    std::string variant;
    size_t near = NameTable::kNoHint;  // in the listing
  };

  // Under mutex_: the next entries of the plan into `entries`, none once the
  // plan is complete.
  void PlanTexts(std::vector<Entry>* entries);
  bool PlanNext(Entry* entry);
  void CompletePlan();
  void Work(Worker& worker);
  Outcome Search(Worker& worker, uint16_t number, TextSearchAnswer* answer);
  int OpenText(Worker& worker, std::unique_ptr<FileHandle>* handle);
  void ListDirectoryBeside();
  void ListDirectory(FileSystem& fs);
  // On the walk's thread: the set of planned texts the walk is in, once it
  // is ready; nullptr when the plan has no more.
  PlannedTexts* CurrentPlanned();
  void ReleasePlanned();
  void WakeWorkers(bool all);

  Files& files_;
  const ScanInput& input_;
  const std::shared_ptr<const WordAutomaton> words_;
  const int requested_;
  bool started_ = false;

  // Where the texts are: their directory as found, and what their names
  // begin with before "BB" (the part of MSG_DIR after its last separator,
  // mostly nothing).
  std::string directory_;
  std::string name_prefix_;
  // Set once a name has been found in lower case: names are then looked at
  // as written before they are opened, rather than opened as written.
  std::atomic<bool> names_in_lower_case_{false};
  // The directory's names, listed once beside the workers when the first of
  // them finds a name in another letter case than formed and more texts are
  // to come than its tries would pay for (the resolver's cost model); read
  // by all, never changed, once made.
  size_t texts_to_come_ = 0;
  std::unique_ptr<FileSystem> lister_fs_;
  std::atomic<bool> listing_begun_{false};
  std::thread lister_;
  std::unique_ptr<const NameTable> listing_;
  std::atomic<const NameTable*> names_{nullptr};

  // The plan, made by one worker at a time under mutex_: read from the index
  // a block of records at a time, from where the walk stood at its start.
  std::optional<CompiledSelection> plan_selection_;  // its own: the walk's is the walk's
  std::unique_ptr<FileHandle> plan_index_;  // until the plan is complete
  uint64_t plan_next_ = 0;                  // the next record to plan
  uint64_t plan_block_first_ = 0;           // the block holds records from here to plan_next_
  std::vector<char> plan_block_;
  bool plan_complete_ = false;

  // Set k of planned texts lives in ring_[k % ring_.size()].
  std::vector<PlannedTexts> ring_;
  std::atomic<size_t> made_{0};          // sets of planned texts made
  std::atomic<size_t> consumed_{0};      // sets the walk is done with
  std::atomic<size_t> total_{SIZE_MAX};  // sets of the plan, once complete
  std::atomic<bool> stop_{false};
  // The walk's place, its own.
  size_t taken_ = 0;  // in the set consumed_ names

  // Waiting, on either side, is rare: each side tells the other that it
  // waits, so that the one who is not waiting never locks or wakes anyone.
  // Workers that have run a whole ring ahead of the walk are woken one at a
  // time once half the ring is free again, each waking the next while there
  // is room; the walk is woken by the worker whose set it waits for.
  std::mutex mutex_;
  std::condition_variable room_cv_;  // workers wait for room in the ring
  std::condition_variable ready_cv_;  // the walk waits for a set
  std::atomic<int> workers_waiting_{0};
  std::atomic<bool> walk_waiting_{false};
  std::vector<Worker> worker_states_;
  std::vector<std::thread> workers_;
};

}  // namespace tarvex

#endif  // TARVEX_SCAN_TEXT_SEARCH_POOL_H_
