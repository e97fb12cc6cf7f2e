// Fault injection at the file seam: a RawFile wrapper whose n-th read or
// write fails or comes back short, and whose disk fills once a byte budget of
// writes is spent (a FaultPlan); or whose reads and writes fail over a byte
// range, and whose size may lie (Faults). One FaultPlan serves every file of
// a run, so calls are counted across the image and the host files alike.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace veltor::test {

enum class Fault {
  kNone,
  kFail,   // the call returns -1 (errno EIO) and moves no byte
  kShort,  // the call moves half the bytes (rounded down) and returns that count
  kDie,    // the process is killed here: this call and every later one move nothing
};

struct FileCall {
  std::string path;
  bool write = false;
  int64_t offset = 0;
  size_t size = 0;
};

struct FaultPlan {
  // The read or write call, counted from 0 over all files, that faults.
  int faultAt = -1;
  Fault fault = Fault::kNone;
  // Bytes the disk still takes; -1 for no limit. The write that crosses it
  // stores what fits and fails, like write(2) with ENOSPC, and so does every
  // write after it (errno ENOSPC).
  int64_t writeBudget = -1;

  // Renames, removals, new folders and syncs of the host count as write
  // calls too (and a kill stops them), folder listings and looks at a path
  // as read calls; see tests/support/faulty_cli_platform.h.
  bool hostSteps = false;

  // What happened, filled while the run goes on.
  std::vector<FileCall> calls;
  int64_t bytesWritten = 0;
  bool faulted = false;  // the fault or the budget struck at least once
  bool dead = false;     // a kDie struck: nothing reaches any file any more
};

// The fault that call number `plan.calls.size()` gets, after logging it.
Fault NextFault(FaultPlan& plan, const std::string& path, bool write, int64_t offset, size_t n);

// Knobs of a file that fails on purpose; a byte range [from, to) fails
// every transfer that touches it.
struct Faults {
  int64_t failReadFrom = -1, failReadTo = -1;
  int64_t failWriteFrom = -1, failWriteTo = -1;
  int64_t reportedSize = -1;  // Size() claims this when not -1
};

class FaultyFile : public RawFile {
 public:
  // Calls fault as `plan` says.
  FaultyFile(std::unique_ptr<RawFile> inner, std::shared_ptr<FaultPlan> plan, std::string path);
  // Calls fault as `faults` (which must outlive the file) says at the time.
  FaultyFile(std::unique_ptr<RawFile> inner, const Faults& faults);
  int64_t Size() override;
  int64_t ReadAt(int64_t offset, void* buffer, size_t n) override;
  int64_t WriteAt(int64_t offset, const void* buffer, size_t n) override;
  bool Sync() override;

 private:
  std::unique_ptr<RawFile> inner_;
  std::shared_ptr<FaultPlan> plan_;
  const Faults* faults_ = nullptr;
  std::string path_;
};

// The sectors that the writes to `image` since call `from` went to, in
// order (an ATR of 128-byte sectors); a write of a run names each of its
// sectors.
inline std::vector<int> WrittenSectors(const FaultPlan& plan, const std::string& image,
                                       size_t from = 0) {
  std::vector<int> out;
  for (size_t i = from; i < plan.calls.size(); ++i) {
    const FileCall& c = plan.calls[i];
    if (!c.write || c.path != image) continue;
    const int first = static_cast<int>((c.offset - 16) / 128 + 1);
    const int count = std::max<int>(1, static_cast<int>(c.size / 128));
    for (int s = first; s < first + count; ++s) out.push_back(s);
  }
  return out;
}

class ScriptedPlatform;
// Every file that `ui` opens from now on runs under `plan`.
void InjectFaultPlan(ScriptedPlatform& ui, std::shared_ptr<FaultPlan> plan);
// Files opened at `path` from now on obey `faults` (which must outlive them).
void InjectFaults(ScriptedPlatform& ui, const std::string& path, const Faults& faults);

}  // namespace veltor::test
