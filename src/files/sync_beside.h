// Threads that make open files durable beside the thread that writes them:
// a sync of the index and one of the report take a millisecond or more each
// on a disk, which the walk spends deciding the next messages instead of
// waiting, and two syncs asked together run side by side. Files (files.cc) starts it when the file system lets a sync run
// on another thread and keeps every handle it syncs open until its sync has
// returned. Covered by files_test.cc and the whole-run tests.
#ifndef TARVEX_FILES_SYNC_BESIDE_H_
#define TARVEX_FILES_SYNC_BESIDE_H_

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace tarvex {

// A sync asked of the thread: it has returned once `Returned` says so, with
// the errno of FileHandle::Sync.
class SyncJob {
 public:
  explicit SyncJob(FileHandle& handle) : handle_(handle) {}
  bool Returned();
  int Wait();  // its errno, once it has returned

 private:
  friend class SyncBeside;
  void Run();

  FileHandle& handle_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool returned_ = false;
  int err_ = 0;
};

class SyncBeside {
 public:
  SyncBeside() = default;
  SyncBeside(const SyncBeside&) = delete;
  SyncBeside& operator=(const SyncBeside&) = delete;
  // Waits for the syncs asked, then ends the thread.
  ~SyncBeside();

  // Queues the sync of `handle`, which must stay open until the job has
  // returned; syncs start in the order asked, up to kThreads at once.
  // nullptr when the system has no thread to spare (the caller then syncs
  // itself).
  std::shared_ptr<SyncJob> Start(FileHandle& handle);

 private:
  void Serve();

  // The report's and the index's: measured on ext4 (a first run holding
  // 13,231 messages), the two fdatasync calls of a batch side by side took
  // 0.61 ms together (median), about the longer of the two (0.44 and 0.59
  // ms), where one after the other they take their sum.
  static constexpr size_t kThreads = 2;

  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::shared_ptr<SyncJob>> queue_;
  size_t idle_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace tarvex

#endif  // TARVEX_FILES_SYNC_BESIDE_H_
