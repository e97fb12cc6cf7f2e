// Conversions between the core's byte strings and wx strings.
#pragma once

#include <string>
#include <vector>

#include <wx/dataobj.h>
#include <wx/string.h>
#include <wx/toplevel.h>
#include <wx/window.h>

namespace veltor {

// Texts shown to the user: UTF-8 when valid, otherwise Latin-1, so that no
// byte of a host path or an Atari name disappears from a box or caption.
wxString ToWx(const std::string& text);
// Texts typed by the user, as UTF-8 bytes.
std::string FromWx(const wxString& text);
// A host path from a dialog or a drop, as the file system's bytes.
std::string PathFromWx(const wxString& path);
// A host path (the file system's bytes) for wx, e.g. to offer in a drag;
// PathFromWx gives the same bytes back.
wxString PathToWx(const std::string& path);

// A file list as drags offer it (text/uri-list): one file:// URI a line,
// each byte of the path that isn't plain ASCII percent-encoded, so that
// the receiver gets the path's bytes, whatever their encoding.
std::string FileUriList(const std::vector<std::string>& paths);

// The files of a drag out, offered by their bytes (FileUriList): wx would
// encode a name that isn't UTF-8 as other characters, and the drop would
// name another file.
class HostFileList : public wxFileDataObject {
 public:
  explicit HostFileList(const std::vector<std::string>& paths);
  using wxFileDataObject::GetDataHere;
  using wxFileDataObject::GetDataSize;
  size_t GetDataSize() const override { return uris_.size(); }
  bool GetDataHere(void* buffer) const override;

 private:
  std::string uris_;
};

// Template coordinates (dialog units) to pixels of `dialog`.
inline wxPoint DluPoint(wxWindow* dialog, int x, int y) {
  return dialog->ConvertDialogToPixels(wxPoint(x, y));
}
inline wxSize DluSize(wxWindow* dialog, int w, int h) {
  return dialog->ConvertDialogToPixels(wxSize(w, h));
}

// Centres a dialog over its owner, or over the screen's work area when the
// owner is hidden or minimised (a run without an image has no main window).
void CentreOverOwner(wxTopLevelWindow* dialog);

}  // namespace veltor
