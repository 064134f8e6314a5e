// The boot routines over the runtime's own state: quiet setting of a word,
// the three bit shifts, the print's line-feed flag, the OS description,
// the argument and call stacks, the tracing flag and its switch, and the
// collector's state. Each reads its arguments from the frame's base, in spec
// order, and leaves its result in the base cell.
#include "boot/runtime_routines.h"
#include "platform/host_info.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/context.h"
#include "runtime/datatypes/object.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/string.h"
#include "runtime/datatypes/tuple.h"
#include "runtime/datatypes/word.h"
#include "runtime/errors.h"
#include "runtime/evaluator/interpreter.h"
#include "runtime/evaluator/trace.h"
#include "runtime/evaluator/trace_levels.h"
#include "runtime/natives/natives_list.h"
#include "runtime/memory/collector.h"
#include "runtime/stack.h"
#include "runtime/stack_calls.h"

namespace zel::runtime_routines {

namespace {

// set-quiet word value: sets the word where it is bound without calling
// the owning object's change handler.
void set_quiet(Cell* args, int) {
    uint32_t t = cell::type(&args[0]);
    if (t < TYPE_WORD || t > TYPE_GET_WORD) {
        Cell name, given, arg;
        word::load("set-quiet", &name);
        set_datatype(&given, t);
        word::load("word", &arg);
        fire(ERR_SCRIPT, "expect-arg", &name, &given, &arg);
    }
    Cell w = args[0];
    Cell value = args[1];
    context::set_in(&w, &value, word::context(&w), false);
    args[0] = value;
}

// The shift native with its refinements given: /left, /logical.
void shift_with(bool left, bool logical) {
    const int32_t refs[2] = {left ? 0 : -1, logical ? 0 : -1};
    natives::shift_(refs);
}
void shift_right(Cell*, int) { shift_with(false, false); }
void shift_left(Cell*, int) { shift_with(true, false); }
void shift_logical(Cell*, int) { shift_with(false, true); }

void last_lf_q(Cell* args, int) { set_logic(&args[0], natives::last_lf); }

// A set-word followed by its value, at the tail of the block.
void field(Cell* blk, const char* name, const Cell* value) {
    Cell w;
    word::load(name, &w);
    cell::set_type(&w, TYPE_SET_WORD);
    *series::alloc_tail_cell(series::node(blk)) = w;
    *series::alloc_tail_cell(series::node(blk)) = *value;
}

// os-info: an object of name (string!), arch (word!), version (the
// kernel's first three numbers, a tuple!) and build (integer!).
void os_info(Cell* args, int) {
    platform::host_info::OsInfo info = platform::host_info::os_info();
    collector::RootedCell spec;
    block::make_at(spec.get(), 8);
    Cell name, arch, version, build;
    string::rs_make_at(&name, static_cast<int32_t>(info.name.size()));
    string::concatenate_utf8(&name, info.name.data(), static_cast<uint32_t>(info.name.size()));
    field(spec.get(), "name", &name);
    word::load(info.arch.c_str(), &arch);
    field(spec.get(), "arch", &arch);
    tuple::make_in(&version, info.version, 3);
    field(spec.get(), "version", &version);
    field(spec.get(), "build", set_integer(&build, info.build));
    Cell made = *object::construct(spec.get(), nullptr, true);
    args[0] = made;
}

// frame-index?: the cells between the stack's bottom and this call's base.
void frame_index_q(Cell* args, int) {
    set_integer(&args[0], static_cast<int32_t>(stack::index_of(stack::arguments)));
}

// collect-calls blk: appends each named call (word, then the position of
// the arguments base before it) and gives the block.
void collect_calls(Cell* args, int) { stack::collect_calls(&args[0]); }

void tracing_q(Cell* args, int) { set_logic(&args[0], interpreter::tracing); }

// The collector's state: whether it is on, its count of completed
// collections, and its count of collections that moved nodes out of a node
// frame: none ever does (a node keeps its id for life), so that one is 0.
void active_q(Cell* args, int) { set_logic(&args[0], collector::active); }
void series_cycles(Cell* args, int) { set_integer(&args[0], static_cast<int32_t>(collector::cycles)); }
void nodes_cycles(Cell* args, int) { set_integer(&args[0], 0); }

// set-tracing on: within a trace run, its events go on or stop from here.
void set_tracing(Cell* args, int) {
    interpreter::switch_tracing(cell::type(&args[0]) == TYPE_LOGIC && args[0].w1 != 0);
    set_unset(&args[0]);
}

// trace-scope blocks /levels state: the blocks the next trace run reports
// in full, and the guided tracer's state whose levels and call path are
// followed here through the code outside them.
void trace_scope(Cell* args, int) {
    trace::set_scope(&args[0]);
    Cell none;
    bool levels = cell::type(&args[1]) == TYPE_LOGIC && args[1].w1 != 0;
    trace_levels::set(levels ? &args[2] : set_none(&none));
    set_unset(&args[0]);
}

}  // namespace

const routine_table::Entry table[] = {
    {"set-quiet", set_quiet},         {"shift-right", shift_right},       {"shift-left", shift_left},
    {"shift-logical", shift_logical}, {"last-lf?", last_lf_q},            {"os-info", os_info},
    {"frame-index?", frame_index_q},  {"collect-calls", collect_calls},   {"tracing?", tracing_q},
    {"active?", active_q},            {"series-cycles", series_cycles},   {"nodes-cycles", nodes_cycles},
    {"set-tracing", set_tracing},     {"trace-scope", trace_scope},
};
const size_t table_size = sizeof table / sizeof table[0];

}  // namespace zel::runtime_routines
