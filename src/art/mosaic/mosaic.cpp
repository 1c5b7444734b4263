#include "art/mosaic/mosaic.hpp"

namespace morvale {

// Scaffolding until the style is built: the background gradient shows through.
void paint_mosaic(Canvas&, const PaintContext&) {}

}  // namespace morvale
