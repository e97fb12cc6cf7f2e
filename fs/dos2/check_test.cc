// The consistency check against volumes damaged in one way each, and the
// repair of the allocation map.
#include "fs/dos2/check.h"

#include <gtest/gtest.h>

#include <functional>

#include "fs/dos2/format.h"
#include "fs/dos2/sector_map.h"
#include "tests/support/mounted_disk.h"
#include "fs/dos2/directory.h"
#include "fs/dos2/listing.h"
#include "fs/dos2/export.h"
#include "fs/dos2/import.h"
#include "fs/dos2/delete.h"
#include "fs/dos2/subdir.h"
#include "fs/dos2/bitmap.h"
#include "fs/dos2/entry.h"

namespace veltor::test {
namespace {

using Lines = std::vector<std::string>;

VolumeLayout Layout(const char* format, int sectors = 0) {
  std::string error;
  return *LayoutForFormat(format, sectors, kKindAtr, &error);
}

// A.DAT (slot 0) in sectors 10-12 and B.DAT (slot 1) in 20-21; on a volume
// with 16-bit links in 2000-2002 and 3000-3001 instead.
struct Sample {
  MountedDisk d;
  int a = 10, b = 20;
  bool links16 = false;

  explicit Sample(const VolumeLayout& layout) {
    d.ui.lenient = true;  // exports of damaged files ask; any answer will do
    d.Open(BuildBlankImage(layout));
    links16 = d.vs().layout.LinksWide();
    if (links16) a = 2000, b = 3000;
    d.PutFile(0, "A       DAT", {a, a + 1, a + 2}, 100, 'a', links16);
    d.PutFile(1, "B       DAT", {b, b + 1}, 50, 'b', links16);
  }
  void Save() {
    SaveVolumeOrEnd(d.vs());
    d.Remount();
  }
  std::vector<std::optional<std::vector<uint8_t>>> Contents() {
    ListDirectory(d.disk);
    std::vector<std::optional<std::vector<uint8_t>>> out;
    for (const ListedEntry& row : d.disk.listing.entries) {
      if (row.slot >= 0) out.push_back(ReadEntryBytes(d.disk, row.slot));
    }
    return out;
  }
};

TEST(CheckVolume, ReportsEachDamageAndRepairsTheMap) {
  const struct {
    const char* name;
    const char* format;
    int sectors;
    std::function<void(Sample&)> damage;
    Lines chain, map;
    bool repairable = true;
  } kCases[] = {
      {"clean sd", "sd", 0, [](Sample&) {}, {}, {}},
      {"clean big", "big", 4000, [](Sample&) {}, {}, {}},
      {"loop", "sd", 0,
       [](Sample& s) { s.d.PutDataSector(12, {1}, 10, 0); },
       {"A.DAT: sector chain loops: sector 12 links back to 10"}, {}},
      {"leaves the volume", "sd", 0,
       [](Sample& s) { s.d.PutDataSector(11, {1}, 900, 0); },
       {"A.DAT: sector chain leaves the volume: sector 11 links to 900"},
       {"sector 12 marked used, but nothing owns it"}},
      {"starts outside", "big", 4000,
       [](Sample& s) {
         s.d.PutEntry(1, kFlagNewFileBig, 2, 4001, "B       DAT");
         s.Save();
       },
       {"B.DAT: sector chain leaves the volume: the entry starts at 4001"},
       {"sectors 3000-3001 marked used, but nothing owns them"}},
      {"foreign file number", "sd", 0,
       [](Sample& s) { s.d.PutDataSector(11, {1}, 12, 5); },
       {"A.DAT: 1 sector carries another file number (first: sector 11 has 5, the entry is "
        "number 0)"},
       {}},
      {"sector count", "sd", 0,
       [](Sample& s) {
         s.d.PutEntry(0, kFlagNewFile, 5, 10, "A       DAT");
         s.Save();
       },
       {"A.DAT: the entry says 5 sectors, the chain has 3"}, {}},
      {"shared sector", "big", 4000,
       [](Sample& s) {
         s.d.PutDataSector(3001, {1}, 2002, 0, true);
         s.d.PutEntry(1, kFlagNewFileBig, 3, 3000, "B       DAT");
         s.Save();
       },
       {"B.DAT shares 1 sector with A.DAT (first: 2002)"}, {}},
      {"in use but free", "sd", 0,
       [](Sample& s) {
         MarkSector(s.d.vs(), 11, true);
         s.Save();
       },
       {}, {"A.DAT: sector 11 in use but marked free"}},
      {"used but not owned", "dd", 0,
       [](Sample& s) {
         for (int sector : {30, 31, 32}) MarkSector(s.d.vs(), sector, false);
         s.Save();
       },
       {}, {"sectors 30-32 marked used, but nothing owns them"}},
      {"free counter", "sd", 0,
       [](Sample& s) {
         s.d.vs().freeLower = 690;
         s.Save();
       },
       {}, {"the VTOC counts 690 free sectors, the bitmap has 702"}},
      {"DOS 2.5 upper counter", "ed", 0,
       [](Sample& s) {
         s.d.vs().freeUpper = 300;
         s.Save();
       },
       {}, {"sector 1024 counts 300 free sectors above 720, the bitmap has 303"}},
      {"directory loop", "sd", 0,
       [](Sample& s) {
         s.d.PutEntry(2, kFlagSubdir, 8, kRootDirSector, "LOOP       ");
         s.Save();
       },
       {"LOOP: directory is the same as the root directory (sector 361)"}, {}},
      {"directory outside", "sd", 0,
       [](Sample& s) {
         s.d.PutEntry(2, kFlagSubdir, 8, 716, "FAR        ");
         s.Save();
       },
       {"FAR: directory lies outside the volume (sectors 716-723)"}, {}},
      // MyDOS would link new files with 10 bits and miss the second bitmap page.
      {"VTOC type of a large volume", "big", 4000,
       [](Sample& s) {
         s.d.vs().vtocBuffer[kVtocType] = 2;
         s.Save();
       },
       {}, {"the VTOC type is $02, below the $04 that MyDOS needs on 4000 sectors"}},
      {"DOS 2.5 bits in sector 360", "ed", 0,
       [](Sample& s) {
         std::vector<uint8_t> main = s.d.ReadRaw(kMainVtocSector);
         std::fill(main.begin() + 100, main.end(), 0xFF);
         WriteSector(s.d.vs(), main.data(), kMainVtocSector, 0, false);
       },
       {},
       {"sector 360 maps sectors 720-943 as well (bytes 100-127 aren't zero): MyDOS would hand "
        "out a second time what DOS 2.5 marks in sector 1024"}},
      {"system sectors marked free", "sd", 0,
       [](Sample& s) {
         for (int sector : {1, 2, 360, 361, 368}) MarkSector(s.d.vs(), sector, true);
         s.Save();
       },
       {},
       {"system sector 1 is marked free", "system sector 2 is marked free",
        "system sector 360 is marked free", "system sector 361 is marked free",
        "system sector 368 is marked free"}},
      {"a further VTOC sector marked free", "big", 4000,
       [](Sample& s) {
         MarkSector(s.d.vs(), 359, true);
         s.Save();
       },
       {}, {"system sector 359 is marked free"}},
      // Slot 2 ends the directory; slot 3 behind it would be listed again
      // by the next import into slot 2. Its sectors stay used.
      {"an entry behind the directory's end", "sd", 0,
       [](Sample& s) {
         s.d.PutFile(3, "C       DAT", {30}, 10, 'c');
         s.d.PutEntry(4, kFlagDeleted, 0, 0, "D       DAT");
         s.Save();
       },
       {"the root directory: 1 entry after the directory's end (slot 2) would come back to "
        "life at the next import into slot 2"},
       {"sector 30 marked used, but nothing owns it"}},
      // Saving the VTOC would change this file: no repair may write.
      {"file in a VTOC sector", "big", 4000,
       [](Sample& s) {
         s.d.PutEntry(1, kFlagNewFileBig, 1, 359, "B       DAT");
         s.Save();
       },
       // The VTOC's own bytes read as a link.
       {"B.DAT: sector chain leaves the volume: sector 359 links to 65408",
        "B.DAT shares 1 sector with the VTOC (first: 359)"},
       {"sectors 3000-3001 marked used, but nothing owns them"}, false},
  };
  for (const auto& c : kCases) {
    Sample s(Layout(c.format, c.sectors));
    c.damage(s);
    s.d.Remount();
    const auto before = s.Contents();
    const VolumeCheck check = CheckVolume(s.d.vs());
    EXPECT_EQ(check.chainProblems, c.chain) << c.name;
    EXPECT_EQ(check.mapProblems, c.map) << c.name;
    EXPECT_EQ(check.files, 2) << c.name;
    EXPECT_EQ(check.vtocShared, !c.repairable) << c.name;
    if (!c.repairable) continue;

    // The repair: the map follows the chains; entries and data stay.
    RebuildAllocationMap(s.d.vs(), check);
    SaveVolumeOrEnd(s.d.vs());
    s.d.Remount();
    const VolumeCheck after = CheckVolume(s.d.vs());
    EXPECT_EQ(after.chainProblems, c.chain) << c.name;
    if (c.chain.empty()) {
      EXPECT_TRUE(after.Clean()) << c.name << ": " << ::testing::PrintToString(after.mapProblems);
    } else {
      // While a chain is damaged nothing is freed: the lost rest of a file
      // may be what "nothing owns".
      EXPECT_EQ(after.mapProblems, c.map) << c.name;
    }
    EXPECT_EQ(s.Contents(), before) << c.name;
  }
}

TEST(CheckVolume, WalksSubdirectoriesWithTheirPaths) {
  Sample s(Layout("dd"));
  s.d.ui.makeDirAnswers.push_back({DialogResult::kOk, "GAMES", ""});
  MakeDirectory(s.d.disk);
  ListDirectory(s.d.disk);
  EnterDirectory(s.d.disk, s.d.disk.listing.entries.back().slot);
  ImportHostFile(s.d.disk, s.d.HostFile("pac.com", Ramp(1000)));
  const DirEntry pac = ReadDirEntry(s.d.vs(), 0);
  s.d.PutEntry(0, pac.flags, static_cast<uint16_t>(pac.sectorCount + 1), pac.startSector,
               pac.atariName);
  SaveVolumeOrEnd(s.d.vs());
  LeaveDirectory(s.d.disk);

  const VolumeCheck check = CheckVolume(s.d.vs());
  EXPECT_EQ(check.chainProblems,
            Lines{"GAMES/PAC.COM: the entry says 5 sectors, the chain has 4"});
  EXPECT_TRUE(check.mapProblems.empty()) << ::testing::PrintToString(check.mapProblems);
  EXPECT_EQ(check.files, 3);
  EXPECT_EQ(check.directories, 1);
  // The check leaves the mounted directory as it was.
  EXPECT_EQ(s.d.vs().currentDir, kRootDirSector);
}

// DOS 2.0S keeps sector 720 out (707 sectors, its bit clear), MyDOS hands it
// out (708, bit set): the check and its repair take the bit as it is, as the
// allocator does.
TEST(CheckVolume, Sector720FollowsItsBit) {
  for (const int last : {0, 720}) {
    const bool mydos = last == 720;
    const int total = mydos ? 708 : 707;
    const std::string row = mydos ? "MyDOS" : "DOS 2.0S";
    FixtureShape shape = StandardFixtures()[0];
    shape.lastUsable = last;
    MountedDisk d;
    d.Open(shape);
    ASSERT_EQ(d.vs().totalSectors, total) << row;
    ASSERT_EQ(SectorIsFree(d.vs(), 720), mydos) << row;
    EXPECT_TRUE(CheckVolume(d.vs()).Clean()) << row;

    // A file over the whole disk takes sector 720 only where it is free.
    EXPECT_EQ(ImportHostFile(d.disk, d.HostFile("all", Ramp(total * 125))), Result::kDone) << row;
    EXPECT_EQ(ReadDirEntry(d.vs(), 0).sectorCount, total) << row;
    EXPECT_FALSE(SectorIsFree(d.vs(), 720)) << row;
    EXPECT_TRUE(CheckVolume(d.vs()).Clean()) << row;
    EXPECT_EQ(DeleteEntry(d.disk, 0), Result::kDone) << row;
    EXPECT_EQ(SectorIsFree(d.vs(), 720), mydos) << row;
    EXPECT_TRUE(CheckVolume(d.vs()).Clean()) << row;

    // A wrong counter: the repair counts sector 720 by its bit and leaves the bit alone.
    d.vs().freeLower = 5;
    SaveVolumeOrEnd(d.vs());
    d.Remount();
    const VolumeCheck check = CheckVolume(d.vs());
    EXPECT_EQ(check.mapProblems, Lines{"the VTOC counts 5 free sectors, the bitmap has " +
                                       std::to_string(total)})
        << row;
    RebuildAllocationMap(d.vs(), check);
    EXPECT_EQ(d.vs().freeLower, total) << row;
    EXPECT_EQ(SectorIsFree(d.vs(), 720), mydos) << row;
    EXPECT_TRUE(CheckVolume(d.vs()).Clean()) << row;
  }
}

const char* const kDos25Sector720Free =
    "sector 720 is marked free, but sector 1024 counts only the sectors above it: DOS 2.5 "
    "would hand it out and that count would wrap";

// Sector 1024 as it is on the image: bit 720 and whether its counter equals
// the free bits of sectors 720-1023 it covers.
struct SecondaryVtoc {
  bool free720 = false;
  int counter = 0, freeBits = 0;
};
SecondaryVtoc ReadSecondaryVtoc(MountedDisk& d) {
  uint8_t raw[128];
  EXPECT_EQ(ReadSector(d.vs(), raw, kDos25VtocSector, 128, true), 128);
  SecondaryVtoc v{(raw[84] & 0x80) != 0, Get16(raw + 122), 0};
  for (int i = 84; i < 122; ++i) v.freeBits += __builtin_popcount(raw[i]);
  return v;
}

// DOS 2.5 formats sector 720 used and counts sectors 721-1023 in sector 1024;
// it hands out any sector whose bit is set. A set bit 720 is named, and the
// repair clears it, so the counter equals the free bits it covers.
TEST(CheckVolume, Dos25Sector720GoesBackToUsed) {
  const struct {
    const char* name;
    int counter;  // sector 1024's counter once bit 720 is set
    bool loop;    // a damaged chain besides
    Lines chain, map;
  } kCases[] = {
      {"counter leaves it out", 303, false, {}, {kDos25Sector720Free}},
      {"counter counts it", 304, false, {},
       {kDos25Sector720Free, "sector 1024 counts 304 free sectors above 720, the bitmap has 303"}},
      // Marking a sector used frees nothing: done beside damaged chains too.
      {"beside a loop", 303, true, {"A.DAT: sector chain loops: sector 12 links back to 10"},
       {kDos25Sector720Free}},
  };
  for (const auto& c : kCases) {
    Sample s(Layout("ed"));
    if (c.loop) s.d.PutDataSector(12, {1}, 10, 0);
    s.d.vs().vtocBuffer[BitmapByteIndex(720)] |= BitmapMask(720);
    s.d.vs().freeUpper = static_cast<uint16_t>(c.counter);
    s.Save();
    ASSERT_TRUE(ReadSecondaryVtoc(s.d).free720) << c.name;
    EXPECT_EQ(FindFreeSector(s.d.vs(), 720), 721) << c.name << ": never handed out";
    const VolumeCheck check = CheckVolume(s.d.vs());
    EXPECT_EQ(check.chainProblems, c.chain) << c.name;
    EXPECT_EQ(check.mapProblems, c.map) << c.name;

    RebuildAllocationMap(s.d.vs(), check);
    s.Save();
    const SecondaryVtoc after = ReadSecondaryVtoc(s.d);
    EXPECT_FALSE(after.free720) << c.name;
    EXPECT_EQ(after.counter, 303) << c.name;
    EXPECT_EQ(after.counter, after.freeBits) << c.name;
    const VolumeCheck again = CheckVolume(s.d.vs());
    EXPECT_EQ(again.chainProblems, c.chain) << c.name;
    EXPECT_TRUE(again.mapProblems.empty()) << c.name << ": "
                                           << ::testing::PrintToString(again.mapProblems);
  }
}

// MyDOS takes the VTOC sectors of a large 128-byte volume in pairs: the
// sector after those the mount reads belongs to the VTOC as well.
TEST(CheckVolume, VtocPairsOf128ByteVolumes) {
  const struct {
    int sectors, read, area;
  } kCases[] = {{2880, 3, 4}, {65535, 65, 66}, {8000, 8, 8}};
  for (const auto& c : kCases) {
    const std::string row = std::to_string(c.sectors) + "x128";
    FixtureShape shape{row, c.sectors, 128};
    shape.vtocType = MyDosVtocType(c.sectors);
    MountedDisk d;
    d.Open(shape);
    ASSERT_EQ(d.vs().vtocSectorCount, c.read) << row;
    EXPECT_EQ(VtocAreaCount(d.vs()), c.area) << row;
    const int lowest = kMainVtocSector - c.area + 1;
    EXPECT_FALSE(SectorIsFree(d.vs(), lowest)) << row;
    EXPECT_TRUE(SectorIsFree(d.vs(), lowest - 1)) << row;
    EXPECT_TRUE(CheckVolume(d.vs()).Clean()) << row;
    if (c.area == c.read) continue;

    // Marked free, the extra sector is still never handed out, and the
    // repair gives it back to the VTOC.
    MarkSector(d.vs(), lowest, true);
    EXPECT_EQ(FindFreeSector(d.vs(), lowest), kRootDirSector + kDirSectorCount) << row;
    SaveVolumeOrEnd(d.vs());
    d.Remount();
    const VolumeCheck check = CheckVolume(d.vs());
    EXPECT_EQ(check.mapProblems,
              Lines{"system sector " + std::to_string(lowest) + " is marked free"})
        << row;
    RebuildAllocationMap(d.vs(), check);
    EXPECT_FALSE(SectorIsFree(d.vs(), lowest)) << row;
    EXPECT_TRUE(CheckVolume(d.vs()).Clean()) << row;
  }
}

// Another file system's disk, or a boot-only game, in one line; sound
// volumes with a damaged entry are still checked.
TEST(CheckVolume, TellsOtherFileSystemsApart) {
  const struct {
    const char* name;
    std::function<void(MountedDisk&)> change;
    const char* foreign;
  } kCases[] = {
      {"sound", [](MountedDisk&) {}, ""},
      {"zero VTOC",
       [](MountedDisk& d) {
         const std::vector<uint8_t> zero(128, 0);
         WriteSector(d.vs(), zero.data(), kMainVtocSector, 0, false);
       },
       "the VTOC counts 0 sectors in all, not 3 to 720"},
      {"VTOC type", [](MountedDisk& d) { d.vs().vtocBuffer[kVtocType] = 0x9A; SaveVolumeOrEnd(d.vs()); },
       "the VTOC type is $9A"},
      {"free counter", [](MountedDisk& d) { d.vs().freeLower = 4000; SaveVolumeOrEnd(d.vs()); },
       "the VTOC counts 4000 free sectors of 707"},
      {"garbage directory",
       [](MountedDisk& d) {
         // Flags with a bit no DOS of the family sets, in 16 entries.
         const std::vector<uint8_t> code(128, 0x7B);
         for (int s = kRootDirSector; s < kRootDirSector + 2; ++s) {
           WriteSector(d.vs(), code.data(), s, 0, false);
         }
       },
       "16 of 16 used root directory entries are not DOS entries"},
      {"one bad entry among sound ones",
       [](MountedDisk& d) {
         d.PutEntry(2, kFlagNewFile, 1, 30, std::string("\x01\xFF", 2) + "BAD     D");
         SaveVolumeOrEnd(d.vs());
       },
       ""},
  };
  for (const auto& c : kCases) {
    MountedDisk d;
    d.ui.lenient = true;
    d.Open(StandardFixtures()[0]);
    d.PutFile(0, "A       DAT", {10, 11}, 10);
    d.PutFile(1, "B       DAT", {12}, 10);
    c.change(d);
    d.Remount();
    const VolumeCheck check = CheckVolume(d.vs());
    EXPECT_EQ(check.foreign, c.foreign) << c.name;
    if (*c.foreign) {
      EXPECT_FALSE(check.Clean()) << c.name;
      EXPECT_TRUE(check.chainProblems.empty() && check.mapProblems.empty()) << c.name;
      // No repair of another system's bytes.
      const auto vtoc = d.vs().vtocBuffer;
      const uint16_t lower = d.vs().freeLower;
      RebuildAllocationMap(d.vs(), check);
      EXPECT_EQ(d.vs().vtocBuffer, vtoc) << c.name;
      EXPECT_EQ(d.vs().freeLower, lower) << c.name;
    }
  }
}

// Entries that share one chain are each reported as if walked alone.
TEST(CheckVolume, EntriesOnOneChainAreEachReported) {
  for (const char* format : {"sd", "big"}) {
    Sample s(Layout(format, std::string(format) == "big" ? 4000 : 0));
    const uint16_t flags = s.links16 ? kFlagNewFileBig : kFlagNewFile;
    s.d.PutEntry(2, static_cast<uint8_t>(flags), 3, static_cast<uint16_t>(s.a), "C       DAT");
    s.d.PutEntry(3, static_cast<uint8_t>(flags), 2, static_cast<uint16_t>(s.a), "D       DAT");
    // E starts inside B's chain, at its second sector.
    s.d.PutEntry(4, static_cast<uint8_t>(flags), 1, static_cast<uint16_t>(s.b + 1), "E       DAT");
    s.Save();
    const VolumeCheck check = CheckVolume(s.d.vs());
    const std::string a = std::to_string(s.a), b1 = std::to_string(s.b + 1);
    Lines want;
    if (!s.links16) {
      want = {"C.DAT: 3 sectors carry another file number (first: sector " + a +
                  " has 0, the entry is number 2)",
              "D.DAT: the entry says 2 sectors, the chain has 3",
              "D.DAT: 3 sectors carry another file number (first: sector " + a +
                  " has 0, the entry is number 3)",
              "E.DAT: 1 sector carries another file number (first: sector " + b1 +
                  " has 1, the entry is number 4)"};
    } else {
      want = {"D.DAT: the entry says 2 sectors, the chain has 3"};
    }
    for (const std::string& line :
         {"C.DAT shares 3 sectors with A.DAT (first: " + a + ")",
          "D.DAT shares 3 sectors with A.DAT (first: " + a + ")",
          "E.DAT shares 1 sector with B.DAT (first: " + b1 + ")"}) {
      want.push_back(line);
    }
    EXPECT_EQ(check.chainProblems, want) << format;
    EXPECT_EQ(check.files, 5) << format;
  }
}

// Entries that start inside chains other entries walked, or join them:
// A 10-14; B starts at 12; C 20-21 goes on into 12; D starts at 21. E is
// 30 then the loop 31-33; F starts at 32 and G at 31, inside the loop.
// Each is reported as if walked alone.
TEST(CheckVolume, EntriesThatEnterAChainInTheMiddle) {
  for (const char* format : {"sd", "big"}) {
    MountedDisk d;
    d.Open(BuildBlankImage(Layout(format, std::string(format) == "big" ? 4000 : 0)));
    const VolumeCheck blank = CheckVolume(d.vs());
    const bool links16 = d.vs().layout.LinksWide();
    const uint8_t flags = links16 ? kFlagNewFileBig : kFlagNewFile;
    // sector, next, DOS 2 file number
    for (const auto& [sector, next, number] :
         std::vector<std::array<int, 3>>{{10, 11, 0}, {11, 12, 0}, {12, 13, 0}, {13, 14, 0},
                                         {14, 0, 0},   {20, 21, 2}, {21, 12, 3}, {30, 31, 5},
                                         {31, 32, 9},  {32, 33, 5}, {33, 31, 5}}) {
      d.PutDataSector(sector, {'x'}, static_cast<uint16_t>(next), number, links16);
    }
    const std::vector<std::pair<uint16_t, uint16_t>> entries = {
        {5, 10}, {3, 12}, {5, 20}, {2, 21}, {4, 30}, {3, 32}, {3, 31}};
    for (size_t slot = 0; slot < entries.size(); ++slot) {
      d.PutEntry(static_cast<int>(slot), flags, entries[slot].first, entries[slot].second,
                 std::string(1, static_cast<char>('A' + slot)) + "       DAT");
    }
    SaveVolumeOrEnd(d.vs());
    d.Remount();
    const VolumeCheck check = CheckVolume(d.vs());
    Lines want = {"D.DAT: the entry says 2 sectors, the chain has 4",
                  "E.DAT: sector chain loops: sector 33 links back to 31",
                  "F.DAT: sector chain loops: sector 31 links back to 32",
                  "G.DAT: sector chain loops: sector 33 links back to 31"};
    if (!links16) {
      want = {"B.DAT: 3 sectors carry another file number (first: sector 12 has 0, the entry is number 1)",
              "C.DAT: 4 sectors carry another file number (first: sector 21 has 3, the entry is number 2)",
              want[0],
              "D.DAT: 3 sectors carry another file number (first: sector 12 has 0, the entry is number 3)",
              want[1],
              "E.DAT: 4 sectors carry another file number (first: sector 30 has 5, the entry is number 4)",
              want[2],
              // 31 comes last in F's walk, after going round from 32.
              "F.DAT: 1 sector carries another file number (first: sector 31 has 9, the entry is number 5)",
              want[3],
              "G.DAT: 3 sectors carry another file number (first: sector 31 has 9, the entry is number 6)"};
    }
    for (const char* line : {"B.DAT shares 3 sectors with A.DAT (first: 12)",
                             "C.DAT shares 3 sectors with A.DAT (first: 12)",
                             "D.DAT shares 3 sectors with A.DAT (first: 12)",
                             "D.DAT shares 1 sector with C.DAT (first: 21)",
                             "F.DAT shares 3 sectors with E.DAT (first: 32)",
                             "G.DAT shares 3 sectors with E.DAT (first: 31)"}) {
      want.push_back(line);
    }
    EXPECT_EQ(check.chainProblems, want) << format;
    EXPECT_EQ(check.files, 7) << format;
    // Each of the 11 sectors once, whichever walk read it.
    EXPECT_EQ(check.ownedCount, blank.ownedCount + 11) << format;
    for (const int s : {10, 14, 20, 21, 30, 33}) EXPECT_TRUE(check.owned[static_cast<size_t>(s)]);
    EXPECT_FALSE(check.owned[15]);
  }
}

// MyDOS picks the link form per entry: a walk in one form that reads
// sectors another form's walk owns, and a later walk that comes to them,
// are reported as if each were walked alone. A (16-bit links) is 10-14;
// B and C (DOS 2 links) start at 12 and 13; D (16-bit) is 20, then 13.
TEST(CheckVolume, WalksInBothLinkFormsOverOneChain) {
  MountedDisk d;
  d.Open(BuildBlankImage(Layout("big", 4000)));
  for (const auto& [sector, next] : std::vector<std::pair<int, int>>{
           {10, 11}, {11, 12}, {12, 13}, {13, 14}, {14, 0}, {20, 13}}) {
    d.PutDataSector(sector, {'x'}, static_cast<uint16_t>(next), 0, true);
  }
  d.PutEntry(0, kFlagNewFileBig, 5, 10, "A       DAT");
  d.PutEntry(1, kFlagNewFile, 3, 12, "B       DAT");
  d.PutEntry(2, kFlagNewFile, 2, 13, "C       DAT");
  d.PutEntry(3, kFlagNewFileBig, 3, 20, "D       DAT");
  SaveVolumeOrEnd(d.vs());
  d.Remount();
  const VolumeCheck check = CheckVolume(d.vs());
  EXPECT_EQ(check.chainProblems,
            (Lines{"B.DAT: 3 sectors carry another file number (first: sector 12 has 0, the entry is number 1)",
                   "C.DAT: 2 sectors carry another file number (first: sector 13 has 0, the entry is number 2)",
                   "B.DAT shares 3 sectors with A.DAT (first: 12)",
                   "C.DAT shares 2 sectors with A.DAT (first: 13)",
                   "D.DAT shares 2 sectors with A.DAT (first: 13)"}));
  SectorMap map;
  (void)CheckVolume(d.vs(), map, {});
  for (const int s : {12, 13, 14}) EXPECT_EQ(map.use[static_cast<size_t>(s)], SectorUse::kShared) << s;
  EXPECT_EQ(map.use[20], SectorUse::kFile);
}

TEST(CheckVolume, AReadFailureStopsTheCheck) {
  Faults faults;
  MountedDisk d;
  d.Open(BuildBlankImage(Layout("sd")));
  d.PutFile(0, "A       DAT", {10, 11}, 10);
  faults.failReadFrom = d.Offset(11);
  faults.failReadTo = faults.failReadFrom + 1;
  InjectFaults(d.ui, d.path, faults);
  d.OpenPath(d.path);
  const VolumeCheck check = CheckVolume(d.vs());
  EXPECT_TRUE(check.readFailed);
  EXPECT_EQ(check.chainProblems, Lines{"sector 11 can't be read; the check stopped there"});
  EXPECT_TRUE(check.mapProblems.empty());
}

}  // namespace
}  // namespace veltor::test
