// The console's history: entries newest first, and the walk that Up and
// Down take through them during one edit.
#pragma once
#include <string>
#include <vector>

namespace zel::console {

using Text = std::u32string;

// Adds an entered line at the head unless it is empty, hidden (a password
// answer) or equal to the newest entry, letter case aside.
void add_to_history(std::vector<Text>& history, const Text& line, bool hidden);

// One edit's walk: -1 is the line being typed, 0 the newest entry.
struct HistoryWalk {
    int index = -1;
    // Up: the next older entry; past the oldest, an empty line. Down: the
    // next newer entry; past the newest, an empty line. Either gives the
    // text the line becomes.
    Text up(const std::vector<Text>& history);
    Text down(const std::vector<Text>& history);
};

}  // namespace zel::console
