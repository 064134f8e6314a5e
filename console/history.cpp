#include "console/history.h"
#include "runtime/text/case_folding.h"

namespace zel::console {

namespace {

bool same_text(const Text& a, const Text& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && casefold::to_upper(a[i]) != casefold::to_upper(b[i])) return false;
    return true;
}

}  // namespace

void add_to_history(std::vector<Text>& history, const Text& line, bool hidden) {
    if (hidden || line.empty()) return;
    if (!history.empty() && same_text(history.front(), line)) return;
    history.insert(history.begin(), line);
}

Text HistoryWalk::up(const std::vector<Text>& history) {
    if (index + 1 < static_cast<int>(history.size())) return history[static_cast<size_t>(++index)];
    return Text();
}

// Down shows the entry newer than the one shown (the line being typed
// holds nothing to go back to, so the walk ends on an empty line).
Text HistoryWalk::down(const std::vector<Text>& history) {
    if (index <= 0) {
        index = -1;
        return Text();
    }
    --index;
    return history[static_cast<size_t>(index)];
}

}  // namespace zel::console
