// Natives on text: dehex, enhex, to-hex, uppercase, lowercase,
// to-local-file and as.
#include "runtime/datatype.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/string.h"
#include "runtime/datatypes/url.h"
#include "runtime/datatypes/word.h"
#include "runtime/natives/natives_list.h"
#include "runtime/natives/natives_support.h"
#include "runtime/memory/collector.h"
#include "runtime/text/case_folding.h"

namespace zel::natives {

// Both cells are rooted before the output is made, so that a collection during the allocation or
// decoding finds them.
void dehex_(const int32_t*) {
    Cell text = *arg(0);
    collector::Root keep(&text);
    Cell out;
    collector::Root keep_out(&out);
    string::rs_make_at(&out, static_cast<uint32_t>(string::rs_length_q(&text)) + 1);
    url::decode(&text, &out);
    result(&out);
}

void enhex_(const int32_t*) {
    Cell text = *arg(0);
    collector::Root keep(&text);
    Cell out;
    collector::Root keep_out(&out);
    // An escape such as %20 puts three characters in place of one, hence three times the length
    // and one over: 5 characters get room for 16.
    string::rs_make_at(&out, static_cast<uint32_t>(string::rs_length_q(&text)) * 3 + 1);
    url::encode(&text, &out, cell::type(&text) == TYPE_STRING ? url::ENCODE_STRICT : 255);
    result(&out);
}

void to_hex_(const int32_t* refs) {
    const char* digits = string::to_hex(integer::get(arg(0)), false);
    if (ref(refs, 0)) {
        Cell size = *arg(refs[0]);
        int32_t n = integer::get(&size);
        if (n <= 0) fire(ERR_SCRIPT, "invalid-arg", &size);
        // Moves the pointer past the leading digits so that the last n of eight remain: with n = 2
        // it moves 6, and 000000FF becomes FF. Higher digits are dropped without an error, and an
        // n of 8 or more adds no padding.
        if (n < 8) digits += 8 - n;
    }
    Cell r;
    issue::make_at(&r, digits);
    result(&r);
}

// Hands over the argument itself and builds no result cell. refs[0] is read as an argument
// position only when the refinement is present.
static void change_case(const int32_t* refs, bool upper) {
    const Cell* part = ref(refs, 0) ? arg(refs[0]) : nullptr;
    casefold::change_case(arg(0), part, upper);
    stack::keep();
}
void uppercase_(const int32_t* refs) { change_case(refs, true); }
void lowercase_(const int32_t* refs) { change_case(refs, false); }

void to_local_file_(const int32_t* refs) {
    Cell path = *arg(0);
    collector::Root keep(&path);
    Cell out;
    collector::Root keep_out(&out);
    string::rs_make_at(&out, static_cast<uint32_t>(string::rs_length_q(&path)) + 1);
    file::convert_to_local(&path, &out, ref(refs, 0));
    result(&out);
}

namespace {
bool block_family(uint32_t t) { return t == TYPE_BLOCK || t == TYPE_PAREN || series::any_path(t); }
}  // namespace

void as_(const int32_t*) {
    const Cell* type = arg(0);
    // The target may be given as a datatype or as a sample value, whose own type is then used.
    uint32_t target = cell::type(type) == TYPE_DATATYPE ? datatype::type_of(type) : cell::type(type);
    Cell spec = *arg(1);
    uint32_t from = cell::type(&spec);
    bool same_class = (block_family(from) && block_family(target)) ||
                      (string::is_family(from) && string::is_family(target));
    if (!same_class) {
        Cell d1, d2;
        set_datatype(&d1, from);
        set_datatype(&d2, target);
        fire(ERR_SCRIPT, "not-same-class", &d1, &d2);
    }
    // Only the type in the copied cell changes: the result shares its series with the argument.
    cell::set_type(&spec, target);
    result(&spec);
}

}  // namespace zel::natives
