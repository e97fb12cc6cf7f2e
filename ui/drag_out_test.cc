/*
 * Drags files out of the window into real temporary folders and checks what is offered, what stays
 * on disk and what happens when the files are dropped back. Each test opens an image in a
 * MainDialog, selects rows and calls PrepareDragOut; FinishDragOut then ends the drag, and
 * Shutdown removes the folders that dropped drags left behind. Answers to message boxes are queued
 * with Then before the call that shows them. Files are recognised by their identity on the host,
 * not by path or content, and several tests depend on that difference.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>

#include "tests/support/main_dialog.h"

namespace veltor::test {
namespace {

// A file of `perSector` bytes in each of `sectors`, the bytes of
// Ramp(total, seed) in order, so that every file and sector differs.
void PutRampFile(MountedDisk& d, int slot, const std::string& atariName,
                 const std::vector<int>& sectors, int perSector, int seed) {
  // `sectors` must not be empty: its first element becomes the start of the entry.
  for (size_t i = 0; i < sectors.size(); ++i) {
    // Each sector links to the following one in the list, and 0 ends the chain.
    const uint16_t next = i + 1 < sectors.size() ? static_cast<uint16_t>(sectors[i + 1]) : 0;
    // The seed moves on by the bytes already written, so the pieces join into one ramp. With
    // sectors {4, 5}, 125 bytes and seed 1, sector 4 gets seed 1 and sector 5 seed 126, together
    // Ramp(250, 1).
    d.PutDataSector(sectors[i],
                    Ramp(static_cast<size_t>(perSector), seed + static_cast<int>(i) * perSector),
                    next, slot);
    // Keeps the free-sector map in step with the chain, so that a later import doesn't see the
    // sector as free.
    MarkSector(d.vs(), sectors[i], false);
  }
  d.PutEntry(slot, kFlagNewFile, static_cast<uint16_t>(sectors.size()),
             static_cast<uint16_t>(sectors[0]), atariName);
  SaveVolumeOrEnd(d.vs());
}

// What each file of DragImage holds.
const std::map<std::string, std::vector<uint8_t>>& Contents() {
  // Keyed by the name as the list shows it, not by the host name. Lengths and seeds repeat those
  // in DragImage, so the two have to be changed together.
  static const std::map<std::string, std::vector<uint8_t>> contents = {
      {"HELLO.TXT", Ramp(250, 1)}, {"GAME.COM", Ramp(30, 2)}, {"README.", Ramp(7, 3)},
      {"A/B.C", Ramp(4, 4)},       {"A_B.C", Ramp(5, 5)},     {"COPY.COM", Ramp(6, 6)},
  };
  return contents;
}

// The files of Contents, the subdirectory UTILS (holding DOS and COPY.COM)
// and BROKEN.DAT, whose chain starts out of range.
std::vector<uint8_t> DragImage() {
  return ImageWith([](MountedDisk& d) {
    PutRampFile(d, 0, "HELLO   TXT", {4, 5}, 125, 1);
    PutRampFile(d, 1, "GAME    COM", {6}, 30, 2);
    PutRampFile(d, 2, "README     ", {7}, 7, 3);
    PutSubdir(d, 3, "UTILS      ", 20);
    // The slash can't stay in a host file name. Its replacement turns this name into A_B.C, the
    // name of the next file, and so provokes the clash tested below.
    PutRampFile(d, 4, "A/B     C  ", {9}, 4, 4);
    PutRampFile(d, 5, "A_B     C  ", {10}, 5, 5);
    // An entry without any data. The file is listed and can be selected, but exporting it fails at
    // its first sector.
    d.PutEntry(6, kFlagNewFile, 1, 9999, "BROKEN  DAT");
    SaveVolumeOrEnd(d.vs());
    // Slots start again from 0 in here, while sector numbers still count for the whole disk and
    // must not meet those used above.
    InsideDir(d, 20, [&] {
      PutSubdir(d, 0, "DOS        ", 40);
      PutRampFile(d, 1, "COPY    COM", {8}, 6, 6);
    });
  });
}

// Without a slash both helpers return the whole string: here npos + 1 wraps round to 0.
std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }
std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

// Names of the entries in `folder`, sorted.
std::vector<std::string> Listed(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    names.push_back(e.path().filename().string());
  }
  // A directory iterator promises no order, so the names are sorted to be comparable.
  std::sort(names.begin(), names.end());
  return names;
}

// The first of the two boxes BROKEN.DAT causes. It comes from the export itself; PrepareDragOut
// then adds its own about the file that couldn't be saved.
const Box kBrokenChain{"Sector pointer out of range.", "Error", Icon::kError, Buttons::kOk};

TEST(DragOut, SelectedFilesAreExportedIntoOnePrivateFolder) {
  // In the clash case A/B.C comes first and takes the host name A_B.C. The row A_B.C then finds
  // that name existing, and its second attempt creates "A_B (2).C".
  const struct {
    const char* name;
    const char* enter;  // a directory row opened first, or null
    // The order given here doesn't matter, since PrepareDragOut walks the rows from the top:
    // README. is selected first in one case but offered last.
    std::vector<std::string> select;
    // Offered files in row order: host name and the row whose bytes it holds.
    std::vector<std::pair<std::string, std::string>> offered;
    bool brokenBoxes;  // BROKEN.DAT's two error boxes
    const char* failWrite = nullptr;  // the host file whose writes fail
  } cases[] = {
      {"one file", nullptr, {"HELLO.TXT"}, {{"HELLO.TXT", "HELLO.TXT"}}, false},
      {"several in row order; a subdirectory passed over",
       nullptr,
       {"README.", "UTILS.", "HELLO.TXT", "GAME.COM"},
       {{"HELLO.TXT", "HELLO.TXT"}, {"GAME.COM", "GAME.COM"}, {"README.", "README."}},
       false},
      {"safe names; a clash gets a number",
       nullptr,
       {"A/B.C", "A_B.C"},
       {{"A_B.C", "A/B.C"}, {"A_B (2).C", "A_B.C"}},
       false},
      {"a failed export is not offered",
       nullptr,
       {"HELLO.TXT", "BROKEN.DAT", "GAME.COM"},
       {{"HELLO.TXT", "HELLO.TXT"}, {"GAME.COM", "GAME.COM"}},
       true},
      {"\"..\" and a subdirectory passed over", "UTILS.", {"..", "DOS.", "COPY.COM"},
       {{"COPY.COM", "COPY.COM"}}, false},
      {"a host file that cannot be written is not offered",
       nullptr,
       {"HELLO.TXT", "GAME.COM"},
       {{"GAME.COM", "GAME.COM"}},
       false,
       "HELLO.TXT"},
  };
  // The mask can be read only by setting it, so it is set to 0 and put back at once. It is needed
  // for the expected file mode: a mask of 022 turns 0666 into 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  for (const auto& c : cases) {
    MainDialog m;
    m.Open(DragImage());
    if (c.enter) {
      m.view.Select({c.enter});
      // Opening the directory replaces the list, so the rows to drag can be selected only after
      // it.
      ASSERT_TRUE(m.dlg.OpenSelectedItem()) << c.name;
    }
    m.view.Select(c.select);
    // One failed row shows two boxes, so it needs two answers.
    if (c.brokenBoxes) m.ui.Then(Answer::kOk).Then(Answer::kOk);
    Faults faults;
    // The range starts at 0, so the first write already fails. It takes effect only for a file
    // wrapped in FaultyFile below.
    faults.failWriteFrom = 0;
    faults.failWriteTo = 1 << 20;
    if (c.failWrite) {
      m.ui.Then(Answer::kOk);
      // The folder's name isn't known yet, so the file is matched by the end of its path. The
      // leading slash makes that a whole name: "/HELLO.TXT" doesn't match a file called
      // XHELLO.TXT.
      const std::string suffix = std::string("/") + c.failWrite;
      m.ui.wrapFile = [suffix, &faults](std::unique_ptr<RawFile> f, const std::string& p,
                                        OpenMode) -> std::unique_ptr<RawFile> {
        // The length is compared first, because the subtraction after it would wrap round for a
        // path shorter than the suffix.
        const bool match = p.size() >= suffix.size() &&
                           p.compare(p.size() - suffix.size(), suffix.size(), suffix) == 0;
        if (!match) return f;
        return std::make_unique<FaultyFile>(std::move(f), faults);
      };
    }
    // Taken before the drag, to show afterwards that exporting neither changed the image nor
    // listed it again.
    const std::vector<uint8_t> image = m.Bytes();
    const int listings = m.view.listings;

    const std::vector<std::string> paths = m.dlg.PrepareDragOut();

    // Fatal on a mismatch, because the loop below uses one index for both lists.
    ASSERT_EQ(paths.size(), c.offered.size()) << c.name;
    ASSERT_EQ(m.ui.tempFolders.size(), 1u) << c.name;
    const std::string folder = m.ui.tempFolders[0];
    EXPECT_EQ(FolderOf(folder), m.ui.tempDirectory) << c.name;
    // A search that may start only at position 0 tests for a prefix.
    EXPECT_EQ(BaseName(folder).rfind(kDragOutPrefix, 0), 0u) << c.name;
    struct stat st;
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0) << c.name;
    // Only the owner may enter the folder. That is what keeps the exported files private, as they
    // have the usual, wider mode themselves.
    EXPECT_EQ(st.st_mode & 0777, 0700u) << c.name;
    std::vector<std::string> expectedListing;
    for (size_t i = 0; i < paths.size(); ++i) {
      EXPECT_EQ(paths[i], folder + "/" + c.offered[i].first) << c.name << ": offer " << i;
      EXPECT_EQ(ReadHostFile(paths[i]), Contents().at(c.offered[i].second))
          << c.name << ": " << c.offered[i].first;
      ASSERT_EQ(::lstat(paths[i].c_str(), &st), 0) << c.name;
      EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask) << c.name << ": Export's file mode";
      expectedListing.push_back(c.offered[i].first);
    }
    std::sort(expectedListing.begin(), expectedListing.end());
    // A failed export had its host file created before the failure, so a leftover would show up
    // here.
    EXPECT_EQ(Listed(folder), expectedListing) << c.name << ": nothing else in the folder";

    std::vector<Box> boxes;
    // Built here because the text contains the folder's path, which is known only after the call.
    // The order counts too: first the broken chain, then the file that wasn't saved.
    if (c.brokenBoxes) {
      boxes = {kBrokenChain, {"Error while saving file '" + folder + "/BROKEN.DAT'.", "Error",
                              Icon::kError, Buttons::kOk}};
    }
    // A failing write shows only the box about saving, unlike a broken chain, which is reported
    // separately before it.
    if (c.failWrite) {
      boxes = {{"Error while saving file '" + folder + "/" + c.failWrite + "'.", "Error",
                Icon::kError, Buttons::kOk}};
    }
    EXPECT_EQ(m.ui.boxes, boxes) << c.name;
    EXPECT_TRUE(m.ui.answers.empty()) << c.name << ": all answered";
    EXPECT_TRUE(m.ui.saveDialogs.empty()) << c.name;
    EXPECT_EQ(m.Bytes(), image) << c.name << ": the image is only read";
    EXPECT_EQ(m.view.listings, listings) << c.name << ": no new listing";
  }
}

TEST(DragOut, NothingToDragMakesNoFolderAndShowsNothing) {
  // The first two cases return before a folder is made. In the third the folder exists by the time
  // the export fails, and has to be removed again since nothing is left to offer.
  const struct {
    const char* name;
    std::vector<std::string> select;
    int boxes;  // BROKEN.DAT's two
  } cases[] = {
      {"nothing selected", {}, 0},
      {"only a subdirectory", {"UTILS."}, 0},
      {"only a file that fails", {"BROKEN.DAT"}, 2},
  };
  for (const auto& c : cases) {
    MainDialog m;
    m.Open(DragImage());
    m.view.Select(c.select);
    for (int i = 0; i < c.boxes; ++i) m.ui.Then(Answer::kOk);
    EXPECT_TRUE(m.dlg.PrepareDragOut().empty()) << c.name;
    EXPECT_EQ(m.ui.boxes.size(), static_cast<size_t>(c.boxes)) << c.name;
    EXPECT_TRUE(Listed(m.ui.tempDirectory).empty()) << c.name << ": no folder left";
    EXPECT_TRUE(m.dlg.dragOutFolders.empty()) << c.name;
  }
}

TEST(DragOut, NoTemporaryFolderIsReported) {
  MainDialog m;
  m.Open(DragImage());
  m.view.Select({"HELLO.TXT"});
  // With no folder path to work with, PrepareDragOut reports it and gives up before exporting
  // anything.
  m.ui.failTempFolder = true;
  m.ui.Then(Answer::kOk);
  EXPECT_TRUE(m.dlg.PrepareDragOut().empty());
  EXPECT_EQ(m.ui.boxes,
            (std::vector<Box>{{"Can't create a temporary folder in '" +
                                   m.ui.tempDirectory + "'.",
                               "Export", Icon::kError, Buttons::kOk}}));
}

TEST(DragOut, FilesStayWhileTheDropTargetMayCopyThemAndGoAtTheEnd) {
  MainDialog m;
  m.Open(DragImage());
  m.view.Select({"HELLO.TXT", "GAME.COM"});

  // Nobody took the first drag: its folder goes at once.
  const std::vector<std::string> refused = m.dlg.PrepareDragOut();
  ASSERT_EQ(refused.size(), 2u);
  // The drag was refused, so the most recent folder is removed and forgotten.
  m.dlg.FinishDragOut(false);
  EXPECT_FALSE(m.ui.PathExists(FolderOf(refused[0])));

  // Dropped drags keep their files, each in its own folder, until the end.
  const std::vector<std::string> first = m.dlg.PrepareDragOut();
  m.dlg.FinishDragOut(true);
  const std::vector<std::string> second = m.dlg.PrepareDragOut();
  m.dlg.FinishDragOut(true);
  // Without the check for an open drag this would remove the folder of the second drag, the last
  // one recorded, while its files may still be being copied.
  m.dlg.FinishDragOut(false);  // no drag open: nothing happens
  ASSERT_EQ(first.size(), 2u);
  ASSERT_EQ(second.size(), 2u);
  EXPECT_NE(FolderOf(first[0]), FolderOf(second[0]));
  for (const std::string& p : first) EXPECT_TRUE(m.ui.PathExists(p)) << p;
  for (const std::string& p : second) EXPECT_TRUE(m.ui.PathExists(p)) << p;

  // Someone else's file in a folder keeps it, and a file replaced since is
  // not ours to remove; everything else goes.
  WriteHostFile(FolderOf(first[0]) + "/other", {'o'});
  // Written under another name and renamed over GAME.COM, so that the path now leads to a
  // different file. Writing into the existing file would have kept its identity, and it would be
  // removed as ours.
  WriteHostFile(second[1] + ".new", {'n', 'e', 'w'});
  ASSERT_EQ(std::rename((second[1] + ".new").c_str(), second[1].c_str()), 0);

  m.dlg.Shutdown();
  EXPECT_TRUE(m.ui.boxes.empty());
  EXPECT_TRUE(m.dlg.dragOutFolders.empty());
  // HELLO.TXT and GAME.COM are gone, but the foreign file keeps the folder from being empty, so
  // the folder stays.
  EXPECT_EQ(Listed(FolderOf(first[0])), std::vector<std::string>{"other"});
  EXPECT_EQ(Listed(FolderOf(second[0])), std::vector<std::string>{"GAME.COM"});
  EXPECT_EQ(ReadHostFile(second[1]), (std::vector<uint8_t>{'n', 'e', 'w'}));
  // The two folders with something left in them; the refused drag's folder went earlier.
  EXPECT_EQ(Listed(m.ui.tempDirectory).size(), 2u);
}

TEST(DragOut, FilesThatCannotBeRemovedAreLeftWithoutABox) {
  MainDialog m;
  m.Open(DragImage());
  m.view.Select({"HELLO.TXT"});
  const std::vector<std::string> paths = m.dlg.PrepareDragOut();
  ASSERT_EQ(paths.size(), 1u);
  m.dlg.FinishDragOut(true);
  // Set only after the export and the drop, so that it is the clean-up in Shutdown that meets the
  // failure.
  m.ui.failRemove = true;
  m.dlg.Shutdown();
  EXPECT_TRUE(m.ui.boxes.empty());
  EXPECT_TRUE(m.ui.PathExists(paths[0]));
}

TEST(DragOut, OurOwnFilesDroppedBackAreNeverImported) {
  const struct {
    const char* name;
    bool writeProtected;
    bool withForeignFile;
    std::vector<std::string> rowsAfter;
    int boxes;
  } cases[] = {
      {"own files only", false, false, {}, 0},
      {"own files on a write-protected image: no box either", true, false, {}, 0},
      {"with a foreign file: only that one is imported", false, true, {"OTHER.BIN"}, 0},
  };
  for (const auto& c : cases) {
    MainDialog m;
    std::vector<uint8_t> bytes = ImageWith([](MountedDisk& d) {
      PutRampFile(d, 0, "HELLO   TXT", {4, 5}, 125, 1);
    });
    // Has to be set in the image bytes before they are opened, so that the dialog finds the image
    // write-protected from the start.
    if (c.writeProtected) bytes[15] |= 1;
    m.Open(bytes);
    m.view.Select({"HELLO.TXT"});
    std::vector<std::string> dropped = m.dlg.PrepareDragOut();
    ASSERT_EQ(dropped.size(), 1u) << c.name;
    if (c.withForeignFile) dropped.push_back(m.HostFile("other.bin", Ramp(9)));
    const std::vector<uint8_t> image = m.Bytes();

    // Dropped while the drag still runs, and again after it.
    m.dlg.OnDropFiles(dropped);
    m.dlg.FinishDragOut(true);
    m.dlg.OnDropFiles({dropped[0]});

    std::vector<std::string> rowsAfter = {"HELLO.TXT"};
    rowsAfter.insert(rowsAfter.end(), c.rowsAfter.begin(), c.rowsAfter.end());
    EXPECT_EQ(m.view.Shown(), rowsAfter) << c.name;
    EXPECT_TRUE(m.ui.boxes.empty()) << c.name;
    EXPECT_TRUE(m.ui.nameDialogs.empty()) << c.name << ": no name clash asked";
    // Importing the foreign file changes the image, so the bytes can be compared only without one.
    if (!c.withForeignFile) {
      EXPECT_EQ(m.Bytes(), image) << c.name;
    }
  }
}

// The copy has the same bytes as the offered file but is another file on the host, so its identity
// matches none on record and it is imported.
TEST(DragOut, ACopyOfAnOfferedFileIsImportedAsAnyOther) {
  MainDialog m;
  m.Open(ImageWith([](MountedDisk& d) { PutRampFile(d, 0, "HELLO   TXT", {4, 5}, 125, 1); }));
  m.view.Select({"HELLO.TXT"});
  const std::vector<std::string> paths = m.dlg.PrepareDragOut();
  ASSERT_EQ(paths.size(), 1u);
  m.dlg.FinishDragOut(true);
  const std::string copy = m.HostFile("copy.txt", ReadHostFile(paths[0]));
  m.dlg.OnDropFiles({copy});
  EXPECT_EQ(m.view.Shown(), (std::vector<std::string>{"HELLO.TXT", "COPY.TXT"}));
}

TEST(DragOut, ALongExportShowsTheExportProgress) {
  MainDialog m;
  m.ui.showProgress = true;
  // Each reading of this clock is 600 ms after the one before, which makes the export look slow
  // without waiting. It must be set before PrepareDragOut hands it to the progress display.
  m.dlg.clock = SteppingClock{std::chrono::milliseconds(600)};
  m.Open(DragImage());
  m.view.Select({"HELLO.TXT", "GAME.COM", "README."});
  EXPECT_EQ(m.dlg.PrepareDragOut().size(), 3u);
  ASSERT_EQ(m.ui.progress.size(), 1u);
  EXPECT_EQ(m.ui.progress[0].title, "Export");
  // Readings 600 ms apart: the second file starts over a second in.
  EXPECT_EQ(m.ui.progress[0].updates, (std::vector<std::string>{"1/3 GAME.COM", "2/3 README."}));
  EXPECT_TRUE(m.ui.progress[0].closed);
  EXPECT_TRUE(m.ui.boxes.empty());
}

}  // namespace
}  // namespace veltor::test
