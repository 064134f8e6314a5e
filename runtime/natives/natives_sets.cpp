// The set natives: union, intersect, unique, difference and exclude hand
// their operands to the engine of the first operand's type; complement?.
#include "runtime/datatypes/bitset.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/date.h"
#include "runtime/datatypes/string_actions.h"
#include "runtime/datatypes/time.h"
#include "runtime/datatypes/typeset.h"
#include "runtime/natives/natives_list.h"
#include "runtime/natives/natives_support.h"

namespace zel::natives {

namespace {

// Blocks and hashes count as one kind here, so a block! may be combined with a hash!.
bool block_like(uint32_t t) { return t == TYPE_BLOCK || t == TYPE_HASH; }

// The time from the second date to the first.
void date_difference() {
    const Cell* a = arg(0);
    const Cell* b = arg(1);
    // Whole days and times of day are subtracted apart, then joined in seconds. Day 10 at 1:00
    // less day 9 at 23:00 is 86400 + (3600 - 82800) = 7200, two hours.
    double days = static_cast<double>(date::date_to_days(date::packed(a))) - date::date_to_days(date::packed(b));
    double seconds = days * 86400.0 + (cell::get_float(a) - cell::get_float(b));
    Cell r;
    time::make_in(seconds, &r);
    result(&r);
}

// refs: /case, then /skip (absent from unique's caller as from the others').
void set_op_kernel(const int32_t* refs, int32_t op) {
    Cell* set1 = arg(0);
    uint32_t t1 = cell::type(set1);
    // unique has a single set, so argument 1 is no operand to compare types with.
    if (op != block::SET_UNIQUE) {
        uint32_t t2 = cell::type(arg(1));
        bool agree = block_like(t1) ? block_like(t2) : t1 == t2;
        if (!agree) {
            Cell d1, d2;
            set_datatype(&d1, t1);
            set_datatype(&d2, t2);
            fire(ERR_SCRIPT, "expect-val", &d1, &d2);
        }
    }
    bool case_ = ref(refs, 0);
    Cell* skip = ref(refs, 1) ? arg(refs[1]) : nullptr;
    // The engines are not handed the sets: they find them in the current frame. /case and /skip
    // reach only the block and string engines.
    switch (t1) {
        case TYPE_BLOCK: case TYPE_HASH: block::do_set_op(case_, skip, op); break;
        case TYPE_STRING: string::do_set_op(case_, skip, op); break;
        case TYPE_TYPESET: typeset::set_op(op); break;
        case TYPE_BITSET: bitset::do_bitwise(op); break;
        case TYPE_DATE:
            // Dates know only difference, whose result is already set, hence the return past
            // keep(). For other operations expect_arg raises and does not return, so nothing falls
            // through.
            if (op == block::SET_DIFFERENCE) {
                date_difference();
                return;
            }
            expect_arg(1, set1);
        default: expect_arg(1, set1);
    }
    // As in result_none, keep() follows once the result is in the frame's first slot, where the
    // engines must leave it.
    stack::keep();
}

}  // namespace

void union_(const int32_t* refs) { set_op_kernel(refs, block::SET_UNION); }
void intersect_(const int32_t* refs) { set_op_kernel(refs, block::SET_INTERSECT); }
void unique_(const int32_t* refs) { set_op_kernel(refs, block::SET_UNIQUE); }
void difference_(const int32_t* refs) { set_op_kernel(refs, block::SET_DIFFERENCE); }
void exclude_(const int32_t* refs) { set_op_kernel(refs, block::SET_EXCLUDE); }

void complement_q(const int32_t*) {
    const Cell* v = arg(0);
    if (cell::type(v) != TYPE_BITSET) expect_arg(1, v);
    result_logic(bitset::complemented(v));
}

}  // namespace zel::natives
