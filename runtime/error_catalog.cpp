// The error catalogue, read from its Zel source into plain C++ tables: a
// report is then made without evaluating anything, which matters when the
// error being reported is a lack of memory or a stack overflow.
#include "runtime/error_catalog.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/string.h"
#include "runtime/datatypes/symbol.h"
#include "runtime/datatypes/word.h"
#include "runtime/text/utf8.h"

namespace zel::error_catalog {

namespace {

// Turns the error catalogue's source block into C++ tables and answers lookups by class number,
// class name and id. load walks the nested objects, reading each class's header and then its id
// and template pairs into a local list. That list replaces the shared one here once the whole
// block has passed its checks. Order carries meaning: a class's position is its number and an id's
// position is part of its error code. Until a load succeeds the list is empty and the lookups find
// nothing.
std::vector<Class>& classes() {
    static std::vector<Class> all;
    return all;
}

std::string word_text(const Cell* w) {
    uint32_t len = 0;
    const uint8_t* name = symbol::name_bytes(word::symbol(w), &len);
    return std::string(reinterpret_cast<const char*>(name), len);
}

// Encodes one character at a time, since a string is indexed by character while the result is
// UTF-8: a character such as é adds two bytes.
std::string string_text(const Cell* str) {
    std::string text;
    int32_t n = string::rs_length_q(str);
    for (int32_t i = 0; i < n; ++i) {
        uint8_t buf[4];
        int len = utf8::encode(string::get_char_at(str, static_cast<uint32_t>(i)), buf);
        text.append(reinterpret_cast<char*>(buf), static_cast<size_t>(len));
    }
    return text;
}

bool is(const Cell* c, uint32_t type, const char* name) {
    // The type is tested first, so the symbol is read only from a cell of the expected word type;
    // the name must then match byte for byte.
    return cell::type(c) == type && word_text(c) == name;
}

// The block of `name: make object! [...]` starting at `at`, or null.
const Cell* object_body(const Cell* at, const Cell* tail) {
    // The length test comes first because the checks below read up to at + 3.
    if (tail - at < 4 || cell::type(at) != TYPE_SET_WORD) return nullptr;
    if (!is(at + 1, TYPE_WORD, "make") || !is(at + 2, TYPE_WORD, "object!")) return nullptr;
    return cell::type(at + 3) == TYPE_BLOCK ? at + 3 : nullptr;
}

// A template: a string, or a block of strings and :arg1 :arg2 :arg3.
bool read_template(const Cell* value, std::vector<Piece>* out) {
    if (cell::type(value) == TYPE_STRING) {
        out->push_back({0, string_text(value)});
        return true;
    }
    if (cell::type(value) != TYPE_BLOCK) return false;
    Cell blk = *value;
    for (Cell *p = block::rs_head(&blk), *end = block::rs_tail(&blk); p < end; ++p) {
        if (cell::type(p) == TYPE_STRING) {
            out->push_back({0, string_text(p)});
            continue;
        }
        // A false return can leave earlier pieces in `out`; read_class then gives up the whole
        // class, so they are never used.
        if (cell::type(p) != TYPE_GET_WORD) return false;
        std::string name = word_text(p);
        if (name != "arg1" && name != "arg2" && name != "arg3") return false;
        // The check above guarantees a digit from 1 to 3 at index 3: "arg2" gives '2' - '0' = 2. 0
        // stays reserved for text pieces.
        out->push_back({name[3] - '0', {}});
    }
    return true;
}

std::string read_class(const Cell* body, Class* cls, int number) {
    Cell blk = *body;
    Cell* p = block::rs_head(&blk);
    Cell* end = block::rs_tail(&blk);
    // The code must agree with the class's position: the fifth class has number 4 and must say
    // 400. A class moved or left out in the source is thus reported instead of shifting error
    // codes.
    if (end - p < 4 || !is(p, TYPE_SET_WORD, "code") || cell::type(p + 1) != TYPE_INTEGER ||
        cell::get_int(p + 1) != number * 100 || !is(p + 2, TYPE_SET_WORD, "type") || cell::type(p + 3) != TYPE_STRING)
        return "class " + cls->name + " does not start with its code and type";
    cls->title = string_text(p + 3);
    for (p += 4; p < end; p += 2) {
        Entry e;
        // An id without a value is caught by the p + 1 test before read_template would read past
        // the end.
        if (cell::type(p) != TYPE_SET_WORD || p + 1 >= end || !read_template(p + 1, &e.pieces))
            return "class " + cls->name + " has an entry that is not an id and its template";
        e.id = word_text(p);
        cls->ids.push_back(std::move(e));
    }
    return {};
}

}  // namespace

std::string load(const Cell* source) {
    Cell blk = *source;
    const Cell* body = object_body(block::rs_head(&blk), block::rs_tail(&blk));
    // A body was found, so the block has at least four cells and its first is a set-word whose
    // text can be read.
    if (!body || word_text(block::rs_head(&blk)) != "errors") return "no errors object";
    std::vector<Class> read;
    Cell list = *body;
    const Cell* end = block::rs_tail(&list);
    for (const Cell* p = block::rs_head(&list); p < end; p += 4) {
        const Cell* cls_body = object_body(p, end);
        if (!cls_body) return "an entry of the errors object is not a class object";
        Class cls;
        cls.name = word_text(p);
        // The classes read so far give the next number, so the first class is checked as 0.
        std::string problem = read_class(cls_body, &cls, static_cast<int>(read.size()));
        if (!problem.empty()) return problem;
        read.push_back(std::move(cls));
    }
    if (read.size() != CLASS_COUNT) return "the catalogue does not hold ten classes";
    // Replaced only after every check, so a failed load keeps the earlier catalogue. A successful
    // reload invalidates pointers that class_at and find gave out before.
    classes() = std::move(read);
    return {};
}

bool loaded() { return !classes().empty(); }

const Class* class_at(int number) {
    auto& all = classes();
    // The sign is tested before the cast, which would turn a negative number into a huge index.
    return number >= 0 && static_cast<size_t>(number) < all.size() ? &all[static_cast<size_t>(number)] : nullptr;
}

int class_number(std::string_view name) {
    auto& all = classes();
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].name == name) return static_cast<int>(i);
    return -1;
}

const Entry* find(int cls, std::string_view id, int* position) {
    const Class* c = class_at(cls);
    if (!c) return nullptr;
    for (size_t i = 0; i < c->ids.size(); ++i) {
        // With duplicate ids the first one wins, and its position is the one reported.
        if (c->ids[i].id != id) continue;
        if (position) *position = static_cast<int>(i);
        return &c->ids[i];
    }
    return nullptr;
}

}  // namespace zel::error_catalog
