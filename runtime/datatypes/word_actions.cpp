// The actions of the word family and issue!: make and to, form, mold,
// compare, index?; and their registrations.
#include <string>
#include "runtime/datatype.h"
#include "runtime/memory/mark.h"
#include "runtime/datatypes/row.h"
#include "runtime/datatypes/char.h"
#include "runtime/datatypes/logic.h"
#include "runtime/datatypes/context.h"
#include "runtime/datatypes/string.h"
#include "runtime/datatypes/types.h"
#include "runtime/datatypes/word.h"
#include "runtime/errors.h"
#include "runtime/stack.h"
#include "runtime/text/unicode.h"
#include "runtime/text/utf8.h"

namespace zel::word {

namespace {

// The requested type is wrapped in a datatype cell, so the error can carry both the target type
// and the refused spec.
[[noreturn]] void bad_to_arg(uint32_t type, const Cell* spec) {
    Cell t;
    set_datatype(&t, type);
    fire(ERR_SCRIPT, "bad-to-arg", &t, spec);
}

// The UTF-8 text of a string-family value from its head.
std::string utf8_of(const Cell* str) {
    SeriesBuffer* buf = series::buffer_of(str);
    uint32_t unit = unicode::text_unit(buf);
    // The head index counts units, not bytes: index 3 in a text of 2-byte units starts 6 bytes in.
    const uint8_t* start = buf->head_ptr() + uint64_t{string::head_index(str)} * unit;
    std::string out(unicode::utf8_size_range(start, buf->tail_ptr(), unit), '\0');
    // The string was sized beforehand, so the encoder writes straight into it; the resize then
    // keeps just the bytes it reports.
    out.resize(unicode::encode_string_utf8(str, reinterpret_cast<uint8_t*>(out.data()), -1, false));
    return out;
}

// The word-family value that a text loads as on its own, bound to the
// global context; a text that is not one word raises invalid-chars.
Cell word_from_text(const std::string& text) {
    uint32_t start, length;
    auto bytes = reinterpret_cast<const uint8_t*>(text.data());
    uint32_t type = scan_text(bytes, static_cast<uint32_t>(text.size()), &start, &length);
    if (!any_word_q(type)) fire(ERR_SCRIPT, "invalid-chars");
    Cell w;
    make_at(symbol::make_from_bytes(bytes + start, length), &w);
    cell::set_type(&w, type);
    return w;
}

bool plain_word_type(uint32_t t) { return t == TYPE_WORD || t == TYPE_SET_WORD || t == TYPE_GET_WORD || t == TYPE_LIT_WORD; }

// Appends one ASCII character to a text buffer; the budget less one.
int32_t append_mark(Cell* buffer, char mark, int32_t part) {
    char text[2] = {mark, 0};
    string::concatenate_literal(buffer, text);
    return part - 1;
}

}  // namespace

// Serves both make and to. Each accepted spec first becomes some word-family cell in result, and
// the requested type is stamped on at the end, so the cases need not agree on a type. An existing
// word keeps its context, symbol and index.
Cell* make(Cell* /*proto*/, Cell* spec, uint32_t type) {
    Cell s = *spec;
    Cell result;
    switch (cell::type(&s)) {
        case TYPE_WORD:
        case TYPE_SET_WORD:
        case TYPE_LIT_WORD:
        case TYPE_GET_WORD: result = s; break;
        case TYPE_ISSUE:
        case TYPE_REFINEMENT:
            // Issues and refinements can have names that no word could have, such as 123, so the
            // name is scanned again and refused unless it would load as a plain word.
            if (!plain_word_type(scan_name(s.w2))) bad_to_arg(type, &s);
            result = s;
            if (context::bind_word(context::global, &result) < 0) {
                // Not yet a global word: bound there, unset, like a new word.
                result.w1 = context::global;
                result.w3 = 0xFFFFFFFFu;
            }
            break;
        case TYPE_STRING: result = word_from_text(utf8_of(&s)); break;
        case TYPE_CHAR: {
            uint8_t bytes[4];
            int n = utf8::encode(char_::code_point(&s), bytes);
            // The character goes through the same scan as a string, so one that cannot stand alone
            // as a word, such as a digit, raises invalid-chars.
            result = word_from_text(std::string(reinterpret_cast<char*>(bytes), static_cast<size_t>(n)));
            break;
        }
        case TYPE_DATATYPE: {
            const char* name = datatype::name_of(datatype::type_of(&s));
            // A type number without a name has no word to become, so it is refused like any
            // unsupported spec.
            if (!name) bad_to_arg(type, &s);
            load(name, &result);
            break;
        }
        case TYPE_LOGIC: load(logic::get(&s) ? "true" : "false", &result); break;
        default: bad_to_arg(type, &s);
    }
    // Replaces whatever type the case left, so making a word! from "foo:" gives foo, not foo:.
    cell::set_type(&result, type);
    return stack::push(&result);
}

int32_t form(Cell* value, Cell* buffer, Cell* /*arg*/, int32_t part) {
    // The name joins through a string cell that shares the symbol's cached
    // name; nothing in the symbol table is touched.
    Cell name;
    symbol::name_string(value->w2, &name);
    string::concatenate(buffer, &name, -1, 0, false, 0);
    // The budget falls by the length of the name: a three-character name takes part from 10 to 7.
    return part - string::rs_length_q(&name);
}

// Nesting the calls sets the output order, since the inner one runs first. For a set-word! form
// writes the name and then the colon follows; for the others the mark is written before the name.
// Either way the budget passes through both: foo: with part 10 leaves 10 - 3 - 1 = 6.
int32_t mold(Cell* value, Cell* buffer, bool, bool, bool, Cell* arg, int32_t part, int32_t) {
    Cell v = *value;
    switch (cell::type(&v)) {
        case TYPE_SET_WORD: return append_mark(buffer, ':', form(&v, buffer, arg, part));
        case TYPE_LIT_WORD: return form(&v, buffer, arg, append_mark(buffer, '\'', part));
        case TYPE_GET_WORD: return form(&v, buffer, arg, append_mark(buffer, ':', part));
        case TYPE_REFINEMENT: return form(&v, buffer, arg, append_mark(buffer, '/', part));
        case TYPE_ISSUE: return form(&v, buffer, arg, append_mark(buffer, '#', part));
        default: return form(&v, buffer, arg, part);
    }
}

int32_t compare(Cell* value1, Cell* value2, int32_t op) {
    uint32_t t1 = cell::type(value1), t2 = cell::type(value2);
    // An issue! on the right compares only with another issue!. The opposite mix, an issue! on the
    // left, is refused by issue::compare before it gets here.
    if ((t2 == TYPE_ISSUE && t1 != TYPE_ISSUE) || !any_word_q(t2)) return NOT_COMPARABLE;
    uint32_t s1 = value1->w2, s2 = value2->w2;
    switch (op) {
        case COMP_EQUAL:
        case COMP_NOT_EQUAL:
        // Resolving the ids makes case variants match, so Foo equals foo. The types are not looked
        // at, so foo: equals foo as well.
        case COMP_FIND: return symbol::resolve(s1) == symbol::resolve(s2) ? 0 : 1;
        // The ids are compared as interned, so spelling counts, and so does the type. The same
        // test below also asks for the same context.
        case COMP_STRICT_EQUAL: return t1 == t2 && s1 == s2 ? 0 : 1;
        case COMP_SAME: return s1 == s2 && value1->w1 == value2->w1 && t1 == t2 ? 0 : 1;
        case COMP_EQUAL_WORD:
        case COMP_NOT_EQUAL_WORD: {
            if (op == COMP_NOT_EQUAL_WORD) s1 = symbol::resolve(s1), s2 = symbol::resolve(s2);
            // A word! and a lit-word! count as one type here, in either order; the other members
            // match only their own type.
            bool word_and_lit = (t1 == TYPE_WORD && t2 == TYPE_LIT_WORD) || (t1 == TYPE_LIT_WORD && t2 == TYPE_WORD);
            return (word_and_lit || t1 == t2) && s1 == s2 ? 0 : 1;
        }
        default: return symbol::compare_ids(s1, s2, op);
    }
}

void index_q() {
    Cell w = *stack::arguments;
    Cell result;
    // Stored indexes start at 0 and reported ones at 1, so index 4 gives 5. An index of -1 gives
    // none instead of 0.
    if (static_cast<int32_t>(w.w3) == -1) set_none(&result); else set_integer(&result, static_cast<int32_t>(w.w3) + 1);
    stack::set_last(&result);
}

// The context is the one heap node a word refers to; its symbol and index are plain numbers with
// nothing to mark.
void mark(const Cell* value) { gc::mark_context(value->w1); }

void init() {
    datatypes::empty_row()
        .set<ACT_MAKE>(make)
        .set<ACT_TO>(make)
        .set<ACT_FORM>(form)
        .set<ACT_MOLD>(mold)
        .set<ACT_COMPARE>(compare)
        .set<ACT_INDEX_Q>(index_q)
        .register_as(TYPE_WORD, TYPE_SYMBOL, "word!", {word::mark, datatype::NOTHING_TO_FREE});
}

}  // namespace zel::word

namespace zel::issue {

// A string or character is interned as it is, without the word scan, so "123" makes a valid issue.
// A word-family value changes only its type and keeps its binding. Other specs go to word::make,
// which puts the issue type on its result or raises bad-to-arg.
Cell* make(Cell* proto, Cell* spec, uint32_t type) {
    Cell s = *spec;
    uint32_t t = cell::type(&s);
    if (word::any_word_q(t)) {
        cell::set_type(&s, type);
        return stack::push(&s);
    }
    if (t != TYPE_STRING && t != TYPE_CHAR) return word::make(proto, spec, type);
    uint32_t sym;
    if (t == TYPE_CHAR) {
        uint8_t bytes[4];
        int n = utf8::encode(char_::code_point(&s), bytes);
        sym = symbol::make_from_bytes(bytes, static_cast<uint32_t>(n));
    } else {
        sym = symbol::make_from_string(&s);
    }
    Cell result{type, context::global, sym, 0xFFFFFFFFu};
    return stack::push(&result);
}

int32_t compare(Cell* value1, Cell* value2, int32_t op) {
    // word::compare would accept an issue! on the left with a word on the right, so that mix has
    // to be stopped here.
    if (cell::type(value2) != TYPE_ISSUE) return NOT_COMPARABLE;
    return word::compare(value1, value2, op);
}

// The row starts from what word! provides, so index? must be emptied explicitly or issue! would
// inherit it.
void init() {
    datatypes::inherited_row()
        .set<ACT_MAKE>(make)
        .set<ACT_TO>(make)
        .set<ACT_MOLD>(word::mold)
        .set<ACT_COMPARE>(compare)
        .empty(ACT_INDEX_Q)
        .register_as(TYPE_ISSUE, TYPE_WORD, "issue!", {word::mark, datatype::NOTHING_TO_FREE});
}

}  // namespace zel::issue

namespace zel {

namespace {
// set-word!, lit-word! and get-word! differ from word! only in their mold.
void register_word_child(uint32_t type, const char* name) {
    datatypes::inherited_row().set<ACT_MOLD>(word::mold).register_as(type, TYPE_WORD, name, {word::mark, datatype::NOTHING_TO_FREE});
}
}  // namespace

namespace lit_word {
void init() { register_word_child(TYPE_LIT_WORD, "lit-word!"); }
}  // namespace lit_word

namespace set_word {
void init() { register_word_child(TYPE_SET_WORD, "set-word!"); }
}  // namespace set_word

namespace get_word {
void init() { register_word_child(TYPE_GET_WORD, "get-word!"); }
}  // namespace get_word

namespace refinement {
// Make, to, form and compare are inherited from word!, so a refinement! is built by word::make
// with its own type passed in; index? is taken out.
void init() {
    datatypes::inherited_row()
        .set<ACT_MOLD>(word::mold)
        .empty(ACT_INDEX_Q)
        .register_as(TYPE_REFINEMENT, TYPE_WORD, "refinement!", {word::mark, datatype::NOTHING_TO_FREE});
}
}  // namespace refinement

}  // namespace zel
