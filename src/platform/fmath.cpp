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
double cbrt(double x) { return std::cbrt(x); }
double ln(double x) { return std::log(x); }
double log2(double x) { return std::log2(x); }
double log10(double x) { return std::log10(x); }
double fmod(double x, double y) { return std::fmod(x, y); }
double hypot(double x, double y) { return std::hypot(x, y); }

float sin(float x) { return std::sin(x); }
float cos(float x) { return std::cos(x); }
float atan2(float y, float x) { return std::atan2(y, x); }
float pow(float x, float y) { return std::pow(x, y); }
float exp(float x) { return std::exp(x); }
float cbrt(float x) { return std::cbrt(x); }
float ln(float x) { return std::log(x); }
float log2(float x) { return std::log2(x); }
float fmod(float x, float y) { return std::fmod(x, y); }
float hypot(float x, float y) { return std::hypot(x, y); }

bool is_nan(double x) { return std::isnan(x); }
bool is_nan(float x) { return std::isnan(x); }
bool is_finite(double x) { return std::isfinite(x); }
bool is_finite(float x) { return std::isfinite(x); }

}  // namespace morvale::fmath
