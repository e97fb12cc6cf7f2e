// Listing a full directory against reading one sector: the list is rebuilt
// from memory after every change, so it must cost less than one transfer.
// Measured is what the window gets: the listing and its rows and status text.
#include <unistd.h>

#include <fcntl.h>

#include <cstdio>
#include <cstdlib>

#include "bench/bench_support.h"
#include "fs/dos2/directory.h"
#include "fs/dos2/disk.h"
#include "fs/dos2/entry.h"
#include "fs/dos2/listing.h"
#include "tests/support/fixture_builder.h"
#include "view/file_list.h"

namespace veltor::bench {
namespace {

// A directory of 64 files of every kind of extension, with the default rules.
struct FullDirectory {
  FullDirectory();
  OpenVolume v;
  Disk disk;
  FileTypeRules rules;
  FileList list;
};

// One entry's sector count changes before each listing, as after a command;
// then the directory is listed and the window's list refilled.
void ListAfterChange(FullDirectory& d) {
  ++EntryBytes(d.disk.vs, 63)[kEntrySectorCount];
  ListDirectory(d.disk);
  FillFileList(d.list, d.disk.listing, d.rules);
}

FullDirectory::FullDirectory() : v(SampleImagePath()) {
  disk.vs.platform = &v.ui;
  disk.vs.dirBuffer = v.vs.dirBuffer;
  disk.vs.density = v.vs.density;
  disk.vs.totalSectors = v.vs.totalSectors;
  // The rules of the default configuration decide the icons.
  const std::vector<uint8_t> cfg = test::ReadHostFile(std::string(VELTOR_BIN_DIR) + "/veltor.cfg");
  if (!ParseFileTypeConfig(std::string(cfg.begin(), cfg.end()), rules).ok()) std::abort();
  const char* const kExts[] = {"COM", "TXT", "BAS", "PIC", "DAT", "XYZ", "   ", "ASM"};
  for (int k = 0; k < kDirSlots; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "FILE%04d%s", k, kExts[k % 8]);
    WriteDirEntry(disk.vs, k, {kFlagNewFileBig, static_cast<uint16_t>(k * 3),
                               static_cast<uint16_t>(400 + k), name});
  }
}

void ListFullDirectory(benchmark::State& state) {
  Describe(state, "list a full 64-entry directory after a change (vs. reading one sector)", 1.0);
  FullDirectory d;
  const int fd = PlainOpen(state, SampleImagePath(), O_RDONLY);
  uint8_t buf[kSampleSectorSize];
  auto ours = [&] {
    ListAfterChange(d);
    if (d.list.rows.size() != kDirSlots) state.SkipWithError("rows missing");
    benchmark::DoNotOptimize(d.list.rows.data());
  };
  auto base = [&] {
    if (::pread(fd, buf, kSampleSectorSize, PlainOffset(400)) != kSampleSectorSize) {
      state.SkipWithError("short read");
    }
    benchmark::DoNotOptimize(buf);
  };
  RunPaired(state, ours, base, 64);
  if (fd >= 0) ::close(fd);
}

// The same listing against a read that reaches the disk: O_DIRECT bypasses
// the page cache, so the block holding the sector comes from the device.
void ListAgainstUncachedRead(benchmark::State& state) {
  Describe(state,
           "list a full 64-entry directory after a change (vs. one sector read past the page "
           "cache)",
           1.0);
  FullDirectory d;
  const int fd = PlainOpen(state, SampleImagePath(), O_RDONLY | O_DIRECT);
  constexpr size_t kBlock = 4096;
  void* block = nullptr;
  if (::posix_memalign(&block, kBlock, kBlock) != 0) state.SkipWithError("no memory");
  const off_t at = PlainOffset(400) / kBlock * kBlock;
  auto ours = [&] {
    ListAfterChange(d);
    benchmark::DoNotOptimize(d.list.rows.data());
  };
  auto base = [&] {
    if (::pread(fd, block, kBlock, at) != static_cast<ssize_t>(kBlock)) {
      state.SkipWithError("O_DIRECT read failed");
    }
    benchmark::DoNotOptimize(block);
  };
  RunPaired(state, ours, base);
  std::free(block);
  if (fd >= 0) ::close(fd);
}

BENCHMARK(ListFullDirectory)->Name("list_directory")->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(ListAgainstUncachedRead)
    ->Name("list_directory_uncached")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace veltor::bench
