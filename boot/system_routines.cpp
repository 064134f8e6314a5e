// The routines the boot library builds the `system` object with: what the
// process knows at start (its command line, folders and build), the global
// context seen as an object, the payload's parts, the float flags, and the
// test that tells a boot function from user code.
#include "boot/system_routines.h"
#include <cstring>
#include <string>
#include <vector>
#include "boot/library.h"
#include "boot/library_binding.h"
#include "platform/host_info.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/context.h"
#include "runtime/datatypes/float.h"
#include "runtime/datatypes/function.h"
#include "runtime/datatypes/money.h"
#include "runtime/datatypes/object.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/string.h"
#include "runtime/datatypes/symbol.h"
#include "runtime/datatypes/url.h"
#include "runtime/datatypes/word.h"
#include "runtime/errors.h"
#include "runtime/memory/collector.h"
#include "runtime/stack.h"
#include "runtime/system_object.h"

namespace zel::boot {

namespace {

// Appends a word and then a value to a block.
void append_pair(Cell* blk, const char* name, const Cell* value) {
    Cell w;
    word::load(name, &w);
    block::append_copy(blk, &w);
    block::append_copy(blk, value);
}

// A string! (or, with `type`, another text type) of UTF-8 text in `out`.
void text_cell(const std::string& text, Cell* out, uint32_t type = TYPE_STRING) {
    string::load_utf8_bytes(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()));
    *out = *stack::top_cell();
    stack::pop(1);
    cell::set_type(out, type);
}

// A folder as a file! ending with "/", as the language spells folders.
void folder_cell(std::string path, Cell* out) {
    if (path.empty() || path.back() != '/') path += '/';
    text_cell(path, out, TYPE_FILE);
}

// The compile date as "12-Dec-2026", which the library loads as a date!.
std::string build_date() {
    const char* d = __DATE__;  // "Dec 12 2026", the day padded with a blank
    std::string day(d + 4, 2), month(d, 3), year(d + 7, 4);
    if (day[0] == ' ') day.erase(0, 1);
    return day + "-" + month + "-" + year;
}

// system-facts: a block of name/value pairs the library reads once: the
// program (boot), the script given on the command line (script, none
// without one), its arguments (args, a block of strings; raw-args, the
// same as typed after the script, none without a script), the current,
// home and cache folders, and the build date's text.
void system_facts(Cell* args, int) {
    collector::RootedCell facts, value;
    block::make_at(facts.get(), 16);
    const std::vector<std::string>& argv = platform::host_info::arguments();
    text_cell(argv.empty() ? std::string("zel") : argv[0], value.get());
    append_pair(facts.get(), "boot", value.get());
    collector::RootedCell rest;
    block::make_at(rest.get(), 4);
    std::string raw;
    for (size_t i = 2; i < argv.size(); ++i) {
        text_cell(argv[i], value.get());
        block::append_copy(rest.get(), value.get());
        if (i > 2) raw += ' ';
        raw += platform::host_info::quote_argument(argv[i]);
    }
    if (argv.size() > 1) text_cell(argv[1], value.get(), TYPE_FILE);
    else set_none(value.get());
    append_pair(facts.get(), "script", value.get());
    append_pair(facts.get(), "args", rest.get());
    if (argv.size() > 1) text_cell(raw, value.get());
    else set_none(value.get());
    append_pair(facts.get(), "raw-args", value.get());
    string::rs_make_at(value.get(), 64);
    file::get_current_dir(value.get());
    cell::set_type(value.get(), TYPE_FILE);
    append_pair(facts.get(), "path", value.get());
    const char* home = std::getenv("HOME");
    if (home && home[0]) folder_cell(home, value.get());
    else set_none(value.get());
    append_pair(facts.get(), "home", value.get());
    folder_cell(platform::host_info::cache_dir(), value.get());
    append_pair(facts.get(), "cache", value.get());
    text_cell(build_date(), value.get());
    append_pair(facts.get(), "build-date", value.get());
    args[0] = *facts.get();
}

// command-line: the whole command line as one string, the program first,
// each argument quoted as the raw arguments are.
void command_line(Cell* args, int) { text_cell(platform::host_info::command_line(), &args[0]); }

// global-words: the global context as an object! value (system/words).
void global_words(Cell* args, int) { cell::set(&args[0], TYPE_OBJECT, context::global, 0, 0); }

// payload-part name: the value that follows the word in the boot payload
// (a copy, so that the payload's own block stays as it was read), bound
// as the library's code is.
void payload_part_(Cell* args, int) {
    std::string name(reinterpret_cast<const char*>(string::rs_head(&args[0])),
                     static_cast<size_t>(string::rs_length_q(&args[0])));
    if (series::unit_of(&args[0]) != 1) fire(ERR_SCRIPT, "invalid-arg", &args[0]);
    Cell part;
    payload_part(name.c_str(), &part);
    if (cell::type(&part) == TYPE_BLOCK) {
        Cell* copy = block::clone(&part, true, true);
        part = *copy;
        stack::pop(1);
        bind_to_library(&part);  // library code like the scripts
    }
    args[0] = part;
}

// currency-codes: the currency list as money knows it, a block of words
// (system/locale/currencies/list).
void currency_codes(Cell* args, int) {
    collector::RootedCell list;
    uint32_t n = money::currency_count();
    block::make_at(list.get(), static_cast<int32_t>(n));
    for (uint32_t i = 1; i <= n; ++i) {
        Cell w;
        word::make_at(symbol::make_from_bytes(reinterpret_cast<const uint8_t*>(money::currency_code(i)), 3), &w);
        block::append_copy(list.get(), &w);
    }
    args[0] = *list.get();
}

// sync-currencies: money learns the words appended to
// system/locale/currencies/list since it last looked, in their order, so
// that a word's position in the list stays the index money stores. The
// list's change handler lets only fitting words in; one money refuses
// (the list full, a code known or not three ASCII letters) is an error.
void sync_currencies(Cell* args, int) {
    Cell list;
    set_unset(&args[0]);
    if (!system_object::get({"locale", "currencies", "list"}, &list) || cell::type(&list) != TYPE_BLOCK) return;
    uint32_t head = series::index(&list);
    uint32_t length = static_cast<uint32_t>(block::rs_length_q(&list));
    for (uint32_t i = money::currency_count(); i < length; ++i) {
        Cell entry = *block::rs_abs_at(&list, head + i);
        uint32_t bytes = 0;
        const uint8_t* name = nullptr;
        if (cell::type(&entry) == TYPE_WORD)
            name = symbol::name_bytes(symbol::resolve(word::symbol(&entry)), &bytes);
        if (!name || money::add_currency(reinterpret_cast<const char*>(name), bytes) < 0)
            fire(ERR_SCRIPT, "invalid-arg", &entry);
    }
}

// set-float-options pretty? full?: the float flags that form reads.
void set_float_options(Cell* args, int) {
    float_::pretty_print_q = cell::type(&args[0]) == TYPE_LOGIC && args[0].w1 != 0;
    float_::full_support_q = cell::type(&args[1]) == TYPE_LOGIC && args[1].w1 != 0;
    set_unset(&args[0]);
}

// interpreted?: false when the innermost function running (below the
// routine's own frame) was made by the boot library, or when no function
// runs while the library's own scripts run; true otherwise.
void interpreted_q(Cell* args, int) {
    bool user = !function::making_boot;
    for (CallFrame* f = stack::call_top - 1; f >= stack::call_begin; --f) {
        if (!f->fctx) continue;
        const Cell* owner = context::owner_cell(f->fctx);
        if (cell::type(owner) != TYPE_FUNCTION) continue;  // the routine itself
        user = !(context::context_cell(f->fctx)->header & context::FLAG_BOOT);
        break;
    }
    set_logic(&args[0], user);
}

const routine_table::Entry table[] = {
    {"system-facts", system_facts},
    {"command-line", command_line},
    {"global-words", global_words},
    {"payload-part", payload_part_},
    {"currency-codes", currency_codes},
    {"sync-currencies", sync_currencies},
    {"set-float-options", set_float_options},
    {"interpreted?", interpreted_q},
};

}  // namespace

void register_system_routines() {
    for (const routine_table::Entry& e : table) routine::register_body(e.name, e.body);
}

}  // namespace zel::boot
