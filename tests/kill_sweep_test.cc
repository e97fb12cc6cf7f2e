// Every write and read of a replace, a delete and a new directory, in turn,
// is where the run is killed, the disk fills, or the call fails or comes
// back short. Whatever point it is, the image left behind mounts, every
// other file exports byte for byte, the file in flight is whole in its old
// or its new form, and the check finds nothing worse than sectors marked
// used that nothing owns (and free counters that a torn VTOC left behind).
// A replace on a volume that can't hold both versions writes over the old
// file (the user agreed): there the file in flight may also be a listed
// new file that isn't whole, which the check then reports; it is never gone.
//
// The image lives in memory (a copy-on-write overlay over the fixture's
// bytes) so that the sweep over a 65535-sector volume stays fast.
#include <gtest/gtest.h>

#include <functional>
#include <unordered_map>

#include "fs/dos2/check.h"
#include "fs/dos2/delete.h"
#include "fs/dos2/disk.h"
#include "fs/dos2/export.h"
#include "fs/dos2/import.h"
#include "fs/dos2/listing.h"
#include "fs/dos2/names.h"
#include "fs/dos2/sector_link.h"
#include "fs/dos2/sector_map.h"
#include "fs/dos2/subdir.h"
#include "fs/dos2/bitmap.h"
#include "tests/support/faulty_file.h"
#include "tests/support/mounted_disk.h"

namespace veltor::test {
namespace {

constexpr int64_t kBlock = 16;  // every sector of every layout starts on it

// Bytes written over a shared, never changed base.
struct Overlay {
  std::shared_ptr<const std::vector<uint8_t>> base;
  std::unordered_map<int64_t, std::array<uint8_t, kBlock>> blocks;

  uint8_t* Block(int64_t b) {
    auto [it, added] = blocks.try_emplace(b);
    if (added) {
      for (int64_t i = 0; i < kBlock; ++i) {
        const size_t at = static_cast<size_t>(b * kBlock + i);
        it->second[static_cast<size_t>(i)] = at < base->size() ? (*base)[at] : 0;
      }
    }
    return it->second.data();
  }
  uint8_t At(int64_t offset) const {
    auto it = blocks.find(offset / kBlock);
    if (it != blocks.end()) return it->second[static_cast<size_t>(offset % kBlock)];
    return (*base)[static_cast<size_t>(offset)];
  }
};

class OverlayFile : public RawFile {
 public:
  explicit OverlayFile(std::shared_ptr<Overlay> o) : o_(std::move(o)) {}
  int64_t Size() override { return static_cast<int64_t>(o_->base->size()); }
  int64_t ReadAt(int64_t offset, void* buffer, size_t n) override {
    if (offset < 0) return -1;
    const int64_t end = std::min<int64_t>(offset + static_cast<int64_t>(n), Size());
    auto* out = static_cast<uint8_t*>(buffer);
    for (int64_t i = offset; i < end; ++i) *out++ = o_->At(i);
    return std::max<int64_t>(end - offset, 0);
  }
  int64_t WriteAt(int64_t offset, const void* buffer, size_t n) override {
    // The sweep's images never grow.
    if (offset < 0 || offset + static_cast<int64_t>(n) > Size()) return -1;
    const auto* in = static_cast<const uint8_t*>(buffer);
    for (size_t i = 0; i < n; ++i) {
      const int64_t at = offset + static_cast<int64_t>(i);
      o_->Block(at / kBlock)[at % kBlock] = in[i];
    }
    return static_cast<int64_t>(n);
  }

 private:
  std::shared_ptr<Overlay> o_;
};

struct NamedBytes {
  std::string name;  // as listed, "NAME.EXT"
  std::vector<uint8_t> bytes;
};

// Root: A.TXT, B.BIN, C.DAT, the empty subdirectory EMPTY and SUB with D.DAT.
struct Fixture {
  std::string label;
  std::shared_ptr<const std::vector<uint8_t>> image;
  std::vector<NamedBytes> root;
  NamedBytes inSub;
};

Fixture MakeFixture(const FixtureShape& shape, int scale) {
  Fixture f;
  f.label = shape.name;
  const size_t unit = static_cast<size_t>(shape.sectorSize - 3);
  f.root = {{"A.TXT", Ramp(unit * 3 * static_cast<size_t>(scale), 1)},
            {"B.BIN", Ramp(unit * 2 * static_cast<size_t>(scale) + 7, 2)},
            {"C.DAT", Ramp(unit * static_cast<size_t>(scale) + 1, 3)}};
  f.inSub = {"D.DAT", Ramp(unit * 2 + 5, 4)};
  MountedDisk m;
  m.Open(shape);
  for (const NamedBytes& n : f.root) {
    EXPECT_EQ(ImportHostFile(m.disk, m.HostFile(n.name, n.bytes)), Result::kDone) << n.name;
  }
  for (const char* name : {"EMPTY", "SUB"}) {
    m.ui.makeDirAnswers.push_back({DialogResult::kOk, name, ""});
    MakeDirectory(m.disk);
  }
  ListDirectory(m.disk);
  EnterDirectory(m.disk, m.disk.listing.entries.back().slot);
  EXPECT_EQ(ImportHostFile(m.disk, m.HostFile(f.inSub.name, f.inSub.bytes)), Result::kDone);
  LeaveDirectory(m.disk);
  f.image = std::make_shared<const std::vector<uint8_t>>(m.Bytes());
  return f;
}

// `fx` with all but `keep` of its free data sectors marked used.
Fixture WithFreeSectors(const Fixture& fx, int keep) {
  MountedDisk m;
  m.Open(*fx.image);
  for (int s = FindFreeDataSector(m.vs(), 4), kept = 0; s >= 0;
       s = FindFreeDataSector(m.vs(), s + 1)) {
    if (kept++ >= keep) MarkSector(m.vs(), s, false);
  }
  SaveVolumeOrEnd(m.vs());
  Fixture full = fx;
  full.image = std::make_shared<const std::vector<uint8_t>>(m.Bytes());
  return full;
}

struct SweepOp {
  std::string name;
  bool solid = false;
  std::string inFlight;                 // the root row that may change
  std::vector<uint8_t> newBytes;        // a replace's new contents
  std::function<void(Disk&, ScriptedPlatform&, const std::string& folder)> run;
  bool partialListed = false;  // a listed new file that isn't whole may be left
};

struct Run {
  std::shared_ptr<Overlay> image;
  std::vector<FileCall> calls;
  size_t openCalls = 0;
};

// One run of `op` on a fresh overlay, under `plan`.
Run RunOp(const Fixture& fx, const SweepOp& op, const std::shared_ptr<FaultPlan>& plan,
          TempDir& dir) {
  Run r;
  r.image = std::make_shared<Overlay>();
  r.image->base = fx.image;
  const std::string path = dir.File("disk.atr");
  ScriptedPlatform ui;
  ui.lenient = true;
  ui.wrapFile = [&](std::unique_ptr<RawFile> file, const std::string& p,
                    OpenMode) -> std::unique_ptr<RawFile> {
    if (p == path) file = std::make_unique<OverlayFile>(r.image);
    return std::make_unique<FaultyFile>(std::move(file), plan, p);
  };
  Disk disk;
  disk.solidDelete = op.solid;
  disk.vs.platform = &ui;
  disk.vs.imagePath = path;
  DetectImageKind(disk.vs, path);
  ResetVolumeState(disk.vs);
  try {
    EndRunIfFailed(ui, OpenImage(disk.vs));
    r.openCalls = plan->calls.size();
    op.run(disk, ui, dir.path());
    EndRunIfFailed(ui, disk.vs.failure);  // as the front ends end a run
  } catch (const FatalErrorException&) {
  } catch (const ExitException&) {
  }
  CloseImage(disk.vs);
  r.calls = plan->calls;
  return r;
}

// The exported bytes of the row named `name` (as a path writes it) in the
// listing, or nullopt.
std::optional<std::vector<uint8_t>> Listed(Disk& disk, const std::string& name, bool* found) {
  *found = false;
  for (const ListedEntry& row : disk.listing.entries) {
    if (row.slot < 0 || DirPathElement(row.name, row.ext) != name) continue;
    *found = true;
    return ReadEntryBytes(disk, row.slot);
  }
  return std::nullopt;
}

// Whether the check reports a damaged chain of the root file `name`.
bool ReportsProblemOf(VolumeState& vs, const std::string& name) {
  for (const std::string& line : CheckVolume(vs).chainProblems) {
    if (line.rfind(name + ":", 0) == 0) return true;
  }
  return false;
}

// The image a run left, mounted read-only through a copy of its bytes by a
// fault-free platform. False (the failure added) when it doesn't mount.
struct LeftImage {
  ScriptedPlatform ui;
  Disk disk;
  std::shared_ptr<Overlay> copy;

  bool Mount(const Run& run, TempDir& dir, const std::string& where) {
    const std::string path = dir.File("disk.atr");
    ui.lenient = true;
    copy = std::make_shared<Overlay>(*run.image);
    ui.wrapFile = [this, path](std::unique_ptr<RawFile> file, const std::string& p,
                               OpenMode) -> std::unique_ptr<RawFile> {
      if (p == path) return std::make_unique<OverlayFile>(copy);
      return file;
    };
    disk.vs.platform = &ui;
    disk.vs.imagePath = path;
    DetectImageKind(disk.vs, path);
    ResetVolumeState(disk.vs);
    try {
      EndRunIfFailed(ui, OpenImage(disk.vs, true));
    } catch (const std::exception& e) {
      ADD_FAILURE() << where << ": the image doesn't mount: " << e.what();
      return false;
    }
    return true;
  }
};

// The image a run left, seen by a fresh, fault-free mount.
void Verify(const Fixture& fx, const SweepOp& op, const Run& run, TempDir& dir,
            const std::string& where) {
  LeftImage left;
  if (!left.Mount(run, dir, where)) return;
  ScriptedPlatform& ui = left.ui;
  Disk& disk = left.disk;
  EXPECT_TRUE(ui.boxes.empty()) << where << ": the mount asks " << ui.boxes.front();
  ListDirectory(disk);
  for (const NamedBytes& n : fx.root) {
    bool found = false;
    const auto bytes = Listed(disk, n.name, &found);
    if (n.name != op.inFlight) {
      EXPECT_TRUE(found && bytes == n.bytes) << where << ": " << n.name;
    } else if (op.partialListed) {
      EXPECT_TRUE(found) << where << ": " << n.name << " is gone";
      if (found && bytes != n.bytes && bytes != op.newBytes) {
        EXPECT_TRUE(ReportsProblemOf(disk.vs, n.name))
            << where << ": " << n.name << " is neither whole old nor whole new, and the check "
            << "says nothing";
      }
    } else if (!op.newBytes.empty()) {
      EXPECT_TRUE(found && (bytes == n.bytes || bytes == op.newBytes))
          << where << ": " << n.name << " is neither whole old nor whole new";
    } else {
      EXPECT_TRUE(!found || bytes == n.bytes) << where << ": " << n.name;
    }
  }
  bool sub = false;
  for (const ListedEntry& row : disk.listing.entries) {
    if (row.name != "SUB") continue;
    sub = true;
    EnterDirectory(disk, row.slot);
    bool found = false;
    EXPECT_TRUE(Listed(disk, fx.inSub.name, &found) == fx.inSub.bytes && found)
        << where << ": SUB/" << fx.inSub.name;
    LeaveDirectory(disk);
    break;
  }
  EXPECT_TRUE(sub) << where << ": SUB";
  const VolumeCheck check = CheckVolume(disk.vs);
  EXPECT_FALSE(check.readFailed) << where;
  for (const std::string& line : check.chainProblems) {
    // Only the new file that isn't whole yet may be damaged.
    EXPECT_TRUE(op.partialListed && line.rfind(op.inFlight + ":", 0) == 0)
        << where << ": " << line;
  }
  for (const std::string& line : check.mapProblems) {
    const bool unowned = line.find("marked used, but nothing owns") != std::string::npos;
    const bool counter = line.rfind("the VTOC counts ", 0) == 0;
    EXPECT_TRUE(unowned || counter) << where << ": " << line;
  }
}

// What the image a run left must hold, when not Verify's rules.
using RunCheck = std::function<void(const Run&, TempDir&, const std::string& where)>;

// Returns the number of fault points run.
int SweepAll(const Fixture& fx, const SweepOp& op, const RunCheck& check = nullptr) {
  TempDir dir;
  WriteHostFile(dir.File("disk.atr"), {0});  // the name the platform opens
  const Run clean = RunOp(fx, op, std::make_shared<FaultPlan>(), dir);
  const std::string name = fx.label + " " + op.name;
  const auto verify = [&](const Run& r, const std::string& where) {
    if (check) {
      check(r, dir, where);
    } else {
      Verify(fx, op, r, dir, where);
    }
  };
  verify(clean, name + ": without faults");
  int points = 0;
  int64_t before = 0;
  for (size_t i = clean.openCalls; i < clean.calls.size(); ++i) {
    const std::string call = (clean.calls[i].write ? " write #" : " read #") + std::to_string(i) +
                             (clean.calls[i].path == clean.calls[0].path ? "" : " (host file)");

    const bool host = clean.calls[i].path != clean.calls[0].path;
    for (Fault f : {Fault::kDie, Fault::kFail, Fault::kShort}) {
      // A short host read is a host file that shrank while read: the import
      // takes what was read (tested on its own), so it is no fault point.
      if (host && f == Fault::kShort) continue;
      auto plan = std::make_shared<FaultPlan>();
      plan->faultAt = static_cast<int>(i);
      plan->fault = f;
      const Run r = RunOp(fx, op, plan, dir);
      ++points;
      verify(r, name + ": " + (f == Fault::kDie ? "killed at" : f == Fault::kFail ? "EIO at" : "short") +
                    call);
    }
    if (clean.calls[i].write) {
      auto plan = std::make_shared<FaultPlan>();
      plan->writeBudget = before + static_cast<int64_t>(clean.calls[i].size / 2);
      before += static_cast<int64_t>(clean.calls[i].size);
      const Run r = RunOp(fx, op, plan, dir);
      ++points;
      verify(r, name + ": disk full at" + call);
    }
  }
  return points;
}

TEST(KillSweep, ReplaceDeleteAndMakeDirectoryLoseNothing) {
  const std::vector<std::pair<FixtureShape, int>> shapes = {{StandardFixtures()[0], 1},
                                                           {StandardFixtures()[8], 3}};
  int total = 0;
  for (const auto& [shape, scale] : shapes) {
    const Fixture fx = MakeFixture(shape, scale);
    const std::vector<uint8_t> replacement =
        Ramp(static_cast<size_t>(shape.sectorSize - 3) * 4 * static_cast<size_t>(scale) + 3, 9);
    const auto replace = [replacement](Disk& disk, ScriptedPlatform& ui, const std::string& folder) {
      const std::string host = folder + "/B.BIN";
      WriteHostFile(host, replacement);
      ui.Then(Answer::kYes);
      ImportHostFile(disk, host);
    };
    const auto remove = [](const std::string& name) {
      return [name](Disk& disk, ScriptedPlatform&, const std::string&) {
        ListDirectory(disk);
        for (const ListedEntry& row : disk.listing.entries) {
          if (DirPathElement(row.name, row.ext) == name) DeleteEntry(disk, row.slot);
        }
      };
    };
    const std::vector<SweepOp> ops = {
        {"replace", false, "B.BIN", replacement, replace},
        {"solid replace", true, "B.BIN", replacement, replace},
        {"delete", false, "B.BIN", {}, remove("B.BIN")},
        {"solid delete", true, "B.BIN", {}, remove("B.BIN")},
        {"delete of an empty subdirectory", false, "EMPTY", {}, remove("EMPTY")},
        {"solid delete of an empty subdirectory", true, "EMPTY", {}, remove("EMPTY")},
        {"make directory", false, "NEW", {},
         [](Disk& disk, ScriptedPlatform& ui, const std::string&) {
           ui.makeDirAnswers.push_back({DialogResult::kOk, "NEW", ""});
           MakeDirectory(disk);
         }},
    };
    for (const SweepOp& op : ops) {
      const int points = SweepAll(fx, op);
      EXPECT_GT(points, 20) << fx.label << " " << op.name;
      RecordProperty(fx.label + " " + op.name, points);
      total += points;
    }
    // The replacement fits only once B.BIN's sectors are free: every free
    // sector but as many as B.BIN lacks is marked used (nothing owns them).
    const Fixture full = WithFreeSectors(fx, 2 * scale);
    const auto replaceOver = [replacement](Disk& disk, ScriptedPlatform& ui,
                                           const std::string& folder) {
      const std::string host = folder + "/B.BIN";
      WriteHostFile(host, replacement);
      ui.Then(Answer::kYes).Then(Answer::kYes);  // replace, and write over the old file
      ImportHostFile(disk, host);
    };
    for (bool solid : {false, true}) {
      SweepOp op{solid ? "solid replace over the old file" : "replace over the old file", solid,
                 "B.BIN", replacement, replaceOver};
      op.partialListed = true;
      const int points = SweepAll(full, op);
      EXPECT_GT(points, 20) << fx.label << " " << op.name;
      RecordProperty(fx.label + " " + op.name, points);
      total += points;
    }
  }
  RecordProperty("fault points", total);
  std::printf("fault points: %d\n", total);
}

// SUB/X.DAT (slot 1, the file number of B.BIN) runs from two sectors of its
// own into the second sector of B.BIN, and on through the rest of B's chain.
struct CrossLinked {
  Fixture fx;
  std::vector<int> bSectors;  // B.BIN's chain
  std::vector<int> xOwn;      // X's sectors before it joins B's chain
};

CrossLinked MakeCrossLinked(const FixtureShape& shape) {
  CrossLinked c;
  c.fx = MakeFixture(shape, 1);
  MountedDisk m;
  m.Open(*c.fx.image);
  ListDirectory(m.disk);
  const bool wideLinks = m.vs().layout.LinksWide();
  for (int s = ReadDirEntry(m.vs(), 1).startSector; s != 0;) {
    c.bSectors.push_back(s);
    const std::vector<uint8_t> raw = m.ReadRaw(s);
    s = ReadSectorLink(raw.data(), m.vs().sectorSize, m.vs().layout.NewFileLinks()).next;
  }
  EXPECT_GE(c.bSectors.size(), 2u);
  for (int s = FindFreeDataSector(m.vs(), 4); c.xOwn.size() < 2; s = FindFreeDataSector(m.vs(), s + 1)) {
    c.xOwn.push_back(s);
  }
  m.PutDataSector(c.xOwn[0], std::vector<uint8_t>(20, 'x'), static_cast<uint16_t>(c.xOwn[1]), 1, wideLinks);
  m.PutDataSector(c.xOwn[1], std::vector<uint8_t>(20, 'x'), static_cast<uint16_t>(c.bSectors[1]), 1,
                  wideLinks);
  for (int s : c.xOwn) MarkSector(m.vs(), s, false);
  SaveVolumeOrEnd(m.vs());
  EnterDirectory(m.disk, m.disk.listing.entries.back().slot);
  m.PutEntry(1, m.vs().layout.NewFileFlags(),
             static_cast<uint16_t>(1 + c.bSectors.size()), static_cast<uint16_t>(c.xOwn[0]),
             "X       DAT");
  SaveVolumeOrEnd(m.vs());
  c.fx.image = std::make_shared<const std::vector<uint8_t>>(m.Bytes());
  return c;
}

// Whatever point the delete of X ended at: every other file exports byte
// for byte, each sector of B.BIN is still B's and marked used, and the check
// finds nothing worse than what X's entry (while listed) shares and sectors
// marked used that nothing owns.
void VerifyCrossLinked(const CrossLinked& c, const Run& run, TempDir& dir, const std::string& where) {
  LeftImage left;
  if (!left.Mount(run, dir, where)) return;
  Disk& disk = left.disk;
  ListDirectory(disk);
  for (const NamedBytes& n : c.fx.root) {
    bool found = false;
    const auto bytes = Listed(disk, n.name, &found);
    EXPECT_TRUE(found && bytes == n.bytes) << where << ": " << n.name;
  }
  const SectorMap map = MapSectors(disk.vs);
  for (int s : c.bSectors) {
    EXPECT_FALSE(SectorIsFree(disk.vs, s)) << where << ": B.BIN's sector " << s << " is free";
    bool isB = false;
    for (int o : map.OwnersOf(s)) isB |= map.owners[static_cast<size_t>(o)].name == "B.BIN";
    EXPECT_TRUE(isB) << where << ": B.BIN's sector " << s;
  }
  EnterDirectory(disk, disk.listing.entries.back().slot);
  bool found = false;
  EXPECT_TRUE(Listed(disk, c.fx.inSub.name, &found) == c.fx.inSub.bytes && found)
      << where << ": SUB/" << c.fx.inSub.name;
  bool xListed = false;
  Listed(disk, "X.DAT", &xListed);
  LeaveDirectory(disk);
  const VolumeCheck check = CheckVolume(disk.vs);
  EXPECT_FALSE(check.readFailed) << where;
  if (!xListed) {
    EXPECT_TRUE(check.chainProblems.empty())
        << where << ": " << ::testing::PrintToString(check.chainProblems);
  }
  for (const std::string& line : check.mapProblems) {
    const bool unowned = line.find("marked used, but nothing owns") != std::string::npos;
    const bool counter = line.rfind("the VTOC counts ", 0) == 0;
    EXPECT_TRUE(unowned || counter) << where << ": " << line;
  }
}

TEST(KillSweep, DeleteOfACrossLinkedFileLeavesTheOtherFileItsSectors) {
  int total = 0;
  for (const FixtureShape& shape : {StandardFixtures()[0], StandardFixtures()[8]}) {
    const CrossLinked c = MakeCrossLinked(shape);
    const auto remove = [](Disk& disk, ScriptedPlatform&, const std::string&) {
      ListDirectory(disk);
      EnterDirectory(disk, disk.listing.entries.back().slot);
      DeleteEntry(disk, 1);
    };
    const RunCheck verify = [&c](const auto& r, TempDir& dir, const std::string& where) {
      VerifyCrossLinked(c, r, dir, where);
    };
    for (bool solid : {false, true}) {
      const SweepOp op{solid ? "solid delete of X.DAT" : "delete of X.DAT", solid, "", {}, remove};
      const int points = SweepAll(c.fx, op, verify);
      EXPECT_GT(points, 20) << shape.name << " " << op.name;
      total += points;
    }
  }
  RecordProperty("fault points", total);
}

}  // namespace
}  // namespace veltor::test
