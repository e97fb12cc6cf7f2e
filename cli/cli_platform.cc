#include "cli/cli_platform.h"

#include <cstdlib>

namespace veltor {

namespace {
constexpr const char* kBadCountQuestion =
    "Probably bad sector count in VTOC.\nOpen in read-only mode?";
}

void PrintBox(std::FILE* out, const std::string& text, const std::string& caption) {
  std::string shown = text;
  while (!shown.empty() && shown.back() == '\n') shown.pop_back();
  std::fprintf(out, "%s: %s\n", caption.c_str(), shown.c_str());
}

Answer CliPlatform::ShowMessage(const std::string& text, const std::string& caption, Icon icon,
                                Buttons buttons) {
  PrintBox(stderr, text, caption);
  if (icon == Icon::kError || icon == Icon::kWarning) ++errorBoxes;
  // The mount's question always opens read-only, so a listing still works.
  if (text == kBadCountQuestion) return Answer::kYes;
  switch (buttons) {
    case Buttons::kOk: return Answer::kOk;
    case Buttons::kOkCancel:
      if (yes) return Answer::kOk;
      ++declinedQuestions;
      return Answer::kCancel;
    case Buttons::kYesNo:
      if (yes) return Answer::kYes;
      ++declinedQuestions;
      return Answer::kNo;
    case Buttons::kYesNoCancel:
      if (yes) return Answer::kYes;
      ++declinedQuestions;
      return Answer::kCancel;
  }
  return Answer::kCancel;
}

void CliPlatform::FatalError(const std::string& text, const std::string& caption) {
  PrintBox(stderr, text, caption);
  std::fflush(nullptr);
  std::_Exit(1);
}

void CliPlatform::Exit(int status) {
  std::fflush(nullptr);
  std::_Exit(status);
}

DialogResult CliPlatform::ShowAtariNameDialog(AtariNameDialogData& data) {
  data.nameText = nextName;
  data.extText = nextExt;
  return DialogResult::kCancel;
}

DialogResult CliPlatform::ShowMakeDirDialog(MakeDirDialogData& data) {
  data.nameText = nextName;
  data.extText = nextExt;
  return DialogResult::kOk;
}

DialogResult CliPlatform::ShowAboutSettingsDialog(AboutSettingsData&) {
  return DialogResult::kCancel;
}

}  // namespace veltor
