/*
 * Counts milliseconds toward a period for timers held in one list, and calls back with the owner's
 * id once the period is reached. tick adds the time and fires; set_rate turns a rate into
 * milliseconds and replaces the owner's newest timer through remove and add. While walking_ is
 * above zero, remove only marks an entry, count and find pass over it, and the outermost tick
 * erases it at its end.
 */
#include "view/terminal/timers.h"
#include <cmath>
#include "runtime/errors.h"

namespace zel::view::terminal {

void Timers::add(uint32_t owner, int32_t period, TimerCallback callback, bool one_shot) {
    if (list_.empty()) list_.reserve(8);
    Timer t;
    t.one_shot = one_shot;
    t.period = period;
    t.owner = owner;
    t.callback = callback;
    list_.push_back(t);
}

void Timers::remove(uint32_t owner) {
    for (size_t i = list_.size(); i-- > 0;) {
        Timer& t = list_[i];
        if (t.owner != owner || t.removed) continue;
        if (walking_) {
            t.removed = true;  // swept when the walk is over
        } else {
            list_.erase(list_.begin() + static_cast<std::ptrdiff_t>(i));
        }
        return;
    }
}

void Timers::sweep() {
    std::erase_if(list_, [](const Timer& t) { return t.removed; });
}

void Timers::tick(int32_t ms) {
    ++walking_;
    struct Done {
        Timers* self;
        // A destructor also runs when a callback throws. A tick nested in a callback leaves the
        // sweep to the outer one, whose indexes must not shift.
        ~Done() {
            if (--self->walking_ == 0) self->sweep();
        }
    } done{this};
    // By index: a callback may add timers (the list may move); those added
    // now wait for the next tick.
    size_t n = list_.size();
    for (size_t i = 0; i < n; ++i) {
        Timer& t = list_[i];
        if (t.removed) continue;
        t.accumulated += ms;
        if (t.stopped || t.accumulated < t.period) continue;
        t.accumulated = 0;
        t.stopped = false;
        if (t.one_shot) t.stopped = true;
        // The callback may move the list, so t is not touched after this call.
        if (t.callback) t.callback(t.owner, t.period);
    }
}

void Timers::set_rate(uint32_t owner, const Cell* rate, TimerCallback callback) {
    int64_t period = -1;
    switch (cell::type(rate)) {
        case TYPE_NONE: remove(owner); return;
        case TYPE_INTEGER: {
            int64_t n = cell::get_int(rate);
            // Whole division: 3 a second gives 333 ms, and more than 1000 a second gives 0, a
            // period that any tick reaches.
            if (n > 0) period = 1000 / n;
            break;
        }
        case TYPE_TIME: {
            double t = cell::get_float(rate);
            if (t > 0) period = t * 1000 >= INT32_MAX ? INT32_MAX : static_cast<int64_t>(t * 1000);
            break;
        }
        default: break;
    }
    if (period < 0) {
        Cell bad = *rate;
        fire(ERR_SCRIPT, "invalid-facet-type", &bad);
    }
    remove(owner);
    add(owner, static_cast<int32_t>(period), callback);
}

size_t Timers::count() const {
    size_t n = 0;
    for (const Timer& t : list_) n += t.removed ? 0 : 1;
    return n;
}

const Timer* Timers::find(uint32_t owner) const {
    for (size_t i = list_.size(); i-- > 0;)
        if (list_[i].owner == owner && !list_[i].removed) return &list_[i];
    return nullptr;
}

}  // namespace zel::view::terminal
