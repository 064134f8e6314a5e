// The natives of the memory manager and the collector: stats and recycle.
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/symbol.h"
#include "runtime/datatypes/word.h"
#include "runtime/evaluator/interpreter.h"
#include "runtime/natives/natives_list.h"
#include "runtime/natives/natives_support.h"
#include "runtime/memory/collector.h"
#include "runtime/memory/memory_stats.h"

namespace zel::natives {

namespace {

// The bytes in use, an integer! while it fits.
void result_in_use() {
    double used = memory::memory_stats(nullptr, 1);
    Cell v;
    if (used <= 2147483647.0) set_integer(&v, static_cast<int32_t>(used));
    else set_float(&v, used);
    result(&v);
}

}  // namespace

// stats: the bytes in use; /info the frames one by one; /show those
// printed by the library's show-memory-stats.
void stats_(const int32_t* refs) {
    bool show = ref(refs, 0), info = ref(refs, 1);
    if (!show && !info) {
        result_in_use();
        return;
    }
    collector::RootedCell data;
    block::make_at(data.get(), 5);
    memory::memory_stats(data.get(), 2);
    if (!show) {
        result(data.get());
        return;
    }
    Cell name;
    word::load("show-memory-stats", &name);
    Cell printer = *word::get(&name);
    interpreter::call_with(&printer, data.get(), 1, word::symbol(&name), 0);
    result_unset();
}

// recycle: a collection now, whether collections are on or not, answering
// the bytes still in use; /on and /off switch collections at safe points.
void recycle_(const int32_t* refs) {
    bool on = ref(refs, 0), off = ref(refs, 1);
    if (on || off) {
        collector::active = on;
        result_unset();
        return;
    }
    collector::collect();
    result_in_use();
}

}  // namespace zel::natives
