// The processor's floating-point mode for the whole run.
#pragma once

namespace zel::platform {

// Doubles at 53-bit precision, rounding to nearest, every exception
// masked (x87 control word 027Fh; SSE: MXCSR 1F80h, no flush to zero),
// so that every computation rounds the same way whatever the process
// inherited.
void set_fp_mode();

}  // namespace zel::platform
