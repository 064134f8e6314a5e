// date!: a date of the proleptic Gregorian calendar with an optional time
// of day and zone. Word 1 is the packed date: bits 17-31 the year (signed),
// bit 16 the time flag, 12-15 the month, 7-11 the day, bit 6 the zone sign
// (set: west of UTC), 2-5 the zone hours, 0-1 the zone quarter hours. Words
// 2-3 hold the time of day at UTC in seconds (a double), 0 without a time.
// The date fields name the local date, and the local time of day (the
// stored time plus the zone offset) is kept within [0, 86400).
//
// Day numbers count from 1-Mar-0000 (day 0); every division in the
// calendar floors, so dates before it work like any other.
#pragma once
#include <cstdint>
#include "runtime/cell.h"

namespace zel::date {

constexpr uint32_t TIME_FLAG = 1u << 16;
constexpr uint32_t ZONE_MASK = 0x7Fu;
constexpr int32_t MIN_YEAR = -16384, MAX_YEAR = 16383;
constexpr double DAY = 86400.0;

bool leap_year_q(int32_t year);
// Day number of a packed date and back; a year outside 15 bits raises
// type-limit naming date!.
int32_t date_to_days(uint32_t packed);
uint32_t days_to_date(int64_t days, uint32_t zone_bits, bool time_flag);
// The packed date, word 1.
inline uint32_t packed(const Cell* c) {
    ZEL_PAYLOAD_CHECK(c, cell::type(c) == TYPE_DATE, "date::packed");
    return c->w1;
}
inline int32_t year_of(uint32_t packed) { return static_cast<int32_t>(packed) >> 17; }
inline uint32_t month_of(uint32_t packed) { return (packed >> 12) & 0xF; }
inline uint32_t day_of(uint32_t packed) { return (packed >> 7) & 0x1F; }
inline bool has_time(const Cell* c) { return (c->w1 & TIME_FLAG) != 0; }
inline uint32_t zone_of(const Cell* c) { return c->w1 & ZONE_MASK; }
inline double time_of(const Cell* c) { return cell::get_float(c); }
inline int32_t days_of(const Cell* c) { return date_to_days(c->w1); }
// The packed word of a year, month and day (no zone, no time flag).
uint32_t pack(int32_t year, int32_t month, int32_t day);

// The zone offset in seconds of the zone bits, and the zone bits of an
// offset in hours and minutes (the sign from the hours, or from the
// minutes when the hours are 0).
double zone_seconds(uint32_t zone_bits);
uint32_t zone_bits(int32_t hours, int32_t minutes);

// Carries whole local days of a UTC time of day into the day number and
// keeps the local time of day within a day; returns the day number.
int64_t normalize_time(int64_t days, double* time, uint32_t zone_bits);
// Stores the day number and time into the cell (zone and flag kept),
// taking the time as local first when asked.
void normalize(Cell* c, int64_t days, double time, bool local);

// Writes a date! from its local fields (see zone_bits for the zone). With
// `has_time` the local time in seconds is converted to UTC; without it the
// time is 0 and the zone ignored.
Cell* make_in(Cell* c, int32_t year, int32_t month, int32_t day, double seconds, int32_t zone_hours,
              int32_t zone_minutes, bool has_time);

// The calendar fields of a packed date.
int32_t weekday(uint32_t packed);  // 1 Monday ... 7 Sunday
int32_t yearday(uint32_t packed);
int32_t week(uint32_t packed);     // Sunday-based
int32_t isoweek(uint32_t packed);
// Moves the date to the Monday of ISO week n of its year, to day n (1 is
// Monday) of its week, to day n of its year, to the first day of
// Sunday-based week n, or to month n; zone, time flag and time kept.
void set_isoweek(Cell* c, int32_t week);
void set_weekday(Cell* c, int32_t day);
void set_yearday(Cell* c, int32_t day);
void set_week(Cell* c, int32_t week);
void set_month(Cell* c, int32_t month);

// Seconds since 1-Jan-1970 at UTC; beyond 32 bits raises type-limit.
int32_t to_epoch(const Cell* c);
// The date of seconds since 1-Jan-1970, at UTC with a time.
Cell* from_epoch(Cell* c, int64_t seconds);
// The seconds from b to a.
double difference(const Cell* a, const Cell* b);
// The arithmetic of a date! (at the arguments base) with an integer! of
// days, a time!, or (subtract only) a date!; op 0 add, 1 subtract.
void add_kernel(int32_t op);

int32_t compare(Cell* a, Cell* b, int32_t op);
Cell* eval_path(Cell* parent, Cell* element, Cell* value, Cell* path, Cell* gparent, Cell* p_item, int32_t index,
                bool case_, bool get, bool tail, bool evt);
Cell* pick(Cell* date, int32_t index, Cell* index_cell);
// Pushes field n (1-14) of a date.
Cell* push_field(const Cell* date, int field);

void init();

}  // namespace zel::date
