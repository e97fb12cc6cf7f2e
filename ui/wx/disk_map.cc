/*
 * Lays sectors out row by row in a grid whose geometry is fixed at construction from the number of
 * colours. Painting turns an index into a cell position, and SectorAt does the reverse for the
 * mouse handlers. Indexes count from 0 and sectors from 1, which leaves 0 to mean no cell.
 */
#include "ui/wx/disk_map.h"

#include <algorithm>
#include <cmath>

#include <wx/dcbuffer.h>

#include "ui/wx/wx_text.h"

namespace veltor {

namespace {

constexpr int kMapPixels = 320;

wxColour FromRgb(uint32_t rgb) {
  return wxColour(static_cast<unsigned char>(rgb >> 16), static_cast<unsigned char>(rgb >> 8),
                  static_cast<unsigned char>(rgb));
}

}  // namespace

// The square root gives the side of an equal share of the map's area, rounded down: 2880 sectors
// give 5 pixels and 64 columns, while 720 give 11, cut to 8, and 40 columns.
int DiskMapView::CellSize(int count) {
  if (count < 1) return 8;
  const int fit = static_cast<int>(std::sqrt(double(kMapPixels) * kMapPixels / count));
  return std::clamp(fit, 1, 8);
}

int DiskMapView::Columns(int count) { return kMapPixels / CellSize(count); }

// Keeps a reference to `cells`, which must outlive the view. Members initialise in declaration
// order, so count_ must stay ahead of cell_ and columns_.
DiskMapView::DiskMapView(wxWindow* parent, const DiskMapCells& cells, wxStaticText* hover)
    : wxWindow(parent, wxID_ANY),
      cells_(cells),
      hover_(hover),
      count_(static_cast<int>(cells.colours.size())),
      cell_(CellSize(count_)),
      columns_(Columns(count_)) {
  // Rounds up so a partly filled last row gets its height.
  const int rows = (count_ + columns_ - 1) / columns_;
  const wxSize size(columns_ * cell_, std::max(1, rows) * cell_);
  SetMinSize(size);
  SetSize(size);
  // wxAutoBufferedPaintDC in OnPaint requires this style.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &DiskMapView::OnPaint, this);
  Bind(wxEVT_MOTION, &DiskMapView::OnMotion, this);
  Bind(wxEVT_LEFT_UP, &DiskMapView::OnLeftUp, this);
}

int DiskMapView::SectorAt(const wxPoint& point) const {
  // Division truncates towards zero, so -3 would otherwise land in column 0.
  if (point.x < 0 || point.y < 0) return 0;
  const int column = point.x / cell_;
  // Without this, a point right of the grid would count as a cell in the next row.
  if (column >= columns_) return 0;
  const int index = point.y / cell_ * columns_ + column;
  return index < count_ ? index + 1 : 0;
}

// Expects a sector from 1 to count_; nothing is checked here.
wxPoint DiskMapView::CellCentre(int sector) const {
  const int index = sector - 1;
  return wxPoint(index % columns_ * cell_ + cell_ / 2, index / columns_ * cell_ + cell_ / 2);
}

void DiskMapView::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
  dc.Clear();
  dc.SetPen(*wxTRANSPARENT_PEN);
  // A one-pixel gap between cells where they are large enough to show it.
  const int inner = cell_ >= 4 ? cell_ - 1 : cell_;
  for (int i = 0; i < count_; ++i) {
    dc.SetBrush(wxBrush(FromRgb(cells_.colours[static_cast<size_t>(i)])));
    dc.DrawRectangle(i % columns_ * cell_, i / columns_ * cell_, inner, inner);
  }
}

void DiskMapView::OnMotion(wxMouseEvent& event) {
  const int sector = SectorAt(event.GetPosition());
  // Text is rebuilt only when the pointer changes cell; sector 0 clears it.
  if (sector == shownSector_) return;
  shownSector_ = sector;
  const wxString text = sector && cells_.describe ? ToWx(cells_.describe(sector)) : wxString();
  if (hover_) hover_->SetLabel(text);
  SetToolTip(text);
}

void DiskMapView::OnLeftUp(wxMouseEvent& event) {
  if (const int sector = SectorAt(event.GetPosition()); sector && cells_.pick) cells_.pick(sector);
}

}  // namespace veltor
