/*
 * Checks the codec from both sides. Round trips encode disks of several sizes and densities,
 * decode them and compare, with the packet counts showing which block types the encoder used.
 * Archives written out byte by byte test the decoder without the encoder, so that a mistake shared
 * by both can't cancel out, and damaged ones must fail with an exact message. FormattedDisk and
 * FillWithEveryKindOfSector make the disks, HandMadeArchive an archive that several tests read or
 * alter.
 */
#include "image/dcm_codec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/support/fixture_builder.h"

namespace veltor::test {
namespace {

using Bytes = std::vector<uint8_t>;

// A formatted volume of the builder, as a flat disk.
FlatDisk FormattedDisk(int sectors, int sectorSize, VolumeFormat format = VolumeFormat::kDos2) {
  FixtureShape shape;
  shape.sectors = sectors;
  shape.sectorSize = sectorSize;
  shape.format = format;
  const Bytes atr = BuildFormattedImage(shape);
  FlatDisk disk(sectorSize, sectors);
  for (int s = 1; s <= sectors; ++s) {
    // The sectors start after the 16 bytes of the ATR header.
    const int64_t at = FixtureSectorOffset(16, sectorSize, false, s);
    std::memcpy(disk.Sector(s), atr.data() + at, static_cast<size_t>(disk.LengthOf(s)));
  }
  return disk;
}

// Sectors from 4 on that call for each block type: noise (plain), a copy
// (same as before), noise with a new beginning or end, runs.
void FillWithEveryKindOfSector(FlatDisk& disk, uint32_t seed) {
  // The C++ standard fixes mt19937's output, so a seed gives the same disk everywhere and a
  // failure can be repeated.
  std::mt19937 random(seed);
  const int size = disk.SectorSize();
  auto noise = [&](int s) {
    for (int i = 0; i < size; ++i) disk.Sector(s)[i] = static_cast<uint8_t>(random());
  };
  // Five groups of six, sectors 400 to 429. The order inside a group matters, since the encoder
  // compares each sector with the stored one just before it.
  for (int s = 400; s < 400 + 5 * 6; s += 6) {
    noise(s);
    std::memcpy(disk.Sector(s + 1), disk.Sector(s), size);              // same as before
    std::memcpy(disk.Sector(s + 2), disk.Sector(s + 1), size);
    disk.Sector(s + 2)[0] ^= 0x55;                                      // a new beginning
    std::memcpy(disk.Sector(s + 3), disk.Sector(s + 2), size);
    disk.Sector(s + 3)[size - 1] ^= 0x55;                               // a new end
    std::memset(disk.Sector(s + 4), 0xE5, size);                        // one run
    // Three equal bytes are too few for a fill and go literal: a 128-byte sector becomes $03 $11
    // $11 $11 $80 $E5.
    std::memset(disk.Sector(s + 4), 0x11, 3);
    // In a 256-byte sector this reaches the encoder's special case, where the first byte goes
    // literal.
    std::memset(disk.Sector(s + 5), 0x3C, size);                        // one fill, end to end
  }
  // Lies far past the groups, so that the sectors skipped on the way call for an explicit number.
  // The last sector itself is left as it was.
  noise(disk.Sectors() - 1);
}

TEST(DcmCodec, EveryDensityComesBackByteForByte) {
  struct Case {
    const char* name;
    int sectors, sectorSize;
    VolumeFormat format;
  };
  const Case cases[] = {
      {"single", 720, 128, VolumeFormat::kDos2},
      {"enhanced", 1040, 128, VolumeFormat::kDos25},
      {"double", 720, 256, VolumeFormat::kDos2},
      {"double 2000", 2000, 256, VolumeFormat::kDos2},
      // Its last sector is zero: stored all the same, or the disk would
      // come back 720 sectors long.
      {"single 1500", 1500, 128, VolumeFormat::kDos2},
  };
  for (const Case& c : cases) {
    // The formatted disk alone tests the skipping of empty sectors; the filled one tests the
    // choice of blocks.
    for (bool filled : {false, true}) {
      FlatDisk disk = FormattedDisk(c.sectors, c.sectorSize, c.format);
      if (filled) FillWithEveryKindOfSector(disk, 7);
      std::string error;
      const Bytes archive = EncodeDcm(disk, &error);
      ASSERT_FALSE(archive.empty()) << c.name << ": " << error;
      EXPECT_TRUE(LooksLikeDcm(archive)) << c.name;
      DcmDecoder decoder;
      ASSERT_EQ(decoder.Feed(archive), DcmDecoder::State::kDone) << c.name << ": "
                                                                 << decoder.Error();
      EXPECT_LE(decoder.LongestPass(), 0x6001u) << c.name;
      const FlatDisk back = decoder.TakeDisk();
      // The archive states no size, so the count comes from the density's default or from the
      // highest sector stored.
      EXPECT_EQ(back.Sectors(), c.sectors) << c.name;
      EXPECT_TRUE(back == disk) << c.name << (filled ? " filled" : " empty");
      if (!filled) {
        EXPECT_LT(archive.size(), 200u) << c.name << ": a blank disk packs to its VTOC and little more";
      }
      if (filled) {
        // Each type must turn up at least once, or the round trip would say nothing about it.
        for (uint8_t type : {0x41, 0x43, 0x44, 0x46, 0x47}) {
          EXPECT_GT(decoder.BlocksOfType(type), 0) << c.name << " block type " << int(type);
        }
        EXPECT_EQ(decoder.BlocksOfType(0x42), 0) << "the obsolete form is never written";
      }
    }
  }
}

TEST(DcmCodec, ABusyDiskTakesSeveralPassesEachDiskCommCanRead) {
  FlatDisk disk(256, 720);
  std::mt19937 random(3);
  // Starts past the boot sectors, of which a double density disk keeps only the first half.
  for (int s = 4; s <= 720; ++s) {
    for (int i = 0; i < 256; ++i) disk.Sector(s)[i] = static_cast<uint8_t>(random());
  }
  std::string error;
  const Bytes archive = EncodeDcm(disk, &error);
  DcmDecoder decoder;
  ASSERT_EQ(decoder.Feed(archive), DcmDecoder::State::kDone) << decoder.Error();
  // 717 sectors of noise at 257 bytes a plain packet come to 184,269 bytes, more than seven passes
  // of 24,577 can hold.
  EXPECT_GE(decoder.Passes(), 7);
  EXPECT_LE(decoder.LongestPass(), 0x6001u);
  EXPECT_TRUE(decoder.TakeDisk() == disk);
  // The last packet's number is $0045, low byte first, and the end mark follows it.
  EXPECT_EQ(archive[archive.size() - 3], 0x45) << "ends 45 00 45";
  EXPECT_EQ(archive[archive.size() - 2], 0x00);
  EXPECT_EQ(archive[archive.size() - 1], 0x45);
}

// An archive written by hand from the format's rules, one packet of each
// block type.
Bytes HandMadeArchive() {
  Bytes a = {0xFA, 0x81, 0x01, 0x00};  // single file, single density, pass 1, last; sector 1
  // $C7 is $47 with the sequential flag, so no number follows the data and the next packet holds
  // sector 2.
  a.push_back(0xC7);                   // plain, sequential
  for (int i = 0; i < 128; ++i) a.push_back(static_cast<uint8_t>(i));
  // Without the flag a number follows the data, which is how sectors 3 and 4 are skipped.
  a.insert(a.end(), {0x41, 0x02, 0xAA, 0xBB, 0xCC});  // sector 2: offsets 2, 1, 0 = AA BB CC
  a.insert(a.end(), {0x05, 0x00});                    // next: sector 5
  // Literals and fills must take turns, so a second $7E, an empty literal, has to stand between
  // the two fills.
  a.insert(a.end(), {0xC3, 0x02, 0x10, 0x20, 0x7E, 0x33, 0x7E, 0x80, 0x44});
  // sector 5: literal 10 20, fill 33 up to 126, empty literal, fill 44 to 128
  a.insert(a.end(), {0xC4, 0x7E, 0x01, 0x02});  // sector 6: from 5, offsets 126-127 = 01 02
  // The whole packet is one byte: the block has no data, and the flag saves the number.
  a.insert(a.end(), {0xC6});                    // sector 7: as sector 6
  a.insert(a.end(), {0x42, 0x09, 1, 2, 3, 4});  // sector 8: 124 x 09, then 1 2 3 4
  // Sector 8 isn't sequential, so $45 $00 is read as its number; only the second $45 ends the
  // pass.
  a.insert(a.end(), {0x45, 0x00, 0x45});
  return a;
}

TEST(DcmCodec, ReadsEveryBlockTypeAsTheFormatDescribesIt) {
  const DcmDecoded got = DecodeDcm(HandMadeArchive());
  ASSERT_TRUE(got.ok) << got.error;
  const FlatDisk& d = got.disk;
  // The highest stored sector is 8; TakeDisk fills up to the 720 of single density.
  EXPECT_EQ(d.Sectors(), 720);
  EXPECT_EQ(d.Sector(1)[0], 0);
  EXPECT_EQ(d.Sector(1)[127], 127);
  const Bytes two(d.Sector(2), d.Sector(2) + 128);
  EXPECT_EQ(two[0], 0xCC);
  EXPECT_EQ(two[1], 0xBB);
  EXPECT_EQ(two[2], 0xAA);
  EXPECT_EQ(two[3], 3) << "above the offset: the previous sector's bytes";
  EXPECT_TRUE(std::all_of(d.Sector(3), d.Sector(3) + 128, [](uint8_t b) { return !b; }))
      << "a sector not stored is zeros";
  // Spelled out from what the runs mean: $33 throughout, but for two bytes at either end.
  Bytes five(128, 0x33);
  five[0] = 0x10;
  five[1] = 0x20;
  five[126] = five[127] = 0x44;
  EXPECT_EQ(Bytes(d.Sector(5), d.Sector(5) + 128), five);
  Bytes six = five;
  six[126] = 0x01;
  six[127] = 0x02;
  EXPECT_EQ(Bytes(d.Sector(6), d.Sector(6) + 128), six);
  EXPECT_EQ(Bytes(d.Sector(7), d.Sector(7) + 128), six);
  Bytes eight(128, 0x09);
  eight[124] = 1, eight[125] = 2, eight[126] = 3, eight[127] = 4;
  EXPECT_EQ(Bytes(d.Sector(8), d.Sector(8) + 128), eight);
}

TEST(DcmCodec, DoubleDensityBootSectorsKeepTheirFirstHalf) {
  // $A1 is the last-pass bit, double density and pass 1; the plain block after it carries all 256
  // bytes.
  Bytes a = {0xFA, 0xA1, 0x01, 0x00, 0x47};
  // i | 1 is never zero, so a zero at offset 128 shows that the byte was dropped, not that the
  // archive held a zero there.
  for (int i = 0; i < 256; ++i) a.push_back(static_cast<uint8_t>(i | 1));
  a.insert(a.end(), {0x45, 0x00, 0x45});
  const DcmDecoded got = DecodeDcm(a);
  ASSERT_TRUE(got.ok) << got.error;
  EXPECT_EQ(got.disk.SectorSize(), 256);
  EXPECT_EQ(got.disk.Sector(1)[127], 127);
  EXPECT_EQ(got.disk.Sector(1)[128], 0) << "the second half of a boot sector is not kept";
}

TEST(DcmCodec, ASplitArchiveIsReadFileByFile) {
  // $01 lacks the last-pass bit, so the decoder asks for more; the second file's $82 has it, with
  // pass number 2.
  Bytes first = {0xF9, 0x01, 0x01, 0x00, 0x47};
  first.insert(first.end(), 128, 0x5A);
  // The packet's number names sector 9, with which the next file's pass begins.
  first.insert(first.end(), {0x09, 0x00, 0x45});
  Bytes second = {0xF9, 0x82, 0x09, 0x00, 0x47};
  second.insert(second.end(), 128, 0xA5);
  second.insert(second.end(), {0x45, 0x00, 0x45});

  DcmDecoder decoder;
  EXPECT_EQ(decoder.Feed(first), DcmDecoder::State::kNeedMore);
  EXPECT_EQ(decoder.Feed(second), DcmDecoder::State::kDone) << decoder.Error();
  const FlatDisk disk = decoder.TakeDisk();
  EXPECT_EQ(disk.Sector(1)[0], 0x5A);
  EXPECT_EQ(disk.Sector(9)[0], 0xA5);

  // Bytes are left after the first pass, so Feed reads on in the same call instead of asking for
  // another file.
  Bytes joined = first;
  joined.insert(joined.end(), second.begin(), second.end());
  EXPECT_TRUE(DecodeDcm(joined).ok) << "the files joined in order read as one";
  const DcmDecoded alone = DecodeDcm(first);
  EXPECT_FALSE(alone.ok);
  EXPECT_EQ(alone.error, "the archive goes on in another file after pass 1");
  // Its header says pass 2, and a fresh decoder takes only pass 1.
  EXPECT_FALSE(DecodeDcm(second).ok) << "not the first file of the set";
}

TEST(DcmCodec, HostileArchivesAreRefusedWithTheirReason) {
  const Bytes plain128(128, 0x77);
  // `head` is passed by value, so the lambda extends its own copy.
  auto archive = [&](Bytes head, Bytes tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  // Each $C6 is a valid packet that moves one sector on, so it is the limit of 9999 that stops the
  // reading, with about half of these bytes left.
  Bytes never = {0xFA, 0x81, 0x01, 0x00, 0xC7};
  never.insert(never.end(), plain128.begin(), plain128.end());
  never.insert(never.end(), 20000, 0xC6);  // "same as before" on and on, past sector 9999
  // Sector 5 names 3 as the next one, which is in range but below the last sector stored.
  Bytes backwards = {0xFA, 0x81, 0x05, 0x00, 0x47};
  backwards.insert(backwards.end(), plain128.begin(), plain128.end());
  backwards.insert(backwards.end(), {0x03, 0x00, 0x47});
  backwards.insert(backwards.end(), plain128.begin(), plain128.end());
  backwards.insert(backwards.end(), {0x45, 0x00, 0x45});
  Bytes trailing = HandMadeArchive();
  trailing.push_back(0x00);
  // Clears the last-pass bit and leaves the rest alone, so the bytes stop where another pass is
  // due.
  Bytes notLast = HandMadeArchive();
  notLast[1] = 0x01;
  // Both passes are complete; only the density bits differ, single in $01 and double in $A2.
  Bytes densityChange = {0xFA, 0x01, 0x01, 0x00, 0x46, 0x02, 0x00, 0x45,
                         0xFA, 0xA2, 0x02, 0x00, 0x46, 0x45, 0x00, 0x45};
  struct Case {
    const char* name;
    Bytes bytes;
    std::string error;
  };
  // Numbers are low byte first: $10 $27 is 10000, and $11 $04 is 1041, one above what enhanced
  // density holds. Some cases stop right after a bad offset, as the decoder checks it before
  // reading data: $81 is 129, past a 128-byte sector, and $80 is the first offset outside 0 to
  // 127. In the run that goes back, the literal ends at 5 and the fill after it at 3.
  const Case cases[] = {
      {"empty", {}, "the archive is empty"},
      {"unknown type", {0xFA, 0x81, 0x01, 0x00, 0x50, 0x45}, "unknown block type $50 in sector 1"},
      {"sector 0", {0xFA, 0x81, 0x00, 0x00, 0x46, 0x45}, "sector number 0 is out of range"},
      {"sector 10000", {0xFA, 0x81, 0x10, 0x27, 0x46, 0x45}, "sector number 10000 is out of range"},
      {"enhanced 1041", {0xFA, 0xC1, 0x11, 0x04, 0x46, 0x45}, "sector number 1041 is out of range"},
      {"backwards", backwards, "sector 3 comes after sector 5"},
      {"never ends", never, "sector number 10000 is out of range"},
      {"cut in a sector", archive({0xFA, 0x81, 0x01, 0x00, 0x47}, Bytes(100, 1)),
       "the archive ends in sector 1"},
      {"cut in a pass", {0xFA, 0x81, 0x01, 0x00, 0xC6}, "the archive ends inside pass 1"},
      {"cut in a header", {0xFA}, "the archive ends inside a pass header"},
      {"run goes back", {0xFA, 0x81, 0x01, 0x00, 0x43, 0x05, 1, 2, 3, 4, 5, 0x03, 0x00},
       "a run ends outside the sector in sector 1"},
      {"run past the sector", {0xFA, 0x81, 0x01, 0x00, 0x43, 0x81},
       "a run ends outside the sector in sector 1"},
      {"beginning past", {0xFA, 0x81, 0x01, 0x00, 0x41, 0x80}, "a change of the beginning past the sector in sector 1"},
      {"end past", {0xFA, 0x81, 0x01, 0x00, 0x44, 0x80}, "a change of the end past the sector in sector 1"},
      {"density 3", {0xFA, 0xE1, 0x01, 0x00, 0x46, 0x45}, "unknown density in the pass header"},
      {"not pass 1", {0xFA, 0x82, 0x01, 0x00, 0x46, 0x45}, "the archive does not start with its first pass"},
      {"density change", densityChange, "the density changes in pass 2"},
      {"trailing", trailing, "bytes after the archive's last pass"},
      {"not last", notLast, "the archive ends after pass 1, which is not its last"},
  };
  for (const Case& c : cases) {
    const DcmDecoded got = DecodeDcm(c.bytes);
    EXPECT_FALSE(got.ok) << c.name;
    // The whole text is compared, so a message reworded in the decoder has to change here too.
    EXPECT_EQ(got.error, c.error) << c.name;
  }
}

TEST(DcmCodec, TellsAnArchiveByItsFirstBytes) {
  struct Case {
    Bytes bytes;
    bool dcm;
  };
  // $21 is double density without the last-pass bit, which plays no part in the answer. The
  // two-byte case starts like an archive but falls short of the five bytes needed.
  const Case cases[] = {
      {HandMadeArchive(), true},
      {{0xF9, 0x21, 0x01, 0x00, 0x47}, true},
      {{0x96, 0x02, 0x80, 0x16, 0x80}, false},  // ATR
      {{0xFA, 0xE1, 0x01, 0x00, 0x47}, false},  // density 3
      {{0xFA, 0x82, 0x01, 0x00, 0x47}, false},  // a later pass
      {{0xFA, 0x81}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(LooksLikeDcm(c.bytes), c.dcm);
}

TEST(DcmCodec, DisksNoArchiveCanHoldAreRefused) {
  struct Case {
    int sectorSize, sectors;
  };
  // One case for each bound: a sector size no density has, one sector fewer than 720 and one more
  // than 9999.
  for (const Case c : {Case{512, 720}, Case{128, 719}, Case{256, 10000}}) {
    std::string error;
    EXPECT_TRUE(EncodeDcm(FlatDisk(c.sectorSize, c.sectors), &error).empty());
    EXPECT_FALSE(error.empty()) << c.sectorSize << " x " << c.sectors;
  }
}

}  // namespace
}  // namespace veltor::test
