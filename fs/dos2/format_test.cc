// Blank volumes: their bytes, and that they mount and work like any other.
#include "fs/dos2/format.h"

#include <gtest/gtest.h>

#include "fs/dos2/check.h"
#include "tests/support/mounted_disk.h"
#include "fs/dos2/listing.h"
#include "fs/dos2/export.h"
#include "fs/dos2/import.h"
#include "fs/dos2/delete.h"
#include "fs/dos2/subdir.h"
#include "view/file_list.h"

namespace veltor::test {
namespace {

// Throws on a refused request, so a mistake in a test's arguments ends that test with the layout's
// own message.
VolumeLayout Layout(const std::string& format, int sectors = 0, ImageKind kind = kKindAtr) {
  std::string error;
  const std::optional<VolumeLayout> layout = LayoutForFormat(format, sectors, kind, &error);
  if (!layout) throw std::runtime_error(error);
  return *layout;
}

// Takes each row through the life of a volume: build, mount, list, check, save, then import,
// remount and read back. The byte comparison has to come before the import, while the volume is
// still untouched.
TEST(BlankImage, EveryFormatMountsAndWorks) {
  const struct {
    const char* format;
    int sectors;
    ImageKind kind;
    // The ATR sizes are 16 bytes above the XFD ones, for the header: 720 * 128 = 92160 against
    // 92176.
    size_t fileSize;
    int maxSector, vtocSectors;
    char density;
    bool dos25, big;
    // Counts sectors from 4 up, less the VTOC, the directory and those the layout keeps out. For
    // 65535 sectors, 33 VTOC and 8 directory sectors leave 65532 - 41 = 65491.
    int usable;
    const char* status;
  } kCases[] = {
      {"sd", 0, kKindAtr, 92176, 720, 1, 'S', false, false, 707, "0 files, 0/707 sec (S)"},
      {"sd", 0, kKindXfd, 92160, 720, 1, 'S', false, false, 707, "0 files, 0/707 sec (S)"},
      {"ed", 0, kKindAtr, 133136, 1023, 2, 'M', true, false, 1010, "0 files, 0/1010 sec (M/2.5)"},
      {"ed", 0, kKindXfd, 133120, 1023, 2, 'M', true, false, 1010, "0 files, 0/1010 sec (M/2.5)"},
      {"dd", 0, kKindAtr, 183952, 720, 1, 'D', false, false, 707, "0 files, 0/707 sec (D)"},
      {"dd", 0, kKindXfd, 183936, 720, 1, 'D', false, false, 707, "0 files, 0/707 sec (D)"},
      {"big", 1041, kKindAtr, 16 + 384 + 1038 * 256, 1041, 1, 'D', false, true, 1029,
       "0 files, 0/1029 sec (D)"},
      {"big", 65535, kKindAtr, 16776592, 65535, 33, 'D', false, true, 65491,
       "0 files, 0/65491 sec (D)"},
      // Where the bitmap just fills one VTOC sector, and where it spills into the next.
      {"big", 1967, kKindAtr, 16 + 384 + 1964 * 256, 1967, 1, 'D', false, true, 1955,
       "0 files, 0/1955 sec (D)"},
      {"big", 1968, kKindAtr, 16 + 384 + 1965 * 256, 1968, 2, 'D', false, true, 1955,
       "0 files, 0/1955 sec (D)"},
      {"big", 4015, kKindAtr, 16 + 384 + 4012 * 256, 4015, 2, 'D', false, true, 4002,
       "0 files, 0/4002 sec (D)"},
      {"big", 4016, kKindAtr, 16 + 384 + 4013 * 256, 4016, 3, 'D', false, true, 4002,
       "0 files, 0/4002 sec (D)"},
  };
  for (const auto& c : kCases) {
    const std::string row = std::string(c.format) + "/" + std::to_string(c.sectors) +
                            (c.kind == kKindXfd ? " xfd" : " atr");
    const VolumeLayout layout = Layout(c.format, c.sectors, c.kind);
    const std::vector<uint8_t> bytes = BuildBlankImage(layout);
    EXPECT_EQ(bytes.size(), c.fileSize) << row;
    EXPECT_EQ(UsableSectors(layout), c.usable) << row;

    MountedDisk d;
    // The file name has to match the kind, because an XFD image has no header for the mount to
    // skip.
    d.Open(bytes, c.kind == kKindXfd ? "disk.xfd" : "disk.atr");
    EXPECT_TRUE(d.ui.boxes.empty()) << row;  // no question about the VTOC
    const VolumeState& vs = d.vs();
    EXPECT_EQ(vs.maxSector, c.maxSector) << row;
    // Sector s has its bit in byte 10 + s / 8. Sector 1967 lands in byte 255, the last of a
    // 256-byte sector, and 1968 in byte 256, so a second VTOC sector is needed. That sector uses
    // up the one gained, and both sizes offer 1955. The same happens between 4015 and 4016.
    EXPECT_EQ(vs.vtocSectorCount, c.vtocSectors) << row;
    EXPECT_EQ(vs.density, c.density) << row;
    EXPECT_EQ(vs.layout.UpperVtoc(), c.dos25) << row;
    EXPECT_EQ(vs.layout.LinksWide(), c.big) << row;
    EXPECT_EQ(vs.totalSectors, c.usable) << row;
    EXPECT_EQ(vs.freeLower + vs.freeUpper, c.usable) << row;
    ListDirectory(d.disk);
    EXPECT_EQ(StatusText(d.disk.listing.counts), c.status) << row;
    EXPECT_TRUE(CheckVolume(d.vs()).Clean()) << row;

    // A save of the untouched volume writes the same bytes back.
    SaveVolumeOrEnd(d.vs());
    EXPECT_EQ(d.Bytes(), bytes) << row;

    // Files and (except on DOS 2.5) subdirectories work, up to the top sector.
    const std::vector<uint8_t> data = Ramp(5000, 3);
    EXPECT_EQ(ImportHostFile(d.disk, d.HostFile("file.bin", data)), Result::kDone) << row;
    if (!c.dos25) {
      // The dialog's answer must be queued before MakeDirectory asks for it.
      d.ui.makeDirAnswers.push_back({DialogResult::kOk, "SUB", ""});
      MakeDirectory(d.disk);
    }
    // Mounts again so that the listing and the file data come from what was written to the image.
    d.Remount();
    ListDirectory(d.disk);
    EXPECT_EQ(ReadEntryBytes(d.disk, 0), data) << row;
    EXPECT_EQ(d.disk.listing.entries.size(), c.dos25 ? 1u : 2u) << row;
    EXPECT_TRUE(CheckVolume(d.vs()).Clean()) << row;
  }
}

TEST(BlankImage, VtocBytesOfSingleDensity) {
  const std::vector<uint8_t> image = BuildBlankImage(Layout("sd"));
  // Sector 360 lies behind the 16-byte header, three boot sectors of 128 bytes and 356 further
  // sectors, at offset 45968.
  const uint8_t* vtoc = &image[16 + 384 + (360 - 4) * 128];
  // Type 2, 707 total, 707 free.
  EXPECT_EQ(std::vector<uint8_t>(vtoc, vtoc + 5), (std::vector<uint8_t>{2, 0xC3, 2, 0xC3, 2}));
  EXPECT_EQ(vtoc[10], 0x0F);   // sectors 0-3 used
  EXPECT_EQ(vtoc[55], 0x00);   // 360-367: VTOC and directory
  // The highest bit of a byte stands for its lowest sector, so clearing 368 alone gives 0x7F.
  EXPECT_EQ(vtoc[56], 0x7F);   // 368 used, 369-375 free
  EXPECT_EQ(vtoc[99], 0xFF);   // 712-719
  EXPECT_EQ(vtoc[100], 0x00);  // 720: never handed out by DOS 2
  // The header: magic, 92160 / 16 paragraphs, 128-byte sectors.
  EXPECT_EQ(std::vector<uint8_t>(image.begin(), image.begin() + 8),
            (std::vector<uint8_t>{0x96, 0x02, 0x80, 0x16, 0x80, 0x00, 0x00, 0x00}));
  // Boot sectors and directory stay empty.
  for (size_t i = 16; i < 16 + 384; ++i) ASSERT_EQ(image[i], 0) << i;
}

TEST(BlankImage, Dos25SecondaryVtoc) {
  const std::vector<uint8_t> image = BuildBlankImage(Layout("ed"));
  const uint8_t* main = &image[16 + 384 + (360 - 4) * 128];
  const uint8_t* second = &image[16 + 384 + (1024 - 4) * 128];
  EXPECT_EQ(Get16(main + 1), 1010);
  // The main VTOC's free count covers the lower bitmap alone, while the total before it covers
  // both: 707 + 303 = 1010.
  EXPECT_EQ(Get16(main + 3), 707);
  EXPECT_EQ(Get16(second + 122), 303);  // 721-1023
  // The second sector starts at byte 16 of the merged bitmap. Sector 720 is in merged byte 10 + 90
  // = 100, which is byte 84 here.
  EXPECT_EQ(second[84], 0x7F);          // 720 used, 721-727 free
  EXPECT_EQ(second[121], 0xFF);         // 1016-1023
  // Bytes 0-83 repeat the main bitmap of sectors 48-719.
  EXPECT_TRUE(std::equal(second, second + 84, main + 16));
}

// MyDOS formats a large volume with type 3 for the first 256-byte bitmap
// page and one more for each further page; below 1024 sectors with 2.
TEST(BlankImage, VtocTypeIsTheOneMyDosWrites) {
  const struct {
    int sectors;
    uint8_t type;
  } kCases[] = {{720, 2},  {1023, 2},  {1024, 3},  {1041, 3},  {1440, 3},   {1967, 3},
                {1968, 4}, {2000, 4},  {2880, 4},  {4015, 4},  {4016, 5},   {65535, 0x23}};
  for (const auto& c : kCases) {
    // The steps follow the bitmap pages: 1967 still fits the first and gives 3, 1968 needs a
    // second and gives 4. At 65535 there are 33 pages, so 2 + 33 = 35, or 0x23.
    EXPECT_EQ(MyDosVtocType(c.sectors), c.type) << c.sectors;
    // LayoutForFormat refuses big below this size, and Layout would throw, so the smaller rows
    // check the type function alone.
    if (c.sectors < kBigVolumeMinSectors) continue;
    const std::vector<uint8_t> image = BuildBlankImage(Layout("big", c.sectors));
    EXPECT_EQ(image[16 + 384 + (360 - 4) * 256], c.type) << c.sectors;
  }
  for (const char* small : {"sd", "ed", "dd"}) {
    const VolumeLayout layout = Layout(small);
    const std::vector<uint8_t> image = BuildBlankImage(layout);
    EXPECT_EQ(image[static_cast<size_t>(16 + 384 + (360 - 4) * layout.sectorSize)], 2) << small;
  }
}

// MyDOS reads a DOS 2.5 disk as DOS 2: bits in bytes 100-127 of sector 360
// would make it hand out sectors that DOS 2.5 maps in sector 1024 only.
TEST(BlankImage, Dos25KeepsTheTailOfSector360Zero) {
  MountedDisk d;
  d.Open(BuildBlankImage(Layout("ed")));
  // ASSERT_EQ returns from the lambda, not from the test, so the steps after a failed check still
  // run.
  const auto zeroTail = [&](const char* when) {
    const std::vector<uint8_t> main = d.ReadRaw(360);
    for (size_t i = 100; i < 128; ++i) ASSERT_EQ(main[i], 0) << when << " byte " << i;
  };
  zeroTail("new");
  // A file reaching above 720, and its deletion.
  EXPECT_EQ(ImportHostFile(d.disk, d.HostFile("big.dat", Ramp(800 * 125))), Result::kDone);
  zeroTail("after the import");
  d.Remount();
  // The file's 100000 bytes fill 800 sectors of 125. The lower bitmap supplies 707, so 93 come
  // from above 720 and 303 - 93 = 210 stay free there.
  EXPECT_EQ(d.vs().freeUpper, 303 - (800 - 707)) << "the file reaches above 720";
  const VolumeCheck check = CheckVolume(d.vs());
  EXPECT_TRUE(check.Clean()) << check.foreign << ::testing::PrintToString(check.mapProblems)
                             << ::testing::PrintToString(check.chainProblems);
  EXPECT_EQ(DeleteEntry(d.disk, 0), Result::kDone);
  zeroTail("after the deletion");
  d.Remount();
  // The deletion must give back sectors in both bitmaps, restoring the 1010 of a new disk. The
  // remount makes the counts come from the image.
  EXPECT_EQ(d.vs().freeLower + d.vs().freeUpper, 1010);
  EXPECT_TRUE(CheckVolume(d.vs()).Clean());
}

TEST(BlankImage, LayoutErrors) {
  const struct {
    const char* format;
    int sectors;
    ImageKind kind;
    const char* error;
  } kCases[] = {
      {"hd", 0, kKindAtr, "unknown format 'hd' (sd, ed, dd or big)"},
      {"sd", 800, kKindAtr, "--sectors is only for --format big; sd has a fixed size"},
      {"big", 0, kKindAtr, "--format big needs --sectors N with N from 1041 to 65535"},
      {"big", 1040, kKindAtr, "--format big needs --sectors N with N from 1041 to 65535"},
      {"big", 2000, kKindXfd, "an XFD image holds only sd, ed or dd; use a .atr name for big"},
  };
  // The texts are compared whole, so rewording a message in LayoutForFormat means changing this
  // table too. The row with 1040 sits just below the smallest big volume.
  for (const auto& c : kCases) {
    std::string error;
    EXPECT_FALSE(LayoutForFormat(c.format, c.sectors, c.kind, &error)) << c.format;
    EXPECT_EQ(error, c.error) << c.format << " " << c.sectors;
  }
}

}  // namespace
}  // namespace veltor::test
