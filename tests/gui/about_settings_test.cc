/*
 * Exercises the real settings dialog against a scripted platform: a test fills an
 * AboutSettingsData, builds the dialog over it and reads the controls or the data back. Where
 * input is needed, it queues a Script, starts its timer and then calls Run. That order matters,
 * because Run returns only once the dialog has closed and the timer must tick while it is open. OK
 * is seen in `data.solidDeleteCheck`, while a cancel must leave that value alone.
 */
#include "ui/wx/about_settings_dlg.h"

#include "config/settings.h"
#include "tests/gui/gui_test_support.h"
#include "tests/support/fake_association.h"
#include "tests/support/scripted_platform.h"

namespace veltor {
namespace {

using guitest::Script;

class AboutSettingsTest : public guitest::WxTest {
 protected:
  // Lives in the fixture, so it outlives the dialogs, which are locals of the test bodies. gtest
  // builds a new fixture for each test, so recorded boxes do not carry over.
  test::ScriptedPlatform platform;
};

TEST_F(AboutSettingsTest, UnsupportedSystemExplainsAndDisablesTheButtons) {
  // The second value comes back as the check box's start state. It is true here, so that an
  // unticked box could not pass by default.
  AboutSettingsData data{"/opt/veltor/veltor", true, false};
  AboutSettingsDialog dlg(nullptr, platform, data);
  EXPECT_EQ(dlg.GetTitle(), "");
  EXPECT_EQ(dlg.PathText()->GetLabelText(),
            "Only Win95/98 extensions registering supported.\n"
            "Please, register extensions manually.");
  EXPECT_TRUE(dlg.PathText()->IsEnabled());
  EXPECT_FALSE(dlg.RegisterButton()->IsEnabled());
  EXPECT_FALSE(dlg.UnregisterButton()->IsEnabled());
  EXPECT_TRUE(dlg.SolidDeleteCheck()->GetValue());
  EXPECT_EQ(dlg.SolidDeleteCheck()->GetLabel(), "Delete function - solid type");
  EXPECT_EQ(dlg.RegisterButton()->GetLabel(), "Register now!");
  EXPECT_EQ(dlg.UnregisterButton()->GetLabel(), "Unregistration!");
  EXPECT_TRUE(platform.boxes.empty());
}

TEST_F(AboutSettingsTest, RegisterAndUnregisterClicksUpdateTheControls) {
  // Where the association is supported the buttons work at once, while the
  // dialog is open, and the controls follow the desktop's association.
  test::FakeAssociation desktop;
  desktop.state = {false, false, "/opt/veltor/veltor"};
  // The script waits for the two buttons to swap states, which needs the fake's state to follow
  // the clicks.
  desktop.clicksChangeState = true;
  platform.desktopAssociation = &desktop;
  AboutSettingsData data{"/opt/veltor/veltor", false, true};
  AboutSettingsDialog dlg(nullptr, platform, data);
  EXPECT_EQ(dlg.PathText()->GetLabelText(), "/opt/veltor/veltor");
  EXPECT_FALSE(dlg.PathText()->IsEnabled()) << "greyed while not registered";
  EXPECT_TRUE(dlg.RegisterButton()->IsEnabled());
  EXPECT_FALSE(dlg.UnregisterButton()->IsEnabled());
  Script script;
  script.WaitForFocus(dlg.FindWindow(wxID_OK))
      .Click(dlg.RegisterButton())
      .WaitUntil("registered", [&] { return dlg.UnregisterButton()->IsEnabled(); })
      .Then("state after registering", [&] {
        EXPECT_TRUE(dlg.PathText()->IsEnabled());
        EXPECT_FALSE(dlg.RegisterButton()->IsEnabled());
        EXPECT_EQ(desktop.registered, std::vector<std::string>{"/opt/veltor/veltor"});
        // Returns true even if an expectation failed. A false would have the step polled again
        // every 20 ms, repeating the failures until the deadline.
        return true;
      })
      .Click(dlg.UnregisterButton())
      .WaitUntil("unregistered", [&] { return dlg.RegisterButton()->IsEnabled(); })
      .Key(WXK_ESCAPE);
  script.Start();
  EXPECT_EQ(dlg.Run(), DialogResult::kCancel) << "Escape still works: the focus moved on";
  EXPECT_EQ(desktop.unregistered, 1);
  EXPECT_FALSE(dlg.PathText()->IsEnabled());
  EXPECT_TRUE(platform.boxes.empty());
}

TEST_F(AboutSettingsTest, AFailedRegistrationLeavesTheControls) {
  // Nothing is registered, and the desktop's tools fail to unregister.
  test::FakeAssociation desktop;
  desktop.succeed = false;
  platform.desktopAssociation = &desktop;
  AboutSettingsData data{"/opt/veltor/veltor", false, true};
  AboutSettingsDialog dlg(nullptr, platform, data);
  // The failure raises a box that no answer was scripted for, so the platform has to answer it by
  // itself.
  platform.lenient = true;
  Script script;
  script.WaitForFocus(dlg.FindWindow(wxID_OK))
      .Then("press Unregistration! although it is disabled", [&] {
        // A disabled button takes no mouse click, so the event goes straight to the dialog's
        // handler. That is the way to reach the failure branch here.
        wxCommandEvent click(wxEVT_BUTTON, kIdUnregister);
        dlg.GetEventHandler()->ProcessEvent(click);
        return true;
      })
      .Key(WXK_ESCAPE);
  script.Start();
  EXPECT_EQ(dlg.Run(), DialogResult::kCancel);
  ASSERT_EQ(platform.boxes.size(), 1u);
  EXPECT_EQ(platform.boxes[0].caption, "Unregistration ERROR");
  EXPECT_EQ(platform.boxes[0].text, "/opt/veltor/veltor");
  EXPECT_TRUE(dlg.RegisterButton()->IsEnabled()) << "controls left as they were";
  EXPECT_FALSE(dlg.UnregisterButton()->IsEnabled());
}

TEST_F(AboutSettingsTest, AboutTextHasFourLinesStartingWithTheProduct) {
  const wxString text = AboutText();
  EXPECT_TRUE(text.StartsWith("VELTOR ")) << text;
  // Four lines have three breaks between them, so a line break after the last line would make this
  // 4 and fail.
  EXPECT_EQ(text.Freq('\n'), 3) << text;
}

TEST_F(AboutSettingsTest, OkTakesTheCheckBoxOver) {
  AboutSettingsData data{"/x/veltor", false};
  AboutSettingsDialog dlg(nullptr, platform, data);
  wxWindow* ok = dlg.FindWindow(wxID_OK);
  Script script;
  script.WaitForFocus(ok)
      .Click(dlg.SolidDeleteCheck())
      .WaitUntil("ticked", [&] { return dlg.SolidDeleteCheck()->GetValue(); })
      .Click(ok);
  script.Start();
  EXPECT_EQ(dlg.Run(), DialogResult::kOk);
  // The box started unticked, so true can only come from the click being taken over by OK.
  EXPECT_TRUE(data.solidDeleteCheck);
}

TEST_F(AboutSettingsTest, EscapeAndCloseBoxLeaveTheSettingAsItWas) {
  // The template has no Cancel button; neither way out may act as OK.
  for (bool escape : {true, false}) {
    // Fresh data and a fresh dialog for each way out, so the first pass cannot colour the second.
    AboutSettingsData data{"/x/veltor", false};
    AboutSettingsDialog dlg(nullptr, platform, data);
    Script script;
    script.WaitForFocus(dlg.FindWindow(wxID_OK))
        .Click(dlg.SolidDeleteCheck())
        .WaitUntil("ticked", [&] { return dlg.SolidDeleteCheck()->GetValue(); });
    if (escape) {
      script.Key(WXK_ESCAPE);
    } else {
      script.Then("close box", [&] { return dlg.Close(), true; });
    }
    script.Start();
    EXPECT_EQ(dlg.Run(), DialogResult::kCancel) << (escape ? "escape" : "close");
    EXPECT_FALSE(data.solidDeleteCheck) << (escape ? "escape" : "close");
  }
}

TEST_F(AboutSettingsTest, EnterOnTheStartFocusIsOk) {
  AboutSettingsData data{"/x/veltor", true};
  AboutSettingsDialog dlg(nullptr, platform, data);
  Script script;
  script.WaitForFocus(dlg.FindWindow(wxID_OK)).Key(WXK_RETURN);
  script.Start();
  EXPECT_EQ(dlg.Run(), DialogResult::kOk);
  EXPECT_TRUE(data.solidDeleteCheck);
}

TEST_F(AboutSettingsTest, ControlsSitAtTheirTemplatePlaces) {
  AboutSettingsData data{"/x/veltor", false};
  AboutSettingsDialog dlg(nullptr, platform, data);
  EXPECT_EQ(dlg.GetClientSize(), dlg.ConvertDialogToPixels(wxSize(192, 146)));
  // Places are in dialog units, which scale with the dialog's font, so they are converted through
  // the dialog and not compared with fixed pixels.
  struct Row {
    int id, x, y, w, h;
  } rows[] = {
      {wxID_OK, 139, 129, 50, 14},
      {kIdRegister, 35, 71, 55, 14},
      {kIdProgramPath, 7, 52, 176, 16},
      {kIdUnregister, 101, 71, 55, 14},
  };
  for (const Row& r : rows) {
    wxWindow* w = dlg.FindWindow(r.id);
    ASSERT_NE(w, nullptr) << r.id;
    EXPECT_EQ(w->GetRect(), guitest::DialogUnitsRect(dlg, r.x, r.y, r.w, r.h))
        << r.id;
  }
  // The check box keeps its template place but is never narrower than its
  // text, and stays inside its group box.
  const wxRect check = dlg.SolidDeleteCheck()->GetRect();
  // The group box spans 3 to 189 across and 94 to 121 down, inside the 192 by 146 client area.
  const wxRect group = guitest::DialogUnitsRect(dlg, 3, 94, 186, 27);
  EXPECT_GE(check.width, dlg.SolidDeleteCheck()->GetBestSize().x);
  EXPECT_TRUE(group.Contains(check));
}

}  // namespace
}  // namespace veltor
