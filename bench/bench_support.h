// What the benchmarks share: the large sample image, an opened volume on it,
// and the paired timing that bench/run reports.
//
// Every measured operation is one benchmark whose iterations run our code and
// a plain baseline doing the same work back to back, in alternating order, so
// that a drift of the machine's speed hits both halves of a pair alike. It
// reports the medians of the two halves and of their per-pair ratio as the
// counters ours_ns, base_ns and ratio, and carries the label
// "description;target ratio[;series=NAME@SIZE]".
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "fs/dos2/mount.h"
#include "tests/support/scripted_platform.h"

namespace veltor::bench {

inline constexpr int kSampleSectors = 65535;
inline constexpr int kSampleSectorSize = 256;

// A formatted 65535x256 ATR, made once per process in a temporary folder.
const std::string& SampleImagePath();
// A private copy of the sample, for benchmarks that change it.
std::string CopyOfSample(const std::string& name);
// The folder the temporary images live in.
const std::string& WorkDir();

// The image opened and mounted as the program does it.
struct OpenVolume {
  explicit OpenVolume(const std::string& path);
  ~OpenVolume();
  test::ScriptedPlatform ui;
  VolumeState vs;
};

// The byte offset and size of sector s in an ATR of 256-byte sectors, worked
// out here on purpose instead of through the image layer: baselines must not
// share our code.
inline int64_t PlainOffset(int s) {
  return s <= 3 ? 16 + int64_t{s - 1} * 128 : 16 + 384 + int64_t{s - 4} * kSampleSectorSize;
}
inline int PlainSize(int s) { return s <= 3 ? 128 : kSampleSectorSize; }

inline void Describe(benchmark::State& state, const std::string& what, double target,
                     const std::string& series = "") {
  char t[32];
  std::snprintf(t, sizeof t, "%g", target);
  state.SetLabel(what + ";" + t + (series.empty() ? "" : ";series=" + series));
}

double Median(std::vector<double> v);
// Sets the counters from the recorded halves (nanoseconds each).
void ReportPairs(benchmark::State& state, const std::vector<double>& ours,
                 const std::vector<double>& base);

// Runs `ours` and `base` once per iteration each, `prepare` (untimed) before
// each of them; `batch` calls make one timed sample of each half.
template <typename Prepare, typename Ours, typename Base>
void RunPaired(benchmark::State& state, Prepare prepare, Ours ours, Base base, int batch = 1) {
  using Clock = std::chrono::steady_clock;
  std::vector<double> oursNs, baseNs;
  auto timed = [&](auto& fn) {
    prepare();
    const auto start = Clock::now();
    for (int i = 0; i < batch; ++i) fn();
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / batch;
  };
  bool oursFirst = true;
  for (auto _ : state) {
    double o, b;
    if (oursFirst) {
      o = timed(ours);
      b = timed(base);
    } else {
      b = timed(base);
      o = timed(ours);
    }
    oursFirst = !oursFirst;
    oursNs.push_back(o);
    baseNs.push_back(b);
    // The time both halves took, so the library sizes the run to the real
    // cost; the report reads the counters.
    state.SetIterationTime((o + b) * batch * 1e-9);
  }
  ReportPairs(state, oursNs, baseNs);
}

template <typename Ours, typename Base>
void RunPaired(benchmark::State& state, Ours ours, Base base, int batch = 1) {
  RunPaired(state, [] {}, ours, base, batch);
}

// The command-line program of this build.
std::string CliPath();
// Runs a program to its end, its output into `outPath`; false when it
// failed.
bool RunQuietly(const std::vector<std::string>& args, const std::string& outPath = "/dev/null");

// Opens `path` with plain open(2); aborts the benchmark on failure.
int PlainOpen(benchmark::State& state, const std::string& path, int flags);

}  // namespace veltor::bench
