// extract on hostile images and under host write faults, run in-process.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>

#include "cli/cli_internal.h"
#include "fs/dos2/entry.h"
#include "fs/dos2/import.h"
#include "fs/dos2/names.h"
#include "fs/dos2/sector_link.h"
#include "fs/dos2/subdir.h"
#include "tests/support/faulty_cli_platform.h"
#include "tests/support/main_dialog.h"
#include "tests/support/sparta_image.h"
#include "tests/support/sync_log.h"

namespace veltor::test {
namespace {

struct ExtractRun {
  int status = -1;
  std::string out, err;
};

ExtractRun Extract(const std::string& image, const std::string& out, bool yes,
                   std::shared_ptr<FaultPlan> plan = nullptr) {
  FaultyCliPlatform ui;
  ui.yes = yes;
  ui.plan = std::move(plan);
  ui.folder = out + "/";
  cli::Options options;
  options.command = "extract";
  options.image = image;
  options.yes = yes;
  options.operands = {out};
  ExtractRun run;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  {
    cli::Session session{ui, options, {}};
    run.status = cli::CmdExtract(session);
    CloseImage(session);
  }
  std::fflush(stdout);
  run.out = testing::internal::GetCapturedStdout();
  run.err = testing::internal::GetCapturedStderr();
  return run;
}

// Every regular file under `root` by relative path, with its bytes.
std::map<std::string, std::vector<uint8_t>> Files(const std::string& root) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) {
      files[std::filesystem::relative(e.path(), root).string()] = ReadHostFile(e.path().string());
    }
  }
  return files;
}

size_t Count(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

constexpr int kDepth = kSharedDirectoryDepth;

// 40 entries share the chain of A0.DAT.
std::vector<uint8_t> SharedChain() {
  return ImageWith([](MountedDisk& d) {
    std::vector<int> sectors;
    for (int s = 10; s < 60; ++s) sectors.push_back(s);
    d.PutFile(0, "A0      DAT", sectors, 125, 'a');
    for (int i = 1; i < 40; ++i) {
      d.PutEntry(i, kFlagNewFile, 50, 10, FormatAtariName("A" + std::to_string(i), "DAT"));
    }
    SaveVolumeOrEnd(d.vs());
  });
}

// 64 entries start at the first 64 sectors of one chain over the whole disk.
std::vector<uint8_t> NestedChains() {
  return ImageWith([](MountedDisk& d) {
    std::vector<int> sectors;
    for (int s = 4; s < 720; ++s) {
      if (s < 360 || s > 368) sectors.push_back(s);
    }
    d.PutFile(0, "L0      DAT", sectors, 125, 'l');
    for (int i = 1; i < kDirSlots; ++i) {
      d.PutEntry(i, kFlagNewFile, 1, static_cast<uint16_t>(sectors[static_cast<size_t>(i)]),
                 FormatAtariName("L" + std::to_string(i), "DAT"));
    }
    SaveVolumeOrEnd(d.vs());
  });
}

// Directory runs that overlap, each at its own first sector: sectors
// 380-687 are full of subdirectory entries to the starts 380-679.
std::vector<uint8_t> OverlappingDirectories() {
  return ImageWith([](MountedDisk& d) {
    constexpr int kBase = 380, kStarts = 300;
    for (int sector = kBase; sector < kBase + kStarts + kDirSectorCount; ++sector) {
      std::vector<uint8_t> bytes(128, 0);
      for (int j = 0; j < 8; ++j) {
        const int start = kBase + ((sector - kBase) * 8 + j * 37) % kStarts;
        uint8_t* e = &bytes[static_cast<size_t>(j * kDirEntrySize)];
        e[kEntryFlags] = kFlagSubdir;
        e[kEntrySectorCount] = kDirSectorCount;
        e[kEntryStartSector] = static_cast<uint8_t>(start & 0xFF);
        e[kEntryStartSector + 1] = static_cast<uint8_t>(start >> 8);
        // Names of their own: no two entries share one host folder.
        const std::string name =
            FormatAtariName("S" + std::to_string(sector) + "E" + std::to_string(j), "");
        std::copy(name.begin(), name.end(), e + kEntryName);
      }
      WriteSector(d.vs(), bytes.data(), sector, 0, false);
    }
    d.PutEntry(0, kFlagSubdir, kDirSectorCount, kBase, "TOP        ");
    SaveVolumeOrEnd(d.vs());
  });
}

TEST(Extract, SharedSectorsOfAHostileImageAreWrittenOnce) {
  const int64_t volumeBytes = 720 * (128 - kLinkSize);
  const struct {
    const char* name;
    std::vector<uint8_t> image;
    size_t folders, files;
    const char* skipped;  // the reason of every skip but a stop
    size_t skips;
    bool stops;
  } kCases[] = {
      {"shared directories", SharedDirectories(), kDepth, 1,
       "shares its directory sectors with ", kDepth, false},
      {"shared chain", SharedChain(), 0, 1, "shares its sectors with A0.DAT, extracted already", 39,
       false},
      {"nested chains", NestedChains(), 0, 1, "shares its sectors with", 0, true},
      // 90000 bytes hold 90 folders of eight sectors of 125 bytes.
      {"overlapping directories", OverlappingDirectories(), 90, 0, "shares its sectors with", 0,
       true},
  };
  for (const auto& c : kCases) {
    TempDir dir;
    const std::string image = dir.File("h.atr"), out = dir.File("out");
    WriteHostFile(image, c.image);
    // --yes: the foreign file numbers in the shared chains are accepted.
    const ExtractRun run = Extract(image, out, true);
    EXPECT_EQ(run.status, 1) << c.name;
    const auto files = Files(out);
    EXPECT_EQ(files.size(), c.files) << c.name << "\n" << run.out;
    size_t folders = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(out)) {
      folders += e.is_directory();
    }
    int64_t total = static_cast<int64_t>(folders) * kDirSectorCount * (128 - kLinkSize);
    for (const auto& [name, bytes] : files) total += static_cast<int64_t>(bytes.size());
    EXPECT_LE(total, volumeBytes) << c.name;
    EXPECT_EQ(folders, c.folders) << c.name;
    EXPECT_EQ(Count(run.err, c.skipped), c.skips) << c.name << "\n" << run.err;
    EXPECT_EQ(Count(run.err, "nothing more is extracted"), c.stops ? 1u : 0u) << c.name << "\n"
                                                                               << run.err;
  }
}

TEST(Extract, AFailedHostWriteStopsWithTheHostsReason) {
  // A 70000, B 20000, C 70000 bytes: one host write each (up to 1 MiB
  // goes out in one).
  TempDir dir;
  const std::string image = dir.File("f.atr");
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {
      {"A.DAT", Ramp(70000, 1)}, {"B.DAT", Ramp(20000, 2)}, {"C.DAT", Ramp(70000, 3)}};
  {
    MountedDisk d;
    d.Open(FixtureShape{"720x256", 720, 256});
    for (const auto& [name, bytes] : files) ImportHostFile(d.disk, d.HostFile(name, bytes));
    WriteHostFile(image, d.Bytes());
  }
  const int writeOfFile[] = {0, 1, 2};  // the file each write belongs to
  struct Point {
    std::shared_ptr<FaultPlan> plan;
    size_t inFlight;  // the file being written when the fault strikes
    std::string reason;
  };
  std::vector<Point> points;
  for (int i = 0; i < 3; ++i) {
    auto plan = std::make_shared<FaultPlan>();
    plan->faultAt = i;
    plan->fault = Fault::kFail;
    points.push_back({plan, static_cast<size_t>(writeOfFile[i]), std::string(std::strerror(EIO))});
  }
  for (const int64_t budget : {0, 1, 65535, 65536, 69999, 70000, 89999, 90000, 159999}) {
    auto plan = std::make_shared<FaultPlan>();
    plan->writeBudget = budget;
    points.push_back({plan, budget < 70000 ? 0u : budget < 90000 ? 1u : 2u,
                      std::string(std::strerror(ENOSPC))});
  }
  int run = 0;
  for (const Point& p : points) {
    const std::string out = dir.File("out" + std::to_string(run++));
    const ExtractRun r = Extract(image, out, false, p.plan);
    const std::string& failed = files[p.inFlight].first;
    EXPECT_EQ(r.status, 1) << out;
    EXPECT_EQ(r.err, "veltor-cli: skipped " + failed + ": can't write " + out + "/" + failed +
                         ": " + p.reason + "; nothing more is extracted\n")
        << out;
    // The files before it whole; it and the rest not there at all.
    std::map<std::string, std::vector<uint8_t>> expected;
    for (size_t i = 0; i < p.inFlight; ++i) expected[files[i].first] = files[i].second;
    EXPECT_EQ(Files(out), expected) << out;
  }
  const ExtractRun healthy = Extract(image, dir.File("whole"), false);
  EXPECT_EQ(healthy.status, 0) << healthy.err;
  EXPECT_EQ(Files(dir.File("whole")).size(), 3u);
}

// A DOS 2 image: A.DAT, SUB holding C.DAT and D.DAT, then B.DAT.
std::vector<uint8_t> Dos2Tree() {
  MountedDisk d;
  d.Open(FixtureShape{"720x256", 720, 256});
  ImportHostFile(d.disk, d.HostFile("A.DAT", Ramp(300, 1)));
  d.PutEmptySubdir(1, 100, "SUB        ");
  ImportHostFile(d.disk, d.HostFile("B.DAT", Ramp(600, 2)));
  ListDirectory(d.disk);
  EnterDirectory(d.disk, 1);
  ImportHostFile(d.disk, d.HostFile("C.DAT", Ramp(900, 3)));
  ImportHostFile(d.disk, d.HostFile("D.DAT", Ramp(10, 4)));
  LeaveDirectory(d.disk);
  return d.Bytes();
}

// A SpartaDOS image: A.DAT, SUB holding C.DAT and D.DAT, then B.DAT.
std::vector<uint8_t> SpartaTree() {
  sparta::test::TestVolume volume(720, 256);
  volume.AddFile(volume.Root(), "A", "DAT", Ramp(300, 1));
  const int sub = volume.AddDirectory(volume.Root(), "SUB");
  volume.AddFile(sub, "C", "DAT", Ramp(900, 3));
  volume.AddFile(sub, "D", "DAT", Ramp(10, 4));
  volume.AddFile(volume.Root(), "B", "DAT", Ramp(600, 2));
  return SpartaAtr(volume, 720, 256);
}

// Every name extract writes is new: no file and no folder is synced (as
// with cp -r), on every file system; each file gets its name once whole.
TEST(Extract, SyncsNothingUnderNewNames) {
  const struct {
    const char* name;
    std::vector<uint8_t> image;
  } kCases[] = {{"DOS 2", Dos2Tree()}, {"SpartaDOS", SpartaTree()}};
  for (const auto& c : kCases) {
    TempDir dir;
    const std::string image = dir.File("f.atr");
    WriteHostFile(image, c.image);
    const std::string out = dir.File("out");
    SyncLog ui;
    cli::Options options;
    options.command = "extract";
    options.image = image;
    options.operands = {out};
    testing::internal::CaptureStdout();
    {
      cli::Session session{ui, options, {}};
      EXPECT_EQ(cli::CmdExtract(session), cli::kDone) << c.name;
      CloseImage(session);
    }
    testing::internal::GetCapturedStdout();
    const std::string sub = out + "/SUB";
    EXPECT_EQ(ui.calls, (std::vector<std::string>{
                            "rename " + out + "/A.DAT", "rename " + sub + "/C.DAT",
                            "rename " + sub + "/D.DAT", "rename " + out + "/B.DAT"}))
        << c.name;
    const auto files = Files(out);
    EXPECT_EQ(files.at("A.DAT"), Ramp(300, 1)) << c.name;
    EXPECT_EQ(files.at("B.DAT"), Ramp(600, 2)) << c.name;
    EXPECT_EQ(files.at("SUB/C.DAT"), Ramp(900, 3)) << c.name;
    EXPECT_EQ(files.at("SUB/D.DAT"), Ramp(10, 4)) << c.name;
  }
}
}  // namespace
}  // namespace veltor::test
