#include "ui/wx/about_settings_dlg.h"

#include <wx/statbmp.h>
#include <wx/statbox.h>

#include "config/settings.h"
#include "ui/wx/pictures.h"
#include "ui/wx/wx_text.h"

namespace veltor {

namespace {

// A control at its place in the dialog's layout (in dialog units), grown to
// its best width where the host font needs more room (kept centred).
void FitWidth(wxWindow* control) {
  const wxRect r = control->GetRect();
  const int best = control->GetBestSize().x;
  if (best <= r.width) return;
  control->SetSize(r.x - (best - r.width) / 2, r.y, best, r.height);
}

}  // namespace

wxString AboutText() {
  return wxString("VELTOR ") + VELTOR_VERSION +
         "\nFree software: copy it and pass it on."
         "\n(c) 2026 the VELTOR authors"
         "\nAtari 8-bit disk images: ATR and XFD";
}

AboutSettingsDialog::AboutSettingsDialog(wxWindow* parent, Platform& platform,
                                     AboutSettingsData& data)
    : wxDialog(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      platform_(platform),
      data_(data) {
  SetClientSize(DluSize(this, 192, 146));
  // The group boxes first, so that they lie beneath the controls they frame;
  // they take no focus, so the tab order stays that of the controls below.
  new wxStaticBox(this, wxID_ANY, "Register extensions .ATR and .XFD", DluPoint(this, 3, 41),
                  DluSize(this, 186, 50));
  new wxStaticBox(this, wxID_ANY, "Settings", DluPoint(this, 3, 94), DluSize(this, 186, 27));

  new wxStaticText(this, wxID_ANY, AboutText(), DluPoint(this, 3, 5), DluSize(this, 186, 32),
                   wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
  new wxStaticBitmap(this, wxID_ANY, ProgramIconBitmap(), DluPoint(this, 3, 123),
                     wxSize(32, 32));
  auto* ok = new wxButton(this, wxID_OK, "OK", DluPoint(this, 139, 129), DluSize(this, 50, 14),
                          wxBU_EXACTFIT);
  ok->SetDefault();
  register_ = new wxButton(this, kIdRegister, "Register now!", DluPoint(this, 35, 71),
                           DluSize(this, 55, 14), wxBU_EXACTFIT);
  path_ = new wxStaticText(this, kIdProgramPath, ToWx(data.pathText), DluPoint(this, 7, 52),
                           DluSize(this, 176, 16),
                           wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_MIDDLE);
  unregister_ = new wxButton(this, kIdUnregister, "Unregistration!", DluPoint(this, 101, 71),
                             DluSize(this, 55, 14), wxBU_EXACTFIT);
  solid_ = new wxCheckBox(this, kIdSolidDelete, "Delete function - solid type",
                          DluPoint(this, 46, 105), DluSize(this, 99, 10));
  FitWidth(solid_);
  solid_->SetValue(data.solidDeleteCheck);

  Bind(wxEVT_BUTTON,
       [this](wxCommandEvent&) {
         data_.solidDeleteCheck = solid_->GetValue();
         EndModal(wxID_OK);
       },
       wxID_OK);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRegister(); }, kIdRegister);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnUnregister(); }, kIdUnregister);
  // Escape and the close box end the dialog without taking the check box
  // over. (wx would otherwise press OK: the dialog has no Cancel button.)
  SetEscapeId(wxID_NONE);
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE) {
      EndModal(wxID_CANCEL);
      return;
    }
    event.Skip();
  });
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { EndModal(wxID_CANCEL); });

  RefreshAssociationStatus();
  CentreOverOwner(this);
  ok->SetFocus();
}

DialogResult AboutSettingsDialog::Run() {
  return ShowModal() == wxID_OK ? DialogResult::kOk : DialogResult::kCancel;
}

void AboutSettingsDialog::RefreshAssociationStatus() {
  ShowStatus(veltor::RefreshAssociationStatus(platform_, data_));
}

void AboutSettingsDialog::ShowStatus(const AssociationStatus& status) {
  path_->SetLabelText(ToWx(status.pathText));
  path_->Enable(status.pathEnabled);
  register_->Enable(status.registerEnabled);
  unregister_->Enable(status.unregisterEnabled);
  // A button that has just been pressed may now be disabled; GTK then gives
  // the keys to no control at all, so Escape and Enter would be lost.
  if (wxWindow* focus = FindFocus(); !focus || !focus->IsEnabled()) FindWindow(wxID_OK)->SetFocus();
  Refresh();
  Update();
}

void AboutSettingsDialog::OnRegister() {
  if (std::optional<AssociationStatus> status = OnRegisterClicked(platform_, data_)) {
    ShowStatus(*status);
  }
}

void AboutSettingsDialog::OnUnregister() {
  if (std::optional<AssociationStatus> status = OnUnregisterClicked(platform_, data_)) {
    ShowStatus(*status);
  }
}

}  // namespace veltor
