// Two runs on one image: the first holds the advisory lock of a read-write
// open, so the second opens read-only and changes nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "dos/export.h"
#include "dos/listing.h"
#include "dos/names.h"
#include "tests/support/child_process.h"
#include "tests/support/mounted_disk.h"

namespace veltor::test {
namespace {

TEST(ConcurrentAccess, SecondRunOpensReadOnlyWhileTheFirstHoldsTheImage) {
  MountedImage first;
  first.Open(StandardFixtures()[0]);
  ASSERT_FALSE(first.vs.readOnly);
  const std::vector<uint8_t> before = first.Bytes();

  // A second run in another process.
  const std::string cli = BinDir() + "/veltor-cli";
  const ChildResult protect = RunChild({cli, first.path, "protect", "on"}, first.dir.path());
  EXPECT_EQ(protect.exitStatus, 1) << protect.err;
  EXPECT_NE(protect.err.find("read-only"), std::string::npos) << protect.err;
  const ChildResult dump = RunChild({cli, first.path, "vtoc"}, first.dir.path());
  EXPECT_EQ(dump.exitStatus, 0) << dump.err;
  EXPECT_NE(dump.out.find("Sector size: 128"), std::string::npos) << dump.out;

  // A second run in this process: its own open file, so the lock holds too.
  MountedImage second;
  second.OpenPath(first.path);
  EXPECT_TRUE(second.vs.readOnly);
  second.ui.Then(Answer::kOk);
  EXPECT_EQ(SaveVolume(second.vs), Result::kReadOnly);
  EXPECT_EQ(second.ui.boxes.back().text, "Atari disk file is READ ONLY.");
  EXPECT_EQ(first.Bytes(), before);

  // Once the first run has closed the image, a new run writes again.
  CloseImage(first.vs);
  CloseImage(second.vs);
  MountedImage third;
  third.OpenPath(first.path);
  EXPECT_FALSE(third.vs.readOnly);
  const ChildResult later = RunChild({cli, "--yes", first.path, "protect", "on"}, first.dir.path());
  EXPECT_EQ(later.exitStatus, 1) << "the third run holds the lock now: " << later.err;
  CloseImage(third.vs);
  const ChildResult last = RunChild({cli, "--yes", first.path, "protect", "on"}, first.dir.path());
  EXPECT_EQ(last.exitStatus, 0) << last.err;
  EXPECT_EQ(ReadHostFile(first.path)[kAtrFlagsOffset] & 1, 1);
}

// Whether some process holds an flock on the file with this inode.
bool Flocked(ino_t inode) {
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream in(line);
    std::string n, kind, mode, access, pid, where;
    in >> n >> kind >> mode >> access >> pid >> where;
    if (kind == "FLOCK" && where.size() > 1 &&
        where.substr(where.rfind(':') + 1) == std::to_string(inode)) {
      return true;
    }
  }
  return false;
}

TEST(ConcurrentAccess, TwoPutsOnOneImage) {
  MountedDisk m;
  m.Open(StandardFixtures()[0]);
  CloseImage(m.vs());
  const std::vector<uint8_t> before = m.Bytes();
  const std::string cli = BinDir() + "/veltor-cli";
  // The first run's host file is a FIFO: it opens the image, takes the lock
  // and then waits for a writer to appear, for as long as the test needs.
  const std::string pipe = m.dir.File("PIPE.DAT");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string out = m.dir.File("first.out"), err = m.dir.File("first.err");
  const pid_t first = StartChild({cli, m.path, "put", pipe}, out, err);
  struct stat st;
  ASSERT_EQ(::stat(m.path.c_str(), &st), 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!Flocked(st.st_ino) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(Flocked(st.st_ino)) << "the first run never took the lock";

  const std::string other = m.HostFile("OTHER.DAT", Ramp(500));
  const ChildResult second = RunChild({cli, m.path, "put", other}, m.dir.path());
  EXPECT_EQ(second.exitStatus, 1);
  EXPECT_NE(second.err.find("Atari disk file is READ ONLY."), std::string::npos) << second.err;
  EXPECT_EQ(m.Bytes(), before) << "the second run changed nothing";

  // Let the first run go on: it reads what the writer sends, to its end.
  const int writer = ::open(pipe.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  const std::vector<uint8_t> sent = Ramp(700, 4);
  EXPECT_EQ(::write(writer, sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
  ::close(writer);
  const ChildResult done = WaitChild(first, out, err);
  EXPECT_EQ(done.exitStatus, 0) << done.err;

  MountedDisk after;
  after.OpenPath(m.path);
  ListDirectory(after.disk);
  std::vector<std::string> names;
  for (const ListedEntry& row : after.disk.listing.entries) {
    names.push_back(AtariNameToDisplay(row.name, row.ext));
  }
  EXPECT_EQ(names, std::vector<std::string>{"PIPE.DAT"});
  EXPECT_EQ(ReadEntryBytes(after.disk, after.disk.listing.entries[0].slot), sent);
}

}  // namespace
}  // namespace veltor::test
