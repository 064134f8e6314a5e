// The error catalogue: for every error class its title and, in order, its
// ids with their message templates. It is read once at start-up from the
// catalogue's Zel source (boot/catalog.zel, embedded in the program), and
// every error report and every error code is made from it.
#pragma once
#include <string>
#include <string_view>
#include <vector>
#include "runtime/cell.h"
#include "runtime/errors.h"

namespace zel::error_catalog {

// One piece of a message template: a text, or an argument (1-3).
struct Piece {
    int arg;  // 0: `text` is written as it is
    std::string text;
};

// An id and its message template.
struct Entry {
    std::string id;
    std::vector<Piece> pieces;
};

// A class: its word, its title ("Math Error") and its ids in code order.
struct Class {
    std::string name;
    std::string title;
    std::vector<Entry> ids;
};

// The number of classes (throw 0 ... internal 9).
constexpr int CLASS_COUNT = 10;

// Reads the catalogue from its loaded source, the block holding
// `errors: make object! [class: make object! [code: n type: "title" id: template ...] ...]`.
// Returns an empty text, or what is wrong with the block (the catalogue is
// then left as it was).
std::string load(const Cell* source);

// Whether a catalogue was read.
bool loaded();

// The class of a number, or null.
const Class* class_at(int number);
// The number of a class word's text, or -1.
int class_number(std::string_view name);
// The entry of an id in a class, or null; `position` (when given) receives
// its position, from 0, so that the error's code is class x 100 + position.
const Entry* find(int cls, std::string_view id, int* position = nullptr);

}  // namespace zel::error_catalog
