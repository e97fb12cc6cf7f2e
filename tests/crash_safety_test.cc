// A run killed at any moment leaves an image that mounts and still holds
// every file it held before: a put writes its data sectors into free space
// first and only then the VTOC and the directory, so a file is either not
// listed at all or listed complete.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>

#include "fs/dos2/chain.h"
#include "fs/dos2/directory.h"
#include "fs/dos2/entry.h"
#include "fs/dos2/export.h"
#include "fs/dos2/import.h"
#include "fs/dos2/listing.h"
#include "fs/dos2/names.h"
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
  for (const ListedEntry& row : m.disk.listing.entries) {
    if (row.slot < 0 || AtariNameToDisplay(row.name, row.ext) != display) continue;
    const std::string out = m.dir.File("export.bin");
    if (!ExportFile(m.disk, out, row.slot).Done()) return std::vector<uint8_t>{};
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
      ASSERT_EQ(ImportHostFile(m.disk, m.HostFile(f.name, f.bytes)), Result::kDone) << f.name;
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

  // What a kill at any point, and a finished put, must leave.
  const auto verify = [&](const std::string& where) -> bool {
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
    const auto got = ExportListed(m, "BIG.DAT");
    if (got) {
      EXPECT_TRUE(*got == big) << where << ": BIG.DAT is listed with " << got->size() << " of "
                               << big.size() << " bytes";
    }
    return got.has_value();
  };

  // Where a whole put writes each part of the file.
  fresh();
  const ChildResult whole = RunChild({cli, path, "put", host}, dir.path());
  ASSERT_EQ(whole.exitStatus, 0) << whole.err;
  ASSERT_TRUE(verify("after a whole put"));
  constexpr int kDataBytes = 256 - 3;
  std::vector<int64_t> offsets;  // of each data sector of BIG.DAT, in order
  {
    MountedDisk m;
    m.OpenPath(path);
    int freeSlot;
    const DirEntry e = ReadDirEntry(m.vs(), FindEntry(m.disk, "BIG     DAT", freeSlot));
    ChainWalker chain(m.vs(), e.startSector, Dos2Layout::LinksOf(e.flags));
    while (chain.Next() == ChainWalker::Step::kSector) offsets.push_back(m.Offset(chain.sector()));
  }
  ASSERT_EQ(offsets.size(), (big.size() + kDataBytes - 1) / kDataBytes);

  // Each kill lands at a point of progress, not of time: once the file's
  // sector at that point holds its bytes on the image, the child is killed.
  // A child that ends first (a loaded machine) is run again.
  constexpr int kKills = 12, kAttempts = 5;
  int killedMidway = 0, listedAfterKill = 0;
  {
    // At once, before the child may have written anything.
    fresh();
    const std::string out = dir.File("child.out"), err = dir.File("child.err");
    const pid_t pid = StartChild({cli, path, "put", host}, out, err);
    ::kill(pid, SIGKILL);
    WaitChild(pid, out, err);
    verify("killed at once");
  }
  for (int k = 0; k < kKills; ++k) {
    // From the first data sector to three quarters of the file.
    const size_t index = offsets.size() * 3 * static_cast<size_t>(k) / (4 * (kKills - 1));
    const std::string where = "killed once sector " + std::to_string(index) + " was written";
    const std::vector<uint8_t> want(
        big.begin() + static_cast<std::ptrdiff_t>(index * kDataBytes),
        big.begin() + static_cast<std::ptrdiff_t>(std::min(big.size(), (index + 1) * kDataBytes)));
    bool killed = false;
    for (int attempt = 0; attempt < kAttempts && !killed; ++attempt) {
      fresh();
      const int fd = ::open(path.c_str(), O_RDONLY);
      ASSERT_GE(fd, 0);
      const std::string out = dir.File("child.out"), err = dir.File("child.err");
      const pid_t pid = StartChild({cli, path, "put", host}, out, err);
      std::vector<uint8_t> seen(want.size());
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      for (;;) {
        if (::pread(fd, seen.data(), seen.size(), offsets[index]) ==
                static_cast<ssize_t>(seen.size()) &&
            seen == want) {
          ::kill(pid, SIGKILL);
          break;
        }
        siginfo_t info{};
        // WNOWAIT: the child stays to be collected below.
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == pid) {
          break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
          ::kill(pid, SIGKILL);
          break;
        }
      }
      ::close(fd);
      const ChildResult r = WaitChild(pid, out, err);
      killed = r.signal == SIGKILL;
      if (verify(where + " (attempt " + std::to_string(attempt + 1) + ")")) ++listedAfterKill;
    }
    if (killed) ++killedMidway;
  }
  EXPECT_EQ(killedMidway, kKills) << "every kill must land while the put runs";
  RecordProperty("killed midway", killedMidway);
  RecordProperty("listed after a kill", listedAfterKill);
}

}  // namespace
}  // namespace veltor::test
