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
#include "runtime/natives/natives.h"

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
    X(36, "compose", compose_) \
    X(37, "stats", stats_) \
    X(38, "bind", bind_) \
    X(39, "in", in_) \
    X(40, "parse", parse_) \
    X(41, "union", union_) \
    X(42, "intersect", intersect_) \
    X(43, "unique", unique_) \
    X(44, "difference", difference_) \
    X(45, "exclude", exclude_) \
    X(46, "complement?", complement_q) \
    X(47, "dehex", dehex_) \
    X(48, "enhex", enhex_) \
    X(49, "negative?", negative_q) \
    X(50, "positive?", positive_q) \
    X(51, "max", max_) \
    X(52, "min", min_) \
    X(53, "shift", shift_) \
    X(54, "to-hex", to_hex_) \
    X(55, "sine", sine_) \
    X(56, "cosine", cosine_) \
    X(57, "tangent", tangent_) \
    X(58, "arcsine", arcsine_) \
    X(59, "arccosine", arccosine_) \
    X(60, "arctangent", arctangent_) \
    X(61, "arctangent2", arctangent2_) \
    X(62, "NaN?", nan_q) \
    X(63, "log-2", log_2_) \
    X(64, "log-10", log_10_) \
    X(65, "log-e", log_e_) \
    X(66, "exp", exp_) \
    X(67, "square-root", square_root_) \
    X(68, "construct", construct_) \
    X(69, "value?", value_q) \
    X(70, "try", try_) \
    X(71, "uppercase", uppercase_) \
    X(72, "lowercase", lowercase_) \
    X(73, "as-pair", as_pair_) \
    X(74, "as-point2D", as_point2D_) \
    X(75, "as-point3D", as_point3D_) \
    X(76, "as-money", as_money_) \
    X(77, "break", break_) \
    X(78, "continue", continue_) \
    X(79, "exit", exit_) \
    X(80, "return", return_) \
    X(81, "throw", throw_) \
    X(82, "catch", catch_) \
    X(83, "extend", extend_) \
    X(84, "debase", debase_) \
    X(85, "to-local-file", to_local_file_) \
    X(86, "wait", wait_) \
    X(87, "checksum", checksum_) \
    X(88, "unset", unset_) \
    X(89, "new-line", new_line_) \
    X(90, "new-line?", new_line_q) \
    X(91, "enbase", enbase_) \
    X(92, "context?", context_q) \
    X(93, "set-env", set_env_) \
    X(94, "get-env", get_env_) \
    X(95, "list-env", list_env_) \
    X(96, "now", now_) \
    X(97, "sign?", sign_q) \
    X(98, "as", as_) \
    X(99, "call", call_) \
    X(100, "zero?", zero_q) \
    X(101, "size?", size_q) \
    X(102, "browse", browse_) \
    X(103, "compress", compress_) \
    X(104, "decompress", decompress_) \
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
