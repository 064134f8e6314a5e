// Face timers: each counts the frame time it is given and calls its owner
// when its period has passed. Time is counted in whole frames, and what is
// left over the period at a firing is dropped.
#pragma once
#include <cstdint>
#include <vector>
#include "runtime/cell.h"

namespace zel::view::terminal {

using TimerCallback = void (*)(uint32_t owner, int32_t period);

struct Timer {
    bool one_shot = false;
    bool stopped = false;
    bool removed = false;  // removed while the list was being walked
    int32_t accumulated = 0;
    int32_t period = 0;
    uint32_t owner = 0;
    TimerCallback callback = nullptr;
};

class Timers {
public:
    void add(uint32_t owner, int32_t period, TimerCallback callback, bool one_shot = false);
    // The newest timer of the owner; nothing when it has none.
    void remove(uint32_t owner);
    // Advances every timer by ms and fires those whose period has passed.
    // A callback may add and remove timers.
    void tick(int32_t ms);
    // A face's `rate`: an integer n > 0 (n a second), a time above zero (one
    // every so many seconds), none (no timer); anything else raises
    // invalid-facet-type with the rate.
    void set_rate(uint32_t owner, const Cell* rate, TimerCallback callback);
    size_t count() const;
    const Timer* find(uint32_t owner) const;

private:
    std::vector<Timer> list_;
    int walking_ = 0;
    void sweep();
};

}  // namespace zel::view::terminal
