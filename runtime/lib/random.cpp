/*
 * Numbers are drawn from one shared array: seed fills it, next tempers one word per call, and
 * regenerate rebuilds it once all are used. Call init or seed first, since all-zero words yield
 * only zeros. rand_bounded fits either source to a range.
 */
#include "runtime/lib/random.h"
#include "platform/os.h"

namespace zel::random {

namespace {

constexpr int N = 624;
constexpr int M = 397;
int32_t words[N];
int index_ = N;

// Signed wrap-around arithmetic, done in unsigned and converted back.
constexpr int32_t wrap(uint32_t v) { return static_cast<int32_t>(v); }
// >> on a negative int32_t copies the sign bit in (C++20 defines it so).
int32_t sar(int32_t v, int n) { return v >> n; }
int32_t shl(int32_t v, int n) { return wrap(static_cast<uint32_t>(v) << n); }

void regenerate() {
    constexpr int32_t UPPER = wrap(0x80000000u), LOWER = 0x7FFFFFFF, MATRIX = wrap(0x9908B0DFu);
    for (int i = 0; i < N; ++i) {
        int32_t y = (words[i] & UPPER) | (words[(i + 1) % N] & LOWER);
        // Ascending order matters: from i = 227 on, (i + M) % N reaches words already rewritten in
        // this pass.
        words[i] = words[(i + M) % N] ^ sar(y, 1) ^ ((y & 1) ? MATRIX : 0);
    }
    index_ = 0;
}

}  // namespace

void seed(int32_t s) {
    words[0] = s;
    for (int i = 1; i < N; ++i) {
        int32_t prev = words[i - 1];
        words[i] = wrap(1812433253u * static_cast<uint32_t>(prev ^ sar(prev, 30)) + static_cast<uint32_t>(i));
    }
    // The first 624 outputs temper these seeded words directly.
    index_ = 0;
}

int32_t next() {
    if (index_ >= N) regenerate();
    int32_t y = words[index_++];
    y ^= sar(y, 11);
    y ^= shl(y, 7) & wrap(0x9D2C5680u);
    y ^= shl(y, 15) & wrap(0xEFC60000u);
    y ^= sar(y, 18);
    return y;
}

int32_t secure_int() {
    uint32_t v;
    platform::secure_random(&v, sizeof v);
    return static_cast<int32_t>(v & 0x7FFFFFFFu);
}

int32_t rand_bounded(bool secure, int32_t n) {
    auto draw = [secure] { return secure ? secure_int() : next(); };
    if (n == 0) return 0;
    // Negating n would overflow; draws from 0 up map to -1 down to INT32_MIN.
    if (n == INT32_MIN) return -1 - draw();
    int32_t m = n < 0 ? -n : n;
    // Draws at or above this multiple of m would favour small remainders: for m = 10, 2147483640
    // ... 2147483647 are redrawn.
    int32_t limit = (0x7FFFFFFF / m) * m;
    int32_t r;
    do r = draw(); while (r >= limit);
    int32_t v = r % m + 1;
    return n < 0 ? -v : v;
}

void init() { seed(19650218); }

}  // namespace zel::random
