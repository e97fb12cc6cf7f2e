// Faults at the file seam: every read and write of an operation, in turn,
// fails or comes back short, and the disk fills at every write. Each run
// must end as the program defines it (a normal return or the fatal end, with
// exactly the boxes that belong to the failing step), and the image must
// keep everything it held before.
#include <gtest/gtest.h>

#include <functional>

#include "fs/dos2/delete.h"
#include "fs/dos2/directory.h"
#include "fs/dos2/disk.h"
#include "fs/dos2/entry.h"
#include "fs/dos2/export.h"
#include "fs/dos2/import.h"
#include "fs/dos2/listing.h"
#include "fs/dos2/names.h"
#include "fs/dos2/sector_link.h"
#include "fs/dos2/subdir.h"
#include "fs/dos2/bitmap.h"
#include "fs/dos2/disk_info.h"
#include "tests/support/faulty_file.h"
#include "tests/support/mounted_disk.h"

namespace veltor::test {
namespace {

TEST(FaultyFile, FailsShortensAndFills) {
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
      {"killed at the write", 1, Fault::kDie, -1, 16, -1, -1, 0},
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
  int result = 0;  // the operation's result, when it returned
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  if (o.end == End::kReturned) {
    os << "returned " << o.result;
  } else {
    os << (o.end == End::kFatal ? "fatal end" : "exit");
  }
  os << " after " << o.boxes.size() << " box(es)";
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
Box Error(const std::string& text) { return {text, "Error", Icon::kError, Buttons::kOk}; }

const Box kVtocWriteFailed = Fatal("I can't write VTOC sectors.", "Fatal error");
Box HostReadFailed(const std::string& name) {
  return Error("Can't read file '$TMP/" + name + "'.\nFile isn't imported to Atari disk.");
}
const Box kDirWriteFailed = Fatal("I can't write directory structure sectors.", "Fatal error");

// An operation on a fresh copy of an image, after opening it as start-up
// does. `run` gives the operation's result code.
struct Operation {
  Operation(std::string n, std::vector<uint8_t> bytes, bool solid = false)
      : name(std::move(n)), image(std::move(bytes)), solidDelete(solid) {}
  std::string name;
  std::vector<uint8_t> image;
  bool solidDelete = false;
  std::function<void(ScriptedPlatform&)> script;  // answers of the operation's questions
  std::function<int(Disk&)> run;
  // What `fault` at call `index` (after the opening) must give, or nullopt
  // where the outcome is not pinned; SIZE_MAX stands for the run without
  // faults. A disk that fills counts as a failing write.
  std::function<std::optional<Outcome>(const FaultRun& clean, size_t index, Fault fault)> expected;
};

FaultRun RunOnce(const Operation& op, const std::shared_ptr<FaultPlan>& plan) {
  FaultRun r;
  TempDir dir;
  const std::string path = dir.File("disk.atr");
  WriteHostFile(path, op.image);
  ScriptedPlatform ui;
  ui.lenient = true;  // every box is recorded and compared by the caller
  ui.tempDirectory = dir.path();
  if (op.script) op.script(ui);
  InjectFaultPlan(ui, plan);
  Disk disk;
  disk.solidDelete = op.solidDelete;
  VolumeState& vs = disk.vs;
  vs.platform = &ui;
  vs.imagePath = path;
  DetectImageKind(vs, path);
  ResetVolumeState(vs);
  try {
    EndRunIfFailed(ui, OpenImage(vs));
    r.openCalls = plan->calls.size();
    const int result = op.run(disk);
    EndRunIfFailed(ui, vs.failure);  // as the front ends end a run
    r.outcome.result = result;
  } catch (const FatalErrorException&) {
    r.outcome.end = End::kFatal;
  } catch (const ExitException&) {
    r.outcome.end = End::kExit;
  }
  CloseImage(vs);
  // Texts name host files by the run's own folder: shown as $TMP.
  for (Box b : ui.boxes) {
    for (size_t at; (at = b.text.find(dir.path())) != std::string::npos;) {
      b.text.replace(at, dir.path().size(), "$TMP");
    }
    r.outcome.boxes.push_back(b);
  }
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

bool InRootDir(int sector) {
  return sector >= kRootDirSector && sector < kRootDirSector + kDirSectorCount;
}

// The end of a mount whose read of `sector` fails.
Box MountFailure(int sector) {
  if (sector == 0) return Fatal("Can't read head bytes from ATR file.", "Error");
  if (sector == kMainVtocSector) return Fatal("Error during loading of main VTOC sector.", "Error");
  if (sector == kDos25VtocSector) {
    return Fatal("Can't read DOS2.5 medium secondary VTOC sector.", "Error");
  }
  if (InRootDir(sector)) {
    return Fatal(
        "Image file doesn't contain all the necessary directory sectors.\n(Maybe it's some kind "
        "of short autobootable image?!)\n",
        "Error");
  }
  return Fatal("Can't read additional VTOC sector(s).", "Error");
}

Outcome FatalAfter(std::vector<Box> boxes, const Box& fatal) {
  boxes.push_back(fatal);
  return {boxes, End::kFatal, 0};
}

// Runs the operation once cleanly, then once for every call with each fault,
// then once for a disk that fills in the middle of each write in turn.
// `check` looks at the image each run left. Returns the failure points run.
int Sweep(const Operation& op,
          const std::function<void(const FaultRun&, const std::string&)>& check) {
  const FaultRun clean = RunOnce(op, std::make_shared<FaultPlan>());
  EXPECT_EQ(clean.outcome, op.expected(clean, SIZE_MAX, Fault::kNone)) << op.name
                                                                        << ": without faults";
  // Calls of the operation's own, past the opening: the sweep reaches them.
  EXPECT_GT(clean.calls.size(), clean.openCalls) << op.name << ": no calls after the opening";
  check(clean, op.name + ": without faults");
  int points = 0;
  const int sectorSize = Get16(&op.image[kAtrSectorSizeOffset]);
  auto describe = [&](size_t i) {
    const FileCall& c = clean.calls[i];
    const bool image = c.path == clean.calls[0].path;
    return std::string(c.write ? " write" : " read") + " #" + std::to_string(i) +
           (image ? " (sector " + std::to_string(SectorAt(c, sectorSize)) + ")" : " (host file)");
  };
  for (size_t i = 0; i < clean.calls.size(); ++i) {
    for (Fault f : {Fault::kFail, Fault::kShort}) {
      auto plan = std::make_shared<FaultPlan>();
      plan->faultAt = static_cast<int>(i);
      plan->fault = f;
      const FaultRun r = RunOnce(op, plan);
      ++points;
      const std::string where =
          op.name + ": " + (f == Fault::kFail ? "failing" : "short") + describe(i);
      EXPECT_TRUE(plan->faulted) << where;
      const FileCall& c = clean.calls[i];
      const bool readAhead = !c.write && c.path == clean.calls[0].path &&
                             c.size > static_cast<size_t>(sectorSize);
      if (readAhead) {
        // A read of several sectors that fails is read again one sector at a
        // time.
        EXPECT_EQ(r.outcome, clean.outcome) << where;
      } else if (i < clean.openCalls) {
        EXPECT_EQ(r.outcome, FatalAfter({}, MountFailure(SectorAt(clean.calls[i], sectorSize))))
            << where;
      } else if (const std::optional<Outcome> want = op.expected(clean, i, f)) {
        EXPECT_EQ(r.outcome, *want) << where;
      }
      check(r, where);
    }
  }
  int64_t before = 0;
  for (size_t i = 0; i < clean.calls.size(); ++i) {
    if (!clean.calls[i].write) continue;
    auto plan = std::make_shared<FaultPlan>();
    plan->writeBudget = before + static_cast<int64_t>(clean.calls[i].size / 2);
    before += static_cast<int64_t>(clean.calls[i].size);
    const FaultRun r = RunOnce(op, plan);
    ++points;
    const std::string where = op.name + ": disk full in" + describe(i);
    EXPECT_TRUE(plan->faulted) << where;
    if (const std::optional<Outcome> want = op.expected(clean, i, Fault::kFail)) {
      EXPECT_EQ(r.outcome, *want) << where;
    }
    check(r, where);
  }
  return points;
}

// --- the fixture: a 720x128 volume with three files and a subdirectory ---

struct HostFileShape {
  std::string name;
  std::vector<uint8_t> bytes;
};

const std::vector<HostFileShape>& FixtureFiles() {
  static const std::vector<HostFileShape> files = {
      {"A.TXT", Ramp(300, 1)}, {"B.BIN", Ramp(250, 2)}, {"EMPTY.DAT", {}}};
  return files;
}
const char* const kSubdirName = "SUB";

// The files sit in slots 0-2, the subdirectory in slot 3.
const std::vector<uint8_t>& FixtureImage() {
  static const std::vector<uint8_t> image = [] {
    MountedDisk m;
    m.Open(StandardFixtures()[0]);
    for (const HostFileShape& f : FixtureFiles()) {
      EXPECT_EQ(ImportHostFile(m.disk, m.HostFile(f.name, f.bytes)), Result::kDone) << f.name;
    }
    m.ui.makeDirAnswers.push_back({DialogResult::kOk, kSubdirName, ""});
    MakeDirectory(m.disk);
    return m.Bytes();
  }();
  return image;
}

// Opens image bytes afresh (no faults) and checks that every fixture file
// but `except` is listed, exports byte for byte, and keeps its sectors
// marked used, so no later import can take them; the subdirectory is still
// there unless `except` names it.
void CheckFilesIntact(const std::vector<uint8_t>& image, const std::string& except,
                      const std::string& where) {
  MountedDisk m;
  m.ui.lenient = true;
  m.Open(image);
  EXPECT_TRUE(m.ui.boxes.empty()) << where << ": the image mounts without a question";
  ListDirectory(m.disk);
  auto slotOf = [&](const std::string& display) {
    for (const ListedEntry& row : m.disk.listing.entries) {
      if (row.name + (row.ext.empty() ? "" : "." + row.ext) == display) return row.slot;
    }
    return -1;
  };
  for (const HostFileShape& f : FixtureFiles()) {
    if (f.name == except) continue;
    const int slot = slotOf(f.name);
    ASSERT_GE(slot, 0) << where << ": " << f.name << " is gone";
    const std::string out = m.dir.File("export.bin");
    EXPECT_EQ(ExportFile(m.disk, out, slot), Exported(f.bytes.size()))
        << where << ": " << f.name;
    EXPECT_EQ(ReadHostFile(out), f.bytes) << where << ": " << f.name;
    const DirEntry e = ReadDirEntry(m.vs(), slot);
    for (int s = e.startSector, n = 0; s != 0 && n < 720; ++n) {
      EXPECT_FALSE(SectorIsFree(m.vs(), s)) << where << ": sector " << s << " of " << f.name;
      const std::vector<uint8_t> raw = m.ReadRaw(s);
      s = ReadSectorLink(raw.data(), m.vs().sectorSize, LinkForm::kFileNumber).next;
    }
  }
  if (except != kSubdirName) {
    EXPECT_GE(slotOf(kSubdirName), 0) << where << ": the subdirectory";
  }
}

std::function<void(const FaultRun&, const std::string&)> FilesIntactBut(const std::string& except) {
  return [except](const FaultRun& r, const std::string& where) {
    CheckFilesIntact(r.image, except, where);
  };
}

// The roles of the calls after the opening, for the expectations (on the
// 720x128 fixture).
struct Roles {
  const FaultRun& clean;
  bool Host(size_t i) const { return clean.calls[i].path != clean.calls[0].path; }
  int Sector(size_t i) const { return SectorAt(clean.calls[i], 128); }
  // A failing write of SaveVolume: the VTOC or the directory.
  Box SaveFailure(size_t i) const {
    return InRootDir(Sector(i)) ? kDirWriteFailed : kVtocWriteFailed;
  }
  // Whether call i belongs to the final SaveVolume: its two writes, the
  // VTOC sector and the directory's eight sectors in one.
  bool InSave(size_t i) const {
    return clean.calls[i].write && i + 2 >= clean.calls.size();
  }
};

// The bytes written, or -1 when the export failed.
int ExportSlot(Disk& disk, int slot, const std::string& name) {
  const ExportOutcome exported =
      ExportFile(disk, disk.Host().TempDirectory() + "/" + name, slot);
  return exported.Done() ? static_cast<int>(exported.bytes) : -1;
}

TEST(FaultSweep, FileOperations) {
  const std::vector<uint8_t>& image = FixtureImage();
  const std::vector<uint8_t> newFile = Ramp(400, 3);  // four 128-byte sectors
  std::vector<std::pair<std::string, int>> counts;

  {
    Operation op("import", image);
    op.run = [&](Disk& disk) {
      const std::string host = disk.Host().TempDirectory() + "/NEW.DAT";
      WriteHostFile(host, newFile);
      return ImportHostFile(disk, host) == Result::kDone ? 1 : 0;
    };
    // A short host read means the file ended early: the copy ends at what
    // was read. A failing one is reported and imports nothing.
    op.expected = [&](const FaultRun& clean, size_t i, Fault f) -> std::optional<Outcome> {
      const Roles roles{clean};
      if (i == SIZE_MAX) return Outcome{{}, End::kReturned, 1};
      if (roles.Host(i)) {
        if (f == Fault::kFail) return Outcome{{HostReadFailed("NEW.DAT")}, End::kReturned, 0};
        return Outcome{{}, End::kReturned, 1};
      }
      if (roles.InSave(i)) return FatalAfter({}, roles.SaveFailure(i));
      // A read of the walk that finds what the new file must not take:
      // nothing has changed; the save ends the program.
      if (!clean.calls[i].write) return FatalAfter({}, kVtocWriteFailed);
      return FatalAfter({Error("Sector write problem.")}, kVtocWriteFailed);
    };
    counts.emplace_back(op.name, Sweep(op, FilesIntactBut("")));
  }
  // B.BIN imported again from the host, and the clash question it asks.
  const auto importNewB = [&](Disk& disk) {
    const std::string host = disk.Host().TempDirectory() + "/B.BIN";
    WriteHostFile(host, newFile);
    return ImportHostFile(disk, host) == Result::kDone ? 1 : 0;
  };
  const Box askReplaceB{
      "Original file\n'$TMP/B.BIN'\nshould be saved to Atari filename\n'B.BIN'\nwhich "
      "exists. Replace?",
      "Import warning", Icon::kQuestion, Buttons::kYesNoCancel};
  {
    Operation op("import replacing B.BIN", image);
    op.script = [](ScriptedPlatform& ui) { ui.Then(Answer::kYes); };
    op.run = importNewB;
    op.expected = [&](const FaultRun& clean, size_t i, Fault f) -> std::optional<Outcome> {
      const Roles roles{clean};
      const Box& ask = askReplaceB;
      if (i == SIZE_MAX) return Outcome{{ask}, End::kReturned, 1};
      // The walk of the volume and B.BIN's two sectors are read first; then
      // the host file, the new chain into free sectors, the VTOC, the
      // directory and the VTOC again with the old sectors given back.
      size_t firstHost = clean.openCalls;
      while (firstHost < clean.calls.size() && !roles.Host(firstHost)) ++firstHost;
      if (i < firstHost) return FatalAfter({ask}, kVtocWriteFailed);
      if (roles.Host(i)) {
        if (f == Fault::kFail) return Outcome{{ask, HostReadFailed("B.BIN")}, End::kReturned, 0};
        return Outcome{{ask}, End::kReturned, 1};
      }
      size_t firstSave = clean.openCalls;
      while (firstSave < clean.calls.size() &&
             (roles.Host(firstSave) || roles.Sector(firstSave) != kMainVtocSector)) {
        ++firstSave;
      }
      if (i < firstSave) {
        return FatalAfter({ask, Error("Sector write problem.")}, kVtocWriteFailed);
      }
      return FatalAfter({ask}, roles.SaveFailure(i));
    };
    counts.emplace_back(op.name, Sweep(op, FilesIntactBut("B.BIN")));
  }
  {
    // Two free sectors: the four new ones fit only in B.BIN's place. The
    // user agrees to write over it; B.BIN then stays listed throughout.
    Operation op("import replacing B.BIN over its sectors", [&] {
      MountedDisk m;
      m.Open(image);
      for (int s = FindFreeSector(m.vs(), 4), kept = 0; s >= 0; s = FindFreeSector(m.vs(), s + 1)) {
        if (kept++ >= 2) MarkSector(m.vs(), s, false);
      }
      SaveVolumeOrEnd(m.vs());
      return m.Bytes();
    }());
    op.script = [](ScriptedPlatform& ui) { ui.Then(Answer::kYes).Then(Answer::kYes); };
    op.run = importNewB;
    op.expected = [&](const FaultRun& clean, size_t i, Fault f) -> std::optional<Outcome> {
      const Roles roles{clean};
      const Box& ask = askReplaceB;
      const Box noRoom{
          "There is not room to keep 'B.BIN' until the new file is written. If the copy fails "
          "midway both are lost. Replace anyway?",
          "Import warning", Icon::kQuestion, Buttons::kYesNoDefaultNo};
      if (i == SIZE_MAX) return Outcome{{ask, noRoom}, End::kReturned, 1};
      // A host file that ends early is a shorter new file: not pinned here.
      if (roles.Host(i)) {
        if (f == Fault::kFail) return Outcome{{ask, HostReadFailed("B.BIN")}, End::kReturned, 0};
        return std::nullopt;
      }
      // B.BIN's chain, read before anything changes.
      if (!clean.calls[i].write) return FatalAfter({ask}, kVtocWriteFailed);
      const int sector = roles.Sector(i);
      if (sector == kMainVtocSector) return FatalAfter({ask, noRoom}, kVtocWriteFailed);
      if (InRootDir(sector)) return FatalAfter({ask, noRoom}, kDirWriteFailed);
      return FatalAfter({ask, noRoom, Error("Sector write problem.")}, kVtocWriteFailed);
    };
    const auto check = [](const FaultRun& r, const std::string& where) {
      CheckFilesIntact(r.image, "B.BIN", where);
      MountedDisk m;
      m.ui.lenient = true;
      m.Open(r.image);
      int freeSlot;
      EXPECT_EQ(FindEntry(m.disk, "B       BIN", freeSlot), 1) << where << ": B.BIN is listed";
    };
    counts.emplace_back(op.name, Sweep(op, check));
  }
  {
    Operation op("export A.TXT", image);
    op.run = [](Disk& disk) { return ExportSlot(disk, 0, "A.TXT"); };
    op.expected = [](const FaultRun&, size_t i, Fault) -> std::optional<Outcome> {
      return Outcome{{}, End::kReturned, i == SIZE_MAX ? 300 : -1};
    };
    const auto check = [](const FaultRun& r, const std::string& where) {
      EXPECT_EQ(r.image, FixtureImage()) << where << ": an export never writes the image";
    };
    counts.emplace_back(op.name, Sweep(op, check));
  }
  for (bool solid : {false, true}) {
    Operation op(solid ? "solid delete A.TXT" : "delete A.TXT", image, solid);
    op.run = [](Disk& disk) { return DeleteEntry(disk, 0) == Result::kDone ? 1 : 0; };
    op.expected = [](const FaultRun& clean, size_t i, Fault) -> std::optional<Outcome> {
      const Roles roles{clean};
      if (i == SIZE_MAX) return Outcome{{}, End::kReturned, 1};
      // The directory is saved first, then the zero fill, then the VTOC:
      // a failing zero fill ends in the VTOC save.
      if (clean.calls[i].write) return FatalAfter({}, roles.SaveFailure(i));
      // A chain read that fails: nothing has changed; the save ends the program.
      return FatalAfter({}, kVtocWriteFailed);
    };
    counts.emplace_back(op.name, Sweep(op, FilesIntactBut("A.TXT")));
  }
  for (bool solid : {false, true}) {
    // X.DAT (16-bit links, slot 4) runs from two sectors of its own into
    // B.BIN's second sector, whose DOS 2 link then reads as one beyond the
    // volume: the delete is damaged and keeps that sector for B.BIN.
    static const std::vector<uint8_t> crossLinked = [] {
      MountedDisk m;
      m.Open(FixtureImage());
      int b1 = ReadDirEntry(m.vs(), 1).startSector;
      b1 = ReadSectorLink(m.ReadRaw(b1).data(), 128, LinkForm::kFileNumber).next;
      const int x0 = FindFreeDataSector(m.vs(), 4), x1 = FindFreeDataSector(m.vs(), x0 + 1);
      m.PutDataSector(x0, {1, 2, 3}, static_cast<uint16_t>(x1), 0, true);
      m.PutDataSector(x1, {4, 5, 6}, static_cast<uint16_t>(b1), 0, true);
      for (int s : {x0, x1}) MarkSector(m.vs(), s, false);
      m.PutEntry(4, 0x46, 3, static_cast<uint16_t>(x0), "X       DAT");
      SaveVolumeOrEnd(m.vs());
      return m.Bytes();
    }();
    Operation op(solid ? "solid delete of cross-linked X.DAT" : "delete of cross-linked X.DAT",
                 crossLinked, solid);
    op.run = [](Disk& disk) { return DeleteEntry(disk, 4) == Result::kDamaged ? 1 : 0; };
    op.expected = [](const FaultRun& clean, size_t i, Fault) -> std::optional<Outcome> {
      if (i == SIZE_MAX) return Outcome{{}, End::kReturned, 1};
      // The walk and X's chain are read before anything changes.
      if (clean.calls[i].write) return FatalAfter({}, Roles{clean}.SaveFailure(i));
      return FatalAfter({}, kVtocWriteFailed);
    };
    counts.emplace_back(op.name, Sweep(op, FilesIntactBut("")));
  }
  {
    Operation op("make directory", image);
    op.script = [](ScriptedPlatform& ui) {
      ui.makeDirAnswers.push_back({DialogResult::kOk, "NEWDIR", ""});
    };
    op.run = [](Disk& disk) {
      MakeDirectory(disk);
      return 0;
    };
    op.expected = [](const FaultRun& clean, size_t i, Fault) -> std::optional<Outcome> {
      const Roles roles{clean};
      if (i == SIZE_MAX) return Outcome{};
      if (roles.InSave(i)) return FatalAfter({}, roles.SaveFailure(i));
      return FatalAfter({}, kVtocWriteFailed);  // a zero fill failed
    };
    counts.emplace_back(op.name, Sweep(op, FilesIntactBut("")));
  }
  {
    Operation op("rename B.BIN", image);
    op.run = [](Disk& disk) { return RenameEntry(disk, 1, "B", "NEW") ? 1 : 0; };
    op.expected = [](const FaultRun& clean, size_t i, Fault) -> std::optional<Outcome> {
      if (i == SIZE_MAX) return Outcome{{}, End::kReturned, 1};
      return FatalAfter({}, Roles{clean}.SaveFailure(i));
    };
    counts.emplace_back(op.name, Sweep(op, FilesIntactBut("B.BIN")));
  }
  {
    Operation op("write-protect on", image);
    op.script = [](ScriptedPlatform& ui) { ui.Then(Answer::kOk); };
    op.run = [](Disk& disk) {
      ToggleWriteProtect(disk.vs);
      return 0;
    };
    const Box question{"Turn on ATR header readonly bit?", "Readonly switch", Icon::kQuestion,
                       Buttons::kOkCancel};
    // After the opening: the header write, then the mount that follows it.
    op.expected = [&](const FaultRun& clean, size_t i, Fault) -> std::optional<Outcome> {
      if (i == SIZE_MAX) return Outcome{{question}, End::kReturned, 0};
      if (i == clean.openCalls) {
        return Outcome{{question, Error("Error during saving ATR head data.")}, End::kReturned, 0};
      }
      return FatalAfter({question}, MountFailure(Roles{clean}.Sector(i)));
    };
    // The header holds the old flag or the new one; nothing else changed.
    const auto check = [&](const FaultRun& r, const std::string& where) {
      std::vector<uint8_t> after = r.image;
      ASSERT_EQ(after.size(), image.size()) << where;
      EXPECT_EQ(after[kAtrFlagsOffset] & ~1, image[kAtrFlagsOffset] & ~1) << where;
      after[kAtrFlagsOffset] = image[kAtrFlagsOffset];
      EXPECT_EQ(after, image) << where;
    };
    counts.emplace_back(op.name, Sweep(op, check));
  }

  int total = 0;
  for (const auto& [name, points] : counts) {
    RecordProperty(name, points);
    total += points;
  }
  RecordProperty("failure points", total);
}

// A host read that fails after the import has already taken sectors: they
// are given back, nothing is listed, and the free count is as before. (The
// sweep's host files fit one read, so it meets only a failing first read.)
TEST(FaultSweep, ImportGivesBackItsSectorsWhenALaterHostReadFails) {
  Operation op("import of two host blocks", FixtureImage());
  op.run = [](Disk& disk) {
    const std::string host = disk.Host().TempDirectory() + "/NEW.DAT";
    WriteHostFile(host, Ramp(80000, 3));  // two reads, 640 of the volume's sectors
    return ImportHostFile(disk, host) == Result::kDone ? 1 : 0;
  };
  const FaultRun clean = RunOnce(op, std::make_shared<FaultPlan>());
  ASSERT_EQ(clean.outcome.result, 1);
  std::vector<size_t> hostReads;
  for (size_t i = 0; i < clean.calls.size(); ++i) {
    if (Roles{clean}.Host(i) && !clean.calls[i].write) hostReads.push_back(i);
  }
  ASSERT_EQ(hostReads.size(), 2u);
  auto plan = std::make_shared<FaultPlan>();
  plan->faultAt = static_cast<int>(hostReads[1]);
  plan->fault = Fault::kFail;
  const FaultRun r = RunOnce(op, plan);
  EXPECT_EQ(r.outcome, (Outcome{{HostReadFailed("NEW.DAT")}, End::kReturned, 0}));
  CheckFilesIntact(r.image, "", "a later host read fails");
  MountedDisk before, after;
  before.Open(FixtureImage());
  after.Open(r.image);
  EXPECT_EQ(after.vs().freeLower, before.vs().freeLower);
  EXPECT_EQ(after.vs().vtocBuffer, before.vs().vtocBuffer);
  EXPECT_EQ(after.vs().dirBuffer, before.vs().dirBuffer);
}

}  // namespace
}  // namespace veltor::test
