// Chains move in one call per run of consecutive sectors (import, export
// and the check's walk), and a scattered chain still comes back byte for
// byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "fs/dos2/check.h"
#include "fs/dos2/import.h"
#include "image/sector_io.h"
#include "tests/support/mounted_disk.h"

namespace veltor::test {
namespace {

struct ChainCase {
  const char* label;
  size_t fixture;          // row of StandardFixtures()
  std::vector<int> taken;  // sectors marked used first, so the chain skips them
  int sectors;             // length of the imported file in sectors
  bool consecutive;        // the chain is one run, cut only by the system sectors
};

struct SectorRun {
  int first;
  int count;
  bool operator==(const SectorRun&) const = default;
};

// The runs of `chain` a writer may join: consecutive numbers, at most
// kSectorRunBytes each.
std::vector<SectorRun> RunsOf(const std::vector<int>& chain, int sectorSize) {
  std::vector<SectorRun> runs;
  for (int s : chain) {
    if (!runs.empty() && s == runs.back().first + runs.back().count &&
        (runs.back().count + 1) * sectorSize <= kSectorRunBytes) {
      ++runs.back().count;
    } else {
      runs.push_back({s, 1});
    }
  }
  return runs;
}

std::vector<int> ChainOf(MountedDisk& m, int slot) {
  std::vector<int> chain;
  const DirEntry e = ReadDirEntry(m.vs(), slot);
  for (int s = e.startSector; s != 0 && chain.size() < 65535;) {
    chain.push_back(s);
    const std::vector<uint8_t> raw = m.ReadRaw(s);
    s = ReadSectorLink(raw.data(), m.vs().sectorSize, m.vs().layout.NewFileLinks()).next;
  }
  return chain;
}

bool OnChain(const MountedDisk& m, const FileCall& c, const std::vector<int>& chain) {
  for (int s : chain) {
    if (c.offset == m.Offset(s)) return true;
  }
  return false;
}

TEST(ChainRuns, ImportAndExportMoveARunInOneCall) {
  const std::vector<ChainCase> cases = {
      {"one short run", 0, {}, 20, true},
      {"runs cut by the VTOC and directory and by the bound", 6, {}, 1500, true},
      {"scattered", 0, {5, 7, 8, 10, 14}, 12, false},
      {"scattered, 256-byte sectors", 4, {4, 6, 9}, 7, false},
  };
  for (const ChainCase& c : cases) {
    MountedDisk m;
    m.Open(StandardFixtures()[c.fixture]);
    for (int s : c.taken) MarkSector(m.vs(), s, false);
    SaveVolumeOrEnd(m.vs());
    const int sectorSize = m.vs().sectorSize;
    const std::vector<uint8_t> bytes =
        Ramp(static_cast<size_t>(c.sectors) * static_cast<size_t>(sectorSize - 3) - 7, 3);
    const std::string host = m.HostFile("data.bin", bytes);
    auto plan = std::make_shared<FaultPlan>();
    CloseImage(m.vs());
    InjectFaultPlan(m.ui, plan);
    m.OpenPath(m.path);

    const size_t importFrom = plan->calls.size();
    ASSERT_EQ(ImportHostFile(m.disk, host), Result::kDone) << c.label;
    const size_t importTo = plan->calls.size();
    const std::vector<int> chain = ChainOf(m, 0);
    ASSERT_EQ(chain.size(), static_cast<size_t>(c.sectors)) << c.label;
    std::vector<SectorRun> written;
    size_t imageReads = 0;
    for (size_t i = importFrom; i < importTo; ++i) {
      const FileCall& call = plan->calls[i];
      if (!call.write && call.path == m.path) ++imageReads;
      if (!call.write || call.path != m.path || !OnChain(m, call, chain)) continue;
      EXPECT_EQ(call.size % static_cast<size_t>(sectorSize), 0u) << c.label;
      const auto first = std::find_if(chain.begin(), chain.end(),
                                      [&](int s) { return m.Offset(s) == call.offset; });
      written.push_back({*first, static_cast<int>(call.size / static_cast<size_t>(sectorSize))});
    }
    const std::vector<SectorRun> runs = RunsOf(chain, sectorSize);
    EXPECT_EQ(written, runs) << c.label << ": one write per run";
    // The root lists nothing: what no new chain may take is known without
    // a walk.
    EXPECT_EQ(imageReads, 0u) << c.label;

    const size_t exportFrom = plan->calls.size();
    const std::string out = m.dir.File("out.bin");
    ASSERT_EQ(ExportFile(m.disk, out, 0), Exported(static_cast<int64_t>(bytes.size()))) << c.label;
    EXPECT_EQ(ReadHostFile(out), bytes) << c.label;
    size_t reads = 0;
    for (size_t i = exportFrom; i < plan->calls.size(); ++i) {
      if (!plan->calls[i].write && plan->calls[i].path == m.path) ++reads;
    }
    // A chain read from its start takes no more calls than it has runs; a
    // scattered one no more than it has sectors, as one read per sector did.
    EXPECT_LE(reads, c.consecutive ? runs.size() : chain.size()) << c.label;

    // The check walks the chain the same way (its other reads, the
    // directory's, land on no sector of the chain).
    const size_t checkFrom = plan->calls.size();
    const VolumeCheck check = CheckVolume(m.vs());
    EXPECT_TRUE(check.chainProblems.empty()) << c.label;
    size_t checkReads = 0;
    for (size_t i = checkFrom; i < plan->calls.size(); ++i) {
      const FileCall& call = plan->calls[i];
      if (!call.write && call.path == m.path && OnChain(m, call, chain)) ++checkReads;
    }
    EXPECT_LE(checkReads, c.consecutive ? runs.size() : chain.size()) << c.label;
    EXPECT_GT(checkReads, 0u) << c.label << ": the chain's reads are seen";
    if (c.consecutive) EXPECT_LT(runs.size() * 10, chain.size()) << c.label;
    else EXPECT_GT(runs.size(), 2u) << c.label;
  }
}

struct ReplaceCase {
  const char* label;
  size_t oldBytes;
  size_t newBytes;
  bool bothDontFit;  // the new chain then takes the old file's sectors
};

// The runs a replace writes: the new chain in one call per run; where the
// volume can't hold both, its free sectors first and the old file's after
// them, and the host file read whole before the first write.
TEST(ChainRuns, ReplaceWritesRunsAndReadsTheHostWholeOnlyWhenBothDontFit) {
  const std::vector<ReplaceCase> cases = {
      {"both fit", 1000, 500000, false},
      {"both don't fit", 400000, 500000, true},
  };
  for (const ReplaceCase& c : cases) {
    MountedDisk m;
    m.Open(StandardFixtures()[6]);
    ASSERT_EQ(ImportHostFile(m.disk, m.HostFile("data.bin", Ramp(c.oldBytes, 1))), Result::kDone)
        << c.label;
    const std::vector<int> oldChain = ChainOf(m, 0);
    const std::vector<uint8_t> bytes = Ramp(c.newBytes, 5);
    const std::string host = m.HostFile("data.bin", bytes);
    auto plan = std::make_shared<FaultPlan>();
    CloseImage(m.vs());
    InjectFaultPlan(m.ui, plan);
    m.OpenPath(m.path);
    m.ui.Then(Answer::kYes);
    if (c.bothDontFit) m.ui.Then(Answer::kYes);

    const size_t from = plan->calls.size();
    ASSERT_EQ(ImportHostFile(m.disk, host), Result::kDone) << c.label;
    const size_t to = plan->calls.size();
    const std::vector<int> chain = ChainOf(m, 0);
    const int sectorSize = m.vs().sectorSize;
    std::vector<SectorRun> written;
    size_t firstWrite = to, lastHostRead = from;
    for (size_t i = from; i < to; ++i) {
      const FileCall& call = plan->calls[i];
      if (call.path == host && !call.write) lastHostRead = i;
      if (!call.write || call.path != m.path) continue;
      firstWrite = std::min(firstWrite, i);
      if (!OnChain(m, call, chain)) continue;
      const auto first = std::find_if(chain.begin(), chain.end(),
                                      [&](int s) { return m.Offset(s) == call.offset; });
      written.push_back({*first, static_cast<int>(call.size / static_cast<size_t>(sectorSize))});
    }
    std::vector<SectorRun> runs = RunsOf(chain, sectorSize);
    if (c.bothDontFit) {
      std::vector<int> free, old;
      for (int s : chain) {
        (std::find(oldChain.begin(), oldChain.end(), s) == oldChain.end() ? free : old).push_back(s);
      }
      ASSERT_FALSE(free.empty() || old.empty()) << c.label;
      runs = RunsOf(free, sectorSize);
      const std::vector<SectorRun> oldRuns = RunsOf(old, sectorSize);
      runs.insert(runs.end(), oldRuns.begin(), oldRuns.end());
    }
    EXPECT_EQ(written, runs) << c.label << ": one write per run";
    // A host file larger than one read: read as the chain is written, unless
    // every byte must be at hand before the old sectors take them.
    if (c.bothDontFit) EXPECT_LT(lastHostRead, firstWrite) << c.label;
    else EXPECT_GT(lastHostRead, firstWrite) << c.label;

    const std::string out = m.dir.File("out.bin");
    ASSERT_EQ(ExportFile(m.disk, out, 0), Exported(static_cast<int64_t>(bytes.size()))) << c.label;
    EXPECT_EQ(ReadHostFile(out), bytes) << c.label;
  }
}

}  // namespace
}  // namespace veltor::test
