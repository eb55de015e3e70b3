/*
 * Runs file syncs on at most kThreads worker threads, started on demand. Start queues a job, Serve
 * runs it, and the caller polls or waits under the job's own mutex.
 */
#include "files/sync_beside.h"

#include <system_error>
#include <utility>

namespace tarvex {

bool SyncJob::Returned() {
  std::lock_guard<std::mutex> lock(mutex_);
  return returned_;
}

int SyncJob::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  cv_.wait(lock, [&] { return returned_; });
  return err_;
}

void SyncJob::Run() {
  // Called without the lock, so Returned need not wait for the disk.
  const int err = handle_.Sync();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    err_ = err;
    returned_ = true;
  }
  cv_.notify_all();
}

SyncBeside::~SyncBeside() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  cv_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

std::shared_ptr<SyncJob> SyncBeside::Start(FileHandle& handle) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A queued job already claims an idle thread that has yet to wake: with one idle and one queued,
  // 1 <= 1 starts a second thread.
  if (idle_ <= queue_.size() && threads_.size() < kThreads) {
    try {
      threads_.emplace_back([this] { Serve(); });
    } catch (const std::system_error&) {
      // The threads started so far take it, or the caller syncs itself.
      if (threads_.empty()) return nullptr;
    }
  }
  auto job = std::make_shared<SyncJob>(handle);
  queue_.push_back(job);
  cv_.notify_one();
  return job;
}

void SyncBeside::Serve() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    ++idle_;
    cv_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    --idle_;
    // Testing the queue rather than stopping_ lets jobs still queued at destruction run first.
    if (queue_.empty()) return;  // stopping, nothing left
    std::shared_ptr<SyncJob> job = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    job->Run();
    lock.lock();
  }
}

}  // namespace tarvex
