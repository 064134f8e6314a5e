// The error catalogue, read at start-up.
#pragma once

namespace zel::boot {

// Reads the embedded catalogue into the runtime's tables (ends the process
// when the catalogue cannot be read: the build is broken).
void load_catalog();

}  // namespace zel::boot
