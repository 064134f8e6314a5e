// The few file services the natives need before the file layer: a file's
// size and its whole content.
#pragma once
#include <cstdint>
#include <string>

namespace zel::platform {

// The size in bytes of the file at the path, or -1 when it cannot be opened,
// its size cannot be read, or it is a directory.
int64_t file_size(const char* path);
// Reads the whole file; false when it cannot be opened or read.
bool read_whole_file(const char* path, std::string& out);

}  // namespace zel::platform
