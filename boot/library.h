// Loading the boot library and running scripts.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include "runtime/cell.h"

namespace zel::boot {

// Reads the error catalogue, defines the datatype words and runs the embedded boot library in order.
void load_library();
// Its two halves, which start-up runs apart: the catalogue and the
// payload decoded and the datatype words defined, with the collector off;
// then the scripts, with it on.
void prepare_library();
void run_library();
// Checks what the boot library made against the native list and the action
// slot list: each native! and action! held by a global word must be the one
// its number gives in the list, and every native in the list must be made.
// Returns the report of every mismatch, empty when they agree.
std::string check_library();
// Loads UTF-8 source text into a block (a leading "Zel [...]" header is
// skipped), without evaluating it.
void load_source(const uint8_t* text, size_t length, Cell* out);
// Loads UTF-8 source text into a block (a leading "Zel [...]" header is
// skipped) and evaluates it at the top level.
void run_source(const uint8_t* text, size_t length);
// Evaluates a block at the top level.
void run_block(Cell* code);
// The value that follows a word in the decoded boot payload's block
// (`catalog`, `scripts`), none when absent. The payload is decoded on the
// first call; a damaged one ends the program with status 1.
void payload_part(const char* name, Cell* out);
// Reads and runs a script file; false when the file cannot be read.
bool run_file(const char* path);

}  // namespace zel::boot
