// The disk map: one square cell per sector in rows, in the colours the
// logic gave (DiskMapCells). The pointer over a cell names its owner below
// the map; a click hands the sector to the map's `pick`.
#pragma once

#include <wx/stattext.h>
#include <wx/window.h>

#include "platform/platform.h"

namespace veltor {

class DiskMapView : public wxWindow {
 public:
  // `hover` (may be null) shows what the pointer is over.
  DiskMapView(wxWindow* parent, const DiskMapCells& cells, wxStaticText* hover);

  // Cell size and cells per row for `count` sectors: the map stays within
  // about 320 x 320 pixels, cells between 1 and 8 pixels.
  static int CellSize(int count);
  static int Columns(int count);
  // The sector under `point` (1-based), or 0 over no cell.
  int SectorAt(const wxPoint& point) const;
  // The middle of sector `sector`'s cell, for tests.
  wxPoint CellCentre(int sector) const;

 private:
  void OnPaint(wxPaintEvent& event);
  void OnMotion(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);

  const DiskMapCells& cells_;
  wxStaticText* hover_;
  int count_;
  int cell_;
  int columns_;
  int shownSector_ = 0;
};

}  // namespace veltor
