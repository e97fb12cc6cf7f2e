// Where sectors 1-3 of a 256-byte-sector ATR lie: packed into 384 bytes
// (the short layout) or stored as full 256-byte sectors, as other tools do.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/mounted_image.h"

namespace veltor::test {
namespace {

// Expectations come from the fixture builder's own formula, which the
// first test pins to literal offsets.
int64_t FileOffset(bool fullBoot, int s) { return FixtureSectorOffset(16, 256, fullBoot, s); }

FixtureShape Dd(int sectors, bool fullBoot) {
  FixtureShape shape{std::to_string(sectors) + (fullBoot ? "x256-full" : "x256-short"), sectors,
                    256};
  shape.fullSizeBootSectors = fullBoot;
  return shape;
}

// Offset of the first byte where the two differ, or -1 (big images make a
// byte-by-byte report useless).
int64_t FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  const auto [pa, pb] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  if (pa == a.end() && pb == b.end()) return -1;
  return pa - a.begin();
}

void SetParagraphs(std::vector<uint8_t>& image, int64_t paragraphs) {
  image[2] = static_cast<uint8_t>(paragraphs & 0xFF);
  image[3] = static_cast<uint8_t>((paragraphs >> 8) & 0xFF);
  image[6] = static_cast<uint8_t>((paragraphs >> 16) & 0xFF);
}

// An ATR of `sectors` full 512-byte sectors (SpartaDOS X's hard disks),
// each filled with its number; the header's size as the data's.
std::vector<uint8_t> Atr512(int sectors) {
  std::vector<uint8_t> image(16 + static_cast<size_t>(sectors) * 512);
  image[0] = 0x96, image[1] = 0x02, image[5] = 2;
  SetParagraphs(image, static_cast<int64_t>(sectors) * 512 / 16);
  for (int s = 1; s <= sectors; ++s) {
    std::fill_n(image.begin() + FixtureSectorOffset(16, 512, true, s), 512, static_cast<uint8_t>(s));
  }
  return image;
}

// CheckContainer alone, without the mount that follows it.
VolumeState Checked(const std::vector<uint8_t>& bytes, const std::string& name,
                    ScriptedPlatform& ui, const TempDir& dir) {
  VolumeState vs;
  vs.platform = &ui;
  const std::string path = dir.File(name);
  WriteHostFile(path, bytes);
  DetectImageKind(vs, path);
  ResetVolumeState(vs);
  OpenError error = OpenError::kNone;
  vs.imageFile = ui.OpenFile(path, OpenMode::kReadOnly, &error);
  EXPECT_TRUE(CheckContainer(vs).ok()) << name;
  return vs;
}

TEST(BootLayout, LocateSectorPlacesBothLayouts) {
  struct Row {
    int header;
    bool full;
    int sector;
    int64_t offset;
    int size;
  } rows[] = {
      {16, false, 1, 16, 128},        {16, false, 2, 144, 128},
      {16, false, 3, 272, 128},       {16, false, 4, 400, 256},
      {16, false, 360, 91536, 256},   {16, false, 65535, 16776336, 256},
      {16, true, 1, 16, 128},         {16, true, 2, 272, 128},
      {16, true, 3, 528, 128},        {16, true, 4, 784, 256},
      {16, true, 360, 91920, 256},    {16, true, 65535, 16776720, 256},
      {0, false, 3, 256, 128},        {0, false, 4, 384, 256},  // XFD
  };
  for (const Row& r : rows) {
    const SectorPlace place = LocateSector(r.header, 256, r.full, r.sector);
    EXPECT_EQ(place.offset, r.offset) << "full " << r.full << " sector " << r.sector;
    EXPECT_EQ(place.size, r.size) << "full " << r.full << " sector " << r.sector;
    EXPECT_EQ(FixtureSectorOffset(r.header, 256, r.full, r.sector), r.offset)
        << "fixture builder, full " << r.full << " sector " << r.sector;
  }
  for (bool full : {false, true}) {
    EXPECT_LT(LocateSector(16, 256, full, 0).offset, 0) << "full " << full;
  }
}

TEST(BootLayout, CheckContainerChoosesTheLayout) {
  std::vector<uint8_t> truncated = BuildFormattedImage(Dd(720, false));
  truncated.resize(truncated.size() - 128);
  std::vector<uint8_t> truncatedAgreeing = truncated;
  SetParagraphs(truncatedAgreeing, static_cast<int64_t>(truncated.size() - 16) / 16);
  std::vector<uint8_t> noParagraphs = BuildFormattedImage(Dd(720, true));
  SetParagraphs(noParagraphs, 0);
  std::vector<uint8_t> paragraphShort = BuildFormattedImage(Dd(720, true));
  SetParagraphs(paragraphShort, 720 * 256 / 16 - 1);
  std::vector<uint8_t> highByteLost = BuildFormattedImage(Dd(65535, true));
  highByteLost[6] = 0;
  FixtureShape huge = Dd(65600, true);
  std::vector<uint8_t> large = Atr512(400), largeCut = large, largeNoParagraphs = large;
  largeCut.resize(largeCut.size() - 100);
  SetParagraphs(largeNoParagraphs, 0);

  struct Row {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* file;
    bool full;
    uint16_t maxSector;
  } rows[] = {
      {"720 short", BuildFormattedImage(Dd(720, false)), "d.atr", false, 720},
      {"720 full", BuildFormattedImage(Dd(720, true)), "d.atr", true, 720},
      {"1440 short", BuildFormattedImage(Dd(1440, false)), "d.atr", false, 1440},
      {"1440 full", BuildFormattedImage(Dd(1440, true)), "d.atr", true, 1440},
      {"65535 short", BuildFormattedImage(Dd(65535, false)), "d.atr", false, 65535},
      {"65535 full", BuildFormattedImage(Dd(65535, true)), "d.atr", true, 65535},
      // More sectors than 16 bits hold: limited, never wrapped.
      {"65600 full", BuildFormattedImage(huge), "d.atr", true, 65535},
      // A short image that lost its last 128 bytes: its header still names
      // the full data size, so the short layout stays and only sector 720 is lost.
      {"720 short, cut by 128", truncated, "d.atr", false, 719},
      // Nothing in such a file tells it from a full-layout image once its
      // header agrees with the cut size: the header decides.
      {"720 short, cut by 128, header agrees", truncatedAgreeing, "d.atr", true, 718},
      {"720 full, header size 0", noParagraphs, "d.atr", false, 721},
      {"720 full, header a paragraph short", paragraphShort, "d.atr", false, 721},
      {"65535 full, header byte 6 lost", highByteLost, "d.atr", false, 65535},
      // 512-byte sectors are full length from sector 1, whatever the header
      // says; a last sector cut short is lost as on the other sizes.
      {"400x512", large, "d.atr", true, 400},
      {"400x512, cut by 100", largeCut, "d.atr", true, 399},
      {"400x512, header size 0", largeNoParagraphs, "d.atr", true, 400},
      // 128-byte sectors: 720 of them fill a multiple of 256 bytes.
      {"720x128", BuildFormattedImage({"720x128", 720, 128}), "d.atr", false, 720},
      {"720x256 xfd", BuildFormattedImage({"xfd", 720, 256, VolumeFormat::kDos2, 2, true}),
       "d.xfd", false, 720},
  };
  for (const Row& r : rows) {
    ScriptedPlatform ui;
    TempDir dir;
    const VolumeState vs = Checked(r.bytes, r.file, ui, dir);
    EXPECT_EQ(vs.fullSizeBootSectors, r.full) << r.name;
    EXPECT_EQ(vs.maxSector, r.maxSector) << r.name;
    EXPECT_TRUE(ui.boxes.empty()) << r.name;
  }
}

// Sector 1 at offset 16, sector 4 at 16 + 3 * 512, the natural length of
// sectors 1-3 still 128; nothing is ever written, and the reason says so.
TEST(BootLayout, AnAtrOf512ByteSectorsIsReadInFullAndNeverWritten) {
  ScriptedPlatform ui;
  TempDir dir;
  const std::vector<uint8_t> image = Atr512(400);
  VolumeState vs = Checked(image, "d.atr", ui, dir);
  vs.imageFile = ui.OpenFile(dir.File("d.atr"), OpenMode::kReadWrite, nullptr);
  ASSERT_TRUE(CheckContainer(vs).ok());
  EXPECT_EQ(vs.sectorSize, 512);
  EXPECT_EQ(vs.WhyReadOnly(), ReadOnlyReason::kLargeSectors);
  EXPECT_FALSE(vs.Writable());
  EXPECT_STREQ(ReadOnlyReasonText(vs.WhyReadOnly()),
               "SpartaDOS X volumes of 512-byte sectors are opened read-only");
  for (int s : {1, 3, 4, 400}) {
    std::vector<uint8_t> sector(512, 0xEE);
    const int natural = s <= 3 ? 128 : 512;
    EXPECT_EQ(ReadSector(vs, sector.data(), s, 0, false), natural) << s;
    EXPECT_EQ(std::count(sector.begin(), sector.begin() + natural, static_cast<uint8_t>(s)), natural)
        << s;
  }
  std::vector<uint8_t> sector(512, 0xAA);
  EXPECT_EQ(WriteSector(vs, sector.data(), 5, 0, false), 0);
  EXPECT_EQ(ReadHostFile(dir.File("d.atr")), image);
}

TEST(BootLayout, TruncatedShortImageStillMountsItsVtoc) {
  const std::vector<uint8_t> intact = BuildFormattedImage(Dd(720, false));
  std::vector<uint8_t> cut = intact;
  cut.resize(cut.size() - 128);
  MountedImage whole, m;
  whole.Open(intact);
  m.Open(cut);
  EXPECT_FALSE(m.vs.fullSizeBootSectors);
  EXPECT_EQ(m.vs.totalSectors, whole.vs.totalSectors);
  EXPECT_EQ(m.vs.freeLower, whole.vs.freeLower);
  EXPECT_EQ(m.vs.vtocBuffer, whole.vs.vtocBuffer);
  EXPECT_TRUE(m.ui.boxes.empty()) << "no bad-sector-count question";
}

// Marks the first and last byte of every sector it reads, reads them back,
// writes sectors 1-3 and two data sectors, and compares the whole file with
// what the writes may have changed, and nothing more.
TEST(BootLayout, TransfersTouchOnlyTheirOwnBytes) {
  for (int sectors : {720, 1440, 65535}) {
    for (bool full : {false, true}) {
      const FixtureShape shape = Dd(sectors, full);
      std::vector<uint8_t> bytes = BuildFormattedImage(shape);
      const int last = sectors;
      const std::vector<int> probe = {1, 2, 3, 4, 5, last};
      auto at = [&](int s, int byte) -> uint8_t& {
        return bytes[static_cast<size_t>(FileOffset(full, s) + byte)];
      };
      if (full) {  // the stored halves that no transfer of sectors 1-3 may touch
        for (int s = 1; s <= 3; ++s) {
          for (int b = 128; b < 256; ++b) at(s, b) = static_cast<uint8_t>(0xC0 + s);
        }
      }
      for (int s : probe) {
        const int size = s <= 3 ? 128 : 256;
        at(s, 0) = static_cast<uint8_t>(s);
        at(s, size - 1) = static_cast<uint8_t>(0xF0 + s % 16);
      }
      MountedImage m;
      m.Open(bytes);
      ASSERT_EQ(m.vs.fullSizeBootSectors, full) << shape.name;
      ASSERT_EQ(m.vs.maxSector, last) << shape.name;

      for (int s : probe) {
        const int size = s <= 3 ? 128 : 256;
        uint8_t buf[256] = {};
        EXPECT_EQ(ReadSector(m.vs, buf, s, 0, false), size) << shape.name << " sector " << s;
        EXPECT_EQ(buf[0], static_cast<uint8_t>(s)) << shape.name << " sector " << s;
        EXPECT_EQ(buf[size - 1], 0xF0 + s % 16) << shape.name << " sector " << s;
      }

      std::vector<uint8_t> expected = bytes;
      for (int s : probe) {
        const int size = s <= 3 ? 128 : 256;
        std::vector<uint8_t> data(static_cast<size_t>(size), static_cast<uint8_t>(0x30 + s));
        EXPECT_EQ(WriteSector(m.vs, data.data(), s, 0, false), size)
            << shape.name << " sector " << s;
        std::copy(data.begin(), data.end(),
                  expected.begin() + static_cast<std::ptrdiff_t>(FileOffset(full, s)));
      }
      EXPECT_EQ(FirstDifference(m.Bytes(), expected), -1) << shape.name;
      EXPECT_TRUE(m.ui.boxes.empty()) << shape.name;
    }
  }
}

}  // namespace
}  // namespace veltor::test
