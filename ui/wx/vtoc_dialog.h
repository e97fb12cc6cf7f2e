// The VTOC dump in a fixed-width font, scrollable, with Copy, and the disk
// map beside it.
#pragma once

#include <string>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "platform/platform.h"
#include "ui/wx/disk_map.h"

namespace veltor {

class VtocDialog : public wxDialog {
 public:
  // `map` must outlive the dialog; its colours may be empty (no map).
  VtocDialog(wxWindow* parent, const std::string& text, const DiskMapCells& map);

  wxTextCtrl* Dump() const { return dump_; }
  wxButton* CopyButton() const { return copy_; }
  DiskMapView* Map() const { return map_; }
  wxStaticText* Hover() const { return hover_; }
  // The dump's text to the clipboard; false when the clipboard can't be had.
  bool CopyDump();

 private:
  void OnCharHook(wxKeyEvent& event);

  wxTextCtrl* dump_ = nullptr;
  wxButton* copy_ = nullptr;
  DiskMapView* map_ = nullptr;
  wxStaticText* hover_ = nullptr;
};

}  // namespace veltor
