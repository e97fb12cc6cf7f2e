#include "cli/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace veltor::cli {

namespace {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

bool WriteAll(int fd, const uint8_t* data, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, data, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    data += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The exclusive lock a read-write open takes, on the file `path` names
// itself (a link is replaced, never what it points to). -1 and `*error` when
// another program holds it; -1 alone when there is no such file to lock.
int LockForReplace(const std::string& path, std::string* error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    *error = "can't replace " + path + ": it is in use by another program";
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

bool InUseByAnotherProgram(const std::string& path, std::string* error) {
  error->clear();
  const int fd = LockForReplace(path, error);
  if (fd >= 0) ::close(fd);
  return !error->empty();
}

std::string StageFile(const std::string& target, const std::vector<uint8_t>& bytes,
                      std::string* error, int mode) {
  const size_t slash = target.rfind('/');
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  const size_t dot = base.rfind('.');
  const std::string suffix = dot == std::string::npos ? "" : base.substr(dot);
  std::string name = FolderOf(target) + "/." + base + ".XXXXXX" + suffix;
  // mkstemps: a unique name, created with O_EXCL and mode 0600.
  const int fd = ::mkstemps(name.data(), static_cast<int>(suffix.size()));
  if (fd < 0) {
    *error = Errno("can't create a file beside " + target);
    return "";
  }
  // The finished image gets the usual mode of a new file, unless told.
  if (mode < 0) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = static_cast<int>(0666 & ~mask);
  }
  ::fchmod(fd, static_cast<mode_t>(mode));
  const bool ok = WriteAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
  const int savedErrno = errno;
  ::close(fd);
  if (!ok) {
    errno = savedErrno;
    *error = Errno("can't write " + name);
    ::unlink(name.c_str());
    return "";
  }
  return name;
}

bool PublishFile(const std::string& staged, const std::string& target, bool replace,
                 std::string* error) {
  const int fd = ::open(staged.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
  bool ok;
  if (replace) {
    // A run that holds the old image keeps writing to it: its work would
    // vanish with the file. The lock is held until the new file is in place.
    error->clear();
    const int lock = LockForReplace(target, error);
    ok = error->empty() && ::rename(staged.c_str(), target.c_str()) == 0;
    if (!ok && error->empty()) *error = Errno("can't write " + target);
    if (lock >= 0) ::close(lock);
  } else {
    // Never over an existing name, a dangling link included: the kernel
    // checks and moves in one step.
    ok = ::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0;
    if (!ok && (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
      // A file system without that: claim the name with an exclusive
      // create, then move the finished file over our own claim.
      const int claim = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (claim >= 0) {
        ::close(claim);
        ok = ::rename(staged.c_str(), target.c_str()) == 0;
        if (!ok) ::unlink(target.c_str());
      }
    }
    if (!ok) {
      *error = errno == EEXIST ? target + " already exists (--force replaces it)"
                               : Errno("can't write " + target);
    }
  }
  if (ok) {
    SyncFolder(FolderOf(target));
  } else {
    ::unlink(staged.c_str());
  }
  return ok;
}

HostKind KindOf(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return HostKind::kMissing;
  if (S_ISREG(st.st_mode)) return HostKind::kFile;
  if (S_ISDIR(st.st_mode)) return HostKind::kFolder;
  return HostKind::kOther;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeFolder(const std::string& path, std::string* error, bool followLink) {
  if (::mkdir(path.c_str(), 0777) == 0) return true;
  if (errno == EEXIST && (followLink ? IsFolder(path) : KindOf(path) == HostKind::kFolder)) {
    return true;
  }
  *error = errno == EEXIST ? path + " exists and isn't a folder" : Errno("can't make " + path);
  return false;
}

bool ListFolder(const std::string& path, std::vector<std::string>& names, std::string* error) {
  names.clear();
  DIR* dir = ::opendir(path.c_str());
  if (!dir) {
    *error = Errno("can't read folder " + path);
    return false;
  }
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return true;
}

}  // namespace veltor::cli
