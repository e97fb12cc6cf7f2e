// The window on a SpartaDOS volume: the list, the status text and the
// commands through the file-system seam.
#include <gtest/gtest.h>

#include "fs/sparta/sparta_file_system.h"
#include "tests/support/main_dialog.h"
#include "tests/support/sparta_fixture.h"
#include "tests/support/sparta_image.h"

namespace veltor::test {
namespace {

using sparta::test::TestVolume;

// The arithmetic wraps modulo 256, so the pattern repeats after 256 bytes, and the seed is the
// first byte: Ramp(3, 1) gives 1, 4, 7. Different seeds let a comparison tell one file's data from
// another's.
std::vector<uint8_t> Ramp(size_t n, int seed) {
  std::vector<uint8_t> b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 3 + seed);
  return b;
}

// Root: GAME.COM (1000 bytes), README.TXT, TOOLS (EDIT.EXE inside), EMPTY.
std::vector<uint8_t> SpartaImage() {
  // The order of the Add calls fixes the entry numbers 1 to 4 that the tests expect in the rows,
  // and the order of the rows.
  TestVolume t(720, 128);
  // 1000 bytes take 8 sectors of 128 and the 200 of README.TXT take 2; with one map sector each,
  // the list shows 009 and 003.
  t.AddFile(t.Root(), "GAME", "COM", Ramp(1000, 1));
  t.AddFile(t.Root(), "README", "TXT", Ramp(200, 2));
  const int tools = t.AddDirectory(t.Root(), "TOOLS");
  t.AddFile(tools, "EDIT", "EXE", Ramp(300, 3));
  t.AddDirectory(t.Root(), "EMPTY");
  return t.AtrImage();
}

// Empties the selection first, since a row left over from an earlier step would be taken into the
// next command. A name without an extension still carries its dot, as in "TOOLS.", while the
// parent row is plain "..".
void Select(MainDialog& m, const std::string& shown) {
  m.view.selected.clear();
  m.view.Select({shown});
}

// An ok status alone does not mean a sound volume: the findings come back in the report, so
// callers compare the returned list with an empty one.
std::vector<std::string> Problems(MainDialog& m) {
  FsCheckReport report;
  EXPECT_TRUE(m.dlg.volume->Check(false, &report).ok());
  return report.problems;
}

TEST(SpartaWindow, ListsTheVolumeWithItsMarkAndGoesIntoDirectories) {
  MainDialog m;
  m.Open(SpartaImage());
  ASSERT_EQ(m.dlg.volume->Summary().kindName, "SpartaDOS");
  // Name, Ext, Sec (a map sector and the data), the picture; TOOLS and EMPTY as directories.
  EXPECT_EQ(m.view.rows, (std::vector<DirRow>{{"GAME", "COM", "009", 1, 1},
                                              {"README", "TXT", "003", 5, 2},
                                              {"TOOLS", "", "002", kIconSubdir, 3},
                                              {"EMPTY", "", "002", kIconSubdir, 4}}));
  // The used count is read from the volume, so the status line is tested for agreement with it and
  // not against a fixed number. The 4 in front counts the two directories as well as the two
  // files.
  const unsigned used = m.dlg.volume->Summary().usedSectors;
  EXPECT_EQ(m.view.status, "4 files, " + std::to_string(used) + "/720 sec (S/SP)");
  EXPECT_EQ(m.view.buttonStates.back(), (ButtonStates{true, true, true, true, Lamp::kPlain}));
  EXPECT_EQ(m.view.caption, "disk.atr");

  Select(m, "TOOLS.");
  ASSERT_TRUE(m.dlg.OpenSelectedItem());
  EXPECT_EQ(m.view.caption, "disk.atr | TOOLS/");
  EXPECT_EQ(m.view.Shown(), (std::vector<std::string>{"..", "EDIT.EXE"}));
  EXPECT_EQ(m.view.rows[0].icon, kIconParent);
  // There are two ways up, and both must lead back to the root: the parent command here, and
  // opening the ".." row further down.
  m.dlg.OnParentDirectory();
  EXPECT_EQ(m.view.caption, "disk.atr");
  EXPECT_EQ(m.view.rows.size(), 4u);
  Select(m, "EMPTY.");
  ASSERT_TRUE(m.dlg.OpenSelectedItem());
  Select(m, "..");
  ASSERT_TRUE(m.dlg.OpenSelectedItem()) << "the .. row goes up";
  EXPECT_EQ(m.view.caption, "disk.atr");
  EXPECT_TRUE(m.ui.boxes.empty());
}

TEST(SpartaWindow, ImportsExportsAndChangesEntries) {
  MainDialog m;
  m.Open(SpartaImage());
  // Import, then the same name again: replaced after the DOS 2 family's question.
  const std::string host = m.HostFile("new.dat", Ramp(700, 4));
  m.ui.openAnswers.push_back({host});
  m.dlg.OnImport();
  // The host name differs from the first only in case, and both become NEW.DAT on the volume,
  // which is what brings up the replace question.
  m.ui.openAnswers.push_back({m.HostFile("New.dat", Ramp(10, 5))});
  m.ui.Then(Answer::kYes);
  m.dlg.OnImport();
  // One box after two imports: the first one, with no clash, asked nothing.
  ASSERT_EQ(m.ui.boxIds.size(), 1u);
  EXPECT_EQ(m.ui.boxIds[0], MessageId::kImportReplace);
  EXPECT_EQ(m.view.Shown(), (std::vector<std::string>{"GAME.COM", "README.TXT", "TOOLS.", "EMPTY.",
                                                      "NEW.DAT"}));
  // Export NEW.DAT through the save dialog.
  const std::string target = m.dir.File("out.dat");
  Select(m, "NEW.DAT");
  m.ui.saveAnswers.push_back(target);
  m.dlg.OnExport();
  // Ten bytes of seed 5 are the second host file, so the replace took effect and nothing of the
  // 700 older bytes is left.
  EXPECT_EQ(ReadHostFile(target), Ramp(10, 5));

  // Rename, make a directory, delete a file.
  Select(m, "README.TXT");
  m.ui.nameAnswers.push_back({DialogResult::kOk, "NOTES", "DOC"});
  m.dlg.OnRename();
  // GAMES is made while GAME.COM still exists, so there is no freed entry for it to take and it is
  // listed last.
  m.ui.makeDirAnswers.push_back({DialogResult::kOk, "GAMES", ""});
  m.dlg.OnMakeDirectory();
  Select(m, "GAME.COM");
  m.ui.Then(Answer::kYes);
  m.dlg.OnDelete();
  EXPECT_EQ(m.view.Shown(), (std::vector<std::string>{"NOTES.DOC", "TOOLS.", "EMPTY.", "NEW.DAT",
                                                      "GAMES."}));
  // After a replace, a rename, a new directory and a delete, the volume's own check must still
  // find nothing wrong.
  EXPECT_EQ(Problems(m), std::vector<std::string>{});
  EXPECT_EQ(m.ui.makeDirDialogs.back().pathLabel, "");
}

TEST(SpartaWindow, RefusesToDeleteADirectoryThatHoldsFiles) {
  MainDialog m;
  m.Open(SpartaImage());
  Select(m, "TOOLS.");
  // The answers are used in order: Yes to the delete question, OK to the error, No to going on.
  m.ui.Then(Answer::kYes).Then(Answer::kOk).Then(Answer::kNo);
  m.dlg.OnDelete();
  ASSERT_EQ(m.ui.boxes.size(), 3u);
  // The error names the directory without the trailing dot, whereas the question after it uses the
  // form shown in the list.
  EXPECT_EQ(m.ui.boxes[1], (Box{"Directory 'TOOLS' is not empty.", "Error", Icon::kError,
                                Buttons::kOk}));
  EXPECT_EQ(m.ui.boxes[2].text, "Can't delete file 'TOOLS.'. Continue?");
  EXPECT_EQ(m.view.rows.size(), 4u);
  // The empty one goes.
  Select(m, "EMPTY.");
  // A single Yes is enough here, because an empty directory brings no error and no second
  // question.
  m.ui.Then(Answer::kYes);
  m.dlg.OnDelete();
  EXPECT_EQ(m.view.Shown(), (std::vector<std::string>{"GAME.COM", "README.TXT", "TOOLS."}));
  EXPECT_EQ(Problems(m), std::vector<std::string>{});
}

TEST(SpartaWindow, AChangeByAnotherProgramIsShownBeforeAnythingIsChanged) {
  MainDialog m;
  m.Open(SpartaImage());
  EXPECT_FALSE(m.dlg.ReloadIfChangedOutside());
  // Another program renames GAME.COM (the first entry of the root, whose
  // directory starts in sector 6) behind the window's back.
  std::vector<uint8_t> image = m.Bytes();
  // Skips the 16-byte ATR header, sectors 1 to 3 (384 bytes) and sectors 4 and 5 (256), then the
  // 23-byte record ahead of the first entry and the 6 bytes before its name: 685 in all.
  const size_t name = 16 + 384 + (6 - 4) * 128 + 23 + 6;
  // Stops the test if the offset no longer hits the first letter of GAME.COM; otherwise the write
  // below would damage some other byte.
  ASSERT_EQ(image[name], 'G');
  image[name] = 'F';
  // Only one byte differs and the length stays the same, so the size of the file cannot give the
  // change away.
  WriteHostFile(m.imagePath, image);
  Select(m, "GAME.COM");
  // The delete is confirmed with Yes and still must not happen: the check for an outside change
  // comes between the answer and the write, and its notice takes the OK.
  m.ui.Then(Answer::kYes).Then(Answer::kOk);
  m.dlg.OnDelete();
  ASSERT_EQ(m.ui.boxIds.back(), MessageId::kImageChangedOutside);
  EXPECT_EQ(m.view.Shown(),
            (std::vector<std::string>{"FAME.COM", "README.TXT", "TOOLS.", "EMPTY."}))
      << "read again, nothing deleted";
  // The window's watcher reads it again too.
  image[name] = 'N';
  WriteHostFile(m.imagePath, image);
  // True means that the image was read again; the call at the top of the test returned false
  // because nothing had changed yet.
  EXPECT_TRUE(m.dlg.ReloadIfChangedOutside());
  EXPECT_EQ(m.view.Shown()[0], "NAME.COM");
}

TEST(SpartaWindow, AWriteProtectedImageDisablesTheChangesAndRefusesThem) {
  MainDialog m;
  std::vector<uint8_t> image = SpartaImage();
  image[15] |= 0x01;  // the ATR header's write-protect flag
  m.Open(image);
  EXPECT_EQ(m.view.buttonStates.back(),
            (ButtonStates{false, false, false, false, Lamp::kProtected}));
  // Taken after the image is opened, so the comparison at the end covers just what the refused
  // delete might write.
  const std::vector<uint8_t> before = m.Bytes();
  Select(m, "GAME.COM");
  // One OK is queued and no Yes, as the refusal comes before any question about deleting.
  m.ui.Then(Answer::kOk);
  m.dlg.OnDelete();
  EXPECT_EQ(m.ui.boxes.back().text, "Atari disk file is READ ONLY.");
  EXPECT_EQ(m.Bytes(), before);
}

// SpartaDOS X's 512-byte sectors: listed, exported and dumped as the
// others; the caption says why nothing changes, and nothing does.
TEST(SpartaWindow, AVolumeOf512ByteSectorsIsShownReadOnlyWithTheReason) {
  TestVolume t(1200, 512);
  // A 512-byte map sector keeps 4 bytes for its links and has room for 254 sector numbers. 300
  // data sectors therefore need two maps, and the list shows 302.
  t.AddFile(t.Root(), "GAME", "COM", Ramp(300 * 512, 1));  // two sector maps
  const int tools = t.AddDirectory(t.Root(), "TOOLS");
  t.AddFile(tools, "EDIT", "EXE", Ramp(300, 3));
  MainDialog m;
  m.Open(SpartaAtr(t, 1200, 512));
  EXPECT_EQ(m.view.rows, (std::vector<DirRow>{{"GAME", "COM", "302", 1, 1},
                                              {"TOOLS", "", "002", kIconSubdir, 2}}));
  const unsigned used = m.dlg.volume->Summary().usedSectors;
  EXPECT_EQ(m.view.status, "2 files, " + std::to_string(used) + "/1200 sec (D/SP)");
  EXPECT_EQ(m.view.caption,
            "disk.atr (read-only: SpartaDOS X volumes of 512-byte sectors are opened read-only)");
  // The lamp is hidden here, not lit as protected, since the reason is the sector size and not the
  // header flag that the lamp switches.
  EXPECT_EQ(m.view.buttonStates.back(), (ButtonStates{false, false, false, false, Lamp::kHidden}));
  std::vector<uint8_t> game;
  // 1 is the entry number in GAME.COM's row. Comparing all 300 sectors of data proves that reading
  // goes on from the first map into the second.
  ASSERT_TRUE(m.dlg.volume->ReadFile(1, &game).ok());
  EXPECT_EQ(game, Ramp(300 * 512, 1));

  const std::vector<uint8_t> before = m.Bytes();
  Select(m, "GAME.COM");
  m.ui.Then(Answer::kOk);
  m.dlg.OnDelete();
  EXPECT_EQ(m.ui.boxes.back().text, "Atari disk file is READ ONLY.");
  // The box keeps its general text, and the reason reaches the user interface separately.
  EXPECT_EQ(m.ui.readOnlyReasons.back(), "SpartaDOS X volumes of 512-byte sectors are opened read-only");
  // Drops the refusal's box so that the count below is about the dump alone.
  m.ui.boxes.clear();
  m.ui.Then(Answer::kOk);
  m.dlg.OnVtocDump();
  ASSERT_EQ(m.ui.boxes.size(), 1u);
  // rfind with position 0 can match only at the start, so this tests a prefix. 1200 bits are 150
  // bytes, which is why one bitmap sector of 512 is enough.
  EXPECT_EQ(m.ui.boxes[0].text.rfind("Sector size: 512, Max.sec.number: 1200, Bitmap sectors: 1\n", 0),
            0u);
  EXPECT_EQ(m.Bytes(), before);
  EXPECT_TRUE(Problems(m).empty());
}

TEST(SpartaWindow, TheLampSwitchesTheHeadersBitWithTheDos2Questions) {
  MainDialog m;
  m.Open(SpartaImage());
  // The expected boxes are built once and compared as one ordered list near the end, so a question
  // too many or too few shows up there.
  const Box on{"Turn on ATR header readonly bit?", "Readonly switch", Icon::kQuestion,
               Buttons::kOkCancel};
  const Box off{"Turn off ATR header readonly bit?", "Readonly switch", Icon::kQuestion,
                Buttons::kOkCancel};
  const Box readOnly{"Atari disk file is READ ONLY.", "Error", Icon::kError, Buttons::kOk};
  const std::vector<uint8_t> before = m.Bytes();

  m.ui.Then(Answer::kCancel);
  m.dlg.OnProtectLampClicked();
  EXPECT_EQ(m.Bytes(), before) << "cancel changes nothing";
  EXPECT_EQ(m.view.LastButtons().lamp, Lamp::kPlain);

  m.ui.Then(Answer::kOk);
  m.dlg.OnProtectLampClicked();
  // Only the lowest bit of header byte 15 may change; the next check compares everything from byte
  // 16 on, where the sectors begin.
  EXPECT_EQ(m.Bytes()[15], before[15] | 1);
  EXPECT_TRUE(std::equal(before.begin() + 16, before.end(), m.Bytes().begin() + 16));
  EXPECT_EQ(m.view.LastButtons(), (ButtonStates{false, false, false, false, Lamp::kProtected}));
  EXPECT_EQ(m.view.caption, "disk.atr (read-only: the ATR header's write-protect flag is set)");
  EXPECT_EQ(m.view.rows.size(), 4u);

  Select(m, "GAME.COM");
  // One OK for each refused command, the delete and the new directory.
  m.ui.Then(Answer::kOk).Then(Answer::kOk);
  m.dlg.OnDelete();
  m.dlg.OnMakeDirectory();
  EXPECT_TRUE(m.ui.makeDirDialogs.empty());
  EXPECT_TRUE(std::equal(before.begin() + 16, before.end(), m.Bytes().begin() + 16));

  m.ui.Then(Answer::kOk);
  m.dlg.OnProtectLampClicked();
  // Switching the bit on and off again gives back the very same file, header included.
  EXPECT_EQ(m.Bytes(), before);
  EXPECT_EQ(m.view.LastButtons(), (ButtonStates{true, true, true, true, Lamp::kPlain}));
  EXPECT_EQ(m.view.caption, "disk.atr");
  EXPECT_EQ(m.ui.boxes, (std::vector<Box>{on, on, readOnly, readOnly, off}));
  Select(m, "GAME.COM");
  // A real delete shows that the volume takes writes again, not just that the buttons are enabled.
  m.ui.Then(Answer::kYes);
  m.dlg.OnDelete();
  EXPECT_EQ(m.view.Find("GAME.COM"), -1) << "writable again";
}

TEST(SpartaWindow, TheLampDoesNothingOnXfd) {
  MainDialog m;
  m.WriteConfig(kTestConfig);
  TestVolume t(720, 128);
  std::vector<uint8_t> image = t.AtrImage();
  // An XFD image is the bare sectors, so cutting off the 16-byte ATR header makes one. Without a
  // header there is no flag for the lamp to switch.
  image.erase(image.begin(), image.begin() + 16);
  m.WriteImage(image, "disk.xfd");
  m.Start();
  ASSERT_EQ(m.dlg.volume->Summary().kindName, "SpartaDOS");
  m.dlg.OnProtectLampClicked();
  EXPECT_TRUE(m.ui.boxes.empty());
  EXPECT_EQ(m.view.LastButtons().lamp, Lamp::kPlain);
}

TEST(SpartaWindow, TheAllocationDumpShowsTheBitmap) {
  MainDialog m;
  m.Open(SpartaImage());
  m.ui.Then(Answer::kOk);
  m.dlg.OnVtocDump();
  ASSERT_EQ(m.ui.boxes.size(), 1u);
  EXPECT_EQ(m.ui.boxes[0], (Box{m.dlg.volume->AllocationDumpText(), "VTOC", Icon::kInformation,
                                Buttons::kOk}));
  const std::string first = "Sector size: 128, Max.sec.number: 720, Bitmap sectors: 1\n";
  EXPECT_EQ(m.ui.boxes[0].text.rfind(first, 0), 0u);
  // Used is worked out as 720 less the free count, so the dump's two figures must agree with the
  // volume's summary and add up to its size.
  const unsigned free = m.dlg.volume->Summary().freeSectors;
  EXPECT_NE(m.ui.boxes[0].text.find("\n\nBitmap marks as used: " + std::to_string(720 - free) +
                                    ", free: " + std::to_string(free)),
            std::string::npos);
}

}  // namespace
}  // namespace veltor::test
