// A box closed without any of its buttons (Answer::kClosed: the window
// manager, a signal) never counts as Yes or OK: every question of the
// window then changes nothing.
#include <gtest/gtest.h>

#include "tests/support/main_dialog.h"

namespace veltor::test {
namespace {

// Root: A.TXT, DIR (X.DAT inside), B.TXT, and W.DAT whose sector names
// file 2 in its link.
std::vector<uint8_t> QuestionImage() {
  return ImageWith([](MountedDisk& d) {
    d.PutFile(0, "A       TXT", {4});
    PutSubdir(d, 1, "DIR        ", 20);
    // A file inside keeps DIR from being deleted, which brings up the delete-failed question.
    InsideDir(d, 20, [&] { d.PutFile(0, "X       DAT", {7}); });
    d.PutFile(2, "B       TXT", {5});
    // The link names file 2 while the entry below sits in slot 3; that mismatch raises the
    // wrong-directory-index question on export.
    d.PutDataSector(6, {'w'}, 0, 2);
    MarkSector(d.vs(), 6, false);
    d.PutEntry(3, kFlagNewFile, 1, 6, "W       DAT");
    SaveVolumeOrEnd(d.vs());
  });
}

struct ClosedCase {
  const char* question;
  std::vector<std::string> select;
  std::vector<Answer> answers;  // kClosed for the question itself
  std::vector<NameDialogAnswer> nameAnswers;
  std::vector<std::optional<std::string>> saveAnswers;  // names in the test folder
  std::function<void(MainDialog&)> command;
  std::vector<MessageId> boxes;
  size_t saveDialogs = 0;
};

// The closed question is not always the end of a case: rename goes back to its name dialog, which
// the second name answer cancels, and the wrong-index export goes on to a save-failed box that
// takes the OK.
TEST(ClosedBox, EveryQuestionClosedWithoutAButtonChangesNothing) {
  const ClosedCase cases[] = {
      {"delete one", {"A.TXT"}, {Answer::kClosed}, {}, {},
       [](MainDialog& m) { m.dlg.OnDelete(); }, {MessageId::kDeleteOne}},
      {"delete all", {"A.TXT", "B.TXT"}, {Answer::kClosed}, {}, {},
       [](MainDialog& m) { m.dlg.OnDelete(); }, {MessageId::kDeleteAll}},
      {"delete failed, continue?", {"DIR.", "B.TXT"}, {Answer::kYes, Answer::kClosed}, {}, {},
       [](MainDialog& m) { m.dlg.OnDelete(); },
       {MessageId::kDeleteAll, MessageId::kDeleteFailed}},
      {"rename clash", {"A.TXT"}, {Answer::kClosed},
       {{DialogResult::kOk, "B", "TXT"}, {DialogResult::kCancel, "", ""}}, {},
       [](MainDialog& m) { m.dlg.OnRename(); }, {MessageId::kRenameClash}},
      {"import replace", {}, {Answer::kClosed}, {}, {},
       [](MainDialog& m) { m.dlg.ImportFiles({m.HostFile("A.TXT", {'n'})}); },
       {MessageId::kImportReplace}},
      {"import error, continue?", {}, {Answer::kOk, Answer::kClosed}, {}, {},
       [](MainDialog& m) {
         // The missing file raises the question; closing it must keep c.txt, which could be
         // imported, off the disk.
         m.dlg.ImportFiles({m.dir.File("missing.txt"), m.HostFile("c.txt", {'c'})});
       },
       {MessageId::kHostOpenFailed, MessageId::kImportErrorContinue}},
      {"export, ask for each?", {"A.TXT", "B.TXT"}, {Answer::kClosed}, {}, {"a.out"},
       [](MainDialog& m) { m.dlg.OnExport(); }, {MessageId::kExportAskEach}, 1},
      {"continue exporting", {"A.TXT", "B.TXT"}, {Answer::kClosed}, {}, {std::nullopt},
       [](MainDialog& m) { m.dlg.OnExport(); }, {MessageId::kExportContinue}, 1},
      {"wrong directory index", {"W.DAT"}, {Answer::kClosed, Answer::kOk}, {}, {"w.out"},
       [](MainDialog& m) { m.dlg.OnExport(); },
       {MessageId::kWrongDirIndex, MessageId::kExportSaveFailed}, 1},
      {"write protect", {}, {Answer::kClosed}, {}, {},
       [](MainDialog& m) { m.dlg.OnProtectLampClicked(); }, {MessageId::kProtectOnQuestion}},
  };
  for (const ClosedCase& c : cases) {
    MainDialog m;
    m.Open(QuestionImage());
    const std::vector<uint8_t> before = m.Bytes();
    m.view.Select(c.select);
    for (Answer a : c.answers) m.ui.Then(a);
    for (const NameDialogAnswer& a : c.nameAnswers) m.ui.nameAnswers.push_back(a);
    for (const std::optional<std::string>& name : c.saveAnswers) {
      // nullopt stands for a cancelled dialog and is passed on as it is; a name becomes a path in
      // the test's folder.
      m.ui.saveAnswers.push_back(name ? std::optional(m.dir.File(*name)) : std::nullopt);
    }
    c.command(m);
    // boxIds holds optionals, so the expected ids are converted to compare. The lists must match
    // exactly: a further box after the closed question fails the case too.
    std::vector<std::optional<MessageId>> ids(c.boxes.begin(), c.boxes.end());
    EXPECT_EQ(m.ui.boxIds, ids) << c.question;
    EXPECT_TRUE(m.ui.answers.empty() && m.ui.nameAnswers.empty() && m.ui.saveAnswers.empty())
        << c.question;
    // With two files selected one dialog is expected: a closed export question must not lead to
    // asking for the second.
    EXPECT_EQ(m.ui.saveDialogs.size(), c.saveDialogs) << c.question;
    EXPECT_EQ(m.Bytes(), before) << c.question;
  }
}

TEST(ClosedBox, TheBadSectorCountQuestionClosedEndsTheRun) {
  MainDialog m;
  std::vector<uint8_t> bytes = QuestionImage();
  // Sector 360 starts at 16 + 384 + 356 * 128 = 45968; the total kept there becomes 2000, which
  // the mount questions.
  Put16(&bytes[16 + 384 + (360 - 4) * 128 + kVtocTotal], 2000);
  // Queued before Open, because the question comes while the image is being mounted.
  m.ui.Then(Answer::kClosed);
  try {
    m.Open(bytes);
    ADD_FAILURE() << "the run went on";
  } catch (const ExitException& e) {
    // Exit throws here instead of ending the process, so the box and the bytes can still be
    // checked.
    EXPECT_EQ(e.status, 1);
  }
  EXPECT_EQ(m.ui.boxIds, (std::vector<std::optional<MessageId>>{MessageId::kBadSectorCount}));
  EXPECT_EQ(m.Bytes(), bytes);
}

}  // namespace
}  // namespace veltor::test
