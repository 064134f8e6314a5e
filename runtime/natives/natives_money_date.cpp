// The natives of money and dates: as-money, and now from the system clock
// and the local zone.
#include <ctime>
#include "runtime/datatypes/date.h"
#include "runtime/datatypes/float.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/money.h"
#include "runtime/natives/natives_list.h"
#include "runtime/natives/natives_support.h"

namespace zel::natives {

// The currency is looked up before any money is built, and a negative index is refused. The amount
// comes from an integer or a float; the currency is set on it last, in both cases.
void as_money_(const int32_t*) {
    int32_t index = money::currency_index_of(arg(0));
    if (index < 0) fire(ERR_SCRIPT, "bad-denom", arg(0));
    Cell m;
    if (cell::type(arg(1)) == TYPE_INTEGER) money::from_integer(&m, integer::get(arg(1)));
    else money::from_float(&m, float_::get(arg(1)), true);
    money::set_currency(&m, static_cast<uint32_t>(index));
    result(&m);
}

// Refinements in spec order.
enum NowRefinement { NOW_YEAR, NOW_MONTH, NOW_DAY, NOW_TIME, NOW_ZONE, NOW_DATE, NOW_WEEKDAY, NOW_YEARDAY,
                     // Both stand past NOW_YEARDAY, so the field loop in now_ never indexes FIELDS
                     // with them.
                     NOW_PRECISE, NOW_UTC };

void now_(const int32_t* refs) {
    int picked = 0;
    for (int r = NOW_YEAR; r <= NOW_PRECISE; ++r) picked += ref(refs, r);
    // /utc is not counted and goes with any other. Of the rest only /time and /precise combine:
    // now/year/month counts 2 and is refused.
    if (picked > 1 && !(picked == 2 && ref(refs, NOW_TIME) && ref(refs, NOW_PRECISE))) fire(ERR_SCRIPT, "bad-refines");
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm;
    long offset = 0;
    if (ref(refs, NOW_UTC)) {
        gmtime_r(&ts.tv_sec, &tm);
    } else {
        localtime_r(&ts.tv_sec, &tm);
        offset = tm.tm_gmtoff;
    }
    double local = tm.tm_hour * 3600.0 + tm.tm_min * 60.0 + tm.tm_sec;
    if (ref(refs, NOW_PRECISE)) local += static_cast<double>(ts.tv_nsec) * 1e-9;
    int32_t zone_h = static_cast<int32_t>(offset / 3600);
    // Division and remainder truncate toward zero, so both parts share a sign: -12600 seconds
    // gives -3 hours and -30 minutes.
    int32_t zone_m = static_cast<int32_t>(offset % 3600 / 60);
    Cell d;
    date::make_in(&d, tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, local, zone_h, zone_m, !ref(refs, NOW_DATE));
    constexpr int FIELDS[] = {2, 3, 4, 6, 5, 0, 10, 11};  // the date fields of year ... yearday
    for (int r = NOW_YEAR; r <= NOW_YEARDAY; ++r) {
        // /date has field 0 and passes by: its answer is the whole date built above.
        if (ref(refs, r) && FIELDS[r]) {
            result(date::push_field(&d, FIELDS[r]));
            return;
        }
    }
    result(&d);
}

}  // namespace zel::natives
