// Opening the selected row: leave, enter, or run the file action.
#include <algorithm>

#include "config/file_actions.h"
#include "platform/messages.h"
#include "ui/disk_image_presenter.h"
#include "ui/volume_export.h"

namespace veltor {

bool DiskImagePresenter::OpenSelectedItem() {
  if (view.SelectedCount() != 1) return false;
  const int row = view.NextSelected(-1);
  if (row < 0) return false;
  const int index = view.RowData(row);
  if (index == -1) {
    const Status left = volume->LeaveDirectory();
    if (left.HasMessage()) ShowStatus(ui, left);
    RelistUnlessListed();
    return true;
  }
  // The rows show the last listing: the entry comes from there, not from
  // the row's texts. A copy, as the commands below list again.
  const auto found = std::find_if(listed.begin(), listed.end(),
                                  [index](const FsEntry& e) { return e.index == index; });
  if (found == listed.end()) return false;
  const FsEntry entry = *found;
  if (entry.kind == FsEntryKind::kDirectory) {
    const Status entered = volume->EnterDirectory(entry.index);
    if (entered.HasMessage()) ShowStatus(ui, entered);
    RelistUnlessListed();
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

void DiskImagePresenter::RunFileAction(const FsEntry& entry, const FileTypeRule& rule) {
  veltor::RunFileAction(ui, commandLine.programDir, {lastTempFile, lastTempFileId}, entry.name,
                        entry.ext, rule, [this, &entry](const std::string& path) {
                          return ExportEntryFile(ui, *volume, path, entry.index).Done();
                        });
}

void DiskImagePresenter::RemoveTempFile() {
  veltor::RemoveTempFile(ui, {lastTempFile, lastTempFileId});
}

}  // namespace veltor
