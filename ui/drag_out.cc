// Drag out of the window: the selected files are exported, as Export does,
// into a private folder whose files the drop target then copies.
#include "config/file_actions.h"
#include "platform/messages.h"
#include "ui/disk_image_presenter.h"
#include "ui/volume_export.h"

namespace veltor {

namespace {

// Removes `file` when it is still the file that was made.
void RemoveMadeFile(Platform& ui, const DragOutFile& file) {
  if (IsStillOurFile(ui, file.path, file.identity)) ui.RemoveFile(file.path);
}

void RemoveFolder(Platform& ui, const DragOutFolder& folder) {
  for (const DragOutFile& file : folder.files) RemoveMadeFile(ui, file);
  // Anything else in it (put there by someone else) keeps the folder.
  ui.RemoveEmptyFolder(folder.path);
}

}  // namespace

std::vector<std::string> DiskImagePresenter::PrepareDragOut() {
  struct Item {
    int entry;
    std::string hostName;  // HostStyleName of the row
  };
  std::vector<Item> items;
  for (int row = view.NextSelected(-1); row != -1; row = view.NextSelected(row)) {
    const int entry = view.RowData(row);
    // The rows Export refuses; here they are passed over without a box,
    // since a drag has no place for one.
    if (!IsListedFile(entry)) continue;
    items.push_back({entry, HostStyleName(view.RowText(row, 0), view.RowText(row, 1))});
  }
  if (items.empty()) return {};

  DragOutFolder folder;
  folder.path = ui.CreateTempFolder(kDragOutPrefix);
  if (folder.path.empty()) {
    ShowBox(ui, MessageId::kTempFolderFailed, {ui.TempDirectory()});
    return {};
  }

  BatchProgress progress(ui, "Export", static_cast<int>(items.size()), clock);
  std::vector<std::string> paths;
  for (size_t i = 0; i < items.size() && !ui.EndRequested(); ++i) {
    const Item& item = items[i];
    progress.Step(static_cast<int>(i), item.hostName);
    const std::string name = SafeHostName(item.hostName);
    // Created exclusively, with the mode Export gives its files (the folder
    // keeps them private). The folder is new and ours alone: a name is taken
    // only by an earlier row, so the attempts never run out.
    DragOutFile file;
    std::unique_ptr<RawFile> host;
    OpenError error = OpenError::kExists;
    const int attempts = static_cast<int>(items.size()) + 1;
    for (int attempt = 1; !host && error == OpenError::kExists && attempt <= attempts; ++attempt) {
      file.path = folder.path + "/" + (attempt == 1 ? name : NumberedHostName(name, attempt));
      error = OpenError::kNone;
      host = ui.OpenFile(file.path, OpenMode::kCreateNew, &error);
    }
    std::optional<FileIdentity> identity;
    if (host) {
      identity = ui.RegularFileIdentity(file.path);
      if (!identity) ui.RemoveFile(file.path);
    }
    if (identity) file.identity = *identity;
    // The same export as Export's, into the file opened here.
    if (!identity || !ExportEntryToFile(ui, *volume, std::move(host), item.entry).Done()) {
      ShowBox(ui, MessageId::kExportSaveFailed, {file.path});
      if (identity) RemoveMadeFile(ui, file);
      continue;
    }
    folder.files.push_back(file);
    paths.push_back(file.path);
  }
  if (paths.empty()) {
    RemoveFolder(ui, folder);
    return {};
  }
  dragOutFolders.push_back(std::move(folder));
  dragOutOpen = true;
  return paths;
}

void DiskImagePresenter::FinishDragOut(bool dropped) {
  if (!dragOutOpen) return;
  dragOutOpen = false;
  if (dropped) return;
  RemoveFolder(ui, dragOutFolders.back());
  dragOutFolders.pop_back();
}

void DiskImagePresenter::RemoveDragOutFolders() {
  for (const DragOutFolder& folder : dragOutFolders) RemoveFolder(ui, folder);
  dragOutFolders.clear();
  dragOutOpen = false;
}

bool DiskImagePresenter::IsDragOutFile(const std::string& path) {
  if (dragOutFolders.empty()) return false;
  const std::optional<FileIdentity> identity = ui.RegularFileIdentity(path);
  if (!identity) return false;
  for (const DragOutFolder& folder : dragOutFolders) {
    for (const DragOutFile& file : folder.files) {
      if (file.identity == *identity) return true;
    }
  }
  return false;
}

}  // namespace veltor
