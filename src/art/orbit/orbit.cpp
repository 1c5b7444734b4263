#include "art/orbit/orbit.hpp"

namespace morvale {

// Scaffolding until the style is built: the background gradient shows through.
void paint_orbit(Canvas&, const PaintContext&) {}

}  // namespace morvale
