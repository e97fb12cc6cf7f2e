// Two runs on one image: the first holds the advisory lock of a read-write
// open, so the second opens read-only and changes nothing.
#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/mounted_image.h"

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
  EXPECT_EQ(SaveVolume(second.vs), 0);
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

}  // namespace
}  // namespace veltor::test
