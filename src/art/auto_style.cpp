/*
 * Scores the four styles from a program's analysis and, when asked for Auto, picks the highest.
 * Each score is a per-program jitter plus two feature distances, each clamped to ±2.5.
 * resolve_style passes an explicit style through unchanged and otherwise runs style_scores and
 * then pick_style.
 */
#include "art/auto_style.hpp"

#include <array>
#include <limits>
#include <utility>

#include "fmath/fmath.hpp"
#include "platform/hash.hpp"

namespace morvale::art {

namespace {

// A feature's distance from its centre in units of s, clamped so no one feature dominates.
double clamped_distance(double x, double m, double s) {
  // For example, mean_entropy 0.79 against centre 0.63 and s 0.08 gives 2.0. A value of 0.95 would
  // give 4.0 and is held at 2.5.
  return fmath::min(2.5, fmath::max(-2.5, (x - m) / s));
}

// Keeps near-ties from always falling the same way across programs.
double jitter(std::uint64_t identity_seed, std::uint64_t salt) {
  // The hash value is centred on zero by subtracting 0.5 and then scaled by 1.8. Each style passes
  // its own salt, so the four jitters of one program differ.
  return (platform::hash_unit(identity_seed, salt) - 0.5) * 1.8;
}

}  // namespace

StyleScores style_scores(const analysis::Analysis& a) {
  const std::uint64_t id = a.identity_seed;
  StyleScores s;
  s.flux = jitter(id, 0xF1) + clamped_distance(a.mean_entropy, 0.63, 0.08) +
           clamped_distance(a.code_ratio, 0.45, 0.15);
  s.orbit = jitter(id, 0x0B) + clamped_distance(a.repeat_ratio, 0.05, 0.05) +
            clamped_distance(a.import_score, 0.6, 0.2);
  s.strata = jitter(id, 0x57) + clamped_distance(a.printable_ratio, 0.32, 0.15) +
             clamped_distance(a.string_score, 0.32, 0.3);
  s.mosaic = jitter(id, 0x30) + clamped_distance(a.region_score, 0.55, 0.15) +
             clamped_distance(a.entropy_spread, 0.6, 0.2);
  return s;
}

Style pick_style(const StyleScores& scores) {
  Style best = Style::Flux;
  // A NaN flux starts at the lowest double, so any rival with a number beats it. A NaN rival never
  // wins because `>` with NaN is false. The comparison is strict, so on equal scores the earlier
  // style in the order Flux, Orbit, Strata, Mosaic is kept.
  double best_score =
      fmath::is_nan(scores.flux) ? std::numeric_limits<double>::lowest() : scores.flux;
  const std::array<std::pair<Style, double>, 3> rivals = {{
      {Style::Orbit, scores.orbit},
      {Style::Strata, scores.strata},
      {Style::Mosaic, scores.mosaic},
  }};
  for (const auto& [style, score] : rivals) {
    if (score > best_score) {
      best = style;
      best_score = score;
    }
  }
  return best;
}

Style resolve_style(const analysis::Analysis& analysis, Style style) {
  if (style != Style::Auto) return style;
  return pick_style(style_scores(analysis));
}

}  // namespace morvale::art
