// The runtime word table interned at start: symbols, global words,
// refinements and the issue, with the exact spellings the runtime tests.
#include "runtime/datatypes/context.h"
#include "runtime/datatypes/symbol.h"
#include "runtime/words.h"
#include "tests/runtime/test_support.h"

namespace zel {
namespace {

// Checks the predefined words against what a fresh lookup by spelling gives. The first test goes
// from each name to its id through symbol::make; the other two read type, symbol and binding from
// the word cells. Global words must be bound in context::global, while refinements carry context
// 0.
class WordsTableTest : public test::RuntimeTest {};

TEST_F(WordsTableTest, SymbolsAreInternedInOrder) {
    struct Case {
        uint32_t id;
        const char* name;
    } cases[] = {
        {words::spec, "spec"},      {words::self, "self"},        {words::any_type_x, "any-type!"},
        {words::linux_, "Linux"},   {words::bar, "|"},            {words::dash, "-"},
        {words::away_q, "away?"},   {words::code, "code"},        {words::amount, "amount"},
        {words::no_trace, "no-trace"}, {words::system_global, "system-global"},
    };
    // Making a name that is already interned has to give back its existing id, so equality ties
    // each constant to its exact spelling, as with "|" for bar.
    for (const Case& c : cases) EXPECT_EQ(c.id, symbol::make(c.name)) << c.name;
    // Names interned first here get ids in list order.
    EXPECT_LT(words::spec, words::body);
    EXPECT_LT(words::body, words::words_);
    EXPECT_LT(words::self, words::exit_);
    EXPECT_LT(words::trace, words::no_trace);
    // "Linux" keeps its case: the symbol is canonical, not an alias of "linux".
    EXPECT_EQ(symbol::get_alias(words::linux_), -1);
}

TEST_F(WordsTableTest, GlobalWordsAreBoundInTheGlobalContext) {
    const Cell* cases[] = {&words::_at, &words::_put_ed, &words::_swaped, &words::_anon_tag, &words::_on_change_s,
                           &words::_throw, &words::_applied_tag};
    const char* names[] = {"at", "put-ed", "swaped", "<anon>", "on-change*", "throw", "<applied>"};
    // Cells and names pair up by position and the bound is written out, so a new word needs an
    // entry in both arrays and a higher bound.
    for (int i = 0; i < 7; ++i) {
        const Cell* w = cases[i];
        EXPECT_EQ(cell::type(w), uint32_t{TYPE_WORD}) << names[i];
        EXPECT_EQ(word::context(w), context::global) << names[i];
        EXPECT_EQ(word::symbol(w), symbol::make(names[i])) << names[i];
        // The index stored in the cell must be the slot a lookup by symbol finds; the right
        // context with a wrong slot still fails.
        EXPECT_EQ(static_cast<int32_t>(word::index(w)), context::find_word(context::global, word::symbol(w), false))
            << names[i];
    }
}

TEST_F(WordsTableTest, RefinementsAndIssue) {
    const Cell* refs[] = {&words::_local_ref, &words::_extern_ref, &words::_compare_ref,
                          &words::_part_ref,  &words::_skip_ref,   &words::_with_ref};
    const char* names[] = {"local", "extern", "compare", "part", "skip", "with"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(cell::type(refs[i]), uint32_t{TYPE_REFINEMENT});
        EXPECT_EQ(word::context(refs[i]), 0u);  // unbound
        EXPECT_EQ(word::symbol(refs[i]), symbol::make(names[i]));
    }
    EXPECT_EQ(cell::type(&words::_ooo), uint32_t{TYPE_ISSUE});
    EXPECT_EQ(word::symbol(&words::_ooo), symbol::make("ooo"));
}

}  // namespace
}  // namespace zel
