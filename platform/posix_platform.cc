#include "platform/posix_platform.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <system_error>
#include <thread>

extern char** environ;

namespace veltor {

namespace {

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

  int64_t ReadAt(int64_t offset, void* buffer, size_t n) override {
    if (offset < 0) return -1;
    size_t done = 0;
    while (done < n) {
      const ssize_t r = ::pread(fd_, static_cast<char*>(buffer) + done, n - done,
                                static_cast<off_t>(offset + static_cast<int64_t>(done)));
      if (r < 0) {
        if (errno == EINTR) continue;
        return -1;
      }
      if (r == 0) break;
      done += static_cast<size_t>(r);
    }
    return static_cast<int64_t>(done);
  }

  int64_t WriteAt(int64_t offset, const void* buffer, size_t n) override {
    if (offset < 0) return -1;
    size_t done = 0;
    while (done < n) {
      const ssize_t r = ::pwrite(fd_, static_cast<const char*>(buffer) + done, n - done,
                                 static_cast<off_t>(offset + static_cast<int64_t>(done)));
      if (r < 0) {
        if (errno == EINTR) continue;
        return -1;
      }
      done += static_cast<size_t>(r);
    }
    return static_cast<int64_t>(done);
  }

 private:
  int fd_;
};

OpenError ErrorFromErrno(int e) {
  switch (e) {
    case ENOENT: return OpenError::kNotFound;
    case EISDIR: return OpenError::kIsDirectory;
    case EEXIST: return OpenError::kExists;
    default: return OpenError::kOther;
  }
}

std::string QuoteIfSpaced(const std::string& arg) {
  return arg.find(' ') == std::string::npos ? arg : "\"" + arg + "\"";
}

}  // namespace

std::unique_ptr<RawFile> OpenPosixFile(const std::string& path, OpenMode mode,
                                       OpenError* error) {
  OpenError dummy;
  OpenError& err = error ? *error : dummy;
  err = OpenError::kNone;
  int flags = O_CLOEXEC;
  switch (mode) {
    case OpenMode::kReadWrite: flags |= O_RDWR; break;
    case OpenMode::kReadOnly: flags |= O_RDONLY; break;
    case OpenMode::kReadRegular: flags |= O_RDONLY | O_NONBLOCK | O_NOCTTY; break;
    // Non-blocking: a FIFO without a reader must not hold the caller up
    // (it is refused below anyway).
    case OpenMode::kWriteTruncate: flags |= O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK; break;
    case OpenMode::kCreateNew: flags |= O_WRONLY | O_CREAT | O_EXCL; break;
  }
  struct stat st;
  // A device or a FIFO is not even opened for an export: opening some
  // devices acts on them already.
  if (mode == OpenMode::kWriteTruncate && ::stat(path.c_str(), &st) == 0 &&
      !S_ISREG(st.st_mode)) {
    err = S_ISDIR(st.st_mode) ? OpenError::kIsDirectory : OpenError::kOther;
    return nullptr;
  }
  const int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) {
    err = ErrorFromErrno(errno);
    return nullptr;
  }
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    err = OpenError::kIsDirectory;
    ::close(fd);
    return nullptr;
  }
  // Imports and exports take regular files only: a FIFO or a device would
  // block or swallow the data. O_NONBLOCK only kept open() from waiting on
  // a FIFO; reads and writes of a regular file never block.
  if (mode == OpenMode::kReadRegular || mode == OpenMode::kWriteTruncate) {
    const int fl = S_ISREG(st.st_mode) ? ::fcntl(fd, F_GETFL) : -1;
    if (fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) {
      err = mode == OpenMode::kReadRegular ? OpenError::kNotRegular : OpenError::kOther;
      ::close(fd);
      return nullptr;
    }
  }
  if (mode == OpenMode::kReadWrite && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    err = errno == EWOULDBLOCK ? OpenError::kLocked : OpenError::kOther;
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<PosixRawFile>(fd);
}

// --- settings kept in memory ---

bool MemorySettingsStore::KeyExists(RegistryRoot root, const std::string& key) {
  return keys_.count({root, key}) != 0;
}

std::optional<std::string> MemorySettingsStore::ReadDefault(RegistryRoot root,
                                                            const std::string& key) {
  auto it = keys_.find({root, key});
  if (it == keys_.end() || !it->second.isString) return std::nullopt;
  return it->second.text;
}

bool MemorySettingsStore::WriteDefault(RegistryRoot root, const std::string& key,
                                       const std::string& value) {
  keys_[{root, key}] = Value{true, value};
  return true;
}

bool MemorySettingsStore::DeleteKey(RegistryRoot root, const std::string& key) {
  auto it = keys_.find({root, key});
  if (it == keys_.end()) return false;
  const std::string prefix = key + "\\";
  for (const auto& [k, v] : keys_) {
    if (k.first == root && k.second.compare(0, prefix.size(), prefix) == 0) return false;
  }
  keys_.erase(it);
  return true;
}

void MemorySettingsStore::PutNonString(RegistryRoot root, const std::string& key) {
  keys_[{root, key}] = Value{false, ""};
}

// --- POSIX platform ---

PosixPlatform::PosixPlatform(int argc, const char* const* argv)
    : settings_(std::make_unique<MemorySettingsStore>()) {
  for (int i = 0; i < argc; ++i) args_.emplace_back(argv[i] ? argv[i] : "");
}

std::unique_ptr<RawFile> PosixPlatform::OpenFile(const std::string& path, OpenMode mode,
                                                 OpenError* error) {
  return OpenPosixFile(path, mode, error);
}

OsVersion PosixPlatform::GetOsVersion() {
  // Reports this host; it never passes for the old Windows family.
  OsVersion v;
  struct utsname u;
  if (::uname(&u) == 0) v.majorVersion = std::atoi(u.release);
  v.platformId = 0;
  return v;
}

bool PosixPlatform::ShellOpen(const std::string& program, const std::string& path) {
  // A path that begins with '-' would read as an option.
  const std::string argument = !path.empty() && path[0] == '-' ? "./" + path : path;
  std::vector<std::string> args = {program.empty() ? std::string("xdg-open") : program, argument};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  const int rc = ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  if (rc != 0) {
    std::fprintf(stderr, "veltor: can't start %s: %s\n", argv[0], std::strerror(rc));
    return false;
  }
  // Reap exactly this child, off the window's thread: no fork of a threaded
  // GUI process, no process-wide SIGCHLD disposition that would break the
  // waits of other code.
  try {
    std::thread([pid] {
      int status;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the child stays a zombie until the process ends.
  }
  return true;
}

std::string PosixPlatform::TempDirectory() {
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

CreateResult PosixPlatform::CreateNewFile(const std::string& path, FileIdentity* identity) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno == EEXIST ? CreateResult::kExists : CreateResult::kFailed;
  struct stat st;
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

bool PosixPlatform::PathExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

std::optional<FileIdentity> PosixPlatform::RegularFileIdentity(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

bool PosixPlatform::SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool PosixPlatform::RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

std::string PosixPlatform::CreateTempFolder(const std::string& prefix) {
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

bool PosixPlatform::RemoveEmptyFolder(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  return ::rmdir(path.c_str()) == 0;
}

std::string PosixPlatform::CommandLine() {
  std::string line = QuoteIfSpaced(RunningProgramPath());
  for (size_t i = 1; i < args_.size(); ++i) line += " " + QuoteIfSpaced(args_[i]);
  return line;
}

std::optional<std::vector<std::string>> PosixPlatform::Arguments() {
  std::vector<std::string> args{RunningProgramPath()};
  if (args_.size() > 1) args.insert(args.end(), args_.begin() + 1, args_.end());
  return args;
}

std::string RunningProgramPath() {
  std::vector<char> buf(4096);
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return "veltor";
  return std::string(buf.data(), static_cast<size_t>(n));
}

}  // namespace veltor
