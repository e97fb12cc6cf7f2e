#include "ui/batch_progress.h"

#include <utility>

namespace veltor {

BatchProgress::BatchProgress(Platform& ui, std::string title, int total, SteadyClock clock)
    : ui_(ui), title_(std::move(title)), total_(total), clock_(std::move(clock)),
      start_(clock_()) {}

void BatchProgress::Step(int index, const std::string& label) {
  if (!asked_) {
    if (total_ < 2 || clock_() - start_ < kDelay) return;
    asked_ = true;
    progress_ = ui_.BeginProgress(title_);
  }
  if (progress_) progress_->Update(index, total_, label);
}

}  // namespace veltor
