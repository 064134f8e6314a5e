// The boot routines' bodies. Each reads its arguments from the frame's
// base, in spec order, and leaves its result in the base cell.
#include "boot/routines.h"
#include <string>
#include "boot/library.h"
#include "boot/library_binding.h"
#include "boot/codec_routines.h"
#include "boot/image_codec_routines.h"
#include "boot/runtime_routines.h"
#include "boot/preprocessor_routines.h"
#include "boot/series_routines.h"
#include "boot/system_routines.h"
#include <cstdlib>
#include <cstring>
#include "boot/zelbin/zelbin.h"
#include "runtime/datatypes/binary.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/function.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/string.h"
#include "runtime/datatypes/tuple.h"
#include "runtime/datatypes/word.h"
#include "runtime/errors.h"
#include "console/routines.h"
#include "runtime/io/clipboard_routines.h"
#include "runtime/io/file_routines.h"
#include "runtime/memory/collector.h"
#include "runtime/stack.h"
#include "runtime/stdout.h"
#include "view/terminal/draw_routines.h"
#include "view/routines.h"
#include "view/terminal/gui_routines.h"

namespace zel::boot {

namespace {

// boot-routine spec name: a routine! of the body registered under name.
void boot_routine(Cell* args, int) {
    Cell spec = args[0];
    std::string name(reinterpret_cast<const char*>(string::rs_head(&args[1])),
                     static_cast<size_t>(string::rs_length_q(&args[1])));
    if (series::unit_of(&args[1]) != 1) fire(ERR_SCRIPT, "invalid-arg", &args[1]);
    Cell made = *routine::push_new(&spec, name.c_str());
    args[0] = made;
}

// quit-return status: ends the process at once with the status; the C
// library flushes its streams, nothing else is saved or freed.
void quit_return(Cell* args, int) {
    std::exit(cell::get_int(&args[0]));
}

// The first negative argument, or null.
const Cell* first_negative(const Cell* args, int n) {
    for (int i = 0; i < n; ++i)
        if (cell::get_int(&args[i]) < 0) return &args[i];
    return nullptr;
}

// as-color r g b: each component modulo 256.
void as_color(Cell* args, int) {
    if (const Cell* bad = first_negative(args, 3)) fire(ERR_SCRIPT, "invalid-arg", bad);
    uint8_t bytes[3];
    for (int i = 0; i < 3; ++i) bytes[i] = static_cast<uint8_t>(cell::get_int(&args[i]));
    tuple::make_in(&args[0], bytes, 3);
}

// as-ipv4 a b c d (and as-rgba): packed as one 32-bit word, a component
// above 255 carrying into the next ones.
void as_ipv4(Cell* args, int) {
    if (const Cell* bad = first_negative(args, 4)) fire(ERR_SCRIPT, "invalid-arg", bad);
    uint32_t word = 0;
    for (int i = 0; i < 4; ++i) word += static_cast<uint32_t>(cell::get_int(&args[i])) << (8 * i);
    uint8_t bytes[4];
    std::memcpy(bytes, &word, 4);
    tuple::make_in(&args[0], bytes, 4);
}

// zelbin-encode value, zelbin-encode-cp value: a binary! in the standard
// or the compact layout.
void zelbin_encode(Cell* args, int) {
    Cell value = args[0];
    zelbin::encode_binary(&value, false, false, &args[0]);
}
void zelbin_encode_cp(Cell* args, int) {
    Cell value = args[0];
    zelbin::encode_binary(&value, true, false, &args[0]);
}

// zelbin-decode data: a block of the values decoded from the binary.
void zelbin_decode(Cell* args, int) {
    collector::RootedCell out;
    block::make_at(out.get(), 1);
    Cell data = args[0];
    // The decoder allocates nothing in the binary's buffer and runs no safe
    // point, so the bytes stay where they are while it reads them.
    const SeriesBuffer* b = series::buffer_of(series::node(&data));
    uint32_t skip = series::index(&data);
    uint32_t length = b->tail - b->head;
    skip = skip > length ? length : skip;
    zelbin::decode(b->data() + b->head + skip, length - skip, out.get());
    args[0] = *out.get();
}

// stack-size?: the cells between the argument stack's bottom and its top.
void stack_size(Cell* args, int) {
    set_integer(&args[0], static_cast<int32_t>(stack::top - stack::bottom));
}

// pick-stack idx: a copy of the argument-stack cell idx (from 1 at the
// bottom) below the top, or none.
void pick_stack(Cell* args, int) {
    int64_t i = cell::get_int(&args[0]);
    if (i > 0 && i < stack::top - stack::bottom) args[0] = stack::bottom[i - 1];
    else set_none(&args[0]);
}

// count-chars start pos: the UTF-8 characters from start's position to
// pos's, both taken in start's bytes; a character that straddles the end
// counts once.
void count_chars(Cell* args, int) {
    const SeriesBuffer* b = series::buffer_of(series::node(&args[0]));
    uint64_t length = b->tail - b->head;
    uint64_t at = series::index(&args[0]), end = series::index(&args[1]);
    if (end > length) end = length;
    int32_t n = 0;
    const uint8_t* bytes = b->data() + b->head;
    while (at < end) {
        uint8_t lead = bytes[at];
        at += lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        ++n;
    }
    set_integer(&args[0], n);
}

// set-slot-quiet series value: the value into the series' head cell (none
// at its tail), telling no owner.
void set_slot_quiet(Cell* args, int) {
    uint32_t t = cell::type(&args[0]);
    if (t != TYPE_BLOCK && t != TYPE_PAREN && !any_path(t)) {
        Cell name, given, arg;
        word::load("set-slot-quiet", &name);
        set_datatype(&given, t);
        word::load("series", &arg);
        fire(ERR_SCRIPT, "expect-arg", &name, &given, &arg);
    }
    if (!block::rs_tail_q(&args[0])) *block::rs_head(&args[0]) = args[1];
    set_unset(&args[0]);
}

// A table of routines kept beside the code they reach, taken whole.
void register_table(const routine_table::Entry* table, size_t size) {
    for (size_t i = 0; i < size; ++i) routine::register_body(table[i].name, table[i].body, table[i].frame);
}

}  // namespace

void register_routines() {
    routine::register_body("boot-routine", boot_routine);
    routine::register_body("quit-return", quit_return);
    routine::register_body("as-color", as_color);
    routine::register_body("as-ipv4", as_ipv4);
    routine::register_body("as-rgba", as_ipv4);
    routine::register_body("stack-size?", stack_size);
    routine::register_body("pick-stack", pick_stack);
    routine::register_body("count-chars", count_chars);
    routine::register_body("set-slot-quiet", set_slot_quiet);
    routine::register_body("zelbin-encode", zelbin_encode);
    routine::register_body("zelbin-encode-cp", zelbin_encode_cp);
    routine::register_body("zelbin-decode", zelbin_decode);
    register_table(file_routines::table, file_routines::table_size);
    register_table(runtime_routines::table, runtime_routines::table_size);
    register_table(series_routines::table, series_routines::table_size);
    register_table(codec_routines::table, codec_routines::table_size);
    register_table(image_codec_routines::table, image_codec_routines::table_size);
    register_table(view_routines::table, view_routines::table_size);
    register_table(view::terminal::draw_routines::table, view::terminal::draw_routines::table_size);
    register_table(view::terminal::gui_routine_table, view::terminal::gui_routine_table_size);
    register_table(preprocessor_routines::table, preprocessor_routines::table_size);
    clipboard_routines::register_bodies();
    register_table(console::routines::table, console::routines::table_size);
    register_system_routines();
    register_predicates();
    // The maker itself, a routine too.
    static const char spec_text[] = "spec [block!] name [string!]";
    Cell spec;
    load_source(reinterpret_cast<const uint8_t*>(spec_text), sizeof spec_text - 1, &spec);
    collector::Root keep(&spec);
    Cell maker = *routine::push_new(&spec, "boot-routine");
    Cell w;
    word::load("boot-routine", &w);
    word::set(&w, &maker);
}

void end_routines() {
    Cell w, nothing;
    word::load("boot-routine", &w);
    word::set(&w, set_unset(&nothing));
    unset_in_library("boot-routine");
}

}  // namespace zel::boot
