/*
 * Imports host files into freshly built disk images and compares the result, the boxes shown, the
 * entry, the sector links and the raw bytes. Answers are queued with Then before the import runs,
 * since it asks its questions on the way. The links are walked here independently while the
 * contents come back through the export, so an error common to import and export can still show. A
 * remount makes a check see what was saved instead of what is in memory. The Replace group also
 * logs sector writes, because their order decides what an interrupted run leaves.
 */
#include <gtest/gtest.h>

#include "fs/dos2/check.h"
#include "fs/dos2/directory.h"
#include "fs/dos2/entry.h"
#include "fs/dos2/export.h"
#include "fs/dos2/import.h"
#include "fs/dos2/listing.h"
#include "fs/dos2/names.h"
#include "fs/dos2/bitmap.h"
#include "tests/support/faulty_file.h"
#include "tests/support/mounted_disk.h"
#include "view/file_list.h"

namespace veltor::test {
namespace {

// The three link bytes that end a stored sector, undecoded, so that a check can look at the file
// number and the next sector's high bits separately.
struct RawSector {
  int sector;
  int high, low, count;
};

// The chain as stored, read independently of the export code.
std::vector<RawSector> Chain(MountedDisk& d, int slot) {
  const DirEntry e = ReadDirEntry(d.vs(), slot);
  // The entry's own flag picks the link form, as one volume's rules need not be those the file was
  // written under.
  const bool links16 = (e.flags & kFlagLinks16) != 0;
  std::vector<RawSector> out;
  int s = e.startSector;
  // A 16-bit link can name at most 65535 sectors, so a chain that reaches 70000 must loop; the
  // bound ends the walk instead of hanging.
  while (s != 0 && out.size() < 70000) {
    const auto b = d.ReadRaw(s);
    const int ss = static_cast<int>(b.size());
    out.push_back({s, b[ss - 3], b[ss - 2], b[ss - 1]});
    // With high 9 and low 0, the 10-bit form gives (9 & 3) << 8 = 256 and leaves the file number 2
    // in the upper six bits. The 16-bit form has no file number: high 1 and low 0 give 256.
    s = links16 ? (b[ss - 3] << 8 | b[ss - 2]) : ((b[ss - 3] & 3) << 8 | b[ss - 2]);
  }
  return out;
}

// Both ends are included. The sectors get no owner, and the marks are made in memory, so they
// reach the image with the next save.
void UseSectors(MountedDisk& d, int from, int to) {
  for (int s = from; s <= to; ++s) MarkSector(d.vs(), s, false);
}

// Every free sector but `keep` becomes used.
void FillDiskBut(MountedDisk& d, int keep) {
  // The lowest `keep` free sectors survive: with 4 to 6 in use and `keep` 2, sectors 7 and 8 stay
  // free. The search goes on from s + 1, or a kept sector would be found again and again.
  for (int s = FindFreeSector(d.vs(), 4), kept = 0; s >= 0; s = FindFreeSector(d.vs(), s + 1)) {
    if (kept++ < keep) continue;
    MarkSector(d.vs(), s, false);
  }
}


// GoogleTest builds a new fixture object for every test, so `m` starts unmounted each time. Cases
// that loop over several volumes make a MountedDisk of their own per row, which keeps one row's
// sectors and boxes out of the next.
class ImportTest : public ::testing::Test {
 protected:
  // Called by the tests themselves and not from SetUp, since some mount hand-made bytes or a
  // faulty image instead.
  void Open(int fixture = 0) { m.Open(StandardFixtures()[static_cast<size_t>(fixture)]); }
  MountedDisk m;
};

// The sizes sit on both sides of a full sector, where an off-by-one would add an empty sector or
// lose a byte. With 128-byte sectors the area is 125: 375 bytes must end in a full third sector,
// and 376 bytes in a fourth that holds one.
TEST_F(ImportTest, SizesAroundTheDataArea) {
  for (int fixture : {0, 4}) {  // 720x128, 720x256
    const FixtureShape geometry = StandardFixtures()[static_cast<size_t>(fixture)];
    const int area = geometry.sectorSize - 3;
    const struct {
      size_t size;
      int sectors;
      int lastCount;
    } kCases[] = {
        {0, 1, 0},  // an empty file still has its one sector, byte count 0
        {1, 1, 1},
        {static_cast<size_t>(area), 1, area},
        {static_cast<size_t>(area) + 1, 2, 1},
        {static_cast<size_t>(3 * area), 3, area},
        {static_cast<size_t>(3 * area) + 1, 4, 1},
    };
    int slot = 0;
    for (const auto& c : kCases) {
      const std::string row = geometry.name + " size " + std::to_string(c.size);
      MountedDisk d;
      d.Open(geometry);
      d.PutFile(0, "FIRST      ", {});  // the new file lands in slot 1
      slot = 1;
      const std::string host = d.HostFile("file.bin", Ramp(c.size));
      EXPECT_EQ(ImportHostFile(d.disk, host), Result::kDone) << row;
      const DirEntry e = ReadDirEntry(d.vs(), slot);
      EXPECT_EQ(e.flags, kFlagNewFile) << row;
      EXPECT_EQ(e.atariName, "FILE    BIN") << row;
      EXPECT_EQ(e.sectorCount, c.sectors) << row;
      // FIRST was given no sectors, so the chain can begin at the lowest data sector.
      EXPECT_EQ(e.startSector, 4) << row;
      const auto chain = Chain(d, slot);
      ASSERT_EQ(chain.size(), static_cast<size_t>(c.sectors)) << row;
      for (size_t i = 0; i < chain.size(); ++i) {
        EXPECT_EQ(chain[i].sector, 4 + static_cast<int>(i)) << row;
        // The upper six bits carry the directory slot, here 1. Both geometries in this loop use
        // the 10-bit link form.
        EXPECT_EQ(chain[i].high >> 2, slot) << row << " file number";
        EXPECT_EQ(chain[i].count, i + 1 == chain.size() ? c.lastCount : area) << row;
      }
      if (c.sectors > 0) {
        // The unused data bytes of the last sector are zero.
        const auto last = d.ReadRaw(chain.back().sector);
        for (int i = c.lastCount; i < area; ++i) ASSERT_EQ(last[static_cast<size_t>(i)], 0) << row;
      }
      EXPECT_TRUE(d.ui.boxes.empty()) << row;
      // What reached the image, and back.
      const uint16_t freeInMemory = d.vs().freeLower;
      d.Remount();
      // The count in memory was taken before the remount, so this compares it with the VTOC read
      // back from the image.
      EXPECT_EQ(d.vs().freeLower, freeInMemory) << row;
      const std::string out = d.dir.File("out.bin");
      EXPECT_EQ(ExportFile(d.disk, out, slot), Exported(c.size)) << row;
      EXPECT_EQ(ReadHostFile(out), Ramp(c.size)) << row;
    }
  }
}

TEST_F(ImportTest, ListsTheNewFile) {
  Open();
  FileTypeRules rules;
  ASSERT_TRUE(ParseFileTypeConfig("TXT:TXT\n", rules).ok());
  // 300 bytes fill 125 + 125 + 50, the three sectors that the row and the status line must show.
  EXPECT_EQ(ImportHostFile(m.disk, m.HostFile("notes.txt", Ramp(300))), Result::kDone);
  // The import lists the directory itself once the save has gone through; nothing here asks for a
  // listing.
  ASSERT_FALSE(m.listings.shown.empty());
  const FileList shown = MakeFileList(m.listings.shown.back(), rules);
  ASSERT_EQ(shown.rows.size(), 1u);
  EXPECT_EQ(shown.rows[0], (DirRow{"NOTES", "TXT", "003", 5, 0}));
  EXPECT_EQ(shown.statusText, "1 files, 3/707 sec (S)");
}

// An empty file needs its one sector like any other: a full disk takes
// neither.
TEST_F(ImportTest, FullDiskImportsNothing) {
  for (const size_t size : {size_t{10}, size_t{0}}) {
    MountedDisk d;
    d.Open(StandardFixtures()[0]);
    FillDiskBut(d, 0);
    // A failed import saves the volume all the same. The filler marks must be on the image
    // already, or that save would change bytes and the comparison below would fail.
    SaveVolumeOrEnd(d.vs());
    const auto before = d.Bytes();
    d.ui.Then(Answer::kOk);
    EXPECT_EQ(ImportHostFile(d.disk, d.HostFile("data", Ramp(size))), Result::kFailed) << size;
    EXPECT_EQ(d.ui.boxes,
              std::vector<Box>({{"Atari disk is full.\nFile isn't imported to Atari disk.",
                                 "Error", Icon::kWarning, Buttons::kOk}}))
        << size;
    EXPECT_EQ(d.Bytes(), before) << size;
    // The entry is written after a complete chain and not before, so slot 0 must still look
    // untouched.
    EXPECT_EQ(EntryBytes(d.vs(), 0)[kEntryFlags], kFlagNeverUsed) << size;
  }
}

TEST_F(ImportTest, DiskFillingUpTruncatesTheFile) {
  Open();
  // Three sectors of 125 bytes leave room for 375 of the 1000 bytes. No save is needed here: the
  // import writes the filler marks out with its own.
  FillDiskBut(m, 3);
  const std::string host = m.HostFile("big.dat", Ramp(1000));
  m.ui.Then(Answer::kOk);
  EXPECT_EQ(ImportHostFile(m.disk, host), Result::kTruncated);
  EXPECT_EQ(m.ui.boxes, std::vector<Box>({{"Atari disk is full.\nFile 'BIG     DAT' ('" + host +
                                               "') has truncated.",
                                           "Error", Icon::kWarning, Buttons::kOk}}));
  m.Remount();
  const DirEntry e = ReadDirEntry(m.vs(), 0);
  EXPECT_EQ(e.sectorCount, 3);
  const auto chain = Chain(m, 0);
  ASSERT_EQ(chain.size(), 3u);
  // The cut chain must still end properly. A next sector of 0 means a zero low byte and zero in
  // the two low bits of the high byte; the bits above hold the file number.
  EXPECT_EQ(chain[2].low, 0);
  EXPECT_EQ(chain[2].high & 3, 0);
  EXPECT_EQ(m.vs().freeLower, 0);
  const std::string out = m.dir.File("out");
  EXPECT_EQ(ExportFile(m.disk, out, 0), Exported(375));
  const auto head = Ramp(375);
  EXPECT_EQ(ReadHostFile(out), head);
}

// With 4 to 358 in use, 359 is the last free sector below the VTOC and directory at 360 to 368.
// The look-ahead finds no neighbour for it, so the next sector comes from a new search, which
// lands on 369; 370 then follows as its neighbour.
TEST_F(ImportTest, SectorsAscendPastTheDirectory) {
  Open();
  UseSectors(m, 4, 358);
  EXPECT_EQ(ImportHostFile(m.disk, m.HostFile("f", Ramp(3 * 125))), Result::kDone);
  const auto chain = Chain(m, 0);
  ASSERT_EQ(chain.size(), 3u);
  EXPECT_EQ(chain[0].sector, 359);
  EXPECT_EQ(chain[1].sector, 369);
  EXPECT_EQ(chain[2].sector, 370);
}

// Sector 256 is the first number that doesn't fit in the low byte. Using up 4 to 254 makes the
// chain 255, 256, so the first link must carry its 1 in the high byte, in whichever form the
// volume uses.
TEST_F(ImportTest, LinkFormsOfSmallAndBigVolumes) {
  const struct {
    int fixture;
    uint8_t flags;
    int highOfFirst;  // nextHigh of sector 255, which links to 256
  } kCases[] = {
      {0, kFlagNewFile, 2 << 2 | 1},    // 720x128: file number 2, next bits 9-8
      {3, kFlagNewFileBig, 1},          // 1040x128 big volume: high byte
      {8, kFlagNewFileBig, 1},          // 65535x256
  };
  for (const auto& c : kCases) {
    MountedDisk d;
    d.Open(StandardFixtures()[static_cast<size_t>(c.fixture)]);
    // Two entries without sectors push the import to slot 2, so the file number in a 10-bit link
    // is not zero and can't be missed: 2 << 2 | 1 is 9.
    d.PutFile(0, "A          ", {});
    d.PutFile(1, "B          ", {});
    UseSectors(d, 4, 254);
    const int area = d.vs().sectorSize - 3;
    EXPECT_EQ(ImportHostFile(d.disk, d.HostFile("x", Ramp(static_cast<size_t>(2 * area)))), Result::kDone)
        << c.fixture;
    EXPECT_EQ(ReadDirEntry(d.vs(), 2).flags, c.flags) << c.fixture;
    const auto chain = Chain(d, 2);
    ASSERT_EQ(chain.size(), 2u) << c.fixture;
    EXPECT_EQ(chain[0].sector, 255) << c.fixture;
    EXPECT_EQ(chain[0].high, c.highOfFirst) << c.fixture;
    EXPECT_EQ(chain[0].low, 0) << c.fixture;
    // The last sector has no successor, so its high byte is the bare file number, 2 << 2 = 8, or 0
    // in the wide form, which has none.
    EXPECT_EQ(chain[1].high, c.flags == kFlagNewFile ? 2 << 2 : 0) << c.fixture;
  }
}

// Sector 719 is the last one the lower bitmap can give, and 720 is skipped. One sector therefore
// stays below and keeps the plain flag; a second goes to 721, which changes the flag and is taken
// from the upper free count.
TEST_F(ImportTest, Dos25UpperAreaFlag) {
  const struct {
    int sectors;
    uint8_t flags;
  } kCases[] = {{1, kFlagNewFile}, {2, kFlagNewFileUpper}};
  for (const auto& c : kCases) {
    MountedDisk d;
    d.Open(StandardFixtures()[1]);  // DOS 2.5, 720 is never free
    UseSectors(d, 4, 718);
    // Read after the filler marks, so the difference checked below comes from the import alone.
    const uint16_t upper = d.vs().freeUpper;
    EXPECT_EQ(ImportHostFile(d.disk, d.HostFile("f", Ramp(static_cast<size_t>(125 * c.sectors)))), Result::kDone)
        << c.sectors;
    const DirEntry e = ReadDirEntry(d.vs(), 0);
    EXPECT_EQ(e.flags, c.flags) << c.sectors;
    EXPECT_EQ(e.startSector, 719) << c.sectors;
    if (c.sectors == 2) {
      EXPECT_EQ(Chain(d, 0)[1].sector, 721);
      EXPECT_EQ(d.vs().freeUpper, upper - 1);
    }
  }
}

TEST_F(ImportTest, Dos2LinksNeverNameSectorsAbove1023) {
  // A 2880x256 image whose VTOC describes a volume of 1000 sectors: DOS 2
  // links, but free bits far above 1023.
  auto bytes = BuildFormattedImage(StandardFixtures()[6]);
  // The offset of sector 360: 16 bytes ahead of sector 1, 384 for sectors 1 to 3, then 256 for
  // each sector from 4 on, which makes 91536.
  const size_t vtoc = 16 + 384 + (360 - 4) * 256;
  // The count is stored low byte first: 1000 is 0x03E8, so E8 and then 03.
  bytes[vtoc + 1] = 1000 & 0xFF;
  bytes[vtoc + 2] = 1000 >> 8;
  m.Open(bytes);
  // These two are the premise of the case: links of 10 bits on a volume that goes on to sector
  // 2880. If either failed, the checks below would prove nothing.
  ASSERT_FALSE(m.vs().layout.LinksWide());
  ASSERT_EQ(m.vs().maxSector, 2880);
  // Leaves 1021, 1022 and 1023 as the last sectors a 10-bit link can name, three for a file that
  // needs ten.
  UseSectors(m, 4, 1020);
  const std::string host = m.HostFile("big", Ramp(10 * 253));
  m.ui.Then(Answer::kOk);
  EXPECT_EQ(ImportHostFile(m.disk, host), Result::kTruncated);
  const auto chain = Chain(m, 0);
  ASSERT_EQ(chain.size(), 3u);
  EXPECT_EQ(chain.back().sector, 1023);
  ASSERT_EQ(m.ui.boxes.size(), 1u);
  EXPECT_EQ(m.ui.boxes[0].text.substr(0, 20), "Atari disk is full.\n");

  UseSectors(m, 1021, 1023);
  m.ui.boxes.clear();
  m.ui.Then(Answer::kOk);
  // The bitmap still has free sectors higher up, but none may start a chain here, so even 5 bytes
  // meet a full disk.
  EXPECT_EQ(ImportHostFile(m.disk, m.HostFile("more", Ramp(5))), Result::kFailed);
  EXPECT_EQ(m.ui.boxes.at(0).text, "Atari disk is full.\nFile isn't imported to Atari disk.");
}

// The size is measured before the copy, and the file then gives fewer bytes. That is an early end
// and not a read error: the chain closes at what was read and the import still succeeds.
TEST_F(ImportTest, HostFileThatShrinksWhileRead) {
  const struct {
    size_t actual;
    int64_t measured;
    int sectors;
  } kCases[] = {
      {300, 1000, 3},  // 125 + 125 + 50
      {250, 1000, 2},  // no empty trailing sector
      {0, 500, 1},     // nothing left: an empty file, its one sector
  };
  for (const auto& c : kCases) {
    MountedDisk d;
    d.Open(StandardFixtures()[0]);
    const std::string host = d.HostFile("shrunk", Ramp(c.actual));
    Faults faults;
    // The file claims `measured` bytes and holds `actual`.
    faults.reportedSize = c.measured;
    InjectFaults(d.ui, host, faults);
    EXPECT_EQ(ImportHostFile(d.disk, host), Result::kDone) << c.actual;
    const DirEntry e = ReadDirEntry(d.vs(), 0);
    EXPECT_EQ(e.sectorCount, c.sectors) << c.actual;
    EXPECT_EQ(Chain(d, 0).size(), static_cast<size_t>(c.sectors)) << c.actual;
    // 707 is the free count of this empty volume, so a sector taken for bytes that never came
    // would show here.
    EXPECT_EQ(d.vs().freeLower, 707 - c.sectors) << c.actual;
    d.ui.wrapFile = nullptr;
    const std::string out = d.dir.File("out");
    EXPECT_EQ(ExportFile(d.disk, out, 0), Exported(c.actual)) << c.actual;
    EXPECT_EQ(ReadHostFile(out), Ramp(c.actual)) << c.actual;
  }
}

// Slot 1 is free and comes first, yet the replace must stay in slot 2. The old sectors 10 and 11
// are held until the entry has moved on, so the new data starts at 4 and they come free
// afterwards.
TEST_F(ImportTest, ClashAnsweredYesReplacesInPlace) {
  Open();
  m.PutFile(0, "KEEP       ", {});
  m.PutEntry(1, kFlagDeleted, 0, 0, "OLD        ");
  m.PutFile(2, "DATA    BIN", {10, 11}, 20, 'o');
  const std::string host = m.HostFile("data.bin", Ramp(10));
  m.ui.Then(Answer::kYes);
  EXPECT_EQ(ImportHostFile(m.disk, host), Result::kDone);
  EXPECT_EQ(m.ui.boxes,
            std::vector<Box>({{"Original file\n'" + host +
                                   "'\nshould be saved to Atari filename\n'DATA.BIN'\nwhich "
                                   "exists. Replace?",
                               "Import warning", Icon::kQuestion, Buttons::kYesNoCancel}}));
  EXPECT_EQ(ReadDirEntry(m.vs(), 2).atariName, "DATA    BIN") << "the old slot, not slot 1";
  EXPECT_EQ(ReadDirEntry(m.vs(), 2).startSector, 4);
  EXPECT_EQ(EntryBytes(m.vs(), 1)[kEntryFlags], kFlagDeleted);
  EXPECT_TRUE(SectorIsFree(m.vs(), 10));
  EXPECT_TRUE(SectorIsFree(m.vs(), 11));
}

// No slot is free, but the clash is settled before the check for a full directory, so a replace
// still goes through. Host name f40 clashes with the entry F40 in slot 40.
TEST_F(ImportTest, ClashYesOnAFullDirectoryUsesTheReplacedSlot) {
  Open();
  for (int k = 0; k < kDirSlots; ++k) m.PutEntry(k, kFlagNewFile, 0, 0, FormatAtariName("F" + std::to_string(k), ""));
  SaveVolumeOrEnd(m.vs());
  m.ui.Then(Answer::kYes);
  EXPECT_EQ(ImportHostFile(m.disk, m.HostFile("f40", Ramp(7))), Result::kDone);
  EXPECT_EQ(ReadDirEntry(m.vs(), 40).sectorCount, 1);
}

// The slot in front is deleted and its eleven name bytes are zero. After the replace, a listing
// and a name search must both still get past it to the entry in slot 1.
TEST_F(ImportTest, SolidReplaceKeepsTheNewEntryReachable) {
  Open();
  m.disk.solidDelete = true;
  m.PutEntry(0, kFlagDeleted, 0, 0, std::string(11, '\0'));  // an earlier solid delete
  m.PutFile(1, "DATA    BIN", {10}, 20);                    // the last entry
  m.ui.Then(Answer::kYes);
  EXPECT_EQ(ImportHostFile(m.disk, m.HostFile("data.bin", Ramp(200))), Result::kDone);
  m.Remount();
  ListDirectory(m.disk);
  ASSERT_EQ(m.disk.listing.entries.size(), 1u);
  EXPECT_EQ(m.disk.listing.entries[0].name, "DATA");
  int freeSlot;
  const int found = FindEntry(m.disk, "DATA    BIN", freeSlot);
  ASSERT_GE(found, 0);
  const std::string out = m.dir.File("out");
  EXPECT_EQ(ExportFile(m.disk, out, found), Exported(200));
  EXPECT_EQ(ReadHostFile(out), Ramp(200));
}

TEST_F(ImportTest, ClashAnsweredNoAsksForAName) {
  Open();
  m.PutFile(0, "DATA    BIN", {10});
  m.PutFile(1, "OTHER      ", {11});
  const std::string host = m.HostFile("data.bin", Ramp(5));
  const auto before = m.Bytes();

  // Skip and Cancel in the dialog: nothing happens, the file is skipped.
  for (DialogResult r : {DialogResult::kSkip, DialogResult::kCancel}) {
    m.ui.Then(Answer::kNo);
    // A name comes along even with Skip and Cancel, to show that it is ignored unless the dialog
    // ends in OK.
    m.ui.nameAnswers.push_back({r, "NEW", "X"});
    EXPECT_EQ(ImportHostFile(m.disk, host), Result::kSkipped);
    EXPECT_EQ(m.Bytes(), before);
  }
  ASSERT_EQ(m.ui.nameDialogs.size(), 2u);
  EXPECT_EQ(m.ui.nameDialogs[0].titleText, "Atari name for imported file");
  EXPECT_EQ(m.ui.nameDialogs[0].currentName, "DATA    BIN");
  EXPECT_TRUE(m.ui.nameDialogs[0].showSameNameNote);

  // OK with another entry's name makes a second entry of that name.
  m.ui.Then(Answer::kNo);
  m.ui.nameAnswers.push_back({DialogResult::kOk, "OTHER", ""});
  EXPECT_EQ(ImportHostFile(m.disk, host), Result::kDone);
  // Slots 0 and 1 are in use, so the renamed file lands in 2, and the entry it shares a name with
  // is not touched.
  EXPECT_EQ(ReadDirEntry(m.vs(), 2).atariName, "OTHER      ");
  EXPECT_EQ(ReadDirEntry(m.vs(), 1).atariName, "OTHER      ");

  // Cancel at the question stops the batch and changes nothing.
  const auto now = m.Bytes();
  // DATA.BIN is still in slot 0, so the same host file raises the question again.
  m.ui.Then(Answer::kCancel);
  EXPECT_EQ(ImportHostFile(m.disk, host), Result::kStopped);
  EXPECT_EQ(m.Bytes(), now);
}

TEST_F(ImportTest, ClashWithANonEmptySubdirectory) {
  Open();
  std::vector<uint8_t> first(128, 0);
  // One entry in use at the start of the directory's first sector is what makes the subdirectory
  // count as not empty.
  first[0] = kFlagNewFile;
  for (int s = 20; s < 28; ++s) MarkSector(m.vs(), s, false);
  WriteSector(m.vs(), first.data(), 20, 128, false);
  m.PutEntry(0, kFlagSubdir, 8, 20, "GAMES      ");
  SaveVolumeOrEnd(m.vs());
  const auto before = m.Bytes();
  m.ui.Then(Answer::kYes);
  // The user's Yes doesn't override this: collecting the old entry's sectors refuses a
  // subdirectory with entries, before anything is marked or written.
  EXPECT_EQ(ImportHostFile(m.disk, m.HostFile("games", Ramp(5))), Result::kFailed);
  EXPECT_EQ(m.Bytes(), before);
  EXPECT_EQ(EntryBytes(m.vs(), 0)[kEntryFlags], kFlagSubdir);
}

// Three refusals that must come before any write: a full directory, a source that can't be opened,
// and a read-only image.
TEST_F(ImportTest, FailuresBeforeAnythingIsWritten) {
  Open();
  for (int k = 0; k < kDirSlots; ++k) m.PutEntry(k, kFlagNewFile, 0, 0, FormatAtariName("F" + std::to_string(k), ""));
  m.ui.Then(Answer::kOk);
  // The name clashes with none of the entries, so the import needs a free slot. It answers
  // kStopped, which ends a batch, and not kFailed.
  EXPECT_EQ(ImportHostFile(m.disk, m.HostFile("new", Ramp(5))), Result::kStopped);
  EXPECT_EQ(m.ui.boxes, std::vector<Box>({{"Directory structure is full.", "Import error",
                                           Icon::kError, Buttons::kOk}}));

  MountedDisk d;
  d.Open(StandardFixtures()[0]);
  const auto before = d.Bytes();
  d.ui.Then(Answer::kOk).Then(Answer::kOk);
  EXPECT_EQ(ImportHostFile(d.disk, d.dir.File("missing")), Result::kHostError);
  EXPECT_EQ(ImportHostFile(d.disk, d.dir.path()), Result::kHostError) << "a folder";
  EXPECT_EQ(d.ui.boxes, std::vector<Box>({
                            {"Can't open file \"" + d.dir.File("missing") + "\".", "Error",
                             Icon::kError, Buttons::kOk},
                            {"Can't open file \"" + d.dir.path() + "\".", "Error",
                             Icon::kError, Buttons::kOk},
                        }));
  d.ui.boxes.clear();
  d.vs().readOnly = true;
  d.ui.Then(Answer::kOk);
  // The host file exists and is readable; the read-only check comes first and decides alone.
  EXPECT_EQ(ImportHostFile(d.disk, d.HostFile("x", Ramp(5))), Result::kReadOnly);
  EXPECT_EQ(d.ui.boxes.at(0).text, "Atari disk file is READ ONLY.");
  EXPECT_EQ(d.Bytes(), before);
}

// 400 bytes need sectors 4 to 7, and the write of 5 fails. The import reports that, then tries to
// save the volume; the failure of that save is kept in the volume state and ends the run.
TEST_F(ImportTest, SectorWriteFailureEndsInTheSaveError) {
  Faults faults;
  m.OpenWithFaults(StandardFixtures()[0], faults);
  // Set after mounting, so the fault range meets the import's writes.
  faults.failWriteFrom = m.Offset(5);
  faults.failWriteTo = m.Offset(6);
  m.ui.Then(Answer::kOk);
  try {
    EXPECT_EQ(ImportHostFile(m.disk, m.HostFile("f", Ramp(400))), Result::kFailed);
    EndRunIfFailed(m.ui, m.vs().failure);  // as the front ends end a run
    // Reached when EndRunIfFailed returns, which means that the failed save was not kept.
    ADD_FAILURE() << "no fatal error";
  } catch (const FatalErrorException& e) {
    EXPECT_EQ(e.text, "I can't write VTOC sectors.");
  }
  EXPECT_EQ(m.ui.boxes.at(0),
            (Box{"Sector write problem.", "Error", Icon::kError, Buttons::kOk}));
}

TEST(ImportRoundTrip, EveryGeometry) {
  std::vector<FixtureShape> geometries = StandardFixtures();
  for (const auto& x : XfdFixtures()) geometries.push_back(x);
  for (const FixtureShape& geometry : geometries) {
    MountedDisk d;
    d.Open(geometry);
    const size_t area = static_cast<size_t>(d.vs().sectorSize - 3);
    // The last size ends in the middle of a sector: with an area of 125 it is 20062 bytes, 160
    // full sectors and 62 bytes in one more.
    const std::vector<size_t> sizes = {0, 1, area, area + 1, 7 * area, 20000 + area / 2};
    for (size_t i = 0; i < sizes.size(); ++i) {
      const std::string name = "f" + std::to_string(i);
      // The index shifts the byte pattern, so two files whose sectors got mixed up would not
      // compare equal.
      EXPECT_EQ(ImportHostFile(d.disk, d.HostFile(name, Ramp(sizes[i], static_cast<int>(i)))), Result::kDone)
          << geometry.name << " " << sizes[i];
    }
    d.Remount();
    for (size_t i = 0; i < sizes.size(); ++i) {
      int freeSlot;
      // All six files are on the volume by now, so this also shows that later imports left the
      // earlier chains alone.
      const int slot = FindEntry(d.disk, FormatAtariName("F" + std::to_string(i), ""), freeSlot);
      ASSERT_GE(slot, 0) << geometry.name;
      const std::string out = d.dir.File("out");
      EXPECT_EQ(ExportFile(d.disk, out, slot), Exported(sizes[i])) << geometry.name;
      EXPECT_EQ(ReadHostFile(out), Ramp(sizes[i], static_cast<int>(i)))
          << geometry.name << " " << sizes[i];
    }
    EXPECT_TRUE(d.ui.boxes.empty()) << geometry.name;
  }
}

}  // namespace
}  // namespace veltor::test

namespace veltor::test {
namespace {

// The new chain goes into free sectors, the VTOC marks it used, the entry
// in the same slot names it, and only then is the old chain zero-filled
// (solid delete) and given back.
TEST(Replace, NewChainFirstThenTheEntryThenTheOldSectors) {
  for (bool solid : {false, true}) {
    MountedDisk m;
    m.Open(StandardFixtures()[0]);
    m.disk.solidDelete = solid;
    m.PutFile(0, "KEEP       ", {4});
    m.PutEntry(1, kFlagDeleted, 0, 0, "GONE       ");
    m.PutFile(2, "DATA    BIN", {10, 11}, 20, 'o');
    const std::string host = m.HostFile("data.bin", Ramp(300));  // three sectors
    auto plan = std::make_shared<FaultPlan>();
    // The image is closed and opened again so that its file goes through the recording plan; the
    // setup writes above stay out of the log.
    CloseImage(m.vs());
    InjectFaultPlan(m.ui, plan);
    m.OpenPath(m.path);
    // Calls made while mounting are left out: the comparison starts at the import's first one.
    const size_t from = plan->calls.size();
    m.ui.Then(Answer::kYes);
    ASSERT_EQ(ImportHostFile(m.disk, host), Result::kDone);
    // KEEP owns sector 4, so the data goes to 5, 6 and 7. Then comes the VTOC in 360, which marks
    // them used, then the eight directory sectors with the changed entry.
    std::vector<int> want = {5, 6, 7, 360, 361, 362, 363, 364, 365, 366, 367, 368};
    // Wiping comes after the directory write: earlier, a run that ended there would leave the old
    // entry naming zeroed sectors.
    if (solid) want.insert(want.end(), {10, 11});
    // The second VTOC write frees 10 and 11, once no saved entry names them.
    want.push_back(360);
    EXPECT_EQ(WrittenSectors(*plan, m.path, from), want) << (solid ? "solid" : "plain");
    const DirEntry e = ReadDirEntry(m.vs(), 2);
    EXPECT_EQ(e.atariName, "DATA    BIN");
    EXPECT_EQ(e.startSector, 5);
    EXPECT_EQ(ReadEntryBytes(m.disk, 2), Ramp(300));
    EXPECT_TRUE(SectorIsFree(m.vs(), 10) && SectorIsFree(m.vs(), 11));
    EXPECT_EQ(EntryBytes(m.vs(), 1)[kEntryFlags], kFlagDeleted) << "slot 1 stays unused";
  }
}

// The old file's sectors that a damaged bitmap calls free are not taken by
// the new chain (which would then be given back with them).
TEST(Replace, OldSectorsMarkedFreeAreNotReused) {
  MountedDisk m;
  m.Open(StandardFixtures()[0]);
  m.PutFile(0, "DATA    BIN", {4, 5}, 20, 'o');
  // The entry still names 4 and 5, but the bitmap now offers them as the lowest free sectors,
  // exactly where a search for space would begin.
  MarkSector(m.vs(), 4, true);
  MarkSector(m.vs(), 5, true);
  SaveVolumeOrEnd(m.vs());
  m.ui.Then(Answer::kYes);
  ASSERT_EQ(ImportHostFile(m.disk, m.HostFile("data.bin", Ramp(200))), Result::kDone);
  m.Remount();
  // 200 bytes take two sectors, 6 and 7. A start at 4 would mean that the new chain lies in
  // sectors about to be given back.
  EXPECT_EQ(ReadDirEntry(m.vs(), 0).startSector, 6);
  EXPECT_EQ(ReadEntryBytes(m.disk, 0), Ramp(200));
  EXPECT_FALSE(SectorIsFree(m.vs(), 6));
  EXPECT_FALSE(SectorIsFree(m.vs(), 7));
}

// When the volume can't hold both versions the old file goes first, but only
// once the host file has been read in full: a failing read changes nothing.
TEST(Replace, OnAVolumeThatCantHoldBothTheHostFileIsReadFirst) {
  for (bool readFails : {false, true}) {
    MountedDisk m;
    m.Open(StandardFixtures()[0]);
    m.PutFile(0, "DATA    BIN", {4, 5, 6}, 125, 'o');
    // Sectors 7 and 8 stay free: two, where the new file needs four. That sends the replace down
    // the path that reuses old sectors.
    FillDiskBut(m, 2);
    SaveVolumeOrEnd(m.vs());
    const std::string host = m.HostFile("data.bin", Ramp(500));  // four sectors
    Faults faults;
    if (readFails) {
      // The range covers far more than the 500 bytes, so the very first read fails.
      faults.failReadFrom = 0;
      faults.failReadTo = 1 << 20;
    }
    InjectFaults(m.ui, host, faults);
    const std::vector<uint8_t> before = m.Bytes();
    m.ui.Then(Answer::kYes);
    // The second box differs: a failed read is reported and needs an OK, while a good one leads to
    // the question about missing room.
    m.ui.Then(readFails ? Answer::kOk : Answer::kYes);
    const Result result = ImportHostFile(m.disk, host);
    m.Remount();
    if (readFails) {
      EXPECT_EQ(result, Result::kHostError);
      EXPECT_EQ(m.ui.boxes.back().text,
                "Can't read file '" + host + "'.\nFile isn't imported to Atari disk.");
      EXPECT_EQ(m.Bytes(), before);
    } else {
      EXPECT_EQ(result, Result::kDone);
      EXPECT_EQ(m.ui.boxIds.back(), MessageId::kImportReplaceNoRoom) << "asked before";
      EXPECT_EQ(ReadEntryBytes(m.disk, 0), Ramp(500));
      // The plan takes the lowest sectors as if the old file were gone: 4, 5 and 6 from it, and 7
      // from the free ones.
      EXPECT_EQ(ReadDirEntry(m.vs(), 0).startSector, 4) << "the old sectors are reused";
    }
  }
}


// A volume that can't hold both: a host file too big even in the old file's
// place is refused before any change, one that fits there is asked for
// (No the default) and, answered Yes, written over the old sectors.
TEST(Replace, WhenBothDontFitTooBigIsRefusedAndTheRestIsAsked) {
  const Box noRoom{
      "There is not room to keep 'DATA.BIN' until the new file is written. If the copy fails "
      "midway both are lost. Replace anyway?",
      "Import warning", Icon::kQuestion, Buttons::kYesNoDefaultNo};
  const Box diskFull{"Atari disk is full.\nFile isn't imported to Atari disk.", "Error",
                     Icon::kWarning, Buttons::kOk};
  // DATA.BIN holds sectors 4-6, and two sectors are free: room for five.
  const struct {
    const char* what;
    size_t size;
    std::vector<Answer> answers;  // after the replace question's Yes
    Result result;
    std::vector<Box> boxes;       // after the replace question
  } kCases[] = {
      {"one sector too big", 6 * 125, {Answer::kOk}, Result::kFailed, {diskFull}},
      {"fits, answered No", 4 * 125, {Answer::kNo}, Result::kDeclined, {noRoom}},
      {"fits, box closed", 4 * 125, {Answer::kClosed}, Result::kDeclined, {noRoom}},
      {"fits exactly, answered Yes", 5 * 125, {Answer::kYes}, Result::kDone, {noRoom}},
  };
  for (const auto& c : kCases) {
    MountedDisk m;
    m.Open(StandardFixtures()[0]);
    m.PutFile(0, "DATA    BIN", {4, 5, 6}, 125, 'o');
    FillDiskBut(m, 2);
    SaveVolumeOrEnd(m.vs());
    const std::string host = m.HostFile("data.bin", Ramp(c.size));
    const std::vector<uint8_t> before = m.Bytes();
    // Answers the ordinary replace question, which comes first in every row; the row's own answers
    // follow it.
    m.ui.Then(Answer::kYes);
    for (Answer a : c.answers) m.ui.Then(a);
    EXPECT_EQ(ImportHostFile(m.disk, host), c.result) << c.what;
    // Drops that first question, so a row lists just what came after it.
    const std::vector<Box> boxes(m.ui.boxes.begin() + 1, m.ui.boxes.end());
    EXPECT_EQ(boxes, c.boxes) << c.what;
    m.Remount();
    if (c.result != Result::kDone) {
      // Neither a refusal nor a No may leave a trace, not even in the VTOC: the plan is worked out
      // on the map in memory, which is then put back.
      EXPECT_EQ(m.Bytes(), before) << c.what << ": the image is unchanged";
      continue;
    }
    EXPECT_EQ(ReadEntryBytes(m.disk, 0), Ramp(c.size)) << c.what;
    // Three old sectors and two free ones, all used: 625 bytes fill five sectors to the last byte.
    EXPECT_EQ(ReadDirEntry(m.vs(), 0).sectorCount, 5) << c.what;
    // The filler sectors are marked used with no owner: only chains count.
    EXPECT_EQ(CheckVolume(m.vs()).chainProblems, std::vector<std::string>{}) << c.what;
  }
}

// Written over the old file: the free sectors of the new chain, the VTOC
// that marks them used, the entry naming the chain (its count 0 while the
// chain is not whole), the old sectors, the entry's count, and last the old
// sectors left over, zero-filled with solid delete, and given back.
TEST(Replace, OverTheOldFileTheEntryNamesTheChainBeforeTheOldSectorsAreWritten) {
  for (bool solid : {false, true}) {
    const std::string what = solid ? "solid" : "plain";
    MountedDisk m;
    m.Open(StandardFixtures()[0]);
    m.disk.solidDelete = solid;
    m.PutFile(0, "DATA    BIN", {5, 6, 7}, 125, 'o');
    FillDiskBut(m, 1);  // sector 4 is free
    SaveVolumeOrEnd(m.vs());
    const std::string host = m.HostFile("data.bin", Ramp(250));  // two sectors: 4 and 5
    auto plan = std::make_shared<FaultPlan>();
    CloseImage(m.vs());
    InjectFaultPlan(m.ui, plan);
    m.OpenPath(m.path);
    const size_t from = plan->calls.size();
    m.ui.Then(Answer::kYes).Then(Answer::kYes);
    ASSERT_EQ(ImportHostFile(m.disk, host), Result::kDone) << what;
    const std::vector<int> directory = {361, 362, 363, 364, 365, 366, 367, 368};
    // Sector 4 is the one free sector of the plan, so it goes first. It already links to 5, which
    // still holds old data at this point; the VTOC and the entry with count 0 follow.
    std::vector<int> want = {4, 360};
    want.insert(want.end(), directory.begin(), directory.end());
    // The first write that destroys old data. From here on the old file can't be had back, but the
    // saved entry already names the new chain.
    want.push_back(5);
    // The directory goes out again, now with the count 2 that declares the chain whole.
    want.insert(want.end(), directory.begin(), directory.end());
    if (solid) want.insert(want.end(), {6, 7});
    // The last write frees 6 and 7, the old sectors that the shorter file no longer needs.
    want.push_back(360);
    EXPECT_EQ(WrittenSectors(*plan, m.path, from), want) << what;
    m.Remount();
    EXPECT_EQ(ReadEntryBytes(m.disk, 0), Ramp(250)) << what;
    const DirEntry e = ReadDirEntry(m.vs(), 0);
    EXPECT_EQ(e.flags, kFlagNewFile) << what;
    EXPECT_EQ(e.sectorCount, 2) << what;
    EXPECT_EQ(e.startSector, 4) << what;
    EXPECT_EQ(e.atariName, "DATA    BIN") << what;
    EXPECT_TRUE(SectorIsFree(m.vs(), 6) && SectorIsFree(m.vs(), 7)) << what;
    // Zeroed with solid delete; otherwise the old 'o' bytes stay in the freed sector.
    EXPECT_EQ(m.ReadRaw(6) == std::vector<uint8_t>(128, 0), solid) << what;
    EXPECT_EQ(CheckVolume(m.vs()).chainProblems, std::vector<std::string>{}) << what;
  }
}

// With solid delete on, the last entry replaced over its own sectors, with a
// solid-deleted slot just before it, stays listed whole in its slot.
TEST(Replace, SolidOverTheOldFileKeepsTheLastEntryListed) {
  MountedDisk m;
  m.Open(StandardFixtures()[0]);
  m.disk.solidDelete = true;
  m.PutEntry(0, kFlagDeleted, 0, 0, std::string(11, '\0'));  // solid-deleted
  m.PutFile(1, "DATA    BIN", {4, 5}, 125, 'o');
  // Sector 6 is the one left free. 300 bytes need three sectors, so the new chain takes 4, 5 and 6
  // and no old sector is left over.
  FillDiskBut(m, 1);
  SaveVolumeOrEnd(m.vs());
  m.ui.Then(Answer::kYes).Then(Answer::kYes);
  ASSERT_EQ(ImportHostFile(m.disk, m.HostFile("data.bin", Ramp(300))), Result::kDone);
  m.Remount();
  ListDirectory(m.disk);
  ASSERT_EQ(m.disk.listing.entries.size(), 1u);
  // The slot matters as much as the name: the entry is rewritten where it was and doesn't move
  // into the deleted slot 0.
  EXPECT_EQ(m.disk.listing.entries[0].slot, 1);
  EXPECT_EQ(ReadDirEntry(m.vs(), 1).sectorCount, 3);
  EXPECT_EQ(ReadEntryBytes(m.disk, 1), Ramp(300));
  EXPECT_EQ(CheckVolume(m.vs()).chainProblems, std::vector<std::string>{});
}

}  // namespace
}  // namespace veltor::test
