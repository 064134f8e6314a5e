// The backend's side of an event! value: the record an event made from
// terminal input refers to, and what its fields answer. A cell holds no
// address: it names its record by slot and generation. Records are kept by
// value in a ring, so an event kept after its dispatch (`saved: event`)
// still answers its own fields until its slot is used again; from then on
// it answers none, never another event's fields.
#pragma once
#include <cstdint>

namespace zel::view::terminal {

struct EventRecord {
    uint32_t widget = 0;  // the widget's id (0: none)
    float x = 0, y = 0;   // in cells, relative to the widget
    int32_t key = 0;      // key code, or the integer picked value
    double picked = 0;    // the float picked value of a wheel event
};

struct InputEvent;

// The record of a parsed event for a widget: a key's code, or a wheel's
// step as the float picked value.
EventRecord record_of(const InputEvent& e, uint32_t widget, float x, float y);

class EventRecords {
public:
    static constexpr uint32_t SLOT_BITS = 10;
    static constexpr uint32_t SLOTS = 1u << SLOT_BITS;

    // A reference to a copy of the record: never 0.
    uint32_t make(const EventRecord& r);
    // The record a reference names; null when its slot has been reused.
    const EventRecord* find(uint32_t ref) const;

private:
    EventRecord records_[SLOTS];
    uint32_t generation_[SLOTS] = {};
    uint32_t next_ = 0;
};

EventRecords& event_records();

// The flag words of an event's `flags` field, in order, with their bits.
struct FlagWord {
    const char* word;
    uint32_t bit;
};
extern const FlagWord FLAG_WORDS[8];

}  // namespace zel::view::terminal
