#include "ui/wx/wx_text.h"

namespace veltor {

wxString ToWx(const std::string& text) {
  if (text.empty()) return wxString();
  wxString s = wxString::FromUTF8(text.data(), text.size());
  if (s.empty()) s = wxString(text.data(), wxConvISO8859_1, text.size());
  return s;
}

std::string FromWx(const wxString& text) {
  const wxScopedCharBuffer utf8 = text.utf8_str();
  return std::string(utf8.data(), utf8.length());
}

std::string PathFromWx(const wxString& path) {
  const wxScopedCharBuffer bytes = path.fn_str();
  if (bytes.length() == 0 && !path.empty()) return FromWx(path);
  return std::string(bytes.data(), bytes.length());
}

wxString PathToWx(const std::string& path) {
  wxString s(path.c_str(), *wxConvFileName);
  if (s.empty() && !path.empty()) s = ToWx(path);
  return s;
}

void CentreOverOwner(wxTopLevelWindow* dialog) {
  auto* owner = dynamic_cast<wxTopLevelWindow*>(dialog->GetParent());
  if (owner && owner->IsShownOnScreen() && !owner->IsIconized()) {
    dialog->CentreOnParent();
  } else {
    dialog->CentreOnScreen();
  }
}

}  // namespace veltor
