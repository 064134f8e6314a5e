// The datatypes' marking entries, installed in the collector's table.
#pragma once

namespace zel::gc {

void install_type_marks();

}  // namespace zel::gc
