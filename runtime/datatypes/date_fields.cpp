// date! fields by number or word, read by paths and pick and written by
// set-paths: the date, its year, month and day, the zone, the local time
// and its hour, minute and second, and the calendar's weekday, day of the
// year and weeks. Writing `zone` keeps the local time (the instant moves);
// writing `timezone` keeps the instant (the local date and time move).
#include <cmath>
#include "runtime/datatypes/date.h"
#include "runtime/datatypes/float.h"
#include "runtime/datatypes/handover.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/symbol.h"
#include "runtime/datatypes/time.h"
#include "runtime/datatypes/word.h"
#include "runtime/errors.h"
#include "runtime/stack.h"
#include "runtime/words.h"

namespace zel::date {

namespace {

// Turns a number or word into a field code, then reads or writes that field of a date cell. Paths
// and picks both get the code from field_of; reads go through push_field, which leaves the result
// on the stack, and writes through set_field, which changes the cell in place. Word 1 packs the
// date, the zone bits and the time flag, while the float payload holds the time without the zone
// offset. Writes that give a time or a zone set TIME_FLAG and let normalize settle date and time
// together.
enum Field {
    F_DATE = 1, F_YEAR, F_MONTH, F_DAY, F_ZONE, F_TIME, F_HOUR, F_MINUTE, F_SECOND, F_WEEKDAY, F_YEARDAY,
    F_TIMEZONE, F_WEEK, F_ISOWEEK
};

// Returns 0 for an element that names no field, which the callers turn into an error.
int field_of(const Cell* element) {
    switch (cell::type(element)) {
        case TYPE_INTEGER: {
            int32_t i = integer::get(element);
            return i >= F_DATE && i <= F_ISOWEEK ? i : 0;
        }
        case TYPE_WORD: {
            uint32_t s = symbol::resolve(word::symbol(element));
            // Entry f stands for code f + 1, so this list must keep the order of the enum: `year`,
            // at index 1, gives F_YEAR, which is 2.
            const uint32_t* names[] = {&words::date, &words::year, &words::month, &words::day, &words::zone,
                                       &words::time_, &words::hour, &words::minute, &words::second,
                                       &words::weekday, &words::yearday, &words::timezone, &words::week,
                                       &words::isoweek};
            for (int f = 0; f < F_ISOWEEK; ++f)
                if (s == symbol::resolve(*names[f])) return f + 1;
            // `julian` is a second word for the day of the year, so it has no code of its own and
            // stays out of the list.
            return s == symbol::resolve(words::julian) ? F_YEARDAY : 0;
        }
        default: return 0;
    }
}

// The sum is not wrapped to a day. A stored 36000 with a zone of 2 hours gives 43200, which is
// 12:00.
double local_time(const Cell* d) { return time_of(d) + zone_seconds(zone_of(d)); }

int32_t need_integer(const Cell* value) {
    if (cell::type(value) != TYPE_INTEGER) fire(ERR_SCRIPT, "invalid-arg", value);
    return integer::get(value);
}

// Zone bits from an integer of hours or a time!.
uint32_t zone_from(const Cell* value) {
    // The remainder keeps the sign: 18 gives 2 hours and -18 gives -2.
    if (cell::type(value) == TYPE_INTEGER) return zone_bits(integer::get(value) % 16, 0);
    if (cell::type(value) != TYPE_TIME) fire(ERR_SCRIPT, "invalid-arg", value);
    // 57600 seconds are 16 hours, the same limit as for integers.
    double z = std::fmod(float_::get(value), 57600.0);
    int32_t h = time::get_hours(z), m = time::get_minutes(z);
    // An hour of 0 cannot carry a sign, so the minutes take it: for -0:30, z is -1800, h is 0 and
    // the minutes go in as -30.
    return zone_bits(h, z < 0 && h == 0 ? -m : m);
}

// The zone and the time flag share word 1 with the date, so they are passed along to survive the
// rewrite.
void set_days_of(Cell* d, int64_t days) { d->w1 = days_to_date(days, zone_of(d), has_time(d)); }

void set_field(Cell* d, int field, const Cell* value) {
    uint32_t p = d->w1;
    switch (field) {
        case F_YEAR:
            set_days_of(d, date_to_days(pack(need_integer(value), static_cast<int32_t>(month_of(p)),
                                             static_cast<int32_t>(day_of(p)))));
            break;
        case F_MONTH: set_month(d, need_integer(value)); break;
        case F_DAY:
            // Counts from the day before the 1st, so a day outside the month carries over: 0 gives
            // the last day of the month before, and 32 in January gives 1 February. The sum is
            // 64-bit so that a large value cannot overflow it.
            set_days_of(d, int64_t{date_to_days(pack(year_of(p), static_cast<int32_t>(month_of(p)), 1))} - 1 +
                               need_integer(value));
            break;
        case F_WEEKDAY: set_weekday(d, need_integer(value)); break;
        case F_YEARDAY: set_yearday(d, need_integer(value)); break;
        case F_WEEK: set_week(d, need_integer(value)); break;
        case F_ISOWEEK: set_isoweek(d, need_integer(value)); break;
        case F_DATE:
            if (cell::type(value) != TYPE_DATE) fire(ERR_SCRIPT, "invalid-arg", value);
            // The date changes; the time of day and the zone stay.
            d->w1 = (value->w1 & ~(ZONE_MASK | TIME_FLAG)) | (d->w1 & (ZONE_MASK | TIME_FLAG));
            break;
        case F_ZONE: case F_TIMEZONE: {
            uint32_t zone = zone_from(value);
            // Must be read before the zone bits change, because it adds the old zone.
            double local = local_time(d);
            int32_t days = days_of(d);
            d->w1 = (d->w1 & ~ZONE_MASK) | zone | TIME_FLAG;
            // With 10:00 stored and a zone of 2 hours, writing 5 to `zone` hands on 12:00 as a
            // local time, while writing it to `timezone` hands on the stored 10:00, which reads as
            // 15:00 local.
            if (field == F_ZONE) normalize(d, days, local, true);
            else normalize(d, days, time_of(d), false);
            break;
        }
        case F_TIME:
            if (cell::type(value) == TYPE_NONE) {
                // A zone has no meaning without a time, so both go, and the zeroed payload leaves
                // a plain date.
                d->w1 &= ~(TIME_FLAG | ZONE_MASK);
                cell::set_float_payload(d, 0.0);
                break;
            }
            if (cell::type(value) != TYPE_TIME) fire(ERR_SCRIPT, "invalid-arg", value);
            d->w1 |= TIME_FLAG;
            normalize(d, days_of(d), float_::get(value), true);
            break;
        default: {
            // hour, minute, second: the local time's field.
            int tf = field - F_HOUR + time::FIELD_HOUR;
            double v;
            if (cell::type(value) == TYPE_INTEGER) v = integer::get(value);
            else if (cell::type(value) == TYPE_FLOAT && field == F_SECOND) v = float_::get(value);
            else fire(ERR_SCRIPT, "invalid-arg", value);
            // The field is replaced within the local time, and normalize is told that the result
            // is local. A date that had no time gains one here.
            double local = time::set_field(local_time(d), tf, v);
            d->w1 |= TIME_FLAG;
            normalize(d, days_of(d), local, true);
        }
    }
}

}  // namespace

Cell* push_field(const Cell* d, int field) {
    uint32_t p = d->w1;
    switch (field) {
        case F_DATE: {
            // The clearing is done on the pushed copy, so the date being read keeps its time and
            // zone.
            Cell* out = stack::push(d);
            out->w1 = p & ~(TIME_FLAG | ZONE_MASK);
            cell::set_float_payload(out, 0.0);
            return out;
        }
        case F_YEAR: return integer::push(year_of(p));
        case F_MONTH: return integer::push(static_cast<int32_t>(month_of(p)));
        case F_DAY: return integer::push(static_cast<int32_t>(day_of(p)));
        case F_ZONE: case F_TIMEZONE:
            return has_time(d) ? time::push(zone_seconds(zone_of(d))) : set_none(stack::push_new());
        case F_TIME: return has_time(d) ? time::push(local_time(d)) : set_none(stack::push_new());
        case F_HOUR: case F_MINUTE: case F_SECOND: {
            // A temporary time! lets the time code split the local time into its fields.
            Cell t;
            time::make_in(local_time(d), cell::set(&t, TYPE_TIME));
            return time::push_field(&t, field - F_HOUR + time::FIELD_HOUR);
        }
        case F_WEEKDAY: return integer::push(weekday(p));
        case F_YEARDAY: return integer::push(yearday(p));
        case F_WEEK: return integer::push(week(p));
        default: return integer::push(isoweek(p));
    }
}

Cell* eval_path(Cell* parent, Cell* element, Cell* value, Cell* path, Cell* gparent, Cell* p_item, int32_t,
                bool, bool, bool, bool evt) {
    int field = field_of(element);
    if (!field) fire(ERR_SCRIPT, "invalid-path", path, element);
    if (!value) return push_field(parent, field);
    // The old date is copied before the write, so that the change handler gets both values; it
    // stays on the stack until the pop below.
    Cell* old = evt ? stack::push(parent) : nullptr;
    set_field(parent, field, value);
    if (evt) {
        if (gparent && cell::type(gparent) == TYPE_OBJECT) handover::object_fire_on_change(gparent, p_item, old, parent);
        else handover::ownership_check(gparent, "set-path", value, field);
        stack::pop(1);
    }
    return value;
}

Cell* pick(Cell* d, int32_t, Cell* index_cell) {
    int field = field_of(index_cell);
    if (!field) fire(ERR_SCRIPT, "out-of-range", index_cell);
    return push_field(d, field);
}

}  // namespace zel::date
