// Commands that would lose data must be refused:
// - exporting onto the image file itself (by its path, or a hard link to
//   it): opening the host file would empty it, and with it the image;
// - `get NAME ""`: an empty HOSTFILE once passed for a folder ("" + "/."
//   names the root), and the file went to /NAME.EXT.
#include <gtest/gtest.h>

#include <unistd.h>

#include "fs/dos2/export.h"
#include "fs/dos2/import.h"
#include "tests/support/child_process.h"
#include "tests/support/mounted_disk.h"

namespace veltor::test {
namespace {

TEST(ExportOntoImage, IsRefusedAndTheImageStays) {
  MountedDisk m;
  m.Open(StandardFixtures()[0]);
  ASSERT_EQ(ImportHostFile(m.disk, m.HostFile("A.TXT", Ramp(300))), Result::kDone);
  const std::vector<uint8_t> before = m.Bytes();
  const std::string link = m.dir.File("link.atr");
  ASSERT_EQ(::link(m.path.c_str(), link.c_str()), 0);
  for (const std::string& target : {m.path, link}) {
    m.ui.Then(Answer::kOk);
    EXPECT_EQ(ExportFile(m.disk, target, 0).result, Result::kFailed) << target;
    EXPECT_EQ(m.ui.boxes.back(),
              (Box{"The disk image itself can't be the target of an export.", "Error",
                   Icon::kError, Buttons::kOk}))
        << target;
    EXPECT_EQ(m.Bytes(), before) << target;
  }
  CloseImage(m.vs());
  const ChildResult r =
      RunChild({BinDir() + "/veltor-cli", m.path, "get", "A.TXT", m.path}, m.dir.path());
  EXPECT_EQ(r.exitStatus, 1) << r.err;
  EXPECT_EQ(m.Bytes(), before);
}

TEST(GetIntoEmptyHostPath, IsAUsageError) {
  MountedDisk m;
  m.Open(StandardFixtures()[0]);
  ASSERT_EQ(ImportHostFile(m.disk, m.HostFile("A.TXT", Ramp(300))), Result::kDone);
  CloseImage(m.vs());
  const ChildResult r = RunChild({BinDir() + "/veltor-cli", m.path, "get", "A.TXT", ""},
                                 m.dir.path());
  EXPECT_EQ(r.exitStatus, 2) << r.err;
  EXPECT_EQ(r.err.find("/A.TXT"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace veltor::test
