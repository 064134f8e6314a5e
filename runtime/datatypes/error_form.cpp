// The report of an error, which is also its form: the class title and the
// catalogue's message, then where and near what the error arose.
#include <string>
#include "runtime/actions.h"
#include "runtime/datatypes/error.h"
#include "runtime/datatypes/string.h"
#include "runtime/datatypes/word.h"
#include "runtime/error_catalog.h"
#include "runtime/memory/collector.h"
#include "runtime/stack_calls.h"
#include "runtime/text/utf8.h"

namespace zel::error {

namespace {

// The molded (or formed) text of a value, flat, cut at `limit` characters.
std::string value_text(const Cell* value, int32_t limit, bool only, bool formed) {
    collector::RootedCell v(*value);
    collector::RootedCell out;
    string::rs_make_at(out.get(), 64);
    Cell part;
    set_integer(&part, limit);
    if (formed)
        actions::form(v.get(), out.get(), &part, limit);
    else
        actions::mold(v.get(), out.get(), only, false, true, &part, limit, 0);
    SeriesBuffer* b = series::buffer_of(out.get());
    std::string text;
    uint32_t unit = b->unit();
    uint32_t n = b->length();
    for (uint32_t i = 0; i < n && static_cast<int32_t>(i) < limit; ++i) {
        uint32_t cp = string::get_char(b->head_ptr() + i * unit, unit);
        uint8_t buf[4];
        int len = utf8::encode(cp, buf);
        text.append(reinterpret_cast<char*>(buf), static_cast<size_t>(len));
    }
    return text;
}

// The message from the catalogue's template: texts as they are, arguments
// formed for a syntax or user error and molded for the others, each cut at
// 80 characters, one blank between pieces. An error the catalogue does not
// know is reported as an invalid error naming its id (the error itself is
// left as it is).
std::string message(const Cell* err, std::string* title) {
    ErrClass cls = errors::class_of(err);
    const error_catalog::Entry* entry = error_catalog::find(cls, errors::id_of(err));
    *title = errors::class_title(cls);
    if (!entry) {
        *title = errors::class_title(ERR_INTERNAL);
        const error_catalog::Entry* invalid = error_catalog::find(ERR_INTERNAL, "invalid-error");
        std::string head = invalid && !invalid->pieces.empty() ? invalid->pieces[0].text : "invalid error:";
        return head + " " + errors::id_of(err);
    }
    std::string text;
    for (const error_catalog::Piece& piece : entry->pieces) {
        if (!text.empty()) text += ' ';
        if (piece.arg == 0) {
            text += piece.text;
            continue;
        }
        const Cell* a = errors::arg_of(err, piece.arg);
        Cell none;
        set_none(&none);
        text += value_text(a ? a : &none, 80, false, cls == ERR_SYNTAX || cls == ERR_USER);
    }
    return text;
}

}  // namespace

std::string report(const Cell* err_in) {
    collector::RootedCell err(*err_in);
    std::string title;
    std::string body = message(err.get(), &title);
    std::string text = "*** " + title + ": " + body;
    text += "\n*** Where: ";
    const Cell* where = field(err.get(), FIELD_WHERE);
    if (where && cell::type(where) == TYPE_WORD)
        text += symbol_text(word::symbol(where));
    else if (where && cell::type(where) == TYPE_STRING)
        text += value_text(where, NO_LIMIT, false, true);
    else if (where && cell::type(where) == TYPE_BLOCK)
        text += value_text(where, NO_LIMIT, true, false);  // the values it names, as written
    else
        text += "???";
    text += "\n*** Near : ";
    const Cell* near_field = errors::near_of(err.get());
    if (near_field) {
        Cell near = *near_field;
        // Code in a paren is shown like code in a block: from the failing expression on.
        if (cell::type(&near) == TYPE_PAREN) cell::set_type(&near, TYPE_BLOCK);
        if (cell::type(&near) == TYPE_BLOCK) text += value_text(&near, 40, true, false);
        // (A text: the source line a syntax error was found on.)
        else if (cell::type(&near) == TYPE_STRING) text += value_text(&near, 40, false, true);
    }
    // The calls the error arose in: a block of their words as the error
    // recorded them, or a frame count, whose frames are traced as they stand.
    int32_t level = trace_level();
    const Cell* calls = field(err.get(), FIELD_STACK);
    if (level && calls && cell::type(calls) == TYPE_BLOCK) {
        text += "\n*** Stack: " + value_text(calls, NO_LIMIT, true, true);
    } else if (level && calls && cell::type(calls) == TYPE_INTEGER) {
        int32_t n = cell::get_int(calls);
        collector::RootedCell traced;
        string::rs_make_at(traced.get(), 64);
        const CallFrame* end = stack::call_begin + (n < 0 ? 0 : n);
        stack::trace_to_string(level, traced.get(), end, NO_LIMIT);
        text += "\n*** Stack: " + value_text(traced.get(), NO_LIMIT, false, true);
    }
    return text;
}

int32_t form(Cell* value, Cell* buffer, Cell*, int32_t part) {
    std::string text = report(value);
    string::concatenate_utf8(buffer, text.data(), static_cast<uint32_t>(text.size()));
    return part - static_cast<int32_t>(text.size());
}

}  // namespace zel::error
