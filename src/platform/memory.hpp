#pragma once
// Advice to the operating system about how memory will be used.
#include <cstddef>

namespace morvale::platform {

// Asks for huge pages for the whole pages inside [begin, begin + size). Only advice: a refusal,
// or a system without huge pages, leaves ordinary pages, which are merely slower to fault in.
void advise_huge_pages(const void* begin, std::size_t size);

}  // namespace morvale::platform
