#pragma once
// Anything that shows the daily play-time limit and must be rebuilt when it changes.

namespace vq {

class TimerDisplay {
  public:
    virtual ~TimerDisplay() = default;
    // Rebuilds whatever shows the limit from the limit's current state.
    virtual void refreshTimer() = 0;
};

}  // namespace vq
