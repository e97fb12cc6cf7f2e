// Test helper: a small window at (600, 300) that drags FILE... as a file
// list (XDND) as soon as the left button is pressed and moved over it.
// Prints "drag: ready" when shown and "drag: done N" when a drag has ended
// (N: the wxDragResult).
#include <cstdio>

#include <wx/app.h>
#include <wx/dnd.h>

#include "tests/gui/helper_window.h"

namespace {

class DragApp : public wxApp {
 public:
  bool OnInit() override {
    if (argc < 2) {
      std::fprintf(stderr, "usage: veltor_drag_source FILE...\n");
      return false;
    }
    wxPanel* panel = ShowHelperWindow("drag source", wxSize(160, 120), *wxBLUE, "drag: ready");
    panel->Bind(wxEVT_MOTION, [this, panel](wxMouseEvent& e) {
      if (!e.LeftIsDown() || dragging_) return;
      dragging_ = true;
      wxFileDataObject data;
      for (int i = 1; i < argc; ++i) data.AddFile(argv[i]);
      wxDropSource source(data, panel);
      const wxDragResult result = source.DoDragDrop(wxDrag_CopyOnly);
      std::printf("drag: done %d\n", static_cast<int>(result));
      std::fflush(stdout);
      dragging_ = false;
    });
    return true;
  }

 private:
  bool dragging_ = false;
};

}  // namespace

wxIMPLEMENT_APP(DragApp);
