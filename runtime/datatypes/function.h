// function! and routine!: functions written in the language (a spec, a body
// bound to the function's own context) and compiled routines with a spec.
//
// Cell: word 1 the context node (function kind, values on the argument
// stack while a call runs), word 2 the spec block's node, word 3 the more
// block's node. The more block holds five cells: 0 the body (or none), 1 the
// argument descriptor list (built on the first call), 2 the compiled entry
// (unused: unset), 3 the source of an op! made from the function, 4 the
// owner context reference (unset when none).
#pragma once
#include <cstdint>
#include "runtime/cell.h"
#include "runtime/routine_table.h"

namespace zel::function {

constexpr uint32_t FLAG_NO_TRACE = 1u << 9;
constexpr uint32_t FLAG_TRACE = 1u << 10;
constexpr uint32_t MORE_CELLS = 5;

// Every callable: native!, action!, op!, function! and routine! all keep
// their spec block's node in word 2 and their more block's in word 3.
inline bool any_function(uint32_t t) { return (t >= TYPE_NATIVE && t <= TYPE_FUNCTION) || t == TYPE_ROUTINE; }
// Word 1 is the context of a function! or routine! (and of an op! made
// from one; native::position reads it for the others).
inline bool has_context(uint32_t t) { return t == TYPE_FUNCTION || t == TYPE_ROUTINE || t == TYPE_OP; }

[[gnu::always_inline]] inline Node context(const Cell* fn) {
    ZEL_PAYLOAD_CHECK(fn, has_context(cell::type(fn)), "function::context");
    return fn->w1;
}
[[gnu::always_inline]] inline Node spec(const Cell* fn) {
    ZEL_PAYLOAD_CHECK(fn, any_function(cell::type(fn)), "function::spec");
    return fn->w2;
}
[[gnu::always_inline]] inline Node more(const Cell* fn) {
    ZEL_PAYLOAD_CHECK(fn, any_function(cell::type(fn)), "function::more");
    return fn->w3;
}

// While set (the boot library running), the functions made are boot
// functions: their contexts carry context::FLAG_BOOT.
extern bool making_boot;

// Validates a spec block; returns the attribute flags (trace, no-trace).
uint32_t check_spec(const Cell* spec);
// Makes a function from a spec and a body (none: no body); with ctx 0 a new
// context is made from the spec's words and the body copy bound to it. The
// function is pushed; returns its context node.
Node make_context(const Cell* spec, const Cell* body, Node ctx, uint32_t flags);
// Pushes a copy of function `fn` whose body is `body`, a block made for the
// copy alone, which is bound to the copy's context in place. The copy
// shares fn's spec, and its argument descriptor list and a copy of its
// word table while the spec as it stands still gives them; else both are
// made from the spec again, as make_context makes them.
void push_copy(const Cell* fn, const Cell* body);
// Whether `list` holds the argument descriptors build_arg_list would make
// from a function's spec block as it stands (past its summary cell); a
// spec with a type block answers false.
bool arg_list_holds(Node spec, Node list);
// Completes the spec of `function` with the words the body sets or loops
// over; returns the block of added words (pushed).
Cell* collect_words(Cell* spec, Cell* body);
// Values in the /local part of a spec from `start`: 1 for /local plus one
// per word after it; -1 with `require` when there is no /local.
int32_t count_locals(Node spec, int32_t start, bool require);
// Pushes false, then n-1 none: the slots of an unused refinement or /local.
void push_refinement_off(int32_t n);

// The argument descriptor list of a callable (function, routine, native,
// action): a none! cell first, which the interpreter fills with its summary
// of the list for fast calls (readers of the descriptors skip it), then typesets for arguments (kind in header bits 20-21: 0 evaluated,
// 1 get, 2 quoted, 3 return type), refinement copies (word 3: the frame
// slot of a function, the 1-based number for a native or action), an
// integer! for the /local count, and for natives and actions an integer! of
// their refinement count last.
Node build_arg_list(const Cell* fn);
// The n-th argument or refinement word of a callable's spec (from 1), or
// the word <anon>; error reports name arguments with it.
void arg_word(const Cell* fn, int n, Cell* out);

// The collector's marking entry: the context, the spec block and the more block.
void mark(const Cell* value);

// Actions.
Cell* make(Cell* proto, Cell* spec, uint32_t type);
Cell* reflect(Cell* fn, uint32_t field);
int32_t form(Cell* value, Cell* buffer, Cell* arg, int32_t part);
int32_t mold(Cell* value, Cell* buffer, bool only, bool all, bool flat, Cell* arg, int32_t part, int32_t indent);
int32_t compare(Cell* value1, Cell* value2, int32_t op);
void init();
// The prefix, the spec molded as a block, then the body (molded as a block
// when it is one, else a blank and its own mold).
int32_t mold_with_prefix(const char* prefix, Cell* value, Cell* buffer, bool all, bool flat, Cell* arg, int32_t part,
                         int32_t indent);

}  // namespace zel::function

namespace zel::routine {

// A routine's body: systems code registered by name. It reads its
// arguments from the frame's base (in spec order) and leaves its result
// in the base cell.
using Body = void (*)(Cell* args, int count);
// Registers a body under a name, with its frame way when it has one
// (routine_table.h's FrameWay); the same name again replaces both.
// `tested` is the type the body tests its one argument for (a type
// predicate's: it answers whether the argument is of that type, which
// nothing can make fail), else 0.
void register_body(const char* name, Body body, routine_table::FrameWay frame = nullptr, uint8_t tested = 0);
// The number of a registered body (1-based), or 0.
uint32_t body_number(const char* name);
// The registered bodies by number less one, read by body_at: a call looks
// its body up there with no test but the bound.
extern const Body* body_table;
extern uint32_t body_count;
inline Body body_at(uint32_t number) { return number - 1 < body_count ? body_table[number - 1] : nullptr; }
// The frame way registered with body `number`, or null.
routine_table::FrameWay frame_way_at(uint32_t number);
// The registered bodies' tested types by number less one (see
// register_body), read by tested_type: a call may make such a test itself.
extern const uint8_t* tested_table;
inline uint32_t tested_type(uint32_t number) { return number - 1 < body_count ? tested_table[number - 1] : 0; }
// Makes a routine! from a spec and the name of a registered body, pushed
// on the argument stack; an unknown name raises invalid-arg.
Cell* push_new(const Cell* spec, const char* body_name);
// Header bits 25-29: the number of word! values in the spec.
inline uint32_t get_arity(const Cell* r) { return (r->header >> 25) & 0x1F; }

int32_t form(Cell* value, Cell* buffer, Cell* arg, int32_t part);
int32_t mold(Cell* value, Cell* buffer, bool only, bool all, bool flat, Cell* arg, int32_t part, int32_t indent);
void init();
}  // namespace zel::routine
