/*
 * Builds analysis records for the art tests from a small set of feature values: Features holds the
 * values with defaults, and analysis_with copies each one onto a default-constructed Analysis, so
 * every other field keeps its default.
 */
#pragma once
// Hand-built analysis records for the art tests: only the features the painters read.
#include "analysis/types.hpp"

namespace morvale::testing {

// Designated initialisers in the tests override only the features they name; the rest keep these
// defaults.
struct Features {
  double mean_entropy = 0.5;
  double entropy_spread = 0.3;
  double code_ratio = 0.3;
  double printable_ratio = 0.2;
  double zero_ratio = 0.1;
  double high_ratio = 0.2;
  double repeat_ratio = 0.05;
  double region_score = 0.5;
  double import_score = 0.5;
  double string_score = 0.3;
  std::uint64_t identity_seed = 0x1D;
};

inline analysis::Analysis analysis_with(const Features& f) {
  analysis::Analysis a;
  a.mean_entropy = f.mean_entropy;
  a.entropy_spread = f.entropy_spread;
  a.code_ratio = f.code_ratio;
  a.printable_ratio = f.printable_ratio;
  a.zero_ratio = f.zero_ratio;
  a.high_ratio = f.high_ratio;
  a.repeat_ratio = f.repeat_ratio;
  a.region_score = f.region_score;
  a.import_score = f.import_score;
  a.string_score = f.string_score;
  a.identity_seed = f.identity_seed;
  return a;
}

}  // namespace morvale::testing
