/*
 * Makes, enters, leaves and renames directories on a mounted fixture image, with scripted answers
 * in place of the user. An answer has to be queued before the call that asks for it, and the
 * recorded boxes and dialogs then show what was asked. Entering and leaving share the path stack
 * and the volume's currentDir, so the tests check both together. Where the stored result matters,
 * the volume is mounted again or the image bytes are compared.
 */
#include <gtest/gtest.h>

#include "fs/dos2/directory.h"
#include "fs/dos2/entry.h"
#include "fs/dos2/listing.h"
#include "fs/dos2/subdir.h"
#include "fs/dos2/bitmap.h"
#include "tests/support/mounted_disk.h"
#include "view/file_list.h"

namespace veltor::test {
namespace {

// Opens a new volume for each test. Tests that need a clean volume for each table row open their
// own MountedDisk and leave m alone.
class SubdirTest : public ::testing::Test {
 protected:
  void SetUp() override { m.Open(StandardFixtures()[0]); }
  // Both ends are included: Range(4, 10) gives seven sectors, one too few for a directory.
  static std::vector<int> Range(int from, int to) {
    std::vector<int> v;
    for (int s = from; s <= to; ++s) v.push_back(s);
    return v;
  }
  // The result of MakeDirectory is dropped, so a failure here shows only in the checks that
  // follow.
  void Mkdir(const std::string& name, const std::string& ext) {
    m.ui.makeDirAnswers.push_back({DialogResult::kOk, name, ext});
    MakeDirectory(m.disk);
  }
  // Lists the directory anew and looks for the slot, not the row position, because a
  // subdirectory's listing starts with a ".." row. A missing slot is recorded as a failure, and an
  // empty entry lets the test run on.
  ListedEntry EntryOf(int slot) {
    ListDirectory(m.disk);
    for (const ListedEntry& r : m.disk.listing.entries) {
      if (r.slot == slot) return r;
    }
    ADD_FAILURE() << "no row for slot " << slot;
    return {};
  }
  MountedDisk m;
};

TEST_F(SubdirTest, RunSearch) {
  // The search starts at sector 4 and takes the first run of eight. With 4-10 and 12-19 free, the
  // run restarts at 12 and is full at 19, so the start is 19 - 7 = 12. Twenty free sectors with
  // gaps are enough in number but never adjoin, hence the "sequential" message. With 1-8 free,
  // only 4-8 count, which is five and so too few.
  const struct {
    const char* name;
    std::vector<int> free;
    int start;          // -1: no directory
    const char* error;  // with caption "Mkdir error"
  } kCases[] = {
      {"gap then run", [] { auto a = Range(4, 10), b = Range(12, 19); a.insert(a.end(), b.begin(), b.end()); return a; }(), 12, nullptr},
      {"seven free", Range(4, 10), -1, "There isn't enough free sectors for making directory."},
      {"twenty scattered", [] { std::vector<int> v; for (int s = 4; s < 4 + 20 * 2; s += 2) v.push_back(s); return v; }(), -1,
       "There isn't enough free sequential sectors for making directory."},
      {"none", {}, -1, "Atari disk is full."},
      {"longer stretch", Range(30, 50), 30, nullptr},
      {"ending at maxSector", Range(713, 720), 713, nullptr},
      {"sectors 1-3 never count", {1, 2, 3, 4, 5, 6, 7, 8}, -1,
       "There isn't enough free sectors for making directory."},
  };
  for (const auto& c : kCases) {
    MountedDisk d;
    d.Open(StandardFixtures()[0]);
    // Marks the whole volume used first, so that the case's list is exactly what is free.
    for (int s = 1; s <= d.vs().maxSector; ++s) MarkSector(d.vs(), s, false);
    for (int s : c.free) MarkSector(d.vs(), s, true);
    if (c.error) {
      d.ui.Then(Answer::kOk);
      EXPECT_EQ(MakeDirectory(d.disk), Result::kFailed) << c.name;
      EXPECT_EQ(d.ui.boxes, std::vector<Box>({{c.error, "Mkdir error", Icon::kError, Buttons::kOk}}))
          << c.name;
      // Slot and sectors are looked for before the name is asked, so a disk without room never
      // brings up the dialog.
      EXPECT_TRUE(d.ui.makeDirDialogs.empty()) << c.name << ": no dialog";
      EXPECT_EQ(EntryBytes(d.vs(), 0)[kEntryFlags], kFlagNeverUsed) << c.name;
    } else {
      d.ui.makeDirAnswers.push_back({DialogResult::kOk, "DIR", ""});
      EXPECT_EQ(MakeDirectory(d.disk), Result::kDone) << c.name;
      EXPECT_EQ(ReadDirEntry(d.vs(), 0).startSector, c.start) << c.name;
    }
  }
}

TEST_F(SubdirTest, MakesAnEmptyDirectory) {
  // Old contents in the sectors the directory will take.
  for (int s = 4; s < 12; ++s) m.PutDataSector(s, std::vector<uint8_t>(100, 0xEE), 0, 0);
  // Takes slot 0 without using a sector, so the new directory goes to slot 1 but still starts at
  // sector 4.
  m.PutFile(0, "FILE       ", {});
  FileTypeRules rules;
  ASSERT_TRUE(ParseFileTypeConfig("", rules).ok());
  ListDirectory(m.disk);
  m.ui.makeDirAnswers.push_back({DialogResult::kOk, "GAMES", "ARC"});
  MakeDirectory(m.disk);
  ASSERT_EQ(m.ui.makeDirDialogs.size(), 1u);
  EXPECT_EQ(m.ui.makeDirDialogs[0].nameText, "");
  EXPECT_EQ(m.ui.makeDirDialogs[0].extText, "");
  EXPECT_EQ(m.ui.makeDirDialogs[0].pathLabel, "");
  // Reads the volume back from the image, so the checks below see what was saved and not what was
  // left in memory.
  m.Remount();
  const DirEntry e = ReadDirEntry(m.vs(), 1);
  EXPECT_EQ(e.flags, kFlagSubdir);
  EXPECT_EQ(e.sectorCount, 8);
  EXPECT_EQ(e.startSector, 4);
  EXPECT_EQ(e.atariName, "GAMES   ARC");
  for (int s = 4; s < 12; ++s) {
    // The old 0xEE bytes must be gone, or they would be read as directory entries once the
    // directory is entered.
    EXPECT_EQ(m.ReadRaw(s), std::vector<uint8_t>(128, 0)) << s;
    EXPECT_FALSE(SectorIsFree(m.vs(), s)) << s;
  }
  const FileList shown = MakeFileList(m.listings.shown.back(), rules);
  EXPECT_EQ(shown.rows.back(), (DirRow{"GAMES", "ARC", "008", 11, 1}));
  EXPECT_EQ(shown.statusText, "2 files, 8/707 sec (S)");
}

// The blank check looks at the joined eleven characters, not at the name part alone. An extension
// without a name is therefore accepted and stored behind eight spaces, while spaces in both parts
// are refused.
TEST_F(SubdirTest, NamesFromTheDialog) {
  const struct {
    const char* name;
    const char* ext;
    const char* stored;  // nullptr: "Empty directory name."
  } kCases[] = {
      {"", "X", "        X  "},
      {"", "", nullptr},
      {"   ", " ", nullptr},
      {"GAMES", "", "GAMES      "},
  };
  for (const auto& c : kCases) {
    MountedDisk d;
    d.Open(StandardFixtures()[0]);
    d.ui.makeDirAnswers.push_back({DialogResult::kOk, c.name, c.ext});
    // Only a refused name brings up a box, so only then is an answer queued for it.
    if (!c.stored) d.ui.Then(Answer::kOk);
    const auto before = d.Bytes();
    EXPECT_EQ(MakeDirectory(d.disk), c.stored ? Result::kDone : Result::kFailed) << c.name;
    if (c.stored) {
      EXPECT_EQ(ReadDirEntry(d.vs(), 0).atariName, c.stored) << "'" << c.name << "'";
    } else {
      EXPECT_EQ(d.ui.boxes, std::vector<Box>({{"Empty directory name.", "Mkdir error",
                                               Icon::kError, Buttons::kOk}}))
          << "'" << c.name << "'";
      // The name is checked before any sector is zeroed or marked, so a refusal leaves the image
      // as it was.
      EXPECT_EQ(d.Bytes(), before);
    }
  }
}

TEST_F(SubdirTest, CancelFullDirectoryAndDuplicates) {
  const auto before = m.Bytes();
  m.ui.makeDirAnswers.push_back({DialogResult::kCancel, "X", ""});
  EXPECT_EQ(MakeDirectory(m.disk), Result::kDeclined);
  EXPECT_EQ(m.Bytes(), before);
  EXPECT_EQ(EntryBytes(m.vs(), 0)[kEntryFlags], kFlagNeverUsed);

  Mkdir("SAME", "");
  // Making a directory does not look for a name clash. The second SAME gets the next slot and its
  // own eight sectors.
  Mkdir("SAME", "");
  EXPECT_EQ(ReadDirEntry(m.vs(), 0).atariName, ReadDirEntry(m.vs(), 1).atariName);
  EXPECT_NE(ReadDirEntry(m.vs(), 0).startSector, ReadDirEntry(m.vs(), 1).startSector);

  // Slots 0 and 1 hold the two directories, so this fills the rest. The entries have no sectors,
  // which leaves the missing slot as the only reason to fail.
  for (int k = 2; k < kDirSlots; ++k) m.PutEntry(k, kFlagNewFile, 0, 0, "F");
  m.ui.Then(Answer::kOk);
  EXPECT_EQ(MakeDirectory(m.disk), Result::kFailed);
  EXPECT_EQ(m.ui.boxes, std::vector<Box>({{"Directory structure is full.", "Mkdir error",
                                           Icon::kError, Buttons::kOk}}));
  // The cancelled dialog and the two for SAME make three.
  EXPECT_EQ(m.ui.makeDirDialogs.size(), 3u) << "no dialog for the full directory";
}

TEST_F(SubdirTest, EnterAndLeave) {
  Mkdir("GAMES", "ARC");
  EXPECT_EQ(EnterDirectory(m.disk, EntryOf(0).slot), Result::kDone);
  EXPECT_EQ(m.disk.dirPath.PathText(), "GAMES.ARC/");
  // GAMES.ARC took the lowest free run, sectors 4-11, and its first sector identifies the current
  // directory.
  EXPECT_EQ(m.vs().currentDir, 4);
  EXPECT_EQ(m.listings.shown.back().entries.at(0).name, "..");

  Mkdir("ABCDEFGH", "XYZ");
  EXPECT_EQ(m.ui.makeDirDialogs.back().pathLabel, "GAMES.ARC/");
  // The new directory lives in the subdirectory's sectors.
  EXPECT_EQ(m.ReadRaw(4)[kEntryFlags], kFlagSubdir);
  EnterDirectory(m.disk, EntryOf(0).slot);
  // A name that fills all eight characters is joined to its extension without a dot, unlike
  // GAMES.ARC.
  EXPECT_EQ(m.disk.dirPath.PathText(), "GAMES.ARC/ABCDEFGHXYZ/");
  // Sectors 4-11 belong to the parent, so the next free run starts at 12.
  EXPECT_EQ(m.vs().currentDir, 12);

  EXPECT_EQ(LeaveDirectory(m.disk), Result::kDone);
  EXPECT_EQ(m.disk.dirPath.PathText(), "GAMES.ARC/");
  EXPECT_EQ(m.vs().currentDir, 4);
  LeaveDirectory(m.disk);
  EXPECT_EQ(m.disk.dirPath.PathText(), "");
  EXPECT_EQ(m.vs().currentDir, kRootDirSector);
  // At depth 0 LeaveDirectory returns before it mounts or lists, so the number of listings must
  // not grow.
  const size_t listings = m.listings.shown.size();
  EXPECT_EQ(LeaveDirectory(m.disk), Result::kFailed);
  EXPECT_EQ(m.vs().currentDir, kRootDirSector);
  EXPECT_EQ(m.listings.shown.size(), listings) << "nothing happens at the root";
}

TEST_F(SubdirTest, EnterRefusesWhatItCannotEnter) {
  Mkdir("GAMES", "");
  // Taken before the entry is altered. Only its slot is used below, so the later changes do not
  // make it stale.
  const ListedEntry row = EntryOf(0);
  const struct {
    const char* name;
    int depth;
    int start;
    uint8_t flags;
    Result result;
  } kCases[] = {
      {"depth 64", 64, 4, kFlagSubdir, Result::kFailed},
      {"start at maxSector", 0, 720, kFlagSubdir, Result::kDamaged},
      {"not exactly 0x10", 0, 4, 0x30, Result::kFailed},
  };
  for (const auto& c : kCases) {
    // Each row sets depth, flags and start sector, so nothing carries over from the row before.
    // The start check refuses 720 because it must lie below maxSector, which is 720 here.
    m.disk.dirPath.depth = c.depth;
    uint8_t* e = EntryBytes(m.vs(), 0);
    e[kEntryFlags] = c.flags;
    Put16(e + kEntryStartSector, static_cast<uint16_t>(c.start));
    EXPECT_EQ(EnterDirectory(m.disk, row.slot), c.result) << c.name;
    // The path is pushed and currentDir moved only after the checks have passed, so a refusal
    // leaves both alone.
    EXPECT_EQ(m.disk.dirPath.depth, c.depth) << c.name;
    EXPECT_EQ(m.vs().currentDir, kRootDirSector) << c.name;
  }
}

TEST_F(SubdirTest, EnterADirectoryOutsideTheImageIsFatal) {
  Mkdir("GAMES", "");
  // 715 is below maxSector, so EnterDirectory's own check lets it pass. Eight sectors from there
  // would reach 722, beyond the volume's 720, and the mount fails.
  Put16(EntryBytes(m.vs(), 0) + kEntryStartSector, 715);
  try {
    EXPECT_EQ(EnterDirectory(m.disk, EntryOf(0).slot), Result::kFailed);
    // EnterDirectory only returns kFailed and leaves the cause in failure. This call turns it into
    // the exception caught below.
    EndRunIfFailed(m.ui, m.vs().failure);  // as the front ends end a run
    ADD_FAILURE() << "no fatal error";
  } catch (const FatalErrorException& e) {
    EXPECT_EQ(e.text,
              "Image file doesn't contain all the necessary directory sectors.\n(Maybe it's some "
              "kind of short autobootable image?!)\n");
  }
}

TEST_F(SubdirTest, Rename) {
  m.PutFile(0, "ONE        ", {});
  m.PutFile(1, "TWO     TXT", {});
  m.PutFile(2, "TWO     TXT", {});
  const Box question{"Name 'TWO     TXT' exist. Rename really?", "Rename warning",
                     Icon::kQuestion, Buttons::kYesNo};

  // The search returns the first entry of that name, here slot 1 itself, so no question is asked.
  // For slot 2 the same search finds slot 1, and the clash question comes up.
  EXPECT_TRUE(RenameEntry(m.disk, 1, "TWO", "TXT")) << "own name, first of its kind";
  EXPECT_TRUE(m.ui.boxes.empty());

  m.ui.Then(Answer::kNo);
  EXPECT_FALSE(RenameEntry(m.disk, 2, "TWO", "TXT")) << "an earlier entry has the name";
  m.ui.Then(Answer::kNo);
  const auto before = m.Bytes();
  EXPECT_FALSE(RenameEntry(m.disk, 0, "TWO", "TXT"));
  EXPECT_EQ(m.Bytes(), before);
  EXPECT_EQ(m.ui.boxes, std::vector<Box>({question, question}));

  m.ui.Then(Answer::kYes);
  EXPECT_TRUE(RenameEntry(m.disk, 0, "TWO", "TXT"));
  m.Remount();
  const DirEntry e = ReadDirEntry(m.vs(), 0);
  EXPECT_EQ(e.atariName, "TWO     TXT");
  // Renaming reads the entry, replaces the name and writes it back, so flags and start sector are
  // kept.
  EXPECT_EQ(e.flags, kFlagNewFile);

  // A blank name is none that import makes: refused with a box, nothing written.
  m.ui.boxes.clear();
  m.ui.Then(Answer::kOk);
  const auto named = m.Bytes();
  EXPECT_FALSE(RenameEntry(m.disk, 2, "", ""));
  EXPECT_EQ(m.Bytes(), named);
  EXPECT_EQ(m.ui.boxes, std::vector<Box>({{"'.': the name part is empty", "Rename error",
                                           Icon::kError, Buttons::kOk}}));
}

TEST_F(SubdirTest, RenameADirectory) {
  Mkdir("GAMES", "");
  EXPECT_TRUE(RenameEntry(m.disk, 0, "PLAY", "ARC"));
  m.Remount();
  const DirEntry e = ReadDirEntry(m.vs(), 0);
  EXPECT_EQ(e.flags, kFlagSubdir);
  EXPECT_EQ(e.atariName, "PLAY    ARC");
  EXPECT_EQ(e.startSector, 4);
}

}  // namespace
}  // namespace veltor::test
