// Driving real wx windows from a test: a script of steps that a timer runs
// one by one while a modal dialog is up, using wxUIActionSimulator for keys
// and clicks, so that what the user's X server delivers is what is tested.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/timer.h>
#include <wx/window.h>

namespace veltor::guitest {

// A control's place in pixels from its template place in dialog units.
inline wxRect DialogUnitsRect(wxWindow& dlg, int x, int y, int w, int h) {
  return wxRect(dlg.ConvertDialogToPixels(wxPoint(x, y)), dlg.ConvertDialogToPixels(wxSize(w, h)));
}

class Script : public wxTimer {
 public:
  // A step returns true once it is done; it is polled every 20 ms until then.
  using Step = std::function<bool()>;

  Script& Then(std::string what, Step step);
  // Waits until `window` (or a child of it) has the keyboard focus.
  Script& WaitForFocus(wxWindow* window);
  Script& Type(const std::string& text);
  // A key with modifiers (wxMOD_*), e.g. WXK_RETURN, WXK_ESCAPE, 'A'.
  Script& Key(int keyCode, int modifiers = 0);
  Script& Click(wxWindow* window);
  // Waits until `condition` holds.
  Script& WaitUntil(std::string what, std::function<bool()> condition);

  // Starts the timer; the script fails the test (and closes every modal
  // dialog) when it has not finished within `limit`, or when a modal dialog
  // is still open then. The timer stops with the Script.
  void Start(std::chrono::milliseconds limit = std::chrono::milliseconds(10000));
  bool Finished() const { return next_ == steps_.size(); }

  void Notify() override;

 private:
  struct Entry {
    std::string what;
    Step step;
  };
  std::vector<Entry> steps_;
  size_t next_ = 0;
  std::chrono::steady_clock::time_point deadline_;
};

// Every wx assertion failure of a test fails it.
class WxTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

 private:
  int assertsBefore_ = 0;
};

// Lets pending events run for a moment (outside any modal loop).
void Pump(std::chrono::milliseconds time = std::chrono::milliseconds(50));

}  // namespace veltor::guitest
