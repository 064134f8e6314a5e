/*
 * Keeps one callback; setting another replaces it.
 */
#include "runtime/gui_hooks.h"

namespace zel::gui_hooks {

namespace {
Hook wait_hook = nullptr;
}

void set_wait_pass(Hook h) { wait_hook = h; }

void wait_pass() {
    // With no hook set, the pass does nothing.
    if (wait_hook) wait_hook();
}

}  // namespace zel::gui_hooks
