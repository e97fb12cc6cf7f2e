// The command-line tool's platform with its host files under a FaultPlan:
// the files opened or created below `folder` fault as the plan says, and
// with `plan->hostSteps` every rename, removal, new folder and folder sync
// is a write call of its own that can fail (EIO) or be where the process
// dies, and every folder listing and look at a path (KindOf) a read call
// that can fail (EIO). After a kill nothing reaches the host any more. The
// ends of the process throw, as in ScriptedPlatform.
#pragma once

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli_platform.h"
#include "tests/support/faulty_file.h"
#include "tests/support/scripted_platform.h"

namespace veltor::test {

class FaultyCliPlatform : public CliPlatform {
 public:
  FaultyCliPlatform() : CliPlatform(0, nullptr) {}

  std::shared_ptr<FaultPlan> plan;
  std::string folder;  // only paths in it (it ends in '/'), and it itself, fault

  std::unique_ptr<RawFile> OpenFile(const std::string& path, OpenMode mode,
                                    OpenError* error) override {
    return Wrap(CliPlatform::OpenFile(path, mode, error), path);
  }
  std::unique_ptr<RawFile> CreateUniqueFile(const std::string& in, const std::string& prefix,
                                            const std::string& suffix, int mode,
                                            std::string* path) override {
    if (Step(in)) return nullptr;
    std::unique_ptr<RawFile> file = CliPlatform::CreateUniqueFile(in, prefix, suffix, mode, path);
    return file ? Wrap(std::move(file), *path) : nullptr;
  }
  bool Rename(const std::string& from, const std::string& to) override {
    return !Step(to) && CliPlatform::Rename(from, to);
  }
  bool RenameNoReplace(const std::string& from, const std::string& to) override {
    return !Step(to) && CliPlatform::RenameNoReplace(from, to);
  }
  bool RemoveFile(const std::string& path) override {
    return !Step(path) && CliPlatform::RemoveFile(path);
  }
  bool MakeFolder(const std::string& path, int mode = 0777) override {
    return !Step(path) && CliPlatform::MakeFolder(path, mode);
  }
  void SyncFolder(const std::string& path) override {
    if (!Step(path)) CliPlatform::SyncFolder(path);
  }
  bool ListFolder(const std::string& path, std::vector<std::string>& names) override {
    if (!LookFails(path)) return CliPlatform::ListFolder(path, names);
    names.clear();
    return false;
  }
  PathKind KindOf(const std::string& path, bool followLinks = false) override {
    return LookFails(path) ? PathKind::kMissing : CliPlatform::KindOf(path, followLinks);
  }
  [[noreturn]] void FatalError(const std::string& text, const std::string& caption) override {
    throw FatalErrorException(text, caption);
  }
  [[noreturn]] void Exit(int status) override { throw ExitException(status); }

 private:
  bool Covers(const std::string& path) const {
    return plan && (path + "/").compare(0, folder.size(), folder) == 0;
  }
  std::unique_ptr<RawFile> Wrap(std::unique_ptr<RawFile> file, const std::string& path) {
    if (!file || !Covers(path)) return file;
    return std::make_unique<FaultyFile>(std::move(file), plan, path);
  }
  // True when a look at `path` under `plan->hostSteps` fails (errno EIO)
  // or never happens.
  bool LookFails(const std::string& path) {
    if (!Covers(path) || !plan->hostSteps) return false;
    const Fault fault = NextFault(*plan, path, false, 0, 0);
    if (fault == Fault::kNone || fault == Fault::kShort) return false;
    errno = EIO;
    return true;
  }
  // True when the host step on `path` fails (errno EIO) or never happens
  // (the process is dead).
  bool Step(const std::string& path) {
    if (!Covers(path)) return false;
    if (!plan->hostSteps) return plan->dead;
    const Fault fault = NextFault(*plan, path, true, 0, 0);
    if (fault == Fault::kNone || fault == Fault::kShort) return false;
    errno = EIO;
    return true;
  }
};

}  // namespace veltor::test
