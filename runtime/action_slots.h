// The action slots, in one list: each slot's number, its word and the
// signature every implementation of it shares.
//
// The list makes the ActionSlot enum, the slot names (actions::slot_name)
// and SlotFn<slot>, the signature a datatype's row is checked against
// (datatypes::Row::set). Refinement arguments are passed as `Cell*`, null
// when the refinement was not used. Flag refinements are plain bools. Counts
// the stack entries have already worked out (/part and /dup of append,
// insert and change, the limit of form and mold) are plain integers: -1
// means /part was not given and NO_LIMIT means no limit.
#pragma once
#include <cstdint>
#include <iterator>
#include "runtime/cell.h"

namespace zel::actions {

// The signatures; several slots share one.
using MakeFn = Cell* (*)(Cell* proto, Cell* spec, uint32_t type);
using RandomFn = Cell* (*)(Cell* value, bool seed, bool secure, bool only);
using ReflectFn = Cell* (*)(Cell* value, uint32_t field_symbol);
using FormFn = int32_t (*)(Cell* value, Cell* buffer, Cell* arg, int32_t part);
using MoldFn = int32_t (*)(Cell* value, Cell* buffer, bool only, bool all, bool flat, Cell* arg, int32_t part,
                           int32_t indent);
// Setting when `value` is not null.
using EvalPathFn = Cell* (*)(Cell* parent, Cell* element, Cell* value, Cell* path, Cell* gparent, Cell* p_item,
                             int32_t index, bool case_, bool get, bool tail, bool evt);
using CompareFn = int32_t (*)(Cell* value1, Cell* value2, int32_t op);
// Reads its arguments from the stack and leaves the result there.
using StackFn = void (*)();
using UnaryFn = Cell* (*)(Cell* value);
using RoundFn = Cell* (*)(Cell* value, Cell* scale, bool even, bool down, bool half_down, bool floor, bool ceiling,
                          bool half_ceiling);
using PredicateFn = bool (*)(Cell* value);
using AppendFn = Cell* (*)(Cell* series, Cell* value, int32_t part, bool only, int32_t dup, bool append);
using ChangeFn = Cell* (*)(Cell* series, Cell* value, int32_t part, bool only, int32_t dup);
using CopyFn = Cell* (*)(Cell* value, Cell* result, Cell* part, bool deep, Cell* types);
using FindFn = Cell* (*)(Cell* series, Cell* value, Cell* part, bool only, bool case_, bool same, bool any,
                         Cell* with, Cell* skip, bool last, bool reverse, bool tail, bool match);
using LengthFn = int32_t (*)(Cell* value);
using MoveFn = Cell* (*)(Cell* origin, Cell* target, Cell* part);
using PickFn = Cell* (*)(Cell* series, int32_t index, Cell* index_cell);
using PokeFn = Cell* (*)(Cell* series, int32_t index, Cell* value, Cell* index_cell);
using PutFn = Cell* (*)(Cell* series, Cell* key, Cell* value, bool case_);
using RemoveFn = Cell* (*)(Cell* series, Cell* part, Cell* key);
using ReverseFn = Cell* (*)(Cell* series, Cell* part, Cell* skip);
using SelectFn = Cell* (*)(Cell* series, Cell* value, Cell* part, bool only, bool case_, bool same, bool any,
                           Cell* with, Cell* skip, bool last, bool reverse);
using SortFn = Cell* (*)(Cell* series, bool case_, Cell* skip, Cell* comparator, Cell* part, bool all,
                         bool reverse, bool stable);
using SwapFn = Cell* (*)(Cell* series1, Cell* series2);
using TakeFn = Cell* (*)(Cell* series, Cell* part, bool deep, bool last);
using TrimFn = Cell* (*)(Cell* series, bool head, bool tail, bool auto_, bool lines, bool all, Cell* with);
using ModifyFn = Cell* (*)(Cell* target, Cell* field, Cell* value, bool case_);
using OpenFn = Cell* (*)(Cell* port, bool new_, bool read, bool write, bool seek, Cell* allow);
using ReadFn = Cell* (*)(Cell* source, Cell* part, Cell* seek, bool binary, bool lines, bool info, Cell* as);
using RenameFn = Cell* (*)(Cell* from, Cell* to);
using WriteFn = Cell* (*)(Cell* destination, Cell* data, bool binary, bool lines, bool info, bool append,
                          Cell* part, Cell* seek, Cell* allow, Cell* as);

}  // namespace zel::actions

// X(number, ENUM, word, signature). eval-path, set-path and compare are
// internal slots, with no action word of that name; set-path is reserved
// (eval-path sets too) and no type fills it.
#define ZEL_ACTION_SLOTS(X)                                                                                      \
    X(1, MAKE, "make", MakeFn) X(2, RANDOM, "random", RandomFn) X(3, REFLECT, "reflect", ReflectFn)             \
    X(4, TO, "to", MakeFn) X(5, FORM, "form", FormFn) X(6, MOLD, "mold", MoldFn)                               \
    X(7, EVAL_PATH, "eval-path", EvalPathFn) X(8, SET_PATH, "set-path", EvalPathFn)                             \
    X(9, COMPARE, "compare", CompareFn) X(10, ABSOLUTE, "absolute", StackFn) X(11, ADD, "add", StackFn)         \
    X(12, DIVIDE, "divide", StackFn) X(13, MULTIPLY, "multiply", StackFn) X(14, NEGATE, "negate", UnaryFn)      \
    X(15, POWER, "power", StackFn) X(16, REMAINDER, "remainder", StackFn) X(17, ROUND, "round", RoundFn)        \
    X(18, SUBTRACT, "subtract", StackFn) X(19, EVEN_Q, "even?", PredicateFn) X(20, ODD_Q, "odd?", PredicateFn) \
    X(21, AND_T, "and~", StackFn) X(22, COMPLEMENT, "complement", UnaryFn) X(23, OR_T, "or~", StackFn)          \
    X(24, XOR_T, "xor~", StackFn) X(25, APPEND, "append", AppendFn) X(26, AT, "at", StackFn)                    \
    X(27, BACK, "back", StackFn) X(28, CHANGE, "change", ChangeFn) X(29, CLEAR, "clear", UnaryFn)               \
    X(30, COPY, "copy", CopyFn) X(31, FIND, "find", FindFn) X(32, HEAD, "head", StackFn)                        \
    X(33, HEAD_Q, "head?", StackFn) X(34, INDEX_Q, "index?", StackFn) X(35, INSERT, "insert", AppendFn)         \
    X(36, LENGTH_Q, "length?", LengthFn) X(37, MOVE, "move", MoveFn) X(38, NEXT, "next", StackFn)               \
    X(39, PICK, "pick", PickFn) X(40, POKE, "poke", PokeFn) X(41, PUT, "put", PutFn)                            \
    X(42, REMOVE, "remove", RemoveFn) X(43, REVERSE, "reverse", ReverseFn) X(44, SELECT, "select", SelectFn)    \
    X(45, SORT, "sort", SortFn) X(46, SKIP, "skip", StackFn) X(47, SWAP, "swap", SwapFn)                        \
    X(48, TAIL, "tail", StackFn) X(49, TAIL_Q, "tail?", StackFn) X(50, TAKE, "take", TakeFn)                    \
    X(51, TRIM, "trim", TrimFn) X(52, CREATE, "create", UnaryFn) X(53, CLOSE, "close", UnaryFn)                 \
    X(54, DELETE, "delete", UnaryFn) X(55, MODIFY, "modify", ModifyFn) X(56, OPEN, "open", OpenFn)              \
    X(57, OPEN_Q, "open?", UnaryFn) X(58, QUERY, "query", UnaryFn) X(59, READ, "read", ReadFn)                  \
    X(60, RENAME, "rename", RenameFn) X(61, UPDATE, "update", UnaryFn) X(62, WRITE, "write", WriteFn)

namespace zel {

enum ActionSlot : int {
#define ZEL_SLOT_ENUM(n, id, word, Fn) ACT_##id = n,
    ZEL_ACTION_SLOTS(ZEL_SLOT_ENUM)
#undef ZEL_SLOT_ENUM
};

namespace actions {

// The slot words by number (0 holds none).
inline constexpr const char* SLOT_NAMES[] = {
    nullptr,
#define ZEL_SLOT_NAME(n, id, word, Fn) word,
    ZEL_ACTION_SLOTS(ZEL_SLOT_NAME)
#undef ZEL_SLOT_NAME
};

// The slots are numbered 1, 2, 3 ... in the list's order.
constexpr bool numbered_in_order() {
    int k = 0;
#define ZEL_SLOT_NUMBER(n, id, word, Fn) if (n != ++k) return false;
    ZEL_ACTION_SLOTS(ZEL_SLOT_NUMBER)
#undef ZEL_SLOT_NUMBER
    return true;
}
static_assert(numbered_in_order());

// The signature of a slot's implementations: SlotFn<ACT_MAKE> is MakeFn.
template <int Slot>
struct Signature;
#define ZEL_SLOT_SIGNATURE(n, id, word, Fn) \
    template <>                             \
    struct Signature<n> {                   \
        using type = Fn;                    \
    };
ZEL_ACTION_SLOTS(ZEL_SLOT_SIGNATURE)
#undef ZEL_SLOT_SIGNATURE
template <int Slot>
using SlotFn = typename Signature<Slot>::type;

}  // namespace actions
}  // namespace zel
