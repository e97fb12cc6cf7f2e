// A run killed at any moment leaves an image that mounts and still holds
// every file it held before: a put writes its data sectors into free space
// first and only then the VTOC and the directory, so a file is either not
// listed at all or listed complete.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/mounted_disk.h"

namespace veltor::test {
namespace {

struct NamedFile {
  std::string name;
  std::vector<uint8_t> bytes;
};

// The exported bytes of the listed entry shown as `display`, or nullopt when
// no such entry is listed.
std::optional<std::vector<uint8_t>> ExportListed(MountedDisk& m, const std::string& display) {
  for (const DirRow& row : m.disk.listing.rows) {
    if (row.entryIndex < 0 || row.name + "." + row.ext != display) continue;
    const std::string out = m.dir.File("export.bin");
    if (ExportFile(m.disk, out, row.entryIndex) < 0) return std::vector<uint8_t>{};
    return ReadHostFile(out);
  }
  return std::nullopt;
}

TEST(CrashSafety, PutKilledAtManyPointsLosesNothing) {
  TempDir dir;
  // The image before: three files on a 65535x256 volume.
  const std::vector<NamedFile> earlier = {
      {"A.TXT", Ramp(300, 1)}, {"B.BIN", Ramp(20000, 2)}, {"C.DAT", Ramp(1000, 3)}};
  std::vector<uint8_t> image;
  {
    MountedDisk m;
    m.Open(StandardFixtures()[8]);
    ASSERT_EQ(m.vs().maxSector, 65535);
    for (const NamedFile& f : earlier) {
      ASSERT_EQ(ImportHostFile(m.disk, m.HostFile(f.name, f.bytes)), 1) << f.name;
    }
    image = m.Bytes();
  }
  const std::vector<uint8_t> big = Ramp(8000000, 4);
  const std::string host = dir.File("BIG.DAT");
  WriteHostFile(host, big);
  const std::string path = dir.File("disk.atr"), before = dir.File("before.atr");
  WriteHostFile(before, image);
  const auto fresh = [&] {
    std::filesystem::copy_file(before, path, std::filesystem::copy_options::overwrite_existing);
  };
  const std::string cli = BinDir() + "/veltor-cli";

  // How long a whole put takes here, so the kills spread over all of it.
  fresh();
  const auto start = std::chrono::steady_clock::now();
  const ChildResult whole = RunChild({cli, path, "put", host}, dir.path());
  const auto duration = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(whole.exitStatus, 0) << whole.err;

  // The last kills come after the put's own end: the image as left by a
  // finished run must pass the same checks.
  constexpr int kKills = 16, kLate = 3;
  int killedMidway = 0, listedAfterKill = 0;
  for (int k = 0; k < kKills; ++k) {
    fresh();
    const auto delay = duration * k / (kKills - kLate);
    const std::string out = dir.File("child.out"), err = dir.File("child.err");
    const pid_t pid = StartChild({cli, path, "put", host}, out, err);
    std::this_thread::sleep_for(delay);
    ::kill(pid, SIGKILL);
    const ChildResult r = WaitChild(pid, out, err);
    const std::string where = "killed after " +
                              std::to_string(std::chrono::duration<double, std::milli>(delay).count()) +
                              " ms";
    if (r.signal == SIGKILL) ++killedMidway;

    MountedDisk m;
    m.ui.lenient = true;
    m.OpenPath(path);
    EXPECT_TRUE(m.ui.boxes.empty()) << where << ": the image mounts without a question";
    EXPECT_FALSE(m.vs().readOnly) << where;
    ListDirectory(m.disk);
    for (const NamedFile& f : earlier) {
      EXPECT_EQ(ExportListed(m, f.name), f.bytes) << where << ": " << f.name;
    }
    // A file of the put is listed complete, or not at all.
    if (const auto got = ExportListed(m, "BIG.DAT")) {
      ++listedAfterKill;
      EXPECT_TRUE(*got == big) << where << ": BIG.DAT is listed with " << got->size()
                               << " of " << big.size() << " bytes";
    }
  }
  EXPECT_GE(killedMidway, kKills / 2) << "most kills must land while the put runs";
  RecordProperty("killed midway", killedMidway);
  RecordProperty("listed after a kill", listedAfterKill);
}

}  // namespace
}  // namespace veltor::test
