// file!: registration, mold (a percent sign, and double quotes around names
// that need them) and the file I/O actions, which runtime/io/simple_io runs.
#include <algorithm>
#include <vector>
#include "runtime/datatypes/series.h"
#include "runtime/actions.h"
#include "runtime/datatype.h"
#include "runtime/datatypes/string.h"
#include "runtime/datatypes/string_actions.h"
#include "runtime/datatypes/row.h"
#include "runtime/datatypes/types.h"
#include "runtime/datatypes/url.h"
#include "runtime/errors.h"
#include "runtime/io/simple_io.h"
#include "runtime/stack.h"

namespace zel::file {

namespace {

Cell* push_logic(bool b) {
    Cell r;
    return stack::push(set_logic(&r, b));
}

}  // namespace

int32_t mold(Cell* value, Cell* buffer, bool /*only*/, bool all, bool /*flat*/, Cell* arg, int32_t part,
             int32_t /*indent*/) {
    uint32_t len = static_cast<uint32_t>(string::rs_length_q(value));
    if (arg) {
        int32_t limit = cell::type(arg) == TYPE_INTEGER ? cell::get_int(arg) : static_cast<int32_t>(len);
        len = limit < 0 ? 0 : std::min(len, static_cast<uint32_t>(limit));
    }
    uint32_t head = string::head_index(value);
    std::vector<uint32_t> cps(len);  // taken aside: the buffer may be the value's own
    bool quotes = len == 0;
    for (uint32_t i = 0; i < len; ++i) {
        cps[i] = string::get_char_at(value, head + i);
        quotes |= cps[i] < 0x7F && !url::in_url_set(cps[i]);
    }
    string::append_char(series::buffer_of(buffer), '%');
    if (quotes) {
        // Quoted names are escaped like strings, so that a name holding a
        // double quote or a caret loads back as the same file.
        string::append_char(series::buffer_of(buffer), '"');
        for (uint32_t c : cps) string::append_escaped_char(buffer, c, string::ESCAPE_MODE, all);
        string::append_char(series::buffer_of(buffer), '"');
    } else {
        for (uint32_t c : cps) string::append_char(series::buffer_of(buffer), c);
    }
    return part - static_cast<int32_t>(len) - 1;
}

Cell* delete_(Cell* file) { return push_logic(simple_io::delete_file(file)); }

Cell* query(Cell* file) {
    Cell* out = stack::push_new();
    if (!simple_io::query_file(file, out)) set_none(out);
    return out;
}

Cell* rename(Cell* from, Cell* to) { return push_logic(simple_io::rename_file(from, to)); }

Cell* read(Cell* source, Cell* part, Cell* seek, bool binary, bool lines, bool, Cell* as) {
    if (as) fire(ERR_INTERNAL, "not-done");
    return simple_io::read(source, part, seek, binary, lines);
}

Cell* write(Cell* destination, Cell* data, bool binary, bool lines, bool, bool append, Cell* part, Cell* seek,
            Cell* allow, Cell* as) {
    if (allow || as) fire(ERR_INTERNAL, "not-done");
    simple_io::write(destination, data, part, seek, binary, append, lines);
    Cell r;
    return stack::push(set_unset(&r));
}

void init() {
    datatypes::inherited_row()
        .set<ACT_MOLD>(&mold)
        .set<ACT_DELETE>(&delete_)
        .set<ACT_QUERY>(&query)
        .set<ACT_READ>(&read)
        .set<ACT_RENAME>(&rename)
        .set<ACT_WRITE>(&write)
        .empty(ACT_OPEN)
        .register_as(TYPE_FILE, TYPE_URL, "file!", {series::mark_text, datatype::NOTHING_TO_FREE});
}

}  // namespace zel::file
