// The main dialog's logic: the state of a run, start-up, and every command.
// It knows nothing of wx: it drives a MainView and asks through Platform.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/file_types.h"
#include "fs/dos2/dos2_file_system.h"
#include "fs/dos2/listing.h"
#include "fs/file_system.h"
#include "platform/platform.h"
#include "ui/batch_progress.h"
#include "ui/disk_map_model.h"
#include "view/file_list.h"
#include "ui/main_view.h"

namespace veltor {

struct CommandLineFields {
  std::string programPath;  // the first token, quotes removed
  std::string programDir;   // programPath up to its last '\\' or '/', or empty
  std::string imagePath;    // the rest, quotes and outer spaces removed
  int nameOffset = 0;       // where the file name begins in imagePath
  int captionOffset = 0;    // where the caption's view of imagePath begins
};

// Splits the whole command line (program first): the program token ends at
// the first space outside double quotes; everything after it is the one
// image path, double quotes dropped wherever they stand. Only spaces
// separate; '\\' and '/' both count as path separators.
void ParseCommandLine(const std::string& commandLine, CommandLineFields& fields);
// The same fields from the program path and the arguments as the process got
// them: one argument is the image path exactly (quotes, spaces and all);
// several are joined by single spaces, as the one text would have held them.
void FieldsFromArguments(const std::vector<std::string>& args, CommandLineFields& fields);

// The main window's commands (its buttons and keys) and the controls they
// are named by; ui/wx/main_window.h gives each its window id.
enum class CommandId {
  kAbout,
  kList,
  kRename,
  kDelete,
  kMakeDir,
  kImport,
  kExport,
  kStatus,
  kGreenLamp,
  kProtectLamp,
  kRefresh,
  kSelectAll,
  kVtocDump,
  kParentDir,
  kOpenImage,
};

// The files one drag out of the window offered: a private folder of ours
// and what was made in it, so that removal touches nothing else.
struct DragOutFile {
  std::string path;
  FileIdentity identity;
};
struct DragOutFolder {
  std::string path;
  std::vector<DragOutFile> files;
};

inline constexpr char kDragOutPrefix[] = "veltor-drag-";

// The presenter of the main window: the state of a run and every command,
// without a toolkit. WxMainWindow (ui/wx/main_window.h) is the window it
// drives through MainView; tests drive it through a fake view.
class DiskImagePresenter : public ListingObserver {
 public:
  DiskImagePresenter(Platform& ui, MainView& view);

  // The start-up sequence from the temp-file reset on: settings, command
  // line, caption, veltor.cfg, image, listing. Errors end the run through
  // FatalError; a run without an image shows About & Settings and ends with
  // status 1 through Platform::Exit.
  void Start();
  // Shutdown steps when the window goes away: close the image, remove the
  // last temporary file, then the files of drags out.
  void Shutdown();
  // Stores what the last command changed where a container keeps changes
  // in memory (a DCM archive); after every command.
  void StoreChanges();

  // Commands. Every handler runs to its end and shows its own boxes.
  void OnImport();
  void OnDropFiles(const std::vector<std::string>& paths);
  void ImportFiles(const std::vector<std::string>& paths);
  // One host file into the current directory, as ImportHostFile does.
  Result ImportHostPath(const std::string& hostPath);
  // The last listing has `index` as a file (not "..", not a directory).
  bool IsListedFile(int index) const;
  void OnExport();
  void OnDelete();
  void OnRename();
  void OnMakeDirectory();
  void OnRefresh();
  // Called before each change: when another program has changed the VTOC or
  // the current directory since the window read them, the list is read
  // again, the user is told, and true says the caller must change nothing.
  bool RefuseChangeOfChangedImage();
  FsSinceSeen CompareWithDisk();
  // The image file was written to (the window watches it): the list is read
  // again when the VTOC or the current directory differ from the window's.
  // Nothing is read while the file can't be read whole (a writer midway).
  // True when the list was read again.
  bool ReloadIfChangedOutside();
  void OnSelectAll();
  // True when a row was handled (directory entered or left, action run).
  bool OpenSelectedItem();
  void OnVtocDump();
  // The allocation dump (the VTOC, the SpartaDOS bitmap) beside the map of
  // every sector's owner.
  void ShowVtocAndDiskMap();
  // The disk map's click: lists the directory of `place` (from the root,
  // when it isn't the current one) and selects the row of its entry.
  void SelectInList(const ListPlace& place);
  // Backspace and Alt+Up: the parent directory, as the ".." row; nothing at
  // the root.
  void OnParentDirectory();
  // A click on the header of list column `column` (0-2): see ListOrder.
  void OnColumnClick(int column);
  // Ctrl+O: another image, chosen in the file chooser, opened as at
  // start-up (read-only rules and lock). The image open so far stays open,
  // and keeps its lock, until the new one is; a failed or cancelled open
  // leaves it as it was.
  void OnOpenImage();
  // The open of OnOpenImage for `path`; true when it is the image now.
  bool OpenOtherImage(const std::string& path);
  void OnProtectLampClicked();
  void ShowAboutSettings();
  // The left button released over the caption bar: full path <-> name.
  void ToggleCaption();
  void UpdateCaption();
  // What a command on the volume came to: a failure that ends the run ends
  // it with its box (EndRunIfFailed); any other message is shown.
  void ShowOutcome(const Status& status);

  // Drag out of the window. Exports the selected file rows (".." and
  // subdirectories are passed over, as Export does) into a new private
  // folder under their safe host names and returns the paths to offer, in
  // row order; a clash of two names gets " (2)", " (3)"... before the
  // extension. A failed export shows Export's error box and is not offered.
  // Empty: nothing to drag.
  std::vector<std::string> PrepareDragOut();
  // The drag of the last PrepareDragOut has ended. Files nobody took are
  // removed at once; dropped ones stay until RemoveDragOutFolders, because
  // the drop target may still be copying them.
  void FinishDragOut(bool dropped);
  // Removes the files the drags made, when still the files made, and their
  // folders when then empty.
  void RemoveDragOutFolders();
  // `path` is one of the files a drag out of this run offered.
  bool IsDragOutFile(const std::string& path);

  // File actions.
  void RunFileAction(const FsEntry& entry, const FileTypeRule& rule);
  void RemoveTempFile();

  // ListingObserver: a DOS 2 operation listed the directory again.
  void ListingChanged(const Listing& listing) override;
  // The current directory listed again: the rows, the status text, the
  // buttons and the caption go to the window.
  void Relist();
  // After a call that a DOS 2 volume follows with a listing of its own
  // (entering or leaving a directory): the same for other file systems.
  void RelistUnlessListed() {
    if (!Dos2()) Relist();
  }
  // The rows of the last listing to the window, in listOrder.
  void ShowRows();

  // The DOS 2 family's own unit, for what the file-system seam doesn't
  // cover (the VTOC dump, the write-protect switch, the outside-change
  // check, the directory over system sectors); null on another file system.
  Dos2FileSystem* Dos2() { return dynamic_cast<Dos2FileSystem*>(volume.get()); }
  // The DOS 2 state of the volume (tests); the volume must be a DOS 2 one.
  Disk& Dos2Disk() { return Dos2()->disk(); }
  SectorDevice& Device() { return volume->Device(); }
  // The solid-delete setting of a DOS 2 volume; false on others.
  bool SolidDelete();
  // "Atari disk file is READ ONLY." and true when the image can't be written.
  bool RefuseChangeOfReadOnly();
  // True (told) when the current directory must not be changed: a DOS 2
  // directory over system sectors or shared with another owner.
  bool RefuseChangeInDirectory();
  // `mounted` becomes the volume of the window.
  void AdoptVolume(std::unique_ptr<FileSystem> mounted);

  // State of the run.
  Platform& ui;
  MainView& view;
  // The mounted volume, of whichever file system (fs/file_systems.h).
  std::unique_ptr<FileSystem> volume;
  std::vector<FsEntry> listed;  // the last listing of the current directory
  bool relisting = false;       // a Relist is under way
  bool solidDelete = false;     // the setting, for the next DOS 2 mount
  FileTypeRules fileTypeRules;  // from veltor.cfg: the icons and the file actions
  FileList fileList;  // what the window shows of the last listing, in the disk's order
  ListOrder listOrder;  // the order the window shows the rows in
  CommandLineFields commandLine;
  std::string lastTempFile;
  std::optional<FileIdentity> lastTempFileId;  // the file lastTempFile named when made
  std::vector<DragOutFolder> dragOutFolders;  // oldest first
  bool dragOutOpen = false;  // the last folder belongs to a drag not yet finished
  // Time source of the progress display (tests replace it).
  SteadyClock clock = [] { return std::chrono::steady_clock::now(); };
};

}  // namespace veltor
