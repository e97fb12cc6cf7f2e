/*
 * Moves about in the window: up to the parent directory, through the sort orders of the list, and
 * over to another image. After each step the rows and the caption are compared. For another image
 * the tests also look at locks, by trying to open the files for writing. The new image has to be
 * open before the old one closes, so a failed or cancelled choice must leave the old image shown,
 * locked and usable in the directory it was in.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <deque>

#include "fs/dos2/entry.h"
#include "image/sector_io.h"
#include "tests/support/main_dialog.h"

namespace veltor::test {
namespace {

// Root: HELLO.TXT (2 sectors), GAME.COM (1), ZAP.ASM (3) and the
// subdirectory UTILS holding COPY.COM.
std::vector<uint8_t> SampleImage() {
  // The sector counts 2, 1 and 3 are out of order in the slots, so sorting by them gives a
  // different list from the disk's own order.
  return ImageWith([](MountedDisk& d) {
    d.PutFile(0, "HELLO   TXT", {4, 5});
    d.PutFile(1, "GAME    COM", {6});
    d.PutFile(2, "ZAP     ASM", {7, 8, 9});
    PutSubdir(d, 3, "UTILS      ", 20);
    InsideDir(d, 20, [&] { d.PutFile(0, "COPY    COM", {10}); });
  });
}

std::vector<uint8_t> OtherImage() {
  return ImageWith([](MountedDisk& d) { d.PutFile(0, "OTHER   DAT", {4}); });
}

// An image's sectors without its ATR header.
std::vector<uint8_t> SectorsOnly(std::vector<uint8_t> atr) {
  // The 16 bytes erased are the ATR header. The vector is passed by value, so the caller's image
  // keeps its own.
  atr.erase(atr.begin(), atr.begin() + 16);
  return atr;
}

void Enter(MainDialog& m, const char* shown) {
  m.view.selected.clear();
  m.view.Select({shown});
  ASSERT_TRUE(m.dlg.OpenSelectedItem()) << shown;
}

// At the root the path is empty and the command returns before listing anything, hence the
// unchanged count. In UTILS the same command lists the root again and takes the directory out of
// the caption.
TEST(ParentDirectory, LeavesASubdirectoryAndDoesNothingAtTheRoot) {
  MainDialog m;
  m.Open(SampleImage());
  const int listings = m.view.listings;
  m.dlg.OnParentDirectory();
  EXPECT_EQ(m.view.listings, listings) << "at the root";
  Enter(m, "UTILS.");
  EXPECT_EQ(m.view.Shown(), (std::vector<std::string>{"..", "COPY.COM"}));
  m.dlg.OnParentDirectory();
  EXPECT_EQ(m.view.Shown(), (std::vector<std::string>{"HELLO.TXT", "GAME.COM", "ZAP.ASM", "UTILS."}));
  EXPECT_EQ(m.view.caption, "disk.atr");
  EXPECT_TRUE(m.ui.boxes.empty());
}

// Clicks on one column go from ascending to descending and then back to the disk's order. The
// order belongs to the window, so it survives a refresh and a change of directory.
TEST(ColumnClick, SortsTheRowsKeepsTheOrderOverListingsAndOpensBySlot) {
  MainDialog m;
  m.Open(SampleImage());
  m.dlg.OnColumnClick(2);  // Sec, ascending
  EXPECT_EQ(m.view.Shown(), (std::vector<std::string>{"GAME.COM", "HELLO.TXT", "ZAP.ASM", "UTILS."}));
  m.dlg.OnColumnClick(2);  // descending
  EXPECT_EQ(m.view.Shown(), (std::vector<std::string>{"UTILS.", "ZAP.ASM", "HELLO.TXT", "GAME.COM"}));
  m.dlg.OnRefresh();
  EXPECT_EQ(m.view.Shown()[0], "UTILS.") << "a new listing keeps the order";

  // The second row is HELLO.TXT's: its action runs, whatever its slot.
  m.view.selected = {2};
  // Row 2, counted from 0, of UTILS., ZAP.ASM, HELLO.TXT, GAME.COM is HELLO.TXT, whose slot is 0.
  // The row carries its entry index along when sorted; taking the row number as the slot would
  // open ZAP.ASM.
  ASSERT_TRUE(m.dlg.OpenSelectedItem());
  ASSERT_EQ(m.ui.shellCalls.size(), 1u);
  EXPECT_NE(m.ui.shellCalls[0].path.find("HELLO.TXT"), std::string::npos) << m.ui.shellCalls[0].path;

  // Inside the subdirectory ".." stays first; a third click gives the
  // disk's order back.
  m.dlg.OnColumnClick(0);
  Enter(m, "UTILS.");
  EXPECT_EQ(m.view.Shown(), (std::vector<std::string>{"..", "COPY.COM"}));
  // These are the second and third clicks on column 0, made inside UTILS; the root then appears in
  // the disk's order.
  m.dlg.OnColumnClick(0);
  m.dlg.OnColumnClick(0);
  m.dlg.OnParentDirectory();
  EXPECT_EQ(m.view.Shown(), (std::vector<std::string>{"HELLO.TXT", "GAME.COM", "ZAP.ASM", "UTILS."}));
}

// The image in `path` can be opened for writing (no run holds its lock).
bool Unlocked(MainDialog& m, const std::string& path) {
  OpenError error = OpenError::kNone;
  return m.ui.OpenFile(path, OpenMode::kReadWrite, &error) != nullptr;
}

TEST(OpenOtherImage, TheNewImageReplacesTheOldOnlyOnceOpen) {
  MainDialog m;
  m.Open(SampleImage());
  Enter(m, "UTILS.");
  const std::string old = m.imagePath;
  const std::vector<uint8_t> atr = OtherImage();
  // Without its header the image is plain sectors, and the name other.xfd tells its kind.
  const std::string other =
      m.HostFile("other.xfd", std::vector<uint8_t>(atr.begin() + kAtrHeaderLength, atr.end()));
  m.ui.openAnswers.push_back({other});
  m.dlg.OnOpenImage();
  EXPECT_EQ(m.ui.openDialogs, std::vector<std::string>{"Open Atari disk image"});
  EXPECT_TRUE(m.ui.boxes.empty());
  // UTILS was open in the old image, but the new one starts at its own root.
  EXPECT_EQ(m.view.Shown(), std::vector<std::string>{"OTHER.DAT"}) << "its root";
  EXPECT_EQ(m.view.caption, "other.xfd");
  EXPECT_EQ(m.dlg.Dos2Disk().vs.imageKind, kKindXfd);
  EXPECT_TRUE(m.dlg.Dos2Disk().vs.Writable());
  EXPECT_TRUE(Unlocked(m, old)) << "the old image's lock is given up";
  EXPECT_FALSE(Unlocked(m, other)) << "the new one is locked";
  // The caption first shows the part after the last slash; toggled, it shows the whole path. Both
  // must come from the new path, so the offset has to be worked out again for each image.
  m.dlg.ToggleCaption();
  EXPECT_EQ(m.view.caption, other) << "the caption toggles over the new path";
}

TEST(OpenOtherImage, AFailedOrCancelledOpenKeepsTheOldImage) {
  std::vector<uint8_t> badCount = OtherImage();
  // Sectors 1 to 3 take 3 * 128 = 384 bytes after the header, so sector 4 starts at 384 and sector
  // n at 384 + (n - 4) * 128; sector 5, for example, is at 512.
  const size_t vtoc = kAtrHeaderLength + 384 + (kMainVtocSector - 4) * 128;
  // Bytes 1 and 2 together hold the sector count, here 0xFFFF, or 65535.
  badCount[vtoc + 1] = 0xFF;  // more sectors than the image holds
  badCount[vtoc + 2] = 0xFF;
  const struct {
    const char* what;
    std::string name;  // empty: the chooser is cancelled
    std::vector<uint8_t> bytes;
    std::deque<Answer> answers;
    std::vector<std::string> boxes;  // "{}": the chosen path
  } kCases[] = {
      {"cancelled", "", {}, {}, {}},
      // The sectors without an ATR header: neither the name nor the bytes tell the kind.
      {"unknown kind", "other.bin", SectorsOnly(OtherImage()), {Answer::kOk},
       {"Sorry.\nUnknown file type (extender)."}},
      {"no ATR", "other.atr", std::vector<uint8_t>(400, 0), {Answer::kOk}, {"This isn't a valid ATR file."}},
      {"a folder", "folder/", {}, {Answer::kOk}, {"Can't open file \"{}\"."}},
      {"bad count declined", "other.atr", badCount, {Answer::kNo},
       {"Probably bad sector count in VTOC.\nOpen in read-only mode?"}},
  };
  for (const auto& c : kCases) {
    MainDialog m;
    m.Open(SampleImage());
    Enter(m, "UTILS.");
    std::string chosen;
    if (c.name == "folder/") {
      chosen = m.dir.File("folder");
      // The chosen path exists but is a directory, so it gets past the chooser and fails at the
      // open.
      ASSERT_EQ(::mkdir(chosen.c_str(), 0700), 0);
    } else if (!c.name.empty()) {
      chosen = m.HostFile(c.name, c.bytes);
    }
    // An empty list stands for a cancelled chooser, which is not the same as choosing an empty
    // path.
    m.ui.openAnswers.push_back(chosen.empty() ? std::vector<std::string>{}
                                              : std::vector<std::string>{chosen});
    m.ui.answers = c.answers;
    m.dlg.OnOpenImage();
    std::vector<std::string> texts;
    for (const Box& b : m.ui.boxes) texts.push_back(b.text);
    std::vector<std::string> wanted = c.boxes;
    for (std::string& w : wanted) {
      // The box names the full path, known only at run time, so it is filled in for "{}" here.
      if (const size_t at = w.find("{}"); at != std::string::npos) w.replace(at, 2, chosen);
    }
    EXPECT_EQ(texts, wanted) << c.what;
    EXPECT_EQ(m.view.Shown(), (std::vector<std::string>{"..", "COPY.COM"})) << c.what;
    EXPECT_EQ(m.view.caption, "disk.atr | UTILS/") << c.what;
    // The old image must not be closed and opened again on failure: its directory and its lock are
    // both still held.
    EXPECT_FALSE(Unlocked(m, m.imagePath)) << c.what << ": the old image keeps its lock";
    m.dlg.OnParentDirectory();
    EXPECT_EQ(m.view.Shown().size(), 4u) << c.what << ": and still works";
  }
}

TEST(OpenOtherImage, AnImageLockedElsewhereOpensReadOnlyAsAtStartUp) {
  MainDialog m;
  m.Open(SampleImage());
  const std::string other = m.HostFile("other.atr", OtherImage());
  OpenError error = OpenError::kNone;
  // The holder must live until the end of the test, because closing it would give up the lock and
  // the image would open writable.
  const std::unique_ptr<RawFile> holder = m.ui.OpenFile(other, OpenMode::kReadWrite, &error);
  ASSERT_NE(holder, nullptr);
  m.ui.openAnswers.push_back({other});
  m.dlg.OnOpenImage();
  EXPECT_EQ(m.view.Shown(), std::vector<std::string>{"OTHER.DAT"});
  EXPECT_EQ(m.dlg.Dos2Disk().vs.WhyReadOnly(), ReadOnlyReason::kLocked);
  // Only the start of the caption is compared; the wording of the reason after "read-only: " is
  // left open.
  EXPECT_NE(m.view.caption.find("other.atr (read-only: "), std::string::npos) << m.view.caption;
}

// Choosing the open image takes the path that reads it again instead of opening it. Four rows mean
// the root, as UTILS would show two, and Writable fails if a second open has met the window's own
// lock.
TEST(OpenOtherImage, OurOwnImageAgainIsReadFromItsRootAndStaysWritable) {
  MainDialog m;
  m.Open(SampleImage());
  Enter(m, "UTILS.");
  m.ui.openAnswers.push_back({m.imagePath});
  m.dlg.OnOpenImage();
  EXPECT_TRUE(m.ui.boxes.empty());
  EXPECT_EQ(m.view.Shown().size(), 4u);
  EXPECT_TRUE(m.dlg.Dos2Disk().vs.Writable());
}

}  // namespace
}  // namespace veltor::test
