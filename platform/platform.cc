/*
 * Supplies display names for icons and buttons, the Prompter defaults that fall back on simpler
 * boxes and dialogs, and the way a run ends without a message. EndRunOrOpen asks the Prompter's
 * open counter first: while an OtherImageOpen lives it throws OpenAbandoned, otherwise it exits.
 */
#include "platform/platform.h"

#include <cstdlib>

#include "platform/messages.h"

namespace veltor {

const char* IconName(Icon icon) {
  switch (icon) {
    case Icon::kNone: return "none";
    case Icon::kError: return "error";
    case Icon::kWarning: return "warning";
    case Icon::kQuestion: return "question";
    case Icon::kInformation: return "information";
  }
  return "?";
}

const char* ButtonsName(Buttons buttons) {
  switch (buttons) {
    case Buttons::kOk: return "OK";
    case Buttons::kOkCancel: return "OK/Cancel";
    case Buttons::kYesNo: return "Yes/No";
    case Buttons::kYesNoCancel: return "Yes/No/Cancel";
    case Buttons::kYesNoDefaultNo: return "Yes/No (No default)";
  }
  return "?";
}

void Prompter::ShowVtocDump(const std::string& text, const DiskMapCells&) {
  ShowBox(MessageId::kVtocDump, text);
}

std::optional<std::string> Prompter::ShowOpenImageDialog(const std::string&) {
  const std::vector<std::string> chosen = ShowOpenFilesDialog(kOpenImageTitle);
  // No choice means cancelled; two or more files also give nullopt rather than the first one.
  if (chosen.size() != 1) return std::nullopt;
  return chosen.front();
}

void EndRunOrOpen(Platform& ui, int status) {
  if (ui.OpeningOtherImage()) throw OpenAbandoned{};
  ui.Exit(status);
  std::abort();  // Exit never returns
}

}  // namespace veltor
