/*
 * Checks which DOS IdentifyDos finds in freshly formatted images, in images with a few bytes
 * changed, and in real disk images. Each case mounts its image in a MountedImage and passes the
 * resulting VolumeState to IdentifyDos, then compares the kind, the reason text or both. The
 * changed images come from Patched, whose callbacks use At to find a sector and PutEntry to write
 * a root directory entry. The offsets and expected numbers all rest on the 720-sector, 128-byte
 * fixture that Patched formats.
 */
#include "fs/dos2/volume_kind.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <functional>

#include "tests/support/mounted_image.h"

namespace veltor::test {
namespace {

TEST(IdentifyDosTest, FormattedVolumesOfEachKind) {
  struct Case {
    FixtureShape shape;
    DosKind kind;
  };
  // DOS 2.5 when formatted so; DOS 2.0S for 720 sectors of 128 bytes
  // without subdirectories; every other geometry is MyDOS's.
  auto expected = [](const FixtureShape& s) {
    // The format is tested before the geometry, as in the bids, where the 3 of DOS 2.5 beats the 2
    // of DOS 2.0S.
    if (s.format == VolumeFormat::kDos25) return DosKind::kDos25;
    return s.sectors <= 720 && s.sectorSize == 128 ? DosKind::kDos2 : DosKind::kMyDos;
  };
  std::vector<Case> cases;
  for (const auto& list : {StandardFixtures(), XfdFixtures(), FullBootFixtures()}) {
    for (const FixtureShape& s : list) cases.push_back({s, expected(s)});
  }
  for (const Case& c : cases) {
    MountedImage m;
    m.Open(c.shape);
    const DosIdentity id = IdentifyDos(m.vs);
    EXPECT_EQ(id.kind, c.kind) << c.shape.name << (c.shape.xfd ? " xfd" : "") << ": " << id.reason;
  }
}

// Bytes of a 720x128 image changed after formatting.
std::vector<uint8_t> Patched(const std::function<void(std::vector<uint8_t>&)>& patch) {
  // The first standard fixture must stay the 720x128 one: At computes offsets for it, and the
  // expected reasons quote its limit of 720 and its total of 707.
  std::vector<uint8_t> bytes = BuildFormattedImage(StandardFixtures()[0]);
  patch(bytes);
  return bytes;
}

// Byte offset of a sector within the image Patched builds; the fixed arguments do not suit an
// image with another sector size.
int64_t At(int sector) { return FixtureSectorOffset(16, 128, false, sector); }

// Writes a 16-byte entry over whatever the slot held. The name is 8 characters and a 3-character
// extension, padded with spaces and without a dot; it must supply 11 bytes, because memcpy copies
// that many whatever the string's length.
void PutEntry(std::vector<uint8_t>& b, int slot, uint8_t flags, uint16_t start, const char* name) {
  uint8_t* e = &b[static_cast<size_t>(At(361) + slot * 16)];
  e[0] = flags;
  // Sets the low byte of the sector count only; e[2] keeps its formatted value. A start sector of
  // 0 therefore does not count as an empty file until the caller clears this byte.
  e[1] = 1;
  e[3] = static_cast<uint8_t>(start & 0xFF);
  e[4] = static_cast<uint8_t>(start >> 8);
  std::memcpy(e + 5, name, 11);
}

// Where DOS 2.0S's bid ends and MyDOS's takes over on a 720x128 volume.
TEST(IdentifyDosTest, TheKindsBidsAtTheirLimits) {
  // The total 707 is $02C3 with its low byte first, so changing that byte to $C4 gives 708, one
  // above the DOS 2.0S limit. The subdirectory entry is well-formed but makes Dos2Bid return 0.
  // Both volumes then fall to MyDosBid's 1.
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    DosKind kind;
  } kCases[] = {
      {"as DOS 2.0S formats it", Patched([](auto&) {}), DosKind::kDos2},
      {"counting 708 sectors, as MyDOS does", Patched([](auto& b) { b[At(360) + 1] = 708 & 0xFF; }),
       DosKind::kMyDos},
      {"holding a subdirectory",
       Patched([](auto& b) { PutEntry(b, 0, 0x10, 400, "GAMES      "); }), DosKind::kMyDos},
  };
  for (const auto& c : kCases) {
    MountedImage m;
    m.Open(c.bytes);
    const DosIdentity id = IdentifyDos(m.vs);
    EXPECT_EQ(id.kind, c.kind) << c.what << ": " << id.reason;
    EXPECT_EQ(id.reason, "") << c.what;
  }
  EXPECT_STREQ(DosKindName(DosKind::kDos2), "DOS 2.0S");
  EXPECT_STREQ(DosKindName(DosKind::kDos25), "DOS 2.5");
  EXPECT_STREQ(DosKindName(DosKind::kMyDos), "MyDOS");
  // The table of bids has no row for kForeign, so the name comes from the fallback after the loop.
  EXPECT_STREQ(DosKindName(DosKind::kForeign), "foreign");
}

TEST(IdentifyDosTest, ForeignAndDamagedVolumes) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool foreign;
    const char* reason;
  };
  // The counters are patched through their high bytes while the low byte $C3 stays: a total of
  // $30C3 is 12483, and a free count of $10C3 is 4291. Both exceed the 720 sectors of the volume.
  // The checks run in a fixed order and the first failure supplies the reason.
  const Case cases[] = {
      {"empty sector 360 (a boot-only disk)",
       Patched([](auto& b) { std::fill_n(b.begin() + At(360), 128, 0); }), true,
       "the VTOC counts 0 sectors in all, not 3 to 720"},
      {"a total above the volume", Patched([](auto& b) { b[At(360) + 2] = 0x30; }), true,
       "the VTOC counts 12483 sectors in all, not 3 to 720"},
      {"more free than in all", Patched([](auto& b) { b[At(360) + 4] = 0x10; }), true,
       "the VTOC counts 4291 free sectors of 707"},
      {"a directory of garbage", Patched([](auto& b) {
         PutEntry(b, 0, 0x42, 400, "GOOD    COM");
         // Clearing bit 7 keeps the entry from being skipped as deleted, so it counts as used. Its
         // start sector and its name are both bad.
         PutEntry(b, 1, 0x99 & 0x7F, 9000, "\x01\x02garbage!!");
         // Start 12 and the name are valid, so the flags alone spoil this entry. That makes 2
         // malformed of 3, and 2 * 2 > 3 rejects the volume.
         PutEntry(b, 2, 0x0B, 12, "ALSO    BAD");
       }),
       true, "2 of 3 used root directory entries are not DOS entries"},
      {"a VTOC type no DOS writes", Patched([](auto& b) { b[At(360)] = 0; }), true,
       "the VTOC type is $00"},
      {"a DOS 2.5 file above sector 720 ($03) and a damaged one", Patched([](auto& b) {
         PutEntry(b, 0, 0x03, 400, "UPPER   DAT");
         // Start 9000 lies beyond the volume. One bad entry of two is exactly half, and 1 * 2 > 2
         // is false, so the volume is still accepted.
         PutEntry(b, 1, 0x42, 9000, "FAR     COM");
       }),
       false, ""},
      {"one bad entry among good ones and an empty file", Patched([](auto& b) {
         PutEntry(b, 0, 0x42, 400, "GOOD    COM");
         PutEntry(b, 3, 0x42, 0, "EMPTY   DAT");
         // Clears the count of 1 that PutEntry stored, since an empty file needs both start and
         // count at 0.
         b[static_cast<size_t>(At(361) + 3 * 16 + 1)] = 0;
         // Slots 1 and 2 must be filled for slot 3 to be seen, because the scan stops at the first
         // never-used entry.
         PutEntry(b, 1, 0x42, 9000, "FAR     COM");
         PutEntry(b, 2, 0x42, 410, "ALSO    COM");
       }),
       false, ""},
  };
  for (const Case& c : cases) {
    MountedImage m;
    m.ui.lenient = true;
    m.Open(c.bytes);
    const DosIdentity id = IdentifyDos(m.vs);
    EXPECT_EQ(id.kind == DosKind::kForeign, c.foreign) << c.what << ": " << id.reason;
    EXPECT_EQ(id.reason, c.reason) << c.what;
  }
  EXPECT_EQ(ForeignVolumeText({DosKind::kForeign, "why"}),
            "not an Atari DOS 2, DOS 2.5 or MyDOS volume: why");
}

TEST(IdentifyDosTest, RealDisks) {
  struct Case {
    const char* file;
    DosKind kind;
  };
  const Case cases[] = {
      {"dos_sd_test1.atr", DosKind::kDos2},
      {"dos_ed_test2.atr", DosKind::kDos25},
      {"dos_dd_test1.atr", DosKind::kMyDos},
      {"realdos/MYDOS453.ATR", DosKind::kMyDos},  // single density, VTOC total 708
  };
  for (const Case& c : cases) {
    const std::string path = std::string(VELTOR_SHARED_FIXTURES) + "/" + c.file;
    struct stat st {};
    // GTEST_SKIP returns from the whole test, so the first missing file also leaves the later
    // cases unrun.
    if (::stat(path.c_str(), &st) != 0) GTEST_SKIP() << "shared fixtures not found";
    MountedImage m;
    m.ui.lenient = true;
    m.Open(ReadHostFile(path), "copy.atr");
    EXPECT_EQ(IdentifyDos(m.vs).kind, c.kind) << c.file;
  }
}

}  // namespace
}  // namespace veltor::test
