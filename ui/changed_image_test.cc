// Another program (an emulator, a second tool) writes to the image while the
// window is open: the window's changes are refused rather than saved over
// that program's work, and the watcher's reload picks the change up.
#include <gtest/gtest.h>

#include "fs/dos2/outside_change.h"
#include "tests/support/main_dialog.h"

namespace veltor::test {
namespace {

// A.TXT takes slot 0 and data sector 4, B.TXT slot 1 and sector 5. The reload test computes a byte
// offset from sector 4, so the two must move together.
void TwoFiles(MountedDisk& d) {
  d.PutFile(0, "A       TXT", {4});
  d.PutFile(1, "B       TXT", {5});
}

// The same image after the other program saved NEW.DAT on it.
std::vector<uint8_t> WithOtherProgramsFile(const FixtureShape& shape = StandardFixtures()[0]) {
  return ImageWith(
      [](MountedDisk& d) {
        TwoFiles(d);
        d.PutFile(2, "NEW     DAT", {6});
      },
      shape);
}

const Box kChangedBox = {
    "The disk image was changed by another program. The list has been read again; repeat the "
    "command.",
    "Warning", Icon::kWarning, Buttons::kOk};

Box Question(const std::string& text, const std::string& caption) {
  return {text, caption, Icon::kQuestion, Buttons::kYesNo};
}

// The import clash question for the host file a.txt ("{host}": its path in
// the test's folder).
Box ReplaceQuestion() {
  // {host} stays a placeholder because the test folder's path is known only at run time; the loop
  // over the cases puts it in before comparing.
  return {"Original file\n'{host}'\nshould be saved to Atari filename\n'A.TXT'\nwhich exists. "
          "Replace?",
          "Import warning", Icon::kQuestion, Buttons::kYesNoCancel};
}

// One command against an image written behind its back: the selection and answers are set up
// before the command runs, and boxes lists what must have been shown, in order.
struct RefusedCase {
  const char* name;
  // True puts the write inside the command, at its first box or directory dialog; the refusal then
  // depends on a comparison made after the answer.
  bool whileFirstBoxOpen;  // else before the command
  std::vector<std::string> select;
  std::vector<Answer> answers;
  std::vector<NameDialogAnswer> nameAnswers;
  std::function<void(MainDialog&, const std::string& host)> command;
  std::vector<Box> boxes;
  // Stays 0 when the write came first: the refusal is then expected before a name is asked for.
  size_t makeDirDialogs = 0;
};

// When the write comes first, delete and rename are refused after their question or name dialog,
// make directory and import before asking anything. In each case kChangedBox is the last box.
TEST(ChangedImage, EveryChangeIsRefusedWhenAnotherProgramWroteTheImage) {
  const RefusedCase cases[] = {
      {"delete", false, {"A.TXT"}, {Answer::kYes, Answer::kOk}, {},
       [](MainDialog& m, const std::string&) { m.dlg.OnDelete(); },
       {Question("Delete file 'A.TXT' ?", "Delete"), kChangedBox}},
      {"delete, written while it asks", true, {"A.TXT"}, {Answer::kYes, Answer::kOk}, {},
       [](MainDialog& m, const std::string&) { m.dlg.OnDelete(); },
       {Question("Delete file 'A.TXT' ?", "Delete"), kChangedBox}},
      {"delete all, written while it asks", true, {"A.TXT", "B.TXT"},
       {Answer::kYes, Answer::kOk}, {},
       [](MainDialog& m, const std::string&) { m.dlg.OnDelete(); },
       {Question("Delete all selected 2 files?", "Delete"), kChangedBox}},
      {"rename", false, {"A.TXT"}, {Answer::kOk}, {{DialogResult::kOk, "C", "TXT"}},
       [](MainDialog& m, const std::string&) { m.dlg.OnRename(); }, {kChangedBox}},
      {"make directory", false, {}, {Answer::kOk}, {},
       [](MainDialog& m, const std::string&) { m.dlg.OnMakeDirectory(); }, {kChangedBox}},
      {"make directory, written while its dialog is open", true, {}, {Answer::kOk}, {},
       [](MainDialog& m, const std::string&) {
         // Queued here because RefusedCase has no field for it; the check that makeDirAnswers ends
         // empty shows that the dialog took it.
         m.ui.makeDirAnswers.push_back({DialogResult::kOk, "SUB", ""});
         m.dlg.OnMakeDirectory();
       },
       {kChangedBox}, 1},
      {"import", false, {}, {Answer::kOk}, {},
       [](MainDialog& m, const std::string& host) { m.dlg.ImportFiles({host}); }, {kChangedBox}},
      {"drop", false, {}, {Answer::kOk}, {},
       [](MainDialog& m, const std::string& host) { m.dlg.OnDropFiles({host}); },
       {kChangedBox}},
      {"import replacing, written while it asks", true, {}, {Answer::kYes, Answer::kOk}, {},
       [](MainDialog& m, const std::string&) { m.dlg.ImportFiles({m.HostFile("a.txt", {'a'})}); },
       {ReplaceQuestion(), kChangedBox}},
      {"import under another name, written while it asks", true, {}, {Answer::kNo, Answer::kOk},
       {{DialogResult::kOk, "C", "TXT"}},
       [](MainDialog& m, const std::string&) { m.dlg.ImportFiles({m.HostFile("a.txt", {'a'})}); },
       {ReplaceQuestion(), kChangedBox}},
  };
  for (const RefusedCase& c : cases) {
    MainDialog m;
    m.Open(ImageWith(TwoFiles));
    // c.txt clashes with no file on the disk, so the plain import and drop cases meet no replace
    // question.
    const std::string host = m.HostFile("c.txt", {'c'});
    const std::vector<uint8_t> other = WithOtherProgramsFile();
    auto otherProgramWrites = [&m, &other] { WriteHostFile(m.imagePath, other); };
    if (c.whileFirstBoxOpen) {
      m.ui.atNextBox = otherProgramWrites;
    } else {
      otherProgramWrites();
    }
    m.view.Select(c.select);
    for (Answer a : c.answers) m.ui.Then(a);
    for (const NameDialogAnswer& a : c.nameAnswers) m.ui.nameAnswers.push_back(a);
    c.command(m, host);
    std::vector<Box> boxes = c.boxes;
    for (Box& b : boxes) {
      if (const size_t at = b.text.find("{host}"); at != std::string::npos) {
        b.text.replace(at, 6, m.dir.File("a.txt"));
      }
    }
    EXPECT_EQ(m.ui.boxes, boxes) << c.name;
    // A leftover answer would mean that a dialog the case counts on was not shown.
    EXPECT_TRUE(m.ui.answers.empty() && m.ui.nameAnswers.empty()) << c.name;
    EXPECT_EQ(m.ui.makeDirDialogs.size(), c.makeDirDialogs) << c.name;
    EXPECT_TRUE(m.ui.makeDirAnswers.empty()) << c.name;
    EXPECT_EQ(m.Bytes(), other) << c.name << ": nothing of the window's was written";
    EXPECT_EQ(m.view.Shown(), (std::vector<std::string>{"A.TXT", "B.TXT", "NEW.DAT"}))
        << c.name << ": the list was read again";
  }
}

// The missing file comes first to raise a box between two files. The write happens while that box
// is open, the user chooses to continue, and c.txt must still be refused, so the image has to be
// compared again before it is imported.
TEST(ChangedImage, ABatchStopsBeforeTheFileAfterTheOtherProgramsWrite) {
  MainDialog m;
  m.Open(ImageWith(TwoFiles));
  const std::string missing = m.dir.File("missing.txt");
  const std::string host = m.HostFile("c.txt", {'c'});
  const std::vector<uint8_t> other = WithOtherProgramsFile();
  m.ui.atNextBox = [&] { WriteHostFile(m.imagePath, other); };
  m.ui.Then(Answer::kOk).Then(Answer::kYes).Then(Answer::kOk);
  m.dlg.ImportFiles({missing, host});
  EXPECT_EQ(m.ui.boxes,
            (std::vector<Box>{
                {"Can't open file \"" + missing + "\".", "Error", Icon::kError, Buttons::kOk},
                {"Error while import file '" + missing + "'. Continue?", "Error", Icon::kWarning,
                 Buttons::kYesNo},
                kChangedBox}));
  EXPECT_EQ(m.Bytes(), other);
  EXPECT_EQ(m.view.Shown(), (std::vector<std::string>{"A.TXT", "B.TXT", "NEW.DAT"}));
}

// Where the other program writes: what the window shows of it, or nothing.
struct OtherWrite {
  const char* name;
  std::vector<uint8_t> bytes;  // the image the other program leaves
  bool reloaded;
  std::vector<std::string> shown;
};

// The reload acts on kChanged alone. A changed data byte leaves the list as it was, and a file cut
// short is not taken for a new list, so both return false and the old rows stay without a message.
TEST(ChangedImage, TheWatchersReloadReadsOnlyAChangedList) {
  const std::vector<uint8_t> before = ImageWith(TwoFiles);
  std::vector<uint8_t> dataOnly = before;
  // Sector 4 starts at 16 + 384 = 400 and sector n at 400 + (n - 4) * 128, so this is the first
  // byte of A.TXT's data.
  dataOnly[16 + 384 + (4 - 4) * 128] = 'z';  // a byte of A.TXT's data sector
  std::vector<uint8_t> cutShort = WithOtherProgramsFile();
  // Keeps 400 + 356 * 128 = 45968 bytes, so the file ends just where sector 360 would begin.
  cutShort.resize(16 + 384 + (360 - 4) * 128);  // a writer midway: no VTOC yet
  const OtherWrite cases[] = {
      {"nothing of the list", dataOnly, false, {"A.TXT", "B.TXT"}},
      {"a new file", WithOtherProgramsFile(), true, {"A.TXT", "B.TXT", "NEW.DAT"}},
      {"the file cut short", cutShort, false, {"A.TXT", "B.TXT"}},
  };
  for (const OtherWrite& c : cases) {
    MainDialog m;
    m.Open(before);
    // Taken after Open, because mounting already lists once.
    const int listings = m.view.listings;
    WriteHostFile(m.imagePath, c.bytes);
    EXPECT_EQ(m.dlg.ReloadIfChangedOutside(), c.reloaded) << c.name;
    EXPECT_EQ(m.view.listings, listings + (c.reloaded ? 1 : 0)) << c.name;
    EXPECT_EQ(m.view.Shown(), c.shown) << c.name;
    EXPECT_TRUE(m.ui.boxes.empty()) << c.name << ": the reload says nothing";
    EXPECT_EQ(m.Bytes(), c.bytes) << c.name;
  }
}

// The window's own saves leave the image as it holds it: no command of its
// own ever counts as another program's change.
TEST(ChangedImage, TheWindowsOwnChangesAreNotAnotherProgramsOnEveryGeometry) {
  std::vector<FixtureShape> shapes = StandardFixtures();
  for (const auto& more : {XfdFixtures(), FullBootFixtures()}) {
    shapes.insert(shapes.end(), more.begin(), more.end());
  }
  for (const FixtureShape& shape : shapes) {
    for (bool solid : {false, true}) {
      const std::string what = shape.name + (solid ? ", solid" : "");
      MainDialog m;
      m.WriteConfig(kTestConfig);
      m.WriteImage(ImageWith(TwoFiles, shape), shape.xfd ? "disk.xfd" : "disk.atr");
      m.Start();
      // Set on the mounted disk, not on the presenter: AdoptVolume carries on the value of the old
      // disk, so the choice outlasts a new mount during the steps.
      m.dlg.Dos2Disk().solidDelete = solid;
      const std::string host = m.HostFile("c.txt", std::vector<uint8_t>(700, 'c'));
      // More than the disk holds; on the small disks only, to stay quick.
      const bool fill = shape.sectors <= 1440;
      // The size of the whole disk, directory included, so the file cannot fit: 720 sectors of 128
      // bytes would give 92160. On larger disks a single byte is imported and no box is expected.
      const size_t hugeSize = fill ? static_cast<size_t>(shape.sectors * shape.sectorSize) : 1;
      const std::string huge = m.HostFile("huge.bin", std::vector<uint8_t>(hugeSize, 'h'));
      // ComputeButtonStates sets mkdir for a writable volume with subdirectories, so on a writable
      // image the button tells whether the directory step applies.
      const bool subdirectories = m.view.LastButtons().mkdir;
      auto select = [&m](const std::string& shown) {
        m.view.selected.clear();
        m.view.Select({shown});
      };
      // The order matters: the rename needs the imported C.TXT, and the first delete needs its new
      // name D.TXT.
      const std::vector<std::function<void()>> steps = {
          [&] { m.dlg.ImportFiles({host}); },
          [&] {
            select("C.TXT");
            m.ui.nameAnswers.push_back({DialogResult::kOk, "D", "TXT"});
            m.dlg.OnRename();
          },
          [&] {
            if (!subdirectories) return;
            m.ui.makeDirAnswers.push_back({DialogResult::kOk, "SUB", ""});
            m.dlg.OnMakeDirectory();
          },
          [&] {
            select("D.TXT");
            m.ui.Then(Answer::kYes);
            m.dlg.OnDelete();
          },
          // Filling the disk: the file stays, cut short.
          [&] {
            // A full disk brings one box to confirm, the one-byte file none; an unused answer
            // would fail the check after the steps.
            if (fill) m.ui.Then(Answer::kOk);
            m.dlg.ImportFiles({huge});
          },
          [&] {
            select("HUGE.BIN");
            m.ui.Then(Answer::kYes);
            m.dlg.OnDelete();
          },
      };
      for (size_t i = 0; i < steps.size(); ++i) {
        steps[i]();
        // Checked after each step, not once at the end, as a later save could hide a step that
        // left the buffers and the file apart.
        EXPECT_EQ(CompareImageWithMount(m.dlg.Dos2Disk().vs), ImageSinceMount::kAsMounted)
            << what << ", after step " << i;
        EXPECT_FALSE(m.dlg.ReloadIfChangedOutside()) << what << ", after step " << i;
      }
      EXPECT_TRUE(m.ui.answers.empty() && m.ui.nameAnswers.empty() && m.ui.makeDirAnswers.empty())
          << what;
      for (const Box& box : m.ui.boxes) EXPECT_NE(box, kChangedBox) << what;
      // D.TXT and HUGE.BIN are deleted by now, so the last row is the new directory, or B.TXT
      // where none could be made.
      EXPECT_EQ(m.view.Shown().back(), subdirectories ? "SUB." : "B.TXT") << what;
    }
  }
}

}  // namespace
}  // namespace veltor::test
