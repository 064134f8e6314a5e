// time!: cells, the text form, make, the arithmetic rules (a time with a
// date, times divided into plain numbers), round, even?/odd? and the
// registration (parent float!). Field access is in time_fields.cpp.
#include "runtime/datatypes/time.h"
#include <cmath>
#include <cstdio>
#include <cstring>
#include "runtime/actions.h"
#include "runtime/datatypes/date.h"
#include "runtime/datatypes/emit.h"
#include "runtime/datatypes/float.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/number_common.h"
#include "runtime/datatypes/row.h"
#include "runtime/errors.h"
#include "runtime/memory/memory.h"
#include "runtime/lexer/lexer.h"
#include "runtime/stack.h"

namespace zel::time {

// Handles a time as a plain count of seconds in a double, leaning on float! for storage and most
// arithmetic. make turns numbers, blocks and text into seconds, and form_into splits the seconds
// into hours, minutes and a rest for both form and mold. The arithmetic actions work on the
// argument cells of the stack: they first deal with operand types that need special treatment,
// then pass the work to float_::do_math or, for a date, to date::add_kernel.
Cell* make_in(double seconds, Cell* c) { return float_::make_as(c, TYPE_TIME, seconds); }
Cell* push(double seconds) { return make_in(seconds, cell::set(stack::push_new(), TYPE_TIME)); }

// The two halves of the double are stored unchanged, low word before high word, which is the
// reverse of the parameter order.
Cell* make_at_tail(const Cell* block, uint32_t high, uint32_t low) {
    return cell::set(block::alloc_tail(block), TYPE_TIME, 0, low, high);
}

int32_t form_into(double seconds, Cell* buffer, int32_t part) {
    // Infinity and NaN cannot be split into fields, so they take the float! text and skip the
    // rest.
    if (!std::isfinite(seconds)) return emit::literal(buffer, float_::form_buffer(seconds, float_::FORM_FLOAT), part);
    // The hours of the largest double take 305 digits.
    char text[340];
    double s = std::fabs(seconds);
    // The sign is written once and the fields come from the magnitude: -3725.5 gives hours 1,
    // minutes 2 and a rest of 5.5, hence -1:02:05.5.
    int n = std::snprintf(text, sizeof text, "%s%.0f:%02d:", seconds < 0 ? "-" : "", std::floor(s / 3600.0),
                          get_minutes(s));
    double rest = std::fmod(s, 60.0);
    // A rest this small is taken as rounding noise, so 60.0000001 seconds is written 0:01:00.
    if (rest < 1e-06) {
        std::strcpy(text + n, "00");
    } else {
        const char* digits = float_::form_buffer(rest, float_::FORM_SECONDS);
        bool pad = digits[1] == '\0' || digits[1] == '.';  // "05", "05.5"
        std::snprintf(text + n, sizeof text - static_cast<size_t>(n), "%s%s", pad ? "0" : "", digits);
    }
    return emit::literal(buffer, text, part);
}

Cell* make(Cell* proto, Cell* spec, uint32_t) {
    uint32_t ts = cell::type(spec);
    double seconds;
    switch (ts) {
        case TYPE_TIME: seconds = float_::get(spec); break;
        case TYPE_INTEGER: seconds = integer::get(spec); break;
        case TYPE_FLOAT: case TYPE_PERCENT: seconds = float_::get(spec); break;
        default:
            if (number::is_block_type(ts)) {
                // [hours minutes seconds]: only the hours may be negative,
                // and its sign applies to the whole.
                uint32_t count;
                const Cell* cells = number::cells_of(spec, &count);
                if (count > 3) number::fire_bad_to_arg(TYPE_TIME, spec);
                // Cells left out count as zero, so [2] is two hours and an empty block is 0:00:00.
                double parts[3] = {0, 0, 0};
                for (uint32_t i = 0; i < count; ++i) {
                    uint32_t te = cell::type(cells + i);
                    if (te == TYPE_INTEGER) parts[i] = integer::get(cells + i);
                    else if (te == TYPE_FLOAT && i == 2) parts[i] = float_::get(cells + i);
                    else number::fire_bad_to_arg(TYPE_TIME, spec);
                    // Written as a negated >= so that a NaN in the seconds is refused along with
                    // negative numbers.
                    if (i > 0 && !(parts[i] >= 0)) number::fire_bad_to_arg(TYPE_TIME, spec);
                }
                // The parts are added as magnitudes before the sign goes on: [-1 30 0] is 3600 +
                // 1800 = 5400, then -5400. Minutes and seconds have no upper limit, so [0 90 0] is
                // also 5400 seconds.
                seconds = std::fabs(parts[0]) * 3600.0 + parts[1] * 60.0 + parts[2];
                if (parts[0] < 0) seconds = -seconds;
            } else if (number::is_text_type(ts)) {
                Cell loaded;
                Cell* value = lexer::load_value(spec, &loaded);
                // Text has to load as a time!; text that loads as an integer is refused, even
                // though an integer! value is accepted as seconds.
                if (!value || cell::type(value) != TYPE_TIME) number::fire_bad_to_arg(TYPE_TIME, spec);
                seconds = float_::get(value);
            } else {
                number::fire_bad_to_arg(TYPE_TIME, spec);
            }
    }
    return make_in(seconds, cell::set(proto, TYPE_TIME));
}

namespace {

int32_t form(Cell* value, Cell* buffer, Cell*, int32_t part) { return form_into(float_::get(value), buffer, part); }
int32_t mold(Cell* value, Cell* buffer, bool, bool, bool, Cell*, int32_t part, int32_t) {
    return form_into(float_::get(value), buffer, part);
}

[[noreturn]] void not_related(const char* word) {
    Cell w, t;
    fire(ERR_SCRIPT, "not-related", number::word_named(word, &w), set_datatype(&t, TYPE_TIME));
}

void add() {
    Cell* left = stack::arguments;
    Cell* right = left + 1;
    if (cell::type(right) != TYPE_DATE) {
        float_::do_math(OP_ADD);
        return;
    }
    // time + date is date + time.
    double seconds = float_::get(left);
    *left = *right;
    // The seconds were saved before the date was copied over the left cell, so this completes the
    // exchange of the two operands.
    make_in(seconds, cell::set(right, TYPE_TIME));
    date::add_kernel(OP_ADD);
}

void subtract() {
    // Only time + date has a meaning here, so a date on the right of a subtraction raises an error
    // before any arithmetic is done.
    if (cell::type(stack::arguments + 1) == TYPE_DATE) not_related("subtract");
    float_::do_math(OP_SUB);
}

void multiply() {
    if (cell::type(stack::arguments + 1) == TYPE_TIME) not_related("multiply");
    float_::do_math(OP_MUL);
}

// A time divided by a time is a plain ratio.
void divide() {
    bool ratio = cell::type(stack::arguments + 1) == TYPE_TIME;
    Cell* result = float_::do_math(OP_DIV);
    // 2:00:00 divided by 0:30:00 computes 7200 / 1800 = 4; without the new type that ratio would
    // read as four seconds.
    if (ratio) cell::set_type(result, TYPE_FLOAT);
}

// Rounds the seconds (to whole seconds without /to); the result stays a time!.
Cell* round(Cell* value, Cell* scale, bool even, bool down, bool half_down, bool floor, bool ceiling,
            bool half_ceiling) {
    double s = float_::round_scale(value, scale);
    return make_in(float_::round_double(float_::get(value), s, {even, down, half_down, floor, ceiling, half_ceiling}),
                   value);
}

// The parity of the whole seconds of the seconds field, read a hair away
// from zero so that 2.9999999 seconds counts as 3.
bool odd_seconds(const Cell* value) {
    // With the nudge, 2.9999999 becomes 3.0000009 and is odd, while 59.9999999 becomes 60.0000009,
    // wraps to 0 and is even.
    double s = float_::get(value);
    s += s < 0 ? -1e-06 : 1e-06;
    double whole = std::fmod(s, 60.0);
    // The range test must come before the cast, because fmod gives NaN for an infinite time and
    // converting that to an integer is undefined.
    return integer::fits(whole) && (static_cast<int32_t>(whole) & 1) != 0;
}
bool even_q(Cell* value) { return !odd_seconds(value); }
bool odd_q(Cell* value) { return odd_seconds(value); }

}  // namespace

void init() {
    datatypes::empty_row()
        .set<ACT_MAKE>(make).set<ACT_TO>(make).set<ACT_FORM>(form).set<ACT_MOLD>(mold)
        .set<ACT_EVAL_PATH>(eval_path).set<ACT_ADD>(add).set<ACT_SUBTRACT>(subtract).set<ACT_MULTIPLY>(multiply)
        .set<ACT_DIVIDE>(divide).set<ACT_ROUND>(round).set<ACT_EVEN_Q>(even_q).set<ACT_ODD_Q>(odd_q)
        .set<ACT_PICK>(pick)
        .inherit(ACT_RANDOM).inherit(ACT_COMPARE).inherit(ACT_ABSOLUTE)
        .inherit(ACT_NEGATE).inherit(ACT_REMAINDER)
        .register_as(TYPE_TIME, TYPE_FLOAT, "time!", datatype::NO_HOOKS);
}

}  // namespace zel::time
