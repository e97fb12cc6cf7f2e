// Opening the selected row: leave, enter, or run the file action.
#include "config/file_actions.h"
#include "dos/directory.h"
#include "dos/listing.h"
#include "dos/subdir.h"
#include "platform/messages.h"
#include "ui/disk_image_dlg.h"

namespace veltor {

int CDiskImageDlg::OpenSelectedItem() {
  if (view.SelectedCount() != 1) return 0;
  const int row = view.NextSelected(-1);
  if (row < 0) return 0;
  const int slot = view.RowData(row);
  if (slot == -1) {
    LeaveDirectory(disk);
    return 1;
  }
  // The rows show the last listing: the entry comes from there, not from
  // the row's texts. A copy, as the commands below list again.
  const ListedEntry* listed = disk.listing.EntryInSlot(slot);
  if (!listed) return 0;
  const ListedEntry entry = *listed;
  if (IsSubdirectory(disk.vs, entry.slot)) {
    EnterDirectory(disk, entry.slot);
    return 1;
  }
  const FileTypeRule* rule = LookupFileType(disk.rules, entry.ext);
  if (rule && !rule->tempNameTemplate.empty()) {
    RunFileAction(entry, *rule);
    return 1;
  }
  ShowBox(ui, MessageId::kNoFileAction, {entry.ext});
  return 0;
}

void CDiskImageDlg::RunFileAction(const ListedEntry& entry, const FileTypeRule& rule) {
  veltor::RunFileAction(disk, commandLine.programDir, {lastTempFile, lastTempFileId}, entry, rule);
}

void CDiskImageDlg::RemoveTempFile() {
  veltor::RemoveTempFile(ui, {lastTempFile, lastTempFileId});
}

}  // namespace veltor
