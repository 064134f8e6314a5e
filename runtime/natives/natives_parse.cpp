// parse: the entry of the PARSE dialect. It checks the input and its /part
// limit; the engine (runtime/parse/) does the matching.
#include "runtime/cells.h"
#include "runtime/datatypes/series.h"
#include "runtime/natives/natives_list.h"
#include "runtime/natives/natives_support.h"
#include "runtime/memory/collector.h"
#include "runtime/parse/parse.h"

namespace zel::natives {

// parse input rules /case /part length /trace callback
void parse_(const int32_t* refs) {
    Cell input = *arg(0);
    int64_t index = series::index(&input);
    int64_t end = 0;
    if (ref(refs, 1)) {
        Cell* limit = arg(refs[1]);
        uint32_t t = cell::type(limit);
        if (t == TYPE_INTEGER) {
            end = index + cell::get_int(limit);
        } else if (t == TYPE_FLOAT) {
            end = index + static_cast<int64_t>(cell::get_float(limit));
        } else if (t == cell::type(&input) && series::node(limit) == series::node(&input)) {
            end = series::index(limit);
        } else {
            series::bad_refine("part", limit);
        }
        if (end <= index) {
            result_logic(series::length_of_buffer(&input) <= index);
            return;
        }
        if (end > INT32_MAX) end = INT32_MAX;
    }
    collector::RootedCell out;
    parse::process(&input, arg(1), ref(refs, 0), static_cast<int32_t>(end), ref(refs, 2) ? arg(refs[2]) : nullptr,
                   out.get());
    result(out.get());
}

}  // namespace zel::natives
