// Reading the error catalogue from its embedded source at start-up.
#include "boot/catalog.h"
#include <string>
#include "boot/library.h"
#include "boot/sources.h"
#include "runtime/error_catalog.h"
#include "runtime/memory/collector.h"
#include "runtime/stdout.h"

namespace zel::boot {

void load_catalog() {
    Cell source;
    load_source(reinterpret_cast<const uint8_t*>(CATALOG[0].text), CATALOG[0].length, &source);
    collector::Root keep(&source);
    std::string problem = error_catalog::load(&source);
    if (problem.empty()) return;
    // A catalogue the reader refuses is a broken build.
    std_out::print_c_string(("*** Error catalogue: " + problem + "\n").c_str());
    sys::quit(1);
}

}  // namespace zel::boot
