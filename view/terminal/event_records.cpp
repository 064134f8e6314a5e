/*
 * Turns parsed input into records and hands out numeric references to them, so an event value
 * carries no pointer. The flag word table pairs script words with event bits.
 */
#include "view/terminal/event_records.h"
#include "view/terminal/input.h"

namespace zel::view::terminal {

EventRecord record_of(const InputEvent& e, uint32_t widget, float x, float y) {
    EventRecord r;
    r.widget = widget;
    r.x = x;
    r.y = y;
    r.key = e.key;
    r.picked = e.type == event_type::WHEEL ? e.picked : 0;
    return r;
}

uint32_t EventRecords::make(const EventRecord& r) {
    uint32_t slot = next_;
    next_ = (next_ + 1) & (SLOTS - 1);
    // Slot 0 first gets generation 1, so its reference is 1024; 1024 calls later the slot holds
    // generation 2 and 1024 finds nothing.
    uint32_t gen = generation_[slot] + 1;
    if (gen >= (1u << (32 - SLOT_BITS))) gen = 1;  // wraps, skipping 0
    generation_[slot] = gen;
    records_[slot] = r;
    return gen << SLOT_BITS | slot;
}

const EventRecord* EventRecords::find(uint32_t ref) const {
    uint32_t slot = ref & (SLOTS - 1), gen = ref >> SLOT_BITS;
    // Unwritten slots have generation 0, so without the zero test a reference such as 5 would
    // match one.
    if (gen == 0 || generation_[slot] != gen) return nullptr;
    return &records_[slot];
}

EventRecords& event_records() {
    static EventRecords records;
    return records;
}

const FlagWord FLAG_WORDS[8] = {{"away", event_flag::AWAY},         {"down", event_flag::DOWN},
                                {"mid-down", event_flag::MID_DOWN}, {"alt-down", event_flag::ALT_DOWN},
                                {"aux-down", event_flag::AUX_DOWN}, {"control", event_flag::CONTROL},
                                {"shift", event_flag::SHIFT},       {"alt", event_flag::ALT}};

}  // namespace zel::view::terminal
