// Replacing a file against deleting it and then writing the new one, in one
// process on a 65535x256 image. At 8 MB the volume holds both versions, so
// the replace writes the new chain first and gives the old one back last; at
// 16 MB it can't, so it reads the host file whole and then takes the old
// order.
#include <cstdio>
#include <filesystem>

#include "bench/bench_support.h"
#include "fs/dos2/delete.h"
#include "fs/dos2/disk.h"
#include "fs/dos2/import.h"
#include "fs/dos2/names.h"
#include "tests/support/fixture_builder.h"

namespace veltor::bench {
namespace {

std::string HostBytes(const std::string& name, int64_t bytes, int seed) {
  const std::string path = WorkDir() + "/" + name;
  std::vector<uint8_t> data(static_cast<size_t>(bytes));
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 131 + seed);
  test::WriteHostFile(path, data);
  return path;
}

void OpenDisk(Disk& disk, test::ScriptedPlatform& ui, const std::string& image) {
  ui.lenient = true;
  disk.vs.platform = &ui;
  disk.vs.imagePath = image;
  DetectImageKind(disk.vs, image);
  ResetVolumeState(disk.vs);
  EndRunIfFailed(ui, OpenImage(disk.vs));
}

// The sample with an older OLD.DAT of `bytes` bytes, made once per size.
std::string ImageWithOld(int64_t bytes) {
  const std::string path = WorkDir() + "/old" + std::to_string(bytes) + ".atr";
  if (!std::filesystem::exists(path)) {
    const std::string host = HostBytes("OLD.DAT", bytes, 1);
    std::filesystem::copy_file(SampleImagePath(), path);
    test::ScriptedPlatform ui;
    Disk disk;
    OpenDisk(disk, ui, path);
    ImportHostFile(disk, host);
    CloseImage(disk.vs);
  }
  return path;
}

void Replace(benchmark::State& state) {
  const int64_t bytes = state.range(0);
  const int megabytes = static_cast<int>(bytes / 1000000);
  Describe(state,
           "replace a file of " + std::to_string(megabytes) +
               " MB on a 65535x256 image (vs. delete, then write)",
           1.2);
  const std::string before = ImageWithOld(bytes);
  std::filesystem::create_directories(WorkDir() + "/new");
  const std::string newHost = HostBytes("new/OLD.DAT", bytes, 7);
  const std::string image = WorkDir() + "/replace.atr";
  bool ok = true;
  auto prepare = [&] {
    std::filesystem::copy_file(before, image, std::filesystem::copy_options::overwrite_existing);
  };
  auto run = [&](bool deleteFirst) {
    test::ScriptedPlatform ui;
    Disk disk;
    OpenDisk(disk, ui, image);
    int freeSlot;
    const int old = FindEntry(disk, "OLD     DAT", freeSlot);
    if (deleteFirst) {
      ok &= DeleteEntry(disk, old) == Result::kDone;
    } else {
      ui.Then(Answer::kYes);
    }
    ok &= ImportHostFile(disk, newHost) == Result::kDone;
    CloseImage(disk.vs);
  };
  RunPaired(state, prepare, [&] { run(false); }, [&] { run(true); });
  if (!ok) state.SkipWithError("a run failed");
}

BENCHMARK(Replace)
    ->Name("replace")
    ->Arg(8000000)
    ->Arg(16000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace veltor::bench
