// Opening the selected row: leave, enter, or run the file action.
#include "config/file_actions.h"
#include "dos/directory.h"
#include "dos/entry.h"
#include "dos/listing.h"
#include "dos/subdir.h"
#include "platform/messages.h"
#include "ui/disk_image_dlg.h"

namespace veltor {

bool CDiskImageDlg::OpenSelectedItem() {
  if (view.SelectedCount() != 1) return false;
  const int row = view.NextSelected(-1);
  if (row < 0) return false;
  DirRow dirRow;
  dirRow.entryIndex = view.RowData(row);
  if (dirRow.entryIndex == -1) {
    LeaveDirectory(disk);
    return true;
  }
  if (dirRow.entryIndex < 0 || dirRow.entryIndex >= kDirSlots) return false;
  dirRow.name = view.RowText(row, 0);
  dirRow.ext = view.RowText(row, 1);
  dirRow.sectors = view.RowText(row, 2);
  if (IsSubdirectory(disk.vs, dirRow.entryIndex)) {
    EnterDirectory(disk, dirRow.entryIndex);
    return true;
  }
  const FileTypeRule* rule = LookupFileType(disk.rules, dirRow.ext);
  if (rule && !rule->tempNameTemplate.empty()) {
    RunFileAction(dirRow, *rule);
    return true;
  }
  ShowBox(ui, MessageId::kNoFileAction, {dirRow.ext});
  return false;
}

void CDiskImageDlg::RunFileAction(const DirRow& row, const FileTypeRule& rule) {
  veltor::RunFileAction(disk, commandLine.programDir, {lastTempFile, lastTempFileId}, row, rule);
}

void CDiskImageDlg::RemoveTempFile() {
  veltor::RemoveTempFile(ui, {lastTempFile, lastTempFileId});
}

}  // namespace veltor
