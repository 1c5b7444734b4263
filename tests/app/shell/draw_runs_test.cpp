/*
 * Checks three readers of ImGui draw data. split_atlas_command cuts one command that samples the
 * font atlas into Opaque, Textured and Solid runs of indices, in draw order. find_background_fold
 * picks one panel background that a framebuffer clear can paint instead of its triangles.
 * texel_for_texel_rect recognises an image quad that copies its texture pixel for pixel. Quads and
 * Frame fill vertex, index and command buffers by hand. Vertices at the white texel's coordinates
 * stand for untextured colour, so a quad's kind is set only by its uv, colour and area.
 */
#include "app/shell/draw_runs.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace morvale::app {
namespace {

// A vertex at these atlas coordinates draws flat colour; add gives glyph quads (0.75, 0.75)
// instead, so they count as sampling the atlas.
constexpr float WHITE_U = 0.25f, WHITE_V = 0.5f;

// Quads appended to a draw list by hand, one command over all of them.
struct Quads {
  // Only the buffers are filled directly; no ImGui context or shared data is set up.
  ImDrawList list{nullptr};
  ImDrawCmd cmd;

  // Each quad is two triangles sharing vertices 0 and 2, and its six indices are added to the
  // single command, so every quad added lies inside cmd.
  void add(float x0, float y0, float x1, float y1, ImU32 colour, bool white = true) {
    const auto base = static_cast<ImDrawIdx>(list.VtxBuffer.Size);
    const ImVec2 uv = white ? ImVec2(WHITE_U, WHITE_V) : ImVec2(0.75f, 0.75f);
    for (const ImVec2 p : {ImVec2(x0, y0), ImVec2(x1, y0), ImVec2(x1, y1), ImVec2(x0, y1)})
      list.VtxBuffer.push_back(ImDrawVert{p, uv, colour});
    for (const int i : {0, 1, 2, 0, 2, 3})
      list.IdxBuffer.push_back(static_cast<ImDrawIdx>(base + i));
    cmd.ElemCount += 6;
  }
  // The scale is framebuffer pixels per point, so the areas compared against the threshold grow
  // with its square.
  std::vector<UiRun> split(float scale = 1.0f) {
    std::vector<UiRun> runs;
    split_atlas_command(list, cmd, WHITE_U, WHITE_V, scale, runs);
    return runs;
  }
};

struct Expected {
  UiStroke stroke;
  std::uint32_t first, count;
};

void expect_runs(const std::vector<UiRun>& runs, const std::vector<Expected>& expected) {
  ASSERT_EQ(runs.size(), expected.size());
  for (std::size_t i = 0; i < runs.size(); ++i) {
    EXPECT_EQ(runs[i].stroke, expected[i].stroke) << "run " << i;
    EXPECT_EQ(runs[i].first, expected[i].first) << "run " << i;
    EXPECT_EQ(runs[i].count, expected[i].count) << "run " << i;
  }
}

constexpr ImU32 OPAQUE_FILL = IM_COL32(19, 20, 29, 255);
constexpr ImU32 SHADE = IM_COL32(0, 0, 0, 20);

// The opaque 352 × 880 panel becomes an Opaque run, and the translucent 200 × 100 veil becomes a
// Solid run. The glyphs between them stay Textured runs, and the order of drawing is kept.
TEST(DrawRuns, LargeSolidAreasLeaveTheTexturedDrawInOrder) {
  Quads q;
  q.add(0, 0, 352, 880, OPAQUE_FILL);            // a panel's background: opaque, no texture
  q.add(10, 10, 20, 24, IM_COL32_WHITE, false);  // a glyph
  q.add(0, 0, 200, 100, SHADE);                  // a translucent veil of 20 000 pixels
  q.add(30, 10, 40, 24, IM_COL32_WHITE, false);
  expect_runs(q.split(), {{UiStroke::Opaque, 0, 6},
                          {UiStroke::Textured, 6, 6},
                          {UiStroke::Solid, 12, 6},
                          {UiStroke::Textured, 18, 6}});
}

// At 60 × 60 = 3600 pixels, below 64 × 64 = 4096, both solid quads merge into one textured run of
// 24 indices. At scale 2 each covers 120 × 120 and leaves it.
TEST(DrawRuns, SmallSolidShapesStayInTheTexturedDraw) {
  Quads q;
  q.add(10, 10, 20, 24, IM_COL32_WHITE, false);
  q.add(0, 0, 60, 60, OPAQUE_FILL);  // 3600 pixels: below one 64 × 64 tile
  q.add(0, 0, 60, 60, SHADE);
  q.add(30, 10, 40, 24, IM_COL32_WHITE, false);
  expect_runs(q.split(), {{UiStroke::Textured, 0, 24}});
  // The same shapes on a display of two pixels per point cover 14 400 pixels each.
  expect_runs(q.split(2.0f), {{UiStroke::Textured, 0, 6},
                              {UiStroke::Opaque, 6, 6},
                              {UiStroke::Solid, 12, 6},
                              {UiStroke::Textured, 18, 6}});
}

// A zero alpha on any vertex makes a triangle blended. Vertex 2 belongs to both triangles, so the
// whole quad is Solid rather than Opaque.
TEST(DrawRuns, OneTranslucentCornerMakesAShapeBlended) {
  Quads q;
  q.add(0, 0, 100, 100, OPAQUE_FILL);
  q.list.VtxBuffer[2].col = IM_COL32(19, 20, 29, 0);  // an anti-aliased fringe's outer vertex
  // Triangles (0 1 2) and (0 2 3) both use vertex 2.
  expect_runs(q.split(), {{UiStroke::Solid, 0, 6}});
}

// The first quad's six indices precede the command's IdxOffset of 6, yet the run starts at 0, so
// run positions count from the command's offset.
TEST(DrawRuns, ACommandPartWayThroughItsListIsReadFromItsOffsets) {
  Quads q;
  q.add(0, 0, 10, 10, IM_COL32_WHITE, false);  // belongs to an earlier command
  q.cmd = ImDrawCmd();
  q.cmd.IdxOffset = 6;
  q.add(0, 0, 300, 300, OPAQUE_FILL);
  expect_runs(q.split(), {{UiStroke::Opaque, 0, 6}});
}

// A frame of hand-made lists over a 1360 × 880 display: each list starts with the rectangle of
// its panel's background in its own clip rectangle.
struct Frame {
  // Each Quads is held by unique_ptr so its ImDrawList keeps its address while lists grows,
  // because pointers stores those addresses.
  std::vector<std::unique_ptr<Quads>> lists;
  std::vector<ImDrawList*> pointers;
  ImDrawData data;
  // The id given to find_background_fold as the atlas and set on every panel's command.
  ImTextureID atlas = reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(7));

  // The first quad fills the clip rectangle exactly, as a panel background does.
  Quads& panel(ImVec4 clip, ImU32 colour) {
    lists.push_back(std::make_unique<Quads>());
    Quads& q = *lists.back();
    q.cmd.ClipRect = clip;
    q.cmd.TextureId = atlas;
    q.add(clip.x, clip.y, clip.z, clip.w, colour);
    return q;
  }
  // The command buffers and pointer array are rebuilt on each call, so fold can be run again at
  // another scale over the same quads.
  std::optional<BackgroundFold> fold(float scale = 1.0f) {
    pointers.clear();
    for (auto& q : lists) {
      q->list.CmdBuffer.clear();
      q->list.CmdBuffer.push_back(q->cmd);
      pointers.push_back(&q->list);
    }
    data.Valid = true;
    data.CmdLists = pointers.data();
    data.CmdListsCount = static_cast<int>(pointers.size());
    data.DisplayPos = ImVec2(0, 0);
    data.DisplaySize = ImVec2(1360, 880);
    data.FramebufferScale = ImVec2(scale, scale);
    return find_background_fold(data, atlas, WHITE_U, WHITE_V);
  }
};

constexpr ImU32 CENTRAL = IM_COL32(13, 14, 20, 255);

// Both panels are opaque and fill their clips. List 1, at 1008 × 880, is larger than 352 × 880 and
// is chosen; its bounds are in pixels, so at 1.25 they become 352 × 1.25 = 440 and 1360 × 1.25 =
// 1700.
TEST(BackgroundFold, TheLargerPanelBackgroundIsPaintedByTheClear) {
  Frame frame;
  frame.panel(ImVec4(0, 0, 352, 880), OPAQUE_FILL);
  frame.panel(ImVec4(352, 0, 1360, 880), CENTRAL).add(400, 40, 410, 54, IM_COL32_WHITE, false);
  const auto fold = frame.fold();
  ASSERT_TRUE(fold.has_value());
  EXPECT_EQ(fold->list, 1);
  EXPECT_EQ(fold->colour, CENTRAL);
  EXPECT_EQ(fold->x0, 352);
  EXPECT_EQ(fold->y0, 0);
  EXPECT_EQ(fold->x1, 1360);
  EXPECT_EQ(fold->y1, 880);
  // At 1.25 pixels a point the panel's edge falls on pixel 440.
  const auto scaled = frame.fold(1.25f);
  ASSERT_TRUE(scaled.has_value());
  EXPECT_EQ(scaled->x0, 440);
  EXPECT_EQ(scaled->x1, 1700);
}

// Each case swaps the panel's quad for one that differs from its clip: alpha 200, a bottom edge 10
// short, or a clip edge at 352.5 between pixels.
TEST(BackgroundFold, NoClearStandsInWhereThePixelsWouldDiffer) {
  struct Case {
    const char* what;
    ImVec4 clip;
    ImU32 colour;
    ImVec4 rectangle;
  };
  const Case cases[] = {
      {"translucent", ImVec4(352, 0, 1360, 880), IM_COL32(13, 14, 20, 200),
       ImVec4(352, 0, 1360, 880)},
      {"short of its clip", ImVec4(352, 0, 1360, 880), CENTRAL, ImVec4(352, 0, 1360, 870)},
      {"clip between pixels", ImVec4(352.5f, 0, 1360, 880), CENTRAL, ImVec4(352, 0, 1360, 880)},
  };
  for (const Case& c : cases) {
    Frame frame;
    Quads& q = frame.panel(c.clip, c.colour);
    // The quad panel() added is removed first, so only the case's rectangle remains.
    q.list.VtxBuffer.clear();
    q.list.IdxBuffer.clear();
    q.cmd.ElemCount = 0;
    q.add(c.rectangle.x, c.rectangle.y, c.rectangle.z, c.rectangle.w, c.colour);
    EXPECT_FALSE(frame.fold().has_value()) << c.what;
  }
}

// The central panel covers part of the first panel (352..400), so clearing it would differ from
// drawing it. The first panel, with nothing before it, is folded although smaller.
TEST(BackgroundFold, ABackgroundOverSomethingDrawnBeforeIsDrawnItself) {
  Frame frame;
  frame.panel(ImVec4(300, 0, 400, 880), OPAQUE_FILL);  // reaches into the central panel
  frame.panel(ImVec4(352, 0, 1360, 880), CENTRAL);
  const auto fold = frame.fold();
  ASSERT_TRUE(fold.has_value());
  EXPECT_EQ(fold->list, 0);  // the first, smaller one still may
}

// One image quad as ImDrawList::AddImage makes it: corners a, b, c, d clockwise from the top
// left, uv from (0, 0) to (1, 1).
struct ImageQuad {
  ImDrawList list{nullptr};
  ImDrawCmd cmd;
  // uv_max below (1, 1) samples only part of the texture.
  ImageQuad(ImVec2 min, ImVec2 max, ImU32 colour = IM_COL32_WHITE, ImVec2 uv_max = ImVec2(1, 1)) {
    const ImVec2 corners[4] = {min, ImVec2(max.x, min.y), max, ImVec2(min.x, max.y)};
    const ImVec2 uvs[4] = {ImVec2(0, 0), ImVec2(uv_max.x, 0), uv_max, ImVec2(0, uv_max.y)};
    for (int i = 0; i < 4; ++i) list.VtxBuffer.push_back(ImDrawVert{corners[i], uvs[i], colour});
    for (const int i : {0, 1, 2, 0, 2, 3}) list.IdxBuffer.push_back(static_cast<ImDrawIdx>(i));
    cmd.ElemCount = 6;
  }
};

// The texture is 32 × 16. "two pixels a point" maps 50..66 × 20..28 through scale 2 to 100..132 ×
// 40..56, exactly 32 × 16 pixels. "display moved" subtracts the offset, 100 − 50 = 50. "stretched"
// is 64 wide, and "tinted" halves alpha; neither is a copy.
TEST(TexelForTexel, OnlyAWhiteUnscaledImageOnWholePixelsIsACopy) {
  struct Case {
    const char* what;
    ImageQuad quad;
    ImVec2 offset, scale;
    std::optional<PixelRect> expected;
  };
  const Case cases[] = {
      {"1:1 on whole pixels", ImageQuad(ImVec2(100, 40), ImVec2(132, 56)), ImVec2(0, 0),
       ImVec2(1, 1), PixelRect{100, 40, 132, 56}},
      {"display moved", ImageQuad(ImVec2(100, 40), ImVec2(132, 56)), ImVec2(50, 20), ImVec2(1, 1),
       PixelRect{50, 20, 82, 36}},
      {"two pixels a point", ImageQuad(ImVec2(50, 20), ImVec2(66, 28)), ImVec2(0, 0), ImVec2(2, 2),
       PixelRect{100, 40, 132, 56}},
      {"half a pixel off", ImageQuad(ImVec2(100.5f, 40), ImVec2(132.5f, 56)), ImVec2(0, 0),
       ImVec2(1, 1), std::nullopt},
      {"stretched", ImageQuad(ImVec2(100, 40), ImVec2(164, 56)), ImVec2(0, 0), ImVec2(1, 1),
       std::nullopt},
      {"tinted", ImageQuad(ImVec2(100, 40), ImVec2(132, 56), IM_COL32(255, 255, 255, 128)),
       ImVec2(0, 0), ImVec2(1, 1), std::nullopt},
      {"part of the texture",
       ImageQuad(ImVec2(100, 40), ImVec2(132, 56), IM_COL32_WHITE, ImVec2(0.5f, 1)), ImVec2(0, 0),
       ImVec2(1, 1), std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(texel_for_texel_rect(c.quad.list, c.quad.cmd, c.offset, c.scale, 32, 16), c.expected)
        << c.what;
  }
  // Turned upside down: the texture's first row would land at the bottom.
  ImageQuad flipped(ImVec2(100, 40), ImVec2(132, 56));
  // Inverting v keeps the size and position but reverses the rows.
  for (ImDrawVert& v : flipped.list.VtxBuffer) v.uv.y = 1.0f - v.uv.y;
  EXPECT_EQ(texel_for_texel_rect(flipped.list, flipped.cmd, ImVec2(0, 0), ImVec2(1, 1), 32, 16),
            std::nullopt);
}

}  // namespace
}  // namespace morvale::app
