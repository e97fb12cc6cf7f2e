// Test helper: a small window at (600, 300) that drags FILE... as a file
// list (XDND) as soon as the left button is pressed and moved over it.
// Prints "drag: ready" when shown and "drag: done N" when a drag has ended
// (N: the wxDragResult).
#include <cstdio>

#include <wx/app.h>
#include <wx/dnd.h>
#include <wx/frame.h>
#include <wx/panel.h>

namespace {

class DragApp : public wxApp {
 public:
  bool OnInit() override {
    if (argc < 2) {
      std::fprintf(stderr, "usage: veltor_drag_source FILE...\n");
      return false;
    }
    auto* frame = new wxFrame(nullptr, wxID_ANY, "drag source", wxPoint(600, 300),
                              wxSize(160, 120));
    auto* panel = new wxPanel(frame);
    panel->SetBackgroundColour(*wxBLUE);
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
    panel->Bind(wxEVT_PAINT, [this, panel](wxPaintEvent& e) {
      e.Skip();
      if (announced_) return;
      announced_ = true;
      panel->CallAfter([] {
        std::puts("drag: ready");
        std::fflush(stdout);
      });
    });
    frame->Show();
    return true;
  }

 private:
  bool dragging_ = false;
  bool announced_ = false;
};

}  // namespace

wxIMPLEMENT_APP(DragApp);
