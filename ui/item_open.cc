// Opening the selected row: leave, enter, or run the file action.
#include "config/file_actions.h"
#include "dos/directory.h"
#include "dos/entry.h"
#include "dos/listing.h"
#include "dos/subdir.h"
#include "platform/messages.h"
#include "ui/disk_image_dlg.h"

namespace veltor {

int CDiskImageDlg::OpenSelectedItem() {
  if (view.SelectedCount() != 1) return 0;
  const int row = view.NextSelected(-1);
  if (row < 0) return 0;
  DirRow dirRow;
  dirRow.entryIndex = view.RowData(row);
  if (dirRow.entryIndex == -1) {
    LeaveDirectory(disk);
    return 1;
  }
  if (dirRow.entryIndex < 0 || dirRow.entryIndex >= kDirSlots) return 0;
  dirRow.name = view.RowText(row, 0);
  dirRow.ext = view.RowText(row, 1);
  dirRow.sectors = view.RowText(row, 2);
  if (IsSubdirectory(disk.vs, dirRow.entryIndex)) {
    EnterDirectory(disk, dirRow.entryIndex);
    return 1;
  }
  const FileTypeRule* rule = LookupFileType(disk.rules, dirRow.ext);
  if (rule && !rule->tempNameTemplate.empty()) {
    RunFileAction(dirRow, *rule);
    return 1;
  }
  ShowBox(ui, MessageId::kNoFileAction, {dirRow.ext});
  return 0;
}

void CDiskImageDlg::RunFileAction(const DirRow& row, const FileTypeRule& rule) {
  veltor::RunFileAction(disk, commandLine.programDir, {lastTempFile, lastTempFileId}, row, rule);
}

void CDiskImageDlg::RemoveTempFile() {
  veltor::RemoveTempFile(ui, {lastTempFile, lastTempFileId});
}

}  // namespace veltor
