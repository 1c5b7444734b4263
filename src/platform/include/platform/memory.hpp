#pragma once
// Advice to the operating system about how memory will be used, and zeroed page storage for the
// painting's large planes.
#include <cstddef>

namespace morvale::platform {

// Asks for huge pages for the whole pages inside [begin, begin + size). Only advice: a refusal,
// or a system without huge pages, leaves ordinary pages, which are merely slower to fault in.
void advise_huge_pages(const void* begin, std::size_t size);

// `size` bytes of zeroes, starting on a huge-page boundary, with huge pages asked for. Fresh
// pages from the system are zero already, so nothing is written here: a page costs only when
// it is first touched, and then on the thread that touches it. Throws std::bad_alloc.
void* allocate_zeroed_pages(std::size_t size);
// Gives back storage from allocate_zeroed_pages (the same size); null is ignored.
void release_zeroed_pages(void* pages, std::size_t size) noexcept;

}  // namespace morvale::platform
