// Moving about in the window: the parent directory by key, the order of the
// rows, and another image in the same window.
#include "fs/dos2/mount.h"
#include "fs/file_systems.h"
#include "image/sector_io.h"
#include "ui/disk_image_presenter.h"

namespace veltor {

void DiskImagePresenter::OnParentDirectory() {
  if (volume->PathText().empty()) return;
  const Status left = volume->LeaveDirectory();
  ShowOutcome(left);
  RelistUnlessListed();
}

void DiskImagePresenter::OnColumnClick(int column) {
  const ListOrder before = listOrder;
  listOrder.ClickHeader(column);
  if (listOrder != before) ShowRows();
}

void DiskImagePresenter::ShowRows() {
  // The disk's order is the listing's own: no copy of the rows.
  if (listOrder.column == SortColumn::kDisk) {
    view.SetListRows(fileList.rows);
  } else {
    view.SetListRows(SortedRows(fileList.rows, listOrder));
  }
}

void DiskImagePresenter::OnOpenImage() {
  const std::optional<std::string> path = ui.ShowOpenImageDialog(Device().imagePath);
  if (path) OpenOtherImage(*path);
}

bool DiskImagePresenter::OpenOtherImage(const std::string& path) {
  if (path.empty()) return false;
  if (ui.SameFile(path, Device().imagePath)) {
    // A second open of our own image would find our own lock and go
    // read-only: the open image is read again from its root instead.
    ShowOutcome(volume->ReadAgain(true));
    Relist();
    return true;
  }
  std::unique_ptr<FileSystem> next;
  try {
    OtherImageOpen attempt(ui);
    EndRunIfFailed(ui, OpenFileSystem(ui, path, false, &next));
  } catch (const OpenAbandoned&) {
    return false;  // its box has been shown; `next` closes its file
  }
  // The old image closes, and gives up its lock, only now.
  AdoptVolume(std::move(next));
  commandLine.imagePath = path;
  commandLine.nameOffset = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '/' || path[i] == '\\') commandLine.nameOffset = static_cast<int>(i + 1);
  }
  commandLine.captionOffset = commandLine.nameOffset;
  Relist();
  return true;
}

}  // namespace veltor
