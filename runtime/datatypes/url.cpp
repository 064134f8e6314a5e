// url!: registration, make and to (a url built from a block), mold (the
// percent-encoded UTF-8 text), path joining, which file! shares, read and
// write of http and https urls, and the port of any other url.
#include <vector>
#include "runtime/datatypes/series.h"
#include "runtime/actions.h"
#include "runtime/datatype.h"
#include "runtime/datatypes/context.h"
#include "runtime/datatypes/string.h"
#include "runtime/datatypes/string_support.h"
#include "runtime/datatypes/string_actions.h"
#include "runtime/datatypes/row.h"
#include "runtime/datatypes/types.h"
#include "runtime/datatypes/url.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/word.h"
#include "runtime/datatypes/object.h"
#include "runtime/datatypes/port.h"
#include "runtime/evaluator/interpreter.h"
#include "runtime/io/http_request.h"
#include "runtime/memory/collector.h"
#include "runtime/names.h"
#include "runtime/errors.h"
#include "runtime/stack.h"
#include "runtime/text/unicode.h"

namespace zel::url {

namespace {

using string::support::is_any_block;

// scheme "://" host [":" port] then "/" (or "#" before an issue!) and each
// further element, every element formed.
Cell* from_block(Cell* spec) {
    Node node = spec->w2;
    uint32_t head = spec->w1;
    SeriesBuffer* buf = series::buffer_of(node);
    uint64_t n = (buf->tail - buf->head) / sizeof(Cell);
    // An empty block, or one positioned at its tail, has no scheme to form.
    if (head >= n) {
        Cell t;
        fire(ERR_SCRIPT, "bad-to-arg", set_datatype(&t, TYPE_URL), spec);
    }
    Cell* result = string::push_new(32);
    // Goes through the node and copies the cell on each call, so no pointer into the block is held
    // while text is being formed.
    auto element = [node](uint64_t i) { return series::buffer_of(node)->head_cell()[i]; };
    Cell e = element(head);
    string::form_into(result, &e);
    string::concatenate_literal(result, "://");
    uint64_t i = head + 1;
    if (i < n) {
        e = element(i++);
        string::form_into(result, &e);
    }
    if (i < n && cell::type(&(e = element(i))) == TYPE_INTEGER) {
        string::append_char(series::buffer_of(result), ':');
        string::form_into(result, &e);
        ++i;
    }
    for (; i < n; ++i) {
        e = element(i);
        string::append_char(series::buffer_of(result), cell::type(&e) == TYPE_ISSUE ? '#' : '/');
        string::form_into(result, &e);
    }
    cell::set_type(result, TYPE_URL);
    return result;
}

[[noreturn]] void platform_not_done(const Cell* value) { fire(ERR_INTERNAL, "not-done", value); }

// The port of a url of another scheme than http and https, not opened: the
// boot library's url-parser/parse-url gives its specification (not-done
// while there is no url-parser; an answer that is no object is invalid-arg).
Cell* port_of(const Cell* url) {
    Cell w;
    names::word("url-parser", &w);
    Cell parser = *context::get(&w);
    const Cell* found =
        cell::type(&parser) == TYPE_OBJECT ? object::field(&parser, names::symbol("parse-url")) : nullptr;
    if (!found || cell::type(found) != TYPE_FUNCTION) platform_not_done(url);
    // The function cell is copied out of the object and rooted, as is the url, because the call
    // runs interpreted code during which a collection can happen.
    Cell fn = *found;
    collector::Root keep_fn(&fn);
    collector::RootedCell u(*url);
    // The answer is copied into a rooted cell, so the specification stays alive while port::make
    // works from it.
    collector::RootedCell spec(*interpreter::call_with(&fn, u.get(), 1, names::symbol("parse-url"), 0));
    if (cell::type(spec.get()) != TYPE_OBJECT) fire(ERR_SCRIPT, "invalid-arg", u.get());
    Cell proto;
    set_datatype(&proto, TYPE_PORT);
    return port::make(&proto, spec.get(), TYPE_PORT);
}

// A prefix test on the text, so https urls match as well.
bool is_http(const Cell* url) { return string::begins_with(url, "http"); }

}  // namespace

// The type test matters because datatypes that inherit this row can arrive here with their own
// type; those take the string path even for a block.
Cell* make(Cell* proto, Cell* spec, uint32_t type) {
    if (type == TYPE_URL && is_any_block(cell::type(spec))) return to(proto, spec, type);
    return string::make(proto, spec, type);
}

Cell* to(Cell* proto, Cell* spec, uint32_t type) {
    if (type == TYPE_URL && is_any_block(cell::type(spec))) return from_block(spec);
    return string::to(proto, spec, type);
}

int32_t mold(Cell* value, Cell* buffer, bool /*only*/, bool /*all*/, bool /*flat*/, Cell* /*arg*/, int32_t part,
             int32_t /*indent*/) {
    Cell encoded;
    string::rs_make_at(&encoded, static_cast<uint32_t>(string::rs_length_q(value)) + 16);
    encode(value, &encoded, 0);
    int32_t n = string::rs_length_q(&encoded);
    // A part of 0 or more caps the text, a negative one does not. With 20 encoded characters and a
    // part of 12, 12 are written and 0 is returned.
    if (part >= 0 && n > part) n = part;
    string::concatenate(buffer, &encoded, n, 0, true, 0);
    return part - n;
}

Cell* eval_path(Cell* parent, Cell* element, Cell* value, Cell* /*path*/, Cell* /*gparent*/, Cell* /*p_item*/,
                int32_t /*index*/, bool /*case_*/, bool /*get*/, bool /*tail*/, bool /*evt*/) {
    // A value means the path is being assigned to, which a joined text cannot support.
    if (value) fire(ERR_SCRIPT, "bad-path-set", element, value);
    // A get-word! element joins the value it names.
    Cell named;
    // named is declared outside the if because element points to it until the text is formed.
    if (cell::type(element) == TYPE_GET_WORD) element = &(named = *context::get(element));
    Cell formed;
    string::rs_make_at(&formed, 16);
    string::form_into(&formed, element);
    int32_t len = string::rs_length_q(parent);
    uint32_t head = string::head_index(parent);
    // get_char_at takes an index from the start of the buffer, so the parent's head is added to
    // reach its last character.
    bool parent_slash = len > 0 && string::get_char_at(parent, head + static_cast<uint32_t>(len) - 1) == '/';
    bool element_slash = string::rs_length_q(&formed) > 0 && string::get_char_at(&formed, 0) == '/';
    SeriesBuffer* pbuf = series::buffer_of(parent);
    Cell result;
    string::make_in(&result, static_cast<uint32_t>(len) + 16, pbuf->unit());
    string::concatenate(&result, parent, -1, 0, true, 0);
    // Leaves exactly one slash at the join: a/ with /b skips the element's slash by moving its
    // head to 1, a with b gets one added, and the mixed cases already have one. All of them give
    // a/b.
    if (parent_slash && element_slash) formed.w1 = 1;
    else if (!parent_slash && !element_slash) string::append_char(series::buffer_of(&result), '/');
    string::concatenate(&result, &formed, -1, 0, true, 0);
    // The result takes the parent's type, so a file! stays a file! when it shares this action.
    cell::set_type(&result, cell::type(parent));
    return stack::push(&result);
}

// Takes every url through a port, http ones included, unlike read and write. The action is looked
// up from the port, whose own handler then does the opening.
Cell* open(Cell* url, bool new_, bool read, bool write, bool seek, Cell* allow) {
    Cell* port = port_of(url);
    return actions::typed<actions::OpenFn>(actions::get_action_by_value(port, ACT_OPEN))(port, new_, read, write,
                                                                                          seek, allow);
}

Cell* read(Cell* source, Cell* part, Cell* seek, bool binary, bool lines, bool info, Cell* as) {
    if (!is_http(source)) {
        Cell* port = port_of(source);
        return actions::typed<actions::ReadFn>(actions::get_action_by_value(port, ACT_READ))(port, part, seek, binary,
                                                                                              lines, info, as);
    }
    // These refinements are refused for http only; for other schemes they are handed on to the
    // port's action.
    if (part || seek || as) fire(ERR_INTERNAL, "not-done");
    return simple_io::request_http(names::symbol("get"), source, nullptr, nullptr, binary, lines, info);
}

// The data of a write decides the request: a block gives the method word,
// then a block of headers and then the body, each optional; an empty block
// is a get; any other data is the body of a post.
Cell* write(Cell* destination, Cell* data, bool binary, bool lines, bool info, bool append, Cell* part, Cell* seek,
            Cell* allow, Cell* as) {
    if (!is_http(destination)) {
        Cell* port = port_of(destination);
        return actions::typed<actions::WriteFn>(actions::get_action_by_value(port, ACT_WRITE))(
            port, data, binary, lines, info, append, part, seek, allow, as);
    }
    if (seek || allow || as) fire(ERR_INTERNAL, "not-done");
    // The defaults for data that is not a block: a post with the data itself as body.
    uint32_t method = names::symbol("post");
    Cell headers, body;
    bool has_headers = false, has_body = true;
    body = *data;
    if (cell::type(data) == TYPE_BLOCK) {
        int32_t n = block::rs_length_q(data);
        // Counts from the block's current position, not from its head.
        auto at = [data](int32_t i) { return *block::rs_abs_at(data, data->w1 + static_cast<uint32_t>(i)); };
        method = names::symbol("get");
        // The body is the third element. So [] is a bare get, [put] sets only the method, and [put
        // [] "x"] sends x with no headers.
        has_body = n > 2;
        if (n > 0) {
            Cell m = at(0);
            if (cell::type(&m) != TYPE_WORD) fire(ERR_SCRIPT, "invalid-arg", &m);
            method = word::symbol(&m);
        }
        if (n > 1) {
            headers = at(1);
            // Names and values alternate.
            if (cell::type(&headers) != TYPE_BLOCK || block::rs_length_q(&headers) % 2)
                fire(ERR_SCRIPT, "invalid-arg", &headers);
            has_headers = true;
        }
        if (has_body) body = at(2);
    }
    // Without a third element, body still holds the data block itself. That does no harm, as
    // has_body is already false and the type check is skipped.
    uint32_t bt = cell::type(&body);
    if (has_body && bt != TYPE_NONE && bt != TYPE_BLOCK && bt != TYPE_STRING && bt != TYPE_BINARY)
        fire(ERR_SCRIPT, "invalid-arg", &body);
    // A none! as the data or as the third element means a request without a body.
    if (bt == TYPE_NONE) has_body = false;
    const Cell* h = has_headers ? &headers : nullptr;
    const Cell* b = has_body ? &body : nullptr;
    return simple_io::request_http(method, destination, h, b, binary, lines, info);
}

// Starts from the parent's row, so string! must be registered first. Slots not named here keep the
// string! action, while the emptied ones withdraw it. The mark hook is given because a url cell
// refers to a text series.
void init() {
    datatypes::inherited_row()
        .set<ACT_MAKE>(&make)
        .set<ACT_TO>(&to)
        .set<ACT_MOLD>(&mold)
        .set<ACT_EVAL_PATH>(&eval_path)
        .set<ACT_OPEN>(&open)
        .set<ACT_READ>(&read)
        .set<ACT_WRITE>(&write)
        .empty(ACT_RANDOM)
        .empty(ACT_REFLECT)
        .empty(ACT_SORT)
        .empty(ACT_TRIM)
        .register_as(TYPE_URL, TYPE_STRING, "url!", {series::mark_text, datatype::NOTHING_TO_FREE});
}

}  // namespace zel::url
