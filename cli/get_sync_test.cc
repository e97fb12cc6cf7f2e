// get syncs the file it publishes (then its folder) only when it replaces
// a file that was there; under a new name it is renamed into place unsynced.
#include <gtest/gtest.h>

#include "cli/cli_internal.h"
#include "fs/dos2/import.h"
#include "tests/support/mounted_disk.h"
#include "tests/support/sparta_image.h"
#include "tests/support/sync_log.h"

namespace veltor::test {
namespace {

std::vector<uint8_t> Dos2Image(const std::vector<uint8_t>& bytes) {
  MountedDisk d;
  d.Open(FixtureShape{"720x128", 720, 128});
  ImportHostFile(d.disk, d.HostFile("A.DAT", bytes));
  return d.Bytes();
}

std::vector<uint8_t> SpartaImage(const std::vector<uint8_t>& bytes) {
  sparta::test::TestVolume volume(720, 256);
  volume.AddFile(volume.Root(), "A", "DAT", bytes);
  return SpartaAtr(volume, 720, 256);
}

TEST(Get, SyncsOnlyWhenItReplacesAFile) {
  const std::vector<uint8_t> bytes = Ramp(700, 5);
  const struct {
    const char* name;
    std::vector<uint8_t> image;
  } kImages[] = {{"DOS 2", Dos2Image(bytes)}, {"SpartaDOS", SpartaImage(bytes)}};
  for (const auto& c : kImages) {
    for (const bool replacing : {false, true}) {
      TempDir dir;
      const std::string image = dir.File("f.atr");
      WriteHostFile(image, c.image);
      const std::string out = dir.File("out.bin");
      if (replacing) WriteHostFile(out, {1, 2, 3});
      SyncLog ui;
      cli::Options options;
      options.command = "get";
      options.image = image;
      options.operands = {"A.DAT", out};
      testing::internal::CaptureStdout();
      {
        cli::Session session{ui, options, {}};
        EXPECT_EQ(cli::CmdGet(session), cli::kDone) << c.name << replacing;
        CloseImage(session);
      }
      testing::internal::GetCapturedStdout();
      EXPECT_EQ(ReadHostFile(out), bytes) << c.name << replacing;
      if (!replacing) {
        EXPECT_EQ(ui.calls, std::vector<std::string>{"rename " + out}) << c.name;
        continue;
      }
      // The staged file, then the rename over the old one, then its folder.
      ASSERT_EQ(ui.calls.size(), 3u) << c.name;
      EXPECT_EQ(ui.calls[0].rfind("sync " + dir.File(".out.bin."), 0), 0u) << ui.calls[0];
      EXPECT_EQ(ui.calls[1], "rename " + out) << c.name;
      EXPECT_EQ(ui.calls[2], "sync folder " + FolderOf(out)) << c.name;
    }
  }
}

}  // namespace
}  // namespace veltor::test
