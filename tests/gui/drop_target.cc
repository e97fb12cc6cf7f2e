// Test helper: a small window at (600, 300) that takes files dropped on it
// (XDND) and copies them into FOLDER, as a file manager would. Prints
// "target: ready" when shown, then for each drop "target: file NAME" per
// file copied and "target: dropped N".
#include <cstdio>

#include <wx/app.h>
#include <wx/dnd.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include "tests/gui/helper_window.h"

namespace {

class CopyingDrop : public wxFileDropTarget {
 public:
  explicit CopyingDrop(wxString folder) : folder_(std::move(folder)) {}
  bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& files) override {
    int copied = 0;
    for (const wxString& f : files) {
      const wxString name = wxFileName(f).GetFullName();
      // Copied at once, before the drop is answered: the source may remove
      // its files when the drag is over.
      if (wxCopyFile(f, folder_ + "/" + name, false)) {
        ++copied;
        std::printf("target: file %s\n", static_cast<const char*>(name.utf8_str()));
      }
    }
    std::printf("target: dropped %d\n", copied);
    std::fflush(stdout);
    return copied > 0;
  }

 private:
  wxString folder_;
};

class DropApp : public wxApp {
 public:
  bool OnInit() override {
    if (argc != 2) {
      std::fprintf(stderr, "usage: veltor_drop_target FOLDER\n");
      return false;
    }
    wxPanel* panel =
        ShowHelperWindow("drop target", wxSize(200, 150), *wxGREEN, "target: ready");
    panel->SetDropTarget(new CopyingDrop(argv[1]));
    return true;
  }
};

}  // namespace

wxIMPLEMENT_APP(DropApp);
