// The consistency check of a full 65535x256 volume against reading every
// sector once with pread: the walk of every chain should cost little more
// than the reads it needs.
#include <unistd.h>

#include <fcntl.h>

#include <cstdio>
#include <filesystem>

#include "bench/bench_support.h"
#include "fs/dos2/chain.h"
#include "fs/dos2/check.h"
#include "fs/dos2/directory.h"
#include "fs/dos2/disk.h"
#include "fs/dos2/entry.h"
#include "fs/dos2/import.h"
#include "fs/dos2/listing.h"
#include "fs/dos2/names.h"
#include "fs/dos2/sector_link.h"
#include "fs/dos2/sector_map.h"
#include "fs/dos2/subdir.h"
#include "fs/dos2/bitmap.h"
#include "fs/dos2/format.h"
#include "tests/support/fixture_builder.h"

namespace veltor::bench {
namespace {

// Writes a blank large volume to `p` and mounts it in `disk`, boxes on `ui`.
void MountBlankLarge(const std::string& p, test::ScriptedPlatform& ui, Disk& disk) {
  std::string error;
  test::WriteHostFile(p, BuildBlankImage(*LayoutForFormat("big", kSampleSectors, kKindAtr,
                                                          &error)));
  disk.vs.platform = &ui;
  disk.vs.imagePath = p;
  DetectImageKind(disk.vs, p);
  ResetVolumeState(disk.vs);
  EndRunIfFailed(ui, OpenImage(disk.vs));
}

// 60 files of about 1000 sectors in the root and a subdirectory with files
// that take the rest: no sector is free.
const std::string& FullImagePath() {
  static const std::string path = [] {
    const std::string p = WorkDir() + "/full.atr";
    const std::string host = WorkDir() + "/part.bin";
    test::WriteHostFile(host, std::vector<uint8_t>(1000 * 253, 0x5A));
    test::ScriptedPlatform ui;
    ui.lenient = true;  // the last import reports a full disk
    Disk disk;
    MountBlankLarge(p, ui, disk);
    for (int i = 0; i < 60; ++i) {
      const std::string name = WorkDir() + "/F" + std::to_string(i) + ".BIN";
      std::rename(host.c_str(), name.c_str());
      ImportHostFile(disk, name);
      std::rename(name.c_str(), host.c_str());
    }
    ui.makeDirAnswers.push_back({DialogResult::kOk, "SUB", ""});
    MakeDirectory(disk);
    ListDirectory(disk);
    EnterDirectory(disk, disk.listing.entries.back().slot);
    for (int i = 0; FindFreeDataSector(disk.vs, 4) >= 0; ++i) {
      const std::string name = WorkDir() + "/G" + std::to_string(i) + ".BIN";
      std::rename(host.c_str(), name.c_str());
      ImportHostFile(disk, name);
      std::rename(name.c_str(), host.c_str());
    }
    CloseImage(disk.vs);
    return p;
  }();
  return path;
}

// The baseline of the check benchmarks: every sector of the sample image
// read once, one call each; the bytes read.
int64_t ReadEverySectorOnce(int fd, uint8_t* buf) {
  int64_t total = 0;
  for (int s = 1; s <= kSampleSectors; ++s) {
    total += ::pread(fd, buf, static_cast<size_t>(PlainSize(s)), PlainOffset(s));
  }
  return total;
}

void CheckFull(benchmark::State& state) {
  Describe(state, "check a full 65535x256 volume (vs. reading every sector once)", 2.0);
  OpenVolume v(FullImagePath());
  const int fd = PlainOpen(state, FullImagePath(), O_RDONLY);
  if (CountBitmap(v.vs).free != 0) state.SkipWithError("the volume isn't full");
  uint8_t buf[kSampleSectorSize];
  auto ours = [&] {
    const VolumeCheck check = CheckVolume(v.vs);
    if (!check.Clean() || check.ownedCount != kSampleSectors) state.SkipWithError("not clean");
    benchmark::DoNotOptimize(check.ownedCount);
  };
  auto base = [&] {
    const int64_t total = ReadEverySectorOnce(fd, buf);
    if (total != 384 + int64_t{kSampleSectors - 3} * kSampleSectorSize) {
      state.SkipWithError("short read");
    }
    benchmark::DoNotOptimize(buf);
  };
  RunPaired(state, ours, base);
  if (fd >= 0) ::close(fd);
}

BENCHMARK(CheckFull)->Name("check_full_volume")->UseManualTime()->Unit(benchmark::kMillisecond);

// The floor of a check as a whole process: cat reading the image once.
void CliCheckFull(benchmark::State& state) {
  Describe(state, "veltor-cli check of a full 65535x256 image (vs. cat image > /dev/null)", 2.0);
  const std::string image = FullImagePath();
  bool ok = true;
  auto ours = [&] { ok &= RunQuietly({CliPath(), image, "check"}); };
  auto base = [&] { ok &= RunQuietly({"/bin/cat", image}); };
  RunPaired(state, ours, base);
  if (!ok) state.SkipWithError("a run failed");
}

// Syncs every file and folder of a tree, as a published extract is synced.
bool SyncTree(const std::string& root) {
  bool ok = true;
  auto sync = [&](const std::filesystem::path& p, int flags) {
    const int fd = ::open(p.c_str(), flags);
    ok &= fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
  };
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    sync(e.path(), e.is_directory() ? O_RDONLY | O_DIRECTORY : O_RDONLY);
  }
  sync(root, O_RDONLY | O_DIRECTORY);
  return ok;
}

// The floor of an extract: cp -r copying the tree the extract made, and
// with `synced` then a sync of each file and folder (what an extract made
// before it left new names unsynced, as cp does). `tag` keeps the folders
// of the two rows apart.
void ExtractAgainstCopy(benchmark::State& state, const std::string& what, const std::string& tag,
                        bool synced) {
  Describe(state, what, 2.0);
  const std::string image = FullImagePath();
  const std::string tree = WorkDir() + "/tree" + tag, ours = WorkDir() + "/xo" + tag,
                    base = WorkDir() + "/xb" + tag;
  std::filesystem::remove_all(tree);
  if (!RunQuietly({CliPath(), "extract", image, tree})) state.SkipWithError("can't extract");
  bool ok = true;
  auto prepare = [&] {
    std::filesystem::remove_all(ours);
    std::filesystem::remove_all(base);
  };
  auto runOurs = [&] { ok &= RunQuietly({CliPath(), "extract", image, ours}); };
  auto runBase = [&] {
    ok &= RunQuietly({"/bin/cp", "-r", tree, base}) && (!synced || SyncTree(base));
  };
  RunPaired(state, prepare, runOurs, runBase);
  if (!ok) state.SkipWithError("a run failed");
}

void CliExtractFull(benchmark::State& state) {
  ExtractAgainstCopy(state, "veltor-cli extract of a full 65535x256 image (vs. cp -r of the tree)",
                     "", false);
}

void CliExtractFullSynced(benchmark::State& state) {
  ExtractAgainstCopy(
      state,
      "veltor-cli extract of a full 65535x256 image (vs. cp -r of the tree, then its sync)", "-s",
      true);
}

BENCHMARK(CliCheckFull)->Name("cli_check_full")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(CliExtractFull)
    ->Name("cli_extract_full")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(CliExtractFullSynced)
    ->Name("cli_extract_full_synced")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A hostile image: one file of 63,000 sectors in the root and 63
// subdirectories whose 64 entries all name its chain, 4033 entries in all.
const std::string& SharedChainImagePath() {
  static const std::string path = [] {
    const std::string p = WorkDir() + "/shared.atr";
    test::ScriptedPlatform ui;
    ui.lenient = true;
    Disk disk;
    MountBlankLarge(p, ui, disk);
    const std::string host = WorkDir() + "/LONG.DAT";
    test::WriteHostFile(host, std::vector<uint8_t>(63000 * 253, 0x33));
    ImportHostFile(disk, host);
    const DirEntry chain = ReadDirEntry(disk.vs, 0);
    for (int d = 0; d < 63; ++d) {
      ui.makeDirAnswers.push_back({DialogResult::kOk, "D" + std::to_string(d), ""});
      MakeDirectory(disk);
    }
    ListDirectory(disk);
    const std::vector<ListedEntry> rows = disk.listing.entries;
    for (const ListedEntry& row : rows) {
      if (row.slot < 1) continue;
      EnterDirectory(disk, row.slot);
      for (int slot = 0; slot < kDirSlots; ++slot) {
        WriteDirEntry(disk.vs, slot,
                      {chain.flags, chain.sectorCount, chain.startSector,
                       FormatAtariName("S" + std::to_string(slot), "")});
      }
      EndRunIfFailed(ui, SaveVolume(disk.vs));
      LeaveDirectory(disk);
    }
    CloseImage(disk.vs);
    return p;
  }();
  return path;
}

// Times the check of the image at `path` beside reading each of its sectors
// once; `files` and `problems` tell that it is the image meant.
void CheckBesideReads(benchmark::State& state, const std::string& path, int files,
                      size_t problems, const char* which) {
  OpenVolume v(path);
  const int fd = PlainOpen(state, path, O_RDONLY);
  uint8_t buf[kSampleSectorSize];
  auto ours = [&] {
    const VolumeCheck check = CheckVolume(v.vs);
    if (check.files != files || check.chainProblems.size() != problems) {
      state.SkipWithError(which);
    }
    benchmark::DoNotOptimize(check.ownedCount);
  };
  auto base = [&] {
    const int64_t total = ReadEverySectorOnce(fd, buf);
    benchmark::DoNotOptimize(total);
  };
  RunPaired(state, ours, base);
  if (fd >= 0) ::close(fd);
}

void CheckSharedChain(benchmark::State& state) {
  Describe(state,
           "check 4033 entries sharing one 63,000-sector chain (vs. reading every sector once)",
           2.0);
  CheckBesideReads(state, SharedChainImagePath(), 4033, 4032, "not the shared-chain image");
}

BENCHMARK(CheckSharedChain)
    ->Name("check_shared_chain")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A hostile image: one file of 63,000 sectors and 63 more root entries that
// start inside its chain, 900 sectors apart, each with the sector count of
// the rest of the chain from there.
const std::string& MidChainImagePath() {
  static const std::string path = [] {
    const std::string p = WorkDir() + "/midchain.atr";
    test::ScriptedPlatform ui;
    ui.lenient = true;
    Disk disk;
    MountBlankLarge(p, ui, disk);
    const std::string host = WorkDir() + "/LONG.DAT";
    test::WriteHostFile(host, std::vector<uint8_t>(63000 * 253, 0x44));
    ImportHostFile(disk, host);
    const DirEntry entry = ReadDirEntry(disk.vs, 0);
    std::vector<int> sectors;
    ChainWalker chain(disk.vs, entry.startSector, LinkForm::kWide);
    while (chain.Next() == ChainWalker::Step::kSector) sectors.push_back(chain.sector());
    for (int slot = 1; slot < kDirSlots; ++slot) {
      const size_t at = static_cast<size_t>(slot) * 900;
      WriteDirEntry(disk.vs, slot,
                    {entry.flags, static_cast<uint16_t>(sectors.size() - at),
                     static_cast<uint16_t>(sectors[at]),
                     FormatAtariName("M" + std::to_string(slot), "")});
    }
    EndRunIfFailed(ui, SaveVolume(disk.vs));
    CloseImage(disk.vs);
    return p;
  }();
  return path;
}

void CheckMidChain(benchmark::State& state) {
  Describe(state,
           "check 63 entries starting inside one 63,000-sector chain (vs. reading every sector "
           "once)",
           2.0);
  // One shared-sector line per entry inside the chain, nothing else.
  CheckBesideReads(state, MidChainImagePath(), 64, 63, "not the mid-chain image");
}

BENCHMARK(CheckMidChain)->Name("check_mid_chain")->UseManualTime()->Unit(benchmark::kMillisecond);

// The owner of every sector, on the hostile images: each sector of the
// long chain is marked shared once, however many entries reach it.
// `slot` of the root starts on a sector that more than one entry reaches.
void MapBesideReads(benchmark::State& state, const std::string& path, int slot) {
  OpenVolume v(path);
  const int sharedFrom = ReadDirEntry(v.vs, slot).startSector;
  const int fd = PlainOpen(state, path, O_RDONLY);
  uint8_t buf[kSampleSectorSize];
  auto ours = [&] {
    const SectorMap map = MapSectors(v.vs);
    if (!map.complete || map.use[static_cast<size_t>(sharedFrom)] != SectorUse::kShared) {
      state.SkipWithError("not the image meant");
    }
    benchmark::DoNotOptimize(map.use.data());
  };
  auto base = [&] {
    const int64_t total = ReadEverySectorOnce(fd, buf);
    benchmark::DoNotOptimize(total);
  };
  RunPaired(state, ours, base);
  if (fd >= 0) ::close(fd);
}

void MapSharedChain(benchmark::State& state) {
  Describe(state,
           "map the owners of 4033 entries sharing one 63,000-sector chain (vs. reading every "
           "sector once)",
           2.0);
  MapBesideReads(state, SharedChainImagePath(), 0);
}

BENCHMARK(MapSharedChain)->Name("map_shared_chain")->UseManualTime()->Unit(benchmark::kMillisecond);

void MapMidChain(benchmark::State& state) {
  Describe(state,
           "map the owners of 63 entries starting inside one 63,000-sector chain (vs. reading "
           "every sector once)",
           2.0);
  MapBesideReads(state, MidChainImagePath(), 1);
}

BENCHMARK(MapMidChain)->Name("map_mid_chain")->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace veltor::bench
