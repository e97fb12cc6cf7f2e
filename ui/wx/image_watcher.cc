#include "ui/wx/image_watcher.h"

#include <algorithm>

#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/fswatcher.h>
#include <wx/log.h>

#include "ui/wx/wx_text.h"

namespace veltor {

ImageWatcher::ImageWatcher(std::function<void()> written, std::chrono::milliseconds quiet,
                           std::chrono::milliseconds longest)
    : written_(std::move(written)), quiet_(quiet), longest_(longest), timer_(this) {
  Bind(wxEVT_TIMER, &ImageWatcher::OnQuiet, this);
}

ImageWatcher::~ImageWatcher() {
  timer_.Stop();
  watcher_.reset();
}

bool ImageWatcher::Watch(const std::string& path) {
  if (watcher_ || path.empty() || !wxEventLoopBase::GetActive()) return false;
  // A watch that can't be set up (no inotify slots left) only costs the
  // automatic reload: no log box for it.
  wxLogNull quiet;
  watcher_ = std::make_unique<wxFileSystemWatcher>();
  watcher_->SetOwner(this);
  Bind(wxEVT_FSWATCHER, &ImageWatcher::OnFileEvent, this);
  // Writes only: our own reads of the file must not look like news.
  if (!watcher_->Add(wxFileName(PathToWx(path)), wxFSW_EVENT_MODIFY)) {
    watcher_.reset();
    return false;
  }
  return true;
}

void ImageWatcher::OnFileEvent(wxFileSystemWatcherEvent& event) {
  // Warnings (lost events) and errors may hide a write as well.
  if (!(event.GetChangeType() & (wxFSW_EVENT_MODIFY | wxFSW_EVENT_WARNING | wxFSW_EVENT_ERROR))) {
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  if (!pending_) {
    pending_ = true;
    firstWrite_ = now;
  }
  using std::chrono::milliseconds;
  const auto left = std::chrono::duration_cast<milliseconds>(firstWrite_ + longest_ - now);
  const milliseconds wait = std::max(milliseconds(1), std::min(quiet_, left));
  timer_.StartOnce(static_cast<int>(wait.count()));
}

void ImageWatcher::OnQuiet(wxTimerEvent&) {
  pending_ = false;
  written_();
}

}  // namespace veltor
