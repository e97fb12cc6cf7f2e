// The host environment: files, folders, settings, programs and the command
// line, everything VELTOR needs of the operating system except the boxes and
// dialogs (platform/platform.h). Production code uses the POSIX environment
// (platform/posix_platform.h); tests put doubles in its place to watch or
// break any call, which is why no code outside platform/ calls the OS for
// these things itself.
//
// Errors: a method that fails returns the value its contract names and
// leaves the reason in errno (ENOSPC for a full disk, EEXIST for a name that
// is taken, ...), so a caller can tell a full disk from a bad name; it never
// shows a box. Out-parameters are only written as each contract says.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace veltor {

// Random-access raw bytes of one open file. No buffering: every call reaches
// the file at once, so nothing acknowledged can be lost in a cache.
class RawFile {
 public:
  virtual ~RawFile() = default;
  // Current length in bytes, or -1 when it cannot be determined.
  virtual int64_t Size() = 0;
  // Reads up to `n` bytes at `offset`; returns the number read (short at end
  // of file) or -1 on error. A negative offset is an error.
  virtual int64_t ReadAt(int64_t offset, void* buffer, size_t n) = 0;
  // Writes `n` bytes at `offset`, extending the file when needed; returns
  // the number written or -1 on error. A negative offset is an error.
  virtual int64_t WriteAt(int64_t offset, const void* buffer, size_t n) = 0;
  // Makes what was written durable (it survives a power cut); false on
  // failure. Files that hold nothing outside memory have nothing to do.
  virtual bool Sync() { return true; }
};

enum class OpenMode {
  kReadWrite,     // existing file, never created; takes an exclusive advisory lock
  kReadOnly,      // existing file
  kReadRegular,   // existing regular file, read-only; opened without blocking, so a
                  // FIFO or a device is refused (kNotRegular) instead of waited on
  kReadRegularNoLink,  // as kReadRegular, but a link at the name is refused
                       // (kNotRegular), never followed
  kWriteTruncate,  // regular file, created when missing, emptied when present; a FIFO or
                   // a device fails (kOther) and never blocks
  kCreateNew,      // created; fails with kExists when anything (a link too) has the name
  kLockExisting,   // the regular file the name itself stands for (a link is not
                   // followed: kNotRegular), read-only, holding the exclusive lock a
                   // kReadWrite open takes; kLocked while another program holds it
};

enum class OpenError { kNone, kNotFound, kIsDirectory, kLocked, kExists, kNotRegular, kOther };

// The OpenError an errno value of a failed open stands for.
OpenError OpenErrorFromErrno(int error);
// "WHAT: the text of errno" (strerror of the current errno).
std::string ErrnoText(const std::string& what);

// The program's settings: named text values kept between runs (the
// settings file, docs/SETTINGS.md). Keys are short names of letters, digits,
// '-', '_' and '.'.
class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  // The value stored under `key`; nullopt when there is none.
  virtual std::optional<std::string> Read(const std::string& key) = 0;
  // Stores `value` under `key`; false when it could not be stored (the
  // key is not a valid name, or the store could not be written).
  virtual bool Write(const std::string& key, const std::string& value) = 0;
  // Drops `key`; true when it is gone afterwards (also when it never was).
  virtual bool Remove(const std::string& key) = 0;
};

// True for a name SettingsStore takes as a key.
bool IsSettingsKey(const std::string& key);

enum class CreateResult { kCreated, kExists, kFailed };

// Which file a path named when it was looked at (device and inode).
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// What the desktop's file association holds now, for the About & Settings
// dialog.
struct AssociationState {
  bool ours = false;     // something of ours is registered (Unregister has work)
  bool inPlace = false;  // registered for this program and the default handler
  std::string text;      // what is registered, for the status line
};

// The association of .atr and .xfd with a program on the host's desktop.
class FileAssociation {
 public:
  virtual ~FileAssociation() = default;
  virtual AssociationState Query(const std::string& programPath) = 0;
  // Registers `programPath` as the handler; false when a step failed.
  virtual bool Register(const std::string& programPath) = 0;
  // Removes everything Register made; false when a step failed.
  virtual bool Unregister() = 0;
};

// What a path itself is, links not followed (or followed, where asked).
enum class PathKind { kMissing, kFile, kFolder, kOther };  // kOther: links, devices...

class HostEnv {
 public:
  virtual ~HostEnv() = default;

  // Ends the process with `status` at once, without a message or any
  // shutdown steps. The test double throws instead.
  [[noreturn]] virtual void Exit(int status) = 0;

  // --- files ---

  // Opens `path` as `mode` says. On failure returns null, sets `*error`
  // (when given) and leaves errno set.
  virtual std::unique_ptr<RawFile> OpenFile(const std::string& path, OpenMode mode,
                                            OpenError* error = nullptr) = 0;
  // Creates `path` empty with mode 0600; it must not exist yet, not even as
  // a dangling link. kExists: something of that name exists. On kCreated
  // `*identity` (when given) names the new file; otherwise it is untouched.
  virtual CreateResult CreateNewFile(const std::string& path,
                                     FileIdentity* identity = nullptr) = 0;
  // Creates and opens for writing a new file in `folder` named
  // `prefix`, an unpredictable tail and `suffix`, exclusively (never
  // through a link), with permission bits `mode` (-1: the usual mode of a
  // new file, 0666 less the umask). Returns the file and sets `*path`; null
  // on failure, `*path` untouched.
  virtual std::unique_ptr<RawFile> CreateUniqueFile(const std::string& folder,
                                                    const std::string& prefix,
                                                    const std::string& suffix, int mode,
                                                    std::string* path) = 0;
  // Moves `from` to `to`, replacing what `to` names (a link itself, never
  // what it points to). False on failure; both names are then as before.
  virtual bool Rename(const std::string& from, const std::string& to) = 0;
  // Moves `from` to `to` only when nothing (not even a dangling link) has
  // the name `to`, checked in the same step as the move. False on failure,
  // errno EEXIST when the name was taken; both names are then as before.
  virtual bool RenameNoReplace(const std::string& from, const std::string& to) = 0;
  // Makes the names in `folder` durable (after a create or rename in it).
  // Best effort: a folder that can't be synced is left as it is.
  virtual void SyncFolder(const std::string& folder) = 0;
  // A file, directory or link (even a dangling one) of that name exists.
  virtual bool PathExists(const std::string& path) = 0;
  // What `path` is; through links only with `followLinks`. kMissing also
  // when it can't be looked at: errno then tells (ENOENT: nothing has the
  // name, EACCES, EIO, ...).
  virtual PathKind KindOf(const std::string& path, bool followLinks = false) = 0;
  // The permission bits (mode & 0777) of what `path` names, through links;
  // nullopt (errno set) when it can't be looked at.
  virtual std::optional<int> PermissionBits(const std::string& path) = 0;
  // Sets the modification time of what `path` names (through links) to
  // `unixSeconds`; false (errno set) when it can't.
  virtual bool SetModifiedTime(const std::string& path, int64_t unixSeconds) = 0;
  // The identity of `path` itself when it is a regular file; nullopt when
  // it is missing, a link, a directory or anything else.
  virtual std::optional<FileIdentity> RegularFileIdentity(const std::string& path) = 0;
  // The absolute path of what `path` names once every link on the way is
  // followed; nullopt (errno set) when that is nothing, e.g. a dangling link.
  virtual std::optional<std::string> ResolvedPath(const std::string& path) = 0;
  // Both paths name one existing file (after links), e.g. a host target that
  // is the image itself.
  virtual bool SameFile(const std::string& a, const std::string& b) = 0;
  // Removes the name `path` (a link itself, never what it points to).
  virtual bool RemoveFile(const std::string& path) = 0;

  // --- folders ---

  // Makes the folder `path` with permission bits `mode` less the umask.
  // False when it can't be made, errno EEXIST when the name is taken by
  // anything.
  virtual bool MakeFolder(const std::string& path, int mode = 0777) = 0;
  // The names in folder `path`, sorted bytewise, without "." and "..". False
  // when it can't be read; `names` is then empty.
  virtual bool ListFolder(const std::string& path, std::vector<std::string>& names) = 0;
  // Directory for temporary files, without a trailing separator; empty when
  // there is none.
  virtual std::string TempDirectory() = 0;
  // Creates a new folder inside TempDirectory() that only this user may
  // enter (mode 0700), named `prefix` and an unpredictable tail. Returns its
  // absolute path, or empty when none could be made.
  virtual std::string CreateTempFolder(const std::string& prefix) = 0;
  // Removes `path` when it is an empty folder; never touches anything in it.
  // False when it is missing, not a folder, not empty, or on failure.
  virtual bool RemoveEmptyFolder(const std::string& path) = 0;

  // --- settings, programs, the process ---

  // The program's settings. Lives as long as the environment.
  virtual SettingsStore& Settings() = 0;
  // The desktop's own association mechanism, where the host has one; null
  // otherwise (the association is then to be made by hand).
  virtual FileAssociation* DesktopAssociation() { return nullptr; }
  // Opens `path` with the host's handler, or runs `program` with `path` as
  // its one argument when `program` is not empty. Never waits and shows no
  // box. Returns false when the program could not be started.
  virtual bool ShellOpen(const std::string& program, const std::string& path) = 0;
  // The whole command line as one text, program path first.
  virtual std::string CommandLine() = 0;
  // The program path, then the arguments exactly as the process got them;
  // nullopt where the host hands over only the one text of CommandLine().
  virtual std::optional<std::vector<std::string>> Arguments() { return std::nullopt; }
  // The user or the session asked the program to end (a signal): a batch
  // finishes the file it is at and starts no other.
  virtual bool EndRequested() { return false; }
};

// --- paths ---

// `path` cut after its last `separator`: the folder with the separator
// ("" for a bare name) and the name after it.
struct PathParts {
  std::string folder;
  std::string name;
};
PathParts SplitPath(const std::string& path, char separator = '/');
// The folder of `path` as a path of its own: no trailing separator, "."
// for a bare name, "/" for a file in the root.
std::string FolderOf(const std::string& path);
inline std::string BaseNameOf(const std::string& path) { return SplitPath(path).name; }

// --- helpers over the environment ---

// `path` still names the regular file `identity` stood for when we made it:
// nothing else has been put under the name since.
inline bool IsStillOurFile(HostEnv& env, const std::string& path, const FileIdentity& identity) {
  return env.RegularFileIdentity(path) == identity;
}

// Writes all of `bytes` at `offset`, retrying short writes; false (errno set)
// when the file takes no more.
bool WriteAllAt(RawFile& file, int64_t offset, const uint8_t* bytes, size_t n);

// How a staged file is named: ".NAME.EXT.XXXXXX" and, with kSameExtension,
// ".EXT" once more, so that the image kind of its name is the target's.
enum class StagedName { kSameExtension, kPlain };
// A file written under a hidden temporary name beside `target`, with
// permission bits `mode` (-1: the usual mode of a new file), holding
// `bytes`, synced to disk. Returns its path; empty and `*error` on failure
// (nothing is left behind then).
std::string StageFile(HostEnv& env, const std::string& target, const std::vector<uint8_t>& bytes,
                      std::string* error, int mode = -1,
                      StagedName naming = StagedName::kSameExtension);
// Moves the staged file to `target`, so readers see the old file or the
// whole new one, never part of it. Where `sync` asks for it, the staged file
// is synced before the move and the folder after it; a failed sync
// publishes nothing: false and `*error` ("can't write TARGET: reason").
// Without `replace` an existing target (a link too) is never touched: false
// and `*error` ("TARGET already exists (--force replaces it)" when the name
// is taken). With it, the exclusive lock on the existing target is held
// while it is replaced; when another program holds it: false and `*error`.
// The staged file is removed on failure.
// kAlways: an image or a setting, synced whatever it replaces.
// kOverAnOldFile: a file copied out of an image, synced only when it takes
// the place of something under its name (a crash must leave the old file or
// the new one); under a new name it is not (as cp and tar do it): a crash
// loses nothing the image doesn't still hold.
enum class PublishSync { kAlways, kOverAnOldFile };
bool PublishFile(HostEnv& env, const std::string& staged, const std::string& target, bool replace,
                 std::string* error, PublishSync sync = PublishSync::kAlways);
// True with `*error` set when another program holds the exclusive lock on
// the file `path` names (an open image).
bool InUseByAnotherProgram(HostEnv& env, const std::string& path, std::string* error);

}  // namespace veltor
