// Start-up, shutdown, the caption, the list and the small commands.
#include "ui/disk_image_presenter.h"

#include <algorithm>

#include "config/file_types.h"
#include "config/settings.h"
#include "fs/dos2/listing.h"
#include "fs/dos2/disk_info.h"
#include "fs/dos2/outside_change.h"
#include "platform/messages.h"
#include "view/file_list.h"

namespace veltor {

DiskImagePresenter::DiskImagePresenter(Platform& ui_, MainView& view_) : ui(ui_), view(view_) {
  disk.vs.platform = &ui;
  disk.listingObserver = this;
  // For the questions asked inside an operation (the new directory's name).
  disk.refuseChange = [this] { return RefuseChangeOfChangedImage(); };
}

void DiskImagePresenter::Start() {
  // The window furniture (icon, menu, accelerators, tooltips, list columns)
  // belongs to the window; from here on the order is fixed: veltor.cfg is
  // found through programDir, and every fatal error comes before the window
  // is shown.
  lastTempFile.clear();
  lastTempFileId.reset();

  associationSupported = AssociationSupportedOn(ui.GetOsVersion());
  disk.solidDelete = ReadSolidDeleteSetting(ui.Settings());

  // Taken as the process got them where the host can: a command line
  // rebuilt from them would lose quotes and spaces of the path.
  if (const std::optional<std::vector<std::string>> args = ui.Arguments()) {
    FieldsFromArguments(*args, commandLine);
  } else {
    ParseCommandLine(ui.CommandLine(), commandLine);
  }
  view.SetCaption(commandLine.imagePath.substr(static_cast<size_t>(commandLine.nameOffset)));

  fileTypeRules.clear();
  LoadFileTypeConfig(ui, commandLine.programDir, fileTypeRules);

  VolumeState& vs = disk.vs;
  vs.imagePath = commandLine.imagePath;
  DetectImageKind(vs, vs.imagePath);
  ResetVolumeState(vs);
  disk.dirPath.depth = 0;

  if (vs.imagePath.empty()) {
    ShowAboutSettings();
    ui.Exit(1);
  }
  OpenImage(vs);
  ListDirectory(disk);
}

void DiskImagePresenter::Shutdown() {
  CloseImage(disk.vs);
  RemoveTempFile();
  RemoveDragOutFolders();
}

void DiskImagePresenter::StoreChanges() {
  if (!disk.vs.imageFile) return;
  if (const Status stored = CommitChanges(disk.vs); !stored.ok()) ShowStatus(disk.vs.Host(), stored);
}

// Every mount is followed by a listing, except the one of the write-protect
// switch: the buttons follow the volume from here.
void DiskImagePresenter::ListingChanged(const Listing& listing) {
  FillFileList(fileList, listing, fileTypeRules);
  ShowRows();
  view.SetStatusText(fileList.statusText);
  view.ShowButtonStates(ComputeButtonStates(disk.vs));
  UpdateCaption();
}

void DiskImagePresenter::UpdateCaption() {
  const std::string& path = commandLine.imagePath;
  const size_t from = std::min(static_cast<size_t>(commandLine.captionOffset), path.size());
  std::string caption = path.substr(from);
  if (disk.dirPath.depth > 0) caption += " | " + disk.dirPath.PathText();
  // Changing commands only say "READ ONLY"; the caption says why.
  if (const ReadOnlyReason why = disk.vs.WhyReadOnly(); why != ReadOnlyReason::kNone) {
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
  MountVolume(disk.vs);
  ListDirectory(disk);
}

bool DiskImagePresenter::RefuseChangeOfChangedImage() {
  if (CompareImageWithMount(disk.vs) == ImageSinceMount::kAsMounted) return false;
  // A file cut short ends the run here with the mount's own message, as F5 would.
  OnRefresh();
  ShowBox(ui, MessageId::kImageChangedOutside);
  return true;
}

bool DiskImagePresenter::ReloadIfChangedOutside() {
  if (CompareImageWithMount(disk.vs) != ImageSinceMount::kChanged) return false;
  OnRefresh();
  return true;
}

void DiskImagePresenter::OnVtocDump() { ShowVtocAndDiskMap(); }

void DiskImagePresenter::OnProtectLampClicked() {
  if (ToggleWriteProtect(disk.vs) == Result::kDone) view.ShowButtonStates(ComputeButtonStates(disk.vs));
  UpdateCaption();
}

void DiskImagePresenter::ShowAboutSettings() {
  RunAboutSettings(ui, commandLine.programPath, associationSupported, disk.solidDelete);
}

}  // namespace veltor
