#include "platform/host_env.h"

#include <cerrno>

namespace veltor {

bool IsSettingsKey(const std::string& key) {
  if (key.empty()) return false;
  for (const char c : key) {
    const bool letterOrDigit =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letterOrDigit && c != '-' && c != '_' && c != '.') return false;
  }
  return true;
}

PathParts SplitPath(const std::string& path, char separator) {
  const size_t cut = path.rfind(separator);
  if (cut == std::string::npos) return {"", path};
  return {path.substr(0, cut + 1), path.substr(cut + 1)};
}

std::string FolderOf(const std::string& path) {
  const std::string folder = SplitPath(path).folder;
  if (folder.empty()) return ".";
  return folder.size() == 1 ? folder : folder.substr(0, folder.size() - 1);
}

bool WriteAllAt(RawFile& file, int64_t offset, const uint8_t* bytes, size_t n) {
  while (n > 0) {
    const int64_t w = file.WriteAt(offset, bytes, n);
    if (w <= 0) {
      if (w == 0) errno = ENOSPC;
      return false;
    }
    offset += w;
    bytes += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

std::string StageFile(HostEnv& env, const std::string& target, const std::vector<uint8_t>& bytes,
                      std::string* error, int mode, StagedName naming) {
  const std::string base = BaseNameOf(target);
  const size_t dot = base.rfind('.');
  const std::string suffix =
      dot == std::string::npos || naming == StagedName::kPlain ? "" : base.substr(dot);
  std::string staged;
  std::unique_ptr<RawFile> file =
      env.CreateUniqueFile(FolderOf(target), "." + base + ".", suffix, mode, &staged);
  if (!file) {
    *error = ErrnoText("can't create a file beside " + target);
    return "";
  }
  const bool ok = WriteAllAt(*file, 0, bytes.data(), bytes.size()) && file->Sync();
  const int savedErrno = errno;
  file.reset();
  if (!ok) {
    errno = savedErrno;
    *error = ErrnoText("can't write " + staged);
    env.RemoveFile(staged);
    errno = savedErrno;
    return "";
  }
  return staged;
}

namespace {

// The lock a read-write open takes, on the file `path` names itself (a link
// is replaced, never what it points to); held while the result lives. Null
// and `*error` when another program holds it; null alone when there is no
// regular file to lock.
std::unique_ptr<RawFile> LockForReplace(HostEnv& env, const std::string& path,
                                        std::string* error) {
  OpenError why = OpenError::kNone;
  std::unique_ptr<RawFile> lock = env.OpenFile(path, OpenMode::kLockExisting, &why);
  if (why == OpenError::kLocked) {
    *error = "can't replace " + path + ": it is in use by another program";
  }
  return lock;
}

}  // namespace

bool InUseByAnotherProgram(HostEnv& env, const std::string& path, std::string* error) {
  error->clear();
  LockForReplace(env, path, error);
  return !error->empty();
}

namespace {

// Some callers wrote the staged file without syncing it: a sync that fails
// means its bytes may never reach the disk, so it is not published.
bool SyncStaged(HostEnv& env, const std::string& staged) {
  const std::unique_ptr<RawFile> file = env.OpenFile(staged, OpenMode::kReadOnly);
  return file && file->Sync();
}

}  // namespace

bool PublishFile(HostEnv& env, const std::string& staged, const std::string& target, bool replace,
                 std::string* error, PublishSync sync) {
  error->clear();
  // A run that holds the old image keeps writing to it: its work would
  // vanish with the file. The lock is held until the new file is in place.
  const std::unique_ptr<RawFile> lock = replace ? LockForReplace(env, target, error) : nullptr;
  const bool durable = sync == PublishSync::kAlways || (replace && env.PathExists(target));
  bool ok = error->empty();
  if (ok && durable && !SyncStaged(env, staged)) {
    ok = false;
    *error = ErrnoText("can't write " + target);
  } else if (ok && replace) {
    ok = env.Rename(staged, target);
    if (!ok) *error = ErrnoText("can't write " + target);
  } else if (ok) {
    // Never over an existing name, a dangling link included.
    ok = env.RenameNoReplace(staged, target);
    if (!ok) {
      *error = errno == EEXIST ? target + " already exists (--force replaces it)"
                               : ErrnoText("can't write " + target);
    }
  }
  if (ok) {
    if (durable) env.SyncFolder(FolderOf(target));
  } else {
    const int reason = errno;
    env.RemoveFile(staged);
    errno = reason;
  }
  return ok;
}

}  // namespace veltor
