/*
 * Provides the images the benchmarks work on, runs child programs for them and turns paired
 * timings into counters. The sample image is built on first request, in one temporary folder that
 * lives as long as the process; a benchmark that writes takes its own copy. OpenVolume keeps an
 * image mounted for its own lifetime, and ReportPairs reduces the timings that RunPaired recorded
 * to medians.
 */
#include "bench/bench_support.h"

#include <fcntl.h>

#include <filesystem>

#include "tests/support/child_process.h"
#include "tests/support/fixture_builder.h"
#include "tests/support/temp_dir.h"

namespace veltor::bench {

namespace {

test::TempDir& Dir() {
  static test::TempDir dir;
  return dir;
}

}  // namespace

const std::string& WorkDir() { return Dir().path(); }

const std::string& SampleImagePath() {
  static const std::string path = [] {
    test::FixtureShape shape;
    shape.name = "65535x256";
    shape.sectors = kSampleSectors;
    shape.sectorSize = kSampleSectorSize;
    const std::string p = Dir().File("sample.atr");
    test::WriteHostFile(p, test::BuildFormattedImage(shape));
    return p;
  }();
  return path;
}

// Overwriting lets a benchmark ask for the same name before each sample and start from an
// unchanged image again.
std::string CopyOfSample(const std::string& name) {
  const std::string p = Dir().File(name);
  std::filesystem::copy_file(SampleImagePath(), p,
                             std::filesystem::copy_options::overwrite_existing);
  return p;
}

std::string CliPath() { return std::string(VELTOR_BIN_DIR) + "/veltor-cli"; }

bool RunQuietly(const std::vector<std::string>& args, const std::string& outPath) {
  const test::ChildResult r =
      test::WaitChild(test::StartChild(args, outPath, "/dev/null"), outPath, "/dev/null");
  return r.exitStatus == 0;
}

OpenVolume::OpenVolume(const std::string& path) {
  // vs points at the ui member of this same object, so an OpenVolume must not be copied.
  vs.platform = &ui;
  vs.imagePath = path;
  DetectImageKind(vs, path);
  ResetVolumeState(vs);
  EndRunIfFailed(ui, OpenImage(vs));
}

OpenVolume::~OpenVolume() { CloseImage(vs); }

// Takes its own copy because nth_element reorders it. An even count gives the upper middle value:
// 1, 2, 3, 4 gives 3.
double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  const size_t mid = v.size() / 2;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid), v.end());
  return v[mid];
}

void ReportPairs(benchmark::State& state, const std::vector<double>& ours,
                 const std::vector<double>& base) {
  std::vector<double> ratios;
  // Both vectors must be equally long. The ratio is formed per pair, before the median, and a pair
  // with a zero baseline is left out.
  for (size_t i = 0; i < ours.size(); ++i) {
    if (base[i] > 0) ratios.push_back(ours[i] / base[i]);
  }
  state.counters["ours_ns"] = Median(ours);
  state.counters["base_ns"] = Median(base);
  state.counters["ratio"] = Median(ratios);
  state.counters["pairs"] = static_cast<double>(ours.size());
}

int PlainOpen(benchmark::State& state, const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  // This only marks the run as failed; the caller still gets -1 and must not close it.
  if (fd < 0) state.SkipWithError(("can't open " + path).c_str());
  return fd;
}

}  // namespace veltor::bench
