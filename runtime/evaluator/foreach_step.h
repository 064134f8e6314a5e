// foreach's step between runs of its body: the loop word(s) set from the
// series' position, which then moves on. Its quick way is in line here, so
// that the body's runs (LoopBody::run_stepped) take it where a counted loop
// sets its counter.
#pragma once
#include <cstdint>
#include "runtime/cell.h"
#include "runtime/datatypes/series.h"
#include "runtime/evaluator/lookup.h"
#include "runtime/text/unicode.h"

namespace zel::natives {

class ForeachStep {
public:
    // The step's own copy of the series `s` moves at each step (the caller
    // roots it: series()); `words` is the word or block of words as given.
    ForeachStep(const Cell& s, const Cell* words);

    Cell* series() { return &series_; }

    // Whether the step can be taken the quick way (step_quick).
    bool quick() const { return quick_; }

    // The step when quick(): one word, whose value cell the step before
    // found, set to a block's value or a text's character. False, nothing
    // set, at the tail. (The series' buffer is read as it is at this step:
    // the body may change the series.)
    [[gnu::always_inline]] bool step_quick() {
        SeriesBuffer* b = series::buffer_of(&series_);
        // (Units are never 0.)
        uint32_t shift = static_cast<uint32_t>(__builtin_ctz(b->unit()));
        int64_t pos = static_cast<int32_t>(series::index(&series_));
        if (((b->tail - b->head) >> shift) - pos <= 0) return false;
        Cell* slot = slot_.cell();
        if (kind_ == ONE_TEXT) {
            // (Mostly a text of bytes.)
            const uint8_t* p = b->head_ptr() + (pos << shift);
            uint32_t unit = b->unit();
            cell::set(slot, TYPE_CHAR, 0, __builtin_expect(unit == 1, 1) ? *p : unicode::get_char(p, unit));
        } else {
            *slot = b->head_cell()[pos];
            cell::clear_new_line(slot);
        }
        series::set_index(&series_, static_cast<uint32_t>(pos + 1));
        return true;
    }

    // A text of bytes stepped quickly with its buffer held: its bytes, its
    // length in them, the position and the word's value cell.
    struct HeldText {
        const uint8_t* bytes;
        int64_t length;
        int64_t pos;
        Cell* slot;
    };
    // Holds the series in `out` when the steps are quick over a text of
    // bytes; false for any other. Only while nothing can move the buffer
    // nor change its length (a stretch of fixed records: fixed_records.h).
    bool hold_text(HeldText& out) {
        if (!quick_ || kind_ != ONE_TEXT) return false;
        SeriesBuffer* b = series::buffer_of(&series_);
        if (b->unit() != 1) return false;
        out = {b->head_ptr(), b->tail - b->head, static_cast<int32_t>(series::index(&series_)), slot_.cell()};
        return true;
    }
    // step_quick() over the text `h` holds.
    [[gnu::always_inline]] bool step_held(HeldText& h) {
        if (h.pos >= h.length) return false;
        cell::set(h.slot, TYPE_CHAR, 0, h.bytes[h.pos]);
        series::set_index(&series_, static_cast<uint32_t>(++h.pos));
        return true;
    }

    // Whether the quick step sets characters alone (never an op!), and the
    // loop word's value cell it sets.
    bool sets_chars() const { return kind_ == ONE_TEXT; }
    const Cell* word_cell() const { return slot_.cell(); }

    // Any step, the general way: the word(s) set from the series' position
    // (values past the tail none), which moves past the values taken. False,
    // nothing set, at the tail or when the body has emptied the words block.
    // Finds the value cell that makes the next steps quick, where it can.
    bool step();

private:
    // What a step sets: one word from a block's value, from a text's
    // character (its type keeps the series' own pick, which would read it
    // so), from any other series' pick; or a block of words (a map's too).
    enum Kind : uint8_t { ONE_BLOCK, ONE_TEXT, ONE_PICKED, WORDS };

    Cell series_;
    const Cell* words_;
    // The word's value cell, once found (a global word's or a function's).
    // (The body cannot rebind the word: the loop keeps its own copy.)
    interpreter::KeptSlot slot_;
    Kind kind_;
    bool quick_ = false;
};

}  // namespace zel::natives
