/*
 * Builds the modal window that shows a VTOC dump as read-only text and, when there are map cells,
 * a column with the disk map, a hover line and a colour legend. The constructor creates the
 * controls, lays them out, fits the window and only then binds events and sets the focus. Copy
 * puts the whole dump on the clipboard, while OK, Escape and Return all end the dialog with the
 * same result.
 */
#include "ui/wx/vtoc_dialog.h"

#include <algorithm>

#include <wx/clipbrd.h>
#include <wx/dcmemory.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>

#include "ui/disk_map_model.h"
#include "ui/wx/wx_text.h"

namespace veltor {

namespace {

// The dump's widest line ("$0000 (0000):" and 16 bytes) and its usual height.
constexpr int kDumpColumns = 62;
constexpr int kDumpLines = 24;

// What the colours of the map stand for; every other colour is a file's.
wxSizer* MakeLegend(wxWindow* parent) {
  static constexpr struct {
    uint32_t colour;
    const char* text;
  } kKinds[] = {
      {kMapSystemColour, "system"}, {kMapDirectoryColour, "directory"},
      {kMapFreeColour, "free"},     {kMapUnownedColour, "used, no owner"},
      {kMapSharedColour, "shared"},
  };
  // Four columns hold two swatch and label pairs a row, so the five kinds take three rows.
  auto* legend = new wxFlexGridSizer(4, 2, 8);
  for (const auto& k : kKinds) {
    wxBitmap swatch(10, 10);
    {
      // The inner block ends the DC's life before the bitmap is used: a bitmap still selected into
      // a memory DC must not be handed to a control.
      wxMemoryDC dc(swatch);
      dc.SetBackground(*wxGREY_BRUSH);
      dc.Clear();
      // Colours are packed as 0xRRGGBB, and each cast keeps the low byte: 0x123456 gives red 0x12,
      // green 0x34, blue 0x56.
      dc.SetBrush(wxBrush(wxColour(static_cast<unsigned char>(k.colour >> 16),
                                   static_cast<unsigned char>(k.colour >> 8),
                                   static_cast<unsigned char>(k.colour))));
      dc.SetPen(*wxTRANSPARENT_PEN);
      // Filling 8 x 8 from (1, 1) leaves a grey frame one pixel wide around the 10 x 10 swatch.
      dc.DrawRectangle(1, 1, 8, 8);
    }
    legend->Add(new wxStaticBitmap(parent, wxID_ANY, swatch), 0, wxALIGN_CENTRE_VERTICAL);
    legend->Add(new wxStaticText(parent, wxID_ANY, k.text), 0, wxALIGN_CENTRE_VERTICAL);
  }
  return legend;
}

}  // namespace

VtocDialog::VtocDialog(wxWindow* parent, const std::string& text, const DiskMapCells& map)
    : wxDialog(parent, wxID_ANY, "VTOC", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
  dump_ = new wxTextCtrl(this, wxID_ANY, ToWx(text), wxDefaultPosition, wxDefaultSize,
                         wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP | wxHSCROLL);
  // The font has to be set before the measuring below, or the minimum size would be that of the
  // default font.
  dump_->SetFont(wxFontInfo(dump_->GetFont().GetPointSize()).Family(wxFONTFAMILY_TELETYPE));
  const wxSize cell = dump_->GetTextExtent("0");
  dump_->SetMinSize(wxSize(cell.x * kDumpColumns, cell.y * kDumpLines));

  auto* body = new wxBoxSizer(wxHORIZONTAL);
  body->Add(dump_, 1, wxEXPAND | wxALL, 8);
  // Without colours no map column is made, and Map() and Hover() return null.
  if (!map.colours.empty()) {
    auto* mapColumn = new wxBoxSizer(wxVERTICAL);
    // Made before the map view, which takes it as an argument. With no autoresize and an ellipsis,
    // a long text is cut off at the end instead of resizing the label.
    hover_ = new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                              wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
    map_ = new DiskMapView(this, map, hover_);
    // The label takes the map's width; -1 leaves its height to wx.
    hover_->SetMinSize(wxSize(map_->GetMinSize().x, -1));
    mapColumn->Add(map_, 0);
    mapColumn->Add(hover_, 0, wxEXPAND | wxTOP, 4);
    mapColumn->Add(MakeLegend(this), 0, wxTOP, 8);
    body->Add(mapColumn, 0, wxTOP | wxBOTTOM | wxRIGHT, 8);
  }

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  copy_ = new wxButton(this, wxID_COPY, "&Copy");
  auto* ok = new wxButton(this, wxID_OK, "OK");
  ok->SetDefault();
  buttons->AddStretchSpacer();
  buttons->Add(copy_, 0, wxRIGHT, 8);
  buttons->Add(ok, 0);

  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(body, 1, wxEXPAND);
  top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
  SetSizerAndFit(top);

  copy_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { CopyDump(); });
  Bind(wxEVT_CHAR_HOOK, &VtocDialog::OnCharHook, this);
  // There is no Cancel button, so Escape and the close button are mapped to OK.
  SetEscapeId(wxID_OK);
  ok->SetFocus();
  CentreOverOwner(this);
}

bool VtocDialog::CopyDump() {
  wxClipboardLocker lock;
  if (!lock) return false;
  // The clipboard takes ownership of the data object, and the locker closes the clipboard on
  // return.
  return wxTheClipboard->SetData(new wxTextDataObject(dump_->GetValue()));
}

void VtocDialog::OnCharHook(wxKeyEvent& event) {
  // Return closes the dump as it closed its box, wherever the focus is.
  const int key = event.GetKeyCode();
  // The hook sees keys before the focused control does, so Return also closes the dialog from the
  // text or from Copy.
  if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && !event.HasAnyModifiers()) {
    EndModal(wxID_OK);
    return;
  }
  event.Skip();
}

}  // namespace veltor
