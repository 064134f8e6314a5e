/*
 * Lets scripts ask for, change and create folders, test and convert paths, and write to standard
 * output. Bodies that take an argument find it in args[0], the same cell their result overwrites,
 * so it must be used before the result is stored. A folder that cannot be entered or made raises
 * an access error carrying the path. The table at the end pairs script names with bodies.
 */
#include "runtime/io/file_routines.h"
#include "platform/os.h"
#include "runtime/datatypes/string.h"
#include "runtime/datatypes/url.h"
#include "runtime/errors.h"
#include "runtime/io/simple_io.h"
#include "runtime/memory/guards.h"

namespace zel::file_routines {

void get_current_dir_(Cell* args, int) {
    Cell dir;
    string::rs_make_at(&dir, 64);
    file::get_current_dir(&dir);
    cell::set_type(&dir, TYPE_FILE);
    args[0] = dir;
}

void set_current_dir_(Cell* args, int) {
    if (!platform::set_current_dir(file::to_os_path(&args[0]).c_str())) fire(ERR_ACCESS, "cannot-open", &args[0]);
    set_unset(&args[0]);
}

void create_dir_(Cell* args, int) {
    if (!simple_io::make_dir(&args[0])) fire(ERR_ACCESS, "no-create", &args[0]);
    set_unset(&args[0]);
}

void exists_q_(Cell* args, int) { set_logic(&args[0], simple_io::exists(&args[0])); }

void to_zel_file_(Cell* args, int) {
    // Built in a separate cell because args[0] is still being read during the conversion.
    Cell out;
    collector::Root keep(&out);
    string::rs_make_at(&out, static_cast<uint32_t>(string::rs_length_q(&args[0])) + 2);
    file::to_zel_file(&args[0], &out);
    cell::set_type(&out, TYPE_FILE);
    args[0] = out;
}

void write_stdout_(Cell* args, int) {
    simple_io::write(nullptr, &args[0], nullptr, nullptr, false, false, false);
    set_unset(&args[0]);
}

const routine_table::Entry table[] = {
    {"get-current-dir", get_current_dir_},
    {"set-current-dir", set_current_dir_},
    {"create-dir", create_dir_},
    {"exists?", exists_q_},
    {"to-zel-file", to_zel_file_},
    {"write-stdout", write_stdout_},
};
// Counted from the array, so a new row needs no change here.
const size_t table_size = sizeof table / sizeof table[0];

}  // namespace zel::file_routines
