/*
 * Carries out the host environment's file, folder, program and argument requests with POSIX calls.
 * OpenPosixFile turns an open mode into flags, checks what was opened, takes a lock where the mode
 * calls for one and hands the descriptor to a PosixRawFile, which closes it when destroyed. Failed
 * system calls are reported through null, false, empty or error values. Where a name must be new,
 * it is claimed with an exclusive create, so that a file already there is not overwritten.
 * Settings live in a memory store made with the environment, and the stored arguments feed
 * CommandLine and Arguments.
 */
#include "platform/posix_platform.h"

#include <dirent.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/posix_io.h"

#include <algorithm>
#include <system_error>
#include <thread>

extern char** environ;

namespace veltor {

namespace {

// Owns its descriptor. Copying is deleted because a second copy would close the same number again,
// perhaps after it had been given to another file. Reads and writes carry their own offset, so
// they do not depend on a shared file position.
class PosixRawFile : public RawFile {
 public:
  explicit PosixRawFile(int fd) : fd_(fd) {}
  ~PosixRawFile() override { ::close(fd_); }
  PosixRawFile(const PosixRawFile&) = delete;
  PosixRawFile& operator=(const PosixRawFile&) = delete;

  int64_t Size() override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return -1;
    return st.st_size;
  }

  // Repeats pread because one call may return less than asked. A count below `n` means the end of
  // the file was reached: 20 bytes asked at offset 90 of a 100-byte file give 10, then 0, and the
  // result is 10. An error gives -1 even if earlier rounds had read something.
  int64_t ReadAt(int64_t offset, void* buffer, size_t n) override {
    if (offset < 0) return -1;
    size_t done = 0;
    while (done < n) {
      const ssize_t r = RetryOnEintr([&] {
        return ::pread(fd_, static_cast<char*>(buffer) + done, n - done,
                       static_cast<off_t>(offset + static_cast<int64_t>(done)));
      });
      if (r < 0) return -1;
      if (r == 0) break;
      done += static_cast<size_t>(r);
    }
    return static_cast<int64_t>(done);
  }

  // Success returns `n`. After -1, part of the data may already be in the file, because earlier
  // rounds are not undone.
  int64_t WriteAt(int64_t offset, const void* buffer, size_t n) override {
    if (offset < 0) return -1;
    size_t done = 0;
    while (done < n) {
      const ssize_t r = RetryOnEintr([&] {
        return ::pwrite(fd_, static_cast<const char*>(buffer) + done, n - done,
                        static_cast<off_t>(offset + static_cast<int64_t>(done)));
      });
      if (r < 0) return -1;
      done += static_cast<size_t>(r);
    }
    return static_cast<int64_t>(done);
  }

  bool Sync() override { return ::fsync(fd_) == 0; }

 private:
  int fd_;
};

std::string QuoteIfSpaced(const std::string& arg) {
  return arg.find(' ') == std::string::npos ? arg : "\"" + arg + "\"";
}

}  // namespace

// A write may take only part of the data, so the pointer and the remaining count move on together.
// With `n` 0 it returns true without touching `fd`.
bool WriteAllToFd(int fd, const void* data, size_t n) {
  const char* bytes = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t w = RetryOnEintr([&] { return ::write(fd, bytes, n); });
    if (w <= 0) return false;
    bytes += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

OpenError OpenErrorFromErrno(int e) {
  switch (e) {
    case ENOENT: return OpenError::kNotFound;
    case EISDIR: return OpenError::kIsDirectory;
    case EEXIST: return OpenError::kExists;
    default: return OpenError::kOther;
  }
}

std::string ErrnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

namespace {

// The lock-only open: the name itself, never through a link, and a regular
// file only.
std::unique_ptr<RawFile> OpenLocked(const std::string& path, OpenError& err) {
  // O_NOFOLLOW makes a link in the last path component fail with ELOOP, reported below as
  // kNotRegular. O_NONBLOCK keeps the open from waiting on a FIFO, which the file type check then
  // refuses.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    err = errno == ELOOP ? OpenError::kNotRegular : OpenErrorFromErrno(errno);
    return nullptr;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    err = OpenError::kNotRegular;
    ::close(fd);
    return nullptr;
  }
  // LOCK_NB fails at once with EWOULDBLOCK when another open holds the lock. The lock belongs to
  // this open file, so it lasts until the returned RawFile closes the descriptor.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    err = errno == EWOULDBLOCK ? OpenError::kLocked : OpenError::kOther;
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<PosixRawFile>(fd);
}

}  // namespace

std::unique_ptr<RawFile> OpenPosixFile(const std::string& path, OpenMode mode,
                                       OpenError* error) {
  // `error` may be null; the dummy lets the code below set `err` without asking each time.
  OpenError dummy;
  OpenError& err = error ? *error : dummy;
  err = OpenError::kNone;
  // Taken out before the flags are built, so the kLockExisting case in the switch only completes
  // the list of modes.
  if (mode == OpenMode::kLockExisting) return OpenLocked(path, err);
  int flags = O_CLOEXEC;
  switch (mode) {
    case OpenMode::kReadWrite: flags |= O_RDWR; break;
    case OpenMode::kReadOnly: flags |= O_RDONLY; break;
    case OpenMode::kReadRegular: flags |= O_RDONLY | O_NONBLOCK | O_NOCTTY; break;
    case OpenMode::kReadRegularNoLink:
      flags |= O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW;
      break;
    // Non-blocking: a FIFO without a reader must not hold the caller up
    // (it is refused below anyway).
    case OpenMode::kWriteTruncate: flags |= O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK; break;
    case OpenMode::kCreateNew: flags |= O_WRONLY | O_CREAT | O_EXCL; break;
    case OpenMode::kLockExisting: break;
  }
  struct stat st;
  // A device or a FIFO is not even opened for an export: opening some
  // devices acts on them already.
  if (mode == OpenMode::kWriteTruncate && ::stat(path.c_str(), &st) == 0 &&
      !S_ISREG(st.st_mode)) {
    err = S_ISDIR(st.st_mode) ? OpenError::kIsDirectory : OpenError::kOther;
    return nullptr;
  }
  // The umask takes its bits off 0666 when a file is created: with 022 the new file gets 0644.
  const int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) {
    err = mode == OpenMode::kReadRegularNoLink && errno == ELOOP ? OpenError::kNotRegular
                                                                 : OpenErrorFromErrno(errno);
    return nullptr;
  }
  // A directory can be opened with O_RDONLY without an error, so it has to be recognised after the
  // open.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    err = OpenError::kIsDirectory;
    ::close(fd);
    return nullptr;
  }
  // Imports and exports take regular files only: a FIFO or a device would
  // block or swallow the data. O_NONBLOCK only kept open() from waiting on
  // a FIFO; reads and writes of a regular file never block.
  const bool readRegular =
      mode == OpenMode::kReadRegular || mode == OpenMode::kReadRegularNoLink;
  if (readRegular || mode == OpenMode::kWriteTruncate) {
    // For anything but a regular file `fl` is set to -1, so a wrong type and a failing fcntl share
    // one refusal. For a regular file O_NONBLOCK is cleared again before the descriptor is handed
    // out.
    const int fl = S_ISREG(st.st_mode) ? ::fcntl(fd, F_GETFL) : -1;
    if (fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) {
      err = readRegular ? OpenError::kNotRegular : OpenError::kOther;
      ::close(fd);
      return nullptr;
    }
  }
  // Only the read-write mode locks here. A second such open of the same file gets kLocked, even
  // within this process, because flock ties the lock to each open and not to the process.
  if (mode == OpenMode::kReadWrite && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    err = errno == EWOULDBLOCK ? OpenError::kLocked : OpenError::kOther;
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<PosixRawFile>(fd);
}

// --- settings kept in memory ---

std::optional<std::string> MemorySettingsStore::Read(const std::string& key) {
  const auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

// A key that IsSettingsKey rejects is not stored. An existing value is replaced.
bool MemorySettingsStore::Write(const std::string& key, const std::string& value) {
  if (!IsSettingsKey(key)) return false;
  values_[key] = value;
  return true;
}

// Removing a key that is not there counts as success too.
bool MemorySettingsStore::Remove(const std::string& key) {
  values_.erase(key);
  return true;
}

// --- the POSIX environment ---

PosixEnv::PosixEnv(int argc, const char* const* argv)
    : settings_(std::make_unique<MemorySettingsStore>()) {
  // A null entry becomes an empty string, so the later arguments keep their positions.
  for (int i = 0; i < argc; ++i) args_.emplace_back(argv[i] ? argv[i] : "");
}

// Built on first use and shared from then on. It holds no arguments, so its CommandLine consists
// of the program path alone.
PosixEnv& DefaultPosixEnv() {
  static PosixEnv env(0, nullptr);
  return env;
}

// _Exit runs no destructors and no atexit handlers, so whatever must be saved has to be saved
// before this call.
void PosixEnv::Exit(int status) { std::_Exit(status); }

std::unique_ptr<RawFile> PosixEnv::OpenFile(const std::string& path, OpenMode mode,
                                            OpenError* error) {
  return OpenPosixFile(path, mode, error);
}

std::unique_ptr<RawFile> PosixEnv::CreateUniqueFile(const std::string& folder,
                                                    const std::string& prefix,
                                                    const std::string& suffix, int mode,
                                                    std::string* path) {
  // mkstemps replaces the six X's in `name` itself, and the suffix length tells it where they end.
  // `*path` is set only on success.
  std::string name = folder + "/" + prefix + "XXXXXX" + suffix;
  // mkstemps: a unique name, created with O_EXCL and mode 0600.
  const int fd = ::mkstemps(name.data(), static_cast<int>(suffix.size()));
  if (fd < 0) return nullptr;
  // A negative `mode` asks for the permissions an ordinary new file would get. The umask can only
  // be read by setting it, so it is put back at once; 022 gives 0666 & ~022 = 0644.
  if (mode < 0) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = static_cast<int>(0666 & ~mask);
  }
  ::fchmod(fd, static_cast<mode_t>(mode));
  *path = name;
  return std::make_unique<PosixRawFile>(fd);
}

bool PosixEnv::Rename(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool PosixEnv::RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  // These errors mean that the flag is not supported here. Any other, such as EEXIST for a name
  // already taken, is the final answer.
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
  // A file system without that: claim the name with an exclusive create,
  // then move the finished file over our own claim.
  const int claim = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (claim < 0) return false;
  ::close(claim);
  if (::rename(from.c_str(), to.c_str()) == 0) return true;
  // unlink may change errno, so the rename's error is kept for the caller while the empty claim is
  // removed.
  const int saved = errno;
  ::unlink(to.c_str());
  errno = saved;
  return false;
}

// Syncing the folder makes a rename or a new name in it durable, which syncing the file alone does
// not promise. Failures are not reported to the caller.
void PosixEnv::SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// A link whose target is gone is kMissing when links are followed, and kOther when they are not.
PathKind PosixEnv::KindOf(const std::string& path, bool followLinks) {
  struct stat st;
  if ((followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) {
    return PathKind::kMissing;
  }
  if (S_ISREG(st.st_mode)) return PathKind::kFile;
  if (S_ISDIR(st.st_mode)) return PathKind::kFolder;
  return PathKind::kOther;
}

std::optional<int> PosixEnv::PermissionBits(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return static_cast<int>(st.st_mode & 0777);
}

bool PosixEnv::SetModifiedTime(const std::string& path, int64_t unixSeconds) {
  // The access time is left as it is.
  const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(unixSeconds), 0}};
  return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

bool PosixEnv::MakeFolder(const std::string& path, int mode) {
  return ::mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0;
}

// `names` is emptied even when the folder can't be opened. The names are sorted by bytes, because
// readdir promises no order.
bool PosixEnv::ListFolder(const std::string& path, std::vector<std::string>& names) {
  names.clear();
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return false;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return true;
}

bool PosixEnv::ShellOpen(const std::string& program, const std::string& path) {
  // A path that begins with '-' would read as an option.
  const std::string argument = !path.empty() && path[0] == '-' ? "./" + path : path;
  std::vector<std::string> args = {program.empty() ? std::string("xdg-open") : program, argument};
  std::vector<char*> argv;
  // The pointers lead into the strings of `args`, so `args` must not change until the spawn is
  // done. The list has to end with a null pointer.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  const int rc = ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  // posix_spawnp returns its error number instead of setting errno, hence strerror(rc).
  if (rc != 0) {
    std::fprintf(stderr, "veltor: can't start %s: %s\n", argv[0], std::strerror(rc));
    return false;
  }
  // Reap exactly this child, off the window's thread: no fork of a threaded
  // GUI process, no process-wide SIGCHLD disposition that would break the
  // waits of other code.
  try {
    // `pid` is captured by value because the detached thread outlives this call.
    std::thread([pid] {
      int status;
      RetryOnEintr([&] { return ::waitpid(pid, &status, 0); });
    }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the child stays a zombie until the process ends.
  }
  return true;
}

// TMP is tried before TMPDIR, and a value counts only if it names an existing folder. Quotes and
// trailing slashes are dropped first: "/var/tmp/" in quotes becomes /var/tmp, while a lone /
// stays.
std::string PosixEnv::TempDirectory() {
  for (const char* name : {"TMP", "TMPDIR"}) {
    const char* v = std::getenv(name);
    if (!v) continue;
    std::string dir;
    for (const char* c = v; *c; ++c) {
      if (*c != '"') dir += *c;
    }
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    struct stat st;
    if (!dir.empty() && ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return dir;
  }
  return "/tmp";
}

CreateResult PosixEnv::CreateNewFile(const std::string& path, FileIdentity* identity) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno == EEXIST ? CreateResult::kExists : CreateResult::kFailed;
  struct stat st;
  // The identity is read from the open descriptor, so it belongs to the file just created even if
  // the name is changed meanwhile. If it was asked for but can't be read, the file is removed and
  // the call fails.
  const bool known = ::fstat(fd, &st) == 0;
  ::close(fd);
  if (identity) {
    if (!known) {
      ::unlink(path.c_str());
      return CreateResult::kFailed;
    }
    *identity = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  }
  return CreateResult::kCreated;
}

bool PosixEnv::PathExists(const std::string& path) {
  struct stat st;
  // lstat looks at the name itself, so a link with a missing target still counts as existing.
  return ::lstat(path.c_str(), &st) == 0;
}

std::optional<FileIdentity> PosixEnv::RegularFileIdentity(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

std::optional<std::string> PosixEnv::ResolvedPath(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return std::nullopt;
  std::string text = resolved;
  std::free(resolved);
  return text;
}

// Links are followed, so a link and its target are the same file. Both paths must exist; two
// missing ones are not the same.
bool PosixEnv::SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool PosixEnv::RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

std::string PosixEnv::CreateTempFolder(const std::string& prefix) {
  // A slash would move the new folder out of the temporary directory or into a subfolder, so such
  // a prefix gives an empty result.
  if (prefix.find('/') != std::string::npos) return std::string();
  std::string pattern = TempDirectory() + "/" + prefix + "XXXXXX";
  if (!::mkdtemp(pattern.data())) return std::string();
  // Drop targets get the paths inside as URIs: they must be absolute.
  char* absolute = ::realpath(pattern.c_str(), nullptr);
  if (!absolute) {
    ::rmdir(pattern.c_str());
    return std::string();
  }
  std::string folder(absolute);
  std::free(absolute);
  return folder;
}

bool PosixEnv::RemoveEmptyFolder(const std::string& path) {
  struct stat st;
  // lstat refuses a link to a folder. rmdir itself fails on a folder that still has entries, so no
  // contents are lost.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  return ::rmdir(path.c_str()) == 0;
}

std::string PosixEnv::CommandLine() {
  std::string line = QuoteIfSpaced(RunningProgramPath());
  // Starts at 1 because the resolved program path already stands in for the first argument.
  for (size_t i = 1; i < args_.size(); ++i) line += " " + QuoteIfSpaced(args_[i]);
  return line;
}

std::optional<std::vector<std::string>> PosixEnv::Arguments() {
  std::vector<std::string> args{RunningProgramPath()};
  if (args_.size() > 1) args.insert(args.end(), args_.begin() + 1, args_.end());
  return args;
}

std::string RunningProgramPath() {
  std::vector<char> buf(4096);
  // readlink adds no terminating zero, so the string is built from the returned length. If the
  // link can't be read, the bare program name is used.
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return "veltor";
  return std::string(buf.data(), static_cast<size_t>(n));
}

}  // namespace veltor
