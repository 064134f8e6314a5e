// Error reports: the function an error arises in, recorded when the error
// is made, and the printer of an error that no try frame catches.
#include "boot/report.h"
#include <string>
#include "boot/library_binding.h"
#include "runtime/datatypes/error.h"
#include "runtime/datatypes/series_cell.h"
#include "runtime/datatypes/symbol.h"
#include "runtime/datatypes/word.h"
#include "runtime/errors.h"
#include "runtime/evaluator/interpreter.h"
#include "runtime/io/simple_io.h"
#include "runtime/stack.h"
#include "runtime/stdout.h"
#include "runtime/words.h"

namespace zel::boot {

namespace {

bool is_body_name(uint32_t sym) {
    return sym == word::symbol(&words::_body_tag) || sym == word::symbol(&words::_anon_tag);
}

// The innermost code frame of the user's own code, or null when only the
// library's code runs.
const interpreter::CodeFrame* user_code() {
    for (const interpreter::CodeFrame* cf = interpreter::code_frame; cf; cf = cf->prev)
        if (!is_library_code(&cf->code)) return cf;
    return nullptr;
}

// The name of the innermost call that is not a block body. An assignment
// counts as a call named by its set-word: the innermost one still running
// is inner to every frame that was already marked when it began. 0: none.
// Only calls the user's code made count (while any of it runs): an error
// the library raises on the user's behalf is the user's call's (cd's, not
// the do inside it), and the calls through which the console runs an entry
// are none of the user's.
uint32_t where() {
    bool user_runs = user_code() != nullptr;
    uint32_t assigned = 0;
    const CallFrame* began = nullptr;
    for (const interpreter::CodeFrame* cf = interpreter::code_frame; cf && !assigned; cf = cf->prev) {
        if (user_runs && is_library_code(&cf->code)) continue;
        if (const interpreter::Assigning* a = interpreter::assignment_in(cf)) {
            assigned = word::symbol(a->set_word);
            began = a->top;
        } else if (cf->cursor && cell::type(cf->cursor) == TYPE_SET_WORD) {
            assigned = word::symbol(cf->cursor);
            began = cf->entry_top;
        }
    }
    // The code that made each call: the innermost code frame begun before it.
    const interpreter::CodeFrame* caller = interpreter::code_frame;
    const interpreter::CodeFrame* judged = nullptr;
    bool library_call = false;
    for (const CallFrame* f = stack::call_top - 1; f >= stack::call_begin; --f) {
        if (assigned && began > f) return assigned;
        uint32_t sym = stack::frame_symbol(f);
        if (!sym || is_body_name(sym)) continue;
        while (caller && caller->entry_top > f) caller = caller->prev;
        if (user_runs && caller != judged) {
            judged = caller;
            library_call = caller && is_library_code(&caller->code);
        }
        if (user_runs && library_call) continue;
        return sym;
    }
    return assigned;
}

// The code an error arose in: the user's own code at the expression under
// way, where the library raised it on the user's behalf.
void name_near(Cell* out) {
    const interpreter::CodeFrame* user = user_code();
    if (!user || user == interpreter::code_frame) {
        *out = interpreter::current_code();
        return;
    }
    *out = user->code;
    series::set_index(out, series::index(out) + static_cast<uint32_t>(user->cursor - user->head));
}

void name_where(Cell* out) {
    uint32_t sym = where();
    if (!sym) {
        set_none(out);
        return;
    }
    cell::set(out, TYPE_WORD, 0, sym, static_cast<uint32_t>(-1));
}

// (To standard error once standard output has failed.)
void print_report(const Cell* error) {
    std::string text = error::report(error) + "\n";
    std_out::report(text.c_str());
}

// True when the cell is a word whose symbol is the name's, letter case aside.
bool is_word_named(const Cell* c, const char* name) {
    if (cell::type(c) != TYPE_WORD) return false;
    Cell w;
    word::load(name, &w);
    return symbol::resolve(word::symbol(c)) == symbol::resolve(word::symbol(&w));
}

// A halt that no catch takes (a script run outside the console's loop):
// the run stops there as the console stops an entry, and the program ends
// as a script that ran to its end does, with status 0. A halt is the
// script's own choice, not a failure. Any other throw becomes its error.
void end_uncaught_throw(const Cell* value, const Cell* name) {
    if (!is_word_named(name, "console") || !is_word_named(value, "halt-request")) return;
    std_out::print_c_string("(halted)\n");
    sys::quit(0);
}

}  // namespace

void install_error_report() {
    errors::set_where_namer(name_where);
    errors::set_near_namer(name_near);
    errors::set_printer(print_report);
    stack::set_uncaught_throw_handler(end_uncaught_throw);
    std_out::set_failure_hook(simple_io::stdout_failed);
}

}  // namespace zel::boot
