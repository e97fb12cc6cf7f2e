// Delete, rename and make-directory: confirmations and the selection walk.
#include "fs/dos2/delete.h"
#include "fs/dos2/disk.h"
#include "fs/dos2/listing.h"
#include "fs/dos2/names.h"
#include "fs/dos2/subdir.h"
#include "platform/messages.h"
#include "ui/disk_image_presenter.h"

namespace veltor {

void DiskImagePresenter::OnDelete() {
  if (!disk.vs.Writable()) {
    ReportReadOnly(disk.vs);
    return;
  }
  if (RefuseChangeOverSystemSectors(disk)) return;
  int row = view.NextSelected(-1);
  if (row < 0) {
    ShowBox(ui, MessageId::kDeleteNothingSelected);
    return;
  }
  const int count = view.SelectedCount();
  const std::string solidNote = disk.solidDelete ? "\n(solid delete)" : "";
  bool walk = true;
  if (count >= 2) {
    walk = ShowBox(ui, MessageId::kDeleteAll, {std::to_string(count), solidNote}) ==
           Answer::kYes;
  }
  while (walk && row != -1 && !ui.EndRequested()) {
    const int next = view.NextSelected(row);
    const int entry = view.RowData(row);
    if (entry == -1) {
      ShowBox(ui, MessageId::kDeleteParent);
      row = next;
      continue;
    }
    const std::string shown = AtariNameToDisplay(view.RowText(row, 0), view.RowText(row, 1));
    row = next;
    if (count == 1 &&
        ShowBox(ui, MessageId::kDeleteOne, {shown, solidNote}) != Answer::kYes) {
      break;
    }
    if (RefuseChangeOfChangedImage()) return;
    const Result deleted = DeleteEntry(disk, entry);
    EndRunIfFailed(ui, disk.vs.failure);
    if (deleted != Result::kDone && ShowBox(ui, MessageId::kDeleteFailed, {shown}) != Answer::kYes) {
      break;
    }
  }
  ListDirectory(disk);
}

void DiskImagePresenter::OnRename() {
  if (!disk.vs.Writable()) {
    ReportReadOnly(disk.vs);
    return;
  }
  if (RefuseChangeOverSystemSectors(disk)) return;
  int row = view.NextSelected(-1);
  if (row < 0) {
    ShowBox(ui, MessageId::kRenameNothingSelected);
    ListDirectory(disk);
    return;
  }
  for (; row != -1;) {
    const int next = view.NextSelected(row);
    const int entry = view.RowData(row);
    if (entry == -1) {
      ShowBox(ui, MessageId::kRenameParent);
      row = next;
      continue;
    }
    const std::string nameText = view.RowText(row, 0);
    const std::string extText = view.RowText(row, 1);
    row = next;
    // After a declined name clash the dialog starts again from the listed name.
    for (;;) {
      AtariNameDialogData dialog;
      dialog.titleText = "Rename Atari file";
      dialog.currentName = FormatAtariName(nameText, extText);
      dialog.nameText = nameText;
      dialog.extText = extText;
      const DialogResult result = ui.ShowAtariNameDialog(dialog);
      if (result == DialogResult::kCancel) {
        ListDirectory(disk);
        return;
      }
      if (result == DialogResult::kSkip || dialog.skipPressed) break;
      if (RefuseChangeOfChangedImage()) return;
      const bool renamed = RenameEntry(disk, entry, dialog.nameText, dialog.extText);
      EndRunIfFailed(ui, disk.vs.failure);
      if (renamed) break;
    }
  }
  ListDirectory(disk);
}

void DiskImagePresenter::OnMakeDirectory() {
  // The button is disabled on read-only, write-protected and DOS 2.5 volumes.
  // Should the command arrive anyway, it must not zero sectors of an image
  // that SaveVolume would then refuse to describe.
  if (!disk.vs.Writable()) {
    ReportReadOnly(disk.vs);
    return;
  }
  if (!ComputeButtonStates(disk.vs).mkdir) return;
  if (RefuseChangeOfChangedImage()) return;
  // MakeDirectory asks for the name and reports its own errors.
  MakeDirectory(disk);
  EndRunIfFailed(ui, disk.vs.failure);
}

}  // namespace veltor
