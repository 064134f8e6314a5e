// The error report printed for an error that no try frame catches, and
// the halt that no console catches.
#pragma once

namespace zel::boot {

// Installs the report printer: "*** " title and message, then the Where
// and Near lines; and the end of a halt that no catch takes: "(halted)"
// and the orderly quit with status 0; and the access error of a failed
// write to standard output, whose report then goes to standard error.
void install_error_report();

}  // namespace zel::boot
