// Faults at the host for the commands that make whole files: new, pack,
// extract and the backup of check --fix, and for the settings store's
// writes. Every host write, rename, removal, new folder and folder sync
// fails in turn (EIO), is where the process is killed, or (for writes) is
// where the disk fills. Each file the user can see afterwards is as it was
// before or as a run without faults leaves it, never half made; a run that
// doesn't leave the whole result says so in its exit status; temporary files
// stay behind only where the process ended without its cleanup.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "cli/cli_internal.h"
#include "cli/scan.h"
#include "fs/dos2/import.h"
#include "platform/file_settings_store.h"
#include "tests/support/container_fixtures.h"
#include "tests/support/faulty_cli_platform.h"
#include "tests/support/fixture_builder.h"
#include "tests/support/mounted_disk.h"
#include "tests/support/temp_dir.h"

namespace veltor::test {
namespace {

namespace fs = std::filesystem;

using Tree = std::map<std::string, std::vector<uint8_t>>;  // relative path -> bytes

struct HostState {
  Tree visible;
  std::vector<std::string> hidden;  // names beginning with '.': staged files
};

HostState Snapshot(const std::string& root) {
  HostState state;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_symlink() || !e.is_regular_file()) continue;
    const std::string rel = fs::relative(e.path(), root).string();
    if (e.path().filename().string()[0] == '.') {
      state.hidden.push_back(rel);
    } else {
      state.visible[rel] = ReadHostFile(e.path().string());
    }
  }
  return state;
}

// One command of the sweep: `prepare` lays out the files in a fresh root
// and fills in the options; `run` is the command.
struct HostOp {
  std::string name;
  std::function<void(const std::string& root, cli::Options& options)> prepare;
  std::function<int(cli::Session&)> run;
};

struct HostRun {
  int status = -1;
  bool fatal = false;  // ended through FatalError: no cleanup, like a kill
  std::string err;
  HostState before, after;
  std::vector<FileCall> calls;
  bool dead = false;
};

HostRun RunHostOp(const HostOp& op, const std::shared_ptr<FaultPlan>& plan) {
  TempDir dir;
  const std::string root = dir.path();
  cli::Options options;
  op.prepare(root, options);
  HostRun r;
  r.before = Snapshot(root);
  FaultyCliPlatform ui;
  ui.plan = plan;
  ui.folder = root + "/";
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  try {
    cli::Session session{ui, options, {}};
    r.status = op.run(session);
    CloseImage(session);
  } catch (const FatalErrorException&) {
    r.fatal = true;
  }
  std::fflush(stdout);
  testing::internal::GetCapturedStdout();
  r.err = testing::internal::GetCapturedStderr();
  r.after = Snapshot(root);
  r.calls = plan->calls;
  r.dead = plan->dead;
  return r;
}

std::shared_ptr<FaultPlan> Plan(int faultAt, Fault fault, int64_t budget = -1) {
  auto plan = std::make_shared<FaultPlan>();
  plan->hostSteps = true;
  plan->faultAt = faultAt;
  plan->fault = fault;
  plan->writeBudget = budget;
  return plan;
}

// Runs `op` with every write call of its clean run faulting in turn;
// returns the number of faulted runs.
int SweepHostOp(const HostOp& op) {
  const HostRun clean = RunHostOp(op, Plan(-1, Fault::kNone));
  EXPECT_EQ(clean.status, 0) << op.name << ": " << clean.err;
  EXPECT_TRUE(clean.after.hidden.empty()) << op.name;
  EXPECT_NE(clean.after.visible, clean.before.visible) << op.name << ": the run made something";
  int runs = 0;
  int64_t writtenBefore = 0;
  for (size_t i = 0; i < clean.calls.size(); ++i) {
    const FileCall& call = clean.calls[i];
    if (!call.write) continue;
    std::vector<std::pair<std::string, std::shared_ptr<FaultPlan>>> plans = {
        {"EIO", Plan(static_cast<int>(i), Fault::kFail)},
        {"kill", Plan(static_cast<int>(i), Fault::kDie)}};
    if (call.size > 0) plans.emplace_back("disk full", Plan(-1, Fault::kNone, writtenBefore));
    writtenBefore += static_cast<int64_t>(call.size);
    for (const auto& [how, plan] : plans) {
      const std::string where = op.name + ": " + how + " at call " + std::to_string(i) + " (" +
                                call.path.substr(call.path.rfind('/') + 1) + ")";
      const HostRun r = RunHostOp(op, plan);
      ++runs;
      EXPECT_TRUE(plan->faulted) << where;
      // Every file the user sees is the old one or the finished new one.
      bool complete = r.after.visible.size() == clean.after.visible.size();
      for (const auto& [path, bytes] : r.after.visible) {
        const auto old = r.before.visible.find(path);
        const auto made = clean.after.visible.find(path);
        const bool isOld = old != r.before.visible.end() && old->second == bytes;
        const bool isNew = made != clean.after.visible.end() && made->second == bytes;
        EXPECT_TRUE(isOld || isNew) << where << ": " << path << " is half made";
        complete = complete && isNew;
      }
      // And none that was there before and stays in a finished run is lost.
      for (const auto& [path, bytes] : r.before.visible) {
        if (clean.after.visible.count(path) != 0) {
          EXPECT_EQ(r.after.visible.count(path), 1u) << where << ": " << path << " is lost";
        }
      }
      const bool endedHard = r.dead || r.fatal;
      if (!endedHard) {
        EXPECT_TRUE(r.after.hidden.empty()) << where << ": left " << r.after.hidden[0];
        if (!complete) {
          EXPECT_NE(r.status, 0) << where << ": reported done\n" << r.err;
        }
      }
    }
  }
  return runs;
}

// A small tree to pack: two files at the top, one in a folder.
void LayOutTree(const std::string& src) {
  fs::create_directories(src + "/SUB");
  std::vector<uint8_t> a(300), b(2000), c(700);
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 7);
  for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<uint8_t>('a' + i % 26);
  for (size_t i = 0; i < c.size(); ++i) c[i] = static_cast<uint8_t>(i % 251);
  WriteHostFile(src + "/A.TXT", a);
  WriteHostFile(src + "/B.BIN", b);
  WriteHostFile(src + "/SUB/C.DAT", c);
}

HostOp NewOp(bool overOld) {
  return {overOld ? "new --force over an old image" : "new",
          [overOld](const std::string& root, cli::Options& o) {
            o.command = "new";
            o.image = root + "/n.atr";
            o.format = "sd";
            o.force = overOld;
            if (overOld) WriteHostFile(o.image, std::vector<uint8_t>(500, 0x5a));
          },
          cli::CmdNew};
}

HostOp PackOp() {
  return {"pack",
          [](const std::string& root, cli::Options& o) {
            LayOutTree(root + "/src");
            o.command = "pack";
            o.image = root + "/p.atr";
            o.format = "sd";
            o.operands = {root + "/src"};
          },
          cli::CmdPack};
}

// check --fix on an image whose map has a sector used but owned by nothing:
// the backup IMAGE.bak is made whole, then the map is written.
HostOp CheckFixOp() {
  std::vector<uint8_t> damaged;
  {
    MountedDisk d;
    d.Open(StandardFixtures()[0]);
    MarkSector(d.vs(), 40, false);
    SaveVolumeOrEnd(d.vs());
    damaged = d.Bytes();
  }
  return {"check --fix",
          [damaged](const std::string& root, cli::Options& o) {
            o.command = "check";
            o.image = root + "/c.atr";
            o.fix = true;
            WriteHostFile(o.image, damaged);
          },
          cli::CmdCheck};
}

TEST(HostFaultSweep, NewPackExtractAndCheckFixNeverLeaveAHalfMadeFile) {
  // The image that extract takes apart is what pack made of the tree.
  std::vector<uint8_t> packed;
  {
    TempDir dir;
    cli::Options o;
    PackOp().prepare(dir.path(), o);
    FaultyCliPlatform ui;
    testing::internal::CaptureStdout();
    cli::Session session{ui, o, {}};
    ASSERT_EQ(cli::CmdPack(session), 0);
    CloseImage(session);
    testing::internal::GetCapturedStdout();
    packed = ReadHostFile(dir.File("p.atr"));
  }
  const HostOp extract{"extract",
                       [&](const std::string& root, cli::Options& o) {
                         o.command = "extract";
                         o.image = root + "/x.atr";
                         WriteHostFile(o.image, packed);
                         o.operands = {root + "/out"};
                       },
                       cli::CmdExtract};
  for (const HostOp& op : {NewOp(false), NewOp(true), PackOp(), extract, CheckFixOp()}) {
    const int runs = SweepHostOp(op);
    RecordProperty(op.name, runs);
    // new: the staged image's write, its move and the folder sync, each
    // failing and killed, and the disk full at the write.
    EXPECT_GE(runs, 7) << op.name;
    std::printf("%s: %d faulted runs\n", op.name.c_str(), runs);
  }
}

// put of a host file into a DCM archive, its changes stored as the
// command line stores them: the archive is written anew beside the old one
// and moved over it.
HostOp PutIntoDcmOp() {
  return {"put into a DCM",
          [](const std::string& root, cli::Options& o) {
            o.command = "put";
            o.image = root + "/d.dcm";
            WriteHostFile(o.image, DcmOf(BuildFormattedImage(StandardFixtures()[0])));
            std::vector<uint8_t> data(3000);
            for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 13);
            WriteHostFile(root + "/game.bin", data);
            o.operands = {root + "/game.bin"};
          },
          [](cli::Session& s) { return cli::StoreChanges(s, cli::CmdPut(s)); }};
}

TEST(HostFaultSweep, ADcmWriteLeavesTheOldArchiveOrTheNewOne) {
  const int runs = SweepHostOp(PutIntoDcmOp());
  RecordProperty("put into a DCM", runs);
  // The staged archive's creation, write and move and the folder sync, each
  // failing and killed, and the disk full at the write.
  EXPECT_GE(runs, 9);
  std::printf("put into a DCM: %d faulted runs\n", runs);
}

// get of a file over an older host file of the name.
HostOp GetOp() {
  std::vector<uint8_t> image;
  {
    MountedDisk d;
    d.Open(StandardFixtures()[0]);
    std::vector<uint8_t> text(700);
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<uint8_t>('A' + i % 23);
    ImportHostFile(d.disk, d.HostFile("PART.TXT", text));
    CloseImage(d.vs());
    image = d.Bytes();
  }
  return {"get over an old file",
          [image](const std::string& root, cli::Options& o) {
            o.command = "get";
            o.image = root + "/g.atr";
            WriteHostFile(o.image, image);
            WriteHostFile(root + "/part.txt", std::vector<uint8_t>(900, 'o'));
            o.operands = {"PART.TXT", root + "/part.txt"};
          },
          cli::CmdGet};
}

TEST(HostFaultSweep, GetLeavesTheOldHostFileOrTheWholeNewOne) {
  const int runs = SweepHostOp(GetOp());
  RecordProperty("get", runs);
  // The staged file's creation, write, sync and move and the folder sync,
  // each failing and killed, and the disk full at the write.
  EXPECT_GE(runs, 9);
  std::printf("get: %d faulted runs\n", runs);
}

// What the settings folder holds before the write.
enum class SettingsBefore { kNothing, kStore, kOldFile };

// One key written to the settings store in ROOT/config/veltor (the folder
// rides in the operands): made afresh, over a store with other keys, or over
// an earlier release's file, which the write first converts.
HostOp SettingsOp(SettingsBefore before) {
  const char* names[] = {"first settings write", "settings write over an old store",
                         "settings write converting the old file"};
  return {names[static_cast<int>(before)],
          [before](const std::string& root, cli::Options& o) {
            o.operands = {root + "/config/veltor"};
            if (before == SettingsBefore::kStore) {
              FileSettingsStore old(o.operands[0]);
              ASSERT_TRUE(old.Write("a", "old"));
              ASSERT_TRUE(old.Write("solid-delete", "1"));
            } else if (before == SettingsBefore::kOldFile) {
              fs::create_directories(o.operands[0]);
              std::ofstream(o.operands[0] + "/settings")
                  << "HKCU\tS\tSoftware\\\\ATARI_VELTOR\\\\SolidDelete\t1\n";
            }
          },
          [](cli::Session& s) {
            FileSettingsStore store(s.options.operands[0], s.ui);
            return store.Write("a", "new") ? 0 : 1;
          }};
}

TEST(HostFaultSweep, ASettingsWriteLeavesTheOldStoreOrTheNew) {
  for (const HostOp& op : {SettingsOp(SettingsBefore::kNothing), SettingsOp(SettingsBefore::kStore),
                           SettingsOp(SettingsBefore::kOldFile)}) {
    const int runs = SweepHostOp(op);
    RecordProperty(op.name, runs);
    // The staged file's creation, write and move and the folder sync, each
    // failing and killed, and the disk full at the write.
    EXPECT_GE(runs, 9) << op.name;
    std::printf("%s: %d faulted runs\n", op.name.c_str(), runs);
  }
}

// A scan of ROOT through `ui`: the records of what the walk found, in order.
std::vector<cli::ScanRecord> ScanUnder(FaultyCliPlatform& ui, const std::string& root) {
  std::vector<cli::ScanRecord> records;
  cli::WalkImages(ui, {root}, [&](const std::string& path) {
    records.push_back(cli::ScanImage(ui, path, true));
  });
  return records;
}

// Every look at a folder or path and every read of an image fails in turn
// (EIO), once or from then on (the disk is gone). The scan changes no file,
// and each image of the collection either gets the record of a run without
// faults or one that says it couldn't be read or checked; a folder that
// can't be listed stands for the images in it.
TEST(HostFaultSweep, ScanTellsOfEveryFailedReadAndChangesNothing) {
  TempDir dir;
  const std::string root = dir.path();
  fs::create_directories(root + "/sub");
  std::vector<uint8_t> text(3000);
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<uint8_t>('A' + i % 23);
  for (const std::string& name : {std::string("one.atr"), std::string("sub/two.atr")}) {
    MountedDisk d;
    d.Open(StandardFixtures()[0]);
    ImportHostFile(d.disk, d.HostFile("PART.TXT", text));
    ImportHostFile(d.disk, d.HostFile("SMALL.DAT", std::vector<uint8_t>(10, 7)));
    CloseImage(d.vs());
    WriteHostFile(root + "/" + name, d.Bytes());
  }
  const HostState before = Snapshot(root);
  auto plan = Plan(-1, Fault::kNone);
  FaultyCliPlatform ui;
  ui.folder = root + "/";
  ui.plan = plan;
  const std::vector<cli::ScanRecord> clean = ScanUnder(ui, root);
  ASSERT_EQ(clean.size(), 2u);
  std::map<std::string, std::string> cleanJson;
  for (const cli::ScanRecord& r : clean) {
    EXPECT_EQ(r.Status(), cli::Verdict::kClean) << r.path << ": " << r.error;
    EXPECT_EQ(r.fileList.size(), 2u) << r.path;
    cleanJson[r.path] = cli::RecordJson(r);
  }
  const size_t calls = plan->calls.size();
  int runs = 0;
  for (size_t i = 0; i < calls; ++i) {
    for (const Fault fault : {Fault::kFail, Fault::kDie}) {
      const std::string where = std::string(fault == Fault::kFail ? "EIO" : "EIO from") +
                                " at call " + std::to_string(i) + " (" +
                                plan->calls[i].path.substr(root.size()) + ")";
      ui.plan = Plan(static_cast<int>(i), fault);
      const std::vector<cli::ScanRecord> records = ScanUnder(ui, root);
      ++runs;
      EXPECT_TRUE(ui.plan->faulted) << where;
      for (const cli::ScanRecord& r : records) {
        const auto it = cleanJson.find(r.path);
        if (it != cleanJson.end() && cli::RecordJson(r) == it->second) continue;
        EXPECT_NE(r.Status(), cli::Verdict::kClean) << where << ": " << r.path;
        EXPECT_FALSE(r.error.empty() && r.problems.empty()) << where << ": " << r.path;
      }
      // No image is left out without a record that says so.
      for (const auto& [path, json] : cleanJson) {
        const bool told = std::any_of(records.begin(), records.end(), [&](const auto& r) {
          return r.path == path || path.rfind(r.path + "/", 0) == 0;
        });
        EXPECT_TRUE(told) << where << ": " << path << " is left out";
      }
    }
  }
  EXPECT_EQ(Snapshot(root).visible, before.visible);
  EXPECT_TRUE(Snapshot(root).hidden.empty());
  // Each of the walk's looks and each image's reads.
  EXPECT_GE(runs, 2 * 6);
  std::printf("scan: %d faulted runs\n", runs);
}

}  // namespace
}  // namespace veltor::test
