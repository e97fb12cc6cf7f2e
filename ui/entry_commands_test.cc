/*
 * Drives the delete, rename and make-directory commands through MainDialog, which stands in for
 * the window, on small disk images built for each test case. A case opens its image, selects rows,
 * queues the answers, runs one command and compares the boxes, the dialogs and the rows that
 * result. The answers must be queued first, because the command asks for them while it runs. In
 * the delete and rename tables a leftover answer fails the case, so the number and order of the
 * questions are fixed along with their texts. Those two tables also refresh the list afterwards
 * and compare again.
 */
#include <gtest/gtest.h>

#include "fs/dos2/names.h"
#include "tests/support/main_dialog.h"

namespace veltor::test {
namespace {

// Root: HELLO.TXT, GAME.COM, README., UTILS (COPY.COM and X.DAT inside),
// EMPTY (an empty subdirectory).
std::vector<uint8_t> EntryImage() {
  // Names are given as stored: eight characters plus three of extension, padded with spaces and
  // without a dot. The first number is the slot, which also sets the order of the rows expected
  // below. The braces hold the file's sectors, distinct so that no two files share one. The 20
  // given to PutSubdir is repeated for InsideDir, which puts COPY.COM and X.DAT into UTILS, while
  // 30 is left without files.
  return ImageWith([](MountedDisk& d) {
    d.PutFile(0, "HELLO   TXT", {4, 5});
    d.PutFile(1, "GAME    COM", {6});
    d.PutFile(2, "README     ", {7});
    PutSubdir(d, 3, "UTILS      ", 20);
    PutSubdir(d, 4, "EMPTY      ", 30);
    InsideDir(d, 20, [&] {
      d.PutFile(0, "COPY    COM", {8});
      d.PutFile(1, "X       DAT", {9});
    });
  });
}

// Expected boxes are built with icon and buttons too, so a box with the right text but the wrong
// buttons does not match.
Box Question(const std::string& text, const std::string& caption) {
  return {text, caption, Icon::kQuestion, Buttons::kYesNo};
}
Box Warning(const std::string& text, const std::string& caption) {
  return {text, caption, Icon::kWarning, Buttons::kOk};
}
// Yes to this box means going on with the remaining files, not forcing the deletion: the entry
// named in it stays on the disk with either answer.
Box CantDelete(const std::string& shown) {
  return {"Can't delete file '" + shown + "'. Continue?", "Error", Icon::kError, Buttons::kYesNo};
}

// OpenSelectedItem returns false unless exactly one row is selected, so an earlier selection is
// cleared first. A failed ASSERT leaves only this helper; the calling test runs on.
void Enter(MainDialog& m, const std::string& shown) {
  m.view.selected.clear();
  m.view.Select({shown});
  ASSERT_TRUE(m.dlg.OpenSelectedItem()) << shown;
}

// One answer is needed for each box, in the order the boxes appear. The names in select and listed
// are in the form the view shows, with the dot kept even when there is no extension, as in
// "README.".
struct DeleteCase {
  const char* name;
  bool inUtils;
  bool solid;
  std::vector<std::string> select;
  std::vector<Answer> answers;
  std::vector<Box> boxes;
  std::vector<std::string> listed;  // empty: nothing listed again
};

// The number in the question counts the selected rows, ".." included: "..", COPY.COM and X.DAT ask
// about 3 files, and the warning about ".." follows only after Yes. With ".." alone there is no
// question, just the warning. In the go-on case HELLO.TXT and EMPTY. are deleted around UTILS.,
// which is refused; answering No at UTILS. leaves the later EMPTY. in place. The list is filled
// again even after a No, but not when nothing was selected.
TEST(Delete, ConfirmationsAndTheWalk) {
  const std::vector<std::string> root = {"HELLO.TXT", "GAME.COM", "README.", "UTILS.", "EMPTY."};
  const DeleteCase cases[] = {
      {"one file", false, false, {"GAME.COM"}, {Answer::kYes},
       {Question("Delete file 'GAME.COM' ?", "Delete")},
       {"HELLO.TXT", "README.", "UTILS.", "EMPTY."}},
      {"one file, solid", false, true, {"GAME.COM"}, {Answer::kYes},
       {Question("Delete file 'GAME.COM' ?\n(solid delete)", "Delete")},
       {"HELLO.TXT", "README.", "UTILS.", "EMPTY."}},
      {"one file, No", false, false, {"README."}, {Answer::kNo},
       {Question("Delete file 'README.' ?", "Delete")}, root},
      {"two files, No", false, false, {"HELLO.TXT", "GAME.COM"}, {Answer::kNo},
       {Question("Delete all selected 2 files?", "Delete")}, root},
      {"two files, solid", false, true, {"HELLO.TXT", "GAME.COM"}, {Answer::kYes},
       {Question("Delete all selected 2 files?\n(solid delete)", "Delete")},
       {"README.", "UTILS.", "EMPTY."}},
      {".. and two files", true, false, {"..", "COPY.COM", "X.DAT"}, {Answer::kYes, Answer::kOk},
       {Question("Delete all selected 3 files?", "Delete"),
        Warning("No possible to delete virtual directory '..'!", "Delete")},
       {".."}},
      {"only ..", true, false, {".."}, {Answer::kOk},
       {Warning("No possible to delete virtual directory '..'!", "Delete")},
       {"..", "COPY.COM", "X.DAT"}},
      {"a non-empty subdirectory, stop", false, false, {"UTILS."}, {Answer::kYes, Answer::kNo},
       {Question("Delete file 'UTILS.' ?", "Delete"), CantDelete("UTILS.")}, root},
      {"a non-empty subdirectory, go on", false, false, {"HELLO.TXT", "UTILS.", "EMPTY."},
       {Answer::kYes, Answer::kYes},
       {Question("Delete all selected 3 files?", "Delete"), CantDelete("UTILS.")},
       {"GAME.COM", "README.", "UTILS."}},
      {"a non-empty subdirectory, stop before the rest", false, false,
       {"UTILS.", "EMPTY."}, {Answer::kYes, Answer::kNo},
       {Question("Delete all selected 2 files?", "Delete"), CantDelete("UTILS.")}, root},
      {"an empty subdirectory", false, false, {"EMPTY."}, {Answer::kYes},
       {Question("Delete file 'EMPTY.' ?", "Delete")},
       {"HELLO.TXT", "GAME.COM", "README.", "UTILS."}},
      {"nothing selected", false, false, {}, {Answer::kOk},
       {Warning("No files were selected!", "Delete")}, {}},
  };
  for (const DeleteCase& c : cases) {
    MainDialog m;
    m.Open(EntryImage());
    if (c.inUtils) Enter(m, "UTILS.");
    // In these cases the flag adds the line "(solid delete)" to the question and changes nothing
    // about which rows remain.
    m.dlg.Dos2Disk().solidDelete = c.solid;
    m.view.Select(c.select);
    for (Answer a : c.answers) m.ui.Then(a);
    // Opening the image and entering UTILS list rows as well, so the count is taken right before
    // the command and the difference belongs to OnDelete alone.
    const int listings = m.view.listings;
    m.dlg.OnDelete();
    EXPECT_EQ(m.ui.boxes, c.boxes) << c.name;
    // A queued answer still here means that an expected box did not come up.
    EXPECT_TRUE(m.ui.answers.empty()) << c.name;
    if (c.listed.empty()) {
      EXPECT_EQ(m.view.listings, listings) << c.name;
    } else {
      EXPECT_EQ(m.view.listings, listings + 1) << c.name;
      EXPECT_EQ(m.view.Shown(), c.listed) << c.name;
      // Listing once more shows whether the deletion reached the volume or just the rows: an entry
      // still there would come back.
      m.dlg.OnRefresh();
      EXPECT_EQ(m.view.Shown(), c.listed) << c.name << ": as on the image";
    }
  }
}

// There are two separate queues: dialogs answers the name dialogs and answers the message boxes. A
// clash answered No uses two of the first and one of the second. The names in offered are in the
// padded form, "GAME    COM", while listed has the shown form and leaves out the UTILS. row of the
// root.
struct RenameCase {
  const char* name;
  bool inUtils;
  std::vector<std::string> select;
  std::vector<NameDialogAnswer> dialogs;
  std::vector<Answer> answers;
  std::vector<Box> boxes;
  std::vector<std::string> offered;  // currentName of each dialog shown
  std::vector<std::string> listed;
};

// A file given its own name is no clash and raises no box. A clash answered Yes leaves two entries
// called HELLO.TXT, both listed. Skip drops the typed text and goes on to the next file; Cancel
// ends the whole run, so the second file's dialog is not shown. After a refused name the dialog
// starts again from the name on the disk, not from the one typed.
TEST(Rename, DialogsSkipCancelAndNameClashes) {
  const RenameCase cases[] = {
      {"one file", false, {"GAME.COM"}, {{DialogResult::kOk, "PLAY", "EXE"}}, {}, {},
       {"GAME    COM"}, {"HELLO.TXT", "PLAY.EXE", "README."}},
      {"to its own name", false, {"GAME.COM"}, {{DialogResult::kOk, "GAME", "COM"}}, {}, {},
       {"GAME    COM"}, {"HELLO.TXT", "GAME.COM", "README."}},
      {"a clash answered Yes", false, {"GAME.COM"}, {{DialogResult::kOk, "HELLO", "TXT"}},
       {Answer::kYes}, {Question("Name 'HELLO   TXT' exist. Rename really?", "Rename warning")},
       {"GAME    COM"}, {"HELLO.TXT", "HELLO.TXT", "README."}},
      {"a clash answered No offers the listed name again", false, {"GAME.COM"},
       {{DialogResult::kOk, "HELLO", "TXT"}, {DialogResult::kOk, "PLAY", ""}}, {Answer::kNo},
       {Question("Name 'HELLO   TXT' exist. Rename really?", "Rename warning")},
       {"GAME    COM", "GAME    COM"}, {"HELLO.TXT", "PLAY.", "README."}},
      {"a name import refuses offers the listed name again", false, {"GAME.COM"},
       {{DialogResult::kOk, "A B", "C"}, {DialogResult::kOk, "PLAY", ""}}, {Answer::kOk},
       {{"'A B.C': an Atari name has no character ' '", "Rename error", Icon::kError,
         Buttons::kOk}},
       {"GAME    COM", "GAME    COM"}, {"HELLO.TXT", "PLAY.", "README."}},
      {"Skip on the first of two", false, {"HELLO.TXT", "GAME.COM"},
       {{DialogResult::kSkip, "TYPED", "X"}, {DialogResult::kOk, "PLAY", "COM"}}, {}, {},
       {"HELLO   TXT", "GAME    COM"}, {"HELLO.TXT", "PLAY.COM", "README."}},
      {"Cancel on the first of two", false, {"HELLO.TXT", "GAME.COM"},
       {{DialogResult::kCancel, "TYPED", "X"}}, {}, {}, {"HELLO   TXT"},
       {"HELLO.TXT", "GAME.COM", "README."}},
      {"the .. row", true, {"..", "COPY.COM"}, {{DialogResult::kOk, "MOVE", "COM"}},
       {Answer::kOk}, {Warning("No possible to rename virtual directory '..'!", "Rename")},
       {"COPY    COM"}, {"..", "MOVE.COM", "X.DAT"}},
      {"nothing selected", false, {}, {}, {Answer::kOk},
       {Warning("No files were selected!", "Rename")}, {}, {"HELLO.TXT", "GAME.COM", "README."}},
  };
  for (const RenameCase& c : cases) {
    MainDialog m;
    m.Open(ImageWith([](MountedDisk& d) {
      d.PutFile(0, "HELLO   TXT", {4});
      d.PutFile(1, "GAME    COM", {6});
      d.PutFile(2, "README     ", {7});
      PutSubdir(d, 3, "UTILS      ", 20);
      InsideDir(d, 20, [&] {
        d.PutFile(0, "COPY    COM", {8});
        d.PutFile(1, "X       DAT", {9});
      });
    }));
    if (c.inUtils) Enter(m, "UTILS.");
    m.view.Select(c.select);
    for (const auto& a : c.dialogs) m.ui.nameAnswers.push_back(a);
    for (Answer a : c.answers) m.ui.Then(a);
    const int listings = m.view.listings;
    m.dlg.OnRename();
    EXPECT_EQ(m.ui.boxes, c.boxes) << c.name;
    std::vector<std::string> offered;
    for (const auto& d : m.ui.nameDialogs) {
      offered.push_back(d.currentName);
      EXPECT_EQ(d.titleText, "Rename Atari file") << c.name;
      EXPECT_FALSE(d.showSameNameNote) << c.name;
      // The two edit fields together must give the entry's own name: "GAME" and "COM" make "GAME
      // COM".
      EXPECT_EQ(FormatAtariName(d.nameText, d.extText), d.currentName) << c.name;
    }
    EXPECT_EQ(offered, c.offered) << c.name;
    EXPECT_TRUE(m.ui.nameAnswers.empty() && m.ui.answers.empty()) << c.name;
    // This holds for the cancelled and empty runs too, where no name has changed.
    EXPECT_EQ(m.view.listings, listings + 1) << c.name << ": listed once at the end";
    std::vector<std::string> shown = m.view.Shown();
    // At the root UTILS. is in the last slot and so in the last row; inside UTILS there is no such
    // row to take off.
    if (!c.inUtils) shown.pop_back();  // UTILS.
    EXPECT_EQ(shown, c.listed) << c.name;
    m.dlg.OnRefresh();
    // Only the number of rows is compared after the refresh: 3 + 1 at the root, 3 inside UTILS. It
    // shows that a rename neither loses nor adds an entry, even with two equal names.
    EXPECT_EQ(m.view.Shown().size(), c.listed.size() + (c.inUtils ? 0 : 1)) << c.name;
  }
}

// An extension alone is enough for a name, giving ".X", while fields holding only spaces count as
// empty. Cancel drops the typed name without a box.
TEST(MakeDirectory, DialogLabelNamesAndErrors) {
  const Box empty{"Empty directory name.", "Mkdir error", Icon::kError, Buttons::kOk};
  const struct {
    const char* name;
    NameDialogAnswer answer;
    std::vector<Box> boxes;
    std::string newRow;  // empty: nothing made
  } cases[] = {
      {"a name", {DialogResult::kOk, "NEW", ""}, {}, "NEW."},
      {"name and extension", {DialogResult::kOk, "GAMES", "ARC"}, {}, "GAMES.ARC"},
      {"an extension alone", {DialogResult::kOk, "", "X"}, {}, ".X"},
      {"both empty", {DialogResult::kOk, "", ""}, {empty}, ""},
      {"only spaces", {DialogResult::kOk, "  ", " "}, {empty}, ""},
      {"cancelled", {DialogResult::kCancel, "NEW", ""}, {}, ""},
  };
  for (const auto& c : cases) {
    MainDialog m;
    m.Open(EntryImage());
    // Where nothing may be made, the whole image is compared with this copy, so even a stray write
    // to a sector would be noticed.
    const auto before = m.Bytes();
    m.ui.makeDirAnswers.push_back(c.answer);
    for (size_t i = 0; i < c.boxes.size(); ++i) m.ui.Then(Answer::kOk);
    m.dlg.OnMakeDirectory();
    EXPECT_EQ(m.ui.boxes, c.boxes) << c.name;
    // The size is asserted because the next lines index the first dialog. An empty name must not
    // bring up a second one.
    ASSERT_EQ(m.ui.makeDirDialogs.size(), 1u) << c.name;
    EXPECT_EQ(m.ui.makeDirDialogs[0].pathLabel, "") << c.name;
    EXPECT_EQ(m.ui.makeDirDialogs[0].nameText, "") << c.name;
    EXPECT_EQ(m.ui.makeDirDialogs[0].extText, "") << c.name;
    if (c.newRow.empty()) {
      EXPECT_EQ(m.Bytes(), before) << c.name;
    } else {
      const int row = m.view.Find(c.newRow);
      // A missing row must stop the test here, as a negative number cast to size_t would index far
      // outside the rows.
      ASSERT_GE(row, 0) << c.name;
      EXPECT_EQ(m.view.rows[static_cast<size_t>(row)].icon, 11) << c.name;
    }
  }
}

// Each level adds its name and a slash, and at the root the label is empty. DOS is first made
// inside UTILS and then entered, which works only if OnMakeDirectory has listed the new row. The
// second dialog is cancelled, as just its label matters.
TEST(MakeDirectory, TheLabelShowsThePathInASubdirectory) {
  MainDialog m;
  m.Open(EntryImage());
  Enter(m, "UTILS.");
  m.ui.makeDirAnswers.push_back({DialogResult::kOk, "DOS", ""});
  m.dlg.OnMakeDirectory();
  Enter(m, "DOS.");
  m.ui.makeDirAnswers.push_back({DialogResult::kCancel, "", ""});
  m.dlg.OnMakeDirectory();
  ASSERT_EQ(m.ui.makeDirDialogs.size(), 2u);
  EXPECT_EQ(m.ui.makeDirDialogs[0].pathLabel, "UTILS/");
  EXPECT_EQ(m.ui.makeDirDialogs[1].pathLabel, "UTILS/DOS/");
  EXPECT_TRUE(m.ui.boxes.empty());
}

TEST(MakeDirectory, NotOnADos25Volume) {
  MainDialog m;
  m.Open(BuildFormattedImage(StandardFixtures()[1]));
  // The test depends on the second standard fixture being a DOS 2.5 volume; this stops it if the
  // fixtures are reordered.
  ASSERT_TRUE(m.dlg.Dos2Disk().vs.dos25);
  EXPECT_FALSE(m.view.LastButtons().mkdir);
  // The command is called directly although its button is off: it must do nothing by itself,
  // without a dialog or a box.
  m.dlg.OnMakeDirectory();
  EXPECT_TRUE(m.ui.makeDirDialogs.empty());
  EXPECT_TRUE(m.ui.boxes.empty());
}

}  // namespace
}  // namespace veltor::test
