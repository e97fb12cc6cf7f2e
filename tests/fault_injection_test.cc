// Faults at the file seam: every read and write of an operation, in turn,
// fails or comes back short, and the disk fills at every write. Each run
// must end as the program defines it (a normal return or the fatal end, with
// exactly the boxes that belong to the failing step), and the image must
// keep everything it held before.
#include <gtest/gtest.h>

#include <functional>

#include "tests/support/faulty_file.h"
#include "tests/support/mounted_image.h"

namespace veltor::test {
namespace {

TEST(PlannedFaultFile, FailsShortensAndFills) {
  TempDir dir;
  const std::string path = dir.File("f.bin");
  WriteHostFile(path, std::vector<uint8_t>(64, 7));
  struct Row {
    const char* name;
    int faultAt;
    Fault fault;
    int64_t budget;
    int64_t readResult, writeResult, secondWrite;
    int64_t written;  // bytes the disk took
  } rows[] = {
      {"no fault", -1, Fault::kNone, -1, 16, 16, 16, 32},
      {"read fails", 0, Fault::kFail, -1, -1, 16, 16, 32},
      {"read short", 0, Fault::kShort, -1, 8, 16, 16, 32},
      {"write fails", 1, Fault::kFail, -1, 16, -1, 16, 16},
      {"write short", 1, Fault::kShort, -1, 16, 8, 16, 24},
      {"disk full inside the first write", -1, Fault::kNone, 10, 16, -1, -1, 10},
      {"disk full at the second write", -1, Fault::kNone, 16, 16, 16, -1, 16},
  };
  for (const Row& r : rows) {
    ScriptedPlatform ui;
    auto plan = std::make_shared<FaultPlan>();
    plan->faultAt = r.faultAt;
    plan->fault = r.fault;
    plan->writeBudget = r.budget;
    InjectFaultPlan(ui, plan);
    auto file = ui.OpenFile(path, OpenMode::kReadWrite, nullptr);
    ASSERT_TRUE(file) << r.name;
    uint8_t buf[16] = {};
    EXPECT_EQ(file->ReadAt(0, buf, 16), r.readResult) << r.name;
    EXPECT_EQ(file->WriteAt(0, buf, 16), r.writeResult) << r.name;
    EXPECT_EQ(file->WriteAt(16, buf, 16), r.secondWrite) << r.name;
    EXPECT_EQ(plan->bytesWritten, r.written) << r.name;
    EXPECT_EQ(plan->calls.size(), 3u) << r.name;
    EXPECT_EQ(plan->faulted, r.fault != Fault::kNone || r.budget >= 0) << r.name;
  }
}

// --- the sweep ---

enum class End { kReturned, kFatal, kExit };

struct Outcome {
  std::vector<Box> boxes;  // the fatal box last, when there is one
  End end = End::kReturned;
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  os << (o.end == End::kReturned ? "returned" : o.end == End::kFatal ? "fatal end" : "exit")
     << " after " << o.boxes.size() << " box(es)";
  for (const Box& b : o.boxes) os << "\n    " << b;
  return os;
}

struct FaultRun {
  Outcome outcome;
  std::vector<FileCall> calls;
  size_t openCalls = 0;  // calls made by opening and mounting the image
  std::vector<uint8_t> image;
};

Box Fatal(const std::string& text, const std::string& caption) {
  return {text, caption, Icon::kError, Buttons::kOk};
}

// The image and the opening of it, as start-up does; then the operation.
struct Operation {
  std::string name;
  std::vector<uint8_t> image;
  std::function<void(ScriptedPlatform&)> script;  // answers of the operation's questions
  std::function<void(VolumeState&)> run;
  // What a fault at `index` (a call after the opening) must give.
  std::function<Outcome(const FaultRun& clean, size_t index)> expected;
};

FaultRun RunOnce(const Operation& op, const std::shared_ptr<FaultPlan>& plan) {
  FaultRun r;
  TempDir dir;
  const std::string path = dir.File("disk.atr");
  WriteHostFile(path, op.image);
  ScriptedPlatform ui;
  ui.lenient = true;  // every box is recorded and compared below
  op.script(ui);
  InjectFaultPlan(ui, plan);
  VolumeState vs;
  vs.platform = &ui;
  vs.imagePath = path;
  DetectImageKind(vs, path);
  ResetVolumeState(vs);
  try {
    OpenImage(vs);
    r.openCalls = plan->calls.size();
    op.run(vs);
  } catch (const FatalErrorException&) {
    r.outcome.end = End::kFatal;
  } catch (const ExitException&) {
    r.outcome.end = End::kExit;
  }
  CloseImage(vs);
  r.outcome.boxes = ui.boxes;
  r.calls = plan->calls;
  r.image = ReadHostFile(path);
  return r;
}

// The sector a call on the image touched (0 for the ATR header).
int SectorAt(const FileCall& call, int sectorSize) {
  if (call.offset < kAtrHeaderLength) return 0;
  const int64_t data = call.offset - kAtrHeaderLength;
  if (data < kBootSectorCount * kBootSectorSize) return static_cast<int>(data / kBootSectorSize) + 1;
  return static_cast<int>((data - kBootSectorCount * kBootSectorSize) / sectorSize) + 4;
}

// The end of a mount whose read of `sector` fails.
Box MountFailure(int sector, uint16_t currentDir) {
  if (sector == 0) return Fatal("Can't read head bytes from ATR file.", "Error");
  if (sector == kMainVtocSector) return Fatal("Error during loading of main VTOC sector.", "Error");
  if (sector == kDos25VtocSector) {
    return Fatal("Can't read DOS2.5 medium secondary VTOC sector.", "Error");
  }
  if (sector >= currentDir && sector < currentDir + kDirSectorCount) {
    return Fatal(
        "Image file doesn't contain all the necessary directory sectors.\n(Maybe it's some kind "
        "of short autobootable image?!)\n",
        "Error");
  }
  return Fatal("Can't read additional VTOC sector(s).", "Error");
}

// Runs the operation once cleanly, then once for every call with each fault,
// then once for a disk that fills inside every write. Returns the runs made.
int Sweep(const Operation& op, const std::function<void(const FaultRun&, const std::string&)>& check) {
  const FaultRun clean = RunOnce(op, std::make_shared<FaultPlan>());
  EXPECT_EQ(clean.outcome, op.expected(clean, SIZE_MAX)) << op.name << ": without faults";
  int runs = 1;
  const int sectorSize = Get16(&op.image[kAtrSectorSizeOffset]);
  for (size_t i = 0; i < clean.calls.size(); ++i) {
    for (Fault f : {Fault::kFail, Fault::kShort}) {
      auto plan = std::make_shared<FaultPlan>();
      plan->faultAt = static_cast<int>(i);
      plan->fault = f;
      const FaultRun r = RunOnce(op, plan);
      ++runs;
      const std::string where = op.name + ": " + (f == Fault::kFail ? "failing" : "short") +
                                (clean.calls[i].write ? " write" : " read") + " #" +
                                std::to_string(i) + " (sector " +
                                std::to_string(SectorAt(clean.calls[i], sectorSize)) + ")";
      Outcome want;
      if (i < clean.openCalls) {
        want.boxes = {MountFailure(SectorAt(clean.calls[i], sectorSize), kRootDirSector)};
        want.end = End::kFatal;
      } else {
        want = op.expected(clean, i);
      }
      EXPECT_EQ(r.outcome, want) << where;
      check(r, where);
    }
  }
  // The disk fills halfway through each write in turn.
  int64_t before = 0;
  for (size_t i = 0; i < clean.calls.size(); ++i) {
    if (!clean.calls[i].write) continue;
    auto plan = std::make_shared<FaultPlan>();
    plan->writeBudget = before + static_cast<int64_t>(clean.calls[i].size / 2);
    before += static_cast<int64_t>(clean.calls[i].size);
    const FaultRun r = RunOnce(op, plan);
    ++runs;
    const std::string where = op.name + ": disk full in write #" + std::to_string(i);
    EXPECT_EQ(r.outcome, op.expected(clean, i)) << where;
    check(r, where);
  }
  return runs;
}

TEST(FaultSweep, WriteProtectSwitch) {
  FixtureSpec spec = StandardFixtures()[0];
  const std::vector<uint8_t> image = BuildFormattedImage(spec);
  const Box question{"Turn on ATR header readonly bit?", "Readonly switch", Icon::kQuestion,
                     Buttons::kOkCancel};
  Operation op;
  op.name = "write-protect on";
  op.image = image;
  op.script = [](ScriptedPlatform& ui) { ui.Then(Answer::kOk); };
  op.run = [](VolumeState& vs) { ToggleWriteProtect(vs); };
  // Calls after the opening: the header write, then the mount that follows.
  op.expected = [&](const FaultRun& clean, size_t index) {
    Outcome o;
    o.boxes = {question};
    if (index == SIZE_MAX) return o;
    const size_t headerWrite = clean.openCalls;
    if (index == headerWrite) {
      o.boxes.push_back({"Error during saving ATR head data.", "Error", Icon::kError, Buttons::kOk});
    } else {
      o.boxes.push_back(MountFailure(SectorAt(clean.calls[index], spec.sectorSize), kRootDirSector));
      o.end = End::kFatal;
    }
    return o;
  };
  // The header holds the old flag or the new one, and nothing else changed.
  const int runs = Sweep(op, [&](const FaultRun& r, const std::string& where) {
    std::vector<uint8_t> after = r.image;
    ASSERT_EQ(after.size(), image.size()) << where;
    EXPECT_TRUE(after[kAtrFlagsOffset] == image[kAtrFlagsOffset] ||
                after[kAtrFlagsOffset] == (image[kAtrFlagsOffset] | 1))
        << where;
    after[kAtrFlagsOffset] = image[kAtrFlagsOffset];
    EXPECT_EQ(after, image) << where;
  });
  RecordProperty("runs", runs);
  EXPECT_GT(runs, 40);
}

}  // namespace
}  // namespace veltor::test
