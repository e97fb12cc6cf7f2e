// The platform of the command-line tool: boxes become lines on stderr and
// questions are answered by flags, never by a prompt.
#pragma once

#include <cstdio>

#include "platform/posix_platform.h"

namespace veltor {

class CliPlatform : public PosixPlatform {
 public:
  CliPlatform(int argc, const char* const* argv) : PosixPlatform(argc, argv) {}

  // --yes: every question is answered Yes/OK; otherwise with the answer that
  // changes nothing.
  bool yes = false;
  // Counts the boxes with the error or warning icon, so the tool can tell a
  // failed operation from a finished one.
  int errorBoxes = 0;
  // Questions answered "no change" because --yes was missing.
  int declinedQuestions = 0;

  Answer ShowMessage(const std::string& text, const std::string& caption, Icon icon,
                     Buttons buttons) override;
  [[noreturn]] void FatalError(const std::string& text, const std::string& caption) override;
  [[noreturn]] void Exit(int status) override;
  DialogResult ShowAtariNameDialog(AtariNameDialogData& data) override;
  DialogResult ShowMakeDirDialog(MakeDirDialogData& data) override;
  DialogResult ShowAboutSettingsDialog(AboutSettingsData& data) override;
  std::vector<std::string> ShowOpenFilesDialog(const std::string&) override { return {}; }
  std::optional<std::string> ShowSaveFileDialog(const std::string&) override {
    return std::nullopt;
  }

  // Answers of the name dialogs for the commands that need one (mkdir).
  std::string nextName, nextExt;
};

// Writes a box the way the tool shows it: "Caption: text".
void PrintBox(std::FILE* out, const std::string& text, const std::string& caption);

}  // namespace veltor
