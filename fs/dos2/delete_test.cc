/*
 * Builds small disk images, deletes entries from them and checks the result code, the directory
 * flags, the free counters and the sector bytes. A typical test sets up a chain or a subdirectory,
 * calls DeleteEntry and remounts, so that the checks read what reached the image and not what
 * memory holds. Injected faults serve the tests of failing reads and saves, and recorded calls
 * those of the order of writes. That order matters in both directions: a delete saves the
 * directory before the VTOC, while import and MakeDirectory save the VTOC first.
 */
#include <gtest/gtest.h>

#include "fs/dos2/check.h"
#include "fs/dos2/delete.h"
#include "fs/dos2/directory.h"
#include "fs/dos2/disk.h"
#include "fs/dos2/entry.h"
#include "fs/dos2/export.h"
#include "fs/dos2/import.h"
#include "fs/dos2/listing.h"
#include "fs/dos2/subdir.h"
#include "fs/dos2/bitmap.h"
#include "tests/support/faulty_file.h"
#include "tests/support/mounted_disk.h"

namespace veltor::test {
namespace {

uint8_t Flags(MountedDisk& d, int slot) { return EntryBytes(d.vs(), slot)[kEntryFlags]; }

// A subdirectory over sectors start..start+7 whose first slots hold
// `innerFlags`, saved.
void PutSubdir(MountedDisk& d, int slot, int start, const std::vector<uint8_t>& innerFlags) {
  const std::vector<uint8_t> zeros(256, 0);
  // The sectors are cleared and marked used by hand, because PutEntry below only names the start
  // sector. The buffer of 256 zeros is long enough for both 128-byte and 256-byte sectors.
  for (int s = start; s < start + 8; ++s) {
    ASSERT_TRUE(WriteSector(d.vs(), zeros.data(), s, 0, false)) << s;
    MarkSector(d.vs(), s, false);
  }
  std::vector<uint8_t> first(128, 0);
  // Slot k starts at byte 16 * k, with its name in bytes 5 to 15. For k = 1 the flag goes to byte
  // 16 and the name to 21 to 31. Only the first sector is filled, so `innerFlags` can hold at most
  // eight slots.
  for (size_t k = 0; k < innerFlags.size(); ++k) {
    first[16 * k] = innerFlags[k];
    std::fill(first.begin() + static_cast<long>(16 * k + 5),
              first.begin() + static_cast<long>(16 * k + 16), 'N');
  }
  ASSERT_TRUE(WriteSector(d.vs(), first.data(), start, 128, false));
  d.PutEntry(slot, kFlagSubdir, 8, static_cast<uint16_t>(start), "SUB        ");
  SaveVolumeOrEnd(d.vs());
}

// The test framework makes a new object for each test, so no test sees another's disk. Tests that
// need another format, or a fresh disk for each table row, open their own.
class DeleteTest : public ::testing::Test {
 protected:
  void SetUp() override { m.Open(StandardFixtures()[0]); }
  MountedDisk m;
};

TEST_F(DeleteTest, IndexOutsideTheDirectoryChangesNothing) {
  m.PutFile(0, "FILE    DAT", {4});
  const auto image = m.Bytes();
  const auto dir = m.vs().dirBuffer;
  // The two values just outside the valid slots 0 to 63. The image and the directory buffer are
  // both compared, since a change in memory alone would not show in the file yet.
  for (int index : {-1, 64}) EXPECT_EQ(DeleteEntry(m.disk, index), Result::kFailed) << index;
  EXPECT_EQ(m.Bytes(), image);
  EXPECT_EQ(m.vs().dirBuffer, dir);
}

TEST_F(DeleteTest, FileChainIsFreedAndSaved) {
  m.PutFile(0, "FILE    DAT", {4, 5, 9}, 50, 'q');
  // Read after PutFile has taken the three sectors, so the delete must raise it by exactly 3.
  const uint16_t freeBefore = m.vs().freeLower;
  EXPECT_EQ(DeleteEntry(m.disk, 0), Result::kDone);
  m.Remount();
  EXPECT_EQ(Flags(m, 0), kFlagDeleted);
  EXPECT_EQ(ReadDirEntry(m.vs(), 0).atariName, "FILE    DAT") << "name kept";
  EXPECT_EQ(m.vs().freeLower, freeBefore + 3);
  for (int s : {4, 5, 9}) {
    EXPECT_TRUE(SectorIsFree(m.vs(), s)) << s;
    // Without solid delete only the directory and the VTOC are written, so the data is still
    // there.
    EXPECT_EQ(m.ReadRaw(s)[0], 'q') << "data kept without solid delete " << s;
  }
  EXPECT_TRUE(m.ui.boxes.empty());
}

TEST_F(DeleteTest, EmptyFileOnlyGetsTheDeletedFlag) {
  m.PutEntry(0, kFlagNewFile, 0, 0, "EMPTY      ");
  m.PutEntry(1, kFlagNewFile, 0, 0, "EMPTY2     ");
  EXPECT_EQ(DeleteEntry(m.disk, 0), Result::kDone);
  EXPECT_EQ(Flags(m, 0), kFlagDeleted);
  EXPECT_EQ(ReadDirEntry(m.vs(), 0).atariName, "EMPTY      ");
  // The compaction starts at the last slot before a never-used one. Slot 1 is deleted and its
  // other 15 bytes are zero, so it becomes never used; slot 0 was deleted without solid delete,
  // still has its name, and stops the walk.
  m.disk.solidDelete = true;
  EXPECT_EQ(DeleteEntry(m.disk, 1), Result::kDone);
  EXPECT_EQ(Flags(m, 1), kFlagNeverUsed) << "the last slot is compacted";
  EXPECT_EQ(Flags(m, 0), kFlagDeleted) << "slot 0 keeps its name bytes, so it stays";
}

TEST_F(DeleteTest, Subdirectories) {
  // `inner` holds the flags of the subdirectory's first slots. A slot counts as in use when flags
  // & 0x7F is not zero: 0x80 gives 0 and allows the delete, 0x81 gives 1 and refuses it. The scan
  // goes on behind a 0x00 slot, so {0x00, 0x42} is refused as well.
  const struct {
    const char* name;
    std::vector<uint8_t> inner;
    Result result;
  } kCases[] = {
      {"never used", {}, Result::kDone},
      {"only deleted", {0x80, 0x80}, Result::kDone},
      {"a file behind a never-used first slot", {0x00, 0x42}, Result::kFailed},
      {"file in use", {0x80, 0x42}, Result::kFailed},
      {"0x03", {0x03}, Result::kFailed},
      {"hidden 0x43", {0x43}, Result::kFailed},
      {"0x81", {0x81}, Result::kFailed},
  };
  for (const auto& c : kCases) {
    // A new disk for each row, as a successful delete changes the counters and sectors the next
    // row starts from.
    MountedDisk d;
    d.Open(StandardFixtures()[0]);
    PutSubdir(d, 0, 20, c.inner);
    const auto before = d.Bytes();
    const uint16_t freeBefore = d.vs().freeLower;
    EXPECT_EQ(DeleteEntry(d.disk, 0), c.result) << c.name;
    if (c.result == Result::kDone) {
      d.Remount();
      EXPECT_EQ(Flags(d, 0), kFlagDeleted) << c.name;
      EXPECT_EQ(d.vs().freeLower, freeBefore + 8) << c.name;
      for (int s = 20; s < 28; ++s) EXPECT_TRUE(SectorIsFree(d.vs(), s)) << c.name << " " << s;
    } else {
      // A refusal comes before the first change, so both the image and the flag in memory must be
      // as they were.
      EXPECT_EQ(d.Bytes(), before) << c.name;
      EXPECT_EQ(Flags(d, 0), kFlagSubdir) << c.name;
    }
  }
}

TEST_F(DeleteTest, SubdirectoryMustLieInsideTheVolume) {
  const int max = m.vs().maxSector;
  // The eight sectors end exactly at the limit: if maxSector is 720, start 713 covers 713 to 720.
  // Start 714 would need sector 721 and is refused below, as is start 0, since sectors count from
  // 1.
  PutSubdir(m, 0, max - 7, {});
  EXPECT_EQ(DeleteEntry(m.disk, 0), Result::kDone) << "ending exactly at maxSector";
  for (int start : {max - 6, 0}) {
    m.PutEntry(1, kFlagSubdir, 8, static_cast<uint16_t>(start), "BAD        ");
    const auto dir = m.vs().dirBuffer;
    EXPECT_EQ(DeleteEntry(m.disk, 1), Result::kFailed) << start;
    EXPECT_EQ(m.vs().dirBuffer, dir) << start;
    // The range is checked before the directory is read. A read outside the volume could mark the
    // stream as failing, and later saves would then fail too.
    EXPECT_FALSE(m.vs().streamFailed) << start;
  }
}

TEST_F(DeleteTest, OnlyExactly0x10IsASubdirectory) {
  m.PutFile(0, "ODD        ", {30, 31});
  // 0x30 contains the bit 0x10 but isn't equal to it, so the entry must go through the chain walk.
  // Taken for a subdirectory, it would stand for sectors 30 to 37 instead of the chain 30, 31.
  EntryBytes(m.vs(), 0)[kEntryFlags] = 0x30;
  EXPECT_EQ(DeleteEntry(m.disk, 0), Result::kDone);
  EXPECT_TRUE(SectorIsFree(m.vs(), 30));
  EXPECT_TRUE(SectorIsFree(m.vs(), 31));
}

// The chain is 4, 5, 6, 7 in slot 3, and sector 6 gets the odd link. A foreign number is noticed
// before sector 6 is collected, so 6 stays used too. A bad target or a loop shows only at the step
// after 6, so 4, 5 and 6 are given back. Sector 7 stays used in each broken case, because the walk
// never gets there.
TEST_F(DeleteTest, BrokenChainsFreeWhatWasWalked) {
  const struct {
    const char* name;
    uint16_t thirdLink;  // link of sector 6
    // Must equal the slot, 3, to be accepted; it is compared only for links that carry a file
    // number.
    int thirdFileNumber;
    bool links16;
    Result result;
    std::vector<int> freed, used;
    // Only a loop brings up the message box; the other breaks show in the result code alone.
    bool loopMessage;
  } kCases[] = {
      {"foreign file number", 0, 5, false, Result::kDamaged, {4, 5}, {6, 7}, false},
      {"16-bit links never compare", 7, 0, true, Result::kDone, {4, 5, 6, 7}, {}, false},
      {"beyond maxSector", 721, 3, false, Result::kDamaged, {4, 5, 6}, {7}, false},
      {"loop", 4, 3, false, Result::kDamaged, {4, 5, 6}, {7}, true},
  };
  for (const auto& c : kCases) {
    MountedDisk d;
    d.Open(StandardFixtures()[0]);
    // Slot 3: a 16-bit link read as DOS 2 would carry file number 0.
    d.PutFile(3, "CHAIN      ", {4, 5, 6, 7}, 10, 'c', c.links16);
    // PutFile first builds a sound chain and marks all four sectors used; only then is the link of
    // sector 6 replaced. That is why sector 7 is still marked used when nothing leads to it.
    d.PutDataSector(6, std::vector<uint8_t>(10, 'c'), c.thirdLink, c.thirdFileNumber, c.links16);
    const uint16_t freeBefore = d.vs().freeLower;
    if (c.loopMessage) d.ui.Then(Answer::kOk);
    EXPECT_EQ(DeleteEntry(d.disk, 3), c.result) << c.name;
    d.Remount();  // what was saved
    EXPECT_EQ(Flags(d, 3), kFlagDeleted) << c.name;
    EXPECT_EQ(ReadDirEntry(d.vs(), 3).atariName, "CHAIN      ") << c.name;
    for (int s : c.freed) EXPECT_TRUE(SectorIsFree(d.vs(), s)) << c.name << " " << s;
    for (int s : c.used) EXPECT_FALSE(SectorIsFree(d.vs(), s)) << c.name << " " << s;
    EXPECT_EQ(d.vs().freeLower, freeBefore + c.freed.size()) << c.name;
    if (c.loopMessage) {
      EXPECT_EQ(d.ui.boxes,
                std::vector<Box>({{kBrokenChainText, "Error", Icon::kError, Buttons::kOk}}));
    } else {
      EXPECT_TRUE(d.ui.boxes.empty()) << c.name;
    }
  }
}

TEST_F(DeleteTest, BootSectorLinkOnA256ByteVolumeIsBroken) {
  MountedDisk d;
  d.Open(StandardFixtures()[4]);  // 720x256
  d.PutFile(0, "CHAIN      ", {4, 5});
  // File number 0 fits slot 0, so the target alone breaks the chain: sector 2 is a boot sector.
  // Sector 5 was collected before its link was followed, so it is freed along with 4.
  d.PutDataSector(5, {1, 2}, 2, 0);
  EXPECT_EQ(DeleteEntry(d.disk, 0), Result::kDamaged);
  EXPECT_TRUE(SectorIsFree(d.vs(), 4));
  EXPECT_TRUE(SectorIsFree(d.vs(), 5));
  EXPECT_FALSE(SectorIsFree(d.vs(), 2));
}

TEST_F(DeleteTest, UpperAreaOfDos25RaisesFreeUpper) {
  MountedDisk d;
  d.Open(StandardFixtures()[1]);  // DOS 2.5
  // The chain crosses the border between the two counters: 719 counts in freeLower, 721 and 800 in
  // freeUpper. Hence +1 and +2 below.
  d.PutFile(0, "SPLIT      ", {719, 721, 800});
  const uint16_t lower = d.vs().freeLower, upper = d.vs().freeUpper;
  EXPECT_EQ(DeleteEntry(d.disk, 0), Result::kDone);
  d.Remount();
  EXPECT_EQ(d.vs().freeLower, lower + 1);
  EXPECT_EQ(d.vs().freeUpper, upper + 2);
}

// A file that DOS 2.5 itself wrote over sector 720 (its bit was set): the
// delete leaves 720 used, as DOS 2.5's format does, so the counters stay
// equal to the bits.
TEST_F(DeleteTest, Dos25KeepsSector720UsedWhenAFileGivesItBack) {
  for (const bool solid : {false, true}) {
    MountedDisk d;
    d.Open(StandardFixtures()[1]);  // DOS 2.5: sector 720 used, counted nowhere
    d.disk.solidDelete = solid;
    d.PutDataSector(720, {1}, 721, 0);
    d.PutDataSector(721, {2}, 0, 0);
    // Only 721 is marked, since the format already leaves 720 used.
    MarkSector(d.vs(), 721, false);
    d.PutEntry(0, kFlagNewFileUpper, 2, 720, "OVER720 DAT");
    SaveVolumeOrEnd(d.vs());
    // The disk is built by hand, so it must pass the check before the delete; otherwise the same
    // check afterwards would prove nothing.
    ASSERT_TRUE(CheckVolume(d.vs()).Clean()) << solid;
    const uint16_t lower = d.vs().freeLower, upper = d.vs().freeUpper;
    EXPECT_EQ(DeleteEntry(d.disk, 0), Result::kDone) << solid;
    d.Remount();
    EXPECT_FALSE(SectorIsFree(d.vs(), 720)) << solid;
    EXPECT_TRUE(SectorIsFree(d.vs(), 721)) << solid;
    EXPECT_EQ(d.vs().freeLower, lower) << solid;
    // Two sectors are given back but only 721 is counted: GiveBackSectors skips the VTOC mark for
    // 720.
    EXPECT_EQ(d.vs().freeUpper, upper + 1) << solid;
    const VolumeCheck check = CheckVolume(d.vs());
    EXPECT_TRUE(check.Clean()) << solid << ::testing::PrintToString(check.mapProblems);
  }
}

// A DOS 2.5 delete writes sector 360, then sector 1024: a failing write of
// either ends the run with the save error, and the file's sectors stay used.
TEST_F(DeleteTest, Dos25VtocWriteFailureIsReported) {
  const struct {
    int sector;
    bool solid;
  } kCases[] = {{kDos25VtocSector, false}, {kDos25VtocSector, true}, {kMainVtocSector, false}};
  for (const auto& c : kCases) {
    const std::string row = std::to_string(c.sector) + (c.solid ? " solid" : "");
    Faults faults;
    MountedDisk d;
    d.OpenWithFaults(StandardFixtures()[1], faults);
    d.disk.solidDelete = c.solid;
    d.PutFile(0, "UPPER   DAT", {800, 801});
    // Set only after PutFile, so that the setup can still write. The range is the 128 bytes of the
    // one VTOC sector.
    faults.failWriteFrom = d.Offset(c.sector);
    faults.failWriteTo = faults.failWriteFrom + 128;
    try {
      // DeleteEntry itself only returns kFailed and leaves the failure in the volume state.
      // EndRunIfFailed turns it into the exception, so the line after it is reached only when no
      // failure was kept.
      EXPECT_EQ(DeleteEntry(d.disk, 0), Result::kFailed) << row;
      EndRunIfFailed(d.ui, d.vs().failure);  // as the front ends end a run
      ADD_FAILURE() << row << ": no fatal error";
    } catch (const FatalErrorException& e) {
      EXPECT_EQ(e.text, "I can't write VTOC sectors.") << row;
      EXPECT_EQ(e.caption, "Fatal error") << row;
    }
    // The file's bytes are opened as a new disk without faults. The marks of 800 and 801 are in
    // sector 1024, which is written after 360, so a failure at either write leaves them used.
    MountedDisk after;
    after.Open(ReadHostFile(d.path));
    for (int s : {800, 801}) EXPECT_FALSE(SectorIsFree(after.vs(), s)) << row << " " << s;
  }
}

TEST_F(DeleteTest, SolidDeleteCompactsTheDirectoryTail) {
  // After the delete, slots 6 and 5 are both deleted with 15 zero bytes behind the flag. The
  // compaction walks down from 6, makes both never used and stops at slot 4, which is in use and
  // must keep its 16 bytes.
  m.disk.solidDelete = true;
  for (int k = 0; k < 5; ++k) m.PutFile(k, "F" + std::to_string(k), {10 + k});
  m.PutEntry(5, kFlagDeleted, 0, 0, std::string(11, '\0'));
  m.PutFile(6, "LAST       ", {20, 21}, 30, 'L');
  const std::vector<uint8_t> slot4(EntryBytes(m.vs(), 4), EntryBytes(m.vs(), 4) + 16);
  EXPECT_EQ(DeleteEntry(m.disk, 6), Result::kDone);
  m.Remount();
  EXPECT_EQ(Flags(m, 6), kFlagNeverUsed);
  EXPECT_EQ(Flags(m, 5), kFlagNeverUsed);
  EXPECT_EQ(std::vector<uint8_t>(EntryBytes(m.vs(), 4), EntryBytes(m.vs(), 4) + 16), slot4);
  for (int s : {20, 21}) {
    EXPECT_EQ(m.ReadRaw(s), std::vector<uint8_t>(128, 0)) << "zero-filled " << s;
  }
}

TEST_F(DeleteTest, SolidDeleteBeforeEntriesInUseLeavesAClearedSlot) {
  m.disk.solidDelete = true;
  m.PutFile(0, "FIRST      ", {10});
  m.PutFile(1, "SECOND     ", {11});
  // Slot 1 is in use and last, so the compaction stops there at once. Slot 0 must keep the deleted
  // flag: a never-used flag would mark the end of the directory in front of SECOND.
  EXPECT_EQ(DeleteEntry(m.disk, 0), Result::kDone);
  m.Remount();
  std::vector<uint8_t> expected(16, 0);
  expected[0] = kFlagDeleted;
  EXPECT_EQ(std::vector<uint8_t>(EntryBytes(m.vs(), 0), EntryBytes(m.vs(), 0) + 16), expected);
  EXPECT_EQ(Flags(m, 1), kFlagNewFile);
}

TEST_F(DeleteTest, SolidDeleteZeroFillsASubdirectory) {
  m.disk.solidDelete = true;
  // The deleted inner slot has name bytes in sector 40, so the zero fill has something to wipe.
  PutSubdir(m, 0, 40, {0x80});
  EXPECT_EQ(DeleteEntry(m.disk, 0), Result::kDone);
  for (int s = 40; s < 48; ++s) EXPECT_EQ(m.ReadRaw(s), std::vector<uint8_t>(128, 0)) << s;
  EXPECT_EQ(Flags(m, 0), kFlagNeverUsed);
}

TEST_F(DeleteTest, ProtectedImageIsNeitherChangedNorZeroed) {
  m.PutFile(0, "FILE       ", {10});
  const auto before = m.Bytes();
  m.disk.solidDelete = true;
  // Set after PutFile, which still has to write. DeleteEntry tests it before it collects sectors,
  // so solid delete never gets to its zero fill.
  m.vs().writeProtected = true;
  m.ui.Then(Answer::kOk);
  EXPECT_EQ(DeleteEntry(m.disk, 0), Result::kReadOnly);
  EXPECT_EQ(m.ui.boxes, std::vector<Box>({{"Atari disk file is READ ONLY.", "Error",
                                           Icon::kError, Buttons::kOk}}));
  EXPECT_EQ(Flags(m, 0), kFlagNewFile);
  EXPECT_EQ(m.Bytes(), before);
}

TEST_F(DeleteTest, ReadFailureEndsInTheSaveError) {
  MountedDisk d;
  Faults faults;
  d.path = d.dir.File("disk.atr");
  WriteHostFile(d.path, BuildFormattedImage(StandardFixtures()[0]));
  // The faults go in before OpenPath, so the disk is opened through the stream that can fail.
  InjectFaults(d.ui, d.path, faults);
  d.OpenPath(d.path);
  d.PutFile(0, "FILE       ", {10, 11});
  // Covers sector 11, the second of the chain, so the walk fails halfway. DeleteEntry then changes
  // nothing and tries a save on the failing stream; that is why the message speaks of writing the
  // VTOC although a read failed.
  faults.failReadFrom = d.Offset(11);
  faults.failReadTo = d.Offset(12);
  try {
    EXPECT_EQ(DeleteEntry(d.disk, 0), Result::kFailed);
    EndRunIfFailed(d.ui, d.vs().failure);  // as the front ends end a run
    ADD_FAILURE() << "no fatal error";
  } catch (const FatalErrorException& e) {
    EXPECT_EQ(e.text, "I can't write VTOC sectors.");
    EXPECT_EQ(e.caption, "Fatal error");
  }
}

}  // namespace
}  // namespace veltor::test

namespace veltor::test {
namespace {

// Sectors are given back directory first, then the zero fill, then the
// VTOC: no moment leaves a listed entry on free or zeroed sectors.
TEST(DeleteOrder, DirectoryThenZeroFillThenVtoc) {
  for (bool solid : {false, true}) {
    for (bool subdir : {false, true}) {
      MountedDisk m;
      m.Open(StandardFixtures()[0]);
      m.disk.solidDelete = solid;
      if (subdir) {
        PutSubdir(m, 0, 20, {});
      } else {
        m.PutFile(0, "DATA    BIN", {10, 11}, 20, 'o');
      }
      // The disk is closed and opened again so that its calls go through the recording plan.
      CloseImage(m.vs());
      auto plan = std::make_shared<FaultPlan>();
      InjectFaultPlan(m.ui, plan);
      m.OpenPath(m.path);
      // Calls up to here belong to the mount; only those after this index are the delete's.
      const size_t from = plan->calls.size();
      ASSERT_EQ(DeleteEntry(m.disk, 0), Result::kDone);
      // The directory is saved as a whole: all eight sectors are written although one slot
      // changed.
      std::vector<int> want = {361, 362, 363, 364, 365, 366, 367, 368};
      if (solid) {
        for (int s : subdir ? std::vector<int>{20, 21, 22, 23, 24, 25, 26, 27}
                            : std::vector<int>{10, 11}) {
          want.push_back(s);
        }
      }
      want.push_back(360);
      EXPECT_EQ(WrittenSectors(*plan, m.path, from), want)
          << (solid ? "solid " : "") << (subdir ? "subdirectory" : "file");
    }
  }
}

}  // namespace
}  // namespace veltor::test

namespace veltor::test {
namespace {

// Sectors are taken VTOC first: the directory names them only once the
// VTOC says they are used.
TEST(TakeOrder, ImportAndMakeDirectorySaveTheVtocFirst) {
  // The reverse of a delete: a run that ends between the two saves leaves sectors marked used that
  // nothing names, not an entry on free sectors.
  const std::vector<int> save = {360, 361, 362, 363, 364, 365, 366, 367, 368};
  for (bool mkdir : {false, true}) {
    MountedDisk m;
    m.Open(StandardFixtures()[0]);
    const std::string host = m.HostFile("new.dat", Ramp(200));
    CloseImage(m.vs());
    auto plan = std::make_shared<FaultPlan>();
    InjectFaultPlan(m.ui, plan);
    m.OpenPath(m.path);
    const size_t from = plan->calls.size();
    std::vector<int> want;
    if (mkdir) {
      m.ui.makeDirAnswers.push_back({DialogResult::kOk, "SUB", ""});
      MakeDirectory(m.disk);
      // A new directory takes the first eight free sectors.
      want = {4, 5, 6, 7, 8, 9, 10, 11};
    } else {
      ASSERT_EQ(ImportHostFile(m.disk, host), Result::kDone);
      // A 128-byte sector holds 125 data bytes, so 200 bytes need two: 125 and 75.
      want = {4, 5};
    }
    // The new sectors are written before the VTOC and the directory, so a saved entry never points
    // to contents not yet written.
    want.insert(want.end(), save.begin(), save.end());
    EXPECT_EQ(WrittenSectors(*plan, m.path, from), want) << (mkdir ? "mkdir" : "import");
  }
}

}  // namespace
}  // namespace veltor::test

namespace veltor::test {
namespace {

// A row listed before its entry went (a stale list): deleting it again
// must not free sectors that another file may own by now.
TEST(DeleteEntry, ASlotNoLongerInUseIsLeftAlone) {
  for (uint8_t flags : {kFlagDeleted, kFlagNeverUsed}) {
    MountedDisk m;
    m.Open(StandardFixtures()[0]);
    m.PutFile(0, "OLD     BIN", {10, 11});
    m.PutFile(1, "NEW     BIN", {10, 11});  // took the sectors after OLD went
    // Only the flag says the slot is gone: the count and start sector 10 remain, and following
    // them would lead into NEW's chain.
    m.PutEntry(0, flags, 2, 10, "OLD     BIN");
    SaveVolumeOrEnd(m.vs());
    const std::vector<uint8_t> before = m.Bytes();
    EXPECT_EQ(DeleteEntry(m.disk, 0), Result::kFailed);
    EXPECT_EQ(m.Bytes(), before) << static_cast<int>(flags);
  }
}

}  // namespace
}  // namespace veltor::test

namespace veltor::test {
namespace {

// A damaged chain that runs into the root directory and the VTOC: the solid
// delete neither zeroes nor frees them, and the other files stay listed.
TEST(DeleteEntry, ADamagedChainNeverZeroesSystemSectors) {
  MountedDisk m;
  m.Open(StandardFixtures()[0]);
  m.disk.solidDelete = true;
  m.PutFile(0, "KEEP    DAT", {20}, 50, 'k');
  m.PutFile(1, "BAD     DAT", {10}, 50, 'b');
  // Sector 10 links to 362 (a root sector, whose last bytes read as slot 1's
  // link to 0), the way a hostile image can.
  m.PutDataSector(10, std::vector<uint8_t>(50, 'b'), 362, 1);
  std::vector<uint8_t> root(128);
  ReadSector(m.vs(), root.data(), 362, 128, false);
  // The upper six bits of byte 125 are the file number and the lower two the high bits of the next
  // sector: 4 >> 2 = 1, and with byte 126 at 0 the next sector is 0, the end. Both bytes lie in
  // the name of slot 15, whose flag stays untouched.
  root[125] = 1 << 2;  // file number 1, next 0
  root[126] = 0;
  WriteSector(m.vs(), root.data(), 362, 128, false);
  // Sector 362 is the second directory sector, so it starts at byte 128 of the buffer. Without the
  // copy, the delete's directory save would write the old bytes over the prepared ones.
  std::copy(root.begin(), root.end(), m.vs().dirBuffer.begin() + 128);
  // The chain 10, 362 ends properly, so the result is kDone and not kDamaged. Sector 362 is also
  // reached as a system sector, so it is kept, and only 10 is zeroed and freed.
  EXPECT_EQ(DeleteEntry(m.disk, 1), Result::kDone);
  m.Remount();
  ListDirectory(m.disk);
  ASSERT_EQ(m.disk.listing.entries.size(), 1u);
  EXPECT_EQ(ReadEntryBytes(m.disk, 0), std::vector<uint8_t>(50, 'k'));
  EXPECT_FALSE(SectorIsFree(m.vs(), 362));
  EXPECT_TRUE(SectorIsFree(m.vs(), 10));
  EXPECT_NE(m.ReadRaw(362), std::vector<uint8_t>(128, 0));
}

}  // namespace
}  // namespace veltor::test
