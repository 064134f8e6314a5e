// Between file! values and the platform's files: whole-file reads into a
// string, binary or block of lines, writes of any value, listings, query,
// delete and rename. Failures raise the access errors the file actions
// promise (cannot-open with the file; a failed write never passes silently).
#pragma once
#include <cstdint>
#include <vector>
#include "runtime/cell.h"

namespace zel::simple_io {

// True when the path names a folder by its form: it ends in "/" or "\", or
// its last segment is "." or "..".
bool dir_q(const Cell* file);

// The string node of UTF-8 bytes that lie outside every series (invalid
// sequences raise invalid-utf8).
Node text_node(const uint8_t* p, size_t n);
// Pushes a binary of the bytes.
Cell* push_bytes(const std::vector<uint8_t>& bytes);
// Pushes a block of the lines: split at LF, one CR before it dropped; text
// ending in LF adds no empty last line.
Cell* push_lines(const std::vector<uint8_t>& bytes);

// Pushes the file's content: a listing for a folder, else a string (CR LF
// read as LF), a binary (`binary`) or a block of lines (`lines`). `part` and
// `seek` are number cells or null.
Cell* read(const Cell* file, const Cell* part, const Cell* seek, bool binary, bool lines);
// Pushes a block of file! values, folders ending in "/", sorted by name.
Cell* read_dir(const Cell* file);

// Writes the data to the file (null: standard output). A string is written
// as UTF-8 (the first `part` characters), a binary as its bytes, anything
// else molded; with `lines` a block is written one value a line, and other
// data with a line end after it.
void write(const Cell* file, Cell* data, const Cell* part, const Cell* seek, bool binary, bool append, bool lines);

bool delete_file(const Cell* file);
bool rename_file(const Cell* from, const Cell* to);
// Writes the last-write time (a UTC date!) to `out`; false (none) when the
// file does not exist or a folder path names a plain file.
bool query_file(const Cell* file, Cell* out);
// For the exists? and create-dir routines: whether anything is at the
// path, and making one folder.
bool exists(const Cell* file);
bool make_dir(const Cell* file);

// A write to standard output failed: the access error cannot-write, naming
// %/dev/stdout.
[[noreturn]] void stdout_failed();

}  // namespace zel::simple_io
