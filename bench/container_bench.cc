// The containers decoded into memory: what opening one costs against the
// image it came from, and what storing a change costs, since a DCM is
// written anew after every command.
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "fs/file_systems.h"
#include "image/container.h"
#include "image/dcm_codec.h"
#include "image/sector_io.h"
#include "tests/support/fixture_builder.h"

namespace veltor::bench {
namespace {

// A volume whose sectors hold data a DiskComm archive can't shrink to
// nothing: every file sector differs from the one before it.
std::vector<uint8_t> FilledAtr(int sectors, int sectorSize) {
  test::FixtureShape shape;
  shape.sectors = sectors;
  shape.sectorSize = sectorSize;
  shape.format = sectors == 1040 ? test::VolumeFormat::kDos25 : test::VolumeFormat::kDos2;
  std::vector<uint8_t> atr = test::BuildFormattedImage(shape);
  uint32_t seed = 12345;
  for (int s = 4; s <= sectors; ++s) {
    if (s >= 359 && s <= 368) continue;  // the VTOC and the root directory stay
    const SectorPlace place = LocateSector(kAtrHeaderLength, sectorSize, false, s);
    for (int i = 0; i < place.size; ++i) {
      seed = seed * 1103515245u + 12345u;
      atr[static_cast<size_t>(place.offset + i)] = static_cast<uint8_t>(seed >> 16) & 0x3F;
    }
  }
  return atr;
}

std::string WriteImage(const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string path = WorkDir() + "/" + name;
  test::WriteHostFile(path, bytes);
  return path;
}

std::string DcmOf(const std::string& name, const std::vector<uint8_t>& atr) {
  std::string error;
  const std::vector<uint8_t> archive = EncodeDcm(FlatDiskOfAtr(atr), &error);
  if (archive.empty()) std::abort();
  return WriteImage(name, archive);
}

// Opened as the window and veltor-cli open it, and the root listed.
void OpenAndList(benchmark::State& state, test::ScriptedPlatform& ui, const std::string& path) {
  std::unique_ptr<FileSystem> fs;
  std::vector<FsEntry> entries;
  if (!OpenFileSystem(ui, path, true, &fs).ok() || !fs->List(&entries).ok()) {
    state.SkipWithError("the image doesn't open");
  }
  benchmark::DoNotOptimize(entries.data());
}

// `veltor-cli ls` of each: what a user waits for (the whole archive is
// decoded at open; the ATR's volume reads its VTOC and directory alone).
void ListDcm(benchmark::State& state) {
  Describe(state, "veltor-cli ls of a DCM of a full 1040-sector disk (vs. ls of its ATR)", 2.0);
  const std::vector<uint8_t> atr = FilledAtr(1040, 128);
  const std::string atrPath = WriteImage("ed.atr", atr);
  const std::string dcmPath = DcmOf("ed.dcm", atr);
  RunPaired(state, [&] { if (!RunQuietly({CliPath(), dcmPath, "ls"})) state.SkipWithError("ls failed"); },
            [&] { if (!RunQuietly({CliPath(), atrPath, "ls"})) state.SkipWithError("ls failed"); });
}

// The same inside the process: the decode against the ATR's mount.
void OpenDcmAndList(benchmark::State& state) {
  Describe(state, "open and list a DCM of a full 1040-sector disk in-process (vs. its ATR)", 2.0);
  const std::vector<uint8_t> atr = FilledAtr(1040, 128);
  const std::string atrPath = WriteImage("ed.atr", atr);
  const std::string dcmPath = DcmOf("ed.dcm", atr);
  test::ScriptedPlatform ui;
  RunPaired(state, [&] { OpenAndList(state, ui, dcmPath); },
            [&] { OpenAndList(state, ui, atrPath); });
}

// One sector changed, then the whole archive encoded, staged beside the
// old one and renamed over it, as after every command that writes.
void StoreDcmChange(benchmark::State& state) {
  Describe(state, "store a change to a DCM of a full 720x256 disk (vs. the 50 ms budget)", 1.0);
  const std::vector<uint8_t> atr = FilledAtr(720, 256);
  const std::string path = DcmOf("dd.dcm", atr);
  test::ScriptedPlatform ui;
  std::unique_ptr<FileSystem> fs;
  if (!OpenFileSystem(ui, path, false, &fs).ok()) {
    state.SkipWithError("the archive doesn't open");
    return;
  }
  SectorDevice& device = fs->Device();
  std::vector<uint8_t> sector(256);
  uint8_t n = 0;
  RunPaired(
      state,
      [&] {
        sector[0] = ++n;
        if (WriteSector(device, sector.data(), 700, 0, false) == 0 ||
            !CommitChanges(device).ok()) {
          state.SkipWithError("the change wasn't stored");
        }
      },
      [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); });
}

}  // namespace

BENCHMARK(ListDcm)->Name("ls_dcm")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(OpenDcmAndList)->Name("open_dcm")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(StoreDcmChange)->Name("store_dcm")->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace veltor::bench
