// Test double of the platform: records every box and dialog, answers from
// queues, and throws where the real platform would end the process.
#pragma once

#include <deque>
#include <functional>
#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "platform/posix_platform.h"
#include "platform/result.h"

namespace veltor {
// Results by name in test failures.
std::ostream& operator<<(std::ostream& os, Result result);
}  // namespace veltor

namespace veltor::test {

struct Box {
  std::string text;
  std::string caption;
  Icon icon = Icon::kNone;
  Buttons buttons = Buttons::kOk;
  bool operator==(const Box&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Box& box);

// What FatalError throws in tests.
struct FatalErrorException : std::runtime_error {
  FatalErrorException(std::string t, std::string c)
      : std::runtime_error("FatalError: " + t + " [" + c + "]"), text(std::move(t)),
        caption(std::move(c)) {}
  std::string text;
  std::string caption;
};

// What Exit throws in tests.
struct ExitException : std::runtime_error {
  explicit ExitException(int s) : std::runtime_error("Exit " + std::to_string(s)), status(s) {}
  int status;
};

// A box or dialog that the test did not script.
struct UnexpectedBox : std::logic_error {
  using std::logic_error::logic_error;
};

struct NameDialogAnswer {
  DialogResult result = DialogResult::kOk;
  std::string nameText;
  std::string extText;
};

class ScriptedPlatform : public PosixPlatform {
 public:
  ScriptedPlatform();

  // Queues the answer of the next box.
  ScriptedPlatform& Then(Answer answer) {
    answers.push_back(answer);
    return *this;
  }

  Answer ShowMessage(const std::string& text, const std::string& caption, Icon icon,
                     Buttons buttons) override;
  // Records the id beside the box, which ShowMessage then shows.
  Answer ShowBox(MessageId id, const std::string& text) override;
  [[noreturn]] void FatalError(const std::string& text, const std::string& caption) override;
  [[noreturn]] void Exit(int status) override;
  DialogResult ShowAtariNameDialog(AtariNameDialogData& data) override;
  DialogResult ShowMakeDirDialog(MakeDirDialogData& data) override;
  DialogResult ShowAboutSettingsDialog(AboutSettingsData& data) override;
  std::vector<std::string> ShowOpenFilesDialog(const std::string& title) override;
  std::optional<std::string> ShowSaveFileDialog(const std::string& initialPath) override;
  bool ShellOpen(const std::string& program, const std::string& path) override;
  std::unique_ptr<RawFile> OpenFile(const std::string& path, OpenMode mode,
                                    OpenError* error) override;
  std::unique_ptr<RawFile> CreateUniqueFile(const std::string& folder, const std::string& prefix,
                                            const std::string& suffix, int mode,
                                            std::string* path) override;

  // When set, every opened or created file is handed to it (fault injection, logging).
  std::function<std::unique_ptr<RawFile>(std::unique_ptr<RawFile>, const std::string& path,
                                         OpenMode mode)>
      wrapFile;
  void ExplainReadOnly(const std::string& reason) override { readOnlyReasons.push_back(reason); }
  bool EndRequested() override { return endRequested; }
  FileAssociation* DesktopAssociation() override { return desktopAssociation; }
  FileAssociation* desktopAssociation = nullptr;
  bool endRequested = false;
  std::vector<std::string> readOnlyReasons;
  std::string CommandLine() override { return commandLine; }
  std::optional<std::vector<std::string>> Arguments() override { return arguments; }
  std::string TempDirectory() override { return tempDirectory.empty() ? PosixPlatform::TempDirectory() : tempDirectory; }
  // A real folder (recorded in `tempFolders`), or none while
  // `failTempFolder` is set.
  std::string CreateTempFolder(const std::string& prefix) override;

  // When set, unscripted boxes are answered with the first button instead of
  // throwing (for fuzzing, where any box may come).
  bool lenient = false;

  std::deque<Answer> answers;
  std::vector<Box> boxes;
  // The table id of each box, none for a fatal error or a box shown by text;
  // in step with `boxes` from its end (tests clear `boxes` freely).
  std::vector<std::optional<MessageId>> boxIds;

  std::deque<NameDialogAnswer> nameAnswers;
  std::vector<AtariNameDialogData> nameDialogs;
  std::deque<NameDialogAnswer> makeDirAnswers;
  std::vector<MakeDirDialogData> makeDirDialogs;
  std::deque<AboutSettingsData> aboutAnswers;  // result kOk with these fields
  std::deque<DialogResult> aboutResults;
  std::vector<AboutSettingsData> aboutDialogs;
  std::deque<std::vector<std::string>> openAnswers;
  std::vector<std::string> openDialogs;
  std::deque<std::optional<std::string>> saveAnswers;
  std::vector<std::string> saveDialogs;
  struct ShellCall {
    std::string program, path;
  };
  std::vector<ShellCall> shellCalls;
  bool shellOpenSucceeds = true;

  std::string commandLine;
  std::optional<std::vector<std::string>> arguments;  // none: the command line is used
  std::string tempDirectory;
  bool failTempFolder = false;
  std::vector<std::string> tempFolders;
 private:
  std::optional<MessageId> nextId_;  // the table box being shown
};

}  // namespace veltor::test
