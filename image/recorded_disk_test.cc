/*
 * Builds ATX and PRO images in memory and checks what ReadAtx and ReadPro make of them. The
 * builders lay out well-formed files whose sectors are filled with a byte derived from the logical
 * sector number, so a sector taken from the wrong place usually shows as a wrong byte. The tests
 * then vary single sectors, leave out tracks or patch fields at fixed offsets, and compare data,
 * conditions, counts and warnings. Those offsets depend on the builders' layout, so the two have
 * to change together.
 */
#include "image/recorded_disk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace veltor::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Stores the low 16 bits of v, low byte first: 0x0296 becomes 96 02. The vector must already reach
// at + 2, because nothing here grows it.
void Put16(Bytes& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}
void Append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

// One recorded sector of a track: its number, status and data.
struct Recorded {
  // Counts from 1 within the track; it may repeat, or lie above the track's ordinary sectors.
  int number;
  uint8_t status = 0;
  uint8_t fill = 0;  // every data byte
  bool weak = false;
  // Points the data offset at the end of the track record, where the record has no bytes left.
  bool dataOutside = false;
};

// The data byte of logical sector n in the clean images below.
uint8_t Pattern(int sector) { return static_cast<uint8_t>(sector * 7 + 1); }

// A track record: header, sector list, weak chunks, the data chunk, the
// terminator, as the real images lay them out.
Bytes AtxTrack(int track, const std::vector<Recorded>& sectors, int sectorSize) {
  // The parts follow one another, so each start is the sum of the sizes before it. With 18 sectors
  // of 128 bytes and none weak, the list takes 8 + 144 = 152 bytes, the data chunk starts at 32 +
  // 152 = 184 and takes 8 + 2304 = 2312, and the record is 184 + 2312 + 8 = 2504 bytes long.
  const size_t list = 32, listBytes = 8 + 8 * sectors.size();
  const size_t weakBytes = 8 * std::count_if(sectors.begin(), sectors.end(),
                                             [](const Recorded& r) { return r.weak; });
  const size_t data = list + listBytes + weakBytes;
  const size_t dataBytes = 8 + sectorSize * sectors.size();
  // The zero fill supplies the terminator: the last 8 bytes are never written and so form a chunk
  // of length 0.
  Bytes r(data + dataBytes + 8, 0);
  Put32(r, 0, static_cast<uint32_t>(r.size()));
  r[8] = static_cast<uint8_t>(track);
  Put16(r, 10, static_cast<uint32_t>(sectors.size()));
  Put32(r, 20, static_cast<uint32_t>(list));
  Put32(r, list, static_cast<uint32_t>(listBytes));
  r[list + 4] = 0x01;
  size_t weakAt = list + listBytes;
  for (size_t i = 0; i < sectors.size(); ++i) {
    // Both positions count from the start of the track record, not of the file; the data position
    // also skips the data chunk's own 8-byte header.
    const size_t h = list + 8 + 8 * i, at = data + 8 + sectorSize * i;
    r[h] = static_cast<uint8_t>(sectors[i].number);
    r[h + 1] = sectors[i].status;
    Put32(r, h + 4, static_cast<uint32_t>(sectors[i].dataOutside ? r.size() : at));
    std::memset(r.data() + at, sectors[i].fill, sectorSize);
    if (sectors[i].weak) {
      Put32(r, weakAt, 8);
      r[weakAt + 4] = 0x10;
      // A weak chunk names its sector by position in the list, not by number, since a number can
      // occur twice.
      r[weakAt + 5] = static_cast<uint8_t>(i);
      Put16(r, weakAt + 6, 100);
      weakAt += 8;
    }
  }
  Put32(r, data, static_cast<uint32_t>(dataBytes));
  return r;
}

// A whole image: `changed` replaces the clean sector list of some tracks;
// tracks in `left` have no record.
Bytes AtxImage(int density, const std::map<int, std::vector<Recorded>>& changed = {},
               const std::vector<int>& left = {}) {
  const int perTrack = density == 1 ? 26 : 18, size = density == 2 ? 256 : 128;
  Bytes file(48, 0);
  std::memcpy(file.data(), "AT8X", 4);
  Put16(file, 4, 1);
  file[18] = static_cast<uint8_t>(density);
  Put32(file, 28, 48);
  for (int t = 0; t < 40; ++t) {
    // A track left out leaves no gap: the next record follows at once, so the track number has to
    // come from the record and not from its position.
    if (std::count(left.begin(), left.end(), t)) continue;
    std::vector<Recorded> sectors;
    if (changed.count(t)) {
      sectors = changed.at(t);
    } else {
      // Interleaved, as drives record them.
      for (int n = 1; n <= perTrack; n += 2) sectors.push_back({n, 0, Pattern(t * perTrack + n)});
      // The pattern uses the number on the whole disk: sector 1 of track 1 with 18 sectors per
      // track is logical sector 19, filled with 19 * 7 + 1 = 134.
      for (int n = 2; n <= perTrack; n += 2) sectors.push_back({n, 0, Pattern(t * perTrack + n)});
    }
    Append(file, AtxTrack(t, sectors, size));
  }
  // The end is known only once all records are appended.
  Put32(file, 32, static_cast<uint32_t>(file.size()));
  return file;
}

// Forty tracks give 40 * 18 = 720 or 40 * 26 = 1040 sectors. The lists are interleaved, so this
// passes only if sectors are placed by number and not by their order in the list.
TEST(AtxImage, EachSectorIsItsFirstGoodCopy) {
  struct Case {
    int density, sectors, size;
  };
  for (const Case c : {Case{0, 720, 128}, Case{1, 1040, 128}, Case{2, 720, 256}}) {
    const RecordedDisk got = ReadAtx(AtxImage(c.density));
    ASSERT_TRUE(got.ok) << got.error;
    EXPECT_TRUE(got.warnings.empty());
    EXPECT_EQ(got.disk.Sectors(), c.sectors);
    EXPECT_EQ(got.disk.SectorSize(), c.size);
    EXPECT_EQ(got.BadSectors(), 0);
    EXPECT_FALSE(got.duplicateSectors || got.weakSectors || got.longSectors);
    for (int s = 1; s <= c.sectors; ++s) {
      ASSERT_EQ(got.disk.Sector(s)[0], Pattern(s)) << "density " << c.density << " sector " << s;
      // LengthOf finds the last byte, as sectors 1-3 end after 128 bytes even on a 256-byte disk.
      ASSERT_EQ(got.disk.Sector(s)[got.disk.LengthOf(s) - 1], Pattern(s));
    }
    if (c.size == 256) {
      EXPECT_EQ(got.disk.Sector(1)[128], 0) << "boot sectors keep 128 bytes";
    }
  }
}

// Sectors 5 to 11 of track 0 hold one case each, and track 3 has no record at all. Bad copies are
// filled with 0xEE, so any use of their data would show against the zero expected.
TEST(AtxImage, SectorsWithoutAGoodCopyFailWithTheirReason) {
  std::vector<Recorded> track0;
  for (int n = 1; n <= 18; ++n) {
    if (n >= 5 && n <= 11) continue;
    track0.push_back({n, 0, Pattern(n)});
  }
  track0.push_back({5, 0x08, 0xEE});       // a bad copy first,
  track0.push_back({5, 0, 0x55});          // then a good one: that one counts
  track0.push_back({6, 0, 0x61});          // two good copies: the first in the list
  track0.push_back({6, 0, 0x62});
  track0.push_back({7, 0x08, 0xEE});       // CRC error
  track0.push_back({8, 0x20, 0xEE});       // deleted data
  track0.push_back({9, 0, 0xEE, true});    // weak
  track0.push_back({10, 0x10, 0xEE});      // no data
  track0.push_back({11, 0x04, 0xEE, false, true});  // lost data, and outside the record
  track0.push_back({19, 0, 0xEE});         // a phantom number: not an ordinary sector
  const RecordedDisk got = ReadAtx(AtxImage(0, {{0, track0}}, {3}));
  ASSERT_TRUE(got.ok) << got.error;
  EXPECT_EQ(got.disk.Sector(5)[0], 0x55);
  EXPECT_EQ(got.disk.Sector(6)[0], 0x61);
  EXPECT_TRUE(got.duplicateSectors);
  EXPECT_TRUE(got.weakSectors);
  // Track 3 covers logical sectors 55 to 72; its first and last stand for the whole track.
  const std::map<int, SectorCondition> expected = {
      {5, SectorCondition::kGood},        {6, SectorCondition::kGood},
      {7, SectorCondition::kCrcError},    {8, SectorCondition::kDeletedData},
      {9, SectorCondition::kWeak},        {10, SectorCondition::kNoData},
      {11, SectorCondition::kLostData},   {12, SectorCondition::kGood},
      {3 * 18 + 1, SectorCondition::kMissing}, {4 * 18, SectorCondition::kMissing},
  };
  for (const auto& [sector, condition] : expected) {
    EXPECT_EQ(got.ConditionOf(sector), condition) << "sector " << sector;
    if (condition != SectorCondition::kGood) {
      EXPECT_EQ(got.disk.Sector(sector)[0], 0) << "no data is made up for sector " << sector;
    }
  }
  // Sectors 7 to 11 are the five bad ones of track 0, and the 18 of track 3 are missing: 23
  // together.
  EXPECT_EQ(got.BadSectors(), 5 + 18);
  EXPECT_STREQ(SectorConditionText(got.ConditionOf(7)), "CRC error");
}

TEST(AtxImage, DamagedFilesKeepWhatCameBeforeTheDamage) {
  Bytes cut = AtxImage(0);
  cut.resize(cut.size() - 100);  // the last track record runs past the end
  Bytes badChunk = AtxImage(0);
  // The record starts at 48 and its list 32 bytes further on. The list claims 65535 bytes in a
  // record of 2504, which costs track 0 alone: the later tracks are still read.
  Put32(badChunk, 48 + 32, 0xFFFF);  // track 0's sector list claims more than its record
  Bytes far = AtxImage(0);
  Put32(far, 28, 0x7FFFFFFF);  // the first record past the end
  Bytes tracksAbove = AtxImage(0);
  Bytes high = AtxTrack(200, {{1, 0, 9}}, 128);
  Append(tracksAbove, high);
  // The end field in the header has to cover the appended record too.
  Put32(tracksAbove, 32, static_cast<uint32_t>(tracksAbove.size()));
  struct Case {
    const char* name;
    Bytes file;
    int sectors, bad;
    std::string warning;
  };
  // The last case grows the disk to 201 tracks: 40 to 199 are missing and track 200 has just
  // sector 1, so 160 * 18 + 17 = 2897 sectors are bad. An empty warning means that the warnings
  // aren't checked.
  const Case cases[] = {
      {"cut short", cut, 720, 18, "a record runs past the end of the file"},
      {"chunk too long", badChunk, 720, 18, "track 0: a chunk runs past its track record"},
      {"no record", far, 720, 720, ""},
      {"a track above 39", tracksAbove, 201 * 18, 160 * 18 + 17, ""},
  };
  for (const Case& c : cases) {
    const RecordedDisk got = ReadAtx(c.file);
    ASSERT_TRUE(got.ok) << c.name << ": " << got.error;
    EXPECT_EQ(got.disk.Sectors(), c.sectors) << c.name;
    EXPECT_EQ(got.BadSectors(), c.bad) << c.name;
    if (!c.warning.empty()) {
      ASSERT_FALSE(got.warnings.empty()) << c.name;
      EXPECT_EQ(got.warnings.back(), c.warning) << c.name;
    }
  }
  Bytes density3 = AtxImage(0);
  density3[18] = 3;
  EXPECT_EQ(ReadAtx(density3).error, "unknown density 3 in the ATX header");
  // The signature alone is too short to hold the density byte at offset 18.
  EXPECT_FALSE(ReadAtx(Bytes{'A', 'T', '8', 'X'}).ok);
  // These bytes begin an ATR header, whose magic is 0x0296 with the low byte first.
  EXPECT_FALSE(LooksLikeAtx(Bytes{0x96, 0x02, 0, 0}));
}

// A PRO file of `records` records; `status` changes some records' hardware
// status, `phantoms` their phantom count.
Bytes ProImage(size_t records, const std::map<int, uint8_t>& status = {},
               const std::map<int, uint8_t>& phantoms = {}) {
  Bytes file(16 + 140 * records, 0);
  // The count is stored high byte first, unlike the ATX fields: 725 is 0x02D5, stored as 02 D5.
  file[0] = static_cast<uint8_t>(records >> 8);
  file[1] = static_cast<uint8_t>(records);
  file[2] = 'P';
  file[3] = '2';
  for (size_t r = 1; r <= records; ++r) {
    const size_t at = 16 + 140 * (r - 1);
    const int sector = static_cast<int>(r);
    file[at + 1] = status.count(sector) ? status.at(sector) : 0xFF;
    file[at + 5] = phantoms.count(sector) ? phantoms.at(sector) : 0;
    std::memset(file.data() + at + 12, Pattern(sector), 128);
  }
  return file;
}

TEST(ProImage, EachRecordIsItsSectorUnlessTheDriveReportedAFault) {
  const RecordedDisk clean = ReadPro(ProImage(720));
  ASSERT_TRUE(clean.ok) << clean.error;
  EXPECT_EQ(clean.disk.Sectors(), 720);
  EXPECT_EQ(clean.BadSectors(), 0);
  for (int s = 1; s <= 720; ++s) ASSERT_EQ(clean.disk.Sector(s)[5], Pattern(s)) << s;

  // Bits are inverted: a clear bit is a condition that holds.
  const RecordedDisk got = ReadPro(ProImage(
      725, {{10, 0xFF & ~0x08}, {11, 0xFF & ~0x10}, {12, 0xFF & ~0x04}, {13, 0xFF & ~0x20}},
      {{14, 2}}));
  ASSERT_TRUE(got.ok) << got.error;
  EXPECT_EQ(got.ConditionOf(10), SectorCondition::kCrcError);
  EXPECT_EQ(got.ConditionOf(11), SectorCondition::kMissing);
  EXPECT_EQ(got.ConditionOf(12), SectorCondition::kLostData);
  EXPECT_EQ(got.ConditionOf(13), SectorCondition::kDeletedData);
  EXPECT_EQ(got.ConditionOf(14), SectorCondition::kGood);
  // Record 10 does carry data, filled with 10 * 7 + 1 = 71, but a sector with a CRC error doesn't
  // hand it out.
  EXPECT_EQ(got.disk.Sector(10)[0], 0);
  EXPECT_TRUE(got.duplicateSectors) << "a sector with phantom copies";
  EXPECT_EQ(got.disk.Sectors(), 720) << "phantom records are no sectors of their own";

  // A short file still describes a disk of 720 sectors: 701 to 720 have no record and count as
  // missing.
  const RecordedDisk shortFile = ReadPro(ProImage(700));
  ASSERT_TRUE(shortFile.ok);
  EXPECT_EQ(shortFile.BadSectors(), 20);
  EXPECT_EQ(shortFile.ConditionOf(701), SectorCondition::kMissing);
}

// 720 records need 16 + 140 * 720 = 100816 bytes, and one byte less is refused. A single record,
// 156 bytes in all, is recognised too, so the test doesn't ask for a full disk.
TEST(ProImage, TellsTheFormatByItsHeaderAndLength) {
  Bytes wrongLength = ProImage(720);
  wrongLength.pop_back();
  Bytes notP = ProImage(720);
  notP[2] = 'Q';
  EXPECT_TRUE(LooksLikePro(ProImage(1)));
  EXPECT_FALSE(LooksLikePro(wrongLength));
  EXPECT_FALSE(LooksLikePro(notP));
  EXPECT_EQ(ReadPro(wrongLength).error, "not a PRO image");
  Bytes version3 = ProImage(720);
  version3[3] = '3';
  const RecordedDisk v3 = ReadPro(version3);
  ASSERT_TRUE(v3.ok);
  ASSERT_EQ(v3.warnings.size(), 1u);
  EXPECT_EQ(v3.warnings[0], "PRO version 3 is read as version 2");
}

}  // namespace
}  // namespace veltor::test
