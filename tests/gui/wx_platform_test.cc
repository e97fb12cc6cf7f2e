/*
 * Tests the wxWidgets side of the platform layer: message boxes, file dialogs, dragged file lists
 * and the progress window. Message boxes are tested twice, once with a modal hook that answers
 * unseen and once on the screen, with screenshots and real keys. For dialogs on the screen a
 * Script is started first and then the blocking call is made, so that the script runs inside the
 * modal loop and ends it. File names are treated as plain host bytes, which need not be valid
 * UTF-8.
 */
#include "ui/wx/wx_platform.h"

#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/dataobj.h>
#include <wx/filedlg.h>
#include <wx/generic/msgdlgg.h>
#include <wx/progdlg.h>
#include <wx/uiaction.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>

#include "tests/gui/gui_test_support.h"
#include "ui/wx/wx_text.h"
#include "tests/support/fixture_builder.h"
#include "tests/support/temp_dir.h"

namespace veltor {
namespace {

using guitest::Script;

class WxPlatformTest : public guitest::WxTest {};

// Answers every box with a fixed id, unseen, and remembers what it showed.
class BoxAnswerer : public wxModalDialogHook {
 public:
  // The hook is active for exactly the lifetime of the object, so its scope decides which boxes
  // are answered.
  explicit BoxAnswerer(int id) : id_(id) { Register(); }
  ~BoxAnswerer() override { Unregister(); }
  // wxWidgets calls this before a modal dialog is shown. Returning anything but wxID_NONE keeps
  // the dialog off the screen and becomes the result of ShowModal. A dialog that is not a message
  // box gets the same answer but leaves the remembered fields as they were.
  int Enter(wxDialog* dialog) override {
    auto* box = dynamic_cast<wxMessageDialogBase*>(dialog);
    if (box) {
      text = box->GetMessage();
      caption = box->GetTitle();
      style = box->GetMessageDialogStyle();
      parent = box->GetParent();
      escapeId = dialog->GetEscapeId();
    }
    return id_;
  }
  void Exit(wxDialog*) override {}

  wxString text, caption;
  long style = 0;
  wxWindow* parent = nullptr;
  int escapeId = wxID_ANY;

 private:
  int id_;
};

// The same wx answer can mean different things: wxID_CANCEL is kCancel where the box has a Cancel
// button but kClosed for a plain Yes/No box. The default-No variant has the same button flags as
// Yes/No and differs only in wxNO_DEFAULT.
TEST_F(WxPlatformTest, BoxesCarryTextCaptionIconAndButtonsAndMapTheAnswer) {
  struct Row {
    Icon icon;
    Buttons buttons;
    int wxAnswer;
    long iconFlag;
    long buttonFlags;
    Answer expected;
  } rows[] = {
      {Icon::kError, Buttons::kOk, wxID_OK, wxICON_ERROR, wxOK, Answer::kOk},
      {Icon::kWarning, Buttons::kYesNo, wxID_YES, wxICON_WARNING, wxYES_NO, Answer::kYes},
      {Icon::kQuestion, Buttons::kYesNo, wxID_NO, wxICON_QUESTION, wxYES_NO, Answer::kNo},
      {Icon::kQuestion, Buttons::kYesNo, wxID_CANCEL, wxICON_QUESTION, wxYES_NO, Answer::kClosed},
      {Icon::kQuestion, Buttons::kYesNoDefaultNo, wxID_YES, wxICON_QUESTION, wxYES_NO,
       Answer::kYes},
      {Icon::kQuestion, Buttons::kYesNoDefaultNo, wxID_NO, wxICON_QUESTION, wxYES_NO,
       Answer::kNo},
      {Icon::kQuestion, Buttons::kYesNoCancel, wxID_CANCEL, wxICON_QUESTION,
       wxYES_NO | wxCANCEL, Answer::kCancel},
      {Icon::kQuestion, Buttons::kOkCancel, wxID_CANCEL, wxICON_QUESTION, wxOK | wxCANCEL,
       Answer::kCancel},
      {Icon::kInformation, Buttons::kOkCancel, wxID_OK, wxICON_INFORMATION, wxOK | wxCANCEL,
       Answer::kOk},
      {Icon::kNone, Buttons::kOk, wxID_OK, 0, wxOK, Answer::kOk},
  };
  const char* args[] = {"veltor"};
  WxPlatform platform(1, args);
  wxDialog owner(nullptr, wxID_ANY, "owner");
  owner.Show();
  platform.SetOwner(&owner);
  for (const Row& r : rows) {
    // Made anew for each row, so that nothing remembered from the previous box can satisfy the
    // checks and the old hook is gone before the next one registers.
    BoxAnswerer answerer(r.wxAnswer);
    const std::string what = std::string(IconName(r.icon)) + "/" + ButtonsName(r.buttons);
    EXPECT_EQ(platform.ShowMessage("Delete file 'A.B' ?\n(solid delete)", "Delete", r.icon,
                                   r.buttons),
              r.expected)
        << what;
    EXPECT_EQ(answerer.text, "Delete file 'A.B' ?\n(solid delete)") << what;
    EXPECT_EQ(answerer.caption, "Delete") << what;
    // The style packs icon, buttons and default into one number, so each check masks out its own
    // bits.
    EXPECT_EQ(answerer.style & wxICON_MASK, r.iconFlag) << what;
    EXPECT_EQ(answerer.style & (wxOK | wxYES_NO | wxCANCEL), r.buttonFlags) << what;
    EXPECT_EQ((answerer.style & wxNO_DEFAULT) != 0, r.buttons == Buttons::kYesNoDefaultNo)
        << what;
    EXPECT_EQ(answerer.parent, &owner) << what;
    // Escape and the close button press the button that changes nothing.
    EXPECT_EQ(answerer.escapeId,
              r.buttons == Buttons::kOk                                          ? wxID_OK
              : r.buttons == Buttons::kYesNo || r.buttons == Buttons::kYesNoDefaultNo ? wxID_NO
                                                                                 : wxID_CANCEL)
        << what;
  }
}

TEST_F(WxPlatformTest, HostBytesReachTheBoxIntact) {
  const char* args[] = {"veltor"};
  WxPlatform platform(1, args);
  BoxAnswerer answerer(wxID_OK);
  platform.ShowMessage("Error while import file '/tmp/caf\xc3\xa9.txt'. Continue?", "Error",
                       Icon::kWarning, Buttons::kOk);
  EXPECT_EQ(answerer.text, wxString::FromUTF8("Error while import file '/tmp/caf\xc3\xa9.txt'. Continue?"));
  // Not UTF-8: shown as Latin-1 rather than dropped.
  platform.ShowMessage("'\xe9t\xe9'", "Error", Icon::kWarning, Buttons::kOk);
  // Five characters: two quotes, the t and two accented letters of one byte each. A failed UTF-8
  // conversion would give an empty text instead.
  EXPECT_EQ(answerer.text.length(), 5u);
}

// The box of ours that is on the screen now, if any.
wxDialog* ShownBox() {
  // Returns null as long as no box is visible, which lets a script poll it. A hidden box may still
  // be in the window list, so being listed is not enough.
  for (wxWindow* w : wxTopLevelWindows) {
    if (dynamic_cast<wxMessageDialogBase*>(w) && w->IsShownOnScreen()) {
      return static_cast<wxDialog*>(w);
    }
  }
  return nullptr;
}

// What the X server shows of `window`: a screenshot of the whole screen,
// taken by ImageMagick's `import` as a user would, cut to the window.
wxImage Screenshot(wxWindow* window, const std::string& file) {
  // The quotes keep file names with spaces or commas in one piece for the shell. A failed command
  // or an unreadable file yields an invalid image, so callers test IsOk first.
  const std::string command = "import -window root '" + file + "'";
  if (std::system(command.c_str()) != 0) return wxImage();
  wxImage screen(wxString::FromUTF8(file), wxBITMAP_TYPE_PNG);
  if (!screen.IsOk()) return screen;
  // GetSubImage needs a rectangle inside the image, so the part of the window beyond the screen
  // edge is cut off first.
  const wxImage shot = screen.GetSubImage(
      window->GetScreenRect().Intersect(wxRect(0, 0, screen.GetWidth(), screen.GetHeight())));
  // Replaces the picture of the whole screen, so the file that stays shows just the window.
  shot.SaveFile(wxString::FromUTF8(file), wxBITMAP_TYPE_PNG);
  return shot;
}

// Pixels of a strong hue: the stop-sign red of an error icon, the blue of a
// question mark. Texts, buttons and frames are grey.
struct HueCount {
  int red = 0;
  int blue = 0;
};
HueCount CountHues(const wxImage& image) {
  HueCount n;
  const unsigned char* p = image.GetData();
  for (int i = 0; i < image.GetWidth() * image.GetHeight(); ++i, p += 3) {
    // Each test wants one strong channel and weak others: (204, 0, 0) counts as red, while grey
    // (200, 200, 200) fails because its green is not below 110. Blue must also exceed green by
    // more than 40, which leaves out cyan tones.
    if (p[0] > 150 && p[1] < 110 && p[2] < 110) ++n.red;
    if (p[2] > 150 && p[0] < 120 && p[2] > p[1] + 40) ++n.blue;
  }
  return n;
}

TEST_F(WxPlatformTest, BoxesDrawTheirIconAndKeepDefaultButtonAndKeys) {
  struct Row {
    const char* what;
    Icon icon;
    Buttons buttons;
    int key;
    Answer expected;
    bool red, blue;
  } rows[] = {
      {"error", Icon::kError, Buttons::kOk, WXK_RETURN, Answer::kOk, true, false},
      {"question", Icon::kQuestion, Buttons::kYesNo, WXK_RETURN, Answer::kYes, false, true},
      {"question, No the default", Icon::kQuestion, Buttons::kYesNoDefaultNo, WXK_RETURN,
       Answer::kNo, false, true},
      {"question with cancel", Icon::kQuestion, Buttons::kYesNoCancel, WXK_ESCAPE,
       Answer::kCancel, false, true},
      {"question, Escape", Icon::kQuestion, Buttons::kYesNo, WXK_ESCAPE, Answer::kNo, false,
       true},
      {"OK-Cancel, Escape", Icon::kQuestion, Buttons::kOkCancel, WXK_ESCAPE, Answer::kCancel,
       false, true},
      {"No the default, Escape", Icon::kQuestion, Buttons::kYesNoDefaultNo, WXK_ESCAPE,
       Answer::kNo, false, true},
      {"no icon", Icon::kNone, Buttons::kOk, WXK_ESCAPE, Answer::kOk, false, false},
  };
  const char* args[] = {"veltor"};
  WxPlatform platform(1, args);
  wxDialog owner(nullptr, wxID_ANY, "owner", wxPoint(0, 0), wxSize(400, 300));
  owner.Show();
  platform.SetOwner(&owner);
  // VELTOR_SHOT_DIR keeps the screenshots, to look at.
  test::TempDir temp;
  const char* keep = std::getenv("VELTOR_SHOT_DIR");
  const std::string shots = keep ? keep : temp.path();
  // Screenshots can be loaded and saved only with a PNG handler. wxImage takes ownership of it,
  // and the lookup avoids adding a second one.
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  for (const Row& r : rows) {
    HueCount hues;
    Script script;
    // Set by the first step and used by the later ones, so that step must stay first. The steps
    // hold these locals by reference, which works because ShowMessage returns before the loop body
    // ends.
    wxDialog* box = nullptr;
    script.WaitUntil("box shown", [&] { return (box = ShownBox()) != nullptr; })
        .Then("painted", [&, since = std::chrono::steady_clock::time_point()]() mutable {
          // The modal loop itself must run for the box to be painted.
          const auto now = std::chrono::steady_clock::now();
          // A step is tried again until it returns true. The first try finds the zero time, stores
          // the current one and returns false; later tries compare against it until more than 300
          // ms have passed.
          if (since == std::chrono::steady_clock::time_point()) since = now;
          return now - since > std::chrono::milliseconds(300);
        })
        .Then("screenshot", [&] {
          const wxImage shot = Screenshot(box, shots + "/box-" + r.what + ".png");
          EXPECT_TRUE(shot.IsOk()) << r.what;
          if (shot.IsOk()) hues = CountHues(shot);
          return true;
        })
        .Then("pointer into the box", [&] {
          // Without a window manager the keys go to the window under the pointer.
          const wxRect place = box->GetScreenRect();
          // Four pixels in from the corner is inside the box but away from its buttons.
          wxUIActionSimulator().MouseMove(place.x + 4, place.y + 4);
          return true;
        })
        .WaitUntil("focus in the box", [&] {
          // The key may go out only once the focused control belongs to the box, or it could reach
          // the owner.
          wxWindow* focus = wxWindow::FindFocus();
          return focus && wxGetTopLevelParent(focus) == box;
        })
        .Key(r.key);
    script.Start();
    const Answer answer = platform.ShowMessage("Delete file 'A.B' ?", "Delete", r.icon, r.buttons);
    EXPECT_TRUE(script.Finished()) << r.what;
    EXPECT_EQ(answer, r.expected) << r.what;
    // Compared in both directions: an expected icon needs more than 40 pixels of its hue, and a
    // hue that is not expected must stay at 40 or fewer. The box without an icon may have neither.
    EXPECT_EQ(hues.red > 40, r.red) << r.what << ": " << hues.red << " red pixels";
    EXPECT_EQ(hues.blue > 40, r.blue) << r.what << ": " << hues.blue << " blue pixels";
  }
  // Each box stayed open for 300 ms or more: time at boxes, not work.
  EXPECT_GE(platform.TimeAtBoxes(), std::chrono::milliseconds(300) * std::size(rows));
}

// The GTK chooser driven as a user would: folder, file, then "Open"/"Save".
template <typename F>
F Gtk(const char* name) {
  // F must match the C signature exactly, because the cast checks nothing.
  return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}
// The file dialog open now: the owner of boxes while it is open (GTK's
// file dialog is not among wx's top-level windows).
wxWindow* ShownFileDialog(const WxPlatform& platform) {
  // Yields null when the current owner is not a wxFileDialog, so it can be polled until the dialog
  // opens.
  return dynamic_cast<wxFileDialog*>(platform.Owner());
}
void ChooseInFileDialog(Script& script, const WxPlatform& platform, const std::string& folder, const std::string& file,
                        const std::string& newName) {
  // Looks the handle up anew at each use, since no dialog exists yet when the script is built. The
  // steps run after this function has returned, so they copy the strings; the platform is held by
  // reference and must outlive the script.
  auto handle = [&platform] { return ShownFileDialog(platform)->GetHandle(); };
  script.WaitUntil("file dialog", [&platform] { return ShownFileDialog(platform) != nullptr; })
      .Then("choose", [=] {
        Gtk<int (*)(void*, const char*)>("gtk_file_chooser_set_current_folder")(handle(),
                                                                              folder.c_str());
        // An empty file means the save case: the name is typed in instead of an existing file
        // being selected.
        if (!file.empty()) {
          Gtk<int (*)(void*, const char*)>("gtk_file_chooser_select_filename")(handle(),
                                                                             file.c_str());
        } else {
          Gtk<void (*)(void*, const char*)>("gtk_file_chooser_set_current_name")(
              handle(), newName.c_str());
        }
        return true;
      })
      .WaitUntil("chosen", [=] {
        // GTK returns a newly allocated string, or null while nothing is chosen, and g_free
        // accepts both. The selection takes effect with a delay, so accepting waits for the name;
        // in the save case any name will do.
        char* now = Gtk<char* (*)(void*)>("gtk_file_chooser_get_filename")(handle());
        const bool ready = now && (file.empty() || file == now);
        Gtk<void (*)(void*)>("g_free")(now);
        return ready;
      })
      .Then("accept", [=] {
        constexpr int kGtkResponseAccept = -3;
        Gtk<void (*)(void*, int)>("gtk_dialog_response")(handle(), kGtkResponseAccept);
        return true;
      });
}

// A lone 0xE9 is not valid UTF-8, so a careless conversion on the way through GTK or wxString
// would change or lose the name. Opening is tested with such a file name, saving with such a
// folder and a plain name, and the results must match byte for byte.
TEST_F(WxPlatformTest, FileDialogsGiveHostNamesByteForByte) {
  test::TempDir dir;
  // Latin-1 names: not UTF-8, whatever the locale.
  const std::string file = dir.File("caf\xe9.txt");
  const std::string folder = dir.File("d\xe9p\xf4t");
  test::WriteHostFile(file, {1, 2, 3});
  // The save half needs this folder, so the test stops here if it cannot be made.
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  const char* args[] = {"veltor"};
  WxPlatform platform(1, args);
  wxDialog owner(nullptr, wxID_ANY, "owner", wxPoint(0, 0), wxSize(400, 300));
  owner.Show();
  platform.SetOwner(&owner);
  {
    Script script;
    ChooseInFileDialog(script, platform, dir.path(), file, "");
    script.Start();
    EXPECT_EQ(platform.ShowOpenFilesDialog(""), std::vector<std::string>{file});
    EXPECT_TRUE(script.Finished());
  }
  {
    Script script;
    ChooseInFileDialog(script, platform, folder, "", "OUT.TXT");
    script.Start();
    EXPECT_EQ(platform.ShowSaveFileDialog("OUT.TXT"), std::optional<std::string>(folder + "/OUT.TXT"));
    EXPECT_TRUE(script.Finished());
  }
}

TEST_F(WxPlatformTest, DroppedAndDraggedFileListsKeepHostBytes) {
  // What a file manager offers for /tmp/caf\xe9.txt and what a drop of it
  // gives the import; and what a drag out of ours offers for that name.
  const std::string path = "/tmp/caf\xe9 \xff.txt";
  // An array rather than a pointer, so that sizeof gives the length of the text; the 1 taken off
  // below is the terminating zero.
  const char uriList[] = "file:///tmp/caf%E9%20%FF.txt\r\n";
  wxFileDataObject dropped;
  ASSERT_TRUE(dropped.SetData(wxDataFormat("text/uri-list"), sizeof uriList - 1, uriList));
  ASSERT_EQ(dropped.GetFilenames().size(), 1u);
  // Decoding turns %E9, %20 and %FF into the bytes 0xE9, space and 0xFF, and PathFromWx must give
  // these back unchanged.
  EXPECT_EQ(PathFromWx(dropped.GetFilenames()[0]), path);

  HostFileList offered({path, "/tmp/plain.txt"});
  const wxDataFormat format("text/uri-list");
  // The size is asked for first because GetDataHere writes into a buffer that the caller provides.
  std::string data(offered.GetDataSize(format), '\0');
  ASSERT_TRUE(offered.GetDataHere(format, data.data()));
  // The bytes 0xE9 and 0xFF and the space are escaped while plain letters and slashes stay, and
  // each name ends with CR LF, the last one included.
  EXPECT_EQ(data, "file:///tmp/caf%E9%20%FF.txt\r\nfile:///tmp/plain.txt\r\n");
}

TEST_F(WxPlatformTest, ProgressAppearsOnlyForLongBatches) {
  auto progressDialogs = [] {
    int n = 0;
    for (wxWindow* w : wxTopLevelWindows) {
      if (dynamic_cast<wxGenericProgressDialog*>(w) && w->IsShown()) ++n;
    }
    return n;
  };
  {
    // The delay of a minute is far longer than the eleven updates take, so even reaching 10 of 10
    // must not open a window.
    WxProgress quick(nullptr, "Import", std::chrono::milliseconds(60000));
    for (int i = 0; i <= 10; ++i) quick.Update(i, 10, "FILE" + std::to_string(i));
    EXPECT_FALSE(quick.Shown());
    EXPECT_EQ(progressDialogs(), 0);
  }
  {
    // With no delay the first update already shows the window. The count after the block proves
    // that it goes away with the object.
    WxProgress slow(nullptr, "Import", std::chrono::milliseconds(0));
    slow.Update(1, 3, "SECOND.TXT");
    EXPECT_TRUE(slow.Shown());
    EXPECT_EQ(progressDialogs(), 1);
    slow.Update(3, 3, "LAST.TXT");
  }
  EXPECT_EQ(progressDialogs(), 0);
}

}  // namespace
}  // namespace veltor
