// Conversions between the core's byte strings and wx strings.
#pragma once

#include <string>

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
