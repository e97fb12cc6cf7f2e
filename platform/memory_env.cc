/*
 * Keeps a small file system in one sorted map from normalized absolute path to Node, guarded by
 * one mutex. Most calls take the lock, normalize the path, look the node up and report failure
 * through errno, as the POSIX calls would. A file's bytes sit in a FileData that its node shares
 * with the open MemoryRawFile handles, so a handle goes on working after its name is moved or
 * removed. The handles also share the State, so they may outlive the environment.
 */
#include "platform/memory_env.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>

#include "platform/posix_platform.h"

namespace veltor {

namespace {

// Kept apart from Node so that the name and the open handles can each hold it; it goes when the
// last of them does.
struct FileData {
  std::vector<uint8_t> bytes;
  bool locked = false;  // the one exclusive lock, as flock gives it
};

// What one path names. `data` is null for a folder, so `folder` has to be checked before `data` is
// used.
struct Node {
  bool folder = false;
  // Travels with the node on a rename, so it tells whether two paths or two moments mean the same
  // file.
  uint64_t inode = 0;
  // Only stored and reported: opening a file does not consult it.
  int mode = 0;
  std::shared_ptr<FileData> data;  // files only
};

// "/a/b" for "a/b", "/a//b/", "/a/./b" and "/a/c/../b".
std::string Normalize(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  // With `<=` an empty path or one ending in a slash yields one last empty part, which is dropped.
  // After the final part `start` is size + 1 and the loop ends.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (part == "..") {
      // At the root ".." stays there, so "/../a" is "/a". The work is on text alone: "/a/c/../b"
      // becomes "/a/b" whether or not "/a/c" exists.
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

// Needs a normalized path. "/a/b" gives "/a", "/a" gives "/", and the root is its own parent.
std::string ParentOf(const std::string& normalized) {
  const size_t cut = normalized.rfind('/');
  return cut == 0 ? "/" : normalized.substr(0, cut);
}

// True at any depth below `folder`, but not for the folder itself. The slash added to the prefix
// keeps "/ab" from counting as inside "/a".
bool IsInside(const std::string& path, const std::string& folder) {
  const std::string prefix = folder == "/" ? "/" : folder + "/";
  return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0;
}

// Bits taken off the default modes: 0666 becomes 0644 and 0777 becomes 0755.
constexpr int kUmask = 022;

}  // namespace

// Its methods do not lock; the caller holds `mutex`. The mutex is not recursive, so code that
// holds it must not call a public MemoryEnv method that locks again.
struct MemoryEnv::State {
  std::mutex mutex;
  // Keys are normalized paths, with "/" for the root. A lookup with a raw path such as "a/b" would
  // miss.
  std::map<std::string, Node> nodes;
  // Only counts up, so a file made after a removal never takes over the old one's identity.
  uint64_t nextInode = 1;
  uint64_t nextTempName = 1;
  // The largest size_t stands for no limit.
  size_t capacity = std::numeric_limits<size_t>::max();
  MemorySettingsStore settings;
  std::vector<ShellCall> shellCalls;
  std::vector<std::string> args{"veltor"};

  // The pointer stays good while other entries come and go, as std::map does not move its
  // elements, but not once its own entry is erased.
  Node* Find(const std::string& normalized) {
    auto it = nodes.find(normalized);
    return it == nodes.end() ? nullptr : &it->second;
  }
  // errno for a name that can't be made in its folder; 0 when it can.
  int ParentError(const std::string& normalized) {
    const Node* parent = Find(ParentOf(normalized));
    if (!parent) return ENOENT;
    return parent->folder ? 0 : ENOTDIR;
  }
  // Sums the files that still have a name; the bytes of a removed file that is still open are not
  // counted.
  size_t Used() const {
    size_t used = 0;
    for (const auto& [name, node] : nodes) {
      if (!node.folder) used += node.data->bytes.size();
    }
    return used;
  }
  // Checks nothing: callers first make sure that the parent is a folder and the name is free. On a
  // taken name it would swap in a new inode and empty data.
  Node& AddFile(const std::string& normalized, int mode) {
    Node& node = nodes[normalized];
    node = Node{false, nextInode++, mode, std::make_shared<FileData>()};
    return node;
  }
};

namespace {

class MemoryRawFile : public RawFile {
 public:
  MemoryRawFile(std::shared_ptr<MemoryEnv::State> state, std::shared_ptr<FileData> data,
                bool writable, bool holdsLock)
      : state_(std::move(state)), data_(std::move(data)), writable_(writable),
        holdsLock_(holdsLock) {}
  // The guard is released at the end of the body, before the members are destroyed. The mutex is
  // therefore unlocked by the time the State goes, even when this handle was its last owner.
  ~MemoryRawFile() override {
    std::lock_guard<std::mutex> guard(state_->mutex);
    if (holdsLock_) data_->locked = false;
  }
  // A copy would release the same file lock a second time.
  MemoryRawFile(const MemoryRawFile&) = delete;
  MemoryRawFile& operator=(const MemoryRawFile&) = delete;

  int64_t Size() override {
    std::lock_guard<std::mutex> guard(state_->mutex);
    return static_cast<int64_t>(data_->bytes.size());
  }
  int64_t ReadAt(int64_t offset, void* buffer, size_t n) override {
    std::lock_guard<std::mutex> guard(state_->mutex);
    if (offset < 0) return Fail(EINVAL);
    const std::vector<uint8_t>& bytes = data_->bytes;
    // Has to come before the subtraction below, which would wrap for an offset past the end. With
    // 10 bytes, offset 8 and n 4 the count is 2; at offset 10 the read returns 0.
    if (static_cast<uint64_t>(offset) >= bytes.size()) return 0;
    const size_t count = std::min(n, bytes.size() - static_cast<size_t>(offset));
    std::memcpy(buffer, bytes.data() + offset, count);
    return static_cast<int64_t>(count);
  }
  int64_t WriteAt(int64_t offset, const void* buffer, size_t n) override {
    std::lock_guard<std::mutex> guard(state_->mutex);
    if (offset < 0) return Fail(EINVAL);
    if (!writable_) return Fail(EBADF);
    std::vector<uint8_t>& bytes = data_->bytes;
    const size_t end = static_cast<size_t>(offset) + n;
    if (end > bytes.size()) {
      // Only growth is charged: 20 bytes written at offset 90 of a 100-byte file need 10 more. The
      // test comes before the resize, so a refused write changes nothing.
      if (state_->Used() + (end - bytes.size()) > state_->capacity) return Fail(ENOSPC);
      // Fills any gap with zeros: writing at offset 10 of a 4-byte file leaves bytes 4 to 9 zero.
      bytes.resize(end);
    }
    // With n of 0 the vector may be empty and its data() null, which memcpy must not be given.
    if (n) std::memcpy(bytes.data() + offset, buffer, n);
    return static_cast<int64_t>(n);
  }

 private:
  static int64_t Fail(int error) {
    errno = error;
    return -1;
  }

  std::shared_ptr<MemoryEnv::State> state_;
  std::shared_ptr<FileData> data_;
  bool writable_;
  bool holdsLock_;
};

bool Fail(int error) {
  errno = error;
  return false;
}

}  // namespace

MemoryEnv::MemoryEnv() : state_(std::make_shared<State>()) {
  // Put in directly because ParentError looks for a parent in the map, and without the root no
  // name could be made.
  state_->nodes["/"] = Node{true, state_->nextInode++, 0755, nullptr};
  state_->nodes["/tmp"] = Node{true, state_->nextInode++, 01777, nullptr};
}

MemoryEnv::~MemoryEnv() = default;

// Returns a copy, so later writes do not show in it.
std::optional<std::vector<uint8_t>> MemoryEnv::Contents(const std::string& path) {
  std::lock_guard<std::mutex> guard(state_->mutex);
  const Node* node = state_->Find(Normalize(path));
  if (!node || node->folder) return std::nullopt;
  return node->data->bytes;
}

// An existing file keeps its inode, mode and data object, so handles already open see the new
// bytes. The capacity is not applied here, which lets a test fill a disk beyond its limit.
bool MemoryEnv::PutFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::lock_guard<std::mutex> guard(state_->mutex);
  const std::string name = Normalize(path);
  if (state_->ParentError(name) != 0) return false;
  Node* node = state_->Find(name);
  if (node && node->folder) return false;
  if (!node) node = &state_->AddFile(name, 0644);
  node->data->bytes = bytes;
  return true;
}

// A limit below the present use removes nothing: writes within a file's size still succeed and
// growth fails.
void MemoryEnv::SetCapacity(size_t bytes) {
  std::lock_guard<std::mutex> guard(state_->mutex);
  state_->capacity = bytes;
}

std::vector<MemoryEnv::ShellCall> MemoryEnv::ShellCalls() {
  std::lock_guard<std::mutex> guard(state_->mutex);
  return state_->shellCalls;
}

void MemoryEnv::SetArguments(std::vector<std::string> args) {
  std::lock_guard<std::mutex> guard(state_->mutex);
  state_->args = std::move(args);
}

// Unlike a real exit, the throw unwinds the stack, so destructors of the calling code run.
void MemoryEnv::Exit(int status) { throw MemoryEnvExit{status}; }

// Refusals are sorted out before anything is changed, so a failed open neither creates, empties
// nor locks a file.
std::unique_ptr<RawFile> MemoryEnv::OpenFile(const std::string& path, OpenMode mode,
                                             OpenError* error) {
  OpenError dummy;
  OpenError& err = error ? *error : dummy;
  err = OpenError::kNone;
  std::lock_guard<std::mutex> guard(state_->mutex);
  const std::string name = Normalize(path);
  Node* node = state_->Find(name);
  auto fail = [&](OpenError why, int errnoValue) -> std::unique_ptr<RawFile> {
    err = why;
    errno = errnoValue;
    return nullptr;
  };
  const bool creates = mode == OpenMode::kWriteTruncate || mode == OpenMode::kCreateNew;
  // Comes first because the steps below use node->data, which a folder lacks.
  if (node && node->folder) return fail(OpenError::kIsDirectory, EISDIR);
  if (node && mode == OpenMode::kCreateNew) return fail(OpenError::kExists, EEXIST);
  if (!node) {
    if (!creates) return fail(OpenError::kNotFound, ENOENT);
    if (const int e = state_->ParentError(name)) return fail(OpenErrorFromErrno(e), e);
    node = &state_->AddFile(name, 0666 & ~kUmask);
  }
  const bool locks = mode == OpenMode::kReadWrite || mode == OpenMode::kLockExisting;
  // Only the two locking modes meet the lock; the other modes open a locked file all the same.
  if (locks && node->data->locked) return fail(OpenError::kLocked, EWOULDBLOCK);
  // Empties the shared data in place, so handles already open on the file see it empty too.
  if (mode == OpenMode::kWriteTruncate) node->data->bytes.clear();
  if (locks) node->data->locked = true;
  // kLockExisting holds the lock but gives a handle that can't write.
  const bool writable = mode == OpenMode::kReadWrite || creates;
  return std::make_unique<MemoryRawFile>(state_, node->data, writable, locks);
}

CreateResult MemoryEnv::CreateNewFile(const std::string& path, FileIdentity* identity) {
  std::lock_guard<std::mutex> guard(state_->mutex);
  const std::string name = Normalize(path);
  if (state_->Find(name)) {
    errno = EEXIST;
    return CreateResult::kExists;
  }
  if (const int e = state_->ParentError(name)) {
    errno = e;
    return CreateResult::kFailed;
  }
  const Node& node = state_->AddFile(name, 0600);
  // The first number is a fixed 1, as in RegularFileIdentity, so identities from the two calls can
  // be compared.
  if (identity) *identity = {1, node.inode};
  return CreateResult::kCreated;
}

std::unique_ptr<RawFile> MemoryEnv::CreateUniqueFile(const std::string& folder,
                                                     const std::string& prefix,
                                                     const std::string& suffix, int mode,
                                                     std::string* path) {
  std::lock_guard<std::mutex> guard(state_->mutex);
  const std::string dir = Normalize(folder);
  const Node* parent = state_->Find(dir);
  if (!parent || !parent->folder) {
    errno = parent ? ENOTDIR : ENOENT;
    return nullptr;
  }
  std::string name;
  do {
    // Normalize removes the doubled slash when the folder is the root: "//x1" becomes "/x1". The
    // counter is shared with CreateTempFolder and moves on past taken names.
    name = Normalize(dir + "/" + prefix + std::to_string(state_->nextTempName++) + suffix);
  } while (state_->Find(name));
  // A negative mode asks for the default, 0644; a given mode is used without the umask.
  Node& node = state_->AddFile(name, mode < 0 ? 0666 & ~kUmask : mode);
  *path = folder + "/" + name.substr(name.rfind('/') + 1);
  return std::make_unique<MemoryRawFile>(state_, node.data, true, false);
}

namespace {

// Moves `from` (and, for a folder, everything in it) to `to`, which is free.
void MoveNode(std::map<std::string, Node>& nodes, const std::string& from, const std::string& to) {
  // Gathered first and put back after the loop, since entries added during it could be visited
  // again under their new names.
  std::vector<std::pair<std::string, Node>> moved;
  for (auto it = nodes.begin(); it != nodes.end();) {
    if (it->first == from || IsInside(it->first, from)) {
      // Keeps the part after `from`: moving "/a" to "/b" turns "/a/x" into "/b/x".
      moved.emplace_back(to + it->first.substr(from.size()), std::move(it->second));
      it = nodes.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& [name, node] : moved) nodes[name] = std::move(node);
}

}  // namespace

namespace {

// rename(2) within the state, whose lock the caller holds; without
// `replace`, a taken name fails with EEXIST in the same step.
bool RenameIn(MemoryEnv::State& state, const std::string& from, const std::string& to,
              bool replace);

}  // namespace

bool MemoryEnv::Rename(const std::string& from, const std::string& to) {
  std::lock_guard<std::mutex> guard(state_->mutex);
  return RenameIn(*state_, from, to, true);
}

bool MemoryEnv::RenameNoReplace(const std::string& from, const std::string& to) {
  std::lock_guard<std::mutex> guard(state_->mutex);
  return RenameIn(*state_, from, to, false);
}

namespace {

// The order of the checks decides which errno wins. The root can be neither moved nor replaced:
// any other target lies inside it, and as a target it is a folder that is not empty.
bool RenameIn(MemoryEnv::State& state, const std::string& from, const std::string& to,
              bool replace) {
  const std::string source = Normalize(from), target = Normalize(to);
  const Node* moving = state.Find(source);
  if (!moving) return Fail(ENOENT);
  if (const int e = state.ParentError(target)) return Fail(e);
  const Node* there = state.Find(target);
  if (there && !replace) return Fail(EEXIST);
  // Must come before the replacement below, which would erase the very node being moved.
  if (source == target) return true;
  // Moving "/a" to "/a/b" would leave the tree without a path from the root.
  if (moving->folder && IsInside(target, source)) return Fail(EINVAL);
  if (there) {
    if (there->folder != moving->folder) return Fail(there->folder ? EISDIR : ENOTDIR);
    if (there->folder) {
      for (const auto& [name, node] : state.nodes) {
        if (IsInside(name, target)) return Fail(ENOTEMPTY);
      }
    }
    // Frees the name for MoveNode; `there` must not be used after this. Handles open on the
    // replaced file keep its bytes.
    state.nodes.erase(target);
  }
  MoveNode(state.nodes, source, target);
  return true;
}

}  // namespace

void MemoryEnv::SyncFolder(const std::string&) {}

bool MemoryEnv::PathExists(const std::string& path) {
  std::lock_guard<std::mutex> guard(state_->mutex);
  return state_->Find(Normalize(path)) != nullptr;
}

PathKind MemoryEnv::KindOf(const std::string& path, bool) {
  std::lock_guard<std::mutex> guard(state_->mutex);
  const Node* node = state_->Find(Normalize(path));
  if (!node) {
    errno = ENOENT;
    return PathKind::kMissing;
  }
  return node->folder ? PathKind::kFolder : PathKind::kFile;
}

bool MemoryEnv::SetModifiedTime(const std::string& path, int64_t) {
  std::lock_guard<std::mutex> guard(state_->mutex);
  if (state_->Find(Normalize(path))) return true;
  errno = ENOENT;
  return false;
}

std::optional<int> MemoryEnv::PermissionBits(const std::string& path) {
  std::lock_guard<std::mutex> guard(state_->mutex);
  const Node* node = state_->Find(Normalize(path));
  if (!node) {
    errno = ENOENT;
    return std::nullopt;
  }
  // Drops the bits above the permissions: "/tmp", made with 01777, reports 0777.
  return node->mode & 0777;
}

std::optional<FileIdentity> MemoryEnv::RegularFileIdentity(const std::string& path) {
  std::lock_guard<std::mutex> guard(state_->mutex);
  const Node* node = state_->Find(Normalize(path));
  if (!node || node->folder) return std::nullopt;
  return FileIdentity{1, node->inode};
}

std::optional<std::string> MemoryEnv::ResolvedPath(const std::string& path) {
  std::lock_guard<std::mutex> guard(state_->mutex);
  const std::string name = Normalize(path);
  if (!state_->Find(name)) {
    errno = ENOENT;
    return std::nullopt;
  }
  return name;
}

// Two spellings such as "a" and "/x/../a" lead to one node. When either path is missing the answer
// is false.
bool MemoryEnv::SameFile(const std::string& a, const std::string& b) {
  std::lock_guard<std::mutex> guard(state_->mutex);
  const Node* na = state_->Find(Normalize(a));
  const Node* nb = state_->Find(Normalize(b));
  return na && nb && na->inode == nb->inode;
}

bool MemoryEnv::RemoveFile(const std::string& path) {
  std::lock_guard<std::mutex> guard(state_->mutex);
  auto it = state_->nodes.find(Normalize(path));
  if (it == state_->nodes.end()) return Fail(ENOENT);
  if (it->second.folder) return Fail(EISDIR);
  state_->nodes.erase(it);  // open files keep their bytes
  return true;
}

bool MemoryEnv::MakeFolder(const std::string& path, int mode) {
  std::lock_guard<std::mutex> guard(state_->mutex);
  const std::string name = Normalize(path);
  if (state_->Find(name)) return Fail(EEXIST);
  if (const int e = state_->ParentError(name)) return Fail(e);
  // The mode is masked by the umask here, unlike in CreateTempFolder. Missing parents are not
  // made; the check above refuses them.
  state_->nodes[name] = Node{true, state_->nextInode++, mode & ~kUmask & 07777, nullptr};
  return true;
}

bool MemoryEnv::ListFolder(const std::string& path, std::vector<std::string>& names) {
  // Cleared before the checks, so a failed call leaves an empty list rather than old names.
  names.clear();
  std::lock_guard<std::mutex> guard(state_->mutex);
  const std::string folder = Normalize(path);
  const Node* node = state_->Find(folder);
  if (!node) return Fail(ENOENT);
  if (!node->folder) return Fail(ENOTDIR);
  // Length of the folder's name with its slash: 3 for "/a", so "/a/b" yields "b". The root already
  // ends in its slash.
  const size_t skip = folder == "/" ? 1 : folder.size() + 1;
  // The map's order of full names is the bytewise order of the names
  // inside one folder.
  for (const auto& [name, child] : state_->nodes) {
    // A further slash means a deeper entry: "/a/b/c" is skipped when "/a" is listed.
    if (IsInside(name, folder) && name.find('/', skip) == std::string::npos) {
      names.push_back(name.substr(skip));
    }
  }
  return true;
}

std::string MemoryEnv::CreateTempFolder(const std::string& prefix) {
  // A slash would name a place below a folder in "/tmp" that may not exist. The empty string
  // reports the failure.
  if (prefix.find('/') != std::string::npos) return std::string();
  std::lock_guard<std::mutex> guard(state_->mutex);
  std::string name;
  do {
    name = "/tmp/" + prefix + std::to_string(state_->nextTempName++);
  } while (state_->Find(name));
  state_->nodes[name] = Node{true, state_->nextInode++, 0700, nullptr};
  return name;
}

bool MemoryEnv::RemoveEmptyFolder(const std::string& path) {
  std::lock_guard<std::mutex> guard(state_->mutex);
  const std::string folder = Normalize(path);
  const Node* node = state_->Find(folder);
  if (!node) return Fail(ENOENT);
  if (!node->folder) return Fail(ENOTDIR);
  // Without the root entry every later parent lookup at the top level would fail.
  if (folder == "/") return Fail(EBUSY);
  for (const auto& [name, child] : state_->nodes) {
    if (IsInside(name, folder)) return Fail(ENOTEMPTY);
  }
  state_->nodes.erase(folder);
  return true;
}

SettingsStore& MemoryEnv::Settings() { return state_->settings; }

// Starts nothing and always reports success; the call is only kept for ShellCalls.
bool MemoryEnv::ShellOpen(const std::string& program, const std::string& path) {
  std::lock_guard<std::mutex> guard(state_->mutex);
  state_->shellCalls.push_back({program, path});
  return true;
}

std::string MemoryEnv::CommandLine() {
  std::lock_guard<std::mutex> guard(state_->mutex);
  std::string line;
  for (const std::string& a : state_->args) {
    if (!line.empty()) line += ' ';
    // Quotes just the arguments with a space: veltor and my disk.atr give veltor "my disk.atr".
    line += a.find(' ') == std::string::npos ? a : "\"" + a + "\"";
  }
  return line;
}

std::optional<std::vector<std::string>> MemoryEnv::Arguments() {
  std::lock_guard<std::mutex> guard(state_->mutex);
  return state_->args;
}

}  // namespace veltor
