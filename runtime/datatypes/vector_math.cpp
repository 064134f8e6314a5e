// vector! arithmetic: vector op vector into a new buffer (the shorter length,
// the wider width), vector op number in place, and a number on the left.
// Integer elements wrap in their width; a division checks every divisor
// before anything changes, so that an error leaves the vector as it was.
//
// The loops are templates over the element's C type with the operation
// chosen outside the loop, so that each compiles to a plain (vectorisable)
// pass; elements are loaded and stored through memcpy, as the buffer gives
// no alignment guarantee.
#include <cmath>
#include <cstring>
#include <utility>
#include "runtime/actions.h"
#include "runtime/datatypes/float.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/vector.h"
#include "runtime/errors.h"
#include "runtime/stack.h"

namespace zel::vector {

namespace {

template <typename T>
inline T load(const uint8_t* p, int64_t i) {
    T v;
    std::memcpy(&v, p + i * int64_t{sizeof(T)}, sizeof(T));
    return v;
}
template <typename T>
inline void store(uint8_t* p, int64_t i, T v) {
    std::memcpy(p + i * int64_t{sizeof(T)}, &v, sizeof(T));
}

// Calls body(fn) with the operation as a function of two int64 operands
// whose result keeps its low bits (add, subtract and multiply wrap).
template <typename Body>
void with_int_op(int32_t op, Body body) {
    using U = uint32_t;
    switch (op) {
        case OP_ADD: body([](int64_t x, int64_t y) { return int64_t(U(x) + U(y)); }); break;
        case OP_SUB: body([](int64_t x, int64_t y) { return int64_t(U(x) - U(y)); }); break;
        case OP_MUL: body([](int64_t x, int64_t y) { return int64_t(U(x) * U(y)); }); break;
        case OP_DIV: body([](int64_t x, int64_t y) { return x / y; }); break;
        case OP_REM: body([](int64_t x, int64_t y) { return x % y; }); break;
        case OP_OR: body([](int64_t x, int64_t y) { return x | y; }); break;
        case OP_AND: body([](int64_t x, int64_t y) { return x & y; }); break;
        case OP_XOR: body([](int64_t x, int64_t y) { return x ^ y; }); break;
        default: sys::runtime_error(101, ZEL_HERE());
    }
}

// The same for floating elements, computed in double; a bitwise op raises
// float!'s error before any element changes.
template <typename Body>
void with_float_op(int32_t op, Body body) {
    switch (op) {
        case OP_ADD: body([](double x, double y) { return x + y; }); break;
        case OP_SUB: body([](double x, double y) { return x - y; }); break;
        case OP_MUL: body([](double x, double y) { return x * y; }); break;
        case OP_DIV: body([](double x, double y) { return x / y; }); break;
        case OP_REM: body([](double x, double y) { return float_::do_math_op(x, y, OP_REM); }); break;
        default: float_::do_math_op(0, 0, op);  // raises cannot-use
    }
}

// An integer division x / y that integer! refuses: by zero, or the
// smallest 32-bit integer by -1.
void check_divide(int64_t x, int64_t y) {
    if (y == 0) fire(ERR_MATH, "zero-divide");
    if (y == -1 && x == integer::MIN) fire(ERR_MATH, "overflow");
}

bool divides(int32_t op) { return op == OP_DIV || op == OP_REM; }

// The integer element type of a width (char! elements are unsigned).
template <typename Body>
void with_int_type(uint32_t width, bool unsigned_, Body body) {
    switch (width) {
        case 1: unsigned_ ? body(uint8_t{}) : body(int8_t{}); break;
        case 2: unsigned_ ? body(uint16_t{}) : body(int16_t{}); break;
        case 4: unsigned_ ? body(uint32_t{}) : body(int32_t{}); break;
        default: sys::runtime_error(101, ZEL_HERE());
    }
}
template <typename Body>
void with_float_type(uint32_t width, Body body) {
    if (width == 4) body(float{});
    else if (width == 8) body(double{});
    else sys::runtime_error(101, ZEL_HERE());
}

// ---- vector op number, in place ----

// Each element e of n at p becomes e op s (or s op e when `left`).
void scalar_ints(uint8_t* p, int64_t n, uint32_t width, bool unsigned_, int32_t op, int64_t s, bool left) {
    with_int_type(width, unsigned_, [&](auto zero) {
        using T = decltype(zero);
        if (divides(op)) {
            for (int64_t i = 0; i < n; ++i) {
                int64_t e = load<T>(p, i);
                left ? check_divide(s, e) : check_divide(e, s);
            }
        }
        // The loops take copies: a reference would be reloaded after every
        // store, since the stores go through byte pointers.
        with_int_op(op, [p, n, s, left](auto f) {
            if (left) for (int64_t i = 0; i < n; ++i) store<T>(p, i, T(f(s, int64_t(load<T>(p, i)))));
            else for (int64_t i = 0; i < n; ++i) store<T>(p, i, T(f(int64_t(load<T>(p, i)), s)));
        });
    });
}

void scalar_floats(uint8_t* p, int64_t n, uint32_t width, int32_t op, double s, bool left) {
    with_float_type(width, [&](auto zero) {
        using T = decltype(zero);
        with_float_op(op, [p, n, s, left](auto f) {
            if (left) for (int64_t i = 0; i < n; ++i) store<T>(p, i, T(f(s, double(load<T>(p, i)))));
            else for (int64_t i = 0; i < n; ++i) store<T>(p, i, T(f(double(load<T>(p, i)), s)));
        });
    });
}

void scalar_math(int32_t op, Cell* v, const Cell* number, bool left) {
    uint32_t type = element_type(v), tn = cell::type(number);
    bool whole = tn == TYPE_INTEGER || tn == TYPE_CHAR;
    if (!whole && tn != TYPE_FLOAT && tn != TYPE_PERCENT) fire(ERR_INTERNAL, "not-done");
    double d = whole ? double(integer::get(number)) : float_::get(number);
    int64_t n = series::get_length(v, false);
    // Adding 0 or multiplying by 1 changes nothing (in either order).
    if ((op == OP_ADD && d == 0) || (op == OP_MUL && d == 1) ||
        (!left && ((op == OP_SUB && d == 0) || (op == OP_DIV && d == 1))))
        return;
    uint8_t* p = series::unit_at(v, series::index(v));
    uint32_t width = series::unit_of(v);
    if (floating(type)) {
        scalar_floats(p, n, width, op, d, left);
        return;
    }
    if (!whole && !integer::fits(d)) fire(ERR_MATH, "overflow");
    scalar_ints(p, n, width, type == TYPE_CHAR, op, whole ? integer::get(number) : int64_t(d), left);
}

// ---- vector op vector, into a new buffer ----

// Same widths: one templated pass.
template <typename T, bool Float>
void same_width(int32_t op, uint8_t* r, const uint8_t* a, const uint8_t* b, int64_t n) {
    if constexpr (Float) {
        with_float_op(op, [r, a, b, n](auto f) {
            for (int64_t i = 0; i < n; ++i) store<T>(r, i, T(f(double(load<T>(a, i)), double(load<T>(b, i)))));
        });
    } else {
        with_int_op(op, [r, a, b, n](auto f) {
            for (int64_t i = 0; i < n; ++i) store<T>(r, i, T(f(int64_t(load<T>(a, i)), int64_t(load<T>(b, i)))));
        });
    }
}

int64_t int_at(const uint8_t* p, int64_t i, uint32_t width, bool unsigned_) {
    int64_t v = get_int(p + i * width, width);
    return unsigned_ ? v & ((int64_t{1} << (8 * width)) - 1) : v;
}

void vector_math(int32_t op, Cell* a, Cell* b) {
    uint32_t type = element_type(a);
    if (element_type(b) != type) {
        Cell ta, tb;
        fire(ERR_SCRIPT, "not-same-type", set_datatype(&ta, type), set_datatype(&tb, element_type(b)));
    }
    bool fl = floating(type), unsigned_ = type == TYPE_CHAR;
    int64_t la = series::get_length(a, false), lb = series::get_length(b, false);
    int64_t n = la < lb ? la : lb;
    uint32_t wa = series::unit_of(a), wb = series::unit_of(b), w = wa > wb ? wa : wb;
    if (fl && op > OP_REM) float_::do_math_op(0, 0, op);  // raises cannot-use
    if (!fl && divides(op)) {
        const uint8_t* pa = series::unit_at(a, series::index(a));
        const uint8_t* pb = series::unit_at(b, series::index(b));
        for (int64_t i = 0; i < n; ++i) check_divide(int_at(pa, i, wa, unsigned_), int_at(pb, i, wb, unsigned_));
    }
    Cell result;
    make_at(&result, type, w, static_cast<uint64_t>(n));
    // The buffers may have moved: every address is taken after the allocation.
    uint8_t* r = series::grow_tail(series::node(&result), static_cast<uint64_t>(n) * w);
    const uint8_t* pa = series::unit_at(a, series::index(a));
    const uint8_t* pb = series::unit_at(b, series::index(b));
    if (wa == wb) {
        if (fl) with_float_type(w, [&](auto z) { same_width<decltype(z), true>(op, r, pa, pb, n); });
        else with_int_type(w, unsigned_, [&](auto z) { same_width<decltype(z), false>(op, r, pa, pb, n); });
    } else if (fl) {
        with_float_op(op, [&](auto f) {
            for (int64_t i = 0; i < n; ++i) put_float(r + i * w, w, f(get_float(pa + i * wa, wa), get_float(pb + i * wb, wb)));
        });
    } else {
        with_int_op(op, [&](auto f) {
            for (int64_t i = 0; i < n; ++i) put_int(r + i * w, w, f(int_at(pa, i, wa, unsigned_), int_at(pb, i, wb, unsigned_)));
        });
    }
    *a = result;
}

}  // namespace

void do_math(int32_t op) {
    Cell* a = stack::arguments;
    Cell* b = a + 1;
    if (cell::type(b) == TYPE_VECTOR) vector_math(op, a, b);
    else scalar_math(op, a, b, false);
}

void math_scalar_left(int32_t op, Cell* v, Cell* number) {
    Cell vec = *v;
    scalar_math(op, &vec, number, true);
    *stack::arguments = vec;
}

}  // namespace zel::vector
