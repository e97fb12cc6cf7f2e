// A host environment whose files and folders live in memory, for tests that
// need no real disk: nothing they do reaches the machine, many can run at
// once, and a full disk is one call away. It keeps the contracts of
// host_env.h as the POSIX environment does (the shared contract test runs
// both), with these differences: there are no links, devices or FIFOs; the
// working folder is the root, so "a" is "/a"; temporary names count up
// instead of being unpredictable, as no other program can race for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host_env.h"

namespace veltor {

// Thrown by MemoryEnv::Exit: the test sees the status instead of the end of
// its process.
struct MemoryEnvExit {
  int status;
};

class MemoryEnv : public virtual HostEnv {
 public:
  // Holds the folders "/" and "/tmp".
  MemoryEnv();
  ~MemoryEnv() override;
  MemoryEnv(const MemoryEnv&) = delete;
  MemoryEnv& operator=(const MemoryEnv&) = delete;

  // --- for tests ---

  // The bytes of the file `path`; nullopt when it is no file.
  std::optional<std::vector<uint8_t>> Contents(const std::string& path);
  // Creates or replaces the file `path` with `bytes` (mode 0644); false
  // when its folder is missing.
  bool PutFile(const std::string& path, const std::vector<uint8_t>& bytes);
  // From now on the named files together hold at most `bytes`: a write that
  // would grow them past it fails with ENOSPC and writes nothing.
  void SetCapacity(size_t bytes);
  // What ShellOpen was asked to start, in order.
  struct ShellCall {
    std::string program;
    std::string path;
  };
  std::vector<ShellCall> ShellCalls();
  void SetArguments(std::vector<std::string> args);

  // --- HostEnv ---

  [[noreturn]] void Exit(int status) override;
  std::unique_ptr<RawFile> OpenFile(const std::string& path, OpenMode mode,
                                    OpenError* error = nullptr) override;
  CreateResult CreateNewFile(const std::string& path, FileIdentity* identity = nullptr) override;
  std::unique_ptr<RawFile> CreateUniqueFile(const std::string& folder, const std::string& prefix,
                                            const std::string& suffix, int mode,
                                            std::string* path) override;
  bool Rename(const std::string& from, const std::string& to) override;
  bool RenameNoReplace(const std::string& from, const std::string& to) override;
  void SyncFolder(const std::string& folder) override;
  bool PathExists(const std::string& path) override;
  PathKind KindOf(const std::string& path, bool followLinks = false) override;
  std::optional<int> PermissionBits(const std::string& path) override;
  // Keeps no times: true when the path exists.
  bool SetModifiedTime(const std::string& path, int64_t unixSeconds) override;
  std::optional<FileIdentity> RegularFileIdentity(const std::string& path) override;
  // Without links, the path made absolute and plain.
  std::optional<std::string> ResolvedPath(const std::string& path) override;
  bool SameFile(const std::string& a, const std::string& b) override;
  bool RemoveFile(const std::string& path) override;
  bool MakeFolder(const std::string& path, int mode = 0777) override;
  bool ListFolder(const std::string& path, std::vector<std::string>& names) override;
  std::string TempDirectory() override { return "/tmp"; }
  std::string CreateTempFolder(const std::string& prefix) override;
  bool RemoveEmptyFolder(const std::string& path) override;
  SettingsStore& Settings() override;
  bool ShellOpen(const std::string& program, const std::string& path) override;
  std::string CommandLine() override;
  std::optional<std::vector<std::string>> Arguments() override;

  struct State;  // shared with the open files

 private:
  std::shared_ptr<State> state_;
};

}  // namespace veltor
