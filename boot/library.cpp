// The boot library: the scripts of the embedded boot payload that define
// the actions, natives, operators and typesets, run once at start-up.
#include "boot/library.h"
#include <sys/mman.h>
#include <cstdint>
#include <cstdio>
#include <string>
#include "boot/catalog.h"
#include "boot/library_binding.h"
#include "boot/payload.h"
#include "boot/routines.h"
#include "boot/zelbin/zelbin.h"
#include "runtime/memory/collector.h"
#include "runtime/datatype.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/event.h"
#include "runtime/datatypes/function.h"
#include "runtime/datatypes/native.h"
#include "runtime/datatypes/word.h"
#include "runtime/evaluator/interpreter.h"
#include "runtime/lexer/lexer.h"
#include "runtime/memory/memory.h"
#include "runtime/stack.h"
#include "runtime/errors.h"
#include "runtime/stdout.h"

namespace zel::boot {

namespace {

// Sets the word of a name in the global context.
void set_global(const char* name, const Cell* value) {
    Cell w;
    word::load(name, &w);
    word::set(&w, value);
}

// `make` must exist before the library can make anything, the actions
// included: a first action! value with an untyped spec stands in until the
// library defines the real one.
void bootstrap_make() {
    static const char spec_text[] = "type spec";
    Cell spec;
    load_source(reinterpret_cast<const uint8_t*>(spec_text), sizeof spec_text - 1, &spec);
    collector::Root keep(&spec);
    Cell make;
    native::make_value(&make, &spec, 1, TYPE_ACTION);
    set_global("make", &make);
}

// The encoded payload is read once, by payload_part: its pages (file pages the
// program's read-only data maps, about 190 KB) are let go once it is
// decoded, so that they no longer count towards what the process holds
// while the boot fills its series frames and the script runs. Were it ever
// read again, the kernel would map the same file pages back.
void release_payload_pages() {
    constexpr uintptr_t page = 4096;
    auto lo = (reinterpret_cast<uintptr_t>(PAYLOAD) + page - 1) & ~(page - 1);
    auto hi = (reinterpret_cast<uintptr_t>(PAYLOAD) + PAYLOAD_SIZE) & ~(page - 1);
    if (hi > lo) madvise(reinterpret_cast<void*>(lo), hi - lo, MADV_DONTNEED);
}

}  // namespace

void load_library() {
    prepare_library();
    run_library();
}

void prepare_library() {
    load_catalog();
    // event! belongs to the view engine, whose scripts the payload carries:
    // it is registered with them rather than with the runtime's types.
    event::init();
    for (uint32_t id = 1; id <= datatype::highest_id(); ++id) {
        const char* name = datatype::name_of(id);
        if (!name || id == TYPE_SERIES) continue;  // series! is a typeset, defined by the library
        Cell dt;
        set_datatype(&dt, id);
        set_global(name, &dt);
    }
    bootstrap_make();
    register_routines();
}

void run_library() {
    Cell scripts;
    payload_part("scripts", &scripts);
    collector::Root keep(&scripts);
    // Pairs of a file name and its code, run in order. The code's words
    // were bound to the library's own context as the payload was decoded;
    // the global words get the values the library made once it has run.
    refresh_library();
    function::making_boot = true;
    for (uint32_t i = 1; static_cast<int32_t>(i) < block::rs_length_q(&scripts); i += 2) {
        Cell code = *block::rs_abs_at(&scripts, i);
        run_block(&code);
    }
    function::making_boot = false;
    export_library();
    end_routines();
    std::string report = check_library();
    if (!report.empty()) {
        std_out::print_c_string(report.c_str());
        // A library that disagrees with the lists is a broken build.
        sys::quit(1);
    }
    interpreter::freeze_native_specs();
}

void run_source(const uint8_t* text, size_t length) {
    Cell code;
    load_source(text, length, &code);
    run_block(&code);
}

void run_block(Cell* code) {
    collector::Root keep(code);
    stack::reset();
    interpreter::eval_block(code, false);
    interpreter::throw_pending();
    stack::reset();
}

void payload_part(const char* name, Cell* out) {
    static Cell* decoded = nullptr;  // kept in the root block
    if (!decoded) {
        Cell top;
        block::make_at(&top, 1);
        collector::Root keep(&top);
        bool good = false;
        // Nothing can catch an error this early: a damaged payload is
        // reported, and the program ends as a failure.
        CallFrame* depth = stack::call_top;
        Cell label{TYPE_WORD, 0, 0, 0};
        stack::mark_try(&label);
        try {
            good = zelbin::decode(PAYLOAD, PAYLOAD_SIZE, &top, payload_words_context()) == 1 &&
                   cell::type(block::rs_head(&top)) == TYPE_BLOCK;
            if (stack::call_top > depth) stack::unwind();
        } catch (const Thrown&) {
        }
        stack::reset();
        payload_decoded();
        if (!good) {
            std_out::print_c_string("Error: Not a Zelbin file!\n");
            sys::quit(1);
        }
        decoded = word::save_in_root(block::rs_head(&top));
        release_payload_pages();
    }
    Cell name_word;
    word::load(name, &name_word);
    Cell top = *decoded;
    Cell* found = block::select_word(&top, &name_word, false);
    if (found) *out = *found;
    else set_none(out);
}

bool run_file(const char* path) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    std::string text;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    // A directory opens but cannot be read: that is no script either.
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) return false;
    // As wherever UTF-8 is loaded, a leading byte-order mark is no text.
    size_t skip = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    run_source(reinterpret_cast<const uint8_t*>(text.data()) + skip, text.size() - skip);
    return true;
}

}  // namespace zel::boot
