#include "art/strata/strata.hpp"

namespace morvale {

// Scaffolding until the style is built: the background gradient shows through.
void paint_strata(Canvas&, const PaintContext&) {}

}  // namespace morvale
