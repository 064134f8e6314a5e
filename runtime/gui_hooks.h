// What the runtime calls of a user interface when one is running: one pass
// of its event loop after the `wait` native has slept, so that shown faces
// keep working while a script waits. Empty until the interface sets it.
#pragma once

namespace zel::gui_hooks {

using Hook = void (*)();
void set_wait_pass(Hook h);
void wait_pass();

}  // namespace zel::gui_hooks
