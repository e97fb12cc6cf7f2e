// Exporting onto the image file itself (by its path, or a hard link to it)
// must be refused: opening the host file empties it, and with it the image.
// Pending: today the export truncates the image to 0 bytes.
#include <gtest/gtest.h>

#include <unistd.h>

#include "tests/support/child_process.h"
#include "tests/support/mounted_disk.h"

namespace veltor::test {
namespace {

TEST(ExportOntoImage, DISABLED_IsRefusedAndTheImageStays) {
  MountedDisk m;
  m.Open(StandardFixtures()[0]);
  ASSERT_EQ(ImportHostFile(m.disk, m.HostFile("A.TXT", Ramp(300))), 1);
  const std::vector<uint8_t> before = m.Bytes();
  const std::string link = m.dir.File("link.atr");
  ASSERT_EQ(::link(m.path.c_str(), link.c_str()), 0);
  for (const std::string& target : {m.path, link}) {
    EXPECT_EQ(ExportFile(m.disk, target, 0), -1) << target;
    EXPECT_EQ(m.Bytes(), before) << target;
  }
  CloseImage(m.vs());
  const ChildResult r =
      RunChild({BinDir() + "/veltor-cli", m.path, "get", "A.TXT", m.path}, m.dir.path());
  EXPECT_EQ(r.exitStatus, 1) << r.err;
  EXPECT_EQ(m.Bytes(), before);
}

}  // namespace
}  // namespace veltor::test
