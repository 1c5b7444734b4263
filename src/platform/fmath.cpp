#include "platform/fmath.hpp"

#include <cmath>

// Backed by the C library of the build machine for now; every caller goes through these
// definitions, so swapping in a portable implementation changes one file.
namespace morvale::fmath {

double sin(double x) { return std::sin(x); }
double cos(double x) { return std::cos(x); }
double tan(double x) { return std::tan(x); }
double atan(double x) { return std::atan(x); }
double atan2(double y, double x) { return std::atan2(y, x); }
double pow(double x, double y) { return std::pow(x, y); }
double exp(double x) { return std::exp(x); }
double sqrt(double x) { return std::sqrt(x); }
double cbrt(double x) { return std::cbrt(x); }
double ln(double x) { return std::log(x); }
double log2(double x) { return std::log2(x); }
double log10(double x) { return std::log10(x); }
double floor(double x) { return std::floor(x); }
double ceil(double x) { return std::ceil(x); }
double round(double x) { return std::round(x); }
double trunc(double x) { return std::trunc(x); }
double fmod(double x, double y) { return std::fmod(x, y); }
double hypot(double x, double y) { return std::hypot(x, y); }
double abs(double x) { return std::fabs(x); }
double min(double a, double b) { return std::fmin(a, b); }
double max(double a, double b) { return std::fmax(a, b); }

float sin(float x) { return std::sin(x); }
float cos(float x) { return std::cos(x); }
float atan2(float y, float x) { return std::atan2(y, x); }
float pow(float x, float y) { return std::pow(x, y); }
float exp(float x) { return std::exp(x); }
float sqrt(float x) { return std::sqrt(x); }
float cbrt(float x) { return std::cbrt(x); }
float ln(float x) { return std::log(x); }
float log2(float x) { return std::log2(x); }
float floor(float x) { return std::floor(x); }
float ceil(float x) { return std::ceil(x); }
float round(float x) { return std::round(x); }
float trunc(float x) { return std::trunc(x); }
float fmod(float x, float y) { return std::fmod(x, y); }
float hypot(float x, float y) { return std::hypot(x, y); }
float abs(float x) { return std::fabs(x); }
float min(float a, float b) { return std::fmin(a, b); }
float max(float a, float b) { return std::fmax(a, b); }

bool is_nan(double x) { return std::isnan(x); }
bool is_nan(float x) { return std::isnan(x); }
bool is_finite(double x) { return std::isfinite(x); }
bool is_finite(float x) { return std::isfinite(x); }

}  // namespace morvale::fmath
