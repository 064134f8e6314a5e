// Error reports: the function an error arises in, recorded when the error
// is made, and the printer of an error that no try frame catches.
#include "boot/report.h"
#include <string>
#include "runtime/datatypes/error.h"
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

// The name of the innermost call that is not a block body. An assignment
// counts as a call named by its set-word: the innermost one still running
// is inner to every frame that was already marked when it began. 0: none.
uint32_t where() {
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
        if (assigned && began > f) return assigned;
        uint32_t sym = stack::frame_symbol(f);
        if (!sym || is_body_name(sym)) continue;
        return sym;
    }
    return assigned;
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
    errors::set_printer(print_report);
    stack::set_uncaught_throw_handler(end_uncaught_throw);
    std_out::set_failure_hook(simple_io::stdout_failed);
}

}  // namespace zel::boot
