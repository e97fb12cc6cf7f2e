#include "platform/platform.h"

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

}  // namespace veltor
