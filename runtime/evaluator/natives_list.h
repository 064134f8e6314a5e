// The natives, in one list: each position of the native table with its word
// and its function. natives.cpp builds the table and the names from it. The
// boot library makes each native by its position (`if: make native! [[spec]
// 1]`), and a check after it ran (boot/library_check.cpp) holds the two
// together. A position whose native is not written yet keeps its word
// (LATER), so that the numbering stays the boot library's.
//
// Adding a native: its function in a natives_*.cpp file, its line here, its
// definition in boot/zel/02-natives.zel.
#pragma once
#include "runtime/evaluator/natives.h"

// X(position, word, function), LATER(position, word).
// One entry a line, so that natives added in parallel merge cleanly.
#define ZEL_NATIVES(X, LATER) \
    X(1, "if", if_) \
    X(2, "unless", unless_) \
    X(3, "either", either_) \
    X(4, "any", any_) \
    X(5, "all", all_) \
    X(6, "while", while_) \
    X(7, "until", until_) \
    X(8, "loop", loop_) \
    X(9, "repeat", repeat_) \
    X(10, "forever", forever_) \
    X(11, "foreach", foreach_) \
    X(12, "forall", forall_) \
    X(13, "remove-each", remove_each_) \
    X(14, "func", func_) \
    X(15, "function", function_) \
    X(16, "does", does_) \
    X(17, "has", has_) \
    X(18, "switch", switch_) \
    X(19, "case", case_) \
    X(20, "do", do_) \
    X(21, "get", get_) \
    X(22, "set", set_) \
    X(23, "print", print_) \
    X(24, "prin", prin_) \
    X(25, "equal?", equal_q) \
    X(26, "not-equal?", not_equal_q) \
    X(27, "strict-equal?", strict_equal_q) \
    X(28, "lesser?", lesser_q) \
    X(29, "greater?", greater_q) \
    X(30, "lesser-or-equal?", lesser_or_equal_q) \
    X(31, "greater-or-equal?", greater_or_equal_q) \
    X(32, "same?", same_q) \
    X(33, "not", not_) \
    X(34, "type?", type_q) \
    X(35, "reduce", reduce_) \
    LATER(36, "compose") \
    X(37, "stats", stats_) \
    LATER(38, "bind") \
    LATER(39, "in") \
    LATER(40, "parse") \
    LATER(41, "union") \
    LATER(42, "intersect") \
    LATER(43, "unique") \
    LATER(44, "difference") \
    LATER(45, "exclude") \
    LATER(46, "complement?") \
    LATER(47, "dehex") \
    LATER(48, "enhex") \
    LATER(49, "negative?") \
    LATER(50, "positive?") \
    LATER(51, "max") \
    LATER(52, "min") \
    LATER(53, "shift") \
    LATER(54, "to-hex") \
    LATER(55, "sine") \
    LATER(56, "cosine") \
    LATER(57, "tangent") \
    LATER(58, "arcsine") \
    LATER(59, "arccosine") \
    LATER(60, "arctangent") \
    LATER(61, "arctangent2") \
    LATER(62, "NaN?") \
    LATER(63, "log-2") \
    LATER(64, "log-10") \
    LATER(65, "log-e") \
    LATER(66, "exp") \
    LATER(67, "square-root") \
    LATER(68, "construct") \
    LATER(69, "value?") \
    X(70, "try", try_) \
    LATER(71, "uppercase") \
    LATER(72, "lowercase") \
    LATER(73, "as-pair") \
    LATER(74, "as-point2D") \
    LATER(75, "as-point3D") \
    LATER(76, "as-money") \
    X(77, "break", break_) \
    X(78, "continue", continue_) \
    X(79, "exit", exit_) \
    X(80, "return", return_) \
    X(81, "throw", throw_) \
    X(82, "catch", catch_) \
    LATER(83, "extend") \
    X(84, "debase", debase_) \
    LATER(85, "to-local-file") \
    LATER(86, "wait") \
    LATER(87, "checksum") \
    LATER(88, "unset") \
    LATER(89, "new-line") \
    LATER(90, "new-line?") \
    X(91, "enbase", enbase_) \
    LATER(92, "context?") \
    LATER(93, "set-env") \
    LATER(94, "get-env") \
    LATER(95, "list-env") \
    LATER(96, "now") \
    LATER(97, "sign?") \
    LATER(98, "as") \
    LATER(99, "call") \
    LATER(100, "zero?") \
    LATER(101, "size?") \
    LATER(102, "browse") \
    LATER(103, "compress") \
    LATER(104, "decompress") \
    X(105, "recycle", recycle_) \
    X(106, "transcode", transcode_) \
    X(107, "apply", apply_) \
    /* end */

namespace zel::natives {

#define ZEL_NATIVE_DECLARE(n, word, fn) void fn(const int32_t* refs);
#define ZEL_NATIVE_LATER(n, word)
ZEL_NATIVES(ZEL_NATIVE_DECLARE, ZEL_NATIVE_LATER)
#undef ZEL_NATIVE_DECLARE
#undef ZEL_NATIVE_LATER

}  // namespace zel::natives
