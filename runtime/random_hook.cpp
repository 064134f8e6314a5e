// The random source used by the actions: the runtime's generator unless
// another is installed.
#include "runtime/random_hook.h"
#include "runtime/lib/random.h"

namespace zel::random_hook {

namespace {
Source source = {random::seed, random::next, random::secure_int, random::rand_bounded};
}  // namespace

void install(const Source& s) {
    if (s.seed) source.seed = s.seed;
    if (s.next) source.next = s.next;
    if (s.secure_next) source.secure_next = s.secure_next;
    if (s.bounded) source.bounded = s.bounded;
}

void seed(int32_t s) { source.seed(s); }
int32_t next(bool secure) { return secure ? source.secure_next() : source.next(); }
int32_t bounded(bool secure, int32_t n) { return source.bounded(secure, n); }

}  // namespace zel::random_hook
