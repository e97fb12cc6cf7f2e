/*
 * Tests the main window in two setups: alone, with rows and button states made by hand, or joined
 * to the presenter over an image file in a temporary folder. WindowRun builds the second: Open
 * writes the config and the image, then starts the logic, which lists the image into the window.
 * Tests of keys and clicks start a Script and then enter RunModal, which the script's final Escape
 * ends; others call the window directly and pump events where they need them. Expectations compare
 * what the window shows with what the scripted platform recorded.
 */
#include "ui/wx/main_window.h"

#include <unistd.h>

#include <cstdlib>

#include <wx/generic/statbmpg.h>
#include <wx/generic/stattextg.h>
#include <wx/tooltip.h>
#include <wx/uiaction.h>

#include "fs/dos2/import.h"
#include "tests/gui/gui_test_support.h"
#include "ui/wx/pictures.h"
#include "tests/support/main_dialog.h"

namespace veltor {
namespace {

using guitest::Script;
using test::ImageWith;
using test::MountedDisk;

// The real window over the real logic, with the scripted platform.
struct WindowRun {
  // Members are built from top to bottom: `dlg` binds to `ui` and `*window`, and the paths are
  // made from `dir`, so these must stay above their users.
  test::TempDir dir;
  test::ScriptedPlatform ui;
  WxMainWindow* window = new WxMainWindow();
  DiskImagePresenter dlg{ui, *window};
  std::string programDir = dir.File("prog") + "/";
  std::string imagePath = dir.File("disk.atr");

  WindowRun() {
    ui.lenient = true;
    ::mkdir(programDir.c_str(), 0700);
    ui.tempDirectory = dir.File("tmp");
    ::mkdir(ui.tempDirectory.c_str(), 0700);
    window->SetLogic(&dlg);
  }
  ~WindowRun() {
    // Destroy only schedules the deletion, so the window could still call the logic. The pointer
    // is cleared first, and the pump lets the window go while `dlg` and `ui` still exist, as
    // members are destroyed after this body.
    window->SetLogic(nullptr);
    window->Destroy();
    guitest::Pump(std::chrono::milliseconds(20));
  }
  void Open(const std::vector<uint8_t>& image) {
    const std::string config = test::kTestConfig;
    test::WriteHostFile(programDir + "veltor.cfg", std::vector<uint8_t>(config.begin(), config.end()));
    test::WriteHostFile(imagePath, image);
    // Names a program inside `programDir`, where the config was just written, with the image as
    // its argument. Both files and this line must be in place before Start.
    ui.commandLine = programDir + "veltor " + imagePath;
    dlg.Start();
  }
  std::string HostFile(const std::string& name, const std::string& text) {
    test::WriteHostFile(dir.File(name), std::vector<uint8_t>(text.begin(), text.end()));
    return dir.File(name);
  }
  // Searches every box recorded so far, so it stays true once such a box has been shown. It suits
  // waiting for the first one, not for a second with the same caption.
  bool HasBox(const std::string& caption) const {
    for (const test::Box& b : ui.boxes) {
      if (b.caption == caption) return true;
    }
    return false;
  }
};

// README.TXT, GAME.XEX, NOTES.DOC and the subdirectory GAMES.
std::vector<uint8_t> SampleImage() {
  return ImageWith([](MountedDisk& d) {
    for (const char* name : {"README.TXT", "GAME.XEX", "NOTES.DOC"}) {
      // A failed ASSERT leaves only this lambda, not the calling test: the image would then come
      // back without the remaining files and without GAMES.
      ASSERT_EQ(ImportHostFile(d.disk, d.HostFile(name, test::Ramp(300))), Result::kDone) << name;
    }
    // Placed after the three imports, so GAMES becomes row 3. The name is in directory form: eight
    // characters plus a three-character extension, filled up with blanks to 11.
    test::PutSubdir(d, 3, "GAMES      ", 500);
  });
}

class MainWindowTest : public guitest::WxTest {};

TEST_F(MainWindowTest, TemplateFurniture) {
  WxMainWindow w;
  EXPECT_EQ(w.GetClientSize(), w.ConvertDialogToPixels(wxSize(128, 189)));
  EXPECT_EQ(w.GetPosition(), wxPoint(0, 0));
  // It may grow and be maximised, never shrink below the template.
  EXPECT_TRUE(w.HasFlag(wxRESIZE_BORDER));
  EXPECT_TRUE(w.HasFlag(wxMAXIMIZE_BOX));
  EXPECT_TRUE(w.HasFlag(wxMINIMIZE_BOX));
  EXPECT_EQ(w.GetMinClientSize(), w.ConvertDialogToPixels(wxSize(128, 189)));
  // The buttons sit one unit below the template's 175, so that they end at
  // the bottom edge (189) with no strip of background below them.
  struct Row {
    int id;
    const char* label;
    const char* tip;
    int x, y, w, h;
  } rows[] = {
      {kCmdAbout, "&A", "About & Settings", 10, 176, 13, 13},
      {kCmdList, "", nullptr, 1, 0, 125, 163},
      {kCmdRename, "&Ren", "Rename", 26, 176, 20, 13},
      {kCmdDelete, "&Del", "Delete", 46, 176, 20, 13},
      {kCmdMakeDir, "&Mkd", "Make directory", 66, 176, 20, 13},
      {kCmdImport, "&Imp", "Import", 86, 176, 20, 13},
      {kCmdExport, "&Exp", "Export", 106, 176, 20, 13},
      {kCtlStatus, "Disk image info", nullptr, 1, 165, 125, 8},
  };
  for (const Row& r : rows) {
    wxWindow* c = w.Control(r.id);
    ASSERT_NE(c, nullptr) << r.id;
    EXPECT_EQ(c->GetRect(), guitest::DialogUnitsRect(w, r.x, r.y, r.w, r.h))
        << r.id;
    // An empty label or a null tip in the table means that the property is not checked, not that
    // it has to be empty.
    if (*r.label) {
      EXPECT_EQ(c->GetLabel(), r.label) << r.id;
    }
    if (r.tip) {
      ASSERT_NE(c->GetToolTip(), nullptr) << r.id;
      EXPECT_EQ(c->GetToolTip()->GetTip(), r.tip) << r.id;
    }
  }
  // The lamps at their template places, at the pictures' own 7 x 7.
  EXPECT_EQ(w.Control(kCtlGreenLamp)->GetRect(),
            wxRect(w.ConvertDialogToPixels(wxPoint(2, 182)), wxSize(7, 7)));
  EXPECT_EQ(w.Control(kCtlProtectLamp)->GetRect(),
            wxRect(w.ConvertDialogToPixels(wxPoint(2, 177)), wxSize(7, 7)));
  EXPECT_EQ(static_cast<wxButton*>(w.Control(kCmdAbout)), w.GetDefaultItem());

  // Tab order is template order.
  std::vector<int> order;
  for (wxWindow* c : w.GetChildren()) {
    // Children are listed in the order they were created, which is also wx's default tab order.
    // The status text and the lamps take no focus and so drop out.
    if (c->AcceptsFocus()) order.push_back(c->GetId());
  }
  EXPECT_EQ(order, (std::vector<int>{kCmdAbout, kCmdList, kCmdRename, kCmdDelete, kCmdMakeDir,
                                     kCmdImport, kCmdExport}));

  wxListCtrl* list = w.List();
  EXPECT_TRUE(list->InReportView());
  EXPECT_FALSE(list->HasFlag(wxLC_SINGLE_SEL));
  // The commands address rows by number, so the control must not reorder them by itself.
  EXPECT_FALSE(list->HasFlag(wxLC_SORT_ASCENDING) || list->HasFlag(wxLC_SORT_DESCENDING));
  const char* headers[] = {"Name", "Ext", "Sec"};
  const int templateWidths[] = {88, 42, 36};
  int total = 0;
  for (int col = 0; col < 3; ++col) {
    wxListItem item;
    item.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_FORMAT | wxLIST_MASK_WIDTH);
    ASSERT_TRUE(list->GetColumn(col, item)) << col;
    EXPECT_EQ(item.GetText(), headers[col]) << col;
    EXPECT_EQ(item.GetAlign(), col == 2 ? wxLIST_FORMAT_RIGHT : wxLIST_FORMAT_LEFT) << col;
    EXPECT_GE(item.GetWidth(), templateWidths[col]) << col;
    total += item.GetWidth();
  }
  EXPECT_LE(total, list->GetClientSize().x) << "the columns fit beside the scroll bar";
  // With 14 pixels taken off, the Name column must still hold eight of the wide letter M, as a
  // name shows at most eight characters.
  EXPECT_GE(list->GetColumnWidth(0) - 14, list->GetTextExtent("MMMMMMMM").x);
}

TEST_F(MainWindowTest, ShowsTheListingOfTheLogic) {
  WindowRun run;
  run.Open(SampleImage());
  WxMainWindow& w = *run.window;
  const FileList& listing = run.dlg.fileList;
  ASSERT_EQ(w.RowCount(), 4);
  ASSERT_EQ(static_cast<int>(listing.rows.size()), 4);
  for (int row = 0; row < 4; ++row) {
    const DirRow& r = listing.rows[static_cast<size_t>(row)];
    EXPECT_EQ(w.RowText(row, 0), r.name) << row;
    EXPECT_EQ(w.RowText(row, 1), r.ext) << row;
    EXPECT_EQ(w.RowText(row, 2), r.sectors) << row;
    EXPECT_EQ(w.RowData(row), r.entryIndex) << row;
    wxListItem item;
    item.SetId(row);
    // GetItem fills in only what the mask asks for; without it the image index would not be
    // fetched.
    item.SetMask(wxLIST_MASK_IMAGE);
    w.List()->GetItem(item);
    EXPECT_EQ(item.GetImage(), r.icon) << row;
  }
  // Fixed names as well, because the loop above would also pass if the window and the listing were
  // wrong in the same way.
  EXPECT_EQ(w.RowText(0, 0), "README");
  EXPECT_EQ(w.RowText(3, 0), "GAMES");
  EXPECT_EQ(w.GetTitle(), "disk.atr");
  EXPECT_EQ(static_cast<wxGenericStaticText*>(w.Control(kCtlStatus))->GetLabelText(),
            listing.statusText);
  EXPECT_TRUE(w.Control(kCmdRename)->IsEnabled());
  EXPECT_TRUE(w.Control(kCtlProtectLamp)->IsShown());

  // Into the subdirectory: the ".." row first, and the path in the caption.
  w.SelectRow(3);
  EXPECT_TRUE(run.dlg.OpenSelectedItem());
  ASSERT_EQ(w.RowCount(), 1);
  EXPECT_EQ(w.RowText(0, 0), "..");
  EXPECT_EQ(w.RowText(0, 2), "008");
  // The ".." row has no directory entry behind it; -1 keeps it apart from real entry indexes,
  // which start at 0.
  EXPECT_EQ(w.RowData(0), -1);
  EXPECT_EQ(w.GetTitle(), "disk.atr | GAMES/");
  EXPECT_EQ(w.SelectedCount(), 0) << "a listing never keeps the selection";
}

TEST_F(MainWindowTest, RowsAndSelectionAsTheCommandsReadThem) {
  WxMainWindow w;
  // The first row is too long on purpose: its name is cut from nine characters to eight and its
  // extension from four to three, while the four-digit sector count stays whole. The last number
  // of a row is what RowData returns.
  w.SetListRows({{"LONGNAMEX", "EXTX", "1000", 5, 7},
                 {"A", "", "005", 0, 9},
                 {"B", "C", "012", 11, 12}});
  EXPECT_EQ(w.RowText(0, 0), "LONGNAME");
  EXPECT_EQ(w.RowText(0, 1), "EXT");
  EXPECT_EQ(w.RowText(0, 2), "1000");
  EXPECT_EQ(w.RowText(1, 1), "");
  EXPECT_EQ(w.RowData(2), 12);
  EXPECT_EQ(w.NextSelected(-1), -1);
  // Selected in reverse, to show that NextSelected goes by row number and not by the order of
  // selecting: -1 starts the search and gives 0, then 0 gives 2, and 2 gives -1 for the end.
  w.SelectRow(2);
  w.SelectRow(0);
  EXPECT_EQ(w.SelectedCount(), 2);
  EXPECT_EQ(w.NextSelected(-1), 0);
  EXPECT_EQ(w.NextSelected(0), 2);
  EXPECT_EQ(w.NextSelected(2), -1);
  // A lone "&" in a wx label marks a shortcut letter, and GetLabelText strips such marks. The text
  // comes back whole only if the window escaped the "&".
  w.SetStatusText("1 files, 3/707 sec (S) & more");
  EXPECT_EQ(static_cast<wxGenericStaticText*>(w.Control(kCtlStatus))->GetLabelText(),
            "1 files, 3/707 sec (S) & more");
}

TEST_F(MainWindowTest, ButtonStatesAndLamp) {
  WxMainWindow w;
  struct Row {
    ButtonStates states;
    bool lampShown;
  } rows[] = {
      {{true, true, true, true, Lamp::kPlain}, true},
      {{false, false, false, false, Lamp::kProtected}, true},
      {{true, false, true, false, Lamp::kHidden}, false},
  };
  for (const Row& r : rows) {
    w.ShowButtonStates(r.states);
    const std::string what = w.DescribeView();
    EXPECT_EQ(w.Control(kCmdRename)->IsEnabled(), r.states.rename) << what;
    EXPECT_EQ(w.Control(kCmdDelete)->IsEnabled(), r.states.del) << what;
    EXPECT_EQ(w.Control(kCmdMakeDir)->IsEnabled(), r.states.mkdir) << what;
    EXPECT_EQ(w.Control(kCmdImport)->IsEnabled(), r.states.import) << what;
    // ButtonStates has no value for Export, so it has to stay enabled even in the row that turns
    // the other four off.
    EXPECT_TRUE(w.Control(kCmdExport)->IsEnabled()) << what;
    EXPECT_EQ(w.Control(kCtlProtectLamp)->IsShown(), r.lampShown) << what;
    if (r.lampShown) {
      auto* lamp = static_cast<wxGenericStaticBitmap*>(w.Control(kCtlProtectLamp));
      const wxImage shown = lamp->GetBitmap().ConvertToImage();
      const wxImage wanted = ProtectLampPicture(r.states.lamp).ConvertToImage();
      // Compares the pixels themselves: 7 by 7 at three bytes each is 147 bytes. The length is
      // passed explicitly, since a zero colour byte would end a C string early.
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(shown.GetData()), 7 * 7 * 3),
                std::string(reinterpret_cast<const char*>(wanted.GetData()), 7 * 7 * 3))
          << what;
    }
  }
}

TEST_F(MainWindowTest, KeysStillWorkWhenTheFocusedButtonIsDisabled) {
  WindowRun run;
  run.Open(SampleImage());
  WxMainWindow& w = *run.window;
  Script script;
  script.WaitForFocus(w.Control(kCmdAbout))
      .Then("focus on Del", [&] { return w.Control(kCmdDelete)->SetFocus(), true; })
      .WaitForFocus(w.Control(kCmdDelete))
      .Then("a mount disables Del", [&] {
        // Disables the very button that holds the focus. Keys would then have no control to go to,
        // so the next step waits for the list to take the focus before Escape is sent.
        return w.ShowButtonStates({false, false, false, false, Lamp::kProtected}), true;
      })
      .WaitForFocus(w.List())
      .Key(WXK_ESCAPE);
  script.Start();
  EXPECT_EQ(w.RunModal(), 0);
  EXPECT_TRUE(script.Finished());
}

TEST_F(MainWindowTest, KeysReachTheirCommands) {
  WindowRun run;
  run.Open(SampleImage());
  WxMainWindow& w = *run.window;
  // Counted before the script starts, so that F5 can be recognised by exactly one more listing.
  const int listings = w.ListingCount();
  // The No is queued only after the VTOC box has been seen. Queued earlier, it could be used up by
  // that box, and the delete question would get another answer.
  Script script;
  script.WaitForFocus(w.Control(kCmdAbout))
      .Key(WXK_F5)
      .WaitUntil("F5 lists again", [&] { return w.ListingCount() == listings + 1; })
      .Key('A', wxMOD_CONTROL)
      .WaitUntil("Ctrl+A selects every row", [&] { return w.SelectedCount() == 4; })
      .Key('X', wxMOD_CONTROL | wxMOD_SHIFT)
      .WaitUntil("Ctrl+Shift+X shows the VTOC", [&] { return run.HasBox("VTOC"); })
      .Then("answer No to the delete question", [&] { return run.ui.Then(Answer::kNo), true; })
      .Key(WXK_DELETE)
      .WaitUntil("Delete asks", [&] { return run.HasBox("Delete"); })
      .Key(WXK_INSERT)
      .WaitUntil("Insert opens the import dialog", [&] { return !run.ui.openDialogs.empty(); })
      .Key(WXK_ESCAPE);
  script.Start();
  EXPECT_EQ(w.RunModal(), 0);
  EXPECT_TRUE(script.Finished());
  EXPECT_EQ(run.ui.openDialogs, std::vector<std::string>{"Import file(s) to Atari disk"});
  // Box 0 is the VTOC and box 1 the delete question, in the order of the keys. The count of 4
  // comes from Ctrl+A, which takes in the subdirectory too.
  EXPECT_EQ(run.ui.boxes.at(1).text, "Delete all selected 4 files?");
  EXPECT_EQ(w.RowCount(), 4) << "No deleted nothing";
  EXPECT_EQ(run.dlg.Dos2Disk().vs.imageFile, nullptr) << "Escape ran the shutdown steps";
}

// The names of the rows from the top, as the window shows them.
std::vector<std::string> RowNames(WxMainWindow& w) {
  std::vector<std::string> names;
  for (int row = 0; row < w.RowCount(); ++row) names.push_back(w.RowText(row, 0));
  return names;
}

// A step that is done once `time` has passed since it was first polled.
guitest::Script::Step Pause(std::chrono::milliseconds time) {
  // The clock starts at the first poll, not when the step is queued, or the pause could be over
  // before its turn came. A default time_point stands for "not started", and `mutable` lets the
  // closure keep its own end time between polls.
  return [time, until = std::chrono::steady_clock::time_point()]() mutable {
    const auto now = std::chrono::steady_clock::now();
    if (until == std::chrono::steady_clock::time_point()) until = now + time;
    return now >= until;
  };
}

// A click on the header of `column`, at its left end.
guitest::Script::Step ClickHeader(WxMainWindow& w, int column) {
  return [&w, column] {
    wxListCtrl* list = w.List();
    // Starts 12 pixels in and adds the widths of the columns to the left: with widths of 88 and
    // 42, column 2 would be clicked at 12 + 88 + 42 = 142.
    int x = 12;
    for (int c = 0; c < column; ++c) x += list->GetColumnWidth(c);
    wxUIActionSimulator sim;
    sim.MouseMove(list->GetScreenPosition() + wxPoint(x, 8));
    sim.MouseClick();
    return true;
  };
}

TEST_F(MainWindowTest, F2BackspaceAltUpHeaderClicksAndCtrlO) {
  WindowRun run;
  run.Open(SampleImage());
  WxMainWindow& w = *run.window;
  const std::string other = run.dir.File("other.atr");
  test::WriteHostFile(other, ImageWith([](MountedDisk& d) { d.PutFile(0, "OTHER   DAT", {4}); }));
  // Can be queued this early because no step before Ctrl+O opens a file dialog, as the single
  // entry in `openDialogs` confirms at the end.
  run.ui.openAnswers.push_back({other});
  // The order before any header click. Both ways back to the root are recognised by it, so they
  // have to come before the sorting steps.
  const std::vector<std::string> diskOrder = {"README", "GAME", "NOTES", "GAMES"};
  Script script;
  script.WaitForFocus(w.Control(kCmdAbout))
      .Then("select GAME", [&] { return w.SelectRow(1), true; })
      .Key(WXK_F2)
      .WaitUntil("F2 opens the rename dialog", [&] { return !run.ui.nameDialogs.empty(); })
      .Then("enter GAMES", [&] { return w.SelectRow(3), run.dlg.OpenSelectedItem(); })
      .Key(WXK_BACK)
      .WaitUntil("Backspace goes to the root", [&] { return RowNames(w) == diskOrder; })
      .Then("enter GAMES again", [&] { return w.SelectRow(3), run.dlg.OpenSelectedItem(); })
      .Key(WXK_UP, wxMOD_ALT)
      .WaitUntil("Alt+Up goes to the root", [&] { return RowNames(w) == diskOrder; })
      .Then("click Name", ClickHeader(w, 0))
      .WaitUntil("sorted by name", [&] {
        // GAME comes before GAMES because a name that is the start of another sorts first.
        return RowNames(w) == std::vector<std::string>{"GAME", "GAMES", "NOTES", "README"};
      })
      .Then("past the double-click time", Pause(std::chrono::milliseconds(600)))
      .Then("click Name again", ClickHeader(w, 0))
      .WaitUntil("reversed", [&] {
        return RowNames(w) == std::vector<std::string>{"README", "NOTES", "GAMES", "GAME"};
      })
      .Then("past the double-click time", Pause(std::chrono::milliseconds(600)))
      .Then("click Ext", ClickHeader(w, 1))
      .WaitUntil("sorted by extension", [&] {
        // GAMES has no extension and an empty one sorts first; then come DOC, TXT and XEX.
        return RowNames(w) == std::vector<std::string>{"GAMES", "NOTES", "README", "GAME"};
      })
      .Key('O', wxMOD_CONTROL)
      .WaitUntil("Ctrl+O opens the chosen image", [&] { return w.GetTitle() == "other.atr"; })
      .Key(WXK_ESCAPE);
  script.Start();
  EXPECT_EQ(w.RunModal(), 0);
  EXPECT_TRUE(script.Finished());
  ASSERT_EQ(run.ui.nameDialogs.size(), 1u);
  EXPECT_EQ(run.ui.nameDialogs[0].nameText, "GAME");
  EXPECT_EQ(run.ui.openDialogs, std::vector<std::string>{"Open Atari disk image"});
  EXPECT_EQ(RowNames(w), std::vector<std::string>{"OTHER"});
}

TEST_F(MainWindowTest, EnterOnTheListOpensTheRowAndEscapeRemovesTheTempFile) {
  WindowRun run;
  run.Open(SampleImage());
  WxMainWindow& w = *run.window;
  Script script;
  script.WaitForFocus(w.Control(kCmdAbout))
      .Key(WXK_TAB)
      .WaitForFocus(w.List())
      .Then("select README", [&] { return w.SelectRow(0), true; })
      .Key(WXK_RETURN)
      .WaitUntil("the file action ran", [&] { return !run.ui.shellCalls.empty(); })
      .Then("the temporary copy exists", [&] { return ::access(run.dlg.lastTempFile.c_str(), F_OK) == 0; })
      .Key(WXK_ESCAPE);
  script.Start();
  EXPECT_EQ(w.RunModal(), 0);
  ASSERT_EQ(run.ui.shellCalls.size(), 1u);
  const std::string temp = run.ui.shellCalls[0].path;
  // The copy keeps the Atari name, README.TXT, and has a further ".txt" at its end.
  EXPECT_NE(temp.find("VELTOR_TEMPFILE_README.TXT.txt"), std::string::npos) << temp;
  // `access` returns 0 for a file that exists. The script saw the copy before sending Escape, so a
  // non-zero result here means that it was removed and not that it was never made.
  EXPECT_NE(::access(temp.c_str(), F_OK), 0) << "removed at the end of the run";
  // About is the window's default button, so an Enter that the list let through would press it.
  EXPECT_EQ(run.HasBox("About"), false);
}

TEST_F(MainWindowTest, EnterWithTwoRowsSelectedDoesNothing) {
  WindowRun run;
  run.Open(SampleImage());
  WxMainWindow& w = *run.window;
  // A key that does nothing leaves nothing to wait for. The "a moment" step therefore lets eleven
  // polls pass, about 220 ms, so that an unwanted effect can show before Escape.
  Script script;
  script.WaitForFocus(w.Control(kCmdAbout))
      .Key(WXK_TAB)
      .WaitForFocus(w.List())
      .Then("select two", [&] { return w.SelectRow(0), w.SelectRow(1), true; })
      .Key(WXK_RETURN)
      .Then("a moment", [n = 0]() mutable { return ++n > 10; })
      .Key(WXK_ESCAPE);
  script.Start();
  EXPECT_EQ(w.RunModal(), 0);
  EXPECT_TRUE(run.ui.shellCalls.empty());
  EXPECT_TRUE(run.ui.boxes.empty());
  EXPECT_TRUE(run.ui.aboutDialogs.empty()) << "Enter on the list never presses the default button";
}

TEST_F(MainWindowTest, ClicksOnLampStatusAndDoubleClickOnARow) {
  WindowRun run;
  run.Open(SampleImage());
  WxMainWindow& w = *run.window;
  run.ui.Then(Answer::kCancel);  // "Turn on ATR header readonly bit?"
  Script script;
  script.WaitForFocus(w.Control(kCmdAbout))
      .Click(w.Control(kCtlProtectLamp))
      .WaitUntil("the lamp asks", [&] { return run.HasBox("Readonly switch"); })
      .Click(w.Control(kCtlStatus))
      .WaitUntil("the caption shows the whole path", [&] { return w.GetTitle() == run.imagePath; })
      .Then("double-click GAMES", [&] {
        wxRect r;
        w.List()->GetItemRect(3, r);
        // GetItemRect gives client coordinates, while the simulator moves the pointer in screen
        // coordinates. The point is 20 pixels into the row and halfway down it.
        const wxPoint p = w.List()->ClientToScreen(wxPoint(r.x + 20, r.y + r.height / 2));
        wxUIActionSimulator sim;
        sim.MouseMove(p);
        sim.MouseDblClick();
        return true;
      })
      .WaitUntil("entered GAMES", [&] { return w.RowCount() == 1 && w.RowText(0, 0) == ".."; })
      .Key(WXK_ESCAPE);
  script.Start();
  EXPECT_EQ(w.RunModal(), 0);
  EXPECT_EQ(run.ui.boxes.at(0).text, "Turn on ATR header readonly bit?");
  // The click on the status text switched the caption to the whole path, and entering GAMES must
  // keep that form and not fall back to "disk.atr | GAMES/".
  EXPECT_EQ(w.GetTitle(), run.imagePath + " | GAMES/");
}

TEST_F(MainWindowTest, AGrownWindowGivesTheRoomToTheListAndKeepsTheBottomRow) {
  WindowRun run;
  run.Open(SampleImage());
  WxMainWindow& w = *run.window;
  const wxSize base = w.GetClientSize();
  struct Before {
    int id;
    wxRect rect;
  };
  std::vector<Before> before;
  for (int id : {kCmdList, kCmdAbout, kCmdRename, kCmdExport, kCtlStatus, kCtlGreenLamp,
                 kCtlProtectLamp}) {
    before.push_back({id, w.Control(id)->GetRect()});
  }
  const int nameWidth = w.List()->GetColumnWidth(0);
  w.Show();
  const wxSize grow(180, 240);
  w.SetClientSize(base + grow);
  // The new size and the layout that follows from it arrive as events, so they have to be
  // processed before any place is read back.
  guitest::Pump(std::chrono::milliseconds(200));
  ASSERT_EQ(w.GetClientSize(), base + grow);
  for (const Before& b : before) {
    const wxRect now = w.Control(b.id)->GetRect();
    // The list takes all of the growth, 180 across and 240 down. The other controls move down by
    // 240 at their old size, except the status text, which also becomes 180 wider.
    wxRect expected = b.rect;
    if (b.id == kCmdList) {
      expected.SetSize(b.rect.GetSize() + grow);
    } else {
      expected.y += grow.y;
      if (b.id == kCtlStatus) expected.width += grow.x;
    }
    EXPECT_EQ(now, expected) << b.id;
  }
  // The Name column alone takes up the extra width, so the list has no empty strip to the right of
  // its columns.
  EXPECT_EQ(w.List()->GetColumnWidth(0), nameWidth + grow.x);
  // Optional: takes a picture of the whole screen when the variable names a folder. Once it is
  // set, a failing `import` command fails the test.
  if (const char* shots = std::getenv("VELTOR_SHOT_DIR")) {
    const std::string c = std::string("import -window root '") + shots + "/grown-window.png'";
    EXPECT_EQ(std::system(c.c_str()), 0);
  }
  // Back to the template size, and no smaller.
  w.SetClientSize(base - wxSize(40, 40));
  guitest::Pump(std::chrono::milliseconds(200));
  EXPECT_EQ(w.GetClientSize(), base);
  for (const Before& b : before) EXPECT_EQ(w.Control(b.id)->GetRect(), b.rect) << b.id;
  w.Hide();
}

TEST_F(MainWindowTest, ADropWhileACommandRunsIsRefused) {
  WindowRun run;
  run.Open(SampleImage());
  WxMainWindow& w = *run.window;
  const std::string chosen = run.HostFile("chosen.txt", "one");
  const std::string dropped = run.HostFile("dropped.txt", "two");
  EXPECT_TRUE(w.AcceptsDrops());
  // The import's dialog has been answered and its file is being read: a
  // command of ours is running.
  bool acceptedDuring = true;
  // The hook sees host files as the platform opens them, which puts the drop in the middle of the
  // running import. It hands the file on unchanged.
  run.ui.wrapFile = [&](std::unique_ptr<RawFile> file, const std::string& path, OpenMode) {
    if (path == chosen) {
      acceptedDuring = w.AcceptsDrops();
      w.QueueDrop({dropped});
    }
    return file;
  };
  run.ui.openAnswers.push_back({chosen});
  w.RunCommandId(kCmdImport);
  // Gives a drop that was queued by mistake the chance to run, so that the row count below would
  // show it.
  guitest::Pump();
  // The flag started as true, so this also fails if the import never opened the chosen file.
  EXPECT_FALSE(acceptedDuring);
  // The four rows of the sample plus the chosen file; a sixth row would be the refused drop.
  ASSERT_EQ(w.RowCount(), 5);
  EXPECT_EQ(w.RowText(4, 0), "CHOSEN");
  EXPECT_TRUE(w.AcceptsDrops()) << "the next drop is taken again";
}

TEST_F(MainWindowTest, DroppedFilesAreImportedOnceTheDropIsDone) {
  WindowRun run;
  run.Open(SampleImage());
  WxMainWindow& w = *run.window;
  const std::string a = run.HostFile("first.txt", "one");
  const std::string b = run.HostFile("second.bas", "two");
  w.QueueDrop({a, b});
  EXPECT_EQ(w.RowCount(), 4) << "nothing happens inside the drop itself";
  // QueueDrop has only left the work for the event loop, and this runs it.
  guitest::Pump();
  // Four rows plus the two dropped files, which follow in the order they were given.
  ASSERT_EQ(w.RowCount(), 6);
  EXPECT_EQ(w.RowText(4, 0), "FIRST");
  EXPECT_EQ(w.RowText(5, 0), "SECOND");
  EXPECT_EQ(w.RowText(5, 1), "BAS");
}

}  // namespace
}  // namespace veltor
