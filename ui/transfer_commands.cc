// Import and export: the user's side of copying files in and out.
#include "config/file_actions.h"
#include "fs/dos2/names.h"
#include "image/sector_io.h"
#include "platform/messages.h"
#include "ui/disk_image_presenter.h"
#include "ui/volume_export.h"

namespace veltor {

namespace {

// The folder part of a path chosen in the save dialog, separator included;
// empty when it has none. '/' is this host's separator, so it counts
// first; '\\' only when the path has no '/'.
std::string ChosenFolder(const std::string& path) {
  const std::string folder = SplitPath(path).folder;
  return folder.empty() ? SplitPath(path, '\\').folder : folder;
}

// What one export run has done and where its automatic part writes.
struct ExportRun {
  bool askEach = true;  // the save dialog for each file, until the user says otherwise
  std::string folder;   // the folder of the last file chosen
  BatchHostNames automaticNames;
  unsigned exportedCount = 0;
  unsigned totalSize = 0;
  std::string exportedList;
};

enum class TargetStep { kExport, kSkip, kStop };

// Where the file of host name `hostName` goes: the user's choice while each
// file is asked for, else the remembered folder. `more`: rows follow.
TargetStep ChooseTarget(Platform& ui, ExportRun& run, const std::string& hostName, bool more,
                        std::string& target) {
  if (!run.askEach) {
    // Into the remembered folder, never out of it; two rows of the same
    // host name never land in one file.
    target = run.folder + run.automaticNames.Take(SafeHostName(hostName));
    return TargetStep::kExport;
  }
  const std::optional<std::string> chosen = ui.ShowSaveFileDialog(SafeHostName(hostName));
  if (!chosen) {
    return more && ShowBox(ui, MessageId::kExportContinue) == Answer::kYes ? TargetStep::kSkip
                                                                           : TargetStep::kStop;
  }
  target = *chosen;
  if (const std::string chosenFolder = ChosenFolder(target); !chosenFolder.empty()) {
    run.folder = chosenFolder;
  }
  return TargetStep::kExport;
}

}  // namespace

void DiskImagePresenter::OnImport() {
  if (RefuseChangeOfReadOnly()) return;
  // Any number of files: no name buffer limits the choice.
  const std::vector<std::string> paths = ui.ShowOpenFilesDialog("Import file(s) to Atari disk");
  if (paths.empty()) return;
  if (RefuseChangeInDirectory()) return;
  ImportFiles(paths);
}

void DiskImagePresenter::OnDropFiles(const std::vector<std::string>& dropped) {
  // Files of our own drag out, dropped back on the window, are the image's
  // own files: they are never imported again.
  std::vector<std::string> paths;
  for (const std::string& path : dropped) {
    if (!IsDragOutFile(path)) paths.push_back(path);
  }
  if (paths.empty() && !dropped.empty()) return;
  if (RefuseChangeOfReadOnly()) return;
  if (paths.empty()) return;
  if (RefuseChangeInDirectory()) return;
  // Paths are taken whole: a path cut short would name another file.
  ImportFiles(paths);
}

void DiskImagePresenter::ImportFiles(const std::vector<std::string>& paths) {
  BatchProgress progress(ui, "Import", static_cast<int>(paths.size()), clock);
  Result previous = Result::kDone;
  for (size_t i = 0; i < paths.size(); ++i) {
    if (previous == Result::kTruncated || previous == Result::kStopped || ui.EndRequested()) {
      break;
    }
    // A replace the user declined changed nothing: the batch goes on.
    if (previous != Result::kDone && previous != Result::kSkipped &&
        previous != Result::kDeclined &&
        ShowBox(ui, MessageId::kImportErrorContinue, {paths[i - 1]}) != Answer::kYes) {
      break;
    }
    if (RefuseChangeOfChangedImage()) return;
    progress.Step(static_cast<int>(i), paths[i]);
    previous = ImportHostPath(paths[i]);
  }
  // The list shows the image as it is now, whatever step failed.
  Relist();
}

Result DiskImagePresenter::ImportHostPath(const std::string& hostPath) {
  if (RefuseChangeOfReadOnly()) return Result::kReadOnly;
  if (RefuseChangeInDirectory()) return Result::kDamaged;
  // Only a regular file that can be read, opened before the image changes.
  std::unique_ptr<RawFile> file = ui.OpenFile(hostPath, OpenMode::kReadRegular);
  if (!file) {
    ShowBox(ui, MessageId::kHostOpenFailed, {hostPath});
    return Result::kHostError;
  }
  const Status written = volume->WriteFile(hostPath, std::move(file), HostNameToAtari(hostPath));
  if (written.HasMessage()) ShowStatus(ui, written);
  return written.result();
}

bool DiskImagePresenter::IsListedFile(int index) const {
  for (const FsEntry& entry : listed) {
    if (entry.index == index) return index >= 0 && entry.kind == FsEntryKind::kFile;
  }
  return false;
}

void DiskImagePresenter::OnExport() {
  int row = view.NextSelected(-1);
  if (row < 0) {
    ShowBox(ui, MessageId::kExportNothingSelected);
    return;
  }
  const int selectedCount = view.SelectedCount();
  bool directoryWarned = false;
  ExportRun run;
  // Only the automatic part of a run can be long without the user's doing.
  std::optional<BatchProgress> progress;
  int index = 0;

  for (; row != -1 && !ui.EndRequested(); ++index) {
    const int next = view.NextSelected(row);
    const int entry = view.RowData(row);
    const std::string nameText = view.RowText(row, 0), extText = view.RowText(row, 1);
    const std::string hostName = HostStyleName(nameText, extText);
    row = next;

    if (!IsListedFile(entry)) {
      if (!directoryWarned) {
        ShowBox(ui, MessageId::kExportDirectory, {AtariNameToDisplay(nameText, extText)});
        directoryWarned = true;
      }
      continue;
    }

    if (run.exportedCount == 1) {
      const Answer answer =
          ShowBox(ui, MessageId::kExportAskEach, {std::to_string(selectedCount)});
      if (answer == Answer::kYes) {
        run.askEach = false;
        progress.emplace(ui, "Export", selectedCount, clock);
      } else if (answer != Answer::kNo) {
        return;
      }
    }

    std::string target;
    const TargetStep step = ChooseTarget(ui, run, hostName, next != -1, target);
    if (step == TargetStep::kSkip) continue;
    if (step == TargetStep::kStop) break;

    if (progress) progress->Step(index, hostName);
    // A file chosen in the dialog may be a link to follow; one named
    // automatically never is.
    const ExportOutcome exported = ExportEntryStaged(
        ui, *volume, target, entry, run.askEach ? TargetLinks::kFollow : TargetLinks::kRefuse);
    if (!exported.Done()) {
      ShowBox(ui, MessageId::kExportSaveFailed, {target});
      continue;
    }
    run.exportedList += hostName + "   (" + std::to_string(exported.bytes) + ")\n";
    run.totalSize += static_cast<unsigned>(exported.bytes);
    ++run.exportedCount;
  }

  if (!run.askEach) {
    ShowBox(ui, MessageId::kExportFinished,
            {run.folder, std::to_string(run.exportedCount), std::to_string(run.totalSize),
             run.exportedList});
  }
}

}  // namespace veltor
