// veltor-cli argument vectors on a sound fixture, run in-process.
//
// Input: arguments separated by newlines. The tokens @img (a fresh copy of
// the fixture: README.TXT, GAME.XEX, EMPTY.BIN and the subdirectory GAMES
// holding ARCADE.XEX), @host (a host file to import), @readme (a host file
// README.TXT, which clashes), @out (a host file to write) and @dir (a host
// folder) stand for paths in the scratch folder; other
// arguments pass as they are, with the scratch folder as the working
// directory (so give this fuzzer absolute corpus and artifact paths, as
// tests/fuzz/run does). Inputs with absolute paths or ".." are not run.
//
// veltor-cli ends through _Exit on a fatal error, which would end the fuzzer
// unnoticed. Fatal ends come from images that can't be opened or mounted
// (fuzz_image covers those) and from a failing disk; so only inputs whose
// IMAGE argument is @img are run, and on that sound fixture and a healthy
// disk any fatal end that still happens is a bug: while veltor-cli runs,
// _Exit (replaced below) aborts instead, which libFuzzer reports as a crash
// with the input.
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "fs/dos2/disk.h"
#include "fs/dos2/import.h"
#include "fs/dos2/listing.h"
#include "fs/dos2/subdir.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/fixture_builder.h"

namespace {
// Set while veltor-cli runs. libFuzzer ends through _Exit as well (on a
// timeout, an interrupt or a finding), with its own exit codes of 70 and up.
bool inCli = false;
}  // namespace

extern "C" void _Exit(int status) noexcept {
  if (inCli && status < 64) {
    std::fprintf(stderr, "veltor-cli ended through _Exit(%d) on a sound image\n", status);
    std::abort();
  }
  ::syscall(SYS_exit_group, status);
  __builtin_unreachable();
}

namespace veltor::fuzz {
namespace {

constexpr size_t kMaxArgs = 12;
constexpr size_t kMaxArgLength = 64;

struct Scratch {
  std::string root, image, host, readme, out, dir;
  std::vector<uint8_t> fixture;
  int runs = 0;
};

std::vector<uint8_t> Fixture() {
  FuzzSession s(nullptr, 0);
  const std::string path = ScratchDir() + "/cli-fixture.atr";
  test::WriteHostFile(path, test::BuildFormattedImage(test::StandardFixtures()[0]));
  s.ui.wrapFile = nullptr;
  Disk& disk = s.disk;
  disk.vs.platform = &s.ui;
  disk.vs.imagePath = path;
  DetectImageKind(disk.vs, path);
  ResetVolumeState(disk.vs);
  EndRunIfFailed(s.ui, OpenImage(disk.vs));
  auto put = [&](const std::string& name, size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 5 + name[0]);
    test::WriteHostFile(ScratchDir() + "/" + name, bytes);
    ImportHostFile(disk, ScratchDir() + "/" + name);
  };
  put("README.TXT", 200);
  put("GAME.XEX", 900);
  put("EMPTY.BIN", 0);
  s.ui.makeDirAnswers.push_back({DialogResult::kOk, "GAMES", ""});
  MakeDirectory(disk);
  for (const ListedEntry& row : disk.listing.entries) {
    if (row.name == "GAMES") EnterDirectory(disk, row.slot);
  }
  put("ARCADE.XEX", 400);
  CloseImage(disk.vs);
  return test::ReadHostFile(path);
}

Scratch& Setup() {
  static Scratch s = [] {
    // put - reads standard input: it must end at once, whatever the fuzzer
    // was started with (a terminal or an open pipe would hang a run).
    const int null = ::open("/dev/null", O_RDONLY);
    if (null < 0 || ::dup2(null, STDIN_FILENO) < 0) std::abort();
    ::close(null);
    Scratch x;
    x.root = ScratchDir() + "/cli";
    std::filesystem::create_directories(x.root);
    x.image = x.root + "/disk.atr";
    x.host = x.root + "/host.bin";
    x.readme = x.root + "/README.TXT";
    x.out = x.root + "/out.bin";
    x.dir = x.root + "/folder";
    x.fixture = Fixture();
    return x;
  }();
  return s;
}

// Everything a run may have made goes; the fixed files come back.
void Reset(Scratch& s) {
  if (++s.runs % 512 == 1) {
    std::filesystem::remove_all(s.root);
    std::filesystem::create_directories(s.dir);
    std::vector<uint8_t> host(700);
    for (size_t i = 0; i < host.size(); ++i) host[i] = static_cast<uint8_t>(i * 7);
    test::WriteHostFile(s.host, host);
    test::WriteHostFile(s.readme, host);
  }
  test::WriteHostFile(s.image, s.fixture);
}

bool IsOption(const std::string& a) { return a.size() > 1 && a[0] == '-' && a != "-"; }

}  // namespace
}  // namespace veltor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace veltor::fuzz;
  Scratch& s = Setup();
  std::vector<std::string> args = {"veltor-cli"};
  std::string current;
  for (size_t i = 0; i <= size; ++i) {
    if (i == size || data[i] == '\n') {
      if (args.size() > kMaxArgs) return 0;
      args.push_back(current);
      current.clear();
    } else if (data[i] == 0 || current.size() >= kMaxArgLength) {
      return 0;
    } else {
      current.push_back(static_cast<char>(data[i]));
    }
  }
  for (size_t i = 1; i < args.size(); ++i) {
    std::string& a = args[i];
    if (!a.empty() && a[0] == '/') return 0;
    if (a.find("..") != std::string::npos && a != "..") return 0;
    if (a == "@img") a = s.image;
    else if (a == "@host") a = s.host;
    else if (a == "@readme") a = s.readme;
    else if (a == "@out") a = s.out;
    else if (a == "@dir") a = s.dir;
  }
  // The IMAGE argument, found as veltor-cli finds it: the first after the
  // options. --help among the options ends the run before any image.
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") break;
    if (IsOption(args[i])) continue;
    if (args[i] != s.image) return 0;
    break;
  }

  Reset(s);
  if (::chdir(s.root.c_str()) != 0) std::abort();
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  inCli = true;
  const int rc = veltor::RunCli(static_cast<int>(args.size()), argv.data());
  inCli = false;
  if (rc < 0 || rc > 2) {
    std::fprintf(stderr, "veltor-cli returned %d\n", rc);
    std::abort();
  }
  std::fflush(stdout);
  return 0;
}
