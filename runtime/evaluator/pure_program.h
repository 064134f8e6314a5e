// The layout of a whole-function plan (pure_plan.h): made by pure_plan.cpp,
// run by pure_run.cpp.
//
// A plan is one byte series: a Header, its Guards, its Funcs (the function
// planned first, then each it calls, and so on), its program (Ins), and the
// nodes of the blocks it reads as code. A program is a tree laid out depth
// first: an instruction's first operand follows it, its others lie at the
// offsets it keeps.
#pragma once
#include <cstdint>
#include <vector>
#include "runtime/cell.h"
#include "runtime/memory/memory.h"

namespace zel::pure_plan {

// A value while a plan runs: its kind in the high 16 bits (an integer, a
// logic value, none, or any other value that a word gives as it is, its
// cell's address below, left as it lies), its integer or truth below. Two
// values are both integers when their kinds or'ed are an integer's.
using Value = uint64_t;
constexpr uint32_t KIND_INTEGER = 1;
constexpr uint32_t KIND_LOGIC = 2;
constexpr uint32_t KIND_NONE = 3;
constexpr uint32_t KIND_CELL = 4;
constexpr uint32_t KIND_SHIFT = 48;
constexpr Value value_of(uint32_t kind, uint64_t bits) { return uint64_t{kind} << KIND_SHIFT | bits; }
constexpr uint32_t kind_of(Value v) { return static_cast<uint32_t>(v >> KIND_SHIFT); }
inline const Cell* cell_of(Value v) { return reinterpret_cast<const Cell*>(v & ((uint64_t{1} << KIND_SHIFT) - 1)); }

enum Op : uint8_t {
    I_CONST,    // the value (x its kind, k its bits)
    I_LOCAL,    // the frame's slot x
    I_MATH_LK,  // fast (arith.h FastOp) of slot x and the integer k
    I_MATH,     // fast of its two operands (the second at a)
    I_SET,      // slot x set to the operand's value, which it gives
    I_EITHER,   // a condition, then the branch taken: the first at a, the second at b
    I_EITHER_LK,  // the same, its condition fast of slot x and the integer k (the first branch its operand)
    I_IF,       // a condition, then a branch (at a) taken when it holds (else none)
    I_UNLESS,   // the same, taken when it does not
    I_THEN,     // a value left, then the value given (at a)
    I_CALL,     // function x of the plan, its arguments the operands (the others at a, b, k)
    I_PICK,     // pick of a block (the operand) by an integer (at a)
    I_TYPE_IS,  // whether the operand's datatype is x (a type predicate)
    I_IF_LOCAL,      // I_IF over slot x (a refinement's flag, mostly): the branch its operand
    I_UNLESS_LOCAL,  // I_UNLESS so
    I_IF_LOCAL_THEN,      // I_IF_LOCAL, its value left, then the value given (at a)
    I_UNLESS_LOCAL_THEN,  // I_UNLESS_LOCAL so
};
struct Ins;
// An instruction's way (pure_run.cpp), given its function's slots at
// `frame`, the free values from `free` and how many calls may nest still.
using Handler = Value (*)(const Ins* n, Value* frame, Value* free, int32_t depth);
struct Ins {
    Handler run;
    uint8_t op;
    uint8_t fast;  // an operator's FastOp; a call's count of arguments
    uint16_t x;
    int32_t k;
    uint32_t a;
    uint32_t b;
};
static_assert(sizeof(Ins) == 24);
// The way of an instruction of the kind of `ins`.
Handler handler_of(const Ins& ins);

// Slots of a function's frame while planned: its arguments, from 0.
constexpr uint32_t MAX_SLOTS = 8;
// Functions a plan holds.
constexpr uint32_t MAX_FUNCS = 8;
// Instructions a plan holds.
constexpr uint32_t MAX_CODE = 4096;

struct Func {
    Cell fn;        // the function (its call kind aside, compared by type and payload)
    Node ctx;       // its context, whose words are the frame's slots
    uint32_t code;  // its body's program: an index into the plan's Ins
    uint32_t slots;
    uint32_t any;   // whether every argument takes every value a run holds
    // Per argument, the datatypes it takes (below 64, as the arguments'
    // prepared types give them).
    uint64_t takes[4];
};
static_assert(sizeof(Func) == 64);

// A global word's value, compared at each entry with what the word names:
// a callable or op! by type and payload, any other value whole.
struct Guard {
    Cell value;
    uint32_t index;
    uint32_t whole;
    uint32_t spare[2];
};
static_assert(sizeof(Guard) == 32);

struct Header {
    uint32_t guards;
    uint32_t funcs;
    uint32_t code;
    uint32_t blocks;
    // Cells of the argument stack and frames of the call stack the general
    // route may take at most for each level of calls the plan makes.
    uint32_t cells_per_level;
    uint32_t frames_per_level;
    uint32_t epoch;    // the stamping's count when made (pure_plan.cpp)
    uint32_t replans;  // how many times the body was planned again after a change
    // Runs that declined once under way, less those done since: each such
    // run was done twice, by the plan and then the general way (a recursion
    // deeper than the plan's bound declines at every call), so at
    // MAX_DECLINES the body is left to the general way for good.
    uint32_t declines;
    // Whether the program holds a call (I_CALL): one with none never
    // nests, and its run needs no count of the levels left.
    uint32_t calls;
    uint32_t spare[2];
};
static_assert(sizeof(Header) == 48);
constexpr uint32_t MAX_DECLINES = 8;

inline const Header* header_of(SeriesBuffer* b) { return reinterpret_cast<const Header*>(b->head_ptr()); }
inline const Guard* guards_of(const Header* h) { return reinterpret_cast<const Guard*>(h + 1); }
inline const Func* funcs_of(const Header* h) { return reinterpret_cast<const Func*>(guards_of(h) + h->guards); }
inline const Ins* code_of(const Header* h) { return reinterpret_cast<const Ins*>(funcs_of(h) + h->funcs); }
inline const Node* blocks_of(const Header* h) { return reinterpret_cast<const Node*>(code_of(h) + h->code); }

// The plans by body node (0: none), and the count of blocks stamped
// SERIES_PURE that were not when a plan was made: a plan made at another
// count may read a block that changed and was stamped again since by
// another plan, and is made again before it is followed.
extern std::vector<Node> plan_of;
extern uint32_t epoch;

// Plans the body `body` of `fn`, running innermost: its plan, or 0 when
// it is of no shape a plan serves. May allocate.
Node make(const Cell* fn, const Cell* body);

}  // namespace zel::pure_plan
