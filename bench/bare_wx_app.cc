// The yardstick of bench/gui_start.sh: a wx program that shows one dialog of
// the main window's size and nothing else. It announces its first paint the
// way `veltor` does (VELTOR_READY_LINE), so both are timed to the same point.
#include <cstdio>
#include <cstdlib>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/generic/stattextg.h>

namespace {

class BareApp : public wxApp {
 public:
  bool OnInit() override {
    dialog_ = new wxDialog(nullptr, wxID_ANY, "bare", wxPoint(0, 0), wxDefaultSize,
                           wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX);
    dialog_->SetClientSize(dialog_->ConvertDialogToPixels(wxSize(128, 189)));
    auto* text = new wxGenericStaticText(dialog_, wxID_ANY, "bare", wxPoint(2, 2));
    text->Bind(wxEVT_PAINT, [this](wxPaintEvent& e) {
      e.Skip();
      if (painted_) return;
      painted_ = true;
      if (std::getenv("VELTOR_READY_LINE")) {
        dialog_->CallAfter([] {
          std::fputs("bare: ready\n", stdout);
          std::fflush(stdout);
        });
      }
    });
    return true;
  }
  int OnRun() override {
    const int status = dialog_->ShowModal();
    dialog_->Destroy();
    return status == wxID_CANCEL ? 0 : status;
  }

 private:
  wxDialog* dialog_ = nullptr;
  bool painted_ = false;
};

}  // namespace

wxIMPLEMENT_APP(BareApp);
