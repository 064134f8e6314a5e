// The boot routine behind the preprocessor's quick look. Most code holds no
// directive at all; walking it value by value with the directive rule costs
// far more than loading it, so the walk is skipped when this finds no issue.
#include "boot/preprocessor_routines.h"
#include <algorithm>
#include <vector>
#include "runtime/cell.h"
#include "runtime/datatypes/series.h"

namespace zel::preprocessor_routines {

namespace {

bool is_list(uint32_t type) { return type == TYPE_BLOCK || type == TYPE_PAREN; }

// holds-issue? code: true when an issue! stands in code from its position on
// or anywhere in the blocks and parens nested in it. The walk keeps its own
// stack (code can nest millions deep) and visits each series once (code can
// hold itself). It allocates nothing from the collector, so the cells it
// reads stay where they are.
void holds_issue(Cell* args, int) {
    struct Place {
        Node node;
        int64_t at;
    };
    std::vector<Place> todo;
    // Series seen, by node id (ids are small indexes into the node table).
    std::vector<bool> seen;
    auto first_visit = [&seen](Node node) {
        if (node >= seen.size()) seen.resize(std::max<size_t>(node + 1, seen.size() * 2));
        if (seen[node]) return false;
        seen[node] = true;
        return true;
    };
    todo.push_back({args[0].w2, args[0].w1});
    if (args[0].w1 == 0) first_visit(args[0].w2);
    bool found = false;
    while (!todo.empty() && !found) {
        Place p = todo.back();
        todo.pop_back();
        Cell list;
        set_series(&list, TYPE_BLOCK, p.node);
        int64_t length = series::length_of_buffer(&list);
        const Cell* cells = reinterpret_cast<const Cell*>(series::unit_at(&list, 0));
        for (int64_t i = p.at; i < length; ++i) {
            uint32_t type = cell::type(&cells[i]);
            if (type == TYPE_ISSUE) {
                found = true;
                break;
            }
            if (is_list(type) && first_visit(cells[i].w2)) todo.push_back({cells[i].w2, 0});
        }
    }
    set_logic(&args[0], found);
}

}  // namespace

const routine_table::Entry table[] = {
    {"holds-issue?", holds_issue},
};
const size_t table_size = sizeof table / sizeof table[0];

}  // namespace zel::preprocessor_routines
