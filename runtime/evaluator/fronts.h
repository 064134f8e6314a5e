// The build switch of the interpreter's fronts: the ways that start a
// common call, block or branch without the general route (see the table of
// fronts in docs/DESIGN.md). Built with -DZEL_FRONTS=OFF, every one of them
// goes the general way instead: blocks walked by eval_expression, calls'
// arguments fetched by eval_arguments, paths by walk_path, every operator
// by a call of its own function (integer!'s and float!'s actions, where the
// default build combines numbers by the kernels of arith.h). The two builds
// must agree on every output, report and exit status
// (tests/py/generators/fronts_off_matches.py); a constant, so that the default build's
// code is what it was without the switch.
#pragma once

#ifndef ZEL_FRONTS
#define ZEL_FRONTS 1
#endif

namespace zel::interpreter {

inline constexpr bool FRONTS = ZEL_FRONTS != 0;

}  // namespace zel::interpreter
