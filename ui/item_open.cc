// Opening the selected row: leave, enter, or run the file action.
#include "config/file_actions.h"
#include "fs/dos2/directory.h"
#include "fs/dos2/listing.h"
#include "fs/dos2/subdir.h"
#include "platform/messages.h"
#include "ui/disk_image_presenter.h"

namespace veltor {

bool DiskImagePresenter::OpenSelectedItem() {
  if (view.SelectedCount() != 1) return false;
  const int row = view.NextSelected(-1);
  if (row < 0) return false;
  const int slot = view.RowData(row);
  if (slot == -1) {
    LeaveDirectory(disk);
    EndRunIfFailed(ui, disk.vs.failure);
    return true;
  }
  // The rows show the last listing: the entry comes from there, not from
  // the row's texts. A copy, as the commands below list again.
  const ListedEntry* listed = disk.listing.EntryInSlot(slot);
  if (!listed) return false;
  const ListedEntry entry = *listed;
  if (IsSubdirectory(disk.vs, entry.slot)) {
    EnterDirectory(disk, entry.slot);
    EndRunIfFailed(ui, disk.vs.failure);
    return true;
  }
  const FileTypeRule* rule = LookupFileType(fileTypeRules, entry.ext);
  if (rule && !rule->tempNameTemplate.empty()) {
    RunFileAction(entry, *rule);
    return true;
  }
  ShowBox(ui, MessageId::kNoFileAction, {entry.ext});
  return false;
}

void DiskImagePresenter::RunFileAction(const ListedEntry& entry, const FileTypeRule& rule) {
  veltor::RunFileAction(disk, commandLine.programDir, {lastTempFile, lastTempFileId}, entry, rule);
}

void DiskImagePresenter::RemoveTempFile() {
  veltor::RemoveTempFile(ui, {lastTempFile, lastTempFileId});
}

}  // namespace veltor
