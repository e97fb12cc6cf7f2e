/*
 * Checks start-up, the caption, the list, the disk information commands and the settings dialog
 * against real image bytes, with a recording platform and view in place of a window. Each test
 * builds a MainDialog, queues the answers the boxes will get, calls a command on `dlg`, then
 * compares the boxes, captions, rows and buttons that `ui` and `view` recorded. Answers must be
 * queued before the command that asks for them. In place of ending the process, a fatal error or
 * an exit reaches the test as an exception. Most tests start from SampleImage, so a change to its
 * files moves the counts expected further down.
 */
#include "ui/disk_image_presenter.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "config/settings.h"
#include "tests/support/main_dialog.h"
#include "fs/dos2/directory.h"
#include "fs/dos2/listing.h"
#include "fs/dos2/entry.h"
#include "fs/dos2/disk_info.h"

namespace veltor::test {
namespace {

constexpr RegistryRoot kCU = RegistryRoot::kCurrentUser;

// Root: three files and UTILS; UTILS holds DOS and a file.
std::vector<uint8_t> SampleImage() {
  // PutFile takes the entry's index in its directory, the name as eight plus three characters
  // padded with blanks, and the data sectors. InsideDir redirects the calls to the directory at
  // sector 20, where the indexes start again at 0. Data sectors 4 to 8 stay clear of the
  // directories at 20 and 40.
  return ImageWith([](MountedDisk& d) {
    d.PutFile(0, "HELLO   TXT", {4, 5});
    d.PutFile(1, "GAME    COM", {6});
    d.PutFile(2, "README     ", {7});
    PutSubdir(d, 3, "UTILS      ", 20);
    InsideDir(d, 20, [&] {
      PutSubdir(d, 0, "DOS        ", 40);
      d.PutFile(1, "COPY    COM", {8});
    });
  });
}

// Opens the row with the text `shown`, which is the name as the list displays it: a name without
// an extension keeps its dot, as in "UTILS.". The old selection is cleared first so that the
// command finds this row alone. A failed assertion leaves only this helper, not the calling test.
void Enter(MainDialog& m, const char* shown) {
  m.view.selected.clear();
  m.view.Select({shown});
  ASSERT_TRUE(m.dlg.OpenSelectedItem()) << shown;
}

TEST(StartUp, ListsTheRootWithSettingsCaptionAndButtons) {
  MainDialog m;
  // Has to be written before Open, because start-up reads the setting and hands it to the volume
  // it mounts.
  ASSERT_TRUE(m.ui.Settings().WriteDefault(kCU, kSolidDeleteKey, "1"));
  m.ui.osVersion = {1, 4};
  m.dlg.lastTempFile = "left over";
  m.Open(SampleImage());

  EXPECT_TRUE(m.ui.boxes.empty());
  EXPECT_EQ(m.dlg.lastTempFile, "");
  EXPECT_TRUE(m.dlg.Dos2Disk().solidDelete);
  EXPECT_TRUE(m.dlg.associationSupported);
  EXPECT_EQ(m.dlg.commandLine.programDir, m.programDir);
  EXPECT_EQ(m.view.Shown(), (std::vector<std::string>{"HELLO.TXT", "GAME.COM", "README.", "UTILS."}));
  // The third column is the size in sectors: HELLO.TXT has the two sectors 4 and 5, and a
  // subdirectory takes eight. The last value is the entry's index in the directory, by which a row
  // is matched to its entry.
  const std::vector<DirRow> expected = {{"HELLO", "TXT", "002", 5, 0},
                                        {"GAME", "COM", "001", 1, 1},
                                        {"README", "", "001", 4, 2},
                                        {"UTILS", "", "008", 11, 3}};
  EXPECT_EQ(m.view.rows, expected);
  // The used sectors are those of the whole disk, not of the rows shown: the root's rows add up to
  // 2 + 1 + 1 + 8 = 12, and inside UTILS come 8 for DOS and 1 for COPY.COM, which makes 21.
  EXPECT_EQ(m.view.status, "4 files, 21/707 sec (S)");
  // The file name first (before veltor.cfg is read), then again by the listing.
  EXPECT_EQ(m.view.captions, (std::vector<std::string>{"disk.atr", "disk.atr"}));
  EXPECT_EQ(m.view.LastButtons(), (ButtonStates{true, true, true, true, Lamp::kPlain}));
  EXPECT_EQ(m.view.listings, 1);
}

TEST(StartUp, SettingsDefaultToOffAndUnsupported) {
  MainDialog m;
  m.ui.osVersion = {2, 5};
  m.Open(SampleImage());
  EXPECT_FALSE(m.dlg.Dos2Disk().solidDelete);
  EXPECT_FALSE(m.dlg.associationSupported);
}

// Several cases are broken in two ways at once, and the message that appears shows which check
// runs first: veltor.cfg is read before the image is opened, and even before a missing image path
// matters. Each case expects a single box, so start-up has to stop at the first error.
TEST(StartUp, FatalErrorsComeInStartUpOrder) {
  std::vector<uint8_t> badMagic = BuildFormattedImage(StandardFixtures()[0]);
  badMagic[0] = 0;
  const std::vector<uint8_t> headerOnly(badMagic.begin(), badMagic.begin() + 16);
  std::vector<uint8_t> shortImage = BuildFormattedImage(StandardFixtures()[0]);
  // Sixteen bytes are the ATR header alone, so the container is recognised but holds no sectors
  // for a VTOC or a directory.
  shortImage.resize(16);
  const struct {
    const char* name;
    std::optional<std::string> config;  // nullopt: no veltor.cfg
    std::optional<std::vector<uint8_t>> image;
    std::string imageName;  // empty: no image path on the command line
    std::string text;       // "%p": program folder, "%i": image path
    std::string caption;
  } cases[] = {
      {"no veltor.cfg, no image file", std::nullopt, std::nullopt, "missing.atr",
       "Error: Can't read %pveltor.cfg", "Fatal Error"},
      {"no veltor.cfg, no image path", std::nullopt, std::nullopt, "",
       "Error: Can't read %pveltor.cfg", "Fatal Error"},
      {"unknown tag before a bad image", "TXT:TXT\nREM: a remark\n", badMagic, "disk.atr",
       "Error: Bad line in config file. Unknown tag 'REM'.", "Fatal Error"},
      {"missing image", kTestConfig, std::nullopt, "missing.atr", "Can't open file \"%i\".",
       "Error"},
      {"bad container", kTestConfig, badMagic, "disk.atr", "This isn't a valid ATR file.",
       "Error"},
      // The sectors alone (no ATR header) under a name that is no XFD's.
      {"unknown extension", kTestConfig,
       [] {
         std::vector<uint8_t> sectors = SampleImage();
         sectors.erase(sectors.begin(), sectors.begin() + 16);
         return sectors;
       }(),
       "disk.img",
       "Sorry.\nUnknown file type (extender).", "Error"},
      {"header only", kTestConfig, shortImage, "disk.atr",
       "Image file doesn't contain main VTOC sector and directory sectors.\n(Maybe it's some "
       "kind of short autobootable image?!)\n",
       "Error"},
  };
  for (const auto& c : cases) {
    MainDialog m;
    if (c.config) m.WriteConfig(*c.config);
    if (c.image) {
      m.WriteImage(*c.image, c.imageName);
    } else if (!c.imageName.empty()) {
      m.imagePath = m.dir.File(c.imageName);
    }
    // The folder and image path differ from run to run, so the placeholders are filled in only
    // once the MainDialog of this case exists.
    std::string text = c.text;
    if (size_t p = text.find("%p"); p != std::string::npos) text.replace(p, 2, m.programDir);
    if (size_t p = text.find("%i"); p != std::string::npos) text.replace(p, 2, m.imagePath);

    EXPECT_THROW(m.Start(), FatalErrorException) << c.name;
    EXPECT_EQ(m.ui.boxes, (std::vector<Box>{{text, c.caption, Icon::kError, Buttons::kOk}}))
        << c.name;
    EXPECT_TRUE(m.ui.aboutDialogs.empty()) << c.name;
    EXPECT_EQ(m.view.listings, 0) << c.name;
    ASSERT_FALSE(m.view.captions.empty()) << c.name << ": caption comes before veltor.cfg";
    // For the case without an image path this expects an empty first caption.
    EXPECT_EQ(m.view.captions.front(), c.imageName) << c.name;
  }
}

// No argument, blanks only and an empty pair of quotes must all count as no image path. The dialog
// is answered with OK and solid delete switched on, and the setting must already be stored when
// the exit arrives.
TEST(StartUp, WithoutAnImageOnlyAboutAndSettingsThenStatusOne) {
  for (const std::string tail : {"", "   ", " \"\""}) {
    MainDialog m;
    m.WriteConfig(kTestConfig);
    m.ui.commandLine = m.programDir + "veltor" + tail;
    m.ui.aboutResults.push_back(DialogResult::kOk);
    m.ui.aboutAnswers.push_back({"", true, false});
    try {
      m.dlg.Start();
      // Reached only when Start returns normally; without this line such a run would skip the
      // status check unnoticed.
      ADD_FAILURE() << "start-up returned [" << tail << "]";
    } catch (const ExitException& e) {
      EXPECT_EQ(e.status, 1) << "[" << tail << "]";
    }
    ASSERT_EQ(m.ui.aboutDialogs.size(), 1u) << "[" << tail << "]";
    EXPECT_EQ(m.ui.aboutDialogs[0].pathText, m.programDir + "veltor") << "[" << tail << "]";
    EXPECT_FALSE(m.ui.aboutDialogs[0].solidDeleteCheck) << "[" << tail << "]";
    EXPECT_EQ(m.ui.Settings().ReadDefault(kCU, kSolidDeleteKey), "1") << "stored before the end";
    EXPECT_TRUE(m.ui.boxes.empty()) << "[" << tail << "]";
    EXPECT_EQ(m.view.listings, 0) << "[" << tail << "]";
  }
}

TEST(StartUp, AProgramTokenWithoutFolderReadsVeltorCfgFromTheCurrentFolder) {
  MainDialog m;
  m.WriteConfig(kTestConfig);
  m.WriteImage(SampleImage());
  char cwd[4096];
  ASSERT_TRUE(::getcwd(cwd, sizeof cwd));
  ASSERT_EQ(::chdir(m.programDir.c_str()), 0);
  m.ui.commandLine = "veltor " + m.imagePath;
  // EXPECT_NO_THROW catches whatever start-up throws and lets the test go on, so the working
  // directory is restored for the tests that follow.
  EXPECT_NO_THROW(m.dlg.Start());
  ASSERT_EQ(::chdir(cwd), 0);
  EXPECT_EQ(m.dlg.commandLine.programDir, "");
  EXPECT_EQ(m.view.rows.size(), 4u);
}

TEST(StartUp, TheImageArgumentOpensExactlyThatFile) {
  // A quote and spaces in the name; the file without them holds another image.
  MainDialog m;
  m.WriteConfig(kTestConfig);
  m.WriteImage(ImageWith([](MountedDisk&) {}), "ab.atr");
  m.WriteImage(SampleImage(), "a\"b c.atr");
  m.ui.commandLine = "ignored when the arguments are there";
  // The separate arguments take precedence over the command line text, which is set to something
  // unusable to prove it. Splitting one text would drop the quote from the name and look for
  // another file.
  m.ui.arguments = std::vector<std::string>{m.programDir + "veltor", m.imagePath};
  m.dlg.Start();
  EXPECT_EQ(m.dlg.commandLine.imagePath, m.imagePath);
  EXPECT_EQ(m.dlg.commandLine.programDir, m.programDir);
  EXPECT_EQ(m.view.captions.back(), "a\"b c.atr");
  EXPECT_EQ(m.view.rows.size(), 4u) << "the sample image, not the empty one";
}

// The caption is the image path, cut or in full, followed by " | " and the directory when that
// isn't the root. The toggle may change only the first part, and entering or leaving a directory
// only the second.
TEST(Caption, ToggleSwitchesOnlyThePathPart) {
  MainDialog m;
  m.Open(SampleImage());
  m.dlg.ToggleCaption();
  EXPECT_EQ(m.view.caption, m.imagePath);
  m.dlg.ToggleCaption();
  EXPECT_EQ(m.view.caption, "disk.atr");

  Enter(m, "UTILS.");
  Enter(m, "DOS.");
  EXPECT_EQ(m.view.caption, "disk.atr | UTILS/DOS/");
  m.dlg.ToggleCaption();
  EXPECT_EQ(m.view.caption, m.imagePath + " | UTILS/DOS/");
  Enter(m, "..");
  EXPECT_EQ(m.view.caption, m.imagePath + " | UTILS/") << "the choice outlives a listing";
  Enter(m, "..");
  EXPECT_EQ(m.view.caption, m.imagePath);

  // An image path without a folder has nothing to switch.
  m.dlg.commandLine.imagePath = "disk.atr";
  // Both offsets are 0 when the name begins the path, so the full view and the short view are the
  // same text.
  m.dlg.commandLine.nameOffset = m.dlg.commandLine.captionOffset = 0;
  m.dlg.ToggleCaption();
  EXPECT_EQ(m.view.caption, "disk.atr");
}

TEST(List, SelectAllSkipsTheParentRowButKeepsItsSelection) {
  MainDialog m;
  m.Open(SampleImage());
  m.dlg.OnSelectAll();
  EXPECT_EQ(m.view.selected, (std::set<int>{0, 1, 2, 3}));

  Enter(m, "UTILS.");
  ASSERT_EQ(m.view.Shown(), (std::vector<std::string>{"..", "DOS.", "COPY.COM"}));
  EXPECT_EQ(m.view.rows[0], (DirRow{"..", "", "008", 12, -1}));
  EXPECT_EQ(m.view.status, "2 files, 21/707 sec (S)") << ".. is not counted";
  m.dlg.OnSelectAll();
  EXPECT_EQ(m.view.selected, (std::set<int>{1, 2}));
  // Row 0 is "..": selecting all adds rows 1 and 2 to what is selected already and doesn't clear
  // the parent row.
  m.view.selected = {0};
  m.dlg.OnSelectAll();
  EXPECT_EQ(m.view.selected, (std::set<int>{0, 1, 2}));
}

TEST(List, RefreshMountsAgainAndListsWhatIsOnTheImage) {
  MainDialog m;
  m.Open(SampleImage());
  // The entry is marked deleted in the mounted copy but not in the image file. A refresh that
  // merely listed the copy again would lose HELLO.TXT; finding it at row 0 proves the directory
  // was read from the file.
  EntryBytes(m.dlg.Dos2Disk().vs, 0)[kEntryFlags] = kFlagDeleted;  // in memory only
  const int listings = m.view.listings;
  m.dlg.OnRefresh();
  EXPECT_EQ(m.view.listings, listings + 1);
  EXPECT_EQ(m.view.Find("HELLO.TXT"), 0);
  EXPECT_TRUE(m.ui.boxes.empty());
}

TEST(DiskInfo, VtocDumpShowsTheImageLayersText) {
  MainDialog m;
  m.Open(SampleImage());
  m.ui.Then(Answer::kOk);
  m.dlg.OnVtocDump();
  ASSERT_EQ(m.ui.boxes.size(), 1u);
  EXPECT_EQ(m.ui.boxes[0], (Box{VtocDumpText(m.dlg.Dos2Disk().vs), "VTOC", Icon::kInformation,
                                Buttons::kOk}));
  // rfind with position 0 can match only at the start, so this checks the first line of the dump.
  EXPECT_EQ(m.ui.boxes[0].text.rfind("Sector size: 128, Max.sec.number: 720, VTOC sectors: 1\n", 0),
            0u);
}

// Follows the flag through cancel, on and off. Bit 0 of byte 15 in the ATR header holds it, and
// the buttons, the lamp and the caption must agree with it after each step.
TEST(DiskInfo, WriteProtectSwitchThroughTheLamp) {
  MainDialog m;
  m.Open(SampleImage());
  const int listings = m.view.listings;
  const Box on{"Turn on ATR header readonly bit?", "Readonly switch", Icon::kQuestion,
               Buttons::kOkCancel};
  const Box off{"Turn off ATR header readonly bit?", "Readonly switch", Icon::kQuestion,
                Buttons::kOkCancel};
  const Box readOnly{"Atari disk file is READ ONLY.", "Error", Icon::kError, Buttons::kOk};

  m.ui.Then(Answer::kCancel);
  m.dlg.OnProtectLampClicked();
  EXPECT_EQ(m.Bytes()[15] & 1, 0) << "cancel changes nothing";
  EXPECT_EQ(m.view.LastButtons().lamp, Lamp::kPlain);

  m.ui.Then(Answer::kOk);
  m.dlg.OnProtectLampClicked();
  EXPECT_EQ(m.Bytes()[15] & 1, 1);
  EXPECT_EQ(m.view.LastButtons(), (ButtonStates{false, false, false, false, Lamp::kProtected}));
  EXPECT_EQ(m.view.listings, listings) << "the list is not rebuilt";
  const std::string name = m.view.captions.front();
  EXPECT_EQ(m.view.caption, name + " (read-only: the ATR header's write-protect flag is set)");

  // Every changing command now refuses, also through its key.
  m.view.Select({"HELLO.TXT"});
  // One answer for each of the four refusals below.
  m.ui.Then(Answer::kOk).Then(Answer::kOk).Then(Answer::kOk).Then(Answer::kOk);
  m.dlg.OnDelete();
  m.dlg.OnRename();
  m.dlg.OnImport();
  m.dlg.OnMakeDirectory();
  // The refusal has to come before the file chooser or the name dialog opens, so neither may have
  // been recorded.
  EXPECT_TRUE(m.ui.openDialogs.empty());
  EXPECT_TRUE(m.ui.makeDirDialogs.empty());
  EXPECT_EQ(m.view.Find("HELLO.TXT"), 0);

  m.ui.Then(Answer::kOk);
  m.dlg.OnProtectLampClicked();
  EXPECT_EQ(m.Bytes()[15] & 1, 0);
  EXPECT_EQ(m.view.LastButtons(), (ButtonStates{true, true, true, true, Lamp::kPlain}));
  EXPECT_EQ(m.view.caption, name);
  // The whole conversation in order: the cancelled question, the accepted one, four refusals, then
  // the question to switch off.
  EXPECT_EQ(m.ui.boxes, (std::vector<Box>{on, on, readOnly, readOnly, readOnly, readOnly, off}));
}

// An XFD file is bare sectors without a header, so there is no flag to switch and no question to
// ask.
TEST(DiskInfo, TheLampDoesNothingOnXfd) {
  MainDialog m;
  m.WriteConfig(kTestConfig);
  m.WriteImage(BuildFormattedImage(XfdFixtures()[0]), "disk.xfd");
  m.Start();
  m.dlg.OnProtectLampClicked();
  EXPECT_TRUE(m.ui.boxes.empty());
  EXPECT_EQ(m.view.LastButtons().lamp, Lamp::kPlain);
}

TEST(AboutSettings, TheButtonShowsTheProgramPathAndStoresOnOk) {
  MainDialog m;
  m.ui.osVersion = {1, 4};
  m.Open(SampleImage());
  // The first dialog ends with OK and the second with cancel, so one set of answers is enough. The
  // second must open with solid delete ticked, which shows that OK reached the stored setting and
  // the mounted volume at once.
  m.ui.aboutResults = {DialogResult::kOk, DialogResult::kCancel};
  m.ui.aboutAnswers = {{"", true, true}};
  m.dlg.ShowAboutSettings();
  EXPECT_TRUE(m.dlg.Dos2Disk().solidDelete);
  m.dlg.ShowAboutSettings();  // Escape keeps what OK stored
  EXPECT_TRUE(m.dlg.Dos2Disk().solidDelete);
  ASSERT_EQ(m.ui.aboutDialogs.size(), 2u);
  EXPECT_EQ(m.ui.aboutDialogs[0].pathText, m.programDir + "veltor");
  EXPECT_FALSE(m.ui.aboutDialogs[0].solidDeleteCheck);
  EXPECT_TRUE(m.ui.aboutDialogs[0].associationSupported);
  EXPECT_TRUE(m.ui.aboutDialogs[1].solidDeleteCheck);
  EXPECT_TRUE(ReadSolidDeleteSetting(m.ui.Settings()));
}

}  // namespace
}  // namespace veltor::test
