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
  if (thread_.joinable()) thread_.join();
}

std::shared_ptr<SyncJob> SyncBeside::Start(FileHandle& handle) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (failed_to_start_) return nullptr;
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread([this] { Serve(); });
    } catch (const std::system_error&) {
      failed_to_start_ = true;
      return nullptr;
    }
  }
  auto job = std::make_shared<SyncJob>(handle);
  queue_.push_back(job);
  cv_.notify_all();
  return job;
}

void SyncBeside::Serve() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    cv_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, nothing left
    std::shared_ptr<SyncJob> job = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    job->Run();
    lock.lock();
  }
}

}  // namespace tarvex
