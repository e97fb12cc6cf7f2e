/*
 * Checks the VTOC dialog, which shows a text dump beside a map of coloured cells, one for each
 * sector. The map gets its colours, descriptions and click handler from a DiskMapCells value, so
 * the test supplies its own callbacks and watches what hovering and clicking do. A second test
 * checks the map's arithmetic between sectors and points without running a dialog.
 */
#include "ui/wx/vtoc_dialog.h"

#include <wx/clipbrd.h>
#include <wx/uiaction.h>

#include "tests/gui/gui_test_support.h"
#include "ui/disk_map_model.h"

namespace veltor {
namespace {

using guitest::Script;

class VtocDialogTest : public guitest::WxTest {};

// Three cells: free, the system, a file.
DiskMapCells ThreeCells(std::vector<int>& picked) {
  DiskMapCells cells;
  // Sectors count from 1, so the first colour belongs to sector 1 and the third to sector 3.
  cells.colours = {kMapFreeColour, kMapSystemColour, 0x2080C0};
  cells.describe = [](int sector) { return "Sector " + std::to_string(sector) + ": cell"; };
  // Holds the caller's vector by reference, so the vector must outlive the cells and whatever
  // copies the callback.
  cells.pick = [&picked](int sector) { picked.push_back(sector); };
  return cells;
}

TEST_F(VtocDialogTest, TheDumpInAFixedWidthFontWithCopyAndTheMap) {
  std::vector<int> picked;
  const DiskMapCells cells = ThreeCells(picked);
  const std::string text = "Sector size: 128\n$0000 (0000): 02 C3 02\n";
  VtocDialog dlg(nullptr, text, cells);
  EXPECT_EQ(dlg.GetTitle(), "VTOC");
  EXPECT_EQ(dlg.Dump()->GetValue(), text) << "the same text as the box";
  EXPECT_TRUE(dlg.Dump()->GetFont().IsFixedWidth());
  EXPECT_FALSE(dlg.Dump()->IsEditable());
  EXPECT_EQ(dlg.CopyButton()->GetLabel(), "&Copy");
  ASSERT_NE(dlg.Map(), nullptr);
  // The order matters: the click has no position of its own and lands where the pointer was moved
  // before. Each wait gives the dialog time to react before the next input.
  Script script;
  script
      .Then("point at cell 3",
            [&] {
              wxUIActionSimulator sim;
              sim.MouseMove(dlg.Map()->ClientToScreen(dlg.Map()->CellCentre(3)));
              return true;
            })
      .WaitUntil("the cell is named", [&] { return dlg.Hover()->GetLabel() == "Sector 3: cell"; })
      .Then("click it", [] { return wxUIActionSimulator().MouseClick(), true; })
      .WaitUntil("the click picks sector 3", [&] { return picked == std::vector<int>{3}; })
      .Click(dlg.CopyButton())
      .WaitUntil("Copy puts the dump on the clipboard",
                 [&] {
                   // The clipboard must be open before it is read. If another program holds it,
                   // the condition is false and is tried again; the locker closes it at the end of
                   // each attempt.
                   wxClipboardLocker lock;
                   wxTextDataObject data;
                   return !!lock && wxTheClipboard->GetData(data) && data.GetText() == text;
                 })
      .Key(WXK_RETURN);
  script.Start();
  EXPECT_EQ(dlg.ShowModal(), wxID_OK) << "Return closes it, as it closed the box";
  EXPECT_TRUE(script.Finished());
}

// The columns are what fits into 320 pixels: 320 / 8 = 40 and 320 / 7 = 45, rounded down. With 720
// sectors that makes 720 / 40 = 18 rows, hence the height of 18 * 8.
TEST_F(VtocDialogTest, CellsFollowEachOtherInRows) {
  struct Row {
    int count, cell, columns;
  } rows[] = {{720, 8, 40}, {1040, 8, 40}, {2000, 7, 45}, {65535, 1, 320}};
  for (const Row& r : rows) {
    EXPECT_EQ(DiskMapView::CellSize(r.count), r.cell) << r.count;
    EXPECT_EQ(DiskMapView::Columns(r.count), r.columns) << r.count;
  }
  std::vector<int> picked;
  DiskMapCells cells = ThreeCells(picked);
  cells.colours.resize(720, kMapFreeColour);
  wxDialog owner(nullptr, wxID_ANY, "map");
  DiskMapView map(&owner, cells, nullptr);
  EXPECT_EQ(map.GetMinSize(), wxSize(320, 18 * 8));
  // Covers both sides of a row change, 40 ending the first row and 41 starting the second, as well
  // as the first and last sector.
  for (const int sector : {1, 40, 41, 720}) {
    EXPECT_EQ(map.SectorAt(map.CellCentre(sector)), sector);
  }
  // Zero means no sector, which is unambiguous because sectors start at 1.
  EXPECT_EQ(map.SectorAt(wxPoint(321, 0)), 0);
  EXPECT_EQ(map.SectorAt(wxPoint(0, 18 * 8)), 0) << "below the last row";
}

}  // namespace
}  // namespace veltor
