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

// Whether `size` more bytes could be had now, asked before a large job starts rather than found
// out half-way through it. A mapping of that size is tried and given back at once, touching no
// page: the address-space limit (ulimit -v) and the system's commit accounting answer that. Then
// the size must not pass what the system says it can still give (available memory and free
// swap): beyond that the kernel would end a process rather than fail an allocation.
bool can_obtain(std::size_t size);

}  // namespace morvale::platform
