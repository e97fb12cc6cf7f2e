// Images written by another tool: listing and export of every file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fs/dos2/check.h"
#include "fs/dos2/delete.h"
#include "fs/dos2/directory.h"
#include "fs/dos2/entry.h"
#include "fs/dos2/export.h"
#include "fs/dos2/import.h"
#include "fs/dos2/listing.h"
#include "fs/dos2/names.h"
#include "fs/dos2/subdir.h"
#include "fs/dos2/format.h"
#include "tests/support/mounted_disk.h"
#include "view/file_list.h"

namespace veltor::test {
namespace {

std::string SharedFixture(const std::string& name) {
  return std::string(VELTOR_SHARED_FIXTURES) + "/" + name;
}

// Each file holds its 8-character name stem, seven characters at a time,
// each group followed by a ramp byte.
std::vector<uint8_t> ExpectedContent(const std::string& stem, size_t size) {
  std::vector<uint8_t> v(size);
  for (size_t i = 0; i < size; ++i) {
    v[i] = i % 8 < 7 ? static_cast<uint8_t>(stem[i % 8]) : static_cast<uint8_t>(i / 8);
  }
  return v;
}

TEST(RealImages, ListAndExportEveryFile) {
  const struct {
    const char* file;
    size_t files;
    const char* status;
  } kCases[] = {
      {"dos_sd_test1.atr", 5, "5 files, 52/707 sec (S)"},
      {"dos_ed_test2.atr", 53, "53 files, 199/1010 sec (M/2.5)"},
      {"dos_dd_test1.atr", 5, "5 files, 28/707 sec (D)"},
  };
  for (const auto& c : kCases) {
    struct stat st;
    if (::stat(SharedFixture(c.file).c_str(), &st) != 0) {
      GTEST_SKIP() << "shared fixtures not found at " << VELTOR_SHARED_FIXTURES;
    }
    MountedDisk d;
    // A copy: the shared images are never written.
    d.Open(ReadHostFile(SharedFixture(c.file)));
    ListDirectory(d.disk);
    EXPECT_EQ(d.disk.listing.entries.size(), c.files) << c.file;
    EXPECT_EQ(StatusText(d.disk.listing.counts), c.status) << c.file;
    for (const ListedEntry& row : d.disk.listing.entries) {
      const DirEntry e = ReadDirEntry(d.vs(), row.slot);
      const std::string stem = e.atariName.substr(0, 8);
      // The stem names the size: A4096 holds 4096 bytes, BZ256 256.
      const size_t digits = row.name.find_first_of("0123456789");
      const size_t size = std::stoul(row.name.substr(digits));
      const std::string out = d.dir.File("out");
      EXPECT_EQ(ExportFile(d.disk, out, row.slot), Exported(size))
          << c.file << " " << row.name;
      EXPECT_EQ(ReadHostFile(out), ExpectedContent(stem, size)) << c.file << " " << row.name;
      EXPECT_EQ(row.ext, "DAT");
    }
    EXPECT_TRUE(d.ui.boxes.empty()) << c.file;
  }
}

TEST(RealImages, DeletedEntriesAreSkippedAndReusable) {
  const std::string path = SharedFixture("dos_ed_test2.atr");
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) GTEST_SKIP() << "shared fixtures not found";
  MountedDisk d;
  d.Open(ReadHostFile(path));
  int freeSlot;
  EXPECT_EQ(FindEntry(d.disk, "C256    DAT", freeSlot), -1);
  EXPECT_EQ(freeSlot, 2);
  // A new file takes the first deleted slot, its sectors start at the
  // lowest free one, and the other files stay readable.
  EXPECT_EQ(ImportHostFile(d.disk, d.HostFile("new.dat", Ramp(1000))), Result::kDone);
  d.Remount();
  EXPECT_EQ(ReadDirEntry(d.vs(), 2).atariName, "NEW     DAT");
  const std::string out = d.dir.File("out");
  EXPECT_EQ(ExportFile(d.disk, out, 2), Exported(1000));
  EXPECT_EQ(ReadHostFile(out), Ramp(1000));
  EXPECT_EQ(ExportFile(d.disk, out, 53), Exported(1024));
  EXPECT_EQ(ReadHostFile(out), ExpectedContent("A1024   ", 1024));
  // Deleting it again frees what it took.
  const uint16_t lower = d.vs().freeLower, upper = d.vs().freeUpper;
  EXPECT_EQ(DeleteEntry(d.disk, 2), Result::kDone);
  EXPECT_EQ(d.vs().freeLower + d.vs().freeUpper, lower + upper + 8);
}

// The same double-density volume with sectors 1-3 stored as full 256-byte
// sectors, as other tools write it: a 128-byte gap after each boot sector
// and the header's paragraph count grown to match.
TEST(RealImages, DoubleDensityWithFullSizeBootSectors) {
  const std::string path = SharedFixture("dos_dd_test1.atr");
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) GTEST_SKIP() << "shared fixtures not found";
  std::vector<uint8_t> packed = ReadHostFile(path);
  ASSERT_EQ((packed.size() - 16) % 256, 128u) << "expected the short layout";
  // Its boot sectors are blank; boot code makes their place visible.
  for (size_t i = 16; i < 16 + 384; ++i) packed[i] = static_cast<uint8_t>(i * 5 + 3);
  std::vector<uint8_t> full(packed.begin(), packed.begin() + 16);
  for (int s = 0; s < 3; ++s) {
    const auto boot = packed.begin() + 16 + s * 128;
    full.insert(full.end(), boot, boot + 128);
    full.insert(full.end(), 128, 0);
  }
  full.insert(full.end(), packed.begin() + 16 + 384, packed.end());
  const size_t paragraphs = (full.size() - 16) / 16;
  full[2] = static_cast<uint8_t>(paragraphs & 0xFF);
  full[3] = static_cast<uint8_t>((paragraphs >> 8) & 0xFF);
  full[6] = static_cast<uint8_t>(paragraphs >> 16);

  MountedDisk a, b;
  a.Open(packed);
  b.Open(full);
  ASSERT_FALSE(a.vs().fullSizeBootSectors);
  ASSERT_TRUE(b.vs().fullSizeBootSectors);
  ListDirectory(a.disk);
  ListDirectory(b.disk);
  EXPECT_EQ(StatusText(b.disk.listing.counts), "5 files, 28/707 sec (D)");
  ASSERT_EQ(b.disk.listing.entries, a.disk.listing.entries);
  for (int s = 1; s <= 3; ++s) {
    EXPECT_EQ(b.ReadRaw(s), a.ReadRaw(s)) << "boot sector " << s;
  }
  for (const ListedEntry& row : b.disk.listing.entries) {
    const std::string outA = a.dir.File("out"), outB = b.dir.File("out");
    EXPECT_EQ(ExportFile(b.disk, outB, row.slot),
              ExportFile(a.disk, outA, row.slot))
        << row.name;
    EXPECT_EQ(ReadHostFile(outB), ReadHostFile(outA)) << row.name;
  }
  EXPECT_TRUE(b.ui.boxes.empty());
}

// Disks real DOS made, and every format we make: the check is clean before
// and after a round of import, subdirectory, rename and deletion.
TEST(RealImages, CheckStaysCleanThroughARoundOfChanges) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> images;
  for (const char* file : {"dos_sd_test1.atr", "dos_ed_test2.atr", "dos_dd_test1.atr",
                           "realdos/MYDOS453.ATR"}) {
    struct stat st;
    if (::stat(SharedFixture(file).c_str(), &st) != 0) {
      GTEST_SKIP() << "shared fixtures not found at " << VELTOR_SHARED_FIXTURES;
    }
    images.emplace_back(file, ReadHostFile(SharedFixture(file)));
  }
  for (const auto& [format, sectors] : std::vector<std::pair<std::string, int>>{
           {"sd", 0}, {"ed", 0}, {"dd", 0}, {"big", 1041}, {"big", 2880}, {"big", 65535}}) {
    std::string error;
    images.emplace_back(format + std::to_string(sectors),
                        BuildBlankImage(*LayoutForFormat(format, sectors, kKindAtr, &error)));
  }
  for (const auto& [name, bytes] : images) {
    MountedDisk d;
    d.Open(bytes);
    const auto clean = [&](const char* when) {
      const VolumeCheck check = CheckVolume(d.vs());
      EXPECT_TRUE(check.Clean()) << name << " " << when << ": " << check.foreign
                                 << ::testing::PrintToString(check.chainProblems)
                                 << ::testing::PrintToString(check.mapProblems);
    };
    if (name == "dos_ed_test2.atr") {
      // Its tool marks DOS 2.5's sector 720 free: named, and the repair
      // leaves the disk as DOS 2.5 formats it.
      const VolumeCheck check = CheckVolume(d.vs());
      EXPECT_TRUE(check.chainProblems.empty()) << ::testing::PrintToString(check.chainProblems);
      EXPECT_EQ(check.mapProblems,
                std::vector<std::string>{"sector 720 is marked free, but sector 1024 counts only "
                                         "the sectors above it: DOS 2.5 would hand it out and "
                                         "that count would wrap"});
      RebuildAllocationMap(d.vs(), check);
      SaveVolumeOrEnd(d.vs());
      d.Remount();
    }
    clean("as it is");
    ASSERT_EQ(ImportHostFile(d.disk, d.HostFile("new.dat", Ramp(3000))), Result::kDone) << name;
    ASSERT_EQ(ImportHostFile(d.disk, d.HostFile("empty.dat", {})), Result::kDone) << name;
    if (!d.vs().layout.UpperVtoc()) {
      d.ui.makeDirAnswers.push_back({DialogResult::kOk, "SUB", ""});
      MakeDirectory(d.disk);
    }
    int freeSlot;
    const int added = FindEntry(d.disk, "NEW     DAT", freeSlot);
    ASSERT_GE(added, 0) << name;
    EXPECT_TRUE(RenameEntry(d.disk, added, "RENAMED", "DAT")) << name;
    clean("after import, mkdir and rename");
    EXPECT_EQ(DeleteEntry(d.disk, FindEntry(d.disk, "EMPTY   DAT", freeSlot)), Result::kDone) << name;
    EXPECT_EQ(DeleteEntry(d.disk, added), Result::kDone) << name;
    d.Remount();
    clean("after the deletions");
  }
}

}  // namespace
}  // namespace veltor::test
