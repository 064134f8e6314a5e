// The boot payload: one compact Zelbin image made at build time by
// tools/boot_packer.cpp from the catalogue and boot/zel/*.zel, embedded in
// the program. It decodes to one block:
//   [catalog [...] scripts [%00-typesets.zel [...] %01-actions.zel [...] ...]]
// each script loaded by the lexer (its "Zel [...]" header left out) and run
// at start-up in that order.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zel::boot {

extern const uint8_t PAYLOAD[];
extern const size_t PAYLOAD_SIZE;

}  // namespace zel::boot
