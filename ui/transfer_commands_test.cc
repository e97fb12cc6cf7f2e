/*
 * Runs the import and export commands of the main dialog against small disk images and checks what
 * the user sees and which bytes end up where. Each test builds an image, queues the answers and
 * the paths for the dialogs in the order in which they will be asked for, and then calls the
 * command. Afterwards it compares the boxes, the dialogs, the list and the files on both sides.
 * The queues have to be filled before the call, because the command runs through to its end
 * without returning to the test. Two tables cover the flow of questions in a batch; the other
 * tests each take one hazard, such as names with separators, links, pipes, a full disk or time
 * spent at a box.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "fs/dos2/export.h"
#include "fs/dos2/bitmap.h"
#include "tests/support/main_dialog.h"

namespace veltor::test {
namespace {

const Box kReadOnly{"Atari disk file is READ ONLY.", "Error", Icon::kError, Buttons::kOk};

// The number is that of the selected rows, directories included, not of the files that can be
// exported. OnExport asks whenever exactly one file has been saved so far, so the same box can
// come twice in a run.
Box AutoQuestion(int selected) {
  return {"You have selected " + std::to_string(selected) +
              " files in total.\nSave automatically without asking for each filename?",
          "Export", Icon::kQuestion, Buttons::kYesNoCancel};
}
// Asked after a cancelled save dialog, and only while selected rows still follow.
const Box kContinue{"Continue with files exporting?", "Export", Icon::kQuestion, Buttons::kYesNo};

// HELLO.TXT 200 bytes, GAME.COM 30, README. 7, the subdirectory UTILS
// (holding DOS and COPY.COM).
std::vector<uint8_t> ExportImage() {
  // Names are given as on the disk, padded to 8 and 3 characters without a dot. The number after
  // the sector list is the bytes in each sector, so HELLO.TXT is 2 times 100.
  return ImageWith([](MountedDisk& d) {
    d.PutFile(0, "HELLO   TXT", {4, 5}, 100, 'h');
    d.PutFile(1, "GAME    COM", {6}, 30, 'g');
    d.PutFile(2, "README     ", {7}, 7, 'r');
    PutSubdir(d, 3, "UTILS      ", 20);
    // The 20 is the one passed to PutSubdir for UTILS, which ties the two entries to that
    // directory.
    InsideDir(d, 20, [&] {
      PutSubdir(d, 0, "DOS        ", 40);
      d.PutFile(1, "COPY    COM", {8}, 5, 'c');
    });
  });
}

// Gives -1 when the path cannot be examined, so one comparison can test for a size or for a
// missing file.
off_t SizeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// One run of OnExport: what is selected and answered, then what must have been shown and written.
struct ExportCase {
  const char* name;
  std::vector<std::string> select;
  // An empty optional stands for a save dialog that the user cancels.
  std::vector<std::optional<std::string>> saves;  // "%o/" is the output folder
  std::vector<Answer> answers;
  std::vector<Box> boxes;  // texts with "%o/" too
  // The names offered by the save dialogs, in order. Files exported automatically open no dialog
  // and so do not appear here.
  std::vector<std::string> dialogNames;
  // This is the complete list: the test also counts the files in the folder, so an extra one fails
  // the case.
  std::vector<std::pair<std::string, off_t>> files;  // in the output folder
};

// Searches from the start again after each replacement, so it ends only because the folder's path
// does not itself contain the placeholder.
std::string Fill(std::string text, const std::string& out) {
  for (size_t p; (p = text.find("%o/")) != std::string::npos;) text.replace(p, 3, out + "/");
  return text;
}

TEST(Export, FlowsOfQuestionsDialogsAndSummary) {
  // The total is 200 + 30 + 7. The list uses the Atari names, even when the first file was saved
  // under another name in the dialog.
  const std::string summary3 =
      "Path: %o/\nNumber of files: 3\nTotal size: 237\nExported files:\nHELLO.TXT   (200)\n"
      "GAME.COM   (30)\nREADME.   (7)\n";
  // The question comes again in the third case because the count of saved files is still 1: "a" is
  // saved, GAME.COM is skipped, and README. meets the same condition. In the failed-save case the
  // count is still 0 when GAME.COM's turn comes, so no question is asked at all.
  const ExportCase cases[] = {
      {"one file", {"HELLO.TXT"}, {"%o/h.txt"}, {}, {}, {"HELLO.TXT"}, {{"h.txt", 200}}},
      {"three files, Yes",
       {"HELLO.TXT", "GAME.COM", "README."},
       {"%o/HELLO.TXT"},
       {Answer::kYes, Answer::kOk},
       {AutoQuestion(3), {summary3, "Export finished", Icon::kInformation, Buttons::kOk}},
       {"HELLO.TXT"},
       {{"HELLO.TXT", 200}, {"GAME.COM", 30}, {"README.", 7}}},
      {"No, skip the second, continue: the question comes again",
       {"HELLO.TXT", "GAME.COM", "README."},
       {"%o/a", std::nullopt, "%o/c"},
       {Answer::kNo, Answer::kYes, Answer::kNo},
       {AutoQuestion(3), kContinue, AutoQuestion(3)},
       {"HELLO.TXT", "GAME.COM", "README."},
       {{"a", 200}, {"c", 7}}},
      {"Cancel at the question",
       {"HELLO.TXT", "GAME.COM", "README."},
       {"%o/a"},
       {Answer::kCancel},
       {AutoQuestion(3)},
       {"HELLO.TXT"},
       {{"a", 200}}},
      {"closing the question is Cancel",
       {"HELLO.TXT", "GAME.COM"},
       {"%o/a"},
       {Answer::kClosed},
       {AutoQuestion(2)},
       {"HELLO.TXT"},
       {{"a", 200}}},
      {"cancelled dialog on the last file: no continue question",
       {"HELLO.TXT", "GAME.COM"},
       {"%o/a", std::nullopt},
       {Answer::kNo},
       {AutoQuestion(2)},
       {"HELLO.TXT", "GAME.COM"},
       {{"a", 200}}},
      {"continue answered No ends the walk",
       {"HELLO.TXT", "GAME.COM", "README."},
       {std::nullopt},
       {Answer::kNo},
       {kContinue},
       {"HELLO.TXT"},
       {}},
      {"a directory row in the selection (rows go top to bottom)",
       {"HELLO.TXT", "UTILS.", "README."},
       {"%o/a"},
       {Answer::kYes, Answer::kOk, Answer::kOk},
       {AutoQuestion(3),
        {"'UTILS.' is a directory. Directories can't be exported.", "Export", Icon::kWarning,
         Buttons::kOk},
        {"Path: %o/\nNumber of files: 2\nTotal size: 207\nExported files:\nHELLO.TXT   (200)\n"
         "README.   (7)\n",
         "Export finished", Icon::kInformation, Buttons::kOk}},
       {"HELLO.TXT"},
       {{"a", 200}, {"README.", 7}}},
      {"a failed save goes on",
       {"HELLO.TXT", "GAME.COM"},
       {"%o/missing/a", "%o/b"},
       {Answer::kOk},
       {{"Error while saving file '%o/missing/a'.", "Error", Icon::kError, Buttons::kOk}},
       {"HELLO.TXT", "GAME.COM"},
       {{"b", 30}}},
      {"nothing selected",
       {},
       {},
       {Answer::kOk},
       {{"No files were selected!", "Export", Icon::kWarning, Buttons::kOk}},
       {},
       {}},
  };
  for (const ExportCase& c : cases) {
    MainDialog m;
    m.Open(ExportImage());
    // A subfolder of its own, so that the count of files below is not disturbed by the disk image
    // and other files of the test.
    const std::string out = m.dir.File("out");
    ::mkdir(out.c_str(), 0700);
    m.view.Select(c.select);
    for (const auto& s : c.saves) m.ui.saveAnswers.push_back(s ? std::optional(Fill(*s, out)) : s);
    for (Answer a : c.answers) m.ui.Then(a);
    // Export only reads the volume, so the number of listings must be the same after it.
    const int listings = m.view.listings;

    m.dlg.OnExport();

    std::vector<Box> boxes = c.boxes;
    for (Box& b : boxes) b.text = Fill(b.text, out);
    EXPECT_EQ(m.ui.boxes, boxes) << c.name;
    EXPECT_EQ(m.ui.saveDialogs, c.dialogNames) << c.name;
    // Leftover answers mean that an expected question or dialog never came, which the comparison
    // of boxes alone might not make plain.
    EXPECT_TRUE(m.ui.answers.empty() && m.ui.saveAnswers.empty()) << c.name << ": all answered";
    size_t files = 0;
    for (const auto& [name, size] : c.files) {
      EXPECT_EQ(SizeOf(out + "/" + name), size) << c.name << ": " << name;
    }
    // Counting the regular files catches what the size checks cannot see, such as a file written
    // for a skipped row.
    for (const auto& e : std::filesystem::directory_iterator(out)) files += e.is_regular_file();
    EXPECT_EQ(files, c.files.size()) << c.name;
    EXPECT_EQ(m.view.listings, listings) << c.name << ": export does not list again";
  }
}

TEST(Export, OnlyDirectoryRowsWarnOnceAndNothingElse) {
  MainDialog m;
  m.Open(ExportImage());
  m.view.Select({"UTILS."});
  ASSERT_TRUE(m.dlg.OpenSelectedItem());
  // Both rows are directories, the parent row included. The warning is given once per run, so a
  // single OK is queued.
  m.view.Select({"..", "DOS."});
  m.ui.Then(Answer::kOk);
  m.dlg.OnExport();
  // The three dots are the parent row's ".." followed by the dot that is put before an empty
  // extension. No summary follows, as the run never became automatic.
  EXPECT_EQ(m.ui.boxes, (std::vector<Box>{{"'...' is a directory. Directories can't be exported.",
                                           "Export", Icon::kWarning, Buttons::kOk}}));
  EXPECT_TRUE(m.ui.saveDialogs.empty());
}

TEST(Export, AutomaticNamesNeverLeaveTheChosenFolder) {
  MainDialog m;
  // The files have 3, 4, 5 and 6 bytes, so a size is enough to tell which of them landed under a
  // name.
  m.Open(ImageWith([](MountedDisk& d) {
    d.PutFile(0, "FIRST      ", {4}, 3);
    d.PutFile(1, "A/B     C  ", {5}, 4);
    d.PutFile(2, "..\\X      ", {6}, 5);
    d.PutFile(3, ".          ", {7}, 6);
  }));
  const std::string out = m.dir.File("out");
  ::mkdir(out.c_str(), 0700);
  // The ".." here is the file named "." with its trailing dot, not a parent row: the list shows
  // the root.
  m.view.Select({"FIRST.", "A/B.C", "..\\X.", ".."});
  // Makes sure that each of the odd names matched a row; a name that matched none would leave its
  // case untested.
  ASSERT_EQ(m.view.SelectedCount(), 4);
  // The first file goes through the dialog, and its folder becomes the one for all that follow.
  m.ui.saveAnswers.push_back(out + "/first");
  m.ui.Then(Answer::kYes).Then(Answer::kOk);
  m.dlg.OnExport();
  EXPECT_EQ(SizeOf(out + "/A_B.C"), 4);
  EXPECT_EQ(SizeOf(out + "/.._X."), 5);
  // A name made up of dots alone would mean a folder on the host, so the dots are replaced as
  // well.
  EXPECT_EQ(SizeOf(out + "/__"), 6);
  // Nothing may turn up one level above the chosen folder, whether the name used a slash or a
  // backslash.
  EXPECT_EQ(SizeOf(m.dir.File("B.C")), -1);
  EXPECT_EQ(SizeOf(m.dir.File("X.")), -1);
  ASSERT_EQ(m.ui.boxes.size(), 2u);
  EXPECT_EQ(m.ui.boxes[1].caption, "Export finished");
  EXPECT_NE(m.ui.boxes[1].text.find("Number of files: 4\n"), std::string::npos);
}

// Three of the names become A_B.C once the separators are replaced, and the last is a real name
// equal to one of the numbered ones. Without the numbering, later files would overwrite earlier
// ones.
TEST(Export, AutomaticNamesThatClashAreNumbered) {
  MainDialog m;
  m.Open(ImageWith([](MountedDisk& d) {
    d.PutFile(0, "FIRST      ", {4}, 3);
    d.PutFile(1, "A_B     C  ", {5}, 4);
    d.PutFile(2, "A/B     C  ", {6}, 5);
    d.PutFile(3, "A\\B     C  ", {7}, 6);
    d.PutFile(4, "A_B (2) C  ", {8}, 7);
  }));
  const std::string out = m.dir.File("out");
  ::mkdir(out.c_str(), 0700);
  m.view.Select({"FIRST.", "A_B.C", "A/B.C", "A\\B.C", "A_B (2).C"});
  ASSERT_EQ(m.view.SelectedCount(), 5);
  m.ui.saveAnswers.push_back(out + "/first");
  m.ui.Then(Answer::kYes).Then(Answer::kOk);
  m.dlg.OnExport();
  // Each row has a file of its own, in listing order.
  EXPECT_EQ(SizeOf(out + "/A_B.C"), 4);
  // A/B.C comes second and gets (2), then A\B.C finds both names taken and gets (3).
  EXPECT_EQ(SizeOf(out + "/A_B (2).C"), 5);
  EXPECT_EQ(SizeOf(out + "/A_B (3).C"), 6);
  // By now the file really called A_B (2).C finds its own name in use, so it is numbered in turn.
  EXPECT_EQ(SizeOf(out + "/A_B (2) (2).C"), 7);
  ASSERT_EQ(m.ui.boxes.size(), 2u);
  EXPECT_NE(m.ui.boxes[1].text.find("Number of files: 5\n"), std::string::npos);
}

// Opening a pipe for writing can wait for a reader that never comes, and /dev/null would swallow
// the data while the export looked successful. Both must end in the save error.
TEST(Export, AFifoOrADeviceAsTargetIsRefusedAtOnce) {
  for (const bool fifo : {true, false}) {
    MainDialog m;
    m.Open(ImageWith([](MountedDisk& d) { d.PutFile(0, "A       B  ", {4}, 4); }));
    const std::string target = fifo ? m.dir.File("fifo") : "/dev/null";
    if (fifo) {
      ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0);  // nobody reads it
    }
    m.view.Select({"A.B"});
    m.ui.saveAnswers.push_back(target);
    m.ui.Then(Answer::kOk);
    m.dlg.OnExport();
    EXPECT_EQ(m.ui.boxes, (std::vector<Box>{{"Error while saving file '" + target + "'.", "Error",
                                             Icon::kError, Buttons::kOk}}));
  }
}

// A file is replaced only once the whole export is out; the automatic run
// never writes through a link planted under a name.
TEST(Export, ReplacesOnlyWholeAndNeverThroughAPlantedLink) {
  // LOOP can be opened but never read to its end, which makes the export fail after the target has
  // been chosen.
  MainDialog m;
  m.Open(ImageWith([](MountedDisk& d) {
    d.PutFile(0, "FIRST      ", {4}, 3);
    d.PutFile(1, "SECOND     ", {5}, 4);
    d.PutDataSector(6, {1, 2}, 6, 2);  // links to itself
    // The sector was written directly, so it has to be marked as in use by hand, and SaveVolume
    // then stores the bitmap.
    MarkSector(d.vs(), 6, false);
    d.PutEntry(2, kFlagNewFile, 1, 6, "LOOP       ");
    SaveVolume(d.vs());
  }));
  const std::string keep = m.dir.File("keep"), out = m.dir.File("out");
  WriteHostFile(keep, {7, 7, 7});
  m.view.Select({"LOOP."});
  m.ui.saveAnswers.push_back(keep);
  // Two boxes are expected, and the second is the save error that is checked below.
  m.ui.Then(Answer::kOk).Then(Answer::kOk);
  m.dlg.OnExport();
  ASSERT_EQ(m.ui.boxes.size(), 2u);
  EXPECT_EQ(m.ui.boxes[1].text, "Error while saving file '" + keep + "'.");
  // The user did choose this file as the target, yet a failed export must leave its old bytes
  // alone.
  EXPECT_EQ(ReadHostFile(keep), (std::vector<uint8_t>{7, 7, 7}));

  ::mkdir(out.c_str(), 0700);
  // The link carries the name that the automatic run will use for the second file, and it points
  // at a file outside the chosen folder.
  ASSERT_EQ(::symlink(keep.c_str(), (out + "/SECOND.").c_str()), 0);
  m.ui.boxes.clear();
  // LOOP. is still selected from the first part and would otherwise be exported again.
  m.view.selected.clear();
  m.view.Select({"FIRST.", "SECOND."});
  m.ui.saveAnswers.push_back(out + "/first");
  // Yes starts the automatic run, the first OK closes the save error for SECOND and the last one
  // the summary.
  m.ui.Then(Answer::kYes).Then(Answer::kOk).Then(Answer::kOk);
  m.dlg.OnExport();
  ASSERT_EQ(m.ui.boxes.size(), 3u);
  EXPECT_EQ(m.ui.boxes[1].text, "Error while saving file '" + out + "/SECOND.'.");
  EXPECT_EQ(ReadHostFile(keep), (std::vector<uint8_t>{7, 7, 7}));
  EXPECT_EQ(SizeOf(out + "/first"), 3);
  // A temporary file would show by the leading dot of its name. The walk covers the folder of the
  // target whose export failed.
  for (const auto& e : std::filesystem::directory_iterator(m.dir.path())) {
    EXPECT_NE(e.path().filename().string()[0], '.') << "staged file left: " << e.path();
  }
}

TEST(Export, TheSaveDialogOffersASafeName) {
  MainDialog m;
  m.Open(ImageWith([](MountedDisk& d) { d.PutFile(0, "A/B     C  ", {4}, 4); }));
  m.view.Select({"A/B.C"});
  // Cancelling is enough, since only the offered name matters. With no row after it, no question
  // follows and no answer is needed.
  m.ui.saveAnswers.push_back(std::nullopt);
  m.dlg.OnExport();
  EXPECT_EQ(m.ui.saveDialogs, std::vector<std::string>{"A_B.C"});
}

TEST(Export, ALongAutomaticRunShowsProgressWithTheSameBoxes) {
  std::vector<std::vector<Box>> boxes;
  // The run without a display is the reference: showing progress must not add, remove or reorder a
  // box.
  for (bool show : {false, true}) {
    MainDialog m;
    m.ui.showProgress = show;
    m.dlg.clock = SteppingClock{std::chrono::milliseconds(600)};
    m.Open(ExportImage());
    const std::string out = m.dir.File("out");
    ::mkdir(out.c_str(), 0700);
    // UTILS. cannot be exported but counts among the 4 of the display, and it adds the directory
    // warning to the boxes.
    m.view.Select({"HELLO.TXT", "GAME.COM", "README.", "UTILS."});
    m.ui.saveAnswers.push_back(out + "/first");
    m.ui.Then(Answer::kYes).Then(Answer::kOk).Then(Answer::kOk);
    m.dlg.OnExport();
    for (Box& b : m.ui.boxes) {
      // Each dialog has a test folder of its own, so the paths are made equal before the two runs
      // are compared.
      for (size_t p; (p = b.text.find(out)) != std::string::npos;) b.text.replace(p, out.size(), "%o");
    }
    boxes.push_back(m.ui.boxes);
    if (show) {
      ASSERT_EQ(m.ui.progress.size(), 1u);
      EXPECT_EQ(m.ui.progress[0].title, "Export");
      // The clock reads 600 ms apart: the automatic run starts at the Yes,
      // its first file is under a second in, the next one over it.
      EXPECT_EQ(m.ui.progress[0].updates, std::vector<std::string>{"2/4 README."});
      EXPECT_TRUE(m.ui.progress[0].closed);
    }
  }
  EXPECT_EQ(boxes[0], boxes[1]);
  // The three are the question about saving automatically, the directory warning and the summary.
  EXPECT_EQ(boxes[0].size(), 3u);
}

// Asked about the file that failed, but only when the turn of the next one comes; a failure on the
// last file therefore brings no question.
Box ContinueImport(const std::string& path) {
  return {"Error while import file '" + path + "'. Continue?", "Error", Icon::kWarning,
          Buttons::kYesNo};
}

Box CantOpen(const std::string& path) {
  return {"Can't open file \"" + path + "\".", "Error", Icon::kError, Buttons::kOk};
}

// One batch of imports, run once through the open dialog and once as a drop, with the same result
// expected from both.
struct ImportCase {
  const char* name;
  std::vector<std::string> paths;  // "%d/" is the test folder
  std::vector<Answer> answers;
  std::vector<Box> boxes;               // texts with "%d/" too
  std::vector<std::string> listed;      // the rows afterwards
};

TEST(Import, BatchGoesOnOrStopsByEachResult) {
  const std::string clash =
      "Original file\n'%d/b.bin'\nshould be saved to Atari filename\n'B.BIN'\nwhich exists. "
      "Replace?";
  // The two kinds of ending differ: after an error the user is asked whether to go on, while
  // Cancel at a name clash ends the batch without another question. What was imported before stays
  // in either case.
  const ImportCase cases[] = {
      {"three files", {"%d/a.txt", "%d/b.bin", "%d/c.com"}, {}, {},
       {"OLD.BIN", "A.TXT", "B.BIN", "C.COM"}},
      {"the second fails, Yes", {"%d/a.txt", "%d/missing", "%d/c.com"},
       {Answer::kOk, Answer::kYes},
       {CantOpen("%d/missing"), ContinueImport("%d/missing")}, {"OLD.BIN", "A.TXT", "C.COM"}},
      {"the second fails, No", {"%d/a.txt", "%d/missing", "%d/c.com"},
       {Answer::kOk, Answer::kNo},
       {CantOpen("%d/missing"), ContinueImport("%d/missing")}, {"OLD.BIN", "A.TXT"}},
      {"a closed question stops", {"%d/missing", "%d/c.com"}, {Answer::kOk, Answer::kClosed},
       {CantOpen("%d/missing"), ContinueImport("%d/missing")}, {"OLD.BIN"}},
      {"the last fails: no question", {"%d/a.txt", "%d/missing"}, {Answer::kOk},
       {CantOpen("%d/missing")}, {"OLD.BIN", "A.TXT"}},
      {"a dropped folder fails like a file", {"%d/folder", "%d/c.com"},
       {Answer::kOk, Answer::kYes},
       {CantOpen("%d/folder"), ContinueImport("%d/folder")}, {"OLD.BIN", "C.COM"}},
      {"Cancel at a name clash stops the batch", {"%d/a.txt", "%d/b.bin", "%d/c.com"},
       {Answer::kCancel}, {{clash, "Import warning", Icon::kQuestion, Buttons::kYesNoCancel}},
       {"OLD.BIN", "A.TXT"}},
  };
  for (const ImportCase& c : cases) {
    for (bool drop : {false, true}) {
      MainDialog m;
      m.Open(ImageWith([&](MountedDisk& d) {
        d.PutFile(0, "OLD     BIN", {4});
        // The case's name decides its image: a name with "clash" in it also gets a B.BIN. Renaming
        // such a case would take its clash away.
        if (std::string(c.name).find("clash") != std::string::npos) {
          d.PutFile(1, "B       BIN", {5});
        }
      }));
      m.HostFile("a.txt", Ramp(300));
      m.HostFile("b.bin", Ramp(10));
      m.HostFile("c.com", Ramp(1));
      ::mkdir(m.dir.File("folder").c_str(), 0700);
      std::vector<std::string> paths;
      // Cuts off the three characters of the placeholder. The path named "missing" is deliberately
      // never created.
      for (const std::string& p : c.paths) paths.push_back(m.dir.path() + "/" + p.substr(3));
      for (Answer a : c.answers) m.ui.Then(a);
      if (drop) {
        m.dlg.OnDropFiles(paths);
      } else {
        m.ui.openAnswers.push_back(paths);
        m.dlg.OnImport();
        EXPECT_EQ(m.ui.openDialogs, std::vector<std::string>{"Import file(s) to Atari disk"});
      }
      std::vector<Box> boxes = c.boxes;
      for (Box& b : boxes) {
        for (size_t p; (p = b.text.find("%d")) != std::string::npos;) b.text.replace(p, 2, m.dir.path());
      }
      std::vector<std::string> listed = c.listed;
      // B.BIN was on the disk from the start, in the second entry, so it belongs right after
      // OLD.BIN and before anything imported.
      if (std::string(c.name).find("clash") != std::string::npos) listed.insert(listed.begin() + 1, "B.BIN");
      EXPECT_EQ(m.ui.boxes, boxes) << c.name << (drop ? " (drop)" : "");
      EXPECT_EQ(m.view.Shown(), listed) << c.name << (drop ? " (drop)" : "");
      EXPECT_TRUE(m.ui.answers.empty()) << c.name << (drop ? " (drop)" : "");
    }
  }
}

// No at the question before a replace that writes over the old file
// changes nothing and goes on with the next file, with no error question.
TEST(Import, ADeclinedReplaceOverTheOldFileGoesOnWithTheNextFile) {
  MainDialog m;
  m.Open(ImageWith([](MountedDisk& d) {
    // Two full sectors of 125 bytes, 250 in all, which the last check expects to find unchanged.
    d.PutFile(0, "B       BIN", {4, 5}, 125, 'b');
    // Two free sectors: the new B.BIN fits only in the old one's place.
    for (int s = FindFreeSector(d.vs(), 6), kept = 0; s >= 0; s = FindFreeSector(d.vs(), s + 1)) {
      // Keeps the first two free sectors and marks all later ones as used. The search starts at 6
      // because B.BIN has sectors 4 and 5.
      if (kept++ >= 2) MarkSector(d.vs(), s, false);
    }
    SaveVolume(d.vs());
  }));
  // Three sectors are needed and two are free, so the new file fits only if the old one's two are
  // given up first.
  const std::string host = m.HostFile("b.bin", Ramp(3 * 125));
  m.HostFile("c.com", Ramp(1));
  // Yes agrees to the replace in general, and No then declines to do it without keeping the old
  // file.
  m.ui.Then(Answer::kYes).Then(Answer::kNo);
  m.dlg.OnDropFiles({host, m.dir.File("c.com")});
  EXPECT_EQ(m.ui.boxes,
            (std::vector<Box>{
                {"Original file\n'" + host +
                     "'\nshould be saved to Atari filename\n'B.BIN'\nwhich exists. Replace?",
                 "Import warning", Icon::kQuestion, Buttons::kYesNoCancel},
                {"There is not room to keep 'B.BIN' until the new file is written. If the copy "
                 "fails midway both are lost. Replace anyway?",
                 "Import warning", Icon::kQuestion, Buttons::kYesNoDefaultNo},
            }));
  EXPECT_EQ(m.view.Shown(), (std::vector<std::string>{"B.BIN", "C.COM"}));
  // The list alone could not show this: the old contents must still be there, not just the name.
  EXPECT_EQ(ReadEntryBytes(m.dlg.Dos2Disk(), 0), std::vector<uint8_t>(250, 'b'));
}

TEST(Import, AnyNumberOfChosenFiles) {
  MainDialog m;
  m.Open(BuildFormattedImage(StandardFixtures()[0]));
  std::vector<std::string> paths;
  size_t total = 0;
  // The numbers f000 to f039 come first in the name, so they survive the cut to 8 characters and
  // no two files clash. The first file is empty, which covers an import of zero bytes.
  for (int i = 0; i < 40; ++i) {
    char stem[8];
    std::snprintf(stem, sizeof stem, "f%03d", i);
    const std::string name = std::string(stem) + "_with_a_rather_long_host_file_name.bin";
    paths.push_back(m.HostFile(name, Ramp(static_cast<size_t>(i))));
    // Adds one for a separator, as if all the paths were joined in one buffer.
    total += paths.back().size() + 1;
  }
  // Guards the test itself: with shorter paths, a limit on the joined length would go unnoticed.
  ASSERT_GT(total, 260u);
  m.ui.openAnswers.push_back(paths);
  m.dlg.OnImport();
  EXPECT_TRUE(m.ui.boxes.empty());
  EXPECT_EQ(m.view.rows.size(), 40u);
}

TEST(Import, ADroppedPathIsTakenWhole) {
  MainDialog m;
  m.Open(BuildFormattedImage(StandardFixtures()[0]));
  std::string folder = m.dir.path();
  // Three nested folders with names of 100 letters make the path long while each single name stays
  // within what file systems commonly allow.
  for (int i = 0; i < 3; ++i) {
    folder += "/" + std::string(100, static_cast<char>('a' + i));
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  }
  const std::string path = folder + "/long.txt";
  ASSERT_GT(path.size(), 300u);
  WriteHostFile(path, Ramp(10));
  m.dlg.OnDropFiles({path});
  EXPECT_TRUE(m.ui.boxes.empty());
  // The Atari name comes from the last part of the path, so a shortened path would show up here as
  // another name or as an error.
  EXPECT_EQ(m.view.Shown(), std::vector<std::string>{"LONG.TXT"});
}

TEST(Import, NothingChosenOrDroppedDoesNothing) {
  MainDialog m;
  m.Open(BuildFormattedImage(StandardFixtures()[0]));
  const auto before = m.Bytes();
  const int listings = m.view.listings;
  // An empty choice is what a cancelled dialog returns.
  m.ui.openAnswers.push_back({});
  m.dlg.OnImport();
  m.dlg.OnDropFiles({});
  EXPECT_TRUE(m.ui.boxes.empty());
  // Both commands return before the batch starts, so not even the list is built again.
  EXPECT_EQ(m.view.listings, listings);
  EXPECT_EQ(m.Bytes(), before);
}

TEST(Import, AWriteProtectedImageRefusesDropAndImport) {
  MainDialog m;
  std::vector<uint8_t> bytes = BuildFormattedImage(StandardFixtures()[0]);
  // Sets the write-protect flag in the ATR header before the image is opened.
  bytes[15] |= 1;
  m.Open(bytes);
  const std::string host = m.HostFile("a.txt", Ramp(50));
  m.ui.Then(Answer::kOk).Then(Answer::kOk);
  m.dlg.OnDropFiles({host});
  m.dlg.OnImport();
  EXPECT_EQ(m.ui.boxes, (std::vector<Box>{kReadOnly, kReadOnly}));
  // The refusal comes before the dialog, so the user is not asked to choose files that cannot be
  // imported.
  EXPECT_TRUE(m.ui.openDialogs.empty());
  EXPECT_TRUE(m.view.rows.empty());
  EXPECT_EQ(m.Bytes(), bytes);
}

TEST(Import, ALongBatchShowsProgressWithTheSameBoxes) {
  std::vector<std::vector<Box>> boxes;
  for (bool show : {false, true}) {
    MainDialog m;
    m.ui.showProgress = show;
    m.dlg.clock = SteppingClock{std::chrono::milliseconds(600)};
    m.Open(BuildFormattedImage(StandardFixtures()[0]));
    const std::vector<std::string> paths = {m.HostFile("a.txt", Ramp(5)), m.dir.File("missing"),
                                            m.HostFile("c.com", Ramp(5)),
                                            m.HostFile("d.com", Ramp(5))};
    m.ui.Then(Answer::kOk).Then(Answer::kYes);
    // Called directly, as neither the dialog nor the drop matters for the progress.
    m.dlg.ImportFiles(paths);
    // Each of these boxes holds the folder's path exactly once, and the line relies on that:
    // replace throws if find comes back empty-handed.
    for (Box& b : m.ui.boxes) b.text.replace(b.text.find(m.dir.path()), m.dir.path().size(), "%d");
    boxes.push_back(m.ui.boxes);
    EXPECT_EQ(m.view.Shown(), (std::vector<std::string>{"A.TXT", "C.COM", "D.COM"}));
    if (show) {
      ASSERT_EQ(m.ui.progress.size(), 1u);
      EXPECT_EQ(m.ui.progress[0].title, "Import");
      // The number counts from zero, so the second file shows 1/4. Once the display is up, each
      // further file updates it.
      EXPECT_EQ(m.ui.progress[0].updates,
                (std::vector<std::string>{"1/4 " + paths[1], "2/4 " + paths[2], "3/4 " + paths[3]}));
      EXPECT_TRUE(m.ui.progress[0].closed);
    }
  }
  EXPECT_EQ(boxes[0], boxes[1]);
  EXPECT_EQ(boxes[0], (std::vector<Box>{CantOpen("%d/missing"), ContinueImport("%d/missing")}));
}

}  // namespace
}  // namespace veltor::test

namespace veltor::test {
namespace {

// A replace whose host file turns out to be no readable regular file: the
// old file stays, the can't-open box is the only one, and the list is
// shown afresh.
TEST(Import, AReplaceWithAnUnusableSourceKeepsTheOldFile) {
  // Apart from the device, each case uses the name of the file on the disk, so a replace question
  // would come if the source were not opened first.
  const struct {
    const char* name;
    std::function<std::string(MainDialog&)> make;  // the path to import
  } kCases[] = {
      {"a folder", [](MainDialog& m) {
         const std::string p = m.dir.File("B.BIN");
         ::mkdir(p.c_str(), 0700);
         return p;
       }},
      {"a FIFO", [](MainDialog& m) {
         const std::string p = m.dir.File("B.BIN");
         // Opening a pipe to read can wait for a writer for ever, so it has to be turned down as
         // not a regular file.
         EXPECT_EQ(::mkfifo(p.c_str(), 0600), 0);
         return p;
       }},
      {"a file that vanished", [](MainDialog& m) { return m.dir.File("B.BIN"); }},
      {"a device", [](MainDialog&) { return std::string("/dev/null"); }},
  };
  for (const auto& c : kCases) {
    for (bool drop : {false, true}) {
      MainDialog m;
      m.Open(ImageWith([](MountedDisk& d) { d.PutFile(0, "B       BIN", {4, 5}); }));
      const std::vector<uint8_t> before = m.Bytes();
      const std::string path = c.make(m);
      const int listings = m.view.listings;
      // One OK, for the error. With a single path there is no next file and so no question about
      // going on.
      m.ui.Then(Answer::kOk);
      if (drop) {
        m.dlg.OnDropFiles({path});
      } else {
        m.ui.openAnswers.push_back({path});
        m.dlg.OnImport();
      }
      const std::string where = std::string(c.name) + (drop ? " (drop)" : "");
      EXPECT_EQ(m.ui.boxes, std::vector<Box>{CantOpen(path)}) << where;
      EXPECT_EQ(m.Bytes(), before) << where;
      // The batch builds the list again at its end even when nothing was imported.
      EXPECT_GT(m.view.listings, listings) << where;
      EXPECT_EQ(m.view.Shown(), std::vector<std::string>{"B.BIN"}) << where;
    }
  }
}

TEST(Import, TimeAtABoxDoesNotCountTowardsTheProgress) {
  // Four files of 300 ms work each; each box about the first (its error,
  // then the question) keeps the user 5 s. Only the work counts: the display comes before the fourth
  // file (900 ms of work done), never right after the box.
  MainDialog m;
  m.ui.showProgress = true;
  SteppingClock clock{std::chrono::milliseconds(300)};
  m.dlg.clock = clock;
  // The fake user interface gets the time of the same clock, so that a box can use up its 5 s
  // there.
  m.ui.clockNow = clock.now;
  m.ui.boxTime = std::chrono::milliseconds(5000);
  m.Open(BuildFormattedImage(StandardFixtures()[0]));
  const std::vector<std::string> paths = {m.dir.File("missing"), m.HostFile("b.txt", Ramp(5)),
                                          m.HostFile("c.com", Ramp(5)),
                                          m.HostFile("d.com", Ramp(5))};
  m.ui.Then(Answer::kOk).Then(Answer::kYes);
  m.dlg.ImportFiles(paths);
  ASSERT_EQ(m.ui.boxes.size(), 2u);
  EXPECT_EQ(m.view.Shown(), (std::vector<std::string>{"B.TXT", "C.COM", "D.COM"}));
  ASSERT_EQ(m.ui.progress.size(), 1u);
  // If the 10 s at the two boxes counted, the display would already come up for the second file as
  // 1/4.
  EXPECT_EQ(m.ui.progress[0].updates, std::vector<std::string>{"3/4 " + paths[3]});
}

TEST(Import, AnEndRequestFinishesTheCurrentFileAndStartsNoOther) {
  MainDialog m;
  m.Open(BuildFormattedImage(StandardFixtures()[0]));
  const std::vector<std::string> paths = {m.HostFile("a.txt", Ramp(3000)),
                                          m.HostFile("b.txt", Ramp(5)),
                                          m.HostFile("c.txt", Ramp(5))};
  // The signal comes while the first file is being read.
  m.ui.wrapFile = [&](std::unique_ptr<RawFile> f, const std::string& path, OpenMode) {
    // Raised as the first file is opened. ImportFiles looks at the request only before each file,
    // so this one is still written to its end.
    if (path == paths[0]) m.ui.endRequested = true;
    return f;
  };
  m.dlg.ImportFiles(paths);
  // The list is also built again after an early end, otherwise A.TXT would be on the disk but not
  // shown.
  EXPECT_EQ(m.view.Shown(), std::vector<std::string>{"A.TXT"});
  EXPECT_EQ(m.view.RowText(0, 2), "024") << "the current file is whole: 3000 bytes, 125 a sector";
}

}  // namespace
}  // namespace veltor::test
