#include "ui/wx/wx_platform.h"

#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>

#include "tests/gui/gui_test_support.h"

namespace veltor {
namespace {

class WxPlatformTest : public guitest::WxTest {};

// Answers every box with a fixed id, unseen, and remembers what it showed.
class BoxAnswerer : public wxModalDialogHook {
 public:
  explicit BoxAnswerer(int id) : id_(id) { Register(); }
  ~BoxAnswerer() override { Unregister(); }
  int Enter(wxDialog* dialog) override {
    auto* box = dynamic_cast<wxMessageDialog*>(dialog);
    if (box) {
      text = box->GetMessage();
      caption = box->GetTitle();
      style = box->GetMessageDialogStyle();
      parent = box->GetParent();
    }
    return id_;
  }
  void Exit(wxDialog*) override {}

  wxString text, caption;
  long style = 0;
  wxWindow* parent = nullptr;

 private:
  int id_;
};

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
      {Icon::kQuestion, Buttons::kYesNoCancel, wxID_CANCEL, wxICON_QUESTION,
       wxYES_NO | wxCANCEL, Answer::kCancel},
      {Icon::kQuestion, Buttons::kOkCancel, wxID_CANCEL, wxICON_QUESTION, wxOK | wxCANCEL,
       Answer::kCancel},
      {Icon::kInformation, Buttons::kOkCancel, wxID_OK, wxICON_INFORMATION, wxOK | wxCANCEL,
       Answer::kOk},
      {Icon::kNone, Buttons::kOk, wxID_OK, wxICON_NONE, wxOK, Answer::kOk},
  };
  const char* args[] = {"veltor"};
  WxPlatform platform(1, args);
  wxDialog owner(nullptr, wxID_ANY, "owner");
  owner.Show();
  platform.SetOwner(&owner);
  for (const Row& r : rows) {
    BoxAnswerer answerer(r.wxAnswer);
    const std::string what = std::string(IconName(r.icon)) + "/" + ButtonsName(r.buttons);
    EXPECT_EQ(platform.ShowMessage("Delete file 'A.B' ?\n(solid delete)", "Delete", r.icon,
                                   r.buttons),
              r.expected)
        << what;
    EXPECT_EQ(answerer.text, "Delete file 'A.B' ?\n(solid delete)") << what;
    EXPECT_EQ(answerer.caption, "Delete") << what;
    EXPECT_EQ(answerer.style & wxICON_MASK, r.iconFlag) << what;
    EXPECT_EQ(answerer.style & (wxOK | wxYES_NO | wxCANCEL), r.buttonFlags) << what;
    EXPECT_EQ(answerer.parent, &owner) << what;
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
  EXPECT_EQ(answerer.text.length(), 5u);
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
    WxProgress quick(nullptr, "Import", std::chrono::milliseconds(60000));
    for (int i = 0; i <= 10; ++i) quick.Update(i, 10, "FILE" + std::to_string(i));
    EXPECT_FALSE(quick.Shown());
    EXPECT_EQ(progressDialogs(), 0);
  }
  {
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
