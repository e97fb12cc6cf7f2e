// The host environment on POSIX: files, temporary files, folders, starting
// programs, the command line, the settings. The boxes and dialogs are left
// to the GUI and the command-line tool.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace veltor {

// Opens a file of the host. kReadWrite takes an exclusive advisory lock
// (flock) and fails with kLocked when another process holds one.
std::unique_ptr<RawFile> OpenPosixFile(const std::string& path, OpenMode mode,
                                       OpenError* error);

// Settings kept in memory only: the store of a run without a settings
// folder, and of tests.
class MemorySettingsStore : public SettingsStore {
 public:
  std::optional<std::string> Read(const std::string& key) override;
  bool Write(const std::string& key, const std::string& value) override;
  bool Remove(const std::string& key) override;

  const std::map<std::string, std::string>& Values() const { return values_; }

 protected:
  std::map<std::string, std::string> values_;
};

// The host environment of a POSIX system.
class PosixEnv : public virtual HostEnv {
 public:
  // `argv` is used to rebuild the command line.
  PosixEnv(int argc, const char* const* argv);

  // exit(2) without flushing anything.
  [[noreturn]] void Exit(int status) override;
  std::unique_ptr<RawFile> OpenFile(const std::string& path, OpenMode mode,
                                    OpenError* error = nullptr) override;
  CreateResult CreateNewFile(const std::string& path, FileIdentity* identity = nullptr) override;
  // mkstemps, then fchmod to `mode`.
  std::unique_ptr<RawFile> CreateUniqueFile(const std::string& folder, const std::string& prefix,
                                            const std::string& suffix, int mode,
                                            std::string* path) override;
  bool Rename(const std::string& from, const std::string& to) override;
  // renameat2 with RENAME_NOREPLACE; on a file system without it, the name
  // is claimed with an exclusive create and the file moved over the claim.
  bool RenameNoReplace(const std::string& from, const std::string& to) override;
  void SyncFolder(const std::string& folder) override;
  bool PathExists(const std::string& path) override;
  PathKind KindOf(const std::string& path, bool followLinks = false) override;
  std::optional<int> PermissionBits(const std::string& path) override;
  bool SetModifiedTime(const std::string& path, int64_t unixSeconds) override;
  std::optional<FileIdentity> RegularFileIdentity(const std::string& path) override;
  // realpath.
  std::optional<std::string> ResolvedPath(const std::string& path) override;
  bool SameFile(const std::string& a, const std::string& b) override;
  bool RemoveFile(const std::string& path) override;
  bool MakeFolder(const std::string& path, int mode = 0777) override;
  bool ListFolder(const std::string& path, std::vector<std::string>& names) override;
  // TMP, then TMPDIR (double quotes removed), each only when it names an
  // existing directory; else /tmp.
  std::string TempDirectory() override;
  // mkdtemp under TempDirectory(), made absolute with realpath.
  std::string CreateTempFolder(const std::string& prefix) override;
  bool RemoveEmptyFolder(const std::string& path) override;
  SettingsStore& Settings() override { return *settings_; }
  // posix_spawnp with an argument vector ("xdg-open PATH" or "PROGRAM
  // PATH"), never a shell. A detached thread waits for that one child, so it
  // never lingers as a zombie and no other wait in the process is disturbed.
  // A failed start writes one line to stderr.
  bool ShellOpen(const std::string& program, const std::string& path) override;
  std::string CommandLine() override;
  // The running program's path, then argv[1...] untouched.
  std::optional<std::vector<std::string>> Arguments() override;

  void SetSettingsStore(std::unique_ptr<SettingsStore> store) { settings_ = std::move(store); }

 private:
  std::vector<std::string> args_;
  std::unique_ptr<SettingsStore> settings_;
};

// The environment of this process, for code that has no Platform at hand
// (the settings file, the window's test hook).
PosixEnv& DefaultPosixEnv();

// The POSIX environment under the boxes and dialogs that the window and the
// command-line tool each add.
class PosixPlatform : public Platform, public PosixEnv {
 public:
  PosixPlatform(int argc, const char* const* argv) : PosixEnv(argc, argv) {}
};

// The POSIX environment for work that shows no dialog: every name, folder,
// settings and file dialog ends as cancelled. The boxes are the subclass's.
class DialoglessPlatform : public PosixPlatform {
 public:
  DialoglessPlatform(int argc, const char* const* argv) : PosixPlatform(argc, argv) {}
  DialogResult ShowAtariNameDialog(AtariNameDialogData&) override { return DialogResult::kCancel; }
  DialogResult ShowMakeDirDialog(MakeDirDialogData&) override { return DialogResult::kCancel; }
  DialogResult ShowAboutSettingsDialog(AboutSettingsData&) override {
    return DialogResult::kCancel;
  }
  std::vector<std::string> ShowOpenFilesDialog(const std::string&) override { return {}; }
  std::optional<std::string> ShowSaveFileDialog(const std::string&) override {
    return std::nullopt;
  }
};

// The real path of the running program (through /proc/self/exe).
std::string RunningProgramPath();

}  // namespace veltor
