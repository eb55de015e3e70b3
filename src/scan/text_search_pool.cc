#include "scan/text_search_pool.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <system_error>

#include "files/path_resolver.h"
#include "index/index_record.h"
#include "platform/path.h"
#include "platform/resources.h"
#include "rules/text_rules.h"
#include "scan/message_decision.h"

namespace tarvex {
namespace {

// Texts planned at a time: a worker plans, searches and hands back a set of
// this many, and the walk waits or wakes anyone at most once a set.
constexpr size_t kTextsPlannedAtATime = 32;
// Sets of planned texts in flight, per worker: enough that the workers
// seldom wait for the walk, few enough that the answers in flight stay a few
// tens of kilobytes.
constexpr size_t kPlannedSetsPerThread = 4;
// A worker reads a text in pieces of this size: most texts are of one or
// two kilobytes, and sixteen workers with the walk's 64 KiB each would take
// a good part of the memory the program may use.
constexpr size_t kWorkerPieceSize = 8 * 1024;
// Records the plan reads at a time (about 64 KiB).
constexpr uint64_t kPlanBlockRecords = 240;
// A text missing as written and in lower case is looked for under its other
// letter-case variants when there are at most this many (a message text's
// name has five letters, 32 variants); one with more is left to the walk,
// whose resolution lists the directory instead.
constexpr size_t kMostVariants = 256;

}  // namespace

int SearchThreadsFor(int requested, size_t texts, unsigned processors, size_t descriptors) {
  // Each worker holds its text and the directory it opens texts in; the
  // plan and the lister two each.
  const size_t by_descriptors =
      descriptors > kWalkDescriptors + 4 ? (descriptors - kWalkDescriptors - 4) / 2 : 0;
  int threads = 0;
  if (requested == 0) {
    // Measured on a steady run (about 100 new texts of 65,535): fifteen
    // threads cost 3 to 5 ms more than the 5 ms the run takes without them;
    // a thread pays for its start when it has a few hundred texts to search.
    // Measured on a first run over 65,535 texts with 15 processors: 8 to 10
    // workers are the fastest, 15 are 10 % slower, quiet machine or busy.
    // Every open and close of a file takes the one lock of the process's
    // table of descriptors (up to 40 % of the processor time at 15
    // workers), and the walk, which the workers only have to keep up with,
    // has to share the processors with them.
    const size_t by_texts = texts / kTextsPerThread;
    threads = static_cast<int>(std::min<size_t>({processors, size_t{kMostChosenThreads}, by_texts, by_descriptors}));
    if (threads < 2) return 0;
  } else if (requested > 1) {
    threads = std::min(requested, kMostSearchThreads);
  }
  return static_cast<int>(std::min<size_t>({static_cast<size_t>(threads), texts, by_descriptors}));
}

TextSearchPool::TextSearchPool(Files& files, const ScanInput& input, std::shared_ptr<const WordAutomaton> words,
                               int requested)
    : files_(files), input_(input), words_(std::move(words)), requested_(requested) {}

TextSearchPool::~TextSearchPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_.store(true);
  }
  room_cv_.notify_all();
  for (std::thread& worker : workers_) worker.join();
  if (lister_.joinable()) lister_.join();  // started by a worker, if at all
}

bool TextSearchPool::Start(uint64_t r, uint16_t number) {
  if (started_) return !workers_.empty();
  started_ = true;
  // Without a search block the walk asks for no text.
  if (requested_ == 1 || input_.criteria.blocks.empty()) return false;
  // Message numbers fall along the walk, so the texts to come are at most
  // those newer than the last one checked: a steady run, with a hundred or
  // so, is not worth a plan.
  const auto at_most = static_cast<size_t>(TextsAtMost(r, number, input_.criteria.last_checked));
  const int threads = SearchThreadsFor(requested_, at_most, UsableProcessors(), FreeDescriptors());
  if (threads == 0) return false;
  std::unique_ptr<FileSystem> fs = files_.FileSystemForAnotherThread();
  if (fs == nullptr) return false;
  // A directory that is not there is the walk's to meet, with its error.
  std::string formed;
  FormMessageTextPath(input_.text_directory, MessageNumberText(number), &formed);
  if (!files_.FindDirectory(formed, &directory_)) return false;
  const size_t cut = input_.text_directory.find_last_of("/\\");
  name_prefix_ = cut == std::string::npos ? input_.text_directory : input_.text_directory.substr(cut + 1);
  // The plan reads the index through a file system of its own, so that the
  // walk's own calls are those of a walk without a plan.
  std::string index_path;
  files_.Guess(input_.index_path, &index_path);
  if (fs->Open(index_path, OpenKind::kReadOnly, &plan_index_) != 0) return false;
  plan_next_ = r;
  plan_block_first_ = r + 1;
  texts_to_come_ = at_most;
  lister_fs_ = files_.FileSystemForAnotherThread();
  plan_selection_.emplace(input_.criteria);
  ring_ = std::vector<PlannedTexts>(kPlannedSetsPerThread * static_cast<size_t>(threads));
  for (PlannedTexts& planned : ring_) planned.entries.reserve(kTextsPlannedAtATime);
  worker_states_.reserve(static_cast<size_t>(threads));
  for (int t = 0; t < threads; ++t) {
    std::unique_ptr<FileSystem> own = t == 0 ? std::move(fs) : files_.FileSystemForAnotherThread();
    if (own == nullptr) break;
    worker_states_.emplace_back(std::move(own), words_);
  }
  for (Worker& worker : worker_states_) {
    try {
      workers_.emplace_back([this, &worker] { Work(worker); });
    } catch (const std::system_error&) {
      // The system has no thread to spare: the workers started so far take
      // every text, and with none the walk searches them itself.
      break;
    }
  }
  return !workers_.empty();
}

std::optional<TextSearchAnswer> TextSearchPool::Take(uint64_t r, uint16_t number, std::string* missing_at) {
  missing_at->clear();
  if (!started_) Start(r, number);
  if (workers_.empty()) return std::nullopt;
  while (PlannedTexts* planned = CurrentPlanned()) {
    const std::vector<Entry>& entries = planned->entries;
    // Records planned above r have changed since (the walk passed them
    // over); record r itself is in the plan only when it has not changed.
    while (taken_ < entries.size() && entries[taken_].record > r) ++taken_;
    if (taken_ == entries.size()) {
      ReleasePlanned();
      continue;
    }
    const Entry& entry = entries[taken_];
    if (entry.record < r) return std::nullopt;
    std::optional<TextSearchAnswer> answer;
    if (entry.number == number && entry.outcome == Outcome::kSearched) answer = entry.answer;
    if (entry.number == number && entry.outcome == Outcome::kMissing) {
      const std::string name = name_prefix_ + "BB" + MessageNumberText(number) + ".MSG";
      JoinPathInto(directory_, name, missing_at);
    }
    if (++taken_ == entries.size()) ReleasePlanned();
    return answer;
  }
  return std::nullopt;
}

TextSearchPool::PlannedTexts* TextSearchPool::CurrentPlanned() {
  const size_t k = consumed_.load(std::memory_order_relaxed);  // the walk's own
  if (k >= total_.load()) return nullptr;
  PlannedTexts& planned = ring_[k % ring_.size()];
  if (!planned.ready.load()) {
    // Workers asleep for want of room must make this set first.
    if (made_.load() <= k && workers_waiting_.load() > 0) WakeWorkers(true);
    std::unique_lock<std::mutex> lock(mutex_);
    walk_waiting_.store(true);
    ready_cv_.wait(lock, [&] { return planned.ready.load() || k >= total_.load(); });
    walk_waiting_.store(false);
    if (!planned.ready.load()) return nullptr;
  }
  return &planned;
}

void TextSearchPool::ReleasePlanned() {
  const size_t k = consumed_.load(std::memory_order_relaxed);
  ring_[k % ring_.size()].ready.store(false);
  taken_ = 0;
  consumed_.store(k + 1);
  if (workers_waiting_.load() > 0 && k + 1 + ring_.size() - made_.load() >= ring_.size() / 2) WakeWorkers(false);
}

void TextSearchPool::WakeWorkers(bool all) {
  { std::lock_guard<std::mutex> lock(mutex_); }
  if (all) {
    room_cv_.notify_all();
  } else {
    room_cv_.notify_one();
  }
}

void TextSearchPool::Work(Worker& worker) {
  while (true) {
    PlannedTexts* planned = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      const auto has_room = [&] { return made_.load() < consumed_.load() + ring_.size(); };
      if (!stop_.load() && !plan_complete_ && !has_room()) {
        workers_waiting_.fetch_add(1);
        room_cv_.wait(lock, [&] { return stop_.load() || plan_complete_ || has_room(); });
        workers_waiting_.fetch_sub(1);
      }
      if (stop_.load() || plan_complete_) return;
      const size_t k = made_.load();
      planned = &ring_[k % ring_.size()];
      PlanTexts(&planned->entries);
      if (!planned->entries.empty()) made_.store(k + 1);
      if (plan_complete_) {
        total_.store(made_.load());
        room_cv_.notify_all();  // the others end
        if (walk_waiting_.load()) ready_cv_.notify_one();
        if (planned->entries.empty()) return;
      } else if (workers_waiting_.load() > 0 && has_room()) {
        room_cv_.notify_one();
      }
    }
    for (Entry& entry : planned->entries) {
      entry.outcome = stop_.load(std::memory_order_relaxed) ? Outcome::kLeftToTheWalk
                                                            : Search(worker, entry.number, &entry.answer);
    }
    planned->ready.store(true);
    if (walk_waiting_.load()) {
      { std::lock_guard<std::mutex> lock(mutex_); }
      ready_cv_.notify_one();
    }
  }
}

void TextSearchPool::PlanTexts(std::vector<Entry>* entries) {
  entries->clear();
  Entry entry;
  while (entries->size() < kTextsPlannedAtATime && PlanNext(&entry)) entries->push_back(entry);
}

// The next message whose text the walk will ask for: the walk's own tests
// before the search blocks (those DecideMessage makes before it sets the
// message on its selection), made on the records as they are now. A plan
// that differs from the walk (the host changed the index since, or a read
// failed) costs only the answers that are not used.
bool TextSearchPool::PlanNext(Entry* entry) {
  IndexRecord record;
  RecordImage image;
  while (!plan_complete_) {
    if (plan_next_ < 2) break;
    if (plan_next_ < plan_block_first_) {
      const uint64_t first = plan_next_ > kPlanBlockRecords ? plan_next_ - kPlanBlockRecords + 1 : 2;
      plan_block_.resize(static_cast<size_t>(plan_next_ - first + 1) * kRecordSize);
      const int64_t got = plan_index_->ReadAt((first - 1) * kRecordSize, plan_block_.data(), plan_block_.size());
      if (got != static_cast<int64_t>(plan_block_.size())) break;
      plan_block_first_ = first;
    }
    const uint64_t q = plan_next_--;
    std::copy_n(plan_block_.data() + (q - plan_block_first_) * kRecordSize, kRecordSize, image.data());
    DecodeRecordInto(image, &record);
    if (!IsExaminedStatus(record.status)) continue;
    if (!IsNewerThanLastChecked(record.message_number, input_.criteria.last_checked)) break;
    if (!ReachesTextSearch(record, input_.criteria, *plan_selection_)) continue;
    entry->record = q;
    entry->number = record.message_number;
    return true;
  }
  CompletePlan();
  return false;
}

void TextSearchPool::CompletePlan() {
  if (plan_complete_) return;
  plan_complete_ = true;
  plan_index_->Close();
  plan_index_.reset();
  std::vector<char>().swap(plan_block_);
}

// What the walk's search does, without creating, failing or raising: a
// missing text is only reported, and anything else is left to the walk. The
// open is the walk's first one (for reading and writing, not creating), so
// a text that may not be written is refused here as it is there.
TextSearchPool::Outcome TextSearchPool::Search(Worker& worker, uint16_t number, TextSearchAnswer* answer) {
  char digits[8];
  const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, number);
  worker.name.assign(name_prefix_).append("BB").append(digits, end.ptr).append(".MSG");
  std::unique_ptr<FileHandle> handle;
  if (const int err = OpenText(worker, &handle); err != 0) {
    return err == ENOENT ? Outcome::kMissing : Outcome::kLeftToTheWalk;
  }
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
    if (FeedMessageText(static_cast<uint64_t>(length), read, worker.searcher, worker.buffer, kWorkerPieceSize) &&
        !failed) {
      answer->searchable = true;
      answer->match = worker.searcher.Result();
      outcome = Outcome::kSearched;
    }
  }
  if (handle->Close() != 0) outcome = Outcome::kLeftToTheWalk;
  return outcome;
}

// The text named worker.name, under the name the walk's resolution gives it
// (see PathResolver): as written when it exists, else in lower case, else
// the first other letter-case variant in byte order, from the listing when
// there is one. 0 with the text open; ENOENT when no variant exists; else
// why it is left to the walk (EAGAIN when a name found a moment ago has
// gone).
int TextSearchPool::OpenText(Worker& worker, std::unique_ptr<FileHandle>* handle) {
  FileSystem& fs = *worker.fs;
  if (const NameTable* names = names_.load(std::memory_order_acquire)) {
    bool exact = false;
    if (const std::string* entry = names->Find(worker.name, &exact, &worker.near)) {
      JoinPathInto(directory_, *entry, &worker.path);
      const int err = fs.Open(worker.path, OpenKind::kReadWrite, handle);
      if (err != ENOENT) return err;
    }
    // Not in the listing, or gone since: looked for as below.
  }
  const auto open_found = [&](const std::string& path) {
    const int err = fs.Open(path, OpenKind::kReadWrite, handle);
    return err == ENOENT ? EAGAIN : err;
  };
  JoinPathInto(directory_, worker.name, &worker.path);
  FileInfo info;
  // Where names are in lower case, a look at the name as written costs less
  // than an open that fails.
  const bool lower_case_first = names_in_lower_case_.load(std::memory_order_relaxed);
  if (lower_case_first) {
    const int err = fs.Stat(worker.path, &info);
    if (err == 0) return open_found(worker.path);
    if (err != ENOENT) return err;
  } else if (const int err = fs.Open(worker.path, OpenKind::kReadWrite, handle); err != ENOENT) {
    return err;
  }
  const std::string lower = LowerCase(worker.name);
  if (lower != worker.name) {
    JoinPathInto(directory_, lower, &worker.variant);
    const int err = fs.Open(worker.variant, OpenKind::kReadWrite, handle);
    if (err == 0 && !lower_case_first) names_in_lower_case_.store(true, std::memory_order_relaxed);
    if (err == 0) ListDirectoryBeside();
    if (err != ENOENT) return err;
  }
  if (size_t{1} << std::min<size_t>(LettersIn(worker.name), 63) > kMostVariants) return E2BIG;
  const int err = TryOtherLetterCases(worker.name, [&](const std::string& variant) {
    JoinPathInto(directory_, variant, &worker.variant);
    return fs.Stat(worker.variant, &info);
  });
  if (err != 0) return err;
  ListDirectoryBeside();
  return open_found(worker.variant);
}

// On a thread of its own, so that no set of planned texts waits for it: a
// worker that lists the directory itself holds up the set in its hands, and
// the walk with it, for the 25 ms a listing of 65,535 names takes. Measured
// on a first run over 65,535 lower-case names at 15 threads: without the
// listing, looking at each name as written before opening it in lower case
// costs the workers 160 ms of processor time.
void TextSearchPool::ListDirectoryBeside() {
  if (listing_begun_.exchange(true) || lister_fs_ == nullptr) return;
  try {
    lister_ = std::thread([this] { ListDirectory(*lister_fs_); });
  } catch (const std::system_error&) {
    // No thread to spare: the names are looked for one by one.
  }
}

void TextSearchPool::ListDirectory(FileSystem& fs) {
  FileInfo info;
  if (fs.Stat(directory_, &info) != 0 || static_cast<int64_t>(texts_to_come_) <= TriesAListingIsWorth(info.size)) {
    return;
  }
  std::vector<std::string> entries;
  if (fs.List(directory_, &entries) != 0) return;
  listing_ = std::make_unique<const NameTable>(std::move(entries));
  names_.store(listing_.get(), std::memory_order_release);
}

}  // namespace tarvex
