// Natives that reach the system: wait, set-env, get-env, list-env and size?.
#include <string>
#include "platform/file_probe.h"
#include "platform/os.h"
#include "runtime/datatypes/block.h"
#include "runtime/gui_hooks.h"
#include "runtime/datatypes/map.h"
#include "runtime/datatypes/string.h"
#include "runtime/datatypes/symbol.h"
#include "runtime/datatypes/url.h"
#include "runtime/datatypes/word.h"
#include "runtime/natives/natives_list.h"
#include "runtime/natives/natives_support.h"
#include "runtime/memory/collector.h"

namespace zel::natives {

void wait_(const int32_t*) {
    const Cell* v = arg(0);
    double seconds;
    switch (cell::type(v)) {
        case TYPE_INTEGER: seconds = cell::get_int(v); break;
        case TYPE_FLOAT: case TYPE_TIME: seconds = cell::get_float(v); break;
        default: {
            Cell bad = *v;
            fire(ERR_SCRIPT, "invalid-arg", &bad);
        }
    }
    platform::wait(seconds);
    gui_hooks::wait_pass();
    result_none();
}

namespace {

// The name of an environment variable: a word's spelling or the text.
std::string env_name(const Cell* var) {
    if (word::any_word_q(cell::type(var))) {
        uint32_t n = 0;
        const uint8_t* bytes = symbol::name_bytes(word::symbol(var), &n);
        return std::string(reinterpret_cast<const char*>(bytes), n);
    }
    return string::to_utf8(var);
}

// Whether the environment can hold a variable of the name.
bool storable_name(const std::string& name) {
    return !name.empty() && name.find_first_of(std::string("=\0", 2)) == std::string::npos;
}

// A new string! of UTF-8 text in `out`.
void make_string(Cell* out, const std::string& text) {
    string::rs_make_at(out, static_cast<uint32_t>(text.size()) + 1);
    string::concatenate_utf8(out, text.data(), static_cast<uint32_t>(text.size()));
}

}  // namespace

void set_env_(const int32_t*) {
    Cell var = *arg(0);
    Cell value = *arg(1);
    std::string name = env_name(&var);
    // The environment cannot hold these: refused rather than cut short or
    // stored under another name.
    if (!storable_name(name)) fire(ERR_SCRIPT, "invalid-arg", &var);
    if (cell::type(&value) == TYPE_NONE) {
        platform::unset_env(name.c_str());
    } else {
        std::string text = string::to_utf8(&value);
        if (text.find('\0') != std::string::npos || !platform::set_env(name.c_str(), text.c_str()))
            fire(ERR_SCRIPT, "invalid-arg", &value);
    }
    result(&value);
}

void get_env_(const int32_t*) {
    Cell var = *arg(0);
    std::string name = env_name(&var), value;
    // A name the environment cannot hold is missing, never read cut short.
    if (!storable_name(name) || !platform::get_env(name.c_str(), value)) {
        result_none();
        return;
    }
    Cell out;
    make_string(&out, value);
    result(&out);
}

void list_env_(const int32_t*) {
    std::vector<std::string> all = platform::list_env();
    Cell pairs;
    collector::Root keep(&pairs);
    block::make_at(&pairs, static_cast<int32_t>(all.size() * 2));
    for (const std::string& entry : all) {
        size_t eq = entry.find('=');
        if (eq == std::string::npos || eq == 0) continue;
        Cell text;
        make_string(&text, entry.substr(0, eq));
        block::append_copy(&pairs, &text);
        make_string(&text, entry.substr(eq + 1));
        block::append_copy(&pairs, &text);
    }
    Cell m = pairs;
    map::make_at(&m, &pairs, static_cast<uint32_t>(block::rs_length_q(&pairs) / 2));
    result(&m);
}

void size_q(const int32_t*) {
    Cell f = *arg(0);
    std::string path = string::to_utf8(&f);
    size_t slash = path.find_last_of("/\\");
    std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    // The form of a folder: no size is given for it.
    if (last.empty() || last == "." || last == "..") {
        result_none();
        return;
    }
    int64_t size = platform::file_size(file::to_os_path(&f).c_str());
    if (size < 0) {
        result_none();
        return;
    }
    // Past the integer range the size is a float, not a wrapped integer.
    Cell r;
    if (size > INT32_MAX) set_float(&r, static_cast<double>(size)); else set_integer(&r, static_cast<int32_t>(size));
    result(&r);
}

}  // namespace zel::natives
