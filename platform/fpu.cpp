// Setting the floating-point mode (platform/fpu.h).
#include "platform/fpu.h"
#include <cfenv>
#include <cstdint>

namespace zel::platform {

// Loads the x87 and SSE control registers directly on x86, and elsewhere sets only the rounding
// direction through the C library.
void set_fp_mode() {
#if defined(__x86_64__) || defined(__i386__)
    const uint16_t x87 = 0x027F;
    const uint32_t sse = 0x1F80;
    asm volatile("fldcw %0" : : "m"(x87));
    asm volatile("ldmxcsr %0" : : "m"(sse));
#else
    std::fesetround(FE_TONEAREST);
#endif
}

}  // namespace zel::platform
