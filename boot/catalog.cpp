// Reading the error catalogue from the boot payload at start-up.
#include "boot/catalog.h"
#include <string>
#include "boot/library.h"
#include "runtime/error_catalog.h"
#include "runtime/memory/collector.h"
#include "runtime/stdout.h"

namespace zel::boot {

void load_catalog() {
    Cell source;
    payload_part("catalog", &source);
    collector::Root keep(&source);
    std::string problem = error_catalog::load(&source);
    if (problem.empty()) return;
    // A catalogue the reader refuses is a broken build.
    std_out::print_c_string(("*** Error catalogue: " + problem + "\n").c_str());
    sys::quit(1);
}

}  // namespace zel::boot
