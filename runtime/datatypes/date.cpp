// date!: the calendar kernel (day numbers, weeks, zones, normalisation),
// the constructors, and date arithmetic. The actions are in
// date_actions.cpp, the fields in date_fields.cpp.
#include "runtime/datatypes/date.h"
#include <cmath>
#include <cstdlib>
#include "runtime/actions.h"
#include "runtime/datatypes/float.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/number_common.h"
#include "runtime/errors.h"
#include "runtime/stack.h"

namespace zel::date {

namespace {

constexpr double HOUR = 3600.0;

// For a positive constant divisor, which the compiler turns into a multiply.
inline int64_t floor_div(int64_t a, int64_t b) {
    int64_t q = a / b;
    return q * b > a ? q - 1 : q;
}
int64_t floor_mod(int64_t a, int64_t m) { return a - floor_div(a, m) * m; }

// 400 Gregorian years are exactly 146097 days. The day-number formulas
// run on years and days moved forward by whole such eras, far enough that
// every 15-bit year and its days are positive: there floored and plain
// division agree, and unsigned division by a constant is a multiply.
constexpr int64_t ERAS = 50;
constexpr int64_t ERA_YEARS = 400 * ERAS, ERA_DAYS = 146097 * ERAS;

uint64_t year_days(uint64_t y) { return 365 * y + y / 4 - y / 100 + y / 400; }

int32_t year_start(uint32_t packed) { return date_to_days(pack(year_of(packed), 1, 1)); }

// The Monday of ISO week 1 of a year whose 1 January is day j.
int64_t iso_monday(int64_t j) {
    int64_t w = floor_mod(j + 2, 7);
    return w < 4 ? j - w : j - w + 7;
}

// Rebuilds the cell's packed word from a day number, keeping zone and flag.
void set_days(Cell* c, int64_t days) { c->w1 = days_to_date(days, c->w1 & ZONE_MASK, (c->w1 & TIME_FLAG) != 0); }

}  // namespace

bool leap_year_q(int32_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

uint32_t pack(int32_t year, int32_t month, int32_t day) {
    return (static_cast<uint32_t>(year) & 0x7FFF) << 17 | static_cast<uint32_t>(month & 0xF) << 12 |
           static_cast<uint32_t>(day & 0x1F) << 7;
}

int32_t date_to_days(uint32_t packed) {
    uint64_t m = (month_of(packed) + 9) % 12;  // March is 0
    auto y = static_cast<uint64_t>(year_of(packed) + ERA_YEARS) - m / 10;
    return static_cast<int32_t>(static_cast<int64_t>(year_days(y) + (306 * m + 5) / 10 + day_of(packed)) - 1 -
                                ERA_DAYS);
}

uint32_t days_to_date(int64_t g, uint32_t zone, bool time_flag) {
    // Beyond the eras' reach no 15-bit year can come out either.
    if (g < -ERA_DAYS || g > ERA_DAYS) number::fire_type_limit(TYPE_DATE);
    auto days = static_cast<uint64_t>(g + ERA_DAYS);
    uint64_t y = (10000 * days + 14780) / 3652425;
    auto r = static_cast<int64_t>(days - year_days(y));
    if (r < 0) {
        --y;
        r = static_cast<int64_t>(days - year_days(y));
    }
    int64_t mi = (100 * r + 52) / 3060;
    int64_t year = static_cast<int64_t>(y) - ERA_YEARS + (mi + 2) / 12;
    if (year < MIN_YEAR || year > MAX_YEAR) number::fire_type_limit(TYPE_DATE);
    int64_t month = (mi + 2) % 12 + 1;
    int64_t day = r - (306 * mi + 5) / 10 + 1;
    uint32_t word = pack(static_cast<int32_t>(year), static_cast<int32_t>(month), static_cast<int32_t>(day)) |
                    (zone & ZONE_MASK);
    return time_flag ? word | TIME_FLAG : word;
}

double zone_seconds(uint32_t zone) {
    double s = static_cast<double>((zone >> 2) & 0xF) * HOUR + static_cast<double>(zone & 3) * 900.0;
    return (zone & 0x40) ? -s : s;
}

uint32_t zone_bits(int32_t hours, int32_t minutes) {
    uint32_t zone = static_cast<uint32_t>(std::abs(hours) & 0xF) << 2 | static_cast<uint32_t>((std::abs(minutes) / 15) & 3);
    if (zone && (hours < 0 || (hours == 0 && minutes < 0))) zone |= 0x40;
    return zone;
}

int64_t normalize_time(int64_t days, double* time, uint32_t zone) {
    double local = *time + zone_seconds(zone);
    if (local >= 0 && local < DAY) return days;  // nothing to carry
    double z = zone_seconds(zone) / HOUR;
    double k = std::trunc(std::trunc(*time / HOUR + z) / 24.0);
    // No calendar of 15-bit years reaches that far: the day number check
    // below reports it.
    if (!(std::fabs(k) <= 1e9)) number::fire_type_limit(TYPE_DATE);
    days += static_cast<int64_t>(k);
    *time -= DAY * k;
    if (z * HOUR + *time < 0) {
        *time += DAY;
        --days;
    }
    return days;
}

void normalize(Cell* c, int64_t days, double time, bool local) {
    uint32_t zone = c->w1 & ZONE_MASK;
    if (local) time -= zone_seconds(zone);
    days = normalize_time(days, &time, zone);
    c->w1 = days_to_date(days, zone, (c->w1 & TIME_FLAG) != 0);
    cell::set_float_payload(c, time);
}

Cell* make_in(Cell* c, int32_t year, int32_t month, int32_t day, double seconds, int32_t zone_hours,
              int32_t zone_minutes, bool has_time) {
    uint32_t zone = has_time ? zone_bits(zone_hours, zone_minutes) : 0;
    cell::set(c, TYPE_DATE, pack(year, month, day) | zone | (has_time ? TIME_FLAG : 0));
    int32_t days = date_to_days(c->w1);
    if (has_time) normalize(c, days, seconds, true);
    else set_days(c, days);
    return c;
}

int32_t weekday(uint32_t packed) { return static_cast<int32_t>(floor_mod(date_to_days(packed) + 2, 7)) + 1; }

int32_t yearday(uint32_t packed) { return date_to_days(packed) - year_start(packed) + 1; }

int32_t week(uint32_t packed) {
    int64_t e = floor_mod(year_start(packed) + 3, 7);  // 0 Sunday
    int32_t yd = yearday(packed);
    if (yd <= 7 - e) return 1;
    return static_cast<int32_t>((yd + e - 1) / 7 + 1);
}

int32_t isoweek(uint32_t packed) {
    int64_t g = date_to_days(packed), j = year_start(packed);
    int64_t monday = iso_monday(j);
    if (g < monday) {
        // The last week of the previous year.
        int64_t w = floor_mod(j + 2, 7);  // 0 Monday
        if (w == 4) return 53;
        if (w == 5) return leap_year_q(year_of(packed) - 1) ? 53 : 52;
        return 52;
    }
    int64_t next = iso_monday(date_to_days(pack(year_of(packed) + 1, 1, 1)));
    return g < next ? static_cast<int32_t>((g - monday) / 7 + 1) : 1;
}

void set_isoweek(Cell* c, int32_t n) { set_days(c, iso_monday(year_start(c->w1)) + 7 * int64_t{n} - 7); }

void set_weekday(Cell* c, int32_t n) {
    int64_t g = date_to_days(c->w1);
    set_days(c, g + (int64_t{n} - 1) - floor_mod(g + 2, 7));
}

void set_yearday(Cell* c, int32_t n) { set_days(c, year_start(c->w1) + int64_t{n} - 1); }

void set_week(Cell* c, int32_t n) {
    int64_t j = year_start(c->w1);
    set_days(c, n <= 1 ? j : j + 7 * int64_t{n} - floor_mod(j + 3, 7) - 7);
}

void set_month(Cell* c, int32_t n) {
    int64_t year = year_of(c->w1) + floor_div(int64_t{n} - 1, 12);
    int64_t month = floor_mod(int64_t{n} - 1, 12) + 1;
    if (year < MIN_YEAR || year > MAX_YEAR) number::fire_type_limit(TYPE_DATE);
    uint32_t day = day_of(c->w1);
    // Through day 1 and the day number, so that 31 April is 1 May.
    int32_t first = date_to_days(pack(static_cast<int32_t>(year), static_cast<int32_t>(month), 1));
    set_days(c, int64_t{first} + day - 1);
}

int32_t to_epoch(const Cell* c) {
    double seconds = (static_cast<double>(days_of(c)) - static_cast<double>(date_to_days(pack(1970, 1, 1)))) * DAY +
                     std::floor(time_of(c) + 0.5);
    if (!integer::fits(seconds)) number::fire_type_limit(TYPE_INTEGER);
    return static_cast<int32_t>(seconds);
}

Cell* from_epoch(Cell* c, int64_t seconds) {
    cell::set(c, TYPE_DATE, TIME_FLAG);
    normalize(c, date_to_days(pack(1970, 1, 1)), static_cast<double>(seconds), false);
    return c;
}

double difference(const Cell* a, const Cell* b) {
    return (static_cast<double>(days_of(a)) - days_of(b)) * DAY + (time_of(a) - time_of(b));
}

void add_kernel(int32_t op) {
    Cell* a = stack::arguments;
    Cell* b = a + 1;
    int64_t days = 0;
    double time = 0;
    bool time_flag = has_time(a);
    switch (cell::type(b)) {
        case TYPE_INTEGER: days = integer::get(b); break;
        case TYPE_TIME:
            time = float_::get(b);
            time_flag = true;
            break;
        case TYPE_DATE:
            if (op == OP_ADD) {
                Cell w, t;
                fire(ERR_SCRIPT, "not-related", number::word_named("add", &w), set_datatype(&t, TYPE_DATE));
            }
            days = days_of(b);
            time = time_of(b);
            break;
        default: number::fire_invalid_type(b);
    }
    bool dates = cell::type(b) == TYPE_DATE;
    if (op == OP_SUB) {
        days = -days;
        time = -time;
    }
    days += days_of(a);
    time += time_of(a);
    uint32_t zone = zone_of(a);
    if (dates) {
        int64_t d = normalize_time(days, &time, zone);
        if (!integer::fits(static_cast<double>(d))) number::fire_type_limit(TYPE_INTEGER);
        integer::make_in(cell::set(a, TYPE_INTEGER), static_cast<int32_t>(d));
        return;
    }
    if (time_flag) a->w1 |= TIME_FLAG;
    normalize(a, days, time, false);
}

}  // namespace zel::date
