// One thread that makes open files durable beside the thread that writes
// them: a sync of the index and the report takes a millisecond or more on a
// disk, which the walk spends deciding the next messages instead of
// waiting. Files (files.cc) starts it when the file system lets a sync run
// on another thread and keeps every handle it syncs open until its sync has
// returned. Covered by files_test.cc and the whole-run tests.
#ifndef TARVEX_FILES_SYNC_BESIDE_H_
#define TARVEX_FILES_SYNC_BESIDE_H_

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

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
  // returned; syncs run in the order asked. nullptr when the system has no
  // thread to spare (the caller then syncs itself).
  std::shared_ptr<SyncJob> Start(FileHandle& handle);

 private:
  void Serve();

  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::shared_ptr<SyncJob>> queue_;
  bool stopping_ = false;
  bool failed_to_start_ = false;
  std::thread thread_;
};

}  // namespace tarvex

#endif  // TARVEX_FILES_SYNC_BESIDE_H_
