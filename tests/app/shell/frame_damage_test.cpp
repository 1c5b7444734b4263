/*
 * Checks FrameDamage, which compares each frame's ImDrawData with the one it last measured and
 * returns the pixel rectangle that needs redrawing. It also checks scissor_rect, which turns a
 * command's clip into pixels. A FrameDamage keeps state between measure calls: the first call, or
 * the first after invalidate, returns the whole framebuffer, and an unchanged frame returns an
 * empty rectangle. Changed triangles damage their bounds plus two pixels, cut to their scissor. A
 * Generation callback lets a texture whose pixels change under the same id damage what samples it.
 * The fixture's lists are edited in place between measure calls.
 */
#include "app/shell/frame_damage.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace morvale::app {
namespace {

// The clear colour is passed to every measure; changing it damages everything.
constexpr std::array<float, 4> CLEAR = {0.1f, 0.1f, 0.1f, 1.0f};

ImTextureID texture(std::intptr_t id) { return reinterpret_cast<ImTextureID>(id); }

// A draw list built by hand: quads, each command with its clip rectangle and texture.
struct List {
  ImDrawList list{nullptr};

  // The new command's indices start at the current end of the index buffer, and each later quad
  // adds six elements to it.
  void command(ImVec4 clip, ImTextureID tex = texture(1)) {
    ImDrawCmd cmd;
    cmd.ClipRect = clip;
    cmd.TextureId = tex;
    cmd.IdxOffset = static_cast<unsigned>(list.IdxBuffer.Size);
    list.CmdBuffer.push_back(cmd);
  }
  void quad(float x0, float y0, float x1, float y1, ImU32 colour) {
    const auto base = static_cast<ImDrawIdx>(list.VtxBuffer.Size);
    for (const ImVec2 p : {ImVec2(x0, y0), ImVec2(x1, y0), ImVec2(x1, y1), ImVec2(x0, y1)})
      list.VtxBuffer.push_back(ImDrawVert{p, ImVec2(0, 0), colour});
    for (const int i : {0, 1, 2, 0, 2, 3})
      list.IdxBuffer.push_back(static_cast<ImDrawIdx>(base + i));
    list.CmdBuffer.back().ElemCount += 6;
  }
};

struct Frame {
  std::vector<ImDrawList*> lists;
  ImDrawData data;

  // Frame stores pointers to the lists' ImDrawList members, so those List objects must outlive it.
  Frame(std::initializer_list<List*> of, ImVec2 size = ImVec2(200, 100), float scale = 1.0f) {
    for (List* l : of) lists.push_back(&l->list);
    data.Valid = true;
    data.CmdLists = lists.data();
    data.CmdListsCount = static_cast<int>(lists.size());
    data.DisplayPos = ImVec2(0, 0);
    data.DisplaySize = size;
    data.FramebufferScale = ImVec2(scale, scale);
  }
};

// Generations set by the test, as a texture store would count its uploads.
struct Generations {
  std::map<std::intptr_t, std::uint64_t> of;
  // The lambda captures this, so Generations must outlive the FrameDamage. An id not yet set reads
  // as 0, because std::map's operator[] inserts a zero.
  FrameDamage::Generation function() {
    return [this](ImTextureID id) { return of[reinterpret_cast<std::intptr_t>(id)]; };
  }
};

constexpr PixelRect NOTHING{};
constexpr PixelRect EVERYTHING{0, 0, 200, 100};
constexpr ImU32 GREY = IM_COL32(128, 128, 128, 255);
constexpr ImU32 RED = IM_COL32(255, 0, 0, 255);

class FrameDamageTest : public ::testing::Test {
 protected:
  FrameDamageTest() {
    panel.command(ImVec4(0, 0, 100, 100));
    panel.quad(10, 10, 20, 20, GREY);
    panel.quad(30, 10, 40, 20, GREY);
    panel.quad(50, 50, 60, 60, GREY);
    other.command(ImVec4(120, 0, 200, 50), texture(2));
    other.quad(130, 10, 150, 30, GREY);
  }
  PixelRect measure(Frame& frame) { return damage.measure(frame.data, CLEAR); }

  Generations generations;
  // Declared after generations so that its callback exists when damage is built.
  FrameDamage damage{generations.function()};
  List panel, other;
};

TEST_F(FrameDamageTest, TheFirstFrameIsDrawnWholeAndAnUnchangedOneNotAtAll) {
  Frame frame({&panel, &other});
  EXPECT_EQ(measure(frame), EVERYTHING);
  EXPECT_EQ(measure(frame), NOTHING);
  damage.invalidate();
  EXPECT_EQ(measure(frame), EVERYTHING);
}

TEST_F(FrameDamageTest, AChangedQuadDamagesItsPixelsWithAMargin) {
  Frame frame({&panel, &other});
  measure(frame);
  // Vertex 4 is corner one of the second quad, so the damage covers 30..40 × 10..20 grown by 2 on
  // each side.
  panel.list.VtxBuffer[4].col = RED;  // the second quad's first corner
  // The quad 30..40 × 10..20, two pixels to spare on each side.
  EXPECT_EQ(measure(frame), (PixelRect{28, 8, 42, 22}));
}

TEST_F(FrameDamageTest, AMovedQuadDamagesWhereItWasAndWhereItIs) {
  Frame frame({&panel, &other});
  measure(frame);
  // Vertices 8..11 are the third quad. The old reach 48..62 and the new 68..82 join into 48..82
  // vertically.
  for (int v = 8; v < 12; ++v) panel.list.VtxBuffer[v].pos.y += 20.0f;  // 50..60 to 70..80
  EXPECT_EQ(measure(frame), (PixelRect{48, 48, 62, 82}));
}

TEST_F(FrameDamageTest, TheDamageStaysInsideTheScissor) {
  Frame frame({&panel, &other});
  measure(frame);
  // 95..105 widened by 2 is 93..107, and the union with the old reach starting at 48 is cut at the
  // clip's right edge, 100.
  for (int v = 8; v < 12; ++v) panel.list.VtxBuffer[v].pos.x += 45.0f;  // 95..105, clip ends at 100
  EXPECT_EQ(measure(frame), (PixelRect{48, 48, 100, 62}));
}

// The red quad shifts every later quad's indices and vertices, yet only its own 70..80 plus margin
// is damaged, so the shifted quads are matched as unchanged.
TEST_F(FrameDamageTest, AQuadInsertedInTheMiddleDamagesOnlyItself) {
  Frame before({&panel, &other});
  measure(before);
  List longer;
  longer.command(ImVec4(0, 0, 100, 100));
  longer.quad(10, 10, 20, 20, GREY);
  longer.quad(70, 70, 80, 80, RED);
  longer.quad(30, 10, 40, 20, GREY);
  longer.quad(50, 50, 60, 60, GREY);
  // The same list object, as ImGui keeps a window's list.
  panel.list.VtxBuffer.swap(longer.list.VtxBuffer);
  panel.list.IdxBuffer.swap(longer.list.IdxBuffer);
  panel.list.CmdBuffer.swap(longer.list.CmdBuffer);
  Frame after({&panel, &other});
  EXPECT_EQ(measure(after), (PixelRect{68, 68, 82, 82}));
}

TEST_F(FrameDamageTest, ListsAddedOrRemovedDamageWhatTheyDraw) {
  Frame both({&panel, &other});
  Frame one({&panel});
  measure(both);
  // The quad 130..150 × 10..30 with its margin, inside the clip 120..200 × 0..50.
  EXPECT_EQ(measure(one), (PixelRect{128, 8, 152, 32}));
  EXPECT_EQ(measure(both), (PixelRect{128, 8, 152, 32}));
}

TEST_F(FrameDamageTest, ListsThatSwapPlacesDamageEverything) {
  Frame ordered({&panel, &other});
  Frame swapped({&other, &panel});
  measure(ordered);
  EXPECT_EQ(measure(swapped), EVERYTHING);
}

TEST_F(FrameDamageTest, NewPixelsUnderTheSameTextureIdDamageWhatUsesIt) {
  Frame frame({&panel, &other});
  measure(frame);
  // Texture 2's generation moves from 0 to 7. Only the other list samples it, and the next frame
  // at generation 7 is clean.
  generations.of[2] = 7;
  EXPECT_EQ(measure(frame), (PixelRect{128, 8, 152, 32}));
  EXPECT_EQ(measure(frame), NOTHING);
}

TEST_F(FrameDamageTest, ANewClipRectangleDamagesTheCommandsTriangles) {
  Frame frame({&panel, &other});
  measure(frame);
  // The damage is the union of the old reach and the new one. The new reach is cut at 20 and lies
  // inside the old 8..32.
  other.list.CmdBuffer[0].ClipRect = ImVec4(120, 0, 200, 20);
  // Old reach 128..152 × 8..32; new reach cut at 20.
  EXPECT_EQ(measure(frame), (PixelRect{128, 8, 152, 32}));
}

TEST_F(FrameDamageTest, SizeScaleAndClearColourChangesDamageEverything) {
  Frame frame({&panel, &other});
  measure(frame);
  Frame wider({&panel, &other}, ImVec2(300, 100));
  EXPECT_EQ(measure(wider), (PixelRect{0, 0, 300, 100}));
  Frame sharper({&panel, &other}, ImVec2(300, 100), 2.0f);
  // Scale 2 at 300 × 100 points is 600 × 200 pixels.
  EXPECT_EQ(measure(sharper), (PixelRect{0, 0, 600, 200}));
  EXPECT_EQ(damage.measure(sharper.data, {0.0f, 0.0f, 0.0f, 1.0f}), (PixelRect{0, 0, 600, 200}));
}

// A state-reset callback draws nothing and leaves the frame clean; any other callback can draw
// anything, so the whole framebuffer is damaged.
TEST_F(FrameDamageTest, ACallbackOtherThanAStateResetDamagesEverything) {
  Frame frame({&panel, &other});
  measure(frame);
  ImDrawCmd reset;
  reset.UserCallback = ImDrawCallback_ResetRenderState;
  panel.list.CmdBuffer.push_back(reset);
  EXPECT_EQ(measure(frame), NOTHING);
  panel.list.CmdBuffer.back().UserCallback = [](const ImDrawList*, const ImDrawCmd*) {};
  EXPECT_EQ(measure(frame), EVERYTHING);
}

// y is counted from the bottom: 100 − 50.9 truncates to 49 with height 30, which gives rows 100 −
// 49 − 30 = 21 to 51 from the top. x starts at 10 with width 89, ending at 99.
TEST(ScissorRect, TruncatesAsTheRendererDoes) {
  ImDrawCmd cmd;
  cmd.ClipRect = ImVec4(10.5f, 20.7f, 100.2f, 50.9f);
  // glScissor(10, int(100 - 50.9) = 49, int(89.7) = 89, int(30.2) = 30), y up in 100 rows.
  EXPECT_EQ(scissor_rect(cmd, ImVec2(0, 0), ImVec2(1, 1), 100), (PixelRect{10, 21, 99, 51}));
  cmd.ClipRect = ImVec4(50, 50, 40, 60);
  // A clip whose right edge lies left of its left edge gives an empty rectangle.
  EXPECT_TRUE(scissor_rect(cmd, ImVec2(0, 0), ImVec2(1, 1), 100).empty());
}

}  // namespace
}  // namespace morvale::app
