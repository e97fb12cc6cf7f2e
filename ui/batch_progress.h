// A progress display for an import or export batch, shown only once the
// batch has worked for about a second (time at its boxes and dialogs does
// not count). It never asks anything, so the boxes of
// the batch and their order are the same with or without it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace veltor {

using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;

class BatchProgress {
 public:
  static constexpr std::chrono::milliseconds kDelay{1000};

  BatchProgress(Platform& ui, std::string title, int total, SteadyClock clock);

  // Called before item `index` (0-based) starts; `label` names it.
  void Step(int index, const std::string& label);

 private:
  Platform& ui_;
  std::string title_;
  int total_;
  SteadyClock clock_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::duration boxesAtStart_;
  bool asked_ = false;  // BeginProgress has been called
  std::unique_ptr<Progress> progress_;
};

}  // namespace veltor
