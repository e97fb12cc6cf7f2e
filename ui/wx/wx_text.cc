/*
 * Converts between byte strings and wx strings, with separate routes for displayed text and for
 * host paths, builds the URI list of a drag, and places dialogs. Where a conversion comes out
 * empty for input that isn't, a second encoding is tried.
 */
#include "ui/wx/wx_text.h"

#include <cstring>

namespace veltor {

wxString ToWx(const std::string& text) {
  if (text.empty()) return wxString();
  wxString s = wxString::FromUTF8(text.data(), text.size());
  // The input isn't empty here, so an empty result means invalid UTF-8. Latin-1 maps every byte to
  // a character: a lone 0xE9 becomes U+00E9.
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

std::string FileUriList(const std::vector<std::string>& paths) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const std::string& path : paths) {
    out += "file://";
    for (const unsigned char c : path) {
      const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                         (c >= '0' && c <= '9') || c == '/' || c == '-' || c == '.' ||
                         c == '_' || c == '~';
      if (plain) {
        out += static_cast<char>(c);
      } else {
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 15];
      }
    }
    out += "\r\n";
  }
  return out;
}

HostFileList::HostFileList(const std::vector<std::string>& paths) : uris_(FileUriList(paths)) {
  for (const std::string& path : paths) AddFile(PathToWx(path));
}

bool HostFileList::GetDataHere(void* buffer) const {
  // Copies exactly GetDataSize() bytes, without a terminating zero; the buffer must have that much
  // room.
  std::memcpy(buffer, uris_.data(), uris_.size());
  return true;
}

void CentreOverOwner(wxTopLevelWindow* dialog) {
  // A dialog without a parent gives null here and is centred on the screen.
  auto* owner = dynamic_cast<wxTopLevelWindow*>(dialog->GetParent());
  if (owner && owner->IsShownOnScreen() && !owner->IsIconized()) {
    dialog->CentreOnParent();
  } else {
    dialog->CentreOnScreen();
  }
}

}  // namespace veltor
