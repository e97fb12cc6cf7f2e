/*
 * Measures work as clock time minus time at boxes, both since construction, and opens the display
 * at the first step that reaches the delay.
 */
#include "ui/batch_progress.h"

#include <utility>

namespace veltor {

BatchProgress::BatchProgress(Platform& ui, std::string title, int total, SteadyClock clock)
    : ui_(ui), title_(std::move(title)), total_(total), clock_(std::move(clock)),
      start_(clock_()), boxesAtStart_(ui_.TimeAtBoxes()) {}

void BatchProgress::Step(int index, const std::string& label) {
  if (!asked_) {
    if (total_ < 2) return;
    const auto waited = ui_.TimeAtBoxes() - boxesAtStart_;
    if (clock_() - start_ - waited < kDelay) return;
    // Stays set even if no display comes back, so BeginProgress runs at most once.
    asked_ = true;
    progress_ = ui_.BeginProgress(title_);
  }
  if (progress_) progress_->Update(index, total_, label);
}

}  // namespace veltor
