/*
 * Checks the name conversions and the directory lookup against literal 11-character names. The
 * conversion tests are tables run in a loop, each failure naming its input, and need no disk. The
 * FindEntry tests write entries into a mounted fixture image through `m` and check two results of
 * each lookup: the returned slot and `freeSlot`, which FindEntry sets anew on every call.
 */
#include <gtest/gtest.h>

#include "fs/dos2/directory.h"
#include "fs/dos2/entry.h"
#include "fs/dos2/names.h"
#include "tests/support/mounted_disk.h"

namespace veltor::test {
namespace {

// The row of odd bytes shows the subtraction of 32 at its edges: 0xE4 becomes 0xC4, '{' becomes
// '[' and 0x7F becomes '_', all above 'Z' and dropped, while 'z' becomes 'Z' and stays. "dir/"
// comes out blank because the separator clears what was gathered.
TEST(HostNameToAtari, ConvertsTheLastPathElement) {
  const struct {
    const char* host;
    const char* atari;
  } kCases[] = {
      {"readme.txt", "README  TXT"},
      {"C:\\dir\\game.obj.bak", "GAME    BAK"},
      {"/home/u/dir/game.obj", "GAME    OBJ"},
      {"my file.txt", "MYFILE  TXT"},
      {"verylongname.c", "VERYLONGC  "},
      {"verylongername", "VERYLONGERN"},
      {".profile", "        PRO"},
      {"a_b", "AB         "},
      {"", "           "},
      {"dir/", "           "},
      {"x.", "X          "},
      {"1-2!.$$$", "1-2!    $$$"},
      {"\xe4\xf6z{|}~.t\x7f", "Z       T  "},
      {"a.b.c.d", "A       D  "},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(HostNameToAtari(c.host), c.atari) << c.host;
  }
}

// The last two rows differ in what is quoted: 0xC3 0x89 is a lead byte with its continuation and
// comes back as two bytes, 0x9B stands alone and comes back as one.
TEST(NewNameProblem, RefusesWhatImportNeverMakes) {
  const struct {
    const char* name;
    const char* ext;
    const char* problem;  // "" = a name import could make
  } kCases[] = {
      {"PLAY", "COM", ""},
      {"play", "com", ""},
      {"1-2!", "$$$", ""},
      {"", "X", "the name part is empty"},
      {"", "", "the name part is empty"},
      {"   ", "", "the name part is empty"},
      {"ABC  ", "D ", ""},  // trailing spaces are padding
      {"..", "X", "an Atari name has no character '.'"},
      {"A", "B.C", "an Atari name has no character '.'"},
      {"A B", "C", "an Atari name has no character ' '"},
      {"*", "*", "an Atari name has no character '*'"},
      {"A?", "", "an Atari name has no character '?'"},
      {"X/Y", "", "an Atari name has no character '/'"},
      {"A_B", "", "an Atari name has no character '_'"},
      {"\xc3\x89T\xc3\x89", "TXT", "an Atari name has no character '\xc3\x89'"},
      {"A", "\x9b", "an Atari name has no character '\x9b'"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(NewNameProblem(c.name, c.ext), c.problem) << c.name << "." << c.ext;
  }
}

// The row "A B     C  " shows that only trailing spaces go; the one inside the name stays.
TEST(AtariNameToDisplay, JoinsTrimmedParts) {
  const struct {
    const char* atari;
    const char* display;
  } kCases[] = {
      {"README  TXT", "README.TXT"},
      {"A B     C  ", "A B.C"},
      {"README     ", "README."},
      {"           ", "."},
      {"ABCDEFGHXYZ", "ABCDEFGH.XYZ"},
      {"AB", "AB."},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(AtariNameToDisplay(c.atari), c.display) << c.atari;
  }
}

// A row's two texts and its stored 11 characters give the same display
// form; a subdirectory's path element drops the dot of an empty extension,
// and after a name of 8 characters.
TEST(AtariNameToDisplay, RowTextsAndPathElements) {
  const struct {
    const char* name;
    const char* ext;
    const char* display;
    const char* element;
  } kCases[] = {
      {"GAMES", "ARC", "GAMES.ARC", "GAMES.ARC"},
      {"GAMES", "", "GAMES.", "GAMES"},
      {"ABCDEFGH", "XYZ", "ABCDEFGH.XYZ", "ABCDEFGHXYZ"},
      {"ABCDEFGH", "", "ABCDEFGH.", "ABCDEFGH"},
      {"A B", "C", "A B.C", "A B.C"},
      {"", "", ".", ""},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(AtariNameToDisplay(c.name, c.ext), c.display) << c.name << "|" << c.ext;
    // Goes through the padded 11 characters and back, so padding and trimming must cancel out.
    EXPECT_EQ(AtariNameToDisplay(FormatAtariName(c.name, c.ext)), c.display) << c.name;
    EXPECT_EQ(DirPathElement(c.name, c.ext), c.element) << c.name << "|" << c.ext;
  }
}

// The texts of a stored name are the list's: bit 7 off, odd bytes '~',
// trailing spaces cut.
TEST(EntryNameTexts, CleansTheStoredFields) {
  const struct {
    // A std::string because one row holds zero bytes, which survive only with the length 11 given.
    // The literal after \xC7 is split, or the 'A' behind it would be read as another hex digit.
    std::string stored;  // the 11 name bytes
    const char* name;
    const char* ext;
  } kCases[] = {
      {"NOEXT      ", "NOEXT", ""},
      {"A B     C  ", "A B", "C"},
      {std::string("\xC7" "AME    \x01\x7F ", 11), "GAME", "~~"},
      {std::string("AB\0     X\0\0", 11), "AB~~~~~~", "X~~"},
  };
  for (const auto& c : kCases) {
    uint8_t entry[kDirEntrySize] = {};
    std::copy(c.stored.begin(), c.stored.end(), entry + kEntryName);
    const NameTexts texts = EntryNameTexts(entry);
    EXPECT_EQ(texts.name, c.name) << c.stored;
    EXPECT_EQ(texts.ext, c.ext) << c.stored;
  }
}

// In the last case I, J and Z are lost: an overlong name part is cut at 8 and doesn't spill into
// the extension, as it does in HostNameToAtari.
TEST(FormatAtariName, PadsAndCutsBothParts) {
  EXPECT_EQ(FormatAtariName("GAMES", "ARC"), "GAMES   ARC");
  EXPECT_EQ(FormatAtariName("", "X"), "        X  ");
  EXPECT_EQ(FormatAtariName("", ""), "           ");
  EXPECT_EQ(FormatAtariName("ABCDEFGHIJ", "WXYZ"), "ABCDEFGHWXY");
}

// GoogleTest builds a new fixture object for each test, so every test opens its own disk and
// entries put by one don't reach the next.
class FindEntryTest : public ::testing::Test {
 protected:
  void SetUp() override { m.Open(StandardFixtures()[0]); }
  MountedDisk m;
};

TEST_F(FindEntryTest, DeletedSlotsBeforeTheMatchGiveTheFreeSlot) {
  for (int k = 0; k < 3; ++k) m.PutEntry(k, kFlagDeleted, 1, 4, "OLD     TXT");
  m.PutEntry(3, kFlagNewFile, 1, 4, "WANTED  TXT");
  // A start value that is neither -1 nor an expected slot, so the checks pass only if FindEntry
  // writes it.
  int freeSlot = 99;
  EXPECT_EQ(FindEntry(m.disk, "WANTED  TXT", freeSlot), 3);
  // Three slots are reusable; the first must win over the later ones.
  EXPECT_EQ(freeSlot, 0);
  EXPECT_EQ(FindEntry(m.disk, "MISSING TXT", freeSlot), -1);
  EXPECT_EQ(freeSlot, 0);
  EXPECT_EQ(FindEntry(m.disk, "OLD     TXT", freeSlot), -1) << "deleted entries never match";
}

TEST_F(FindEntryTest, FullDirectoryHasNoFreeSlot) {
  // Every slot is in use, so the scan runs to its end without meeting a deleted or never used
  // entry.
  for (int k = 0; k < kDirSlots; ++k) m.PutEntry(k, kFlagNewFile, 1, 4, "F" + std::to_string(k));
  int freeSlot = 99;
  EXPECT_EQ(FindEntry(m.disk, "NOTHERE    ", freeSlot), -1);
  EXPECT_EQ(freeSlot, -1);
  EXPECT_EQ(FindEntry(m.disk, "", freeSlot), -1);
  EXPECT_EQ(freeSlot, -1);
  // Finds the very last slot, and tells F63 from F6 in slot 6, which differs at the third
  // character.
  EXPECT_EQ(FindEntry(m.disk, FormatAtariName("F63", ""), freeSlot), 63);
}

TEST_F(FindEntryTest, MatchesEveryEntryInUseUpToTheFirstNeverUsedSlot) {
  m.PutEntry(0, kFlagSubdir, 8, 400, "GAMES      ");
  m.PutEntry(1, kFlagHidden, 1, 4, "HIDDEN  SYS");
  m.PutEntry(2, kFlagNewFile, 1, 4, "lower   txt");
  // Slot 3 never used; slot 4 looks valid but lies behind the end.
  m.PutEntry(4, kFlagNewFile, 1, 4, "BEHIND     ");
  // Ends the directory at slot 3 whatever the image held there, so the valid entry in slot 4 must
  // stay out of reach.
  EntryBytes(m.vs(), 3)[kEntryFlags] = 0;
  int freeSlot = 99;
  EXPECT_EQ(FindEntry(m.disk, "GAMES      ", freeSlot), 0);
  EXPECT_EQ(FindEntry(m.disk, "HIDDEN  SYS", freeSlot), 1);
  EXPECT_EQ(FindEntry(m.disk, "lower   txt", freeSlot), 2);
  EXPECT_EQ(FindEntry(m.disk, "LOWER   TXT", freeSlot), -1) << "case counts";
  EXPECT_EQ(FindEntry(m.disk, "BEHIND     ", freeSlot), -1);
  // Left by the BEHIND lookup: slots 0 to 2 are in use, so the slot that ends the scan is also the
  // first free one.
  EXPECT_EQ(freeSlot, 3);
}

TEST_F(FindEntryTest, ZeroByteEndsTheComparedText) {
  std::string stored = "AB";
  // Fills the name field to 11 bytes with zeros instead of the usual spaces.
  stored += std::string(9, '\0');
  m.PutEntry(0, kFlagNewFile, 1, 4, stored);
  int freeSlot = 99;
  EXPECT_EQ(FindEntry(m.disk, "AB", freeSlot), 0);
  // Differs at the third character, where the entry has a zero and the wanted name a space.
  EXPECT_EQ(FindEntry(m.disk, "AB         ", freeSlot), -1);
  // The empty name only asks for the free slot, even past an entry whose
  // name starts with a zero byte.
  m.PutEntry(1, kFlagNewFile, 1, 4, std::string(11, '\0'));
  EXPECT_EQ(FindEntry(m.disk, "", freeSlot), -1);
  // Had the empty name matched slot 1, the scan would have stopped there and left -1 here.
  EXPECT_EQ(freeSlot, 2);
}

}  // namespace
}  // namespace veltor::test
