// The mark phase: what a value refers to is kept through that value
// alone, whichever way its type's references are marked, and given up once
// nothing holds it.
#include <cstring>
#include <string>
#include <vector>
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/function.h"
#include "runtime/datatypes/object.h"
#include "runtime/datatypes/string.h"
#include "runtime/datatypes/word.h"
#include "runtime/memory/collector.h"
#include "runtime/memory/gc.h"
#include "runtime/memory/memory.h"
#include "runtime/stack.h"
#include "tests/runtime/test_support.h"

namespace zel {
namespace {

class MarkingTest : public test::RuntimeTest {
protected:
    void TearDown() override {
        collector::stress = false;
        RuntimeTest::TearDown();
    }
};

// The series a value names, by its type's accessors.
// (Read by the types' own accessors, so that a fault in the collector's
// reading of them is not repeated here.)
std::vector<Node> references(const Cell* v) {
    uint32_t t = cell::type(v);
    if (word::any_word_q(t)) return {word::context(v)};
    if (t == TYPE_FUNCTION) return {function::context(v), function::spec(v), function::more(v)};
    if (t == TYPE_OBJECT || t == TYPE_ERROR) {
        if (object::events(v)) return {object::context(v), object::events(v)};
        return {object::context(v)};
    }
    return {};
}

// Evaluates code and takes its value off the stack (which would hold it).
Cell value_of(const char* code) {
    Cell* top = stack::top;
    Cell v = test::eval_text(code);
    stack::top = top;
    return v;
}

std::string contents(Node n) {
    SeriesBuffer* b = series::buffer_of(n);
    return std::string(reinterpret_cast<const char*>(b->head_ptr()), b->tail - b->head);
}

TEST_F(MarkingTest, WhatAValueRefersToLivesThroughItAlone) {
    // Each value is the only holder of the series it names: a word of each
    // kind bound to an object nothing else holds, a function (its context,
    // spec and body), an object with and without change handlers, an error.
    collector::RootedCell made(value_of(
        "reduce [first bind [x] make object! [x: {kept}] first bind [x] make object! [x: {kept}] "
        "first bind [x] make object! [x: {kept}] first bind [x] make object! [x: {kept}] "
        "first bind [x] make object! [x: {kept}] "
        "func [a /b c] [reduce [a {kept} [1 2 3]]] make object! [x: {kept} y: [1 2 3]] "
        "make object! [x: {kept} on-change*: func [w o n] [x: n]] make error! {kept}]"));
    const uint32_t word_types[] = {TYPE_WORD, TYPE_SET_WORD, TYPE_GET_WORD, TYPE_LIT_WORD, TYPE_REFINEMENT};
    const uint32_t count = series::buffer_of(series::node(made.get()))->length();
    ASSERT_EQ(count, 9u);
    for (uint32_t i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        collector::RootedCell held(series::buffer_of(series::node(made.get()))->head_cell()[i]);
        if (i < std::size(word_types)) cell::set_type(held.get(), word_types[i]);
        set_none(series::buffer_of(series::node(made.get()))->head_cell() + i);
        std::vector<Node> nodes = references(held.get());
        ASSERT_FALSE(nodes.empty());
        std::vector<std::string> before;
        for (Node n : nodes) before.push_back(contents(n));
        // Moved to other frames, the old places filled with a pattern: a
        // series the value's marking missed would be freed and poisoned.
        collector::stress = true;
        gc::collect();
        collector::stress = false;
        gc::collect();
        for (size_t k = 0; k < nodes.size(); ++k) {
            ASSERT_TRUE(memory::node_in_use(nodes[k]));
            EXPECT_EQ(contents(nodes[k]), before[k]);
        }
    }
}

TEST_F(MarkingTest, ManyBlocksSharingOneContextAreAllScanned) {
    // Thousands of blocks, each met while others wait to be scanned, all of
    // whose words name one context: the context is kept once, and each
    // block's own string is kept; all go once the list holding them goes.
    constexpr uint32_t N = 3000;
    collector::RootedCell word(value_of("first bind [x] make object! [x: 1]"));
    collector::RootedCell out;
    block::make_at(out.get(), N);
    for (uint32_t i = 0; i < N; ++i) {
        Cell inner;
        block::make_at(&inner, 2);
        *series::alloc_tail_cell(series::node(&inner)) = *word.get();
        Cell text;
        string::rs_make_at(&text, 8);
        string::concatenate_literal(&text, std::to_string(i).c_str());
        *series::alloc_tail_cell(series::node(&inner)) = text;
        *series::alloc_tail_cell(series::node(out.get())) = inner;
    }
    set_none(word.get());
    collector::stress = true;
    gc::collect();
    collector::stress = false;
    SeriesBuffer* b = series::buffer_of(series::node(out.get()));
    ASSERT_EQ(b->length(), N);
    std::vector<Node> held;
    for (uint32_t i = 0; i < N; ++i) {
        const Cell* inner = series::buffer_of(series::node(b->head_cell() + i))->head_cell();
        ASSERT_TRUE(memory::node_in_use(word::context(inner)));
        EXPECT_EQ(string::to_utf8(inner + 1), std::to_string(i));
        held.push_back(series::node(b->head_cell() + i));
        held.push_back(series::node(inner + 1));
    }
    held.push_back(word::context(series::buffer_of(series::node(b->head_cell()))->head_cell()));
    // Dropped, the blocks, their strings and the context go.
    set_none(out.get());
    gc::collect();
    for (Node n : held) ASSERT_FALSE(memory::node_in_use(n)) << n;
}

TEST_F(MarkingTest, EachTextKindKeepsItsCacheThroughTheTextAlone) {
    // A text's second series (its encoding cache, in the cell's last word)
    // is held by that cell alone: in a block scanned with others, and as a
    // root, each text kind keeps both its own series and the cache; once
    // the text goes, so do both.
    const uint32_t kinds[] = {TYPE_STRING, TYPE_FILE, TYPE_URL, TYPE_TAG, TYPE_EMAIL, TYPE_REF};
    collector::RootedCell list;
    block::make_at(list.get(), 16);
    std::vector<Node> texts, caches;
    auto text_with_cache = [&](Cell* out, uint32_t kind, const std::string& tag) {
        string::rs_make_at(out, 8);
        string::concatenate_literal(out, tag.c_str());
        cell::set_type(out, kind);
        Node cache = series::alloc_bytes(16);
        SeriesBuffer* b = series::buffer_of(cache);
        std::memcpy(b->data(), ("cache " + tag).c_str(), 6 + tag.size());
        b->tail = static_cast<uint32_t>(6 + tag.size());
        series::set_extra(out, cache);
        texts.push_back(series::node(out));
        caches.push_back(cache);
    };
    for (uint32_t kind : kinds) {
        // (A block between texts, so that the scan meets the texts among
        // other values.)
        Cell text;
        text_with_cache(&text, kind, std::to_string(kind));
        *series::alloc_tail_cell(series::node(list.get())) = text;
        Cell inner;
        block::make_at(&inner, 1);
        *series::alloc_tail_cell(series::node(list.get())) = inner;
    }
    collector::RootedCell alone;
    text_with_cache(alone.get(), TYPE_STRING, "root");
    collector::stress = true;
    gc::collect();
    collector::stress = false;
    gc::collect();
    for (size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(i);
        std::string tag = i < std::size(kinds) ? std::to_string(kinds[i]) : "root";
        ASSERT_TRUE(memory::node_in_use(texts[i]));
        ASSERT_TRUE(memory::node_in_use(caches[i]));
        EXPECT_EQ(contents(texts[i]), tag);
        EXPECT_EQ(contents(caches[i]), "cache " + tag);
    }
    set_none(list.get());
    set_none(alone.get());
    gc::collect();
    for (Node n : texts) EXPECT_FALSE(memory::node_in_use(n)) << n;
    for (Node n : caches) EXPECT_FALSE(memory::node_in_use(n)) << n;
}

}  // namespace
}  // namespace zel
