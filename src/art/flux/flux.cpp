#include "art/flux/flux.hpp"

namespace morvale {

// Scaffolding until the style is built: the background gradient shows through.
void paint_flux(Canvas&, const PaintContext&) {}

}  // namespace morvale
