// A SpartaDOS file moves in one call per run of consecutive sectors (a new
// chain's maps and data sectors together as it lies on the disk), and a
// scattered chain (holes, sectors out of order) still comes back byte for
// byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fs/file_systems.h"
#include "fs/sparta/sparta_file_system.h"
#include "image/sector_io.h"
#include "platform/memory_file.h"
#include "tests/support/faulty_file.h"
#include "tests/support/scripted_platform.h"
#include "tests/support/sparta_fixture.h"
#include "tests/support/sparta_image.h"
#include "tests/support/temp_dir.h"

namespace veltor {
namespace {

using Bytes = std::vector<uint8_t>;
using sparta::test::TestVolume;

struct SectorRun {
  int first;
  int count;
  bool operator==(const SectorRun&) const = default;
};

// The runs a transfer may join: consecutive numbers, holes (0) left out, at
// most kSectorRunBytes each.
std::vector<SectorRun> RunsOf(const std::vector<int>& data, int sectorSize) {
  std::vector<SectorRun> runs;
  bool joinable = false;
  for (int s : data) {
    if (s == 0) {
      joinable = false;
      continue;
    }
    if (joinable && s == runs.back().first + runs.back().count &&
        (runs.back().count + 1) * sectorSize <= kSectorRunBytes) {
      ++runs.back().count;
    } else {
      runs.push_back({s, 1});
    }
    joinable = true;
  }
  return runs;
}

int64_t Offset(int sector, int size) { return LocateSector(16, size, false, sector).offset; }

// The transfers among `calls` [from, to) of `path` that start at one of
// `data`'s sectors, as runs of whole sectors.
std::vector<SectorRun> DataTransfers(const test::FaultPlan& plan, size_t from, size_t to,
                                     const std::string& path, bool write,
                                     const std::vector<int>& data, int size) {
  std::map<int64_t, int> sectorAt;
  for (int s : data) {
    if (s) sectorAt[Offset(s, size)] = s;
  }
  std::vector<SectorRun> runs;
  for (size_t i = from; i < to; ++i) {
    const test::FileCall& c = plan.calls[i];
    if (c.path != path || c.write != write || !sectorAt.count(c.offset)) continue;
    EXPECT_EQ(c.size % static_cast<size_t>(size), 0u);
    runs.push_back({sectorAt[c.offset], static_cast<int>(c.size / static_cast<size_t>(size))});
  }
  return runs;
}

// The chain's sectors as they lie: a map, the data sectors it lists, the
// next map, ...
std::vector<int> LaidOut(const sparta::Chain& chain, int sectorSize) {
  const size_t perMap = static_cast<size_t>(sectorSize - 4) / 2;
  std::vector<int> order;
  for (size_t m = 0; m < chain.maps.size(); ++m) {
    order.push_back(chain.maps[m]);
    for (size_t d = m * perMap; d < std::min(chain.data.size(), (m + 1) * perMap); ++d) {
      order.push_back(chain.data[d]);
    }
  }
  return order;
}

sparta::Chain ChainOf(const SpartaFileSystem& fs, const std::string& name) {
  sparta::Directory dir;
  EXPECT_FALSE(fs.Volume().ReadDirectory(fs.Volume().Header().rootMap, &dir));
  sparta::Chain chain;
  for (const sparta::Entry& e : dir.entries) {
    if (e.InUse() && e.name + e.ext == name) {
      EXPECT_FALSE(fs.Volume().WalkChain(e.firstMap, &chain));
    }
  }
  return chain;
}

// A file of a recognisable pattern, `bytes` long, put into the image at
// `path` with every call counted in `plan`; the calls of the put are
// [writeFrom, writeTo).
struct CountedPut {
  Bytes bytes;
  std::shared_ptr<test::FaultPlan> plan = std::make_shared<test::FaultPlan>();
  test::ScriptedPlatform ui;
  std::unique_ptr<FileSystem> fs;
  size_t writeFrom = 0, writeTo = 0;

  void Put(const std::string& path, size_t length, const std::string& host,
           const std::string& atariName) {
    bytes.resize(length);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    test::InjectFaultPlan(ui, plan);
    ASSERT_TRUE(OpenFileSystem(ui, path, false, &fs).ok());
    writeFrom = plan->calls.size();
    ASSERT_TRUE(fs->WriteFile(host, std::make_unique<MemoryFile>(bytes), atariName).ok());
    writeTo = plan->calls.size();
  }
};

TEST(SpartaRuns, AFileMovesARunOfConsecutiveSectorsInOneCall) {
  struct Case {
    const char* label;
    int size;
    std::vector<int> taken;  // sectors marked used first, so the chain skips them
    int sectors;             // of the file
    int hole;                // the data entry made a hole after the write, -1 for none
    bool consecutive;        // the chain is runs cut only by its maps
  };
  const Case cases[] = {
      {"one run", 256, {}, 60, -1, true},
      {"runs cut by the maps", 128, {}, 300, -1, true},
      {"scattered, with a hole", 128, {9, 11, 12, 15}, 12, 5, false},
      {"scattered, 256-byte sectors", 256, {10, 13}, 8, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    test::TempDir dir;
    const std::string path = dir.File("sparta.atr");
    const int sectors = 720;
    {
      TestVolume t(sectors, c.size);
      for (int s : c.taken) t.SetFree(s, false);
      test::WriteHostFile(path, test::SpartaAtr(t, sectors, c.size));
    }
    CountedPut put;
    put.Put(path, static_cast<size_t>(c.sectors) * c.size - 5, "data.bin", "DATA    BIN");
    if (HasFatalFailure()) return;
    Bytes& bytes = put.bytes;
    test::FaultPlan* plan = put.plan.get();
    std::unique_ptr<FileSystem>& fs = put.fs;
    const size_t writeFrom = put.writeFrom, writeTo = put.writeTo;
    auto& sparta = static_cast<SpartaFileSystem&>(*fs);
    sparta::Chain chain = ChainOf(sparta, "DATA    BIN");
    ASSERT_GE(chain.data.size(), static_cast<size_t>(c.sectors));
    chain.data.resize(static_cast<size_t>(c.sectors));
    const std::vector<int> laidOut = LaidOut(chain, c.size);
    EXPECT_EQ(DataTransfers(*plan, writeFrom, writeTo, path, true, laidOut, c.size),
              RunsOf(laidOut, c.size))
        << "one write per run, maps and data together, each sector once";
    if (c.consecutive) {
      EXPECT_EQ(RunsOf(laidOut, c.size).size(), 1u) << "the chain is one run";
    }

    if (c.hole >= 0) {
      // The entry in the map becomes a hole: the sector reads as zeros.
      const int perMap = (c.size - 4) / 2;
      const uint8_t zero[2] = {0, 0};
      ASSERT_EQ(fs->Device().imageFile->WriteAt(
                    Offset(chain.maps[static_cast<size_t>(c.hole / perMap)], c.size) + 4 +
                        2 * (c.hole % perMap),
                    zero, 2),
                2);
      std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(c.hole) * c.size, c.size, 0);
      chain.data[static_cast<size_t>(c.hole)] = 0;
    }
    std::vector<FsEntry> entries;
    ASSERT_TRUE(fs->List(&entries).ok());
    ASSERT_EQ(entries.size(), 1u);
    const size_t readFrom = plan->calls.size();
    Bytes back;
    ASSERT_TRUE(fs->ReadFile(entries[0].index, &back).ok());
    EXPECT_TRUE(back == bytes) << "the file comes back byte for byte";
    const std::vector<SectorRun> runs = RunsOf(chain.data, c.size);
    EXPECT_EQ(DataTransfers(*plan, readFrom, plan->calls.size(), path, false, chain.data, c.size),
              runs)
        << "one read per run";
    if (c.consecutive) EXPECT_LT(runs.size() * 10, chain.data.size());
    else EXPECT_GT(runs.size(), 2u);

    const size_t streamFrom = plan->calls.size();
    Bytes streamed;
    ASSERT_TRUE(fs->ReadFileInBlocks(entries[0].index, [&](uint8_t* b, size_t n) {
                  streamed.insert(streamed.end(), b, b + n);
                  return true;
                }).ok());
    EXPECT_TRUE(streamed == bytes) << "read in blocks, the same bytes";
    EXPECT_EQ(DataTransfers(*plan, streamFrom, plan->calls.size(), path, false, chain.data, c.size),
              runs)
        << "read in blocks, one read per run";
  }
}

// A file larger than a composed window and than a block read: each sector
// written once, in the chain's order, in a few large writes; listed without
// walking its maps again while nothing changed; read back in blocks of at
// most 1 MiB, the same bytes; a reader that stops gets no more.
TEST(SpartaRuns, ALargeFileGoesOutInAFewWritesAndComesBackInBlocks) {
  const int sectors = 6000, size = 256, fileSectors = 5000;
  test::TempDir dir;
  const std::string path = dir.File("sparta.atr");
  {
    TestVolume t(sectors, size);
    test::WriteHostFile(path, test::SpartaAtr(t, sectors, size));
  }
  CountedPut put;
  put.Put(path, static_cast<size_t>(fileSectors) * size - 77, "big.bin", "BIG     BIN");
  if (HasFatalFailure()) return;
  Bytes& bytes = put.bytes;
  test::FaultPlan* plan = put.plan.get();
  std::unique_ptr<FileSystem>& fs = put.fs;
  const size_t writeFrom = put.writeFrom, writeTo = put.writeTo;
  sparta::Chain chain = ChainOf(static_cast<SpartaFileSystem&>(*fs), "BIG     BIN");
  const size_t walked = plan->calls.size();  // the walk just made, for the test
  chain.data.resize(static_cast<size_t>(fileSectors));
  const std::vector<int> laidOut = LaidOut(chain, size);
  // The writes that start at the chain's sectors cover them once each, in order.
  std::vector<int> written;
  for (const SectorRun& r : DataTransfers(*plan, writeFrom, writeTo, path, true, laidOut, size)) {
    for (int k = 0; k < r.count; ++k) written.push_back(r.first + k);
  }
  EXPECT_EQ(written, laidOut);
  const size_t chainBytes = laidOut.size() * size;
  EXPECT_LE(DataTransfers(*plan, writeFrom, writeTo, path, true, laidOut, size).size(),
            2 * (chainBytes / kSectorRunBytes + 1));

  // Listed after the put, and again with nothing changed, the maps are not
  // walked (the put knows its count); once another program has changed the
  // bitmap, they are.
  auto mapReads = [&](size_t from) {
    return DataTransfers(*plan, from, plan->calls.size(), path, false, chain.maps, size).size();
  };
  std::vector<FsEntry> entries;
  size_t from = walked;
  for (int listing = 0; listing < 2; ++listing) {
    ASSERT_TRUE(fs->List(&entries).ok());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].sectors, laidOut.size());
  }
  EXPECT_EQ(mapReads(from), 0u);
  // The bitmap's last sector (of 4-6): sectors 5696-5703 marked used.
  EXPECT_EQ(fs->CompareWithDisk(), FsSinceSeen::kAsSeen);
  const uint8_t used = 0;
  ASSERT_EQ(fs->Device().imageFile->WriteAt(Offset(6, size) + 200, &used, 1), 1);
  EXPECT_EQ(fs->CompareWithDisk(), FsSinceSeen::kChanged);
  from = plan->calls.size();
  ASSERT_TRUE(fs->List(&entries).ok());
  EXPECT_EQ(mapReads(from), chain.maps.size());
  Bytes streamed;
  size_t blocks = 0;
  ASSERT_TRUE(fs->ReadFileInBlocks(entries[0].index, [&](uint8_t* b, size_t n) {
                  EXPECT_LE(n, size_t{1} << 20);
                  streamed.insert(streamed.end(), b, b + n);
                  ++blocks;
                  return true;
                }).ok());
  EXPECT_TRUE(streamed == bytes);
  EXPECT_EQ(blocks, 2u);
  blocks = 0;
  const Status stopped = fs->ReadFileInBlocks(entries[0].index, [&](uint8_t*, size_t) {
    ++blocks;
    return false;
  });
  EXPECT_EQ(stopped.result(), Result::kStopped);
  EXPECT_EQ(blocks, 1u);
}

}  // namespace
}  // namespace veltor
