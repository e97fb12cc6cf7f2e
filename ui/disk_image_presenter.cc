// Start-up, shutdown, the caption, the list and the small commands.
#include "ui/disk_image_presenter.h"

#include <algorithm>

#include "config/file_types.h"
#include "config/settings.h"
#include "fs/dos2/listing.h"
#include "fs/dos2/disk_info.h"
#include "fs/dos2/outside_change.h"
#include "fs/file_systems.h"
#include "image/sector_io.h"
#include "image/write_protect.h"
#include "platform/messages.h"
#include "view/file_list.h"

namespace veltor {

DiskImagePresenter::DiskImagePresenter(Platform& ui_, MainView& view_) : ui(ui_), view(view_) {}

bool DiskImagePresenter::SolidDelete() {
  Dos2FileSystem* dos2 = Dos2();
  return dos2 && dos2->disk().solidDelete;
}

void DiskImagePresenter::AdoptVolume(std::unique_ptr<FileSystem> mounted) {
  // The setting goes on from the volume that held it to the next.
  if (Dos2FileSystem* old = Dos2()) solidDelete = old->disk().solidDelete;
  volume = std::move(mounted);
  if (Dos2FileSystem* dos2 = Dos2()) {
    Disk& disk = dos2->disk();
    disk.solidDelete = solidDelete;
    disk.listingObserver = this;
    // For the questions asked inside an operation (the new directory's name).
    disk.refuseChange = [this] { return RefuseChangeOfChangedImage(); };
  }
}

void DiskImagePresenter::Start() {
  // The window furniture (icon, menu, accelerators, tooltips, list columns)
  // belongs to the window; from here on the order is fixed: veltor.cfg is
  // found through programDir, and every fatal error comes before the window
  // is shown.
  lastTempFile.clear();
  lastTempFileId.reset();

  solidDelete = ReadSolidDeleteSetting(ui.Settings());

  // Taken as the process got them where the host can: a command line
  // rebuilt from them would lose quotes and spaces of the path.
  if (const std::optional<std::vector<std::string>> args = ui.Arguments()) {
    FieldsFromArguments(*args, commandLine);
  } else {
    ParseCommandLine(ui.CommandLine(), commandLine);
  }
  view.SetCaption(commandLine.imagePath.substr(static_cast<size_t>(commandLine.nameOffset)));

  fileTypeRules.clear();
  EndRunIfFailed(ui, LoadFileTypeConfig(ui, commandLine.programDir, fileTypeRules));

  if (commandLine.imagePath.empty()) {
    ShowAboutSettings();
    ui.Exit(1);
  }
  std::unique_ptr<FileSystem> mounted;
  EndRunIfFailed(ui, OpenFileSystem(ui, commandLine.imagePath, false, &mounted));
  AdoptVolume(std::move(mounted));
  Relist();
}

void DiskImagePresenter::Shutdown() {
  if (volume) CloseImage(Device());
  RemoveTempFile();
  RemoveDragOutFolders();
}

void DiskImagePresenter::StoreChanges() {
  if (!volume || !Device().imageFile) return;
  if (const Status stored = CommitChanges(Device()); !stored.ok()) ShowStatus(ui, stored);
}

// Every mount is followed by a listing, except the one of the write-protect
// switch: the buttons follow the volume from here.
void DiskImagePresenter::ListingChanged(const Listing&) {
  if (!relisting) Relist();
}

void DiskImagePresenter::Relist() {
  relisting = true;
  const Status listedStatus = volume->List(&listed);
  relisting = false;
  FillFileList(fileList, listed, volume->Summary(), fileTypeRules);
  ShowRows();
  view.SetStatusText(fileList.statusText);
  view.ShowButtonStates(ComputeButtonStates(volume->Capabilities(), Device()));
  UpdateCaption();
  ShowOutcome(listedStatus);
}

void DiskImagePresenter::ShowOutcome(const Status& status) {
  EndRunIfFailed(ui, status);
  if (status.HasMessage()) ShowStatus(ui, status);
}

void DiskImagePresenter::UpdateCaption() {
  const std::string& path = commandLine.imagePath;
  const size_t from = std::min(static_cast<size_t>(commandLine.captionOffset), path.size());
  std::string caption = path.substr(from);
  if (volume && !volume->PathText().empty()) caption += " | " + volume->PathText();
  // Changing commands only say "READ ONLY"; the caption says why.
  if (const ReadOnlyReason why = volume ? Device().WhyReadOnly() : ReadOnlyReason::kNone;
      why != ReadOnlyReason::kNone) {
    caption += std::string(" (read-only: ") + ReadOnlyReasonText(why) + ")";
  }
  view.SetCaption(caption);
}

void DiskImagePresenter::ToggleCaption() {
  commandLine.captionOffset ^= commandLine.nameOffset;
  UpdateCaption();
}

void DiskImagePresenter::OnSelectAll() {
  // The row count is asked again before every step.
  for (int row = 0; row < view.RowCount(); ++row) {
    if (view.RowData(row) >= 0) view.SelectRow(row);
  }
}

void DiskImagePresenter::OnRefresh() {
  ShowOutcome(volume->ReadAgain(false));
  Relist();
}

// What another program may have written since the window last read the
// volume: the DOS 2 family compares with the buffers it mounted, other
// units with what they last listed or changed.
FsSinceSeen DiskImagePresenter::CompareWithDisk() {
  Dos2FileSystem* dos2 = Dos2();
  if (!dos2) return volume->CompareWithDisk();
  switch (CompareImageWithMount(dos2->disk().vs)) {
    case ImageSinceMount::kAsMounted: return FsSinceSeen::kAsSeen;
    case ImageSinceMount::kChanged: return FsSinceSeen::kChanged;
    case ImageSinceMount::kUnreadable: break;
  }
  return FsSinceSeen::kUnreadable;
}

bool DiskImagePresenter::RefuseChangeOfChangedImage() {
  if (CompareWithDisk() == FsSinceSeen::kAsSeen) return false;
  // A file cut short ends the run here with the mount's own message, as F5 would.
  OnRefresh();
  ShowBox(ui, MessageId::kImageChangedOutside);
  return true;
}

bool DiskImagePresenter::ReloadIfChangedOutside() {
  if (CompareWithDisk() != FsSinceSeen::kChanged) return false;
  OnRefresh();
  return true;
}

void DiskImagePresenter::OnVtocDump() { ShowVtocAndDiskMap(); }

// The switch is the container's: the DOS 2 family mounts again after it
// (without a listing), other units read the directory again.
void DiskImagePresenter::OnProtectLampClicked() {
  if (Dos2FileSystem* dos2 = Dos2()) {
    if (ToggleWriteProtect(dos2->disk().vs) == Result::kDone) {
      view.ShowButtonStates(ComputeButtonStates(volume->Capabilities(), Device()));
    }
    UpdateCaption();
    return;
  }
  if (SwitchWriteProtect(Device()) == Result::kDone) {
    Relist();
  } else {
    UpdateCaption();
  }
}

void DiskImagePresenter::ShowAboutSettings() {
  Dos2FileSystem* dos2 = Dos2();
  bool& setting = dos2 ? dos2->disk().solidDelete : solidDelete;
  RunAboutSettings(ui, commandLine.programPath, setting);
  solidDelete = setting;
}

}  // namespace veltor
