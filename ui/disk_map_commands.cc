// The VTOC dump with the disk map, and the map's way back into the list.
#include "fs/dos2/listing.h"
#include "fs/dos2/subdir.h"
#include "fs/dos2/disk_info.h"
#include "ui/disk_image_presenter.h"
#include "ui/disk_map_model.h"

namespace veltor {

// The dump and the map read the DOS 2 family's VTOC: other file systems
// have none to show yet.
void DiskImagePresenter::ShowVtocAndDiskMap() {
  Dos2FileSystem* dos2 = Dos2();
  if (!dos2) return;
  Disk& disk = dos2->disk();
  const SectorMap map = MapSectors(disk.vs);
  const DiskMapCells cells =
      MakeDiskMapCells(map, [this](const ListPlace& place) { SelectInList(place); });
  ui.ShowVtocDump(VtocDumpText(disk.vs), cells);
}

void DiskImagePresenter::SelectInList(const ListPlace& owner) {
  Dos2FileSystem* dos2 = Dos2();
  if (owner.slot < 0 || !dos2) return;
  Disk& disk = dos2->disk();
  if (disk.vs.currentDir == owner.dirSector) {
    ListDirectory(disk);  // a fresh listing: only the owner's row is selected
  } else {
    while (disk.dirPath.depth > 0) {
      if (LeaveDirectory(disk) != Result::kDone) return;
    }
    for (const int slot : owner.dirSlots) {
      if (EnterDirectory(disk, slot) != Result::kDone) return;
    }
  }
  for (int row = 0; row < view.RowCount(); ++row) {
    if (view.RowData(row) == owner.slot) {
      view.SelectRow(row);
      return;
    }
  }
}

}  // namespace veltor
