// function! and routine!: spec validation, making, argument descriptors,
// reflection, form, mold and compare.
#include "runtime/memory/cycles.h"
#include "runtime/memory/mark.h"
#include "runtime/datatypes/function.h"
#include "runtime/datatypes/native.h"
#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>
#include "runtime/actions.h"
#include "runtime/datatypes/row.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/context.h"
#include "runtime/datatypes/string.h"
#include "runtime/datatypes/symbol.h"
#include "runtime/datatypes/typeset.h"
#include "runtime/datatypes/word.h"
#include "runtime/memory/collector.h"
#include "runtime/errors.h"
#include "runtime/evaluator/interpreter.h"
#include "runtime/memory/memory.h"
#include "runtime/stack.h"
#include "runtime/words.h"

namespace zel::function {

// Turns a spec block and a body block into function! and routine! cells and supplies their
// actions. A cell made here keeps its context in w1, its spec in w2 and a "more" block in w3,
// whose cell 0 holds the body. check_spec runs before make_context, whose steps rely on the layout
// it enforces; make_context leaves the new function on the stack top. Routines take the same path,
// then push_new rewrites the cell with the number of a registered body. collect_words serves the
// step before making: it finds a body's locals and adds them to the spec.
bool making_boot = false;

namespace {

inline bool is_arg_word(uint32_t t) { return t == TYPE_WORD || t == TYPE_GET_WORD || t == TYPE_LIT_WORD; }
inline bool is_spec_word(uint32_t t) { return is_arg_word(t) || t == TYPE_REFINEMENT; }
// Compares resolved symbols, so two spellings that differ only in case count as the same word.
inline bool same_symbol(const Cell* w, uint32_t sym) {
    return symbol::resolve(word::symbol(w)) == symbol::resolve(sym);
}

// Does not return, so the checks below can call it and go on without an else.
[[noreturn]] void bad_def(const Cell* spec) { fire(ERR_SCRIPT, "bad-func-def", spec); }

// Each element of a type block is a datatype, a typeset or a word (a word
// stands for its value, which must be one of these).
void check_types(const Cell* types) {
    Cell blk = *types;
    for (Cell* p = block::rs_head(&blk); p < block::rs_tail(&blk); ++p) {
        Cell el = *p;
        const Cell* v = &el;
        if (cell::type(&el) == TYPE_WORD) {
            // An unset word is reported here as having no value; left to the test below it would
            // be called a bad type spec.
            v = context::get(&el);
            if (cell::type(v) == TYPE_UNSET) fire(ERR_SCRIPT, "no-value", &el);
        }
        uint32_t t = cell::type(v);
        // t is the type after one lookup. TYPE_WORD here therefore means a word whose value is
        // again a word, which is accepted and not followed further.
        if (t != TYPE_DATATYPE && t != TYPE_TYPESET && t != TYPE_WORD) fire(ERR_SCRIPT, "invalid-type-spec", &el);
    }
}

// Gives the header flags for the attribute block at the head of a spec. An element that is not a
// word is an error, while a word other than the two trace ones adds no flag.
uint32_t parse_attributes(const Cell* attrs, const Cell* spec) {
    uint32_t flags = 0;
    Cell blk = *attrs;
    for (Cell* p = block::rs_head(&blk); p < block::rs_tail(&blk); ++p) {
        if (cell::type(p) != TYPE_WORD) bad_def(spec);
        uint32_t s = symbol::resolve(word::symbol(p));
        if (s == words::trace) flags |= FLAG_TRACE;
        else if (s == words::no_trace) flags |= FLAG_NO_TRACE;
    }
    return flags;
}

// Each spec word's resolved symbol is compared with those before it: a
// few dozen integers, resolved once each.
void check_duplicates(const Cell* spec) {
    Cell blk = *spec;
    Cell* head = block::rs_head(&blk);
    Cell* tail = block::rs_tail(&blk);
    // The 64 slots on the stack avoid an allocation for ordinary specs. A longer spec gets a
    // vector with one slot per cell, and since at most one symbol is stored per cell, seen[n++]
    // stays in range.
    uint32_t few[64];
    std::vector<uint32_t> many;
    uint32_t* seen = few;
    if (tail - head > 64) {
        many.resize(static_cast<size_t>(tail - head));
        seen = many.data();
    }
    uint32_t n = 0;
    for (Cell* p = head; p < tail; ++p) {
        // Set-words are passed over, so return: never clashes with an argument. Arguments,
        // refinements and locals share one list: [a /a] is a duplicate.
        if (!is_spec_word(cell::type(p))) continue;
        uint32_t sym = symbol::resolve(word::symbol(p));
        for (uint32_t i = 0; i < n; ++i)
            if (seen[i] == sym) {
                Cell dup = *p;
                fire(ERR_SCRIPT, "dup-vars", &dup);
            }
        seen[n++] = sym;
    }
}

// Answers TYPE_NULL past the end, which lets check_spec look one or two cells ahead without
// testing the bounds itself.
inline uint32_t type_at(Cell* p, Cell* tail) { return p < tail ? cell::type(p) : TYPE_NULL; }

}  // namespace

// Walks the spec once from left to right and returns the attribute flags; a malformed spec raises
// an error. The two seen_ flags enforce the order: arguments and refinements, then return:, then
// /local. For example [a [integer!] /ref b return: [integer!] /local c] passes, but moving b
// behind the return: block fails. The spec itself is not changed.
uint32_t check_spec(const Cell* spec_in) {
    Cell spec = *spec_in;
    Cell* p = block::rs_head(&spec);
    Cell* tail = block::rs_tail(&spec);
    uint32_t flags = 0;
    if (p < tail && cell::type(p) == TYPE_BLOCK) {
        flags = parse_attributes(p, &spec);
        ++p;
    }
    bool seen_return = false, seen_local = false;
    while (p < tail) {
        uint32_t t = cell::type(p);
        if (is_arg_word(t)) {
            // Locals are plain words: a get-word or lit-word after /local is refused.
            if (seen_local && t != TYPE_WORD) bad_def(&spec);
            // A doc string belongs after the type block: a [integer!] "text" passes, a "text"
            // [integer!] does not.
            if (type_at(p + 1, tail) == TYPE_STRING && type_at(p + 2, tail) == TYPE_BLOCK) bad_def(&spec);
            // Once return: has been met, further words are accepted only as locals.
            if (seen_return && !seen_local) bad_def(&spec);
            ++p;
            if (type_at(p, tail) == TYPE_BLOCK) {
                check_types(p);
                ++p;
            }
        } else if (t == TYPE_SET_WORD) {
            if (!same_symbol(p, words::return_) || seen_return || seen_local) bad_def(&spec);
            if (type_at(p + 1, tail) != TYPE_BLOCK) bad_def(&spec);
            // After the return: block may come the end, a doc string or a refinement. The
            // refinement branch then lets only /local through, because seen_return is set.
            uint32_t after = type_at(p + 2, tail);
            if (after != TYPE_NULL && after != TYPE_REFINEMENT && after != TYPE_STRING) bad_def(&spec);
            p += 2;
            seen_return = true;
        } else if (t == TYPE_REFINEMENT) {
            // A second /local passes this line and is caught by check_duplicates at the end.
            if (same_symbol(p, word::symbol(&words::_local_ref))) seen_local = true;
            else if (seen_local || seen_return) bad_def(&spec);
            // A refinement takes no type block of its own, so a block directly after it is an
            // error.
            uint32_t next = type_at(p + 1, tail);
            if (next != TYPE_NULL && !is_spec_word(next) && next != TYPE_SET_WORD && next != TYPE_STRING) bad_def(&spec);
            ++p;
        } else if (t == TYPE_STRING) {
            ++p;
        } else {
            // Also reached by a block that no word in front of it has consumed, such as a second
            // type block.
            bad_def(&spec);
        }
    }
    check_duplicates(&spec);
    return flags;
}

// Builds the function cell, pushes it and returns its context. With ctx 0 a context is made from
// the spec and the body is copied and bound to it; with a context passed in, the body is cloned
// without binding here. A null body_in stands for none, as push_new uses it. The flags go straight
// into the header.
Node make_context(const Cell* spec_in, const Cell* body_in, Node ctx, uint32_t flags) {
    Cell spec = *spec_in;
    Cell body = body_in ? *body_in : Cell{TYPE_NONE, 0, 0, 0};
    collector::Root keep_spec(&spec);
    collector::Root keep_body(&body);
    // A position beyond the end of the buffer is moved back to the end, which makes the spec empty
    // instead of negative in length.
    if (block::rs_length_q(&spec) < 0) series::set_index(&spec, series::buffer_of(&spec)->length());
    // The function keeps just the spec's node, not its index, and later readers start at the head
    // of the buffer. A spec at index 2 of [x y a b] would otherwise have x as its first argument,
    // so it is copied to a buffer of its own.
    if (series::index(&spec) > 0) {
        Cell* copy = block::clone(&spec, false, false);
        spec = *copy;
        // The clone was left on the stack; spec is rooted, so the stack slot can go.
        stack::pop(1);
    }
    Cell more;
    set_series(&more, TYPE_BLOCK, series::alloc_cells(MORE_CELLS));
    collector::Root keep_more(&more);
    auto* extra = reinterpret_cast<Cell*>(series::grow_tail(series::node(&more), MORE_CELLS * sizeof(Cell)));
    // Gives each new cell a type before the next step that can allocate, as keep_more shows this
    // block to the collector.
    for (uint32_t i = 0; i < MORE_CELLS; ++i) extra[i].header = TYPE_UNSET;
    bool made_here = ctx == 0;
    if (made_here) ctx = context::make_from_words(&spec, true, false, context::KIND_FUNCTION);
    if (making_boot) context::context_cell(ctx)->header |= context::FLAG_BOOT;
    // The owner cell of the context gets this same cell. Both share the more block through w3, so
    // the body stored below is reached from either one.
    Cell fn{TYPE_FUNCTION | flags, ctx, series::node(&spec), series::node(&more)};
    *context::owner_cell(ctx) = fn;
    if (cell::type(&body) == TYPE_BLOCK) {
        Cell* copy = made_here ? context::bind_copy(&body, ctx) : block::clone(&body, true, true);
        body = *copy;
        stack::pop(1);
        // The head is looked up again and extra is not reused, since copying the body may have
        // allocated in between.
        series::buffer_of(&more)->head_cell()[0] = body;
    } else {
        set_none(series::buffer_of(&more)->head_cell());
    }
    // Comes after the spec and more nodes are in fn, because the descriptors are read from the
    // spec in w2.
    interpreter::build_arg_list(&fn);
    stack::push(&fn);
    return ctx;
}

namespace {

// Whether the words of a spec block (its whole buffer) are, in order, the
// words of a function context: the table make_from_words would make of it.
bool words_hold(Node spec, Node ctx) {
    uint32_t n = context::word_count(ctx);
    const Cell* entries = context::word_entries(ctx);
    SeriesBuffer* b = series::buffer_of(spec);
    uint32_t k = 0;
    for (const Cell* c = b->head_cell(); c < b->tail_cell(); ++c) {
        if (!is_spec_word(cell::type(c))) continue;
        // Compares the symbols unresolved, so a word that differs only in case already counts as a
        // change.
        if (k >= n || word::symbol(c) != word::symbol(entries + k)) return false;
        ++k;
    }
    // Catches a spec that is now shorter: with a context of a b c and a spec of [a b], the loop
    // ends with k at 2 and n at 3.
    return k == n;
}

}  // namespace

// Pushes a function like fn but with another body. If the spec still fits the source's context and
// descriptor list, both functions share the spec and the list, and only a context and a more block
// are made. Otherwise everything is made anew by make_context. On the short path the body given is
// bound and stored without a copy being made here.
void push_copy(const Cell* fn_in, const Cell* body_in) {
    Cell fn = *fn_in;
    Cell body = *body_in;
    Cell spec;
    set_series(&spec, TYPE_BLOCK, fn.w2);
    collector::Root keep_fn(&fn);
    collector::Root keep_body(&body);
    collector::Root keep_spec(&spec);
    Cell list = series::buffer_of(fn.w3)->head_cell()[1];
    // The checks are needed because reflect hands out the spec block itself, so it can have been
    // changed since fn was made. An argument with a type block also leads to the long path, as
    // ListMatcher does not compare those.
    if (cell::type(&fn) != TYPE_FUNCTION || cell::type(&list) != TYPE_BLOCK || !words_hold(fn.w2, fn.w1) ||
        !arg_list_holds(fn.w2, series::node(&list))) {
        // Masking out the type leaves the flag bits, so the trace attributes carry over to the
        // copy.
        make_context(&spec, &body, 0, fn.header & ~CELL_TYPE_MASK);
        return;
    }
    // words_hold has shown that this context has the words the spec would give, so it can serve as
    // the pattern for the new one.
    Cell source = *context::context_cell(fn.w1);
    Node ctx = context::make(context::word_count(fn.w1), true, false, &source, context::KIND_FUNCTION);
    if (making_boot) context::context_cell(ctx)->header |= context::FLAG_BOOT;
    Cell more;
    set_series(&more, TYPE_BLOCK, series::alloc_cells(MORE_CELLS));
    collector::Root keep_more(&more);
    auto* cells = reinterpret_cast<Cell*>(series::grow_tail(series::node(&more), MORE_CELLS * sizeof(Cell)));
    for (uint32_t i = 0; i < MORE_CELLS; ++i) cells[i].header = TYPE_UNSET;
    Cell copy{fn.header, ctx, fn.w2, series::node(&more)};
    *context::owner_cell(ctx) = copy;
    context::bind(&body, ctx, false);
    Cell* m = series::buffer_of(&more)->head_cell();
    m[0] = body;
    // The descriptor list is shared, not copied: it depends on the spec alone, which both
    // functions have in common.
    m[1] = list;
    stack::push(&copy);
}

// Takes [spec body], for example [[a b] [a + b]]; cells after the second are ignored. The result
// is the cell make_context pushed.
Cell* make(Cell*, Cell* spec, uint32_t) {
    Cell arg = *spec;
    if (cell::type(&arg) != TYPE_BLOCK || block::rs_length_q(&arg) < 2) bad_def(&arg);
    Cell* h = block::rs_head(&arg);
    if (cell::type(h) != TYPE_BLOCK || cell::type(h + 1) != TYPE_BLOCK) bad_def(&arg);
    Cell s = h[0], b = h[1];
    uint32_t flags = check_spec(&s);
    make_context(&s, &b, 0, flags);
    return stack::top_cell();
}

// Counts /local itself plus the plain words after it: [a /local b c] gives 3, and type blocks and
// strings are skipped. Without /local the answer is 0, or -1 if require is set. start is an offset
// from the head of the buffer.
int32_t count_locals(Node spec, int32_t start, bool require) {
    SeriesBuffer* b = series::buffer_of(spec);
    Cell* p = b->head_cell() + start;
    Cell* tail = b->tail_cell();
    for (; p < tail; ++p)
        if (cell::type(p) == TYPE_REFINEMENT && same_symbol(p, word::symbol(&words::_local_ref))) break;
    if (p >= tail) return require ? -1 : 0;
    int32_t n = 1;
    for (++p; p < tail; ++p)
        if (cell::type(p) == TYPE_WORD) ++n;
    return n;
}

// Fills the slots of an unused refinement: false for the refinement, then none for each of its n -
// 1 arguments. So n = 3 pushes false, none, none.
void push_refinement_off(int32_t n) {
    set_logic(stack::push_new(), false);
    for (int32_t i = 1; i < n; ++i) set_none(stack::push_new());
}

namespace {

// The descriptors build_arg_list makes from the spec block `spec`, in
// order, handed to `out`: argument(kind, its type block or null),
// refinement(its cell, slot set) and count(n); each answers false to stop
// the walk, which then answers false. The spec is read again at each step:
// the receiver may allocate.
template <class Out>
bool walk_descriptors(Node spec, bool native, Out& out) {
    uint32_t len = series::buffer_of(spec)->length();
    uint32_t ctx_index = 0;  // index of the current word in the function's context
    int32_t refinements = 0;
    for (uint32_t i = 0; i < len; ++i) {
        Cell v = series::buffer_of(spec)->head_cell()[i];
        uint32_t t = cell::type(&v);
        Cell next{TYPE_NULL, 0, 0, 0};
        if (i + 1 < len) next = series::buffer_of(spec)->head_cell()[i + 1];
        // An empty type block counts as no type block, so such an argument is handled like an
        // untyped one.
        bool typed = cell::type(&next) == TYPE_BLOCK && block::rs_length_q(&next) > 0;
        if (is_arg_word(t) || t == TYPE_SET_WORD) {
            // The kind tells how the word was written: 0 word, 1 get-word, 2 lit-word, 3 the
            // return: set-word. set_kind stores it in the descriptor's header.
            uint32_t kind = t == TYPE_GET_WORD ? 1 : t == TYPE_LIT_WORD ? 2 : t == TYPE_SET_WORD ? 3 : 0;
            if (t == TYPE_SET_WORD && !same_symbol(&v, words::return_)) bad_def(&v);
            if (!out.argument(kind, typed ? &next : nullptr)) return false;
            // return: gets a descriptor but has no slot in the context, so the index stays.
            if (t != TYPE_SET_WORD) ++ctx_index;
        } else if (t == TYPE_REFINEMENT) {
            if (same_symbol(&v, word::symbol(&words::_local_ref))) {
                int32_t n = 0;
                // j starts at /local itself, so /local a b counts as 3. One number stands for the
                // whole group and the walk ends here.
                for (uint32_t j = i; j < len && cell::type(series::buffer_of(spec)->head_cell() + j) != TYPE_SET_WORD; ++j) ++n;
                if (n > 0 && !out.count(n)) return false;
                break;
            }
            Cell r = v;
            // The line-break flag concerns layout only; dropping it keeps it out of the
            // descriptor, whose header ListMatcher compares whole.
            r.header &= ~FLAG_NEW_LINE;
            // For [a b /x c /y], a function gives /x slot 2 and /y slot 4, their places in the
            // context, while a native numbers them 1 and 2 in order of appearance.
            word::set_index(&r, native ? static_cast<uint32_t>(++refinements) : ctx_index);
            if (!out.refinement(&r)) return false;
            ++ctx_index;
        }
    }
    // A native with refinements gets their number as a last descriptor; a spec without any, or of
    // a function, ends without it.
    return !(native && refinements > 0) || out.count(refinements);
}

// A typeset of an argument of kind `kind` (header bits 20-21).
void set_kind(Cell* d, uint32_t kind) { d->header = (d->header & ~(3u << 20)) | kind << 20; }

// The receiver that appends each descriptor to the list. It answers true throughout, so the walk
// is never cut short.
struct ListBuilder {
    Cell* list;
    bool argument(uint32_t kind, const Cell* types) {
        // Either call adds one typeset at the end of the list; without a type block it is the
        // unrestricted one that ListMatcher takes from any_value.
        if (types) typeset::make_from_block(list, types); else typeset::push(list);
        // The new cell may have moved with the list; find it at the tail.
        set_kind(block::rs_tail(list) - 1, kind);
        return true;
    }
    bool refinement(const Cell* r) {
        block::append_copy(list, r);
        return true;
    }
    bool count(int32_t n) {
        Cell c;
        set_integer(&c, n);
        block::append_copy(list, &c);
        return true;
    }
};

// Compares the descriptors with those of a list, from its cell 1; an
// argument with a type block is not compared (false).
struct ListMatcher {
    Node list;
    // The next cell to compare. It starts behind the summary cell, and arg_list_holds reads it
    // afterwards to see whether the list was used up.
    uint32_t at = 1;
    bool next_is(const Cell& c) {
        if (at >= series::buffer_of(list)->length()) return false;
        const Cell& d = series::buffer_of(list)->head_cell()[at++];
        return d.header == c.header && d.w1 == c.w1 && d.w2 == c.w2 && d.w3 == c.w3;
    }
    bool argument(uint32_t kind, const Cell* types) {
        // The words in a type block stand for their values, so the typeset would have to be built
        // again to compare it.
        if (types) return false;
        Cell ts = typeset::any_value();
        set_kind(&ts, kind);
        return next_is(ts);
    }
    bool refinement(const Cell* r) { return next_is(*r); }
    bool count(int32_t n) {
        Cell c;
        set_integer(&c, n);
        return next_is(c);
    }
};

}  // namespace

// Reads the spec in w2 and returns a new list. For a function with [a 'b /ref c] that is none, a
// typeset of kind 0, one of kind 2, /ref with slot 2 and a typeset of kind 0. The roots end with
// this call, so the caller must store the node where the collector finds it before allocating
// again.
Node build_arg_list(const Cell* fn) {
    bool native = cell::type(fn) == TYPE_NATIVE || cell::type(fn) == TYPE_ACTION;
    Cell list;
    block::make_at(&list, 8);
    collector::Root keep_list(&list);
    // Cell 0 is kept for the caller's summary of the list (see the header).
    Cell summary{TYPE_NONE, 0, 0, 0};
    block::append_copy(&list, &summary);
    Cell spec;
    set_series(&spec, TYPE_BLOCK, fn->w2);
    collector::Root keep_spec(&spec);
    ListBuilder out{&list};
    walk_descriptors(series::node(&spec), native, out);
    return series::node(&list);
}

bool arg_list_holds(Node spec, Node list) {
    ListMatcher out{list};
    // The walk proves that the list starts with the right descriptors; the length test then
    // refuses a list with cells left over. The walk must come first, as it advances at.
    return walk_descriptors(spec, false, out) && out.at == series::buffer_of(list)->length();
}

// Finds the n-th spec word, counted from 1, with refinements and locals included and return: left
// out: n = 3 in [a /b 'c] gives the word c. If fn has no spec or too few words, out keeps the
// anonymous tag.
void arg_word(const Cell* fn, int n, Cell* out) {
    *out = words::_anon_tag;
    uint32_t t = cell::type(fn);
    if (t != TYPE_FUNCTION && t != TYPE_ROUTINE && t != TYPE_NATIVE && t != TYPE_ACTION && t != TYPE_OP) return;
    SeriesBuffer* b = series::buffer_of(fn->w2);
    int k = 0;
    for (Cell* p = b->head_cell(); p < b->tail_cell(); ++p) {
        if (is_spec_word(cell::type(p)) && ++k == n) {
            *out = *p;
            out->header = TYPE_WORD;
            return;
        }
    }
}

// Writes its answer to the first argument slot. The spec and body are the function's own blocks,
// not copies, so changes to them reach the function; the word list is a new block.
Cell* reflect(Cell* fn, uint32_t field) {
    uint32_t f = symbol::resolve(field);
    Cell* result = stack::arguments;
    if (f == symbol::resolve(words::spec)) {
        set_series(result, TYPE_BLOCK, fn->w2);
    } else if (f == symbol::resolve(words::body)) {
        *result = series::buffer_of(fn->w3)->head_cell()[0];
    } else if (f == symbol::resolve(words::words_)) {
        // Read before make_at writes to result, which may be the very cell fn points to.
        Node ctx = fn->w1;
        Cell* copy = block::make_at(result, static_cast<int32_t>(context::word_count(ctx)));
        Cell blk = *copy;
        for (uint32_t i = 0; i < context::word_count(ctx); ++i) {
            Cell w = context::word_entries(ctx)[i];
            w.header = TYPE_WORD;
            // Binds the word to the function's context at its own slot, so it refers to the
            // function's variable.
            word::set_context(&w, ctx);
            word::set_index(&w, i);
            block::append_copy(&blk, &w);
        }
        *result = blk;
    } else {
        fire(ERR_INTERNAL, "not-done");
    }
    return result;
}

int32_t form(Cell*, Cell* buffer, Cell*, int32_t part) {
    string::concatenate_literal(buffer, "?function?");
    // The text has 10 characters, taken off the room left in part.
    return part - 10;
}

// Writes the prefix, the spec and the body, with part, the room left, passed from step to step.
// "func " takes 5 from it.
int32_t mold_with_prefix(const char* prefix, Cell* value, Cell* buffer, bool all, bool flat, Cell* arg,
                             int32_t part, int32_t indent) {
    string::concatenate_literal(buffer, prefix);
    part -= static_cast<int32_t>(std::char_traits<char>::length(prefix));
    Cell spec;
    set_series(&spec, TYPE_BLOCK, value->w2);
    part = actions::mold(&spec, buffer, false, all, flat, arg, part, indent);
    Cell body = series::buffer_of(value->w3)->head_cell()[0];
    // Two blocks can stand side by side, as in func [a][a + 1]. Another kind of body, such as the
    // none of a routine, needs a space, paid for by part - 1.
    if (cell::type(&body) == TYPE_BLOCK) return actions::mold(&body, buffer, false, all, flat, arg, part, indent);
    string::concatenate_literal(buffer, " ");
    return actions::mold(&body, buffer, false, all, flat, arg, part - 1, indent);
}

int32_t mold(Cell* value, Cell* buffer, bool, bool all, bool flat, Cell* arg, int32_t part, int32_t indent) {
    return mold_with_prefix("func ", value, buffer, all, flat, arg, part, indent);
}

int32_t compare(Cell* value1, Cell* value2, int32_t op) {
    // Passes the more nodes as the identity. make_context and push_copy give each function a more
    // block of its own, so alike specs and bodies do not make two functions the same.
    return native::compare_identity(value1, value2, op, value1->w3, value2->w3);
}

// Marks the three nodes the cell holds; the body and the descriptor list are reached through the
// more block.
void mark(const Cell* value) {
    gc::mark_context(value->w1);
    gc::mark_block(value->w2);
    gc::mark_block(value->w3);
}

void init() {
    datatypes::empty_row()
        .set<ACT_MAKE>(make).set<ACT_REFLECT>(reflect).set<ACT_FORM>(form).set<ACT_MOLD>(mold)
        .set<ACT_COMPARE>(compare)
        .register_as(TYPE_FUNCTION, TYPE_CONTEXT, "function!", {mark, datatype::NOTHING_TO_FREE});
}

}  // namespace zel::function

namespace zel::routine {

namespace {
// The bodies in the order registered (a routine keeps its body's number,
// its position plus one), and each name's position: several hundred are
// registered and looked up at every start.
std::vector<Body>& bodies() {
    // A static inside the function is made at its first use, so bodies can be registered even
    // while other files' globals are still being set up.
    static std::vector<Body> b;
    return b;
}
std::vector<uint8_t>& tested() {
    static std::vector<uint8_t> t;
    return t;
}
std::unordered_map<std::string, uint32_t>& positions() {
    static std::unordered_map<std::string, uint32_t> p;
    return p;
}
// The frame ways beside the bodies, by the same position.
std::vector<routine_table::FrameWay>& frame_ways() {
    static std::vector<routine_table::FrameWay> f;
    return f;
}
}  // namespace

// Plain views of the vectors above. register_body renews them each time because push_back may move
// the storage, so a pointer kept across a registration can go stale.
const Body* body_table = nullptr;
uint32_t body_count = 0;
const uint8_t* tested_table = nullptr;

// Keeps the vectors in step, one position per name. A name registered again replaces its entry in
// place, so numbers already stored in routines stay valid.
void register_body(const char* name, Body body, routine_table::FrameWay frame, uint8_t tested_type) {
    std::vector<Body>& table = bodies();
    std::vector<uint8_t>& types = tested();
    auto [at, fresh] = positions().emplace(name, static_cast<uint32_t>(table.size()));
    if (fresh) {
        table.push_back(body);
        frame_ways().push_back(frame);
        types.push_back(tested_type);
    } else {
        table[at->second] = body;
        frame_ways()[at->second] = frame;
        types[at->second] = tested_type;
    }
    body_table = table.data();
    tested_table = types.data();
    body_count = static_cast<uint32_t>(table.size());
}

routine_table::FrameWay frame_way_at(uint32_t number) {
    // The number 0, for no body, wraps to the largest uint32_t when 1 is taken off, so the one
    // comparison refuses it as well as numbers that are too high.
    return number - 1 < body_count ? frame_ways()[number - 1] : nullptr;
}

// Position plus one, so that 0 can mean an unknown name.
uint32_t body_number(const char* name) {
    auto at = positions().find(name);
    return at == positions().end() ? 0 : at->second + 1;
}


// Makes a routine by building a function without a body and then rewriting the cell on the stack
// top.
Cell* push_new(const Cell* spec_in, const char* body_name) {
    uint32_t number = body_number(body_name);
    Cell spec = *spec_in;
    // Tested before anything is built, so an unknown name leaves nothing half made.
    if (!number) fire(ERR_SCRIPT, "invalid-arg", &spec);
    function::check_spec(&spec);
    Node ctx = function::make_context(&spec, nullptr, 0, 0);
    Cell* r = stack::top_cell();
    Cell* more = series::buffer_of(r->w3)->head_cell();
    set_integer(more + 2, static_cast<int32_t>(number));
    set_integer(more + 4, -1);
    uint32_t arity = 0;
    for (Cell* p = block::rs_head(&spec); p < block::rs_tail(&spec); ++p)
        if (cell::type(p) == TYPE_WORD) ++arity;
    // Replaces the whole header, which turns the function! cell into a routine!. The arity goes to
    // bits 25 to 29, with room for 0 to 31.
    r->header = TYPE_ROUTINE | (arity & 0x1F) << 25;
    // Comes before the owner cell is written again: that cell still holds the function! form from
    // make_context and must receive the finished header.
    interpreter::set_routine_kind(r);
    *context::owner_cell(ctx) = *r;
    return r;
}

int32_t form(Cell*, Cell* buffer, Cell*, int32_t part) {
    string::concatenate_literal(buffer, "?routine?");
    return part - 9;
}

int32_t mold(Cell* value, Cell* buffer, bool, bool all, bool flat, Cell* arg, int32_t part, int32_t indent) {
    return function::mold_with_prefix("routine ", value, buffer, all, flat, arg, part, indent);
}

void init() {
    // The make action is taken out of the inherited row; routines come from push_new.
    datatypes::inherited_row()
        .empty(ACT_MAKE).set<ACT_FORM>(form).set<ACT_MOLD>(mold).set<ACT_COMPARE>(function::compare)
        .register_as(TYPE_ROUTINE, TYPE_FUNCTION, "routine!", {function::mark, datatype::NOTHING_TO_FREE});
}

}  // namespace zel::routine

namespace zel::function {

namespace {

// What the walk of a body for its locals keeps: the words found, and by
// resolved symbol (words compare case-insensitively) whether a word is a
// spec word or already found, so that each word is looked up once. The
// table lives on between walks: an entry counts when it holds this walk's
// mark, so nothing is cleared, even after a walk an error cut short.
std::vector<uint32_t> seen_marks;
uint32_t seen_mark = 0;

struct Locals {
    Cell* result;
    uint32_t foreach, remove_each, repeat;  // resolved
    uint32_t mark;

    Locals(Cell* result_cell) : result(result_cell) {
        foreach = symbol::resolve(words::foreach);
        remove_each = symbol::resolve(words::remove_each);
        repeat = symbol::resolve(words::repeat);
        // (Nothing in the walk makes a symbol: the table covers every one.)
        if (seen_marks.size() <= symbol::count()) seen_marks.resize(symbol::count() + 1024);
        // After 2^32 walks the mark wraps to 0. Old entries could then match a reused mark, so the
        // table is cleared once, and 0 remains the value of an entry never marked.
        if (++seen_mark == 0) {
            std::fill(seen_marks.begin(), seen_marks.end(), 0);
            seen_mark = 1;
        }
        mark = seen_mark;
    }
    // Whether the word was seen before; it is from now on.
    bool seen(const Cell* w) {
        uint32_t& entry = seen_marks[symbol::resolve(word::symbol(w))];
        if (entry == mark) return true;
        entry = mark;
        return false;
    }
};

// Adds a word to the locals unless the spec has it or it was added.
void add_local(Locals& l, const Cell* w) {
    if (l.seen(w)) return;
    Cell copy = *w;
    // A set-word, get-word or lit-word becomes a plain word, the only form check_spec takes after
    // /local.
    copy.header = TYPE_WORD;
    block::append_copy(l.result, &copy);
}

// Adds set-words, the words of foreach and remove-each, and the counter of repeat, going down into
// blocks and parens. [x: 1 foreach [k v] b [y: k] repeat i 3 []] gives x k v y i.
void collect_body(Locals& l, const Cell* body) {
    Cell blk = *body;
    Pin pin(&blk);
    // A block met again inside itself has nothing new: it is not walked twice.
    cycles::Guard inside(series::node(&blk));
    Cell* p = block::rs_head(&blk);
    Cell* tail = block::rs_tail(&blk);
    for (; p < tail; ++p) {
        uint32_t t = cell::type(p);
        if (t == TYPE_SET_WORD) {
            add_local(l, p);
        } else if (t == TYPE_WORD && p + 1 < tail) {
            // The word is recognised by its symbol, not its value, so a block that is mere data
            // but contains foreach x adds x too.
            uint32_t s = symbol::resolve(word::symbol(p));
            Cell* next = p + 1;
            uint32_t nt = cell::type(next);
            if (s == l.foreach || s == l.remove_each) {
                if (nt == TYPE_BLOCK) {
                    Cell inner = *next;
                    for (Cell* q = block::rs_head(&inner); q < block::rs_tail(&inner); ++q) {
                        uint32_t qt = cell::type(q);
                        if (qt == TYPE_WORD || qt == TYPE_GET_WORD || qt == TYPE_LIT_WORD) add_local(l, q);
                    }
                } else if (nt == TYPE_WORD || nt == TYPE_SET_WORD) {
                    add_local(l, next);
                }
            } else if (s == l.repeat && (nt == TYPE_WORD || nt == TYPE_SET_WORD)) {
                add_local(l, next);
            }
        } else if ((t == TYPE_BLOCK || t == TYPE_PAREN) && !cycles::find(series::node(p))) {
            collect_body(l, p);
        }
    }
}

}  // namespace

// Changes spec in place and pushes the list of locals found. With spec [a /extern b] and body [a:
// 1 b: 2 c: 3], the spec becomes [a /local c] and the pushed block is [c].
Cell* collect_words(Cell* spec, Cell* body) {
    Cell result, ignore;
    block::make_at(&result, 8);
    collector::Root keep_result(&result);
    // Copied before the spec is cut, so the words behind /extern are still there to be ignored.
    Cell* copy = block::clone(spec, false, false);
    ignore = *copy;
    stack::pop(1);
    collector::Root keep_ignore(&ignore);
    // /extern words are never made local (they stay in the ignore list); the
    // words of a /local after them are kept as locals; the spec is cut at /extern.
    Cell* head = block::rs_head(spec);
    Cell* tail = block::rs_tail(spec);
    bool has_extern = false;
    for (Cell* p = head; p < tail; ++p) {
        if (cell::type(p) != TYPE_REFINEMENT || !same_symbol(p, word::symbol(&words::_extern_ref))) continue;
        has_extern = true;
        // Measured from the head of the buffer, not from the spec's own position.
        uint32_t at = static_cast<uint32_t>(p - series::buffer_of(spec)->head_cell());
        Cell* q = p + 1;
        while (q < tail && cell::type(q) == TYPE_WORD) ++q;
        if (q < tail && cell::type(q) == TYPE_REFINEMENT && same_symbol(q, word::symbol(&words::_local_ref))) {
            for (++q; q < tail; ++q) {
                if (cell::type(q) != TYPE_WORD) continue;
                Cell w = *q;
                // These words are in the ignore list as well, so the body walk does not add them a
                // second time.
                block::append_copy(&result, &w);
            }
        }
        block::set_tail_at(spec, at);
        break;
    }
    if (has_extern) {
        // The part behind /extern has been cut from the spec, so a later check_spec would not see
        // it; the element types are checked here instead.
        for (Cell* p = block::rs_head(&ignore); p < block::rs_tail(&ignore); ++p) {
            uint32_t t = cell::type(p);
            bool ok = t == TYPE_WORD || t == TYPE_BLOCK || t == TYPE_STRING || t == TYPE_SET_WORD ||
                      t == TYPE_LIT_WORD || t == TYPE_GET_WORD || t == TYPE_REFINEMENT;
            if (!ok) {
                Cell bad = *p;
                fire(ERR_SCRIPT, "bad-func-extern", &bad);
            }
        }
    }
    for (Cell* p = block::rs_head(&ignore); p < block::rs_tail(&ignore); ++p) {
        uint32_t t = cell::type(p);
        // This covers return: too, so a spec with return: keeps a return: in the body from
        // becoming a local.
        if (t == TYPE_SET_WORD || t == TYPE_LIT_WORD || t == TYPE_GET_WORD || t == TYPE_REFINEMENT) p->header = TYPE_WORD;
    }
    Locals l(&result);
    for (Cell* p = block::rs_head(&ignore); p < block::rs_tail(&ignore); ++p)
        if (word::any_word_q(cell::type(p))) l.seen(p);
    collect_body(l, body);
    if (block::rs_length_q(&result) > 0) {
        bool has_local = false;
        for (Cell* p = block::rs_head(spec); p < block::rs_tail(spec); ++p)
            if (cell::type(p) == TYPE_REFINEMENT && same_symbol(p, word::symbol(&words::_local_ref))) has_local = true;
        // Existing locals stand at the end of the spec, so new ones can simply follow; /local is
        // added only if the spec has none.
        if (!has_local) block::append_copy(spec, &words::_local_ref);
        for (Cell* p = block::rs_head(&result); p < block::rs_tail(&result); ++p) {
            // A body that sets local: puts that word in the result. Added after /local it would be
            // a duplicate for check_duplicates.
            if (symbol::resolve(word::symbol(p)) == symbol::resolve(word::symbol(&words::_local_ref))) continue;
            Cell w = *p;
            block::append_copy(spec, &w);
        }
    }
    return stack::push(&result);
}

}  // namespace zel::function
