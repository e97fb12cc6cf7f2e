/*
 * Sets up transfers that fail on request, in one of two modes fixed by the constructor used. Under
 * a FaultPlan, each read and write first asks NextFault for its fate, and a write then also meets
 * the byte budget. Under Faults the byte ranges alone decide, and no call is logged. The two
 * Inject functions hook either mode into a platform's wrapFile, so a later injection replaces an
 * earlier one.
 */
#include "tests/support/faulty_file.h"

#include <algorithm>
#include <cerrno>

#include "tests/support/scripted_platform.h"

namespace veltor::test {

namespace {

// Half-open overlap; a negative `from` turns the range off. With [128, 256), 128 bytes at offset 0
// pass, while 129 bytes touch it.
bool Touches(int64_t offset, size_t n, int64_t from, int64_t to) {
  return from >= 0 && offset < to && offset + static_cast<int64_t>(n) > from;
}

}  // namespace

Fault NextFault(FaultPlan& plan, const std::string& path, bool write, int64_t offset, size_t n) {
  const int index = static_cast<int>(plan.calls.size());
  plan.calls.push_back({path, write, offset, n});
  // Calls after a kill are still logged above, so a test can see what was attempted.
  if (plan.dead) return Fault::kDie;
  if (index != plan.faultAt || plan.fault == Fault::kNone) return Fault::kNone;
  plan.faulted = true;
  if (plan.fault == Fault::kDie) plan.dead = true;
  return plan.fault;
}

FaultyFile::FaultyFile(std::unique_ptr<RawFile> inner, std::shared_ptr<FaultPlan> plan,
                       std::string path)
    : inner_(std::move(inner)), plan_(std::move(plan)), path_(std::move(path)) {}

FaultyFile::FaultyFile(std::unique_ptr<RawFile> inner, const Faults& faults)
    : inner_(std::move(inner)), faults_(&faults) {}

int64_t FaultyFile::Size() {
  return faults_ && faults_->reportedSize >= 0 ? faults_->reportedSize : inner_->Size();
}

// Syncs are not logged here, so they don't shift the call numbers that `faultAt` counts.
bool FaultyFile::Sync() { return !(plan_ && plan_->dead) && inner_->Sync(); }

int64_t FaultyFile::ReadAt(int64_t offset, void* buffer, size_t n) {
  if (faults_) {
    if (Touches(offset, n, faults_->failReadFrom, faults_->failReadTo)) return -1;
    return inner_->ReadAt(offset, buffer, n);
  }
  switch (NextFault(*plan_, path_, false, offset, n)) {
    case Fault::kFail:
      errno = EIO;
      return -1;
    case Fault::kDie:
      return -1;
    case Fault::kShort: return inner_->ReadAt(offset, buffer, n / 2);
    case Fault::kNone: break;
  }
  return inner_->ReadAt(offset, buffer, n);
}

int64_t FaultyFile::WriteAt(int64_t offset, const void* buffer, size_t n) {
  if (faults_) {
    if (Touches(offset, n, faults_->failWriteFrom, faults_->failWriteTo)) return -1;
    return inner_->WriteAt(offset, buffer, n);
  }
  size_t allowed = n;
  bool fails = false;
  switch (NextFault(*plan_, path_, true, offset, n)) {
    case Fault::kFail:
      errno = EIO;
      return -1;
    case Fault::kDie:
      return -1;
    case Fault::kShort: allowed = n / 2; break;
    case Fault::kNone: break;
  }
  if (plan_->writeBudget >= 0) {
    // With a budget of 300 and 256 bytes written, a 128-byte write stores 44 and returns -1; the
    // next finds no room.
    const int64_t room = std::max<int64_t>(plan_->writeBudget - plan_->bytesWritten, 0);
    if (static_cast<int64_t>(allowed) > room) {
      allowed = static_cast<size_t>(room);
      fails = true;
      plan_->faulted = true;
    }
  }
  const int64_t done = allowed == 0 ? 0 : inner_->WriteAt(offset, buffer, allowed);
  if (done > 0) plan_->bytesWritten += done;
  // Set after the inner write, which could otherwise overwrite errno.
  if (fails) errno = ENOSPC;
  if (fails || done < 0) return -1;
  return done;
}

void InjectFaultPlan(ScriptedPlatform& ui, std::shared_ptr<FaultPlan> plan) {
  ui.wrapFile = [plan](std::unique_ptr<RawFile> file, const std::string& path,
                       OpenMode) -> std::unique_ptr<RawFile> {
    return std::make_unique<FaultyFile>(std::move(file), plan, path);
  };
}

void InjectFaults(ScriptedPlatform& ui, const std::string& path, const Faults& faults) {
  // The path is copied but `faults` is held by reference, so a test can change the knobs while the
  // file is open.
  ui.wrapFile = [path, &faults](std::unique_ptr<RawFile> f, const std::string& p,
                                OpenMode) -> std::unique_ptr<RawFile> {
    if (p != path) return f;
    return std::make_unique<FaultyFile>(std::move(f), faults);
  };
}

}  // namespace veltor::test
