#pragma once
// Turns the Auto style into the style that is painted, from the file's features and identity.
#include "analysis/types.hpp"
#include "art/settings.hpp"

namespace morvale::art {

struct StyleScores {
  double flux = 0, orbit = 0, strata = 0, mosaic = 0;
};

// The four Auto scores (jitter plus two clamped feature distances each).
StyleScores style_scores(const analysis::Analysis& analysis);
// The winner of the scores; equal scores go to the earlier of Flux, Orbit, Strata, Mosaic.
Style pick_style(const StyleScores& scores);
// Never returns Auto; any other style comes back unchanged.
Style resolve_style(const analysis::Analysis& analysis, Style style);

}  // namespace morvale::art