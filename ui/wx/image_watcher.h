// Watches the image file for writes by other programs, as a file manager
// watches its folder: a burst of writes (an emulator saving a file) gives
// one call, once the file has been quiet for a moment.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <wx/event.h>
#include <wx/fswatcher.h>
#include <wx/timer.h>

namespace veltor {

class ImageWatcher : public wxEvtHandler {
 public:
  // `written` runs `quiet` after the last write of a burst, and no later
  // than `longest` after its first one, so a writer that never stops still
  // gets seen.
  explicit ImageWatcher(std::function<void()> written,
                        std::chrono::milliseconds quiet = std::chrono::milliseconds(500),
                        std::chrono::milliseconds longest = std::chrono::milliseconds(2000));
  ~ImageWatcher() override;

  // Starts watching `path`; needs a running event loop. False when the host
  // can't watch it: the list is then read again by F5 only.
  bool Watch(const std::string& path);

 private:
  void OnFileEvent(wxFileSystemWatcherEvent& event);
  void OnQuiet(wxTimerEvent& event);

  std::function<void()> written_;
  std::chrono::milliseconds quiet_;
  std::chrono::milliseconds longest_;
  std::unique_ptr<wxFileSystemWatcher> watcher_;
  wxTimer timer_;
  std::chrono::steady_clock::time_point firstWrite_;
  bool pending_ = false;
};

}  // namespace veltor
