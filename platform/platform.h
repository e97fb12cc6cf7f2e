// The seam between VELTOR and its host. Everything the disk, DOS and window
// logic needs of the outside world goes through `Platform`; production code
// uses the POSIX/wx implementations, tests use the doubles in
// tests/support/scripted_platform.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace veltor {

enum class MessageId : int;  // platform/messages.h

enum class Icon { kNone, kError, kWarning, kQuestion, kInformation };
enum class Buttons { kOk, kOkCancel, kYesNo, kYesNoCancel };
// The button a box was closed with. `kClosed` stands for a box dismissed
// without any of its buttons; callers treat it like Cancel/No.
enum class Answer { kOk, kCancel, kYes, kNo, kClosed };

const char* IconName(Icon icon);
const char* ButtonsName(Buttons buttons);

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
};

enum class OpenMode {
  kReadWrite,     // existing file, never created; takes an exclusive advisory lock
  kReadOnly,      // existing file
  kReadRegular,   // existing regular file, read-only; opened without blocking, so a
                  // FIFO or a device is refused (kNotRegular) instead of waited on
  kWriteTruncate,  // regular file, created when missing, emptied when present; a FIFO or
                   // a device fails (kOther) and never blocks
  kCreateNew       // created; fails with kExists when anything (a link too) has the name
};

enum class OpenError { kNone, kNotFound, kIsDirectory, kLocked, kExists, kNotRegular, kOther };

// Fields of the Atari-name dialog (rename, import clash).
struct AtariNameDialogData {
  std::string titleText;    // window caption
  std::string currentName;  // 11-character Atari name shown read-only
  bool showSameNameNote = false;  // "(The same name is allowed for now.)"
  std::string nameText;     // in: initial name; out: at most 8 characters
  std::string extText;      // in: initial extension; out: at most 3 characters
  bool skipPressed = false;
};

enum class DialogResult { kOk, kCancel, kSkip };

// Fields of the make-directory dialog.
struct MakeDirDialogData {
  std::string nameText;
  std::string extText;
  std::string pathLabel;
};

// Fields of the About & Settings dialog. The dialog asks config/settings.h
// for the state of its association controls and for the button actions.
struct AboutSettingsData {
  std::string pathText;               // the program path (control 1022)
  bool solidDeleteCheck = false;      // check box 1028: in, and out on kOk
  bool associationSupported = false;  // the association buttons may work at all
};

enum class RegistryRoot { kCurrentUser, kClassesRoot };

// A key/value store shaped like the parts of the registry the program uses:
// every key has one default value, which is a string or of another type.
class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  virtual bool KeyExists(RegistryRoot root, const std::string& key) = 0;
  // The key's default value when the key exists and the value is a string.
  virtual std::optional<std::string> ReadDefault(RegistryRoot root,
                                                 const std::string& key) = 0;
  // Creates the key when missing and sets its default value; false on failure.
  virtual bool WriteDefault(RegistryRoot root, const std::string& key,
                            const std::string& value) = 0;
  // Deletes the key; false when it did not exist, has subkeys or on failure.
  virtual bool DeleteKey(RegistryRoot root, const std::string& key) = 0;
};

struct OsVersion {
  int platformId = 0;
  int majorVersion = 0;
};

enum class CreateResult { kCreated, kExists, kFailed };

// Which file a path named when it was looked at (device and inode).
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// A progress display for a long batch; closed when destroyed.
class Progress {
 public:
  virtual ~Progress() = default;
  // `done` of `total` items finished; `label` names the current one.
  virtual void Update(int done, int total, const std::string& label) = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // A modal message box; returns the button pressed.
  virtual Answer ShowMessage(const std::string& text, const std::string& caption,
                             Icon icon, Buttons buttons) = 0;
  // A box of the message table (platform/messages.h) with its fields filled
  // in: `text`. Shows it through ShowMessage with the table's caption, icon
  // and buttons; hosts that answer by themselves key their answers on `id`.
  virtual Answer ShowBox(MessageId id, const std::string& text);
  // Shows `text` as an error box and ends the process with status 1 at once,
  // without any shutdown steps. The test double throws instead.
  [[noreturn]] virtual void FatalError(const std::string& text,
                                       const std::string& caption) = 0;
  // Ends the process with `status` at once, without a message or any
  // shutdown steps. The test double throws instead.
  [[noreturn]] virtual void Exit(int status) = 0;

  // Opens `path`. On failure returns null and sets `*error` (when given).
  virtual std::unique_ptr<RawFile> OpenFile(const std::string& path, OpenMode mode,
                                            OpenError* error = nullptr) = 0;

  // Name dialogs, shown modally. The result says how the dialog ended; the
  // data holds the fields as the user left them.
  virtual DialogResult ShowAtariNameDialog(AtariNameDialogData& data) = 0;
  virtual DialogResult ShowMakeDirDialog(MakeDirDialogData& data) = 0;
  // About & Settings: `solidDeleteCheck` goes in and, on kOk, comes back.
  virtual DialogResult ShowAboutSettingsDialog(AboutSettingsData& data) = 0;

  // File dialogs. Empty result / nullopt: the user cancelled.
  virtual std::vector<std::string> ShowOpenFilesDialog(const std::string& title) = 0;
  virtual std::optional<std::string> ShowSaveFileDialog(const std::string& initialPath) = 0;

  // The "registry": keys under two roots, each with one default string value.
  virtual SettingsStore& Settings() = 0;
  virtual OsVersion GetOsVersion() = 0;

  // Opens `path` with the host's handler, or runs `program` with `path` as
  // its one argument when `program` is not empty. Never waits and shows no
  // box. Returns false when the program could not be started.
  virtual bool ShellOpen(const std::string& program, const std::string& path) = 0;

  // Directory for temporary files, without a trailing separator; empty when
  // there is none.
  virtual std::string TempDirectory() = 0;
  // Creates `path` empty with mode 0600; it must not exist yet, not even as
  // a dangling link. kExists: something of that name exists. On kCreated
  // `*identity` (when given) names the new file.
  virtual CreateResult CreateNewFile(const std::string& path,
                                     FileIdentity* identity = nullptr) = 0;
  // A file, directory or link (even a dangling one) of that name exists.
  virtual bool PathExists(const std::string& path) = 0;
  // The identity of `path` itself when it is a regular file; nullopt when
  // it is missing, a link, a directory or anything else.
  virtual std::optional<FileIdentity> RegularFileIdentity(const std::string& path) = 0;
  // Both paths name one existing file (after links), e.g. a host target that
  // is the image itself.
  virtual bool SameFile(const std::string& a, const std::string& b) = 0;
  virtual bool RemoveFile(const std::string& path) = 0;
  // Creates a new folder inside TempDirectory() that only this user may
  // enter (mode 0700), named `prefix` and an unpredictable tail. Returns its
  // absolute path, or empty when none could be made.
  virtual std::string CreateTempFolder(const std::string& prefix) = 0;
  // Removes `path` when it is an empty folder; never touches anything in it.
  // False when it is missing, not a folder, not empty, or on failure.
  virtual bool RemoveEmptyFolder(const std::string& path) = 0;

  // The whole command line as one text, program path first.
  virtual std::string CommandLine() = 0;
  // The program path, then the arguments exactly as the process got them;
  // nullopt where the host hands over only the one text of CommandLine().
  virtual std::optional<std::vector<std::string>> Arguments() { return std::nullopt; }

  // A progress display for a batch that has run for a while; null when the
  // platform shows none. It never asks anything and never takes the input
  // focus from the boxes and dialogs of the batch; destroying it closes it.
  virtual std::unique_ptr<Progress> BeginProgress(const std::string& /*title*/) {
    return nullptr;
  }
};

}  // namespace veltor
