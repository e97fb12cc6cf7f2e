// Sector transfers and mounting against plain pread/pwrite of the same
// offsets: what the image layer adds on top of the system calls.
#include <unistd.h>

#include <fcntl.h>

#include "bench/bench_support.h"
#include "tests/support/fixture_builder.h"

namespace veltor::bench {
namespace {

// The first three sectors are boot sectors of 128 bytes, 384 together, and the rest are full size.
// For 65535 sectors of 256 bytes that is 384 + 65532 * 256 = 16776576. The 64-bit operand keeps
// the product out of int arithmetic.
constexpr int64_t kSectorBytes = 384 + int64_t{kSampleSectors - 3} * kSampleSectorSize;

// Both halves visit the sectors in the same ascending order and sum the returned byte counts, so
// one comparison after the loop checks the whole pass without a branch per sector.
void ReadAll(benchmark::State& state) {
  Describe(state, "read every sector of a 65535x256 image", 1.2);
  OpenVolume v(SampleImagePath());
  const int fd = PlainOpen(state, SampleImagePath(), O_RDONLY);
  uint8_t buf[kSampleSectorSize];
  auto ours = [&] {
    int64_t total = 0;
    for (int s = 1; s <= kSampleSectors; ++s) total += ReadSector(v.vs, buf, s, 0, false);
    if (total != kSectorBytes) state.SkipWithError("short read");
    benchmark::DoNotOptimize(buf);
  };
  auto base = [&] {
    int64_t total = 0;
    for (int s = 1; s <= kSampleSectors; ++s) {
      // A failed pread returns -1, which lowers the sum, so an error or a file that didn't open
      // also ends as a short read below.
      total += ::pread(fd, buf, static_cast<size_t>(PlainSize(s)), PlainOffset(s));
    }
    if (total != kSectorBytes) state.SkipWithError("short read");
    benchmark::DoNotOptimize(buf);
  };
  RunPaired(state, ours, base);
  if (fd >= 0) ::close(fd);
}

// Both halves write every sector's own bytes back, each into its own copy,
// so the image stays mountable.
void WriteAll(benchmark::State& state) {
  Describe(state, "write every sector of a 65535x256 image", 1.2);
  const std::vector<uint8_t> image = test::ReadHostFile(SampleImagePath());
  OpenVolume v(CopyOfSample("write-ours.atr"));
  const int fd = PlainOpen(state, CopyOfSample("write-base.atr"), O_RDWR);
  auto ours = [&] {
    int64_t total = 0;
    for (int s = 1; s <= kSampleSectors; ++s) {
      // The vector holds the whole image file, header included, so a sector's file offset is also
      // its index here. The baseline relies on the same match.
      total += WriteSector(v.vs, &image[static_cast<size_t>(PlainOffset(s))], s, 0, false);
    }
    if (total != kSectorBytes) state.SkipWithError("short write");
  };
  auto base = [&] {
    int64_t total = 0;
    for (int s = 1; s <= kSampleSectors; ++s) {
      total += ::pwrite(fd, &image[static_cast<size_t>(PlainOffset(s))],
                        static_cast<size_t>(PlainSize(s)), PlainOffset(s));
    }
    if (total != kSectorBytes) state.SkipWithError("short write");
  };
  RunPaired(state, ours, base);
  if (fd >= 0) ::close(fd);
}

// The baseline reads what a mount has to read: the VTOC, 360 down to 328,
// and the root directory, 361-368 (128 bytes each).
void Mount(benchmark::State& state) {
  Describe(state, "mount a 65535x256 image (33 VTOC + 8 directory sectors)", 2.0);
  OpenVolume v(SampleImagePath());
  const int fd = PlainOpen(state, SampleImagePath(), O_RDONLY);
  // The bitmap size rounded to whole sectors: (65535 + 80) / 2048 + 1 = 32 + 1 = 33.
  constexpr int kVtocSectors = (kSampleSectors + 80) / (8 * kSampleSectorSize) + 1;
  std::vector<uint8_t> vtoc(static_cast<size_t>(kVtocSectors * kSampleSectorSize));
  uint8_t dir[8 * 128];
  auto ours = [&] {
    // The volume is opened once outside the lambda, so opening the image file isn't part of what
    // is measured here.
    EndRunIfFailed(v.ui, MountVolume(v.vs));
    benchmark::DoNotOptimize(v.vs.vtocBuffer.data());
  };
  auto base = [&] {
    bool ok = true;
    for (int i = 0; i < kVtocSectors; ++i) {
      // The VTOC runs downwards on the disk, so i = 0 reads sector 360 and i = 32 reads sector
      // 328. One pread per sector is needed, as a single ascending read would fill the buffer in
      // the opposite sector order.
      ok &= ::pread(fd, &vtoc[static_cast<size_t>(i * kSampleSectorSize)], kSampleSectorSize,
                    PlainOffset(360 - i)) == kSampleSectorSize;
    }
    for (int i = 0; i < 8; ++i) ok &= ::pread(fd, dir + 128 * i, 128, PlainOffset(361 + i)) == 128;
    if (!ok) state.SkipWithError("short read");
    benchmark::DoNotOptimize(vtoc.data());
    benchmark::DoNotOptimize(dir);
  };
  RunPaired(state, ours, base, 16);
  if (fd >= 0) ::close(fd);
}

// With manual time the library reports only what is passed to SetIterationTime, not the duration
// of its own loop.
BENCHMARK(ReadAll)->Name("read_all_sectors")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(WriteAll)->Name("write_all_sectors")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Mount)->Name("mount")->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace veltor::bench

// Defines main for the whole program, so it may appear in only one of the linked sources. The
// BENCHMARK lines register during static initialisation, before main runs.
BENCHMARK_MAIN();
