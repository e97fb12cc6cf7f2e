// The allocation dump with the disk map, and the map's way back into the list.
#include "ui/disk_image_presenter.h"
#include "ui/disk_map_model.h"

namespace veltor {

void DiskImagePresenter::ShowVtocAndDiskMap() {
  FsSectorMap map;
  const Status mapped = volume->MapSectors(&map);
  if (!mapped.ok()) {
    ShowOutcome(mapped);
    return;
  }
  const DiskMapCells cells =
      MakeDiskMapCells(map, [this](const ListPlace& place) { SelectInList(place); });
  ui.ShowVtocDump(volume->AllocationDumpText(), cells);
}

void DiskImagePresenter::SelectInList(const ListPlace& owner) {
  if (owner.index < 0) return;
  if (volume->PathText() == owner.dirPath) {
    Relist();  // a fresh listing: only the owner's row is selected
  } else {
    while (!volume->PathText().empty()) {
      const Status left = volume->LeaveDirectory();
      if (!left.ok()) return ShowOutcome(left);
    }
    for (const int index : owner.dirIndexes) {
      const Status entered = volume->EnterDirectory(index);
      if (!entered.ok()) return ShowOutcome(entered);
    }
    RelistUnlessListed();
  }
  for (int row = 0; row < view.RowCount(); ++row) {
    if (view.RowData(row) == owner.index) {
      view.SelectRow(row);
      return;
    }
  }
}

}  // namespace veltor
