// veltor-cli on a SpartaDOS volume of 65535 sectors of 256 bytes, as whole
// processes: put and get of a 16 MB file against the floor of copying the
// same bytes (dd in 1 MiB blocks, cat), check of the volume that file fills
// against reading the image once, and put against the same put on MyDOS.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>

#include "bench/bench_support.h"
#include "tests/support/fixture_builder.h"

namespace veltor::bench {
namespace {

constexpr int64_t kFileBytes = 16000000;

std::string Cli() { return CliPath(); }

// Runs a program with its standard output into `outPath`, as a shell's
// `> file` does, and nothing read back afterwards (RunQuietly reads the
// output, which would put a second copy into the baseline's time).
bool RunInto(const std::vector<std::string>& args, const std::string& outPath) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  return spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// A fresh SpartaDOS volume as `new` makes it, once per process.
const std::string& SpartaSamplePath() {
  static const std::string path = [] {
    const std::string p = WorkDir() + "/sparta-sample.atr";
    std::filesystem::remove(p);
    if (!RunQuietly({Cli(), p, "new", "--format", "sparta", "--sectors", "65535",
                     "--sector-size", "256"})) {
      std::fprintf(stderr, "can't make %s\n", p.c_str());
    }
    return p;
  }();
  return path;
}

std::string CopyOfSpartaSample(const std::string& name) {
  const std::string p = WorkDir() + "/" + name;
  std::filesystem::copy_file(SpartaSamplePath(), p,
                             std::filesystem::copy_options::overwrite_existing);
  return p;
}

// The 16 MB host file, made once.
const std::string& HostFile() {
  static const std::string path = [] {
    const std::string p = WorkDir() + "/SPARTA16.DAT";
    std::vector<uint8_t> data(static_cast<size_t>(kFileBytes));
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
    test::WriteHostFile(p, data);
    return p;
  }();
  return path;
}

// The SpartaDOS volume holding the 16 MB file: all but 2,501 sectors used.
const std::string& FullSpartaPath() {
  static const std::string path = [] {
    const std::string p = CopyOfSpartaSample("sparta-full.atr");
    if (!RunQuietly({Cli(), p, "put", HostFile()})) std::fprintf(stderr, "can't fill %s\n", p.c_str());
    return p;
  }();
  return path;
}

void PutFloor(benchmark::State& state) {
  Describe(state, "veltor-cli put of a 16 MB file on a 65535x256 SpartaDOS image (vs. dd bs=1M conv=notrunc)",
           1.5);
  const std::string ours = WorkDir() + "/sput-ours.atr", base = WorkDir() + "/sput-base.atr";
  bool ok = true;
  auto prepare = [&] {
    CopyOfSpartaSample("sput-ours.atr");
    CopyOfSpartaSample("sput-base.atr");
  };
  auto runOurs = [&] { ok &= RunQuietly({Cli(), ours, "put", HostFile()}); };
  auto runBase = [&] {
    ok &= RunQuietly({"/bin/dd", "if=" + HostFile(), "of=" + base, "bs=1M", "conv=notrunc",
                      "oflag=seek_bytes", "seek=400", "status=none"});
  };
  RunPaired(state, prepare, runOurs, runBase);
  if (!ok) state.SkipWithError("a run failed");
}

// Against `cat > file`, and with `synced` against `cat > file; sync file`
// (get makes what it publishes durable).
void GetAgainstCat(benchmark::State& state, bool synced) {
  const std::string image = FullSpartaPath();
  const std::string name = std::filesystem::path(HostFile()).filename().string();
  const std::string out = WorkDir() + "/sget.out";
  bool ok = true;
  auto prepare = [&] { std::filesystem::remove(out); };
  auto runOurs = [&] { ok &= RunQuietly({Cli(), image, "get", name, out}); };
  auto runBase = [&] {
    ok &= RunInto({"/bin/cat", HostFile()}, out);
    if (synced) ok &= RunQuietly({"/bin/sync", out});
  };
  RunPaired(state, prepare, runOurs, runBase);
  if (!ok) state.SkipWithError("a run failed");
}

void GetFloor(benchmark::State& state) {
  Describe(state, "veltor-cli get of a 16 MB file from a 65535x256 SpartaDOS image (vs. cat > file)",
           1.5);
  GetAgainstCat(state, false);
}

void GetFloorSynced(benchmark::State& state) {
  Describe(state,
           "veltor-cli get of a 16 MB file from a 65535x256 SpartaDOS image (vs. cat > file, then its sync)",
           1.5);
  GetAgainstCat(state, true);
}

void CheckFloor(benchmark::State& state) {
  Describe(state, "veltor-cli check of a full 65535x256 SpartaDOS image (vs. cat image > /dev/null)",
           2);
  const std::string image = FullSpartaPath();
  bool ok = true;
  auto runOurs = [&] { ok &= RunQuietly({Cli(), image, "check"}); };
  auto runBase = [&] { ok &= RunQuietly({"/bin/cat", image}); };
  RunPaired(state, runOurs, runBase);
  if (!ok) state.SkipWithError("a run failed");
}

// The same put on the DOS 2 family's largest volume (MyDOS, 65535x256).
void PutAgainstMyDos(benchmark::State& state) {
  Describe(state, "veltor-cli put of a 16 MB file on a 65535x256 SpartaDOS image (vs. the same on MyDOS)",
           1.1);
  const std::string ours = WorkDir() + "/sput-sparta.atr", base = WorkDir() + "/sput-mydos.atr";
  bool ok = true;
  auto prepare = [&] {
    CopyOfSpartaSample("sput-sparta.atr");
    CopyOfSample("sput-mydos.atr");
  };
  auto runOurs = [&] { ok &= RunQuietly({Cli(), ours, "put", HostFile()}); };
  auto runBase = [&] { ok &= RunQuietly({Cli(), base, "put", HostFile()}); };
  RunPaired(state, prepare, runOurs, runBase);
  if (!ok) state.SkipWithError("a run failed");
}

BENCHMARK(PutFloor)->Name("sparta_put_floor")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(GetFloor)->Name("sparta_get_floor")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(GetFloorSynced)
    ->Name("sparta_get_floor_synced")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(CheckFloor)->Name("sparta_check_floor")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(PutAgainstMyDos)
    ->Name("sparta_put_vs_mydos")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace veltor::bench
