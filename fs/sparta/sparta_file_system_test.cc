/*
 * Runs SpartaFileSystem on SpartaDOS volumes built in memory and checks both what it returns and
 * what it leaves in the sectors. All but the last two tests wrap a TestVolume in Mounted, whose
 * sector functions work on the volume's own bytes, so a test can change a sector behind the
 * adapter and see whether it notices. Files and directories go into the volume before Mounted is
 * built, because its constructor settles the volume and takes the header from it; damage meant to
 * be found goes in afterwards. Answers to questions are queued before the call that asks them. The
 * last two tests go through an ATR file on the host instead.
 */
#include "fs/sparta/sparta_file_system.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>


#include "fs/file_systems.h"
#include "image/sector_io.h"
#include "platform/memory_file.h"
#include "tests/support/scripted_platform.h"
#include "tests/support/sparta_fixture.h"
#include "tests/support/sparta_image.h"
#include "tests/support/temp_dir.h"

namespace veltor {
namespace {

using Bytes = std::vector<uint8_t>;
using sparta::test::TestVolume;
using test::NameDialogAnswer;
using test::ScriptedPlatform;

// Differs from kFixtureDate in every field, so a date read back shows whether the adapter's clock
// or the fixture stamped the entry.
const FsDateTime kNow{2026, 12, 24, 18, 30, 5};
const FsDateTime kFixtureDate{1995, 11, 28, 22, 14, 6};

// The values wrap at 256 and, 7 being odd, repeat only after 256 bytes: byte i + 128 differs from
// byte i by 128, so two neighbouring 128-byte sectors are never alike. Different seeds keep old
// and new contents of a file apart.
Bytes Pattern(size_t n, int seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + seed);
  return b;
}

// The adapter over a test volume, its clock fixed.
struct Mounted {
  // `t` is held by reference in the sector functions and must outlive this object. `failAt` counts
  // sector writes: 2 makes the second one fail, and the default 0 lets them all through.
  Mounted(TestVolume& t, int sectors, int size, bool writable = true, int failAt = 0) {
    // Has to come before Open: the header handed to the adapter is read here, and a free counter
    // settled later would not be in it.
    t.Settle();
    const sparta::Volume v = t.Open();
    SpartaSectors s;
    // Sectors 1 to 3 are copied as 128 bytes whatever the volume's sector size, as boot sectors
    // are on Atari disks; the rest are `size` bytes long. `size` is captured by value because the
    // function outlives the constructor.
    s.read = [&t, size](int n, uint8_t* b) {
      std::memcpy(b, t.Sector(n).data(), n <= 3 ? 128 : static_cast<size_t>(size));
      return true;
    };
    s.write = t.WriteFn(failAt);
    // With a peek function CompareWithDisk can look at the sectors. The run functions stay empty,
    // so the adapter goes one sector at a time and each write counts singly towards `failAt`.
    s.peek = s.read;
    SectorDevice device;
    device.platform = &ui;
    device.readOnly = !writable;
    device.maxSector = static_cast<uint16_t>(sectors);
    device.sectorSize = size;
    fs = std::make_unique<SpartaFileSystem>(std::move(device), v.Header(), std::move(s),
                                            [] { return kNow; });
  }

  // Expects rather than asserts, since a gtest ASSERT can't be used in a function that returns a
  // value; a failed listing is reported and what was read so far comes back.
  std::vector<FsEntry> List() {
    std::vector<FsEntry> entries;
    EXPECT_TRUE(fs->List(&entries).ok());
    return entries;
  }
  // The index of the entry listed as `shown` ("NAME.EXT"), -2 when none is.
  int Index(const std::string& shown) {
    for (const FsEntry& e : List()) {
      if (e.name + (e.ext.empty() ? "" : "." + e.ext) == shown) return e.index;
    }
    return -2;
  }
  Bytes Read(const std::string& shown) {
    Bytes bytes;
    EXPECT_TRUE(fs->ReadFile(Index(shown), &bytes).ok()) << shown;
    return bytes;
  }
  // `stored` is the padded directory form, eight characters of name and three of extension without
  // a dot, as in "OLD     DAT". The label is built from it, so questions about the file show the
  // padding too.
  Status Write(const std::string& stored, const Bytes& bytes) {
    return fs->WriteFile("/host/" + stored, std::make_unique<MemoryFile>(bytes), stored);
  }
  std::vector<std::string> Problems() {
    FsCheckReport report;
    EXPECT_TRUE(fs->Check(false, &report).ok());
    return report.problems;
  }

  // Declared before `fs` so that it is destroyed after it: the device inside `fs` keeps a pointer
  // to this platform.
  ScriptedPlatform ui;
  std::unique_ptr<SpartaFileSystem> fs;
};

// Run with both sector sizes, because the sector counts and the length of a file's chain depend on
// them while names, flags and dates must not.
TEST(SpartaFileSystem, ListsTheRootAndSubdirectoriesWithTheirFlagsAndDates) {
  for (int size : {128, 256}) {
    SCOPED_TRACE(size);
    TestVolume t(720, size);
    t.AddFile(t.Root(), "GAME", "COM", Pattern(1000, 1));
    // The chain and its entry are made separately so that the flags can be chosen; the entry
    // carries the map sector and the length itself.
    const int map = t.WriteChain(Pattern(10, 2));
    t.AddEntry(t.Root(), sparta::kInUse | sparta::kProtected | sparta::kHidden, map, 10, "SECRET", "");
    const int sub = t.AddDirectory(t.Root(), "TOOLS");
    t.AddFile(sub, "EDIT", "EXE", Pattern(size * 3, 3));
    Mounted m(t, 720, size);

    const std::vector<FsEntry> root = m.List();
    ASSERT_EQ(root.size(), 3u);
    EXPECT_EQ(root[0].name, "GAME");
    EXPECT_EQ(root[0].ext, "COM");
    EXPECT_EQ(root[0].storedName, "GAME    COM");
    // The length is exact, not rounded up to sectors. The sector count below it comes to 1 + 8 = 9
    // with 128-byte sectors and 1 + 4 = 5 with 256-byte ones.
    EXPECT_EQ(root[0].bytes, 1000u);
    // A map sector and the data sectors.
    EXPECT_EQ(root[0].sectors, 1u + (1000u + size - 1) / size);
    EXPECT_EQ(root[0].when, kFixtureDate);
    EXPECT_FALSE(root[0].locked);
    EXPECT_TRUE(root[1].locked);
    EXPECT_TRUE(root[1].hidden);
    EXPECT_FALSE(root[1].archived);
    EXPECT_EQ(root[2].kind, FsEntryKind::kDirectory);
    // Two entries' worth: the header, which takes the first slot of a directory, and EDIT.EXE. The
    // space the directory takes up in whole sectors is larger.
    EXPECT_EQ(root[2].bytes, 2u * sparta::kEntryBytes) << "from the directory's header";

    // The entry's own index is passed, not its position in the list; the two need not agree, as
    // the index names a slot of the directory.
    ASSERT_TRUE(m.fs->EnterDirectory(root[2].index).ok());
    EXPECT_EQ(m.fs->PathText(), "TOOLS/");
    const std::vector<FsEntry> inner = m.List();
    // Inside a subdirectory the listing begins with a ".." entry that has no slot of its own, so
    // one file gives two entries. The root has none, which the last count of 3 confirms.
    ASSERT_EQ(inner.size(), 2u);
    EXPECT_EQ(inner[0].kind, FsEntryKind::kParent);
    EXPECT_EQ(inner[0].name, "..");
    EXPECT_EQ(inner[0].index, -1);
    EXPECT_EQ(inner[1].name, "EDIT");
    EXPECT_EQ(m.Read("EDIT.EXE"), Pattern(size * 3, 3));
    ASSERT_TRUE(m.fs->LeaveDirectory().ok());
    EXPECT_EQ(m.fs->PathText(), "");
    EXPECT_EQ(m.List().size(), 3u);
  }
}

// A zero in a sector map stands for a data sector that was never allocated; reading must fill in
// zeros and keep the following data at its place.
TEST(SpartaFileSystem, ReadsHolesAsZerosAndADirectoryAsLongAsItsHeader) {
  TestVolume t(720, 128);
  const Bytes bytes = Pattern(3 * 128, 4);
  const int map = t.AddFile(t.Root(), "HOLE", "DAT", bytes);
  TestVolume::Put16(t.Sector(map), 4 + 2, 0);  // the second data sector is a hole
  const int sub = t.AddDirectory(t.Root(), "SUB");
  t.AddFile(sub, "A", "", {1});
  Mounted m(t, 720, 128);

  Bytes expected = bytes;
  // The first pointer of the map is at byte 4 and covers bytes 0 to 127, so clearing the one at 6
  // blanks bytes 128 to 255.
  std::fill(expected.begin() + 128, expected.begin() + 256, 0);
  EXPECT_EQ(m.Read("HOLE.DAT"), expected);
  const Bytes dir = m.Read("SUB");
  // 46 bytes: the 23-byte header and one 23-byte entry. The name starts 6 bytes into an entry, so
  // A's eleven padded characters are at 29 to 39.
  EXPECT_EQ(dir.size(), 2u * sparta::kEntryBytes);
  EXPECT_EQ(std::string(dir.begin() + 23 + 6, dir.begin() + 23 + 17), "A          ");
}

TEST(SpartaFileSystem, SummaryTellsKindDensityNameAndNumbers) {
  // The mark depends on both numbers: 720 sectors give S or D by sector size, 1040 give M, and
  // 2000, no standard floppy size, gives X.
  struct Case {
    int sectors, size;
    const char* mark;
  } cases[] = {{720, 128, "S/SP"}, {1040, 128, "M/SP"}, {2000, 128, "X/SP"}, {720, 256, "D/SP"}};
  for (const Case& c : cases) {
    TestVolume t(c.sectors, c.size);
    Mounted m(t, c.sectors, c.size);
    const FsVolumeSummary s = m.fs->Summary();
    EXPECT_EQ(s.kindName, "SpartaDOS");
    EXPECT_EQ(s.densityMark, c.mark);
    EXPECT_EQ(s.volumeName, "TESTDISK");
    EXPECT_EQ(s.sequence, 7);
    EXPECT_EQ(s.random, 0x5A);
    EXPECT_EQ(s.totalSectors, static_cast<unsigned>(c.sectors));
    // Sector 0 doesn't exist and is in neither count, so used and free sectors add up to the last
    // sector's number.
    EXPECT_EQ(s.freeSectors + s.usedSectors, s.totalSectors);
    EXPECT_EQ(m.fs->FreeSectors(), s.freeSectors);
    const FsCapabilities caps = m.fs->Capabilities();
    EXPECT_TRUE(caps.subdirectories && caps.dates && caps.attributes && caps.lockedFlag);
    EXPECT_TRUE(caps.writable);
    // Sector numbers are 16 bits wide on disk, which sets the limit whatever the size of this
    // volume.
    EXPECT_EQ(caps.largestVolume, 65535u);
  }
}

// What a change came to: its result, the message it carries (if any) and
// the text of that message.
struct Outcome {
  Result result;
  std::optional<MessageId> message;
  std::string text;
};
// The message is asked for only when there is one, so that a case without a message can be
// compared as an empty optional.
Outcome Of(const Status& s) {
  return {s.result(), s.HasMessage() ? std::optional(s.message()) : std::nullopt, s.Text()};
}

// Every case, refused or carried out, must leave a volume that Check finds nothing wrong with, and
// a refused one must leave the listing as it was.
TEST(SpartaFileSystem, ChangesKeepTheVolumeCleanOrChangeNothing) {
  struct Case {
    const char* what;
    std::function<Status(Mounted&)> run;
    Result result;
    std::optional<MessageId> message;
    std::string text;  // of the message; "" when not checked
    std::vector<std::string> listed;  // the root afterwards
  };
  // In slot order, which the listing follows. A replaced or renamed entry keeps its place, while a
  // new one comes after these three.
  const std::vector<std::string> before = {"OLD.DAT", "SUB", "LOCKED"};
  // For the file that doesn't fit, 700 data sectors need 12 map sectors of 62 pointers each, 712
  // in all. That is more than the 720-sector volume has left beside its boot sectors, bitmap, root
  // directory and the files already there.
  const std::vector<Case> cases = {
      {"a new file", [](Mounted& m) { return m.Write("NEW     BIN", Pattern(700, 5)); },
       Result::kDone, {}, "", {"OLD.DAT", "SUB", "LOCKED", "NEW.BIN"}},
      {"a new name in lower case",
       [](Mounted& m) { return m.Write("new     bin", Pattern(7, 5)); }, Result::kDone, {}, "",
       {"OLD.DAT", "SUB", "LOCKED", "NEW.BIN"}},
      {"a name SpartaDOS can't hold", [](Mounted& m) { return m.Write("A-B     BIN", {1}); },
       Result::kFailed, MessageId::kFileSystemRefused, "'A-B.BIN' is no SpartaDOS name.", before},
      {"more than the disk holds",
       [](Mounted& m) { return m.Write("BIG     DAT", Pattern(700 * 128, 1)); }, Result::kFailed,
       MessageId::kImportDiskFull, "", before},
      {"a replace, asked",
       [](Mounted& m) {
         // Queued before the write, which asks while it runs. Yes replaces the file in its own
         // slot, so the listed names don't change.
         m.ui.Then(Answer::kYes);
         return m.Write("OLD     DAT", Pattern(50, 9));
       },
       Result::kDone, {}, "", before},
      {"a replace cancelled",
       [](Mounted& m) {
         // Cancel ends the whole operation with kStopped, unlike skipping in the name dialog
         // below, which gives up this one file with kSkipped.
         m.ui.Then(Answer::kCancel);
         return m.Write("OLD     DAT", Pattern(50, 9));
       },
       Result::kStopped, {}, "", before},
      {"another name instead",
       [](Mounted& m) {
         // No leads on to the name dialog, so a second answer is needed; the file then goes in
         // under the new name and OLD.DAT stays.
         m.ui.Then(Answer::kNo);
         m.ui.nameAnswers.push_back(NameDialogAnswer{DialogResult::kOk, "OTHER", "DAT"});
         return m.Write("OLD     DAT", Pattern(50, 9));
       },
       Result::kDone, {}, "", {"OLD.DAT", "SUB", "LOCKED", "OTHER.DAT"}},
      {"the name dialog skipped",
       [](Mounted& m) {
         m.ui.Then(Answer::kNo);
         m.ui.nameAnswers.push_back(NameDialogAnswer{DialogResult::kSkip, "", ""});
         return m.Write("OLD     DAT", Pattern(50, 9));
       },
       Result::kSkipped, {}, "", before},
      {"a replace of a protected file",
       [](Mounted& m) {
         // The question comes first and the protection is found after the Yes. Without this queued
         // answer the case would not get as far as the refusal.
         m.ui.Then(Answer::kYes);
         return m.Write("LOCKED     ", Pattern(50, 9));
       },
       Result::kFailed, MessageId::kFileSystemRefused, "'LOCKED' is protected.", before},
      {"a delete", [](Mounted& m) { return m.fs->Delete(m.Index("OLD.DAT")); }, Result::kDone, {},
       "", {"SUB", "LOCKED"}},
      {"a delete of a protected file", [](Mounted& m) { return m.fs->Delete(m.Index("LOCKED")); },
       Result::kFailed, MessageId::kFileSystemRefused, "'LOCKED' is protected.", before},
      {"a delete of a directory with files", [](Mounted& m) { return m.fs->Delete(m.Index("SUB")); },
       Result::kFailed, MessageId::kFileSystemRefused, "Directory 'SUB' is not empty.", before},
      {"a directory removed once empty",
       [](Mounted& m) {
         // Indexes refer to the current directory, so IN.TXT can be deleted only after entering
         // SUB, and SUB removed only after leaving it again.
         EXPECT_TRUE(m.fs->EnterDirectory(m.Index("SUB")).ok());
         EXPECT_TRUE(m.fs->Delete(m.Index("IN.TXT")).ok());
         EXPECT_TRUE(m.fs->LeaveDirectory().ok());
         return m.fs->RemoveDirectory(m.Index("SUB"));
       },
       Result::kDone, {}, "", {"OLD.DAT", "LOCKED"}},
      {"remove-directory on a file",
       [](Mounted& m) { return m.fs->RemoveDirectory(m.Index("OLD.DAT")); }, Result::kFailed,
       MessageId::kFileSystemRefused, "'OLD.DAT' is no directory.", before},
      {"a rename", [](Mounted& m) { return m.fs->Rename(m.Index("OLD.DAT"), "NEWER   TXT"); },
       Result::kDone, {}, "", {"NEWER.TXT", "SUB", "LOCKED"}},
      {"a rename onto a taken name",
       [](Mounted& m) { return m.fs->Rename(m.Index("OLD.DAT"), "SUB        "); }, Result::kFailed,
       MessageId::kFileSystemRefused, "Name 'SUB' exists.", before},
      {"a rename to a bad name",
       [](Mounted& m) { return m.fs->Rename(m.Index("OLD.DAT"), "A.B        "); }, Result::kFailed,
       MessageId::kRenameBadName, "'A.B' is no SpartaDOS name.", before},
      {"a new directory", [](Mounted& m) { return m.fs->MakeDirectory("GAMES      "); },
       Result::kDone, {}, "", {"OLD.DAT", "SUB", "LOCKED", "GAMES"}},
      {"a new directory without a name", [](Mounted& m) { return m.fs->MakeDirectory("           "); },
       Result::kFailed, MessageId::kMkdirEmptyName, "", before},
      {"unlock, then delete",
       [](Mounted& m) {
         // Clearing the flag is what makes the delete possible; the same delete without it is
         // refused in the case above.
         EXPECT_TRUE(m.fs->SetLocked(m.Index("LOCKED"), false).ok());
         return m.fs->Delete(m.Index("LOCKED"));
       },
       Result::kDone, {}, "", {"OLD.DAT", "SUB"}},
  };
  // A fresh volume for each case, so that no case depends on what an earlier one changed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestVolume t(720, 128);
    t.AddFile(t.Root(), "OLD", "DAT", Pattern(300, 1));
    const int sub = t.AddDirectory(t.Root(), "SUB");
    t.AddFile(sub, "IN", "TXT", Pattern(20, 2));
    const int map = t.WriteChain(Pattern(10, 3));
    t.AddEntry(t.Root(), sparta::kInUse | sparta::kProtected, map, 10, "LOCKED", "");
    Mounted m(t, 720, 128);

    const Outcome got = Of(c.run(m));
    EXPECT_EQ(got.result, c.result);
    EXPECT_EQ(got.message, c.message);
    // An empty text in the table means it isn't compared; the message id is compared either way.
    if (!c.text.empty()) {
      EXPECT_EQ(got.text, c.text);
    }
    std::vector<std::string> listed;
    for (const FsEntry& e : m.List()) listed.push_back(e.name + (e.ext.empty() ? "" : "." + e.ext));
    EXPECT_EQ(listed, c.listed);
    EXPECT_EQ(m.Problems(), std::vector<std::string>{});
    // A leftover answer would mean that a question the case counts on was never put.
    EXPECT_TRUE(m.ui.answers.empty()) << "every scripted answer was asked for";
    // The counter the summary shows is the one on the disk now.
    EXPECT_EQ(m.fs->FreeSectors(), static_cast<unsigned>(t.Sector(1)[13] | t.Sector(1)[14] << 8));
  }
}

// Replacing must give the old entry a new date as well as new bytes, and a shorter file must not
// keep the tail of the longer one: OLD.DAT goes from 3000 bytes to 10.
TEST(SpartaFileSystem, NewEntriesCarryTheClocksDateAndReplacedFilesTheirNewBytes) {
  TestVolume t(720, 256);
  t.AddFile(t.Root(), "OLD", "DAT", Pattern(3000, 1));
  Mounted m(t, 720, 256);
  ASSERT_TRUE(m.Write("NEW     BIN", Pattern(600, 2)).ok());
  ASSERT_TRUE(m.fs->MakeDirectory("DIR        ").ok());
  m.ui.Then(Answer::kYes);
  ASSERT_TRUE(m.Write("OLD     DAT", Pattern(10, 3)).ok());
  // One question for three changes: neither the new file nor the new directory asks anything.
  ASSERT_EQ(m.ui.boxes.size(), 1u);
  EXPECT_EQ(m.ui.boxes[0].text,
            "Original file\n'/host/OLD     DAT'\nshould be saved to Atari filename\n'OLD.DAT'\n"
            "which exists. Replace?");
  // Covers NEW.BIN, DIR and the replaced OLD.DAT, which had the fixture's date before.
  for (const FsEntry& e : m.List()) EXPECT_EQ(e.when, kNow) << e.name;
  EXPECT_EQ(m.Read("NEW.BIN"), Pattern(600, 2));
  EXPECT_EQ(m.Read("OLD.DAT"), Pattern(10, 3));
  EXPECT_EQ(m.Problems(), std::vector<std::string>{});
}

// A replace normally writes the new file while the old one is still there. Where there is no room
// for both, the user is asked before the old file is given up.
TEST(SpartaFileSystem, AReplaceThatDoesNotFitBesideTheOldFileIsAskedFor) {
  for (Answer answer : {Answer::kYes, Answer::kNo}) {
    TestVolume t(100, 128);
    Mounted probe(t, 100, 128);
    // Measured on the still empty volume. With 94 free, say, the old file gets 88 data sectors and
    // 2 map sectors, leaving 4, and the new one, 100 bytes shorter, needs 90 again: it fits only
    // once the old one is gone.
    const unsigned free = probe.fs->FreeSectors();
    // The old file takes most of the disk: the new one fits only in its place.
    const size_t oldBytes = (free - 4) * 128 - 128 * 2;
    t.AddFile(t.Root(), "OLD", "DAT", Pattern(oldBytes, 1));
    // A second adapter, since `probe` took its header before the file was added.
    Mounted m(t, 100, 128);
    // Two questions in order: whether to replace the file at all, then whether to do so without
    // room for both.
    m.ui.Then(Answer::kYes).Then(answer);
    const Status s = m.Write("OLD     DAT", Pattern(oldBytes - 100, 2));
    ASSERT_EQ(m.ui.boxIds.size(), 2u);
    EXPECT_EQ(m.ui.boxIds[1], MessageId::kImportReplaceNoRoom);
    if (answer == Answer::kYes) {
      EXPECT_TRUE(s.ok());
      EXPECT_EQ(m.Read("OLD.DAT"), Pattern(oldBytes - 100, 2));
    } else {
      // Declining here is a result of its own, and the old file must still be whole, which shows
      // that nothing was freed before the answer.
      EXPECT_EQ(s.result(), Result::kDeclined);
      EXPECT_EQ(m.Read("OLD.DAT"), Pattern(oldBytes, 1));
    }
    EXPECT_EQ(m.Problems(), std::vector<std::string>{});
  }
}

TEST(SpartaFileSystem, ReadOnlyImagesAndSpartaDosXVolumesAreNeverWritten) {
  {
    TestVolume t(720, 128);
    t.SetFree(600, false);  // something for --fix to repair
    Mounted m(t, 720, 128, /*writable=*/false);
    // Counting starts after the set-up, so a count of 0 at the end speaks for the adapter's calls
    // alone.
    t.ResetWrites();
    const Status s = m.Write("NEW     BIN", {1, 2});
    EXPECT_EQ(s.result(), Result::kReadOnly);
    EXPECT_EQ(s.message(), MessageId::kReadOnlyImage);
    EXPECT_EQ(m.fs->MakeDirectory("DIR        ").result(), Result::kReadOnly);
    FsCheckReport fix;
    // On a read-only image a requested repair is refused with kReadOnly. The 512-byte volume below
    // answers differently: the check succeeds and the report says why nothing can be repaired.
    EXPECT_EQ(m.fs->Check(true, &fix).result(), Result::kReadOnly);
    EXPECT_FALSE(fix.fixed);
    EXPECT_EQ(t.Writes(), 0);
  }
  {
    TestVolume t(200, 512);
    // Byte 31 of sector 1 holds the code for the sector size, 1 standing for 512 bytes.
    t.Sector(1)[31] = 0x01;
    t.AddFile(t.Root(), "SDX", "SYS", Pattern(1500, 4));
    t.SetFree(150, false);
    Mounted m(t, 200, 512);
    // The device itself is writable here, Mounted's default, so the refusal comes from the kind of
    // volume.
    EXPECT_FALSE(m.fs->Capabilities().writable);
    EXPECT_EQ(m.Read("SDX.SYS"), Pattern(1500, 4));
    t.ResetWrites();
    EXPECT_EQ(m.fs->Delete(m.Index("SDX.SYS")).result(), Result::kReadOnly);
    FsCheckReport fix;
    EXPECT_TRUE(m.fs->Check(true, &fix).ok());
    EXPECT_EQ(fix.unfixable, "SpartaDOS X volumes of 512-byte sectors are read only");
    EXPECT_FALSE(fix.fixed);
    EXPECT_EQ(t.Writes(), 0);
  }
}

// The first sector write gets through and the second fails, so the change breaks off before an
// entry for the new file exists.
TEST(SpartaFileSystem, AFailingSectorWriteIsReportedAndLeavesTheOldState) {
  TestVolume t(720, 128);
  t.AddFile(t.Root(), "OLD", "DAT", Pattern(300, 1));
  Mounted m(t, 720, 128, true, /*failAt=*/2);
  const unsigned freeBefore = m.fs->FreeSectors();
  const Status s = m.Write("NEW     BIN", Pattern(700, 5));
  EXPECT_EQ(s.result(), Result::kFailed);
  EXPECT_EQ(s.message(), MessageId::kSectorWriteProblem);
  // The name is looked up in a new listing of the disk, so this covers the sectors as well as the
  // adapter's own state.
  EXPECT_EQ(m.Index("NEW.BIN"), -2);
  EXPECT_EQ(m.Read("OLD.DAT"), Pattern(300, 1));
  // The counter went down before the bitmap could: the free count shown
  // is the disk's, never more than the bitmap has.
  EXPECT_LT(m.fs->FreeSectors(), freeBefore);
}

// The comparison is of raw bytes: sector 1, the bitmap and the current directory. After its own
// changes the adapter must remember the new bytes, or it would report itself as another program.
TEST(SpartaFileSystem, TellsChangesOfOtherProgramsFromItsOwn) {
  TestVolume t(720, 128);
  t.AddFile(t.Root(), "OLD", "DAT", Pattern(300, 1));
  const int sub = t.AddDirectory(t.Root(), "SUB");
  Mounted m(t, 720, 128);
  EXPECT_EQ(m.fs->CompareWithDisk(), FsSinceSeen::kAsSeen);
  ASSERT_TRUE(m.Write("NEW     BIN", Pattern(700, 5)).ok());
  ASSERT_TRUE(m.fs->Delete(m.Index("OLD.DAT")).ok());
  EXPECT_EQ(m.fs->CompareWithDisk(), FsSinceSeen::kAsSeen) << "its own changes";

  // The changes pile up on one volume. Each is detected on its own because the listing at the end
  // of every round takes over the state before it.
  struct Case {
    const char* what;
    std::function<void()> change;  // by another program
  } cases[] = {
      {"the counter", [&] { t.Sector(1)[13] ^= 1; }},
      {"the bitmap", [&] { t.SetFree(600, false); }},
      {"an entry of the directory", [&] { t.Sector(t.Root() + 1)[23 + 6] = 'X'; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    EXPECT_EQ(m.fs->CompareWithDisk(), FsSinceSeen::kChanged);
    // Called for its side effect alone: listing makes the present bytes the ones compared with
    // next.
    m.List();
    EXPECT_EQ(m.fs->CompareWithDisk(), FsSinceSeen::kAsSeen) << "seen by the listing";
  }
  // A subdirectory entered is the one compared.
  ASSERT_TRUE(m.fs->EnterDirectory(m.Index("SUB")).ok());
  // The sector after SUB's map holds the directory's data, and byte 6 is the first letter of the
  // name in its header. The root is untouched, so the change can be noticed only if SUB's sectors
  // are being watched.
  t.Sector(sub + 1)[6] = 'Y';
  EXPECT_EQ(m.fs->CompareWithDisk(), FsSinceSeen::kChanged);
}

TEST(SpartaFileSystem, MapsEverySectorToItsOwner) {
  TestVolume t(720, 128);
  const int file = t.AddFile(t.Root(), "GAME", "COM", Pattern(200, 1));
  const int sub = t.AddDirectory(t.Root(), "SUB");
  t.SetFree(700, false);  // used, but nothing owns it
  Mounted m(t, 720, 128);
  FsSectorMap map;
  ASSERT_TRUE(m.fs->MapSectors(&map).ok());
  // Indexed by sector number, with a place for the sector 0 that doesn't exist: 721 for 720
  // sectors. Asserted, since the lines below index as far as 720.
  ASSERT_EQ(map.use.size(), 721u);
  EXPECT_TRUE(map.complete);
  EXPECT_EQ(map.use[1], FsSectorUse::kBoot);
  EXPECT_EQ(map.use[4], FsSectorUse::kAllocation);
  EXPECT_EQ(map.use[static_cast<size_t>(t.Root())], FsSectorUse::kDirectory);
  // Two steps: `owner` gives a sector's index into `owners`, and that holds the name, so all
  // sectors of one file can share one text.
  EXPECT_EQ(map.owners[static_cast<size_t>(map.owner[static_cast<size_t>(t.Root())])],
            "the root directory");
  EXPECT_EQ(map.use[static_cast<size_t>(file)], FsSectorUse::kFile);
  EXPECT_EQ(map.owners[static_cast<size_t>(map.owner[static_cast<size_t>(file)])], "GAME.COM");
  EXPECT_EQ(map.owners[static_cast<size_t>(map.owner[static_cast<size_t>(sub)])], "SUB");
  EXPECT_EQ(map.use[700], FsSectorUse::kUnowned);
  EXPECT_EQ(map.use[720], FsSectorUse::kFree);

  FsCheckReport report;
  ASSERT_TRUE(m.fs->Check(false, &report).ok());
  // The root is not counted among the directories.
  EXPECT_EQ(report.files, 1);
  EXPECT_EQ(report.directories, 1);
  EXPECT_EQ(report.problems, std::vector<std::string>{"1 sector is marked used but nothing owns them"});
}

// Low byte first, as SpartaDOS stores its numbers: the bytes $2C $01 give 300. The shift binds
// tighter than the or.
int Word(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8; }

// --fix rebuilds the bitmap and the counter when nothing else is wrong, and
// otherwise writes nothing at all.
TEST(SpartaFileSystem, FixRebuildsTheBitmapAndCounterOrRefusesWhereItCouldLoseAnEntry) {
  // 720 x 128, the bitmap in sector 4: the root holds A.DAT and SUB, SUB holds B.DAT.
  struct Layout {
    int a, sub, b;  // first maps
  };
  const std::string refused =
      "a sector map or directory is damaged, and a bitmap rebuilt from what is left could free "
      "the rest of an entry";
  using Lines = std::vector<std::string>;
  struct Case {
    const char* what;
    std::function<void(TestVolume&, const Layout&)> damage;  // after the mount
    std::function<Lines(TestVolume&, const Layout&)> problems;
    std::string unfixable;  // "" when --fix repairs it
  };
  // The first data sector of A.DAT, from the first pointer of its map. It is looked up when a case
  // runs, because each case builds its own volume.
  const auto aData = [](TestVolume& t, const Layout& l) { return Word(t.Sector(l.a), 4); };
  const std::vector<Case> cases = {
      {"sectors used that nothing owns",
       [](TestVolume& t, const Layout&) {
         // 720 is the last sector, so the end of the bitmap is covered as well. Settle then brings
         // the counter in line with the bitmap; otherwise the report would have a second line
         // about it.
         for (int s : {600, 601, 720}) t.SetFree(s, false);
         t.Settle();
       },
       [](TestVolume&, const Layout&) {
         return Lines{"3 sectors are marked used but nothing owns them"};
       },
       ""},
      {"owned sectors marked free",
       [&](TestVolume& t, const Layout& l) {
         // One data sector and one map sector, a file's and a directory's, to show that the check
         // covers both kinds.
         t.SetFree(aData(t, l), true);
         t.SetFree(l.sub, true);
         t.Settle();
       },
       [&](TestVolume& t, const Layout& l) {
         return Lines{"sector " + std::to_string(aData(t, l)) + " of MAIN/A.DAT is marked free",
                      "sector " + std::to_string(l.sub) + " of MAIN/SUB/ is marked free"};
       },
       ""},
      {"a wrong counter", [](TestVolume& t, const Layout&) { TestVolume::Put16(t.Sector(1), 13, 100); },
       [](TestVolume& t, const Layout&) {
         int free = 0;
         // The bitmap has a bit per sector, highest bit first, 1 meaning free: sector 600 is bit 7
         // of byte 75, sector 720 bit 7 of byte 90.
         for (int s = 0; s <= 720; ++s) free += t.Sector(4)[s / 8] >> (7 - s % 8) & 1;
         return Lines{"the free counter says 100, the bitmap has " + std::to_string(free) +
                      " free sectors"};
       },
       ""},
      {"sector 0 and the bitmap marked free",
       [](TestVolume& t, const Layout&) {
         t.SetFree(0, true);
         t.SetFree(4, true);
         t.Settle();
       },
       [](TestVolume&, const Layout&) {
         return Lines{"the bitmap marks sector 0 free", "sector 4 of the bitmap is marked free"};
       },
       ""},
      // A's last data sector is also B's first; A's own is left unowned.
      {"a sector two files share",
       [](TestVolume& t, const Layout& l) {
         // A.DAT's 300 bytes take three data sectors, with pointers at 4, 6 and 8 of its map; the
         // one at 8 is the last.
         TestVolume::Put16(t.Sector(l.a), 8, Word(t.Sector(l.b), 4));
         // With A's lost sector this makes the two unowned ones reported. It is also something a
         // rebuild would change, so the refusal is seen to cover the harmless part too.
         t.SetFree(600, false);
         t.Settle();
       },
       [](TestVolume&, const Layout&) {
         return Lines{"MAIN/SUB/B.DAT shares 1 sector with MAIN/A.DAT",
                      "2 sectors are marked used but nothing owns them"};
       },
       refused},
      // B's 9 sectors are then owned by nothing: a rebuild would free them.
      {"a map chain that loops",
       [](TestVolume& t, const Layout& l) { TestVolume::Put16(t.Sector(l.b), 0, l.b); },
       [](TestVolume&, const Layout& l) {
         // The first two bytes of a map give the next map's sector, here the map itself. B.DAT's
         // 1000 bytes take 8 data sectors, which with the map makes the 9 reported.
         return Lines{"MAIN/SUB/B.DAT: the sector maps loop back to sector " + std::to_string(l.b),
                      "9 sectors are marked used but nothing owns them"};
       },
       refused},
      {"a directory header naming another parent",
       [](TestVolume& t, const Layout& l) {
         // The first pointer of SUB's map leads to its first data sector, where the directory's
         // header starts; bytes 1 and 2 of the header name the parent's map.
         TestVolume::Put16(t.Sector(Word(t.Sector(l.sub), 4)), 1, l.a);
         t.SetFree(600, false);
         t.Settle();
       },
       [](TestVolume& t, const Layout& l) {
         return Lines{"MAIN/SUB: the header names parent map " + std::to_string(l.a) +
                          ", the parent's map is " + std::to_string(t.Root()),
                      "1 sector is marked used but nothing owns them"};
       },
       refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestVolume t(720, 128);
    Layout l;
    l.a = t.AddFile(t.Root(), "A", "DAT", Pattern(300, 1));
    l.sub = t.AddDirectory(t.Root(), "SUB");
    l.b = t.AddFile(l.sub, "B", "DAT", Pattern(1000, 2));
    Mounted m(t, 720, 128);
    // After Mounted, whose constructor settles the volume: a wrong counter put in earlier would be
    // set right before the check could see it.
    c.damage(t, l);
    const std::vector<Bytes> before = t.Sectors();
    t.ResetWrites();

    FsCheckReport check;
    ASSERT_TRUE(m.fs->Check(false, &check).ok());
    // The expected lines are worked out from the damaged sectors, so this has to come before the
    // repair.
    EXPECT_EQ(check.problems, c.problems(t, l));
    EXPECT_EQ(check.unfixable, c.unfixable);
    EXPECT_EQ(check.fixable, c.unfixable.empty());
    FsCheckReport fix;
    // Succeeds in refused cases too: a refusal is told through `unfixable` and `fixed`, not
    // through the status.
    ASSERT_TRUE(m.fs->Check(true, &fix).ok());
    EXPECT_EQ(fix.fixed, c.unfixable.empty());
    if (!c.unfixable.empty()) {
      EXPECT_EQ(t.Writes(), 0);
      EXPECT_TRUE(t.Sectors() == before) << "a refused repair writes nothing";
      continue;
    }
    EXPECT_EQ(m.Problems(), Lines{});
    EXPECT_EQ(m.fs->FreeSectors(), static_cast<unsigned>(Word(t.Sector(1), 13)));
    EXPECT_EQ(t.Sector(1)[38], before[1][38] + 1) << "the sequence number counts the change";
    // In sector 1 a repair may change just the free counter at 13 and 14 and the sequence number
    // at 38.
    for (size_t i = 0; i < 128; ++i) {
      if (i != 13 && i != 14 && i != 38) {
        EXPECT_EQ(t.Sector(1)[i], before[1][i]) << "byte " << i;
      }
    }
    // Sector 4, the bitmap, is the one other sector that may change; `before` is indexed by sector
    // number, like the volume.
    for (size_t s = 2; s < before.size(); ++s) {
      if (s != 4) {
        EXPECT_TRUE(t.Sector(static_cast<int>(s)) == before[s]) << "sector " << s;
      }
    }
    // Reading both files back shows that the rebuilt bitmap came with maps and data left intact.
    EXPECT_EQ(m.Read("A.DAT"), Pattern(300, 1));
    ASSERT_TRUE(m.fs->EnterDirectory(m.Index("SUB")).ok());
    EXPECT_EQ(m.Read("B.DAT"), Pattern(1000, 2));
  }
}

// Covers what Mounted goes round: choosing the file system for an image file, and writes that pass
// through the container to the host.
TEST(SpartaFileSystem, AnImageOfItsKindIsMountedByItsBidAndWrittenThroughTheContainer) {
  for (int size : {128, 256}) {
    SCOPED_TRACE(size);
    test::TempDir dir;
    const std::string path = dir.File("sparta.atr");
    {
      TestVolume t(720, size);
      t.AddFile(t.Root(), "README", "TXT", Pattern(500, 1));
      test::WriteHostFile(path, test::SpartaAtr(t, 720, size));
    }
    ScriptedPlatform ui;
    std::unique_ptr<FileSystem> fs;
    ASSERT_TRUE(OpenFileSystem(ui, path, false, &fs).ok());
    ASSERT_EQ(fs->Summary().kindName, "SpartaDOS");
    ASSERT_TRUE(fs->WriteFile("new.bin", std::make_unique<MemoryFile>(Pattern(900, 2)),
                              "NEW     BIN").ok());
    fs.reset();  // the image closes

    // Opened afresh, so the listing and the bytes can come only from what reached the host file.
    ASSERT_TRUE(OpenFileSystem(ui, path, false, &fs).ok());
    std::vector<FsEntry> entries;
    ASSERT_TRUE(fs->List(&entries).ok());
    ASSERT_EQ(entries.size(), 2u);
    Bytes bytes;
    ASSERT_TRUE(fs->ReadFile(entries[0].index, &bytes).ok());
    EXPECT_EQ(bytes, Pattern(500, 1));
    ASSERT_TRUE(fs->ReadFile(entries[1].index, &bytes).ok());
    EXPECT_EQ(bytes, Pattern(900, 2));
    FsCheckReport report;
    ASSERT_TRUE(fs->Check(false, &report).ok());
    EXPECT_EQ(report.problems, std::vector<std::string>{});
    // Neither opening the image nor adding a file under a free name may ask or report anything.
    EXPECT_TRUE(ui.boxes.empty());
  }
}

TEST(SpartaFileSystem, BidsOnlyForItsOwnVolumes) {
  struct Case {
    const char* what;
    std::function<void(Bytes&)> change;  // of sector 1
    const char* why;
  } cases[] = {
      {"a SpartaDOS volume", [](Bytes&) {}, ""},
      {"no SpartaDOS mark", [](Bytes& s1) { s1[7] = 0; }, "sector 1 does not mark a SpartaDOS volume"},
      {"another version", [](Bytes& s1) { s1[32] = 0x11; }, "unknown SpartaDOS file-system version $11"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const std::string path = dir.File("x.atr");
    TestVolume t(720, 128);
    // Applied to sector 1 before the image file is made, since the bid reads the file and not `t`.
    c.change(t.Sector(1));
    test::WriteHostFile(path, test::SpartaAtr(t, 720, 128));
    ScriptedPlatform ui;
    SectorDevice device;
    device.platform = &ui;
    device.imagePath = path;
    // The steps that opening an image takes, done by hand: the kind is detected, the file opened
    // and the container checked before BidSparta may read sector 1.
    DetectImageKind(device, path);
    device.imageFile = ui.OpenFile(path, OpenMode::kReadOnly, nullptr);
    ASSERT_TRUE(CheckContainer(device).ok());
    std::string why;
    // A case with a reason expects no bid, and the reason must match word for word, version number
    // included.
    EXPECT_EQ(BidSparta(device, &why), *c.why ? kBidNone : kBidSignature);
    EXPECT_EQ(why, c.why);
    // Without a SpartaDOS bid the choice falls to DOS 2, so such an image still gets a file
    // system.
    EXPECT_STREQ(ChooseFileSystem(device, nullptr)->name, *c.why ? "DOS 2" : "SpartaDOS");
  }
}

}  // namespace
}  // namespace veltor
