// date! actions: make and to from blocks and seconds, form and mold,
// compare by instant, random dates, the arithmetic and the registration.
#include <cmath>
#include <cstdio>
#include <string>
#include "runtime/actions.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/date.h"
#include "runtime/datatypes/emit.h"
#include "runtime/datatypes/float.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/number_common.h"
#include "runtime/datatypes/row.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/string.h"
#include "runtime/datatypes/time.h"
#include "runtime/errors.h"
#include "runtime/random_hook.h"
#include "runtime/stack.h"
#include "runtime/system_object.h"

namespace zel::date {

namespace {

constexpr const char* MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The slots a make spec fills.
enum Slot { FIRST, MONTH, THIRD, TIME, ZONE_HOURS, ZONE_TIME, ZONE_MINUTES, HOUR, MINUTE, SECOND, SECOND_FLOAT,
            SLOT_COUNT };
struct Step {
    int8_t next;  // -1: refused
    int8_t slot;
};
// Per state, the step for an integer!, a time! and a float!: [day month
// year], then a time! and a zone (hours and minutes, or a time!), or hour,
// minute, second (integer or float) and a zone.
constexpr Step STATES[14][3] = {
    {{1, FIRST}, {-1, 0}, {-1, 0}},         {{2, MONTH}, {-1, 0}, {-1, 0}},
    {{3, THIRD}, {-1, 0}, {-1, 0}},         {{8, HOUR}, {4, TIME}, {-1, 0}},
    {{6, ZONE_HOURS}, {5, ZONE_TIME}, {-1, 0}}, {{-1, 0}, {-1, 0}, {-1, 0}},
    {{7, ZONE_MINUTES}, {-1, 0}, {-1, 0}},  {{-1, 0}, {-1, 0}, {-1, 0}},
    {{9, MINUTE}, {-1, 0}, {-1, 0}},        {{10, SECOND}, {-1, 0}, {10, SECOND_FLOAT}},
    {{12, ZONE_HOURS}, {11, ZONE_TIME}, {-1, 0}}, {{-1, 0}, {-1, 0}, {-1, 0}},
    {{13, ZONE_MINUTES}, {-1, 0}, {-1, 0}}, {{-1, 0}, {-1, 0}, {-1, 0}},
};

// Reads a block spec; `strict` (make) refuses a date that would move.
Cell* from_block(Cell* out, const Cell* spec, bool strict) {
    uint32_t count;
    const Cell* cells = number::cells_of(spec, &count);
    double slots[SLOT_COUNT] = {};
    bool given[SLOT_COUNT] = {};
    int state = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const Cell* e = cells + i;
        int kind;
        switch (cell::type(e)) {
            case TYPE_INTEGER: kind = 0; break;
            case TYPE_TIME: kind = 1; break;
            case TYPE_FLOAT: kind = 2; break;
            default: number::fire_bad_to_arg(TYPE_DATE, spec);
        }
        Step s = STATES[state][kind];
        if (s.next < 0) number::fire_bad_to_arg(TYPE_DATE, spec);
        slots[s.slot] = kind == 0 ? integer::get(e) : float_::get(e);
        given[s.slot] = true;
        state = s.next;
    }
    if (count < 3) number::fire_bad_to_arg(TYPE_DATE, spec);
    double first = slots[FIRST], third = slots[THIRD];
    if (first > 99 && first > third) std::swap(first, third);  // [year month day]
    int32_t year = static_cast<int32_t>(third), month = static_cast<int32_t>(slots[MONTH]);
    int32_t day = static_cast<int32_t>(first);
    int32_t zone_h = 0, zone_m = 0;
    if (given[ZONE_TIME]) {
        double z = slots[ZONE_TIME];
        zone_h = time::get_hours(z);
        zone_m = time::get_minutes(z);
        if (z < 0 && zone_h == 0) zone_m = -zone_m;
    } else {
        zone_h = static_cast<int32_t>(slots[ZONE_HOURS]);
        zone_m = static_cast<int32_t>(slots[ZONE_MINUTES]);
    }
    double seconds = slots[TIME];
    bool hms = given[HOUR];
    if (hms) {
        double s = given[SECOND_FLOAT] && slots[SECOND_FLOAT] != 0.0 ? slots[SECOND_FLOAT] : slots[SECOND];
        seconds = slots[HOUR] * 3600.0 + slots[MINUTE] * 60.0 + s;
    }
    bool with_time = count > 3;
    if (strict) {
        bool moved = month < 1 || month > 12 || day < 1 || year < MIN_YEAR || year > MAX_YEAR;
        if (!moved) {
            uint32_t p = pack(year, month, day);
            moved = days_to_date(date_to_days(p), 0, false) != p;
        }
        if (with_time && !moved) {
            double hour = std::floor(seconds / 3600.0);
            moved = hour < 0 || hour > 23;
            if (hms) moved = moved || slots[MINUTE] < 0 || slots[MINUTE] > 59 ||
                             !(std::fmod(seconds, 60.0) == (given[SECOND_FLOAT] ? slots[SECOND_FLOAT] : slots[SECOND]));
            else moved = moved || std::isnan(seconds);
        }
        if (moved) number::fire_bad_to_arg(TYPE_DATE, spec);
    }
    // The year, then the month (which may move the year), then the day
    // counted from day 0 of that month, so that days spill over.
    cell::set(out, TYPE_DATE, pack(year, 1, 1) | (with_time ? TIME_FLAG | zone_bits(zone_h, zone_m) : 0));
    if (year < MIN_YEAR || year > MAX_YEAR) number::fire_type_limit(TYPE_DATE);
    set_month(out, month);
    int64_t days = int64_t{date_to_days(out->w1)} - 1 + day;
    if (with_time) normalize(out, days, seconds, true);
    else out->w1 = days_to_date(days, 0, false);
    return out;
}

Cell* make(Cell* proto, Cell* spec, uint32_t) {
    if (!number::is_block_type(cell::type(spec))) number::fire_bad_to_arg(TYPE_DATE, spec);
    return from_block(proto, spec, true);
}

Cell* to(Cell* proto, Cell* spec, uint32_t) {
    switch (cell::type(spec)) {
        case TYPE_DATE: *proto = *spec; return proto;
        case TYPE_INTEGER: return from_epoch(proto, integer::get(spec));
        default:
            if (!number::is_block_type(cell::type(spec))) number::fire_bad_to_arg(TYPE_DATE, spec);
            return from_block(proto, spec, false);
    }
}

// The first three characters of the name of month m (1-12) in
// system/locale/months (the English abbreviations before the system object
// exists), as code points. A list too short for the month, or a name that
// is not a string, raises invalid-months.
std::u32string month_name(uint32_t m) {
    Cell months;
    if (!system_object::get({"locale", "months"}, &months)) {
        const char* name = MONTHS[m - 1];
        return std::u32string(name, name + 3);
    }
    if (cell::type(&months) != TYPE_BLOCK || block::rs_length_q(&months) < static_cast<int32_t>(m))
        fire(ERR_SCRIPT, "invalid-months");
    Cell name = *block::rs_abs_at(&months, series::index(&months) + m - 1);
    if (cell::type(&name) != TYPE_STRING) fire(ERR_SCRIPT, "invalid-months");
    // Read in place: nothing here allocates.
    SeriesBuffer* b = series::buffer_of(series::node(&name));
    uint32_t unit = b->unit();
    std::u32string text;
    for (uint32_t i = series::index(&name); i < b->length() && text.size() < 3; ++i)
        text += static_cast<char32_t>(string::get_char(b->head_ptr() + i * unit, unit));
    return text;
}

// day-Mon-year[/time[zone]]; a negative year takes "/" separators, as
// 1/Jan/-44, which the lexer reads back as the same date.
int32_t form(Cell* value, Cell* buffer, Cell*, int32_t part) {
    uint32_t p = value->w1;
    int32_t year = year_of(p);
    char sep = year < 0 ? '/' : '-';
    char text[64];
    std::u32string month = month_name((month_of(p) + 11) % 12 + 1);
    std::snprintf(text, sizeof text, "%u%c", day_of(p), sep);
    part = emit::literal(buffer, text, part);
    for (char32_t cp : month) part = emit::character(buffer, static_cast<uint32_t>(cp), part);
    // A year below 100 is padded to four digits, which the lexer would
    // otherwise read as a short year; a negative year is never padded.
    std::snprintf(text, sizeof text, year >= 0 && year < 100 ? "%c%04d" : "%c%d", sep, year);
    part = emit::literal(buffer, text, part);
    if (!has_time(value)) return part;
    uint32_t zone = zone_of(value);
    part = emit::character(buffer, '/', part);
    part = time::form_into(time_of(value) + zone_seconds(zone), buffer, part);
    if (zone & ~0x40u) {
        std::snprintf(text, sizeof text, "%c%02u:%02u", (zone & 0x40) ? '-' : '+', (zone >> 2) & 0xF, (zone & 3) * 15);
        part = emit::literal(buffer, text, part);
    }
    return part;
}

int32_t mold(Cell* value, Cell* buffer, bool, bool, bool, Cell* arg, int32_t part, int32_t) {
    return form(value, buffer, arg, part);
}

Cell* random(Cell* value, bool seed, bool secure, bool) {
    if (seed) {
        random_hook::seed(static_cast<int32_t>(value->w1 + static_cast<uint32_t>(static_cast<int64_t>(time_of(value)))));
        return set_unset(value);
    }
    int64_t days = int64_t{random_hook::bounded(secure, days_of(value))} - 1;
    if (!has_time(value)) {
        value->w1 = days_to_date(days, zone_of(value), false);
        return value;
    }
    value->w1 = (value->w1 & ~ZONE_MASK) | (static_cast<uint32_t>(random_hook::next(secure)) & ZONE_MASK);
    double h = static_cast<double>(random_hook::next(secure)) / 2147483647.0 * 3600.0;
    normalize(value, days, std::floor(h) * 24.0, true);
    return value;
}

}  // namespace

// Equality and order are those of the instants; strict equality keeps the
// local date and the stored time, and sameness every bit.
int32_t compare(Cell* a, Cell* b, int32_t op) {
    if (cell::type(b) != TYPE_DATE) return NOT_COMPARABLE;
    double ta = time_of(a), tb = time_of(b);
    switch (op) {
        case COMP_SAME:
            return (a->w1 & ~ZONE_MASK) == (b->w1 & ~ZONE_MASK) && cell::same_words(a, b, 0xC) ? 0 : 1;
        case COMP_STRICT_EQUAL: case COMP_FIND:
            return (a->w1 & ~(ZONE_MASK | TIME_FLAG)) == (b->w1 & ~(ZONE_MASK | TIME_FLAG)) &&
                           float_::almost_equal(ta, tb)
                       ? 0
                       : 1;
        default: break;
    }
    double x = ta + (static_cast<double>(days_of(a)) - days_of(b)) * DAY;
    if (float_::almost_equal(x, tb)) return 0;
    return x < tb ? -1 : 1;
}

void init() {
    using number::math_action;
    datatypes::empty_row()
        .set<ACT_MAKE>(make).set<ACT_RANDOM>(random).set<ACT_TO>(to).set<ACT_FORM>(form).set<ACT_MOLD>(mold)
        .set<ACT_EVAL_PATH>(eval_path).set<ACT_COMPARE>(compare).set<ACT_PICK>(pick)
        .set<ACT_ADD>(math_action<add_kernel, OP_ADD>).set<ACT_SUBTRACT>(math_action<add_kernel, OP_SUB>)
        .register_as(TYPE_DATE, 0, "date!", datatype::NO_HOOKS);
}

}  // namespace zel::date
