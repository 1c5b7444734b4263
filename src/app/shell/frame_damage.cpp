/*
 * Finds which framebuffer pixels of an ImGui frame may differ from the last recorded frame.
 * measure records the draw data into one of two alternating Frame slots, copying each command's
 * triangles together with its scissor, texture and texture generation. compare then pairs the two
 * frames' draw lists by source pointer and unites each pair's difference with the reach of lists
 * that were added or removed. list_difference skips the triangles both lists share at the start
 * and end, and unites the boxes of the rest. triangle_box reads offset_ and scale_, which measure
 * sets before compare runs.
 */
#include "app/shell/frame_damage.hpp"

#include <cstring>
#include <utility>

namespace morvale::app {

namespace {

// Beyond this, coordinates are not on any framebuffer; it keeps the integer casts defined.
constexpr float FAR_PIXELS = 1.0e6f;

// Clamps to [-1e6, 1e6], so a coordinate of 3e9 becomes 1e6 and its cast to int stays in range.
float bounded(float v) { return v < -FAR_PIXELS ? -FAR_PIXELS : (v > FAR_PIXELS ? FAR_PIXELS : v); }

bool same_vertices(const ImDrawVert (&a)[3], const ImDrawVert (&b)[3]) {
  // Compares bytes of position, uv and colour, so 0.0 and -0.0 count as different, which at worst
  // adds damage.
  return std::memcmp(a, b, sizeof(a)) == 0;
}

}  // namespace

PixelRect unite(const PixelRect& a, const PixelRect& b) {
  // An empty side is dropped rather than merged, so {0,0,0,0} does not stretch the union to the
  // origin.
  if (a.empty()) return b;
  if (b.empty()) return a;
  return {a.x0 < b.x0 ? a.x0 : b.x0, a.y0 < b.y0 ? a.y0 : b.y0, a.x1 > b.x1 ? a.x1 : b.x1,
          a.y1 > b.y1 ? a.y1 : b.y1};
}

PixelRect intersect(const PixelRect& a, const PixelRect& b) {
  const PixelRect r{a.x0 > b.x0 ? a.x0 : b.x0, a.y0 > b.y0 ? a.y0 : b.y0, a.x1 < b.x1 ? a.x1 : b.x1,
                    a.y1 < b.y1 ? a.y1 : b.y1};
  // Every empty overlap comes back as {}, one form for callers and for State's ==.
  return r.empty() ? PixelRect{} : r;
}

PixelRect reach_of_points(ImVec2 lo, ImVec2 hi, ImVec2 display_pos, ImVec2 scale) {
  // Casting truncates toward zero, which moves negative values up; the 2-pixel margin covers that.
  // With lo.x 10.4, display_pos 0 and scale 2, x0 = 20 - 2 = 18.
  return {static_cast<int>(bounded((lo.x - display_pos.x) * scale.x)) - 2,
          static_cast<int>(bounded((lo.y - display_pos.y) * scale.y)) - 2,
          static_cast<int>(bounded((hi.x - display_pos.x) * scale.x)) + 2,
          static_cast<int>(bounded((hi.y - display_pos.y) * scale.y)) + 2};
}

PixelRect scissor_rect(const ImDrawCmd& cmd, ImVec2 display_pos, ImVec2 scale, int fb_height) {
  const float min_x = bounded((cmd.ClipRect.x - display_pos.x) * scale.x);
  const float min_y = bounded((cmd.ClipRect.y - display_pos.y) * scale.y);
  const float max_x = bounded((cmd.ClipRect.z - display_pos.x) * scale.x);
  const float max_y = bounded((cmd.ClipRect.w - display_pos.y) * scale.y);
  // The negated test also rejects NaN bounds.
  if (!(max_x > min_x && max_y > min_y)) return {};
  // glScissor(x, fb_height - max_y, max_x - min_x, max_y - min_y), each truncated, y up.
  const int x = static_cast<int>(min_x);
  const int y_up = static_cast<int>(static_cast<float>(fb_height) - max_y);
  const int width = static_cast<int>(max_x - min_x);
  const int height = static_cast<int>(max_y - min_y);
  // Back to y down from the truncated glScissor box. With fb_height 100, min_y 10.5 and max_y
  // 30.7: y_up = 69, height = 20, so the rows are [11, 31).
  return {x, fb_height - y_up - height, x + width, fb_height - y_up};
}

FrameDamage::FrameDamage(Generation generation) : generation_(std::move(generation)) {}

void FrameDamage::record(const ImDrawData& data, const std::array<float, 4>& clear,
                         Frame& frame) const {
  frame.display_pos = data.DisplayPos;
  frame.display_size = data.DisplaySize;
  frame.scale = data.FramebufferScale;
  frame.clear = clear;
  frame.bounded = true;
  // Lists beyond count keep their vectors, so later frames reuse that storage.
  frame.count = 0;
  const auto fb_height = static_cast<int>(data.DisplaySize.y * data.FramebufferScale.y);
  const auto count = static_cast<std::size_t>(data.CmdListsCount > 0 ? data.CmdListsCount : 0);
  // Only grows, never shrinks.
  if (frame.lists.size() < count) frame.lists.resize(count);
  for (std::size_t n = 0; n < count; ++n) {
    const ImDrawList& source = *data.CmdLists[n];
    // count starts at 0, so after this it equals n + 1.
    List& list = frame.lists[frame.count++];
    list.source = &source;
    list.triangles.clear();
    list.states.clear();
    for (const ImDrawCmd& cmd : source.CmdBuffer) {
      if (cmd.UserCallback) {
        // Resetting the render state draws nothing; any other callback may draw anything.
        if (cmd.UserCallback != ImDrawCallback_ResetRenderState) frame.bounded = false;
        continue;
      }
      const PixelRect scissor =
          scissor_rect(cmd, data.DisplayPos, data.FramebufferScale, fb_height);
      if (scissor.empty() || cmd.ElemCount < 3) continue;
      const ImTextureID texture = cmd.GetTexID();
      // Without a generation function, every texture counts as generation 0.
      list.states.push_back({scissor, texture, generation_ ? generation_(texture) : 0});
      // Triangles name their State by index, so comparing states compares scissor, texture and
      // generation together.
      const auto state = static_cast<std::uint32_t>(list.states.size() - 1);
      const ImDrawIdx* indices = source.IdxBuffer.Data + cmd.IdxOffset;
      const ImDrawVert* vertices = source.VtxBuffer.Data + cmd.VtxOffset;
      // A trailing one or two indices are ignored: an ElemCount of 7 gives 2 triangles.
      for (std::uint32_t i = 0; i + 3 <= cmd.ElemCount; i += 3) {
        Triangle& t = list.triangles.emplace_back();
        // Vertices are copied by value, so comparing does not depend on ImGui's buffers from the
        // earlier frame.
        for (int k = 0; k < 3; ++k) t.v[k] = vertices[indices[i + static_cast<std::uint32_t>(k)]];
        t.state = state;
      }
    }
  }
}

PixelRect FrameDamage::triangle_box(const List& list, const Triangle& triangle) const {
  float lo_x = triangle.v[0].pos.x, hi_x = lo_x, lo_y = triangle.v[0].pos.y, hi_y = lo_y;
  for (const ImDrawVert& v : triangle.v) {
    // A NaN corner leaves the triangle's reach unknown: all of its scissor.
    if (!(v.pos.x == v.pos.x && v.pos.y == v.pos.y)) return list.states[triangle.state].scissor;
    lo_x = v.pos.x < lo_x ? v.pos.x : lo_x;
    hi_x = v.pos.x > hi_x ? v.pos.x : hi_x;
    lo_y = v.pos.y < lo_y ? v.pos.y : lo_y;
    hi_y = v.pos.y > hi_y ? v.pos.y : hi_y;
  }
  // Uses the current frame's offset and scale for both frames; compare has already required them
  // equal.
  return intersect(reach_of_points({lo_x, lo_y}, {hi_x, hi_y}, offset_, scale_),
                   list.states[triangle.state].scissor);
}

PixelRect FrameDamage::reach(const List& list) const {
  PixelRect box;
  // A list with no triangles reaches nothing.
  for (const Triangle& t : list.triangles) box = unite(box, triangle_box(list, t));
  return box;
}

// The triangles both frames draw first and last, alike in vertices, texture and scissor, draw
// the same pixels; what lies between them is the difference.
PixelRect FrameDamage::list_difference(const List& before, const List& after) const {
  const auto same = [&](const Triangle& a, const Triangle& b) {
    return same_vertices(a.v, b.v) && before.states[a.state] == after.states[b.state];
  };
  const std::size_t old_count = before.triangles.size(), new_count = after.triangles.size();
  std::size_t head = 0;
  while (head < old_count && head < new_count &&
         same(before.triangles[head], after.triangles[head])) {
    ++head;
  }
  std::size_t tail = 0;
  // tail is bounded by what head left, so the two never overlap. With 5 old, 6 new, head 2 and
  // tail 3, the old range [2,2) is empty and the new range [2,3) holds one triangle.
  while (tail < old_count - head && tail < new_count - head &&
         same(before.triangles[old_count - 1 - tail], after.triangles[new_count - 1 - tail])) {
    ++tail;
  }
  PixelRect damage;
  for (std::size_t i = head; i < old_count - tail; ++i)
    damage = unite(damage, triangle_box(before, before.triangles[i]));
  for (std::size_t i = head; i < new_count - tail; ++i)
    damage = unite(damage, triangle_box(after, after.triangles[i]));
  return damage;
}

PixelRect FrameDamage::compare(const Frame& old_frame, const Frame& new_frame) {
  const PixelRect everything{0, 0, static_cast<int>(new_frame.display_size.x * new_frame.scale.x),
                             static_cast<int>(new_frame.display_size.y * new_frame.scale.y)};
  // Any of these changes every pixel, or pixels the triangles cannot show.
  if (!old_frame.bounded || !new_frame.bounded || old_frame.clear != new_frame.clear ||
      old_frame.display_pos.x != new_frame.display_pos.x ||
      old_frame.display_pos.y != new_frame.display_pos.y ||
      old_frame.display_size.x != new_frame.display_size.x ||
      old_frame.display_size.y != new_frame.display_size.y ||
      old_frame.scale.x != new_frame.scale.x || old_frame.scale.y != new_frame.scale.y) {
    return everything;
  }
  // Lists are matched by identity (ImGui keeps a window's list from frame to frame). Those in
  // both frames must keep their order, or every overlap could change.
  PixelRect damage;
  // Matched old lists must appear in increasing order.
  std::size_t next_old = 0;
  std::vector<char>& matched = matched_;
  matched.assign(old_frame.count, 0);
  for (std::size_t n = 0; n < new_frame.count; ++n) {
    const List& after = new_frame.lists[n];
    std::size_t found = old_frame.count;
    for (std::size_t o = 0; o < old_frame.count; ++o) {
      // Skipping matched lists pairs repeated sources in order of appearance.
      if (old_frame.lists[o].source == after.source && !matched[o]) {
        found = o;
        break;
      }
    }
    if (found == old_frame.count) {
      damage = unite(damage, reach(after));
      continue;
    }
    // With old lists A, B and new B, A: B gives found 1 and next_old 2, then A gives found 0 < 2,
    // so everything is damaged.
    if (found < next_old) return everything;
    next_old = found + 1;
    matched[found] = 1;
    damage = unite(damage, list_difference(old_frame.lists[found], after));
  }
  // Lists gone from the new frame damage all they drew.
  for (std::size_t o = 0; o < old_frame.count; ++o)
    if (!matched[o]) damage = unite(damage, reach(old_frame.lists[o]));
  // Margins and far coordinates are clipped to the framebuffer.
  return intersect(damage, everything);
}

PixelRect FrameDamage::measure(const ImDrawData& data, const std::array<float, 4>& clear) {
  // Alternates 0 and 1, writing over the slot that does not hold the last frame.
  const int next = 1 - current_;
  record(data, clear, frames_[next]);
  // Set before compare, whose triangle_box reads them.
  offset_ = data.DisplayPos;
  scale_ = data.FramebufferScale;
  const Frame& frame = frames_[next];
  const PixelRect everything{0, 0, static_cast<int>(frame.display_size.x * frame.scale.x),
                             static_cast<int>(frame.display_size.y * frame.scale.y)};
  // The first frame, or the frame after invalidate, is damaged whole.
  const PixelRect damage = valid_ ? compare(frames_[current_], frame) : everything;
  current_ = next;
  valid_ = true;
  return damage;
}

}  // namespace morvale::app
