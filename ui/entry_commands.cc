// Delete, rename and make-directory: confirmations and the selection walk.
#include "fs/dos2/disk.h"
#include "fs/dos2/names.h"
#include "fs/dos2/subdir.h"
#include "image/sector_io.h"
#include "platform/messages.h"
#include "ui/disk_image_presenter.h"

namespace veltor {

bool DiskImagePresenter::RefuseChangeOfReadOnly() {
  if (Device().Writable()) return false;
  ReportReadOnly(Device());
  return true;
}

bool DiskImagePresenter::RefuseChangeInDirectory() {
  Dos2FileSystem* dos2 = Dos2();
  return dos2 && RefuseChangeOverSystemSectors(dos2->disk());
}

void DiskImagePresenter::OnDelete() {
  if (RefuseChangeOfReadOnly() || RefuseChangeInDirectory()) return;
  int row = view.NextSelected(-1);
  if (row < 0) {
    ShowBox(ui, MessageId::kDeleteNothingSelected);
    return;
  }
  const int count = view.SelectedCount();
  const std::string solidNote = SolidDelete() ? "\n(solid delete)" : "";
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
    const Status deleted = volume->Delete(entry);
    if (deleted.HasMessage()) ShowStatus(ui, deleted);
    if (!deleted.ok() && ShowBox(ui, MessageId::kDeleteFailed, {shown}) != Answer::kYes) {
      break;
    }
  }
  Relist();
}

void DiskImagePresenter::OnRename() {
  if (RefuseChangeOfReadOnly() || RefuseChangeInDirectory()) return;
  int row = view.NextSelected(-1);
  if (row < 0) {
    ShowBox(ui, MessageId::kRenameNothingSelected);
    Relist();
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
        Relist();
        return;
      }
      if (result == DialogResult::kSkip || dialog.skipPressed) break;
      if (RefuseChangeOfChangedImage()) return;
      // The list is shown once, at the end: not after each rename, which
      // the DOS 2 unit follows with a listing of its own.
      relisting = true;
      const Status renamed =
          volume->Rename(entry, FormatAtariName(dialog.nameText, dialog.extText));
      relisting = false;
      if (renamed.HasMessage()) ShowStatus(ui, renamed);
      if (renamed.ok()) break;
    }
  }
  Relist();
}

void DiskImagePresenter::OnMakeDirectory() {
  // The button is disabled on read-only and write-protected images and on
  // volumes without subdirectories. Should the command arrive anyway, it
  // must not zero sectors of an image that can't then be described.
  if (RefuseChangeOfReadOnly()) return;
  if (!ComputeButtonStates(volume->Capabilities(), Device()).mkdir) return;
  if (RefuseChangeOfChangedImage()) return;
  if (Dos2FileSystem* dos2 = Dos2()) {
    // The family finds the directory's place before it asks for the name,
    // and reports its own errors.
    MakeDirectory(dos2->disk());
    return;
  }
  MakeDirDialogData dialog;
  dialog.pathLabel = volume->PathText();
  if (ui.ShowMakeDirDialog(dialog) != DialogResult::kOk) return;
  const Status made = volume->MakeDirectory(FormatAtariName(dialog.nameText, dialog.extText));
  if (made.HasMessage()) ShowStatus(ui, made);
  Relist();
}

}  // namespace veltor
