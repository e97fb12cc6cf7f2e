/*
 * Opens rows of the list and follows what comes of it: a directory is entered or left, while a
 * file is copied to a temporary path and handed to a program through a recorded shell call. The
 * rule for the extension decides the copy's name and the program. lastTempFile links one action to
 * the next, since the earlier copy is removed before a new one is made, and Shutdown removes the
 * last. The tests therefore check the files on the host as well as the boxes, above all when the
 * wanted path is taken, replaced or cannot be removed.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/main_dialog.h"

namespace veltor::test {
namespace {

// After the extensions comes the template of the copy's name and then the program. "$" in the
// template becomes a prefix and the file's name, so "$.txt" turns HELLO.TXT into
// VELTOR_TEMPFILE_HELLO.TXT.txt. "$" in the program becomes the program folder; without it the
// program is used as written, and without a program the shell call gets an empty one. PIC and COM
// have no template and so no action.
constexpr char kActionConfig[] =
    "TXT:TXT,DOC|$.txt\n"
    "SRC:ASM|$|$viewer\n"
    "PRG:BAS|$|viewer\n"
    "PIC:PIC|\n"
    "SYS:SYS,\n"
    "RUN:COM\n"
    "MUS:~|$\n";

// HELLO.TXT (20 bytes of 'h'), SRC.ASM, GAME.COM, README., PIC.PIC, a name
// with '/', an entry with flags 0x30, an extension shown as '~', UTILS.
std::vector<uint8_t> ActionImage() {
  // The number after the sectors is the count of bytes in each: HELLO.TXT has two sectors of 10,
  // which makes the 20 bytes of 'h' expected later, and SRC.ASM one of 7.
  return ImageWith([](MountedDisk& d) {
    d.PutFile(0, "HELLO   TXT", {4, 5}, 10, 'h');
    d.PutFile(1, "SRC     ASM", {6}, 7, 's');
    d.PutFile(2, "GAME    COM", {7});
    d.PutFile(3, "README     ", {8});
    d.PutFile(4, "PIC     PIC", {9});
    d.PutFile(5, "A/B     TXT", {10}, 3, 'a');
    d.PutFile(6, "ODD     TXT", {11}, 4, 'o');
    // The flags are changed directly in the entry, after PutFile has filled it.
    EntryBytes(d.vs(), 6)[kEntryFlags] = 0x30;
    d.PutFile(7, "TILDE   \x7B  ", {12}, 5, 't');
    // Slot 8 matters: a test below expects UTILS. in row 8, so entries put before it must not be
    // removed or hidden.
    PutSubdir(d, 8, "UTILS      ", 20);
    d.PutFile(9, "BASIC   BAS", {13}, 2, 'b');
    SaveVolume(d.vs());
  });
}

std::string ReadText(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadHostFile(path);
  return std::string(bytes.begin(), bytes.end());
}

// For a file without an extension the text ends in ('.'), since the dot is part of the message.
Box NoAction(const std::string& ext) {
  return {"No action defined for this extender ('." + ext + "')", "File action", Icon::kError,
          Buttons::kOk};
}
const Box kCantCreate{"Error: Can't create temp file.", "File action", Icon::kError,
                      Buttons::kOk};

// Each instance opens its own fresh image, so temporary files and shell calls of one case do not
// reach the next.
struct OpenFixture : MainDialog {
  OpenFixture() { Open(ActionImage(), kActionConfig); }
  // The result is returned rather than asserted, because some rows are expected to give false.
  bool OpenRow(const std::string& shown) {
    view.selected.clear();
    view.Select({shown});
    return dlg.OpenSelectedItem();
  }
  std::string Temp(const std::string& name) const { return ui.tempDirectory + "/" + name; }
};

TEST(OpenItem, EachKindOfRow) {
  const struct {
    const char* name;
    std::string row;
    bool result;
    std::vector<Box> boxes;
    std::string program;  // of the one shell call; "-" for none
    std::string tempName;  // in the temporary folder
    std::string content;
  } cases[] = {
      {"text file with the host's handler", "HELLO.TXT", true, {}, "",
       "VELTOR_TEMPFILE_HELLO.TXT.txt", std::string(20, 'h')},
      {"program in the program folder", "SRC.ASM", true, {}, "%pviewer", "VELTOR_TEMPFILE_SRC.ASM",
       std::string(7, 's')},
      {"program without '$' used as written", "BASIC.BAS", true, {}, "viewer",
       "VELTOR_TEMPFILE_BASIC.BAS", "bb"},
      {"a type without action", "PIC.PIC", false, {NoAction("PIC")}, "-", "", ""},
      {"a type without template", "GAME.COM", false, {NoAction("COM")}, "-", "", ""},
      {"no extension", "README.", false, {NoAction("")}, "-", "", ""},
      {"flags 0x30 open as a file", "ODD.TXT", true, {}, "", "VELTOR_TEMPFILE_ODD.TXT.txt", "oooo"},
      {"'~' is looked up as shown", "TILDE.~", true, {}, "", "VELTOR_TEMPFILE_TILDE.~", "ttttt"},
      {"a '/' in the name stays in the folder", "A/B.TXT", true, {}, "",
       "VELTOR_TEMPFILE_A_B.TXT.txt", "aaa"},
  };
  for (const auto& c : cases) {
    OpenFixture m;
    for (size_t i = 0; i < c.boxes.size(); ++i) m.ui.Then(Answer::kOk);
    EXPECT_EQ(m.OpenRow(c.row), c.result) << c.name;
    EXPECT_EQ(m.ui.boxes, c.boxes) << c.name;
    if (c.program == "-") {
      EXPECT_TRUE(m.ui.shellCalls.empty()) << c.name;
      EXPECT_EQ(m.dlg.lastTempFile, "") << c.name;
      continue;
    }
    std::string program = c.program;
    // The program folder is known only at run time, so the table writes it as "%p": "%pviewer"
    // becomes programDir followed by "viewer".
    if (program.rfind("%p", 0) == 0) program = m.programDir + program.substr(2);
    ASSERT_EQ(m.ui.shellCalls.size(), 1u) << c.name;
    EXPECT_EQ(m.ui.shellCalls[0].program, program) << c.name;
    EXPECT_EQ(m.ui.shellCalls[0].path, m.Temp(c.tempName)) << c.name;
    EXPECT_EQ(m.dlg.lastTempFile, m.Temp(c.tempName)) << c.name;
    EXPECT_EQ(ReadText(m.Temp(c.tempName)), c.content) << c.name;
    // lstat does not follow links, so the mode checked is that of the path itself. The mask 0777
    // takes off the file-type bits before the comparison.
    struct stat st;
    ASSERT_EQ(::lstat(m.Temp(c.tempName).c_str(), &st), 0) << c.name;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << c.name << ": private to the user";
  }
}

// Both two selected rows and none give false and start nothing. UTILS has no entries, so inside it
// only ".." is shown. That row carries -1 as its data, which OpenSelectedItem takes as the order
// to leave the directory.
TEST(OpenItem, DirectoriesAreEnteredAndLeftAndSeveralRowsDoNothing) {
  OpenFixture m;
  m.view.Select({"HELLO.TXT", "SRC.ASM"});
  EXPECT_FALSE(m.dlg.OpenSelectedItem());
  m.view.selected.clear();
  EXPECT_FALSE(m.dlg.OpenSelectedItem());
  EXPECT_TRUE(m.ui.shellCalls.empty());

  EXPECT_TRUE(m.OpenRow("UTILS."));
  EXPECT_EQ(m.view.Shown(), std::vector<std::string>{".."});
  EXPECT_EQ(m.view.caption, "disk.atr | UTILS/");
  EXPECT_TRUE(m.OpenRow(".."));
  EXPECT_EQ(m.view.Find("UTILS."), 8);
  EXPECT_EQ(m.view.caption, "disk.atr");
  EXPECT_TRUE(m.ui.boxes.empty());
}

// One path is remembered at a time, so the old copy has to go before the new path is stored.
// Opening SRC.ASM twice gives the same name both times, without an attempt number, because the
// first copy no longer occupies it.
TEST(FileAction, TheNextActionRemovesThePreviousCopy) {
  OpenFixture m;
  ASSERT_TRUE(m.OpenRow("HELLO.TXT"));
  const std::string first = m.dlg.lastTempFile;
  ASSERT_TRUE(m.OpenRow("SRC.ASM"));
  EXPECT_FALSE(m.ui.PathExists(first));
  EXPECT_EQ(m.dlg.lastTempFile, m.Temp("VELTOR_TEMPFILE_SRC.ASM"));
  // The same file again gets the same name: its old copy is gone first.
  ASSERT_TRUE(m.OpenRow("SRC.ASM"));
  EXPECT_EQ(m.dlg.lastTempFile, m.Temp("VELTOR_TEMPFILE_SRC.ASM"));
  EXPECT_TRUE(m.ui.boxes.empty());

  // Shutdown both removes the last copy and closes the image.
  m.dlg.Shutdown();
  EXPECT_FALSE(m.ui.PathExists(m.Temp("VELTOR_TEMPFILE_SRC.ASM")));
  EXPECT_EQ(m.dlg.lastTempFile, "");
  EXPECT_EQ(m.dlg.Dos2Disk().vs.imageFile, nullptr) << "the image is closed";
}

// The failed removal is reported in a box but does not stop the action. The first copy still holds
// its name, so the next one gets VELTOR_TEMPFILE2_. From then on lastTempFile names the second
// copy, and the first stays on disk.
TEST(FileAction, ACopyThatCannotBeRemovedGetsTheNextAttemptNumber) {
  OpenFixture m;
  ASSERT_TRUE(m.OpenRow("HELLO.TXT"));
  const std::string first = m.dlg.lastTempFile;
  m.ui.failRemove = true;
  m.ui.Then(Answer::kOk);
  ASSERT_TRUE(m.OpenRow("HELLO.TXT"));
  EXPECT_EQ(m.ui.boxes, (std::vector<Box>{{"Error: Temporary file '" + first +
                                               "' cannot be removed.",
                                           "Error", Icon::kError, Buttons::kOk}}));
  EXPECT_EQ(m.dlg.lastTempFile, m.Temp("VELTOR_TEMPFILE2_HELLO.TXT.txt"));
  EXPECT_TRUE(m.ui.PathExists(first));
  ASSERT_EQ(m.ui.shellCalls.size(), 2u);
  EXPECT_EQ(m.ui.shellCalls[1].path, m.Temp("VELTOR_TEMPFILE2_HELLO.TXT.txt"));
}

// Whatever already exists under the wanted name is passed over, and the copy goes to
// VELTOR_TEMPFILE2_. A link is not followed: writing through the dangling one would create victim,
// and writing through the other would replace its "v".
TEST(FileAction, PlantedNamesAreNeverUsed) {
  for (const char* kind : {"file", "dangling link", "link to a file"}) {
    OpenFixture m;
    const std::string planted = m.Temp("VELTOR_TEMPFILE_HELLO.TXT.txt");
    const std::string victim = m.dir.File("victim");
    if (std::string(kind) == "file") {
      WriteHostFile(planted, {'k', 'e', 'e', 'p'});
    } else {
      if (std::string(kind) == "link to a file") WriteHostFile(victim, {'v'});
      // For the dangling link victim has not been written, so the link points to nothing.
      ASSERT_EQ(::symlink(victim.c_str(), planted.c_str()), 0) << kind;
    }
    ASSERT_TRUE(m.OpenRow("HELLO.TXT")) << kind;
    EXPECT_EQ(m.dlg.lastTempFile, m.Temp("VELTOR_TEMPFILE2_HELLO.TXT.txt")) << kind;
    EXPECT_EQ(ReadText(m.dlg.lastTempFile), std::string(20, 'h')) << kind;
    if (std::string(kind) == "file") {
      EXPECT_EQ(ReadText(planted), "keep") << kind;
    } else if (std::string(kind) == "dangling link") {
      EXPECT_FALSE(m.ui.PathExists(victim)) << kind;
    } else {
      EXPECT_EQ(ReadText(victim), "v") << kind;
    }
    m.dlg.Shutdown();
    // With the dangling link this holds only if PathExists looks at the link itself and not at its
    // target.
    EXPECT_TRUE(m.ui.PathExists(planted)) << kind << ": not ours to remove";
    EXPECT_TRUE(m.ui.boxes.empty()) << kind;
  }
}

// The path alone does not identify the copy; an id is kept beside it. If something else now has
// the path, it stays and lastTempFile is cleared without a box. If nothing is there, lastTempFile
// keeps the path, also without a box.
TEST(FileAction, RemovalTouchesOnlyTheFileItMade) {
  const struct {
    const char* name;
    bool replaceWithLink;
    bool replaceWithFile;
    bool removeFirst;
    std::string left;  // lastTempFile afterwards: "path" or ""
  } cases[] = {
      {"our file", false, false, false, ""},
      {"replaced by a link", true, false, false, ""},
      {"replaced by another file", false, true, false, ""},
      {"already gone", false, false, true, "path"},
  };
  for (const auto& c : cases) {
    OpenFixture m;
    ASSERT_TRUE(m.OpenRow("HELLO.TXT")) << c.name;
    const std::string path = m.dlg.lastTempFile;
    const std::string victim = m.dir.File("victim");
    WriteHostFile(victim, {'v'});
    // The old file is moved aside, not deleted, so its inode stays taken.
    if (c.replaceWithLink || c.replaceWithFile) ::rename(path.c_str(), (path + ".old").c_str());
    if (c.removeFirst) ::unlink(path.c_str());
    if (c.replaceWithLink) {
      ASSERT_EQ(::symlink(victim.c_str(), path.c_str()), 0);
    }
    if (c.replaceWithFile) WriteHostFile(path, {'n', 'e', 'w'});
    m.dlg.RemoveTempFile();
    // "path" in the table stands for the real path, which differs from run to run.
    EXPECT_EQ(m.dlg.lastTempFile, c.left == "path" ? path : "") << c.name;
    EXPECT_EQ(m.ui.PathExists(path), c.replaceWithLink || c.replaceWithFile) << c.name;
    // Removing or writing through the link would show in the file it points to.
    EXPECT_EQ(ReadText(victim), "v") << c.name;
    EXPECT_TRUE(m.ui.boxes.empty()) << c.name;
  }
}

// A template without "$" is a fixed path that has no attempt number to fall back on, so a file
// already there ends the action. OpenSelectedItem still returns true: a rule was found and its
// action was tried, and the failure is told by the box.
TEST(FileAction, NoTemporaryFileCanBeMade) {
  const struct {
    const char* name;
    std::string rule;  // "%d/" is the test folder
    bool plant;
    bool missingFolder;
  } cases[] = {
      {"fixed path taken", "TXT:TXT|%d/fixed.txt\n", true, false},
      {"temporary folder missing", "TXT:TXT|$.txt\n", false, true},
  };
  for (const auto& c : cases) {
    MainDialog m;
    std::string rule = c.rule;
    // Only the first rule contains "%d"; the two characters are replaced by the test folder, which
    // makes the path absolute.
    if (size_t p = rule.find("%d"); p != std::string::npos) rule.replace(p, 2, m.dir.path());
    m.Open(ActionImage(), rule);
    if (c.plant) WriteHostFile(m.dir.File("fixed.txt"), {'x'});
    if (c.missingFolder) m.ui.tempDirectory = m.dir.File("no-such-folder");
    m.ui.Then(Answer::kOk);
    m.view.Select({"HELLO.TXT"});
    EXPECT_TRUE(m.dlg.OpenSelectedItem()) << c.name;
    EXPECT_EQ(m.ui.boxes, std::vector<Box>{kCantCreate}) << c.name;
    EXPECT_TRUE(m.ui.shellCalls.empty()) << c.name;
    EXPECT_EQ(m.dlg.lastTempFile, "") << c.name;
    if (c.plant) {
      EXPECT_EQ(ReadText(m.dir.File("fixed.txt")), "x") << c.name;
    }
  }
}

// The path is taken when ODD.TXT is opened, but by our own copy of HELLO.TXT, which is removed
// first. The second copy can then be made at the same path, and its four bytes replace the twenty.
TEST(FileAction, AFixedPathIsReusedOnceItsOldCopyIsGone) {
  MainDialog m;
  m.Open(ActionImage(), "TXT:TXT|" + m.dir.File("fixed.txt") + "\n");
  m.view.Select({"HELLO.TXT"});
  ASSERT_TRUE(m.dlg.OpenSelectedItem());
  m.view.selected.clear();
  m.view.Select({"ODD.TXT"});
  ASSERT_TRUE(m.dlg.OpenSelectedItem());
  EXPECT_TRUE(m.ui.boxes.empty());
  EXPECT_EQ(m.dlg.lastTempFile, m.dir.File("fixed.txt"));
  EXPECT_EQ(ReadText(m.dir.File("fixed.txt")), "oooo");
  EXPECT_EQ(m.ui.shellCalls.size(), 2u);
}

TEST(FileAction, AnExtensionlessFileKeepsTheDotAndAFailedExportStartsNothing) {
  MainDialog m;
  // The comma at the end of "TXT:TXT," adds the empty extension to the rule, which is why README.
  // and BROKEN. have an action here.
  m.Open(ImageWith([](MountedDisk& d) {
           d.PutFile(0, "README     ", {4}, 6, 'r');
           d.PutFile(1, "BROKEN     ", {5});
           d.PutDataSector(5, {'x'}, 900, 1);  // points past the last sector
         }),
         "TXT:TXT,|$\n");
  m.view.Select({"README."});
  ASSERT_TRUE(m.dlg.OpenSelectedItem());
  EXPECT_EQ(m.dlg.lastTempFile, m.ui.tempDirectory + "/VELTOR_TEMPFILE_README.");
  EXPECT_EQ(ReadText(m.dlg.lastTempFile), "rrrrrr");

  m.view.selected.clear();
  m.view.Select({"BROKEN."});
  m.ui.Then(Answer::kOk);
  // The return value is true although the export fails, since it does not carry the outcome of the
  // action.
  ASSERT_TRUE(m.dlg.OpenSelectedItem());
  EXPECT_EQ(m.ui.boxes, (std::vector<Box>{{"Sector pointer out of range.", "Error", Icon::kError,
                                           Buttons::kOk}}));
  EXPECT_EQ(m.ui.shellCalls.size(), 1u) << "nothing started for the failed copy";
  const std::string partial = m.ui.tempDirectory + "/VELTOR_TEMPFILE_BROKEN.";
  // Storing the path before the export is what lets Shutdown find and remove the incomplete file.
  EXPECT_EQ(m.dlg.lastTempFile, partial) << "remembered before the export";
  EXPECT_FALSE(m.ui.PathExists(m.ui.tempDirectory + "/VELTOR_TEMPFILE_README."));
  m.dlg.Shutdown();
  EXPECT_FALSE(m.ui.PathExists(partial));
}

TEST(FileAction, WorksOnAWriteProtectedImage) {
  MainDialog m;
  std::vector<uint8_t> bytes = ActionImage();
  // Byte 15 lies in the ATR header, so the sectors stay as they were. The copy goes to the host,
  // and the image must be byte for byte the same afterwards.
  bytes[15] |= 1;
  m.Open(bytes, kActionConfig);
  m.view.Select({"HELLO.TXT"});
  ASSERT_TRUE(m.dlg.OpenSelectedItem());
  EXPECT_EQ(ReadText(m.dlg.lastTempFile), std::string(20, 'h'));
  EXPECT_EQ(m.Bytes(), bytes);
}

}  // namespace
}  // namespace veltor::test
