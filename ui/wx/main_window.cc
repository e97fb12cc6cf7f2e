#include "ui/wx/main_window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <wx/accel.h>
#include <wx/dnd.h>
#include <wx/generic/statbmpg.h>
#include <wx/generic/stattextg.h>
#include <wx/settings.h>
#include <wx/utils.h>

#include "platform/posix_platform.h"
#include "ui/wx/pictures.h"
#include "ui/wx/wx_text.h"

namespace veltor {

std::optional<CommandId> CommandOfWindowId(int windowId) {
  const int n = windowId - WindowId(CommandId::kAbout);
  if (n < 0 || n > static_cast<int>(CommandId::kOpenImage)) return std::nullopt;
  return static_cast<CommandId>(n);
}

namespace {

constexpr int kWindowWidth = 128;  // dialog units
constexpr int kWindowHeight = 189;
// Column widths in pixels at the layout's own font, where the three columns
// fill the list beside its vertical scroll bar.
constexpr int kColumnWidths[3] = {88, 42, 36};
constexpr int kColumnChars[2] = {8, 3};  // what RowText gives of columns 0 and 1

class FileDrop : public wxFileDropTarget {
 public:
  explicit FileDrop(WxMainWindow* window) : window_(window) {}
  bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& files) override {
    std::vector<std::string> paths;
    for (const wxString& f : files) paths.push_back(PathFromWx(f));
    // The import asks questions; it runs after the drop has been answered,
    // so that the drag source is never kept waiting in a nested loop.
    window_->QueueDrop(std::move(paths));
    return true;
  }
  // Refused: our own drag out over the window (its files are the image's
  // own), and any drop while a box or dialog of ours is open (the user
  // answers that first; nothing is kept to be imported behind its back).
  wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult def) override {
    if (!window_->AcceptsDrops()) return wxDragNone;
    return wxFileDropTarget::OnDragOver(x, y, def);
  }
  bool OnDrop(wxCoord x, wxCoord y) override {
    return window_->AcceptsDrops() && wxFileDropTarget::OnDrop(x, y);
  }

 private:
  WxMainWindow* window_;
};

}  // namespace

WxMainWindow::WxMainWindow()
    : wxDialog(nullptr, wxID_ANY, "VELTOR", wxPoint(0, 0), wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxMAXIMIZE_BOX | wxCLOSE_BOX |
                   wxRESIZE_BORDER) {
  if (const char* dump = std::getenv("VELTOR_VIEW_DUMP")) dumpPath_ = dump;
  readyLine_ = std::getenv("VELTOR_READY_LINE") != nullptr;
  Build();
}

void WxMainWindow::Build() {
  SetIcons(ProgramIcons());
  const wxSize client = DluSize(this, kWindowWidth, kWindowHeight);
  SetClientSize(client);
  // The window may grow, never below its template size.
  SetMinClientSize(client);
  Move(0, 0);
  CreateControls();
  SetUpListColumns();
  SetUpKeys();
  BindEvents();
  RememberPlaces();
}

void WxMainWindow::CreateControls() {
  auto button = [this](CommandId id, const char* text, int x, int w, const char* tip) {
    // One dialog unit lower than the template's 175: the buttons then end at
    // the window's bottom edge instead of above a strip of its background.
    auto* b = new wxButton(this, WindowId(id), text, DluPoint(this, x, 176), DluSize(this, w, 13),
                           wxBU_EXACTFIT);
    b->SetToolTip(tip);
    return b;
  };
  // Template order is the tab order.
  about_ = button(CommandId::kAbout, "&A", 10, 13, "About & Settings");
  about_->SetDefault();
  list_ = new wxListCtrl(this, WindowId(CommandId::kList), DluPoint(this, 1, 0),
                         DluSize(this, 125, 163), wxLC_REPORT | wxBORDER_SUNKEN);
  rename_ = button(CommandId::kRename, "&Ren", 26, 20, "Rename");
  delete_ = button(CommandId::kDelete, "&Del", 46, 20, "Delete");
  makeDir_ = button(CommandId::kMakeDir, "&Mkd", 66, 20, "Make directory");
  import_ = button(CommandId::kImport, "&Imp", 86, 20, "Import");
  export_ = button(CommandId::kExport, "&Exp", 106, 20, "Export");
  status_ = new wxGenericStaticText(this, WindowId(CommandId::kStatus), "Disk image info",
                                    DluPoint(this, 1, 165), DluSize(this, 125, 8),
                                    wxALIGN_RIGHT | wxST_NO_AUTORESIZE);
  // The lamps are shown at the pictures' own size.
  const wxBitmap green = GreenLampPicture();
  greenLamp_ = new wxGenericStaticBitmap(this, WindowId(CommandId::kGreenLamp), green,
                                         DluPoint(this, 2, 182), green.GetSize());
  const wxBitmap red = ProtectLampPicture(Lamp::kPlain);
  protectLamp_ = new wxGenericStaticBitmap(this, WindowId(CommandId::kProtectLamp), red,
                                           DluPoint(this, 2, 177), red.GetSize());
}

void WxMainWindow::SetUpListColumns() {
  // The file list: full-row selection, several rows. A click on a header
  // sorts (the logic keeps the order: DiskImagePresenter::OnColumnClick).
  list_->AssignImageList(MakeListImageList(), wxIMAGE_LIST_SMALL);
  // The host font is larger than the layout's, and so is the list. The
  // columns still fill it beside the scroll bar, never narrower than the
  // layout's pixels: Ext and Sec as wide as their widest text ("WWW", a
  // five-digit count), Name takes the rest, so that names are not cut.
  const int room = list_->GetClientSize().x - wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, list_);
  const int padding = list_->GetCharWidth() * 3 / 2;
  const int widths[3] = {0, std::max(kColumnWidths[1], list_->GetTextExtent("WWW").x + padding),
                         std::max(kColumnWidths[2], list_->GetTextExtent("00000").x + padding)};
  auto width = [&](int column) {
    return column > 0 ? widths[column] : std::max(kColumnWidths[0], room - widths[1] - widths[2]);
  };
  nameColumnWidth_ = width(0);
  list_->AppendColumn("Name", wxLIST_FORMAT_LEFT, width(0));
  list_->AppendColumn("Ext", wxLIST_FORMAT_LEFT, width(1));
  list_->AppendColumn("Sec", wxLIST_FORMAT_RIGHT, width(2));
}

void WxMainWindow::SetUpKeys() {
  wxAcceleratorEntry keys[] = {
      {wxACCEL_CTRL, 'A', WindowId(CommandId::kSelectAll)},
      {wxACCEL_NORMAL, WXK_DELETE, WindowId(CommandId::kDelete)},
      {wxACCEL_NORMAL, WXK_NUMPAD_DELETE, WindowId(CommandId::kDelete)},
      {wxACCEL_NORMAL, WXK_F5, WindowId(CommandId::kRefresh)},
      {wxACCEL_NORMAL, WXK_INSERT, WindowId(CommandId::kImport)},
      {wxACCEL_NORMAL, WXK_NUMPAD_INSERT, WindowId(CommandId::kImport)},
      {wxACCEL_CTRL | wxACCEL_SHIFT, 'X', WindowId(CommandId::kVtocDump)},
      {wxACCEL_NORMAL, WXK_F2, WindowId(CommandId::kRename)},
      {wxACCEL_NORMAL, WXK_BACK, WindowId(CommandId::kParentDir)},
      {wxACCEL_ALT, WXK_UP, WindowId(CommandId::kParentDir)},
      {wxACCEL_CTRL, 'O', WindowId(CommandId::kOpenImage)},
  };
  SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(std::size(keys)), keys));
}

void WxMainWindow::BindEvents() {
  auto run = [this](wxCommandEvent& e) {
    if (const std::optional<CommandId> command = CommandOfWindowId(e.GetId())) {
      RunCommandId(*command);
    }
  };
  Bind(wxEVT_BUTTON, run);
  Bind(wxEVT_MENU, run);
  Bind(wxEVT_CHAR_HOOK, &WxMainWindow::OnCharHook, this);
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
    // A command that is still running (its box is open) finishes first:
    // the shutdown steps must not close the image under it.
    if (busy_) {
      if (e.CanVeto()) e.Veto();
      return;
    }
    EndRun();
  });
  list_->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) {
    RunCommand([this] { logic_->OpenSelectedItem(); });
  });
  list_->Bind(wxEVT_LIST_BEGIN_DRAG, [this](wxListEvent&) { DragOut(); });
  list_->Bind(wxEVT_LIST_COL_CLICK, [this](wxListEvent& e) {
    const int column = e.GetColumn();
    RunCommand([this, column] { logic_->OnColumnClick(column); });
  });
  list_->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& e) { e.Skip(); ScheduleDump(); });
  list_->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent& e) { e.Skip(); ScheduleDump(); });
  protectLamp_->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) {
    RunCommand([this] { logic_->OnProtectLampClicked(); });
  });
  // The caption toggle: the title bar belongs to the window manager on most
  // X11 desktops, so a click on the status text toggles too.
  status_->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) {
    RunCommand([this] { logic_->ToggleCaption(); });
  });
  status_->Bind(wxEVT_PAINT, [this](wxPaintEvent& e) {
    e.Skip();
    if (!painted_) {
      painted_ = true;
      CallAfter(&WxMainWindow::OnFirstPaint);
    }
  });

  // The window belongs at the top-left of the screen. Window
  // managers ignore a position asked for before the window is shown, so it
  // is asked for once more after their first placement.
  Bind(wxEVT_MOVE, [this](wxMoveEvent& e) {
    e.Skip();
    if (placed_ || !IsShown()) return;
    placed_ = true;
    if (GetPosition() != wxPoint(0, 0)) CallAfter([this] { Move(0, 0); });
  });

  SetDropTarget(new FileDrop(this));
  list_->SetDropTarget(new FileDrop(this));
}

void WxMainWindow::RememberPlaces() {
  // What the template places, and how each control follows a larger
  // window: the list takes the extra room, the controls below it keep their
  // distance to the bottom edge, the status text also grows to the right.
  for (wxWindow* c : GetChildren()) {
    const bool isList = c == list_;
    places_.push_back({c, c->GetRect(), isList || c == status_, isList});
  }
  Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
    e.Skip();
    PlaceControls();
  });
}

void WxMainWindow::PlaceControls() {
  const wxSize base = DluSize(this, kWindowWidth, kWindowHeight);
  const wxSize now = GetClientSize();
  const int dx = std::max(0, now.x - base.x);
  const int dy = std::max(0, now.y - base.y);
  for (const Place& p : places_) {
    wxRect r = p.rect;
    if (p.growX) r.width += dx;
    if (p.growY) {
      r.height += dy;
    } else {
      r.y += dy;
    }
    if (p.control->GetRect() != r) p.control->SetSize(r);
  }
  if (list_->GetColumnCount() > 0 && list_->GetColumnWidth(0) != nameColumnWidth_ + dx) {
    list_->SetColumnWidth(0, nameColumnWidth_ + dx);
  }
}

int WxMainWindow::RunModal() {
  about_->SetFocus();
  return ShowModal();
}

void WxMainWindow::OnFirstPaint() {
  // The event loop runs from here on, which the watcher needs.
  if (logic_) watcher_.Watch(logic_->Device().imagePath);
  if (readyLine_) {
    std::fputs("veltor: ready\n", stdout);
    std::fflush(stdout);
  }
  ScheduleDump();
}

void WxMainWindow::OnImageWritten() {
  if (busy_ || ended_ || !logic_) {
    // A running command checks the image before each change it makes.
    imageWritten_ = true;
    return;
  }
  RunCommand([this] { logic_->ReloadIfChangedOutside(); });
}

void WxMainWindow::RunCommandId(CommandId id) {
  switch (id) {
    case CommandId::kAbout: RunCommand([this] { logic_->ShowAboutSettings(); }); break;
    case CommandId::kRename: RunCommand([this] { logic_->OnRename(); }); break;
    case CommandId::kDelete: RunCommand([this] { logic_->OnDelete(); }); break;
    case CommandId::kMakeDir: RunCommand([this] { logic_->OnMakeDirectory(); }); break;
    case CommandId::kImport: RunCommand([this] { logic_->OnImport(); }); break;
    case CommandId::kExport: RunCommand([this] { logic_->OnExport(); }); break;
    case CommandId::kRefresh: RunCommand([this] { logic_->OnRefresh(); }); break;
    case CommandId::kSelectAll: RunCommand([this] { logic_->OnSelectAll(); }); break;
    case CommandId::kVtocDump: RunCommand([this] { logic_->OnVtocDump(); }); break;
    case CommandId::kParentDir: RunCommand([this] { logic_->OnParentDirectory(); }); break;
    case CommandId::kOpenImage: RunCommand([this] { logic_->OnOpenImage(); }); break;
    default: break;
  }
}

void WxMainWindow::RunCommand(const std::function<void()>& command) {
  // Every command runs to its end inside one event; one that arrives from a
  // nested loop of another (a box is open) is not started.
  if (!logic_ || busy_ || ended_) return;
  busy_ = true;
  command();
  logic_->StoreChanges();
  busy_ = false;
  AfterCommand();
}

void WxMainWindow::AfterCommand() {
  if (endRequested_) {
    EndRun();
    return;
  }
  ScheduleDump();
  if (!pendingDrops_.empty()) CallAfter(&WxMainWindow::ProcessDrops);
  if (imageWritten_) {
    imageWritten_ = false;
    CallAfter(&WxMainWindow::OnImageWritten);
  }
}

bool WxMainWindow::AcceptsDrops() const {
  return logic_ && !busy_ && !ended_ && !draggingOut_;
}

void WxMainWindow::QueueDrop(std::vector<std::string> paths) {
  if (!AcceptsDrops()) return;
  pendingDrops_.push_back(std::move(paths));
  CallAfter(&WxMainWindow::ProcessDrops);
}

void WxMainWindow::ProcessDrops() {
  // A drop taken while the window was idle, whose turn comes after a
  // command that started in between, waits for that command's end.
  while (!busy_ && !ended_ && logic_ && !pendingDrops_.empty()) {
    std::vector<std::string> paths = std::move(pendingDrops_.front());
    pendingDrops_.erase(pendingDrops_.begin());
    RunCommand([this, &paths] { logic_->OnDropFiles(paths); });
  }
}

void WxMainWindow::DragOut() {
  if (!logic_ || busy_ || ended_) return;
  busy_ = true;
  const std::vector<std::string> paths = logic_->PrepareDragOut();
  wxDragResult result = wxDragNone;
  // A box shown on the way (a failed export) has taken the button press; a
  // drag started now would hang on a button nobody holds.
  if (!paths.empty() && !endRequested_ && wxGetMouseState().LeftIsDown()) {
    HostFileList data(paths);
    wxDropSource source(data, list_);
    draggingOut_ = true;
    result = source.DoDragDrop(wxDrag_CopyOnly);
    draggingOut_ = false;
  }
  const bool dropped = result == wxDragCopy || result == wxDragMove || result == wxDragLink;
  logic_->FinishDragOut(dropped);
  if (!paths.empty()) {
    lastDragOut_ = std::to_string(paths.size()) + (dropped ? " dropped" : " not dropped");
  }
  busy_ = false;
  AfterCommand();
}

void WxMainWindow::OnCharHook(wxKeyEvent& event) {
  const int key = event.GetKeyCode();
  if (key == WXK_ESCAPE && !event.HasAnyModifiers()) {
    EndRun();
    return;
  }
  if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) {
    // Enter on the list opens the selected row; elsewhere it presses the
    // focused button as usual.
    for (wxWindow* w = FindFocus(); w; w = w->GetParent()) {
      if (w == list_) {
        RunCommand([this] { logic_->OpenSelectedItem(); });
        return;
      }
      if (w == this) break;
    }
  }
  event.Skip();
}

void WxMainWindow::RequestEnd() {
  endRequested_ = true;
  if (!busy_) EndRun();
}

void WxMainWindow::EndRun() {
  if (busy_ || ended_) return;
  ended_ = true;
  if (logic_) logic_->Shutdown();
  if (IsModal()) EndModal(0);
}

// --- MainView ---

void WxMainWindow::SetListRows(const std::vector<DirRow>& rows) {
  ++listings_;
  list_->Freeze();
  list_->DeleteAllItems();
  for (size_t i = 0; i < rows.size(); ++i) {
    const DirRow& row = rows[i];
    const long item = list_->InsertItem(static_cast<long>(i), ToWx(row.name), row.icon);
    list_->SetItemData(item, row.entryIndex);
    list_->SetItem(item, 1, ToWx(row.ext));
    list_->SetItem(item, 2, ToWx(row.sectors));
  }
  list_->Thaw();
  ScheduleDump();
}

void WxMainWindow::SetStatusText(const std::string& text) {
  status_->SetLabelText(ToWx(text));
  ScheduleDump();
}

void WxMainWindow::SetCaption(const std::string& caption) {
  SetTitle(ToWx(caption));
  ScheduleDump();
}

void WxMainWindow::ShowButtonStates(const ButtonStates& states) {
  wxWindow* focus = FindFocus();
  rename_->Enable(states.rename);
  delete_->Enable(states.del);
  makeDir_->Enable(states.mkdir);
  import_->Enable(states.import);
  // GTK leaves a disabled button with the focus and then gives the keys to
  // no control, so Escape and the accelerators would be lost: the list
  // takes the focus over.
  if (focus && !focus->IsEnabled() && wxGetTopLevelParent(focus) == this) list_->SetFocus();
  lamp_ = states.lamp;
  if (states.lamp == Lamp::kHidden) {
    protectLamp_->Hide();
  } else {
    protectLamp_->SetBitmap(ProtectLampPicture(states.lamp));
    protectLamp_->Show();
    protectLamp_->Refresh();
  }
  ScheduleDump();
}

int WxMainWindow::RowCount() { return list_->GetItemCount(); }

int WxMainWindow::SelectedCount() { return list_->GetSelectedItemCount(); }

int WxMainWindow::NextSelected(int row) {
  return static_cast<int>(list_->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED));
}

int WxMainWindow::RowData(int row) {
  if (row < 0 || row >= RowCount()) return -1;
  return static_cast<int>(list_->GetItemData(row));
}

std::string WxMainWindow::RowText(int row, int column) {
  if (row < 0 || row >= RowCount() || column < 0 || column > 2) return std::string();
  std::string text = FromWx(list_->GetItemText(row, column));
  if (column < 2 && text.size() > static_cast<size_t>(kColumnChars[column])) {
    text.resize(static_cast<size_t>(kColumnChars[column]));
  }
  return text;
}

void WxMainWindow::SelectRow(int row) {
  list_->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

// --- test support ---

wxWindow* WxMainWindow::Control(CommandId id) const {
  switch (id) {
    case CommandId::kAbout: return about_;
    case CommandId::kList: return list_;
    case CommandId::kRename: return rename_;
    case CommandId::kDelete: return delete_;
    case CommandId::kMakeDir: return makeDir_;
    case CommandId::kImport: return import_;
    case CommandId::kExport: return export_;
    case CommandId::kStatus: return status_;
    case CommandId::kGreenLamp: return greenLamp_;
    case CommandId::kProtectLamp: return protectLamp_;
    default: return nullptr;
  }
}

}  // namespace veltor
