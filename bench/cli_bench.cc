// veltor-cli put and get of large host files against dd moving the same
// bytes 256 at a time, and against the floor of copying them (dd in 1 MiB
// blocks, cat), all as whole processes, and the growth of put with the
// file's size.
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "bench/bench_support.h"
#include "tests/support/child_process.h"
#include "tests/support/fixture_builder.h"

namespace veltor::bench {
namespace {

std::string Cli() { return CliPath(); }

// A host file of `bytes` bytes, made once per size.
std::string HostFile(int64_t bytes) {
  // The name holds whole megabytes only, so two sizes within the same megabyte would share one
  // file. 16000000 gives BIG16.DAT, a name that also fits the 8.3 form.
  const std::string path = WorkDir() + "/BIG" + std::to_string(bytes / 1000000) + ".DAT";
  if (!std::filesystem::exists(path)) {
    std::vector<uint8_t> data(static_cast<size_t>(bytes));
    // The first term repeats every 256 bytes; the second adds one every 512 bytes, so blocks
    // further on differ. Byte 0 is 0 and byte 512 is 1.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
    test::WriteHostFile(path, data);
  }
  return path;
}

// Rounded up so that a partial last block is copied too: 1000000 bytes give 3907 blocks, 16000000
// give exactly 62500.
std::string DdBlocks(int64_t bytes) { return std::to_string((bytes + 255) / 256); }

// Each size is a point of one series: the label's part after the @ is the megabytes, by which the
// growth of put can be followed.
void Put(benchmark::State& state) {
  const int64_t bytes = state.range(0);
  const int megabytes = static_cast<int>(bytes / 1000000);
  Describe(state,
           "veltor-cli put of a " + std::to_string(megabytes) +
               " MB file on a 65535x256 image (vs. dd bs=256 conv=notrunc)",
           1.5, "veltor-cli put@" + std::to_string(megabytes));
  const std::string host = HostFile(bytes);
  const std::string ours = WorkDir() + "/put-ours.atr", base = WorkDir() + "/put-base.atr";
  bool ok = true;
  // Runs untimed before each half, so it makes both copies twice per iteration. A put changes its
  // image; without a new copy the next one would meet the file already there and less free space.
  auto prepare = [&] {
    CopyOfSample("put-ours.atr");
    CopyOfSample("put-base.atr");
  };
  // The &= runs the command even after an earlier failure and remembers that failure; it is
  // reported once, after the loop.
  auto runOurs = [&] { ok &= RunQuietly({Cli(), ours, "put", host}); };
  auto runBase = [&] {
    // seek=2 skips 512 bytes, past the ATR header and the three short boot sectors, which end at
    // byte 400. conv=notrunc keeps dd from cutting the image off there.
    ok &= RunQuietly({"/bin/dd", "if=" + host, "of=" + base, "bs=256", "conv=notrunc", "seek=2",
                      "count=" + DdBlocks(bytes), "status=none"});
  };
  RunPaired(state, prepare, runOurs, runBase);
  if (!ok) state.SkipWithError("a run failed");
}

void Get(benchmark::State& state) {
  const int64_t bytes = state.range(0);
  Describe(state, "veltor-cli get of a 16 MB file from a 65535x256 image (vs. dd bs=256)", 1.5);
  const std::string host = HostFile(bytes);
  const std::string image = CopyOfSample("get.atr");
  // The put is setup and isn't timed. If it fails, the timing loop makes no iterations and the
  // counters come out as 0.
  if (!RunQuietly({Cli(), image, "put", host})) state.SkipWithError("can't put the file");
  // The image knows the file by its last path component, not by the host path.
  const std::string name = std::filesystem::path(host).filename().string();
  const std::string out = WorkDir() + "/get.out";
  bool ok = true;
  // With the old output removed before each half, both programs create the file anew instead of
  // one overwriting what the other left.
  auto prepare = [&] { std::filesystem::remove(out); };
  auto runOurs = [&] { ok &= RunQuietly({Cli(), image, "get", name, out}); };
  auto runBase = [&] {
    // This moves as many bytes as the file has, but raw from the image, starting at byte 512. The
    // outputs therefore differ in content; only the amount of work is comparable.
    ok &= RunQuietly({"/bin/dd", "if=" + image, "of=" + out, "bs=256", "conv=notrunc", "skip=2",
                      "count=" + DdBlocks(bytes), "status=none"});
  };
  RunPaired(state, prepare, runOurs, runBase);
  if (!ok) state.SkipWithError("a run failed");
}

// The floor of a put: dd copying the same bytes into the image in 1 MiB
// blocks, where the data area begins.
void PutFloor(benchmark::State& state) {
  const int64_t bytes = state.range(0);
  Describe(state,
           "veltor-cli put of a " + std::to_string(bytes / 1000000) +
               " MB file on a 65535x256 image (vs. dd bs=1M conv=notrunc)",
           1.5);
  const std::string host = HostFile(bytes);
  const std::string ours = WorkDir() + "/putf-ours.atr", base = WorkDir() + "/putf-base.atr";
  bool ok = true;
  auto prepare = [&] {
    CopyOfSample("putf-ours.atr");
    CopyOfSample("putf-base.atr");
  };
  auto runOurs = [&] { ok &= RunQuietly({Cli(), ours, "put", host}); };
  auto runBase = [&] {
    // seek_bytes makes seek=400 a byte offset instead of 400 blocks of 1 MiB. 400 is the 16-byte
    // header plus three sectors of 128 bytes, where sector 4 begins. Without a count, dd stops at
    // the end of the host file.
    ok &= RunQuietly({"/bin/dd", "if=" + host, "of=" + base, "bs=1M", "conv=notrunc",
                      "oflag=seek_bytes", "seek=400", "status=none"});
  };
  RunPaired(state, prepare, runOurs, runBase);
  if (!ok) state.SkipWithError("a run failed");
}

// The floor of a get: cat copying the host file the image holds.
void GetFloor(benchmark::State& state) {
  const int64_t bytes = state.range(0);
  Describe(state,
           "veltor-cli get of a " + std::to_string(bytes / 1000000) +
               " MB file from a 65535x256 image (vs. cat > file)",
           1.5);
  const std::string host = HostFile(bytes);
  const std::string image = CopyOfSample("getf.atr");
  if (!RunQuietly({Cli(), image, "put", host})) state.SkipWithError("can't put the file");
  const std::string name = std::filesystem::path(host).filename().string();
  const std::string out = WorkDir() + "/getf.out";
  bool ok = true;
  auto prepare = [&] { std::filesystem::remove(out); };
  auto runOurs = [&] { ok &= RunQuietly({Cli(), image, "get", name, out}); };
  // cat writes to its standard output, which RunQuietly directs into `out`. It reads the plain
  // host file, so the baseline has no sector chain to follow.
  auto runBase = [&] { ok &= RunQuietly({"/bin/cat", host}, out); };
  RunPaired(state, prepare, runOurs, runBase);
  if (!ok) state.SkipWithError("a run failed");
}

// The same against a copy that is on the disk when it ends, as a file get
// publishes is: dd in 1 MiB blocks with conv=fsync.
void GetFloorSynced(benchmark::State& state) {
  const int64_t bytes = state.range(0);
  Describe(state,
           "veltor-cli get of a " + std::to_string(bytes / 1000000) +
               " MB file from a 65535x256 image (vs. dd bs=1M conv=fsync)",
           1.5);
  const std::string host = HostFile(bytes);
  const std::string image = CopyOfSample("getfs.atr");
  if (!RunQuietly({Cli(), image, "put", host})) state.SkipWithError("can't put the file");
  const std::string name = std::filesystem::path(host).filename().string();
  const std::string out = WorkDir() + "/getfs.out";
  bool ok = true;
  auto prepare = [&] { std::filesystem::remove(out); };
  auto runOurs = [&] { ok &= RunQuietly({Cli(), image, "get", name, out}); };
  auto runBase = [&] {
    // conv=fsync makes dd flush the file's data and metadata before it exits, so the wait for the
    // disk falls inside the timed part.
    ok &= RunQuietly({"/bin/dd", "if=" + host, "of=" + out, "bs=1M", "conv=fsync", "status=none"});
  };
  RunPaired(state, prepare, runOurs, runBase);
  if (!ok) state.SkipWithError("a run failed");
}

// Arg is the file size in bytes that state.range(0) returns. UseManualTime is needed because
// RunPaired reports its own time for each iteration; otherwise the library would also count the
// untimed copying of images.
BENCHMARK(PutFloor)
    ->Name("cli_put_floor")
    ->Arg(16000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(GetFloor)
    ->Name("cli_get_floor")
    ->Arg(16000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(GetFloorSynced)
    ->Name("cli_get_floor_synced")
    ->Arg(16000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// Each size is four times the one before, so a put whose cost grows in step with the file shows
// about four times the time at each step.
BENCHMARK(Put)
    ->Name("cli_put")
    ->Arg(1000000)
    ->Arg(4000000)
    ->Arg(16000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// Get's label names 16 MB outright, so another size here would need the label derived from the
// argument, as Put does.
BENCHMARK(Get)->Name("cli_get")->Arg(16000000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace veltor::bench
