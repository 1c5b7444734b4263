// Once their scratch storage has grown, the primitives allocate nothing per call, polygon fills
// included.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "render/disc.hpp"
#include "render/fill.hpp"
#include "render/stroke.hpp"

namespace {
std::atomic<long> allocations{0};
}  // namespace

// Counting replacements of the global allocation functions, backed by malloc/free.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace morvale::render {
namespace {

long count_allocations(auto&& call) {
  const long before = allocations.load();
  call();
  return allocations.load() - before;
}

TEST(Allocations, PrimitivesReuseTheirScratchStorage) {
  Canvas c(64, 48, Rgb{0.2f, 0.2f, 0.2f});
  const Paint ink{Rgb{0.9f, 0.5f, 0.1f}, 0.7f, 0.4f, BlendMode::Screen};
  const std::vector<Point> line{{0.1, 0.1}, {0.9, 0.5}, {0.3, 0.9}, {0.5, 0.2}};
  const std::vector<Point> poly{{0.1, 0.1}, {0.9, 0.2}, {0.6, 0.95}};
  const std::vector<Edge> edges{
      {{0.1, 0.1}, {0.9, 0.9}}, {{0.9, 0.9}, {0.1, 0.9}}, {{0.1, 0.9}, {0.1, 0.1}}};
  auto widths = [](std::uint64_t i) { return 1.0 + static_cast<double>(i); };
  auto draw_all = [&] {
    stroke_polyline(c, line, widths, ink);
    fill_edges(c, edges, BlendMode::Normal, solid_paint(ink.colour, 0.5f), 0.3f);
    draw_disc(c, 30, 20, 4, 9, ink);
    splat_point(c, 12.3, 7.8, ink);
    c.dot(0.4, 0.4, 0.05, ink);
    c.ring(0.5, 0.5, 0.2, 0.3, ink);
  };
  auto fill = [&] {
    fill_polygon(c, poly, BlendMode::Normal, solid_paint(ink.colour, 0.5f), 0.0f);
  };
  draw_all();  // grows the scratch lists once
  fill();
  EXPECT_EQ(count_allocations(draw_all), 0);
  EXPECT_EQ(count_allocations(fill), 0);  // edges come straight from the points
}

}  // namespace
}  // namespace morvale::render