// The trigonometric natives (degrees unless /radians), the logarithms,
// exp and square-root.
#include <cmath>
#include "runtime/datatypes/integer.h"
#include "runtime/natives/natives_list.h"
#include "runtime/natives/natives_support.h"
#include "runtime/memory/heap.h"

namespace zel::natives {

namespace {

constexpr double PI = 3.141592653589793;
// One unit in the last place of 1.0: sines and cosines below it are the
// rounding left of an exact zero.
constexpr double SNAP = 2.220446049250313e-16;

// The argument as a double (an integer converted, a percent taken as it is).
double float_arg(const Cell* v) {
    return cell::type(v) == TYPE_INTEGER ? static_cast<double>(integer::get(v)) : cell::get_float(v);
}

// The angle in radians: degrees are reduced and folded for the function
// (mode 0 tangent, 1 cosine, 2 sine) before they are converted.
double angle_arg(const int32_t* refs, int mode) {
    double a = float_arg(arg(0));
    return ref(refs, 0) ? a : sys::degrees_to_radians(a, mode);
}

void result_float(double d) {
    Cell r;
    set_float(&r, d);
    result(&r);
}

double snapped(double d) { return std::fabs(d) < SNAP ? 0.0 : d; }

// The arc functions: the platform's result, in degrees unless /radians.
void arc(const int32_t* refs, double (*fn)(double)) {
    double r = fn(float_arg(arg(0)));
    result_float(ref(refs, 0) ? r : r * (180.0 / PI));
}

}  // namespace

void sine_(const int32_t* refs) { result_float(snapped(std::sin(angle_arg(refs, 2)))); }
void cosine_(const int32_t* refs) { result_float(snapped(std::cos(angle_arg(refs, 1)))); }
void tangent_(const int32_t* refs) {
    double a = angle_arg(refs, 0);
    if (a == PI / 2) result_float(INFINITY);
    else if (a == -PI / 2) result_float(-INFINITY);
    else result_float(std::tan(a));
}
void arcsine_(const int32_t* refs) { arc(refs, [](double x) { return std::asin(x); }); }
void arccosine_(const int32_t* refs) { arc(refs, [](double x) { return std::acos(x); }); }
void arctangent_(const int32_t* refs) { arc(refs, [](double x) { return std::atan(x); }); }
void arctangent2_(const int32_t* refs) {
    double r = std::atan2(float_arg(arg(0)), float_arg(arg(1)));
    result_float(ref(refs, 0) ? r : r * (180.0 / PI));
}

// Out of their domain these give NaN or an infinity, as the platform does.
void log_2_(const int32_t*) { result_float(std::log(float_arg(arg(0))) / 0.6931471805599453); }
void log_10_(const int32_t*) { result_float(std::log10(float_arg(arg(0)))); }
void log_e_(const int32_t*) { result_float(std::log(float_arg(arg(0)))); }
void exp_(const int32_t*) { result_float(std::pow(2.718281828459045, float_arg(arg(0)))); }
void square_root_(const int32_t*) { result_float(std::sqrt(float_arg(arg(0)))); }

}  // namespace zel::natives
