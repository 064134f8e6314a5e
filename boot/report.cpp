// Error reports: the class title and the catalogue's message, then where
// and near what the error arose.
#include "boot/report.h"
#include <string>
#include "runtime/actions.h"
#include "runtime/error_catalog.h"
#include "runtime/datatypes/string.h"
#include "runtime/datatypes/symbol.h"
#include "runtime/datatypes/word.h"
#include "runtime/errors.h"
#include "runtime/evaluator/interpreter.h"
#include "runtime/memory/collector.h"
#include "runtime/memory/memory.h"
#include "runtime/stack.h"
#include "runtime/stdout.h"
#include "runtime/text/utf8.h"

namespace zel::boot {

namespace {

// The molded (or formed) text of a value, flat, cut at `limit` characters.
std::string value_text(const Cell* value, int32_t limit, bool only, bool formed = false) {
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

std::string symbol_text(uint32_t sym) {
    uint32_t len = 0;
    const uint8_t* name = symbol::name_bytes(sym, &len);
    return std::string(reinterpret_cast<const char*>(name), len);
}

// The name of the innermost call that is not a block body. An assignment
// counts as a call named by its set-word: the innermost one still running
// is inner to every frame that was already marked when it began.
std::string where() {
    uint32_t assigned = 0;
    const CallFrame* began = nullptr;
    for (const interpreter::CodeFrame* cf = interpreter::code_frame; cf && !assigned; cf = cf->prev) {
        if (const interpreter::Assigning* a = interpreter::assignment_in(cf)) {
            assigned = word::symbol(a->set_word);
            began = a->top;
        } else if (cf->cursor && cell::type(cf->cursor) == TYPE_SET_WORD) {
            assigned = word::symbol(cf->cursor);
            began = cf->entry_top;
        }
    }
    for (CallFrame* f = stack::call_top - 1; f >= stack::call_begin; --f) {
        if (assigned && began > f) return symbol_text(assigned);
        uint32_t sym = stack::frame_symbol(f);
        if (!sym) continue;
        std::string s = symbol_text(sym);
        if (s == "<body>" || s == "<anon>") continue;
        return s;
    }
    if (assigned) return symbol_text(assigned);
    return "???";
}

// The message of an error from its catalogue template: texts as they are,
// arguments formed for a syntax error and molded for the others, each cut
// at 80 characters, one blank between pieces. An error the catalogue does
// not know is reported as an invalid error naming its id.
std::string message(const Cell* error, std::string* title) {
    ErrClass cls = errors::class_of(error);
    const error_catalog::Entry* entry = error_catalog::find(cls, errors::id_of(error));
    *title = errors::class_title(cls);
    if (!entry) {
        *title = errors::class_title(ERR_INTERNAL);
        const error_catalog::Entry* invalid = error_catalog::find(ERR_INTERNAL, "invalid-error");
        std::string head = invalid && !invalid->pieces.empty() ? invalid->pieces[0].text : "invalid error:";
        return head + " " + errors::id_of(error);
    }
    std::string text;
    for (const error_catalog::Piece& piece : entry->pieces) {
        if (!text.empty()) text += ' ';
        if (piece.arg == 0) {
            text += piece.text;
            continue;
        }
        const Cell* a = errors::arg_of(error, piece.arg);
        Cell none;
        set_none(&none);
        text += value_text(a ? a : &none, 80, false, cls == ERR_SYNTAX);
    }
    return text;
}

void print_report(const Cell* error) {
    std::string title;
    std::string body = message(error, &title);
    std::string text = "*** ";
    text += title;
    text += ": ";
    text += body;
    text += "\n*** Where: ";
    text += where();
    text += "\n*** Near : ";
    // Where the error arose, which an error done again far from there keeps.
    const Cell* recorded = errors::near_of(error);
    Cell near = recorded ? *recorded : interpreter::current_code();
    // Code in a paren is shown like code in a block: from the failing expression on.
    if (cell::type(&near) == TYPE_PAREN) cell::set_type(&near, TYPE_BLOCK);
    if (cell::type(&near) == TYPE_BLOCK) text += value_text(&near, 40, true);
    text += "\n";
    std_out::print_c_string(text.c_str());
}

}  // namespace

void install_error_report() { errors::set_printer(print_report); }

}  // namespace zel::boot
