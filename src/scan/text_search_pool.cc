#include "scan/text_search_pool.h"

#include <algorithm>
#include <system_error>

#include "index/index_record.h"
#include "scan/message_decision.h"

namespace tarvex {
namespace {

// Entries a worker may run ahead of the walk, per worker: enough that none
// waits for the walk to name the next texts, few enough that the names in
// flight stay a few tens of kilobytes.
constexpr size_t kEntriesAheadPerThread = 32;
// A worker reads a text in pieces of this size: most texts are of one or
// two kilobytes, and sixteen workers with the walk's 64 KiB each would take
// a good part of the memory the program may use.
constexpr size_t kWorkerPieceSize = 8 * 1024;
// Records the plan reads at a time (about 64 KiB).
constexpr uint64_t kPlanBlockRecords = 240;

}  // namespace

int SearchThreadsFor(int requested, size_t texts, unsigned processors) {
  int threads = 0;
  if (requested == 0) {
    // Measured on a steady run (about 100 new texts of 65,535): fifteen
    // threads cost 3 to 5 ms more than the 5 ms the run takes without them;
    // a thread pays for its start when it has a few hundred texts to search.
    const size_t by_texts = texts / kTextsPerThread;
    threads = static_cast<int>(std::min<size_t>({processors, size_t{kMostSearchThreads}, by_texts}));
    if (threads < 2) return 0;
  } else if (requested > 1) {
    threads = std::min(requested, kMostSearchThreads);
  }
  return static_cast<int>(std::min<size_t>(static_cast<size_t>(threads), texts));
}

TextSearchPool::TextSearchPool(Files& files, const ScanInput& input, CompiledSelection& selection,
                               std::shared_ptr<const WordAutomaton> words, int requested)
    : files_(files), input_(input), selection_(selection), words_(std::move(words)), requested_(requested) {}

TextSearchPool::~TextSearchPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_.store(true);
  }
  named_cv_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

std::optional<TextSearchAnswer> TextSearchPool::Take(uint64_t r, uint16_t number) {
  if (!started_) Start(r, number);
  if (workers_.empty()) return std::nullopt;
  if (taken_ >= plan_.size()) NameAhead();
  // A record that is not the one planned (the host changed the index since)
  // gets no answer, nor does any after it: the walk searches them itself.
  if (taken_ >= plan_.size() || plan_[taken_] != number) return std::nullopt;
  Slot& slot = slots_[taken_ % slots_.size()];
  const size_t entry = taken_ + 1;
  if (slot.done.load() != entry) {
    std::unique_lock<std::mutex> lock(mutex_);
    walk_waiting_.store(true);
    done_cv_.wait(lock, [&] { return slot.done.load() == entry; });
    walk_waiting_.store(false);
  }
  ++taken_;
  std::optional<TextSearchAnswer> answer;
  if (slot.outcome == Outcome::kSearched) answer = slot.answer;
  NameAhead();  // may reuse the slot
  return answer;
}

void TextSearchPool::Start(uint64_t r, uint16_t number) {
  started_ = true;
  if (requested_ == 1) return;
  // Message numbers fall along the walk, so the texts to come are at most
  // those newer than the last one checked: a steady run, with a hundred or
  // so, is not worth a plan.
  const auto at_most = static_cast<size_t>(TextsAtMost(r, number, input_.criteria.last_checked));
  const int threads = SearchThreadsFor(requested_, at_most, std::thread::hardware_concurrency());
  if (threads == 0) return;
  std::unique_ptr<FileSystem> fs = files_.FileSystemForAnotherThread();
  if (fs == nullptr) return;
  // The plan reads the index through a file system of its own, so that the
  // walk's own calls are those of a walk without a plan.
  std::string path;
  files_.Guess(input_.index_path, &path);
  if (fs->Open(path, OpenKind::kReadOnly, &plan_index_) != 0) return;
  plan_next_ = r;
  while (plan_.empty() && PlanMore()) {
  }
  if (plan_.empty()) return;
  // The names of the texts to come, as the walk would find them, from a
  // listing of their directory when one will be made.
  FormMessageTextPath(input_.text_directory, MessageNumberText(plan_[0]), &formed_);
  files_.ExpectLookupsBeside(formed_, static_cast<int64_t>(at_most));
  slots_ = std::vector<Slot>(kEntriesAheadPerThread * static_cast<size_t>(threads));
  file_systems_.push_back(std::move(fs));
  while (file_systems_.size() < static_cast<size_t>(threads)) {
    file_systems_.push_back(files_.FileSystemForAnotherThread());
  }
  // Each worker's own progress over the one automaton: a list of huge words
  // is held once however many threads search with it.
  searchers_.reserve(static_cast<size_t>(threads));
  for (int t = 0; t < threads; ++t) searchers_.emplace_back(words_);
  NameAhead();
  for (int t = 0; t < threads; ++t) {
    const auto i = static_cast<size_t>(t);
    try {
      workers_.emplace_back([this, i] { Work(*file_systems_[i], searchers_[i]); });
    } catch (const std::system_error&) {
      // The system has no thread to spare: the workers started so far take
      // every text, and with none the walk searches them itself.
      break;
    }
  }
}

// The messages whose texts the walk will ask for, a block of records at a
// time from where the walk stood at its first text down: the walk's own
// tests before the search blocks (those of DecideMessage, but for the title
// state it keeps), made on the records as they are now. A
// plan that differs from the walk (the host changed the index since, or a
// read failed) costs only the answers that are not used.
bool TextSearchPool::PlanMore() {
  if (plan_index_ == nullptr) return false;
  const uint64_t last = plan_next_;
  const uint64_t first = last > kPlanBlockRecords ? last - kPlanBlockRecords + 1 : 2;
  bool complete = last < 2;
  if (!complete) {
    plan_block_.resize((last - first + 1) * kRecordSize);
    const int64_t got = plan_index_->ReadAt((first - 1) * kRecordSize, plan_block_.data(), plan_block_.size());
    complete = got != static_cast<int64_t>(plan_block_.size());
  }
  IndexRecord record;
  RecordImage image;
  for (uint64_t q = last; !complete && q >= first; --q) {
    std::copy_n(plan_block_.data() + (q - first) * kRecordSize, kRecordSize, image.data());
    DecodeRecordInto(image, &record);
    if (!IsExaminedStatus(record.status)) continue;
    if (!IsNewerThanLastChecked(record.message_number, input_.criteria.last_checked)) {
      complete = true;
      break;
    }
    if (OutcomeBeforeBlocks(record, input_.criteria, selection_) != MessageDecision::kNoMatch) continue;
    plan_.push_back(record.message_number);
  }
  plan_next_ = first - 1;
  complete = complete || plan_next_ < 2;
  if (!complete) return true;
  plan_index_->Close();
  plan_index_.reset();
  std::vector<char>().swap(plan_block_);
  return false;
}

// On the walk's thread: the paths of the entries up to as far ahead of the
// walk as the slots reach, as the walk would first open them, once half the
// slots are free; the plan grows as far as they need.
void TextSearchPool::NameAhead() {
  const size_t end = taken_ + slots_.size();
  size_t named = named_.load(std::memory_order_relaxed);
  if (named - taken_ > slots_.size() / 2 && named < plan_.size()) return;
  while (plan_.size() < end && PlanMore()) {
  }
  const size_t reach = std::min(end, plan_.size());
  for (; named < reach; ++named) {
    FormMessageTextPath(input_.text_directory, MessageNumberText(plan_[named]), &formed_);
    files_.Guess(formed_, &slots_[named % slots_.size()].path);
  }
  named_.store(named);
  if (plan_index_ == nullptr) total_.store(plan_.size());
  if (workers_waiting_.load() > 0) {
    { std::lock_guard<std::mutex> lock(mutex_); }
    named_cv_.notify_all();
  }
}

void TextSearchPool::Work(FileSystem& fs, WordSearcher& searcher) {
  std::vector<char> buffer;
  while (true) {
    const size_t entry = next_.fetch_add(1, std::memory_order_relaxed);
    if (named_.load() <= entry) {
      std::unique_lock<std::mutex> lock(mutex_);
      workers_waiting_.fetch_add(1);
      named_cv_.wait(lock, [&] { return stop_.load() || named_.load() > entry || entry >= total_.load(); });
      workers_waiting_.fetch_sub(1);
    }
    if (stop_.load() || named_.load() <= entry) return;
    Slot& slot = slots_[entry % slots_.size()];
    slot.outcome = Search(fs, slot.path, searcher, buffer, &slot.answer);
    slot.done.store(entry + 1);
    if (walk_waiting_.load()) {
      { std::lock_guard<std::mutex> lock(mutex_); }
      done_cv_.notify_one();
    }
  }
}

// What the walk's search does, without creating, failing or raising: any
// of those is left to the walk. The open is the walk's first one (for
// reading and writing, not creating), so a text that may not be written is
// refused here as it is there.
TextSearchPool::Outcome TextSearchPool::Search(FileSystem& fs, const std::string& path, WordSearcher& searcher,
                                               std::vector<char>& buffer, TextSearchAnswer* answer) {
  std::unique_ptr<FileHandle> handle;
  if (fs.Open(path, OpenKind::kReadWrite, &handle) != 0) return Outcome::kLeftToTheWalk;
  *answer = TextSearchAnswer();
  Outcome outcome = Outcome::kLeftToTheWalk;
  const int64_t length = handle->Size();
  if (length == 0 || length == 1) {
    outcome = Outcome::kSearched;
  } else if (length >= 2) {
    bool failed = false;
    const auto read = [&](uint64_t offset, char* data, size_t size) -> uint64_t {
      const int64_t n = stop_.load(std::memory_order_relaxed) ? -1 : handle->ReadAt(offset, data, size);
      failed = failed || n < 0;
      return n < 0 ? 0 : static_cast<uint64_t>(n);
    };
    if (FeedMessageText(static_cast<uint64_t>(length), read, searcher, buffer, kWorkerPieceSize) && !failed) {
      answer->searchable = true;
      answer->match = searcher.Result();
      outcome = Outcome::kSearched;
    }
  }
  if (handle->Close() != 0) outcome = Outcome::kLeftToTheWalk;
  return outcome;
}

}  // namespace tarvex
