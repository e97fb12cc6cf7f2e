// What the small XDND helper programs share: their one window at (600, 300)
// and the line they print once it is painted, which the scripts wait for.
#pragma once

#include <cstdio>
#include <memory>

#include <wx/frame.h>
#include <wx/panel.h>

// A shown frame holding one coloured panel; `ready` is printed after the
// panel's first paint.
inline wxPanel* ShowHelperWindow(const char* title, wxSize size, const wxColour& colour,
                                 const char* ready) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, title, wxPoint(600, 300), size);
  auto* panel = new wxPanel(frame);
  panel->SetBackgroundColour(colour);
  auto announced = std::make_shared<bool>(false);
  panel->Bind(wxEVT_PAINT, [panel, announced, ready](wxPaintEvent& e) {
    e.Skip();
    if (*announced) return;
    *announced = true;
    panel->CallAfter([ready] {
      std::puts(ready);
      std::fflush(stdout);
    });
  });
  frame->Show();
  return panel;
}
