// AboutSettingsDialog: the About text, the association of .ATR
// and .XFD with the program, and the solid-delete setting.
#pragma once

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/stattext.h>

#include "platform/platform.h"

namespace veltor {
struct AssociationStatus;
}

namespace veltor {

enum AboutSettingsId {
  kIdRegister = 1021,
  kIdProgramPath = 1022,
  kIdUnregister = 1023,
  kIdSolidDelete = 1028,
};

// The four lines of the About text.
wxString AboutText();

class AboutSettingsDialog : public wxDialog {
 public:
  // `data` gives pathText, solidDeleteCheck and associationSupported; on OK
  // solidDeleteCheck comes back. The association controls and buttons are
  // run by config/settings.h through `platform`.
  AboutSettingsDialog(wxWindow* parent, Platform& platform, AboutSettingsData& data);
  DialogResult Run();

  // Reads the association from the settings and sets the path text and the
  // two buttons.
  void RefreshAssociationStatus();

  wxButton* RegisterButton() const { return register_; }
  wxButton* UnregisterButton() const { return unregister_; }
  wxStaticText* PathText() const { return path_; }
  wxCheckBox* SolidDeleteCheck() const { return solid_; }

 private:
  void ShowStatus(const AssociationStatus& status);
  void OnRegister();
  void OnUnregister();

  Platform& platform_;
  AboutSettingsData& data_;
  wxButton* register_;
  wxStaticText* path_;
  wxButton* unregister_;
  wxCheckBox* solid_;
};

}  // namespace veltor
