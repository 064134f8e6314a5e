// The process-wide random generator: a Mersenne Twister computed in signed
// 32-bit arithmetic with arithmetic shifts (its outputs differ from the
// published MT19937 whenever a word has its top bit set; tempering clears
// the top bit, so every output is 0 ... 7FFFFFFFh), seeded with 19650218 at
// start; and the secure source from the platform.
#pragma once
#include <cstdint>

namespace zel::random {

void init();
void seed(int32_t seed);
// The next output, 0 ... 7FFFFFFFh.
int32_t next();
// 31 bits from the platform's secure generator.
int32_t secure_int();
// 1 ... n drawn without bias (-n ... -1 for a negative n, 0 for 0).
int32_t rand_bounded(bool secure, int32_t n);

}  // namespace zel::random
