#include "files/files.h"

#include <cerrno>
#include <string_view>
#include <vector>

#include "platform/path.h"
#include "rules/run_error.h"

namespace tarvex {
namespace {
constexpr char kCtrlZ = 0x1A;
constexpr uint64_t kCtrlZWindow = 128;

constexpr uint32_t kGroupWrite = 020;

bool IsAccessRefusal(int err) { return err == EACCES || err == EPERM || err == EROFS; }

bool IsCreating(OpenKind kind) { return kind == OpenKind::kReadWriteCreate || kind == OpenKind::kCreateNew; }

OpenKind WithoutCreate(OpenKind kind) { return IsCreating(kind) ? OpenKind::kReadWrite : kind; }

// Refused to a user who may not give files away, the file stays theirs;
// a group they belong to is still theirs to give. True when the file has
// the group.
bool GiveOwnerAndGroup(FileHandle& handle, uint32_t owner, uint32_t group) {
  const int err = handle.SetOwner(owner, group);
  if (err == EPERM) return handle.SetOwner(kKeepOwner, group) == 0;
  return err == 0;
}
}  // namespace

namespace {
constexpr std::string_view kTemporaryMark = ".tarvex-tmp";
// 40 random bits: no other writer can guess the name to plant a link
// under it before the rename.
constexpr size_t kTemporaryRandomCharacters = 8;
constexpr std::string_view kTemporaryAlphabet = "abcdefghijklmnopqrstuvwxyz234567";
static_assert(kTemporaryAlphabet.size() == 32);
}  // namespace

bool IsTemporaryName(std::string_view entry, std::string_view file_name) {
  if (entry.substr(0, file_name.size()) != file_name) return false;
  entry.remove_prefix(file_name.size());
  if (entry.substr(0, kTemporaryMark.size()) != kTemporaryMark) return false;
  entry.remove_prefix(kTemporaryMark.size());
  if (entry.empty()) return true;  // as older versions named it
  if (entry.size() != 1 + kTemporaryRandomCharacters || entry[0] != '.') return false;
  return entry.find_first_not_of(kTemporaryAlphabet, 1) == std::string_view::npos;
}

Files::~Files() {
  // Handles close themselves; failures at this point have nobody to tell.
  // No handle closes while a sync of it is under way.
  for (Channel& c : channels_) AwaitSyncBeside(c);
  sync_beside_.reset();
}

RunError Files::FailureOf(int err, const std::string& formed, const std::string& actual, FileAccess access,
                          const char* action) {
  // A path that ends in a separator names a directory, and a creating open
  // of one says only that (EISDIR), whether it exists or not. A missing one
  // is a missing directory on the way, like any other.
  if (err == EISDIR && !actual.empty() && actual.back() == '/') {
    FileInfo info;
    if (fs_.Stat(actual, &info) != 0) return RunError(kPathNotFound, formed, action, ENOENT);
  }
  int number = ErrorNumberForErrno(err, access);
  if (number == kFileNotFound) {
    // A file is missing as such only where its directory exists.
    FileInfo info;
    if (fs_.Stat(DirectoryOf(actual), &info) != 0 || !info.is_directory) number = kPathNotFound;
  }
  return RunError(number, formed, action, err);
}

void Files::Fail(int err, const std::string& formed, const std::string& actual, FileAccess access, const char* action) {
  throw FailureOf(err, formed, actual, access, action);
}

void Files::FailOnChannel(int err, const Channel& c, FileAccess access, const char* action) {
  throw RunError(ErrorNumberForErrno(err, access), c.path, action, err);
}

Files::Channel& Files::Get(int channel) {
  if (channel < 0 || channel >= kChannels || !channels_[channel].handle) {
    throw RunError(kBadFileNameOrNumber);
  }
  return channels_[channel];
}

int Files::OpenResolved(const std::string& path, OpenKind kind, std::unique_ptr<FileHandle>* handle,
                        std::string* actual, bool* created) {
  *created = false;
  // The guess finds an existing file with one open; only a file missing
  // under it costs a full resolution, and only then is a file created.
  bool check_as_written = false;
  resolver_.Guess(path, actual, &check_as_written);
  if (check_as_written && !AsWrittenIsMissing(path, actual)) resolver_.Guess(path, actual);
  int err = fs_.Open(*actual, WithoutCreate(kind), handle);
  if (err != ENOENT) return err;
  const std::string resolved = resolver_.Resolve(path);
  // Created under a name that could not be checked, a file could stand
  // beside the real one of another letter case, and every later run would
  // find it first.
  if (IsCreating(kind) && resolver_.failure() != 0) return resolver_.failure();
  if (resolved == *actual && !IsCreating(kind)) return err;
  *actual = resolved;
  if (!IsCreating(kind)) return fs_.Open(*actual, kind, handle);
  return CreateAt(*actual, kind, handle, created);
}

int Files::CreateAt(const std::string& actual, OpenKind kind, std::unique_ptr<FileHandle>* handle, bool* created) {
  // Created exclusively, so that a link planted under the name since it was
  // found missing is never followed into a file elsewhere. A file that has
  // appeared there meanwhile is opened as an existing one; a link that leads
  // nowhere is refused.
  int err = fs_.Open(actual, OpenKind::kCreateNew, handle);
  if (err == 0) {
    resolver_.NoteCreated(actual);
    *created = true;
    GiveOwnerOfDirectory(**handle, actual);
  } else if (err == EEXIST) {
    err = fs_.Open(actual, WithoutCreate(kind), handle);
    if (err == ENOENT) err = EEXIST;
  }
  return err;
}

void Files::GiveOwnerOfDirectory(FileHandle& handle, const std::string& actual) {
  const std::string directory = DirectoryOf(actual);
  if (!owner_directory_known_ || directory != owner_directory_) {
    owner_directory_known_ = fs_.Stat(directory, &owner_directory_info_) == 0;
    if (!owner_directory_known_) return;
    owner_directory_ = directory;
  }
  if (!GiveOwnerAndGroup(handle, owner_directory_info_.owner, owner_directory_info_.group)) return;
  // A directory its group may write is the group's board: a file made there
  // is one the group may write too, so that the host and a sysop of its
  // group, taking turns, each write what the other's run made.
  if ((owner_directory_info_.mode & kGroupWrite) == 0) return;
  uint32_t mode = 0;
  if (handle.Mode(&mode) == 0 && (mode & kGroupWrite) == 0) handle.SetMode(mode | kGroupWrite);
}

bool Files::AsWrittenIsMissing(const std::string& formed, const std::string* lower_guess) {
  std::string& as_written = as_written_path_;
  as_written.assign(*lower_guess);
  const size_t name_size = formed.size() - (formed.find_last_of("/\\") + 1);
  as_written.replace(as_written.size() - name_size, name_size, formed, formed.size() - name_size, name_size);
  FileInfo info;
  return fs_.Stat(as_written, &info) == ENOENT;
}

Files::Channel& Files::Open(int channel, const std::string& path, OpenKind kind, const char* action,
                            const std::string* missing_at) {
  RunError failure(0);
  if (Channel* c = TryOpen(channel, path, kind, action, &failure, missing_at)) return *c;
  throw failure;
}

Files::Channel* Files::TryOpen(int channel, const std::string& path, OpenKind kind, const char* action,
                               RunError* failure, const std::string* missing_at) {
  if (channel < 0 || channel >= kChannels) {
    *failure = RunError(kBadFileNameOrNumber);
    return nullptr;
  }
  Close(channel);
  if (path.empty()) {
    *failure = RunError(kBadFileName, path, action);
    return nullptr;
  }
  std::unique_ptr<FileHandle> handle;
  bool created = false;
  int err = 0;
  if (missing_at != nullptr) {
    actual_path_.assign(*missing_at);
    err = CreateAt(actual_path_, kind, &handle, &created);
  } else {
    err = OpenResolved(path, kind, &handle, &actual_path_, &created);
  }
  if (err != 0) {
    *failure =
        FailureOf(err, path, actual_path_, IsCreating(kind) ? FileAccess::kCreating : FileAccess::kReading, action);
    return nullptr;
  }
  Channel& c = channels_[channel];
  c.path = path;
  c.actual = actual_path_;
  c.handle = std::move(handle);
  c.write_pos = 0;
  c.read_only = kind == OpenKind::kReadOnly;
  c.write_refusal = 0;
  c.created = created;
  c.identity.reset();
  c.sync_started = false;
  c.sync_err = 0;
  return &c;
}

TextReader& Files::OpenForReading(int channel, const std::string& path) {
  Channel& c = Open(channel, path, OpenKind::kReadOnly, "cannot open for reading");
  c.reader = std::make_unique<TextReader>(c.handle.get(), path);
  return *c.reader;
}

void Files::OpenForAppending(int channel, const std::string& path) {
  Channel& c = Open(channel, path, OpenKind::kReadWriteCreate, "cannot append");
  c.write_pos = AppendPosition(*c.handle, Length(channel));
}

void Files::OpenForAppendAndRead(int channel, const std::string& path, const std::string* missing_at) {
  Open(channel, path, OpenKind::kReadWriteCreate, "cannot open for appending and reading", missing_at);
}

bool Files::OpenForUpdateIfPresent(int channel, const std::string& path) {
  RunError failure(0);
  if (TryOpen(channel, path, OpenKind::kReadWrite, "cannot open for reading and writing", &failure)) return true;
  if (failure.number == kFileNotFound) return false;
  throw failure;
}

bool Files::OpenRegularForUpdateIfPresent(int channel, const std::string& path) {
  return OpenRegularIfPresent(channel, path, "cannot open for reading and writing") != nullptr;
}

bool Files::OpenRegularForAppendingIfPresent(int channel, const std::string& path) {
  Channel* c = OpenRegularIfPresent(channel, path, "cannot append");
  if (c == nullptr) return false;
  c->write_pos = AppendPosition(*c->handle, Length(channel));
  return true;
}

Files::Channel* Files::OpenRegularIfPresent(int channel, const std::string& path, const char* action) {
  constexpr const char* kRefusal = "cannot append to what is not a regular file";
  // Looked at before the open: opening a device may act on it (a tape
  // rewinds), and a FIFO or a socket refuses the open for a reason that
  // names the wrong cause. The open file is looked at too, for one put in
  // the file's place since.
  FileInfo info;
  if (!path.empty() && fs_.Stat(resolver_.Resolve(path), &info) == 0 && !info.is_regular && !info.is_directory) {
    throw RunError(kPathFileAccessError, path, kRefusal);
  }
  RunError failure(0);
  Channel* c = TryOpen(channel, path, OpenKind::kReadWrite, action, &failure);
  if (c == nullptr) {
    if (failure.number == kFileNotFound) return nullptr;
    throw failure;
  }
  if (!c->handle->IsRegular()) {
    Close(channel);
    throw RunError(kPathFileAccessError, path, kRefusal);
  }
  return c;
}

void Files::OpenForRandomAccess(int channel, const std::string& path) {
  if (channel < 0 || channel >= kChannels) throw RunError(kBadFileNameOrNumber);
  Close(channel);
  constexpr const char* kAction = "cannot open for reading and writing";
  if (path.empty()) throw RunError(kBadFileName, path, kAction);
  std::unique_ptr<FileHandle> handle;
  std::string actual;
  bool created = false;
  int err = OpenResolved(path, OpenKind::kReadWriteCreate, &handle, &actual, &created);
  int refusal = 0;
  // A file marked read-only is still read; holding then fails on writing.
  if (IsAccessRefusal(err) && fs_.Open(actual, OpenKind::kReadOnly, &handle) == 0) {
    refusal = err;
    err = 0;
  }
  if (err != 0) Fail(err, path, actual, FileAccess::kCreating, kAction);
  Channel& c = channels_[channel];
  c.path = path;
  c.actual = std::move(actual);
  c.handle = std::move(handle);
  c.write_pos = 0;
  c.read_only = refusal != 0;
  c.write_refusal = refusal;
  c.created = created;
  c.identity.reset();
  c.sync_started = false;
  c.sync_err = 0;
}

uint64_t Files::AppendPosition(FileHandle& handle, uint64_t length) {
  const size_t window = static_cast<size_t>(length < kCtrlZWindow ? length : kCtrlZWindow);
  char tail[kCtrlZWindow];
  const int64_t n = handle.ReadAt(length - window, tail, window);
  if (n != static_cast<int64_t>(window)) return length;  // unreadable tail: plain end
  // Only a trailing run of Ctrl-Z bytes is an end-of-file mark; a Ctrl-Z
  // followed by text is part of the text and is never written over.
  uint64_t run = 0;
  while (run < window && tail[window - 1 - run] == kCtrlZ) ++run;
  return length - run;
}

void Files::Write(int channel, std::string_view bytes) {
  Channel& c = Get(channel);
  if (c.read_only) throw RunError(kBadFileMode, c.path, "cannot write");
  const int64_t n = c.handle->WriteAt(c.write_pos, bytes.data(), bytes.size());
  if (n < 0) FailOnChannel(static_cast<int>(-n), c, FileAccess::kWriting, "cannot write");
  c.write_pos += bytes.size();
}

uint64_t Files::Length(int channel) {
  Channel& c = Get(channel);
  const int64_t n = c.handle->Size();
  if (n < 0) FailOnChannel(static_cast<int>(-n), c, FileAccess::kReading, "cannot measure");
  return static_cast<uint64_t>(n);
}

std::string Files::ReadWhole(int channel) {
  const uint64_t length = Length(channel);
  std::string bytes;
  if (length > bytes.max_size()) throw RunError(kOutOfMemory, Get(channel).path, "cannot read it whole");
  bytes.resize(static_cast<size_t>(length));
  bytes.resize(ReadAt(channel, 0, bytes.data(), bytes.size()));
  return bytes;
}

size_t Files::ReadAt(int channel, uint64_t offset, char* buf, size_t size) {
  Channel& c = Get(channel);
  const int64_t n = c.handle->ReadAt(offset, buf, size);
  if (n < 0) FailOnChannel(static_cast<int>(-n), c, FileAccess::kReading, "cannot read");
  return static_cast<size_t>(n);
}

void Files::WriteAt(int channel, uint64_t offset, std::string_view bytes) {
  Channel& c = Get(channel);
  if (c.read_only) throw RunError(kPathFileAccessError, c.path, "cannot write", c.write_refusal);
  const int64_t n = c.handle->WriteAt(offset, bytes.data(), bytes.size());
  if (n < 0) FailOnChannel(static_cast<int>(-n), c, FileAccess::kWriting, "cannot write");
}

void Files::Sync(int channel) {
  Channel& c = Get(channel);
  AwaitSyncBeside(c);
  int err = c.handle->Sync();
  // A file created since its directory was last synced could vanish with
  // its data.
  if (err == 0 && c.created) err = fs_.SyncDirectory(DirectoryOf(c.actual));
  if (err != 0) FailOnChannel(err, c, FileAccess::kWriting, "cannot sync");
  c.created = false;
}

bool Files::IsReadOnly(int channel) { return Get(channel).read_only; }

void Files::StartSync(int channel, bool beside) {
  Channel& c = Get(channel);
  AwaitSyncBeside(c);
  c.sync_started = true;
  c.sync_err = 0;
  // A file this open created needs its directory synced as well; that is
  // done at once.
  if (beside && !c.created && fs_.SyncsBeside()) {
    if (!sync_beside_) sync_beside_ = std::make_unique<SyncBeside>();
    c.sync = sync_beside_->Start(*c.handle);
    if (c.sync) return;
  }
  c.sync_err = c.handle->Sync();
  if (c.sync_err == 0 && c.created) c.sync_err = fs_.SyncDirectory(DirectoryOf(c.actual));
  if (c.sync_err == 0) c.created = false;
}

bool Files::SyncReturned(int channel) {
  Channel& c = Get(channel);
  return !c.sync || c.sync->Returned();
}

void Files::FinishSync(int channel) {
  Channel& c = Get(channel);
  if (!c.sync_started) return;
  AwaitSyncBeside(c);
  c.sync_started = false;
  const int err = c.sync_err;
  c.sync_err = 0;
  if (err != 0) FailOnChannel(err, c, FileAccess::kWriting, "cannot sync");
}

void Files::AwaitSyncBeside(Channel& c) {
  if (!c.sync) return;
  const int err = c.sync->Wait();
  c.sync.reset();
  if (c.sync_err == 0) c.sync_err = err;
}

std::optional<uint64_t> Files::LengthIfStillAtItsPath(int channel) {
  Channel& c = Get(channel);
  if (!c.identity) {
    FileIdentity open;
    if (const int err = c.handle->Identity(&open); err != 0)
      FailOnChannel(err, c, FileAccess::kReading, "cannot measure");
    c.identity = open;
  }
  FileInfo info;
  const int err = fs_.StatIdentity(c.actual, &info);
  if (err == ENOENT || err == ENOTDIR) return std::nullopt;
  if (err != 0) FailOnChannel(err, c, FileAccess::kReading, "cannot measure");
  if (info.identity != *c.identity) return std::nullopt;
  return static_cast<uint64_t>(info.size);
}

void Files::Close(int channel) {
  if (channel < 0 || channel >= kChannels) return;
  Channel& c = channels_[channel];
  if (!c.handle) return;
  AwaitSyncBeside(c);
  c.sync_started = false;
  c.reader.reset();
  // The path's storage stays with the channel for its next file.
  std::unique_ptr<FileHandle> handle = std::move(c.handle);
  if (const int err = handle->Close(); err != 0) FailOnChannel(err, c, FileAccess::kWriting, "cannot close");
}

void Files::CloseAll() {
  bool failed = false;
  RunError first(0);
  for (int ch = 0; ch < kChannels; ++ch) {
    try {
      Close(ch);
    } catch (const RunError& e) {
      if (!failed) first = e;
      failed = true;
    }
  }
  if (failed) throw first;
}

void Files::Delete(const std::string& path) {
  if (path.empty()) throw RunError(kBadFileName, path, "cannot delete");
  const std::string actual = resolver_.Resolve(path);
  if (const int err = fs_.Remove(actual); err != 0) Fail(err, path, actual, FileAccess::kReading, "cannot delete");
  resolver_.NoteRemoved(actual);
}

int Files::NewTemporaryName(const std::string& target, std::string* temporary) {
  unsigned char random[kTemporaryRandomCharacters];
  if (const int err = fs_.RandomBytes(random, sizeof random); err != 0) return err;
  temporary->assign(target).append(kTemporaryMark).push_back('.');
  for (const unsigned char byte : random) temporary->push_back(kTemporaryAlphabet[byte % kTemporaryAlphabet.size()]);
  return 0;
}

void Files::RemoveLeftoverTemporaries(const std::string& target) {
  // Regular files only, looked at without following a link: a link under
  // such a name is never the program's, and is left as it is. The listing
  // is only for tidiness; when it fails, the leftovers wait for the next
  // replacement.
  const std::string directory = DirectoryOf(target);
  const std::string_view name = std::string_view(target).substr(target.find_last_of('/') + 1);
  std::vector<std::string> entries;
  if (fs_.List(directory, &entries) != 0) return;
  for (const std::string& entry : entries) {
    if (!IsTemporaryName(entry, name)) continue;
    const std::string leftover = JoinPath(directory, entry);
    FileInfo info;
    if (fs_.StatNoFollow(leftover, &info) == 0 && info.is_regular) fs_.Remove(leftover);
  }
}

int Files::TemporaryIsStill(const std::string& temporary, const FileIdentity& written) {
  // Only the file just written is renamed into place, and only while its
  // name is that file itself: a link swapped in under the name would be
  // renamed into the file's place, and a link leads wherever its writer
  // wants, to a hard link of the file written too. So the name is looked at
  // without following a link.
  FileInfo now;
  const int err = fs_.StatNoFollow(temporary, &now);
  if (err == ENOENT || (err == 0 && (!now.is_regular || now.identity != written))) return kTemporaryReplaced;
  return err;
}

void Files::ReplaceWhole(const std::string& path, std::string_view content, const std::string& like) {
  constexpr const char* kAction = "cannot rewrite";
  if (path.empty()) throw RunError(kBadFileName, path, kAction);
  const std::string actual = resolver_.Resolve(path);
  if (resolver_.failure() != 0) Fail(resolver_.failure(), path, actual, FileAccess::kCreating, kAction);
  // A symbolic link stays a link: its target gets the new content.
  const std::string target = fs_.FinalTarget(actual);
  FileInfo old_info;
  const bool exists = fs_.Stat(target, &old_info) == 0;
  if (exists) {
    // A device, a FIFO or a socket put in a file's place (or at the end of
    // its link) is never made a file: /dev/null would become one.
    if (!old_info.is_regular && !old_info.is_directory) {
      throw RunError(kPathFileAccessError, path, "cannot rewrite what is not a regular file");
    }
    // Writing the file in place would fail for a file that may not be
    // written; the rename must not get round that.
    std::unique_ptr<FileHandle> probe;
    if (const int err = fs_.Open(target, OpenKind::kReadWrite, &probe); err != 0) {
      Fail(err, path, actual, FileAccess::kReading, kAction);
    }
    probe->Close();
  }
  FileInfo like_info = old_info;
  bool has_like = exists;
  if (!like.empty()) has_like = fs_.Stat(fs_.FinalTarget(resolver_.Resolve(like)), &like_info) == 0;
  RemoveLeftoverTemporaries(target);
  std::string temporary;
  if (const int err = NewTemporaryName(target, &temporary); err != 0) {
    Fail(err, path, actual, FileAccess::kCreating, kAction);
  }
  // Created exclusively: the new content is written into a file of its
  // own, even when someone plants a link under its name in between.
  std::unique_ptr<FileHandle> out;
  if (const int err = fs_.Open(temporary, OpenKind::kCreateNew, &out); err != 0) {
    Fail(err, path, actual, FileAccess::kCreating, kAction);
  }
  int err = 0;
  // Owner and mode on the open file, before it is written or has its name:
  // a run as root keeps the host's files the host's, and a private file is
  // never readable by others even for a moment. The owner first, since
  // giving a file away clears its set-id bits. The mode before the sync, so
  // that the sync makes it durable with the data.
  if (has_like) {
    GiveOwnerAndGroup(*out, like_info.owner, like_info.group);
    err = out->SetMode(like_info.mode);
  } else {
    GiveOwnerOfDirectory(*out, temporary);
  }
  if (err == 0) {
    const int64_t n = out->WriteAt(0, content.data(), content.size());
    if (n < 0) err = static_cast<int>(-n);
  }
  if (err == 0) err = out->Sync();
  FileIdentity written;
  if (err == 0) err = out->Identity(&written);
  const int close_err = out->Close();
  if (err == 0) err = close_err;
  if (err == 0) err = TemporaryIsStill(temporary, written);
  if (err == kTemporaryReplaced) {
    fs_.Remove(temporary);
    throw RunError(kPathFileAccessError, path, "cannot rewrite: its temporary was replaced");
  }
  if (err == 0) err = fs_.Rename(temporary, target);
  if (err != 0) {
    fs_.Remove(temporary);
    Fail(err, path, actual, FileAccess::kCreating, kAction);
  }
  if (const int sync_err = fs_.SyncDirectory(DirectoryOf(target)); sync_err != 0) {
    Fail(sync_err, path, actual, FileAccess::kWriting, kAction);
  }
  resolver_.NoteCreated(actual);
}

}  // namespace tarvex
