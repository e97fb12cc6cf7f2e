// The main window: the file list, the six buttons, the status
// text and the two lamps. It shows what the logic tells it (MainView) and
// forwards every event to DiskImagePresenter.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/listctrl.h>

#include "ui/disk_image_presenter.h"
#include "view/file_list.h"
#include "ui/main_view.h"
#include "ui/wx/image_watcher.h"

class wxGenericStaticBitmap;
class wxGenericStaticText;

namespace veltor {

// The window id of a command or control: above wx's own ids
// (wxID_LOWEST..wxID_HIGHEST), where wx wants an application's ids.
constexpr int WindowId(CommandId id) { return wxID_HIGHEST + 1 + static_cast<int>(id); }
// The command of a window id; nullopt for wx's own ids and any other.
std::optional<CommandId> CommandOfWindowId(int windowId);

// The main window itself: the wx controls, their layout and events. Each
// event handler hands the command to the presenter, DiskImagePresenter.
class WxMainWindow : public wxDialog, public MainView {
 public:
  WxMainWindow();

  // The logic the events go to; none: events do nothing.
  void SetLogic(DiskImagePresenter* logic) { logic_ = logic; }
  // Shows the window modally until Escape or the close box ends the run
  // (after the shutdown steps); returns the exit status of a normal end.
  int RunModal();

  // MainView.
  void SetListRows(const std::vector<DirRow>& rows) override;
  void SetStatusText(const std::string& text) override;
  void SetCaption(const std::string& caption) override;
  void ShowButtonStates(const ButtonStates& states) override;
  int RowCount() override;
  int SelectedCount() override;
  int NextSelected(int row) override;
  int RowData(int row) override;
  std::string RowText(int row, int column) override;
  void SelectRow(int row) override;

  // The controls by command (the list, the status text, the two lamps, the
  // buttons; ui/disk_image_presenter.h).
  wxWindow* Control(CommandId id) const;
  wxListCtrl* List() const { return list_; }
  // Listings shown so far (SetListRows calls).
  int ListingCount() const { return listings_; }
  // Caption, status, button states and rows as text: what the test hook
  // VELTOR_VIEW_DUMP writes.
  std::string DescribeView();

  // Event routing, also used by tests: runs command `id` of a button, the
  // menu or the accelerator table.
  void RunCommandId(CommandId id);
  // Files dropped on the window; imported once the current event is done.
  // Ignored while AcceptsDrops() is false.
  void QueueDrop(std::vector<std::string> paths);
  // The window takes drops: no command (and so no box or dialog of ours)
  // is running, no drag out of ours is under way, the run has not ended.
  bool AcceptsDrops() const;
  // Escape or the close box.
  void EndRun();
  // A signal: the run ends as by the close box, at once when no command is
  // running, else as soon as it is done.
  void RequestEnd();
  // The selected files dragged out of the list (started by the list).
  void DragOut();
  // A drag out of ours is running: drops on the window are refused.
  bool DraggingOut() const { return draggingOut_; }

 private:
  void Build();
  void CreateControls();
  void SetUpListColumns();
  void SetUpKeys();
  void BindEvents();
  void RememberPlaces();
  // Follows the client size: see Build.
  void PlaceControls();
  void RunCommand(const std::function<void()>& command);
  void ProcessDrops();
  void OnCharHook(wxKeyEvent& event);
  void ScheduleDump();
  void WriteDump();
  void OnFirstPaint();
  // The image file was written to: the list is read again if another
  // program changed it, but never under a running command or its boxes.
  void OnImageWritten();
  void AfterCommand();

  DiskImagePresenter* logic_ = nullptr;
  wxButton* about_ = nullptr;
  wxListCtrl* list_ = nullptr;
  wxButton* rename_ = nullptr;
  wxButton* delete_ = nullptr;
  wxButton* makeDir_ = nullptr;
  wxButton* import_ = nullptr;
  wxButton* export_ = nullptr;
  wxGenericStaticText* status_ = nullptr;
  wxGenericStaticBitmap* greenLamp_ = nullptr;
  wxGenericStaticBitmap* protectLamp_ = nullptr;
  Lamp lamp_ = Lamp::kPlain;

  struct Place {
    wxWindow* control;
    wxRect rect;  // at the template size
    bool growX, growY;
  };
  std::vector<Place> places_;
  int nameColumnWidth_ = 0;  // at the template size

  bool busy_ = false;   // a command is running (its boxes run nested loops)
  bool ended_ = false;  // the shutdown steps have run
  bool endRequested_ = false;
  std::vector<std::vector<std::string>> pendingDrops_;
  bool draggingOut_ = false;
  std::string lastDragOut_;  // how the last drag out ended, for the dump

  bool placed_ = false;  // the window manager has placed the shown window
  bool painted_ = false;
  bool readyLine_ = false;
  std::string dumpPath_;
  bool dumpPending_ = false;
  int listings_ = 0;
  ImageWatcher watcher_{[this] { OnImageWritten(); }};
  bool imageWritten_ = false;  // a write seen while a command was running
};

}  // namespace veltor
