/*
 * Queues named steps and runs them from a 20 ms timer, so that they can act while a modal loop
 * holds the test's thread. The builder calls only append to `steps_`; after Start, Notify polls
 * the step at `next_` and moves on once it returns true. WxTest compares the wx assertion count
 * around a test, and Pump runs pending events where no modal loop does.
 */
#include "tests/gui/gui_test_support.h"

#include <thread>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/uiaction.h>

#include "ui/wx/wx_platform.h"

namespace veltor::guitest {

Script& Script::Then(std::string what, Step step) {
  steps_.push_back({std::move(what), std::move(step)});
  return *this;
}

Script& Script::WaitForFocus(wxWindow* window) {
  // Without a window manager the X server gives the keys to the window under
  // the pointer, so the pointer goes into the window's top-level first.
  Then("pointer into " + window->GetName().ToStdString(), [window] {
    wxWindow* top = wxGetTopLevelParent(window);
    // Start comes before the modal loop, so the window may not be on screen yet; false means
    // another try at the next tick.
    if (!top || !top->IsShownOnScreen()) return false;
    const wxRect r = top->GetScreenRect();
    wxUIActionSimulator sim;
    sim.MouseMove(r.x + 4, r.y + 4);
    return true;
  });
  return Then("focus in " + window->GetName().ToStdString(), [window] {
    // Climbs from the focused window, since a composite control may give the focus to an inner
    // child.
    for (wxWindow* w = wxWindow::FindFocus(); w; w = w->GetParent()) {
      if (w == window) return true;
    }
    return false;
  });
}

Script& Script::Type(const std::string& text) {
  return Then("type " + text, [text] {
    wxUIActionSimulator sim;
    sim.Text(text.c_str());
    return true;
  });
}

Script& Script::Key(int keyCode, int modifiers) {
  return Then("key " + std::to_string(keyCode), [keyCode, modifiers] {
    wxUIActionSimulator sim;
    sim.Char(keyCode, modifiers);
    return true;
  });
}

Script& Script::Click(wxWindow* window) {
  return Then("click " + window->GetName().ToStdString(), [window] {
    wxUIActionSimulator sim;
    const wxRect r = window->GetScreenRect();
    sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
    sim.MouseClick();
    return true;
  });
}

Script& Script::WaitUntil(std::string what, std::function<bool()> condition) {
  return Then(std::move(what), std::move(condition));
}

void Script::Start(std::chrono::milliseconds limit) {
  next_ = 0;
  deadline_ = std::chrono::steady_clock::now() + limit;
  wxTimer::Start(20);
}

void Script::Notify() {
  // After the last step the timer stays on as a watchdog: a dialog that is
  // still open at the deadline ignored what the script did.
  if (std::chrono::steady_clock::now() > deadline_) {
    Stop();
    if (Finished()) {
      ADD_FAILURE() << "a dialog is still open after the GUI script ended";
    } else {
      ADD_FAILURE() << "GUI script step " << next_ << " timed out: " << steps_[next_].what;
    }
    // Set only after the report, which still needs `next_` to name the step.
    next_ = steps_.size();
    for (wxWindow* w : wxTopLevelWindows) {
      if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal()) d->EndModal(wxID_CANCEL);
    }
    return;
  }
  // One step per tick at most, so the events it caused can be handled before the next step looks.
  if (!Finished() && steps_[next_].step()) ++next_;
}

void WxTest::SetUp() { assertsBefore_ = AssertFailures(); }

void WxTest::TearDown() {
  EXPECT_EQ(AssertFailures(), assertsBefore_) << "wx assertions failed (see stderr)";
  Pump(std::chrono::milliseconds(10));
}

void Pump(std::chrono::milliseconds time) {
  const auto end = std::chrono::steady_clock::now() + time;
  do {
    wxTheApp->Yield(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (std::chrono::steady_clock::now() < end);
  // wx deletes top-level windows passed to Destroy at idle time.
  wxTheApp->ProcessIdle();
}

}  // namespace veltor::guitest
