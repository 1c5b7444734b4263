/*
 * Tests the central panel through the PanelTest fixture on the 1360×880 test display, where the
 * central panel spans x 352 to 1360. Covered: the welcome button and its dialog; toasts with a
 * Show in folder button and what happens when no file manager answers; an error hiding both toast
 * and welcome; cutting very long toast text; how the preview is drawn. A shrunk preview is drawn
 * from a resampled copy with nearest filtering, with a shadow texture around it. Positions come
 * from the probe, and texture use is read from ImGui's last draw data.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "app/panels/panel_fixture.hpp"
#include "app/panels/panels.hpp"
#include "app/panels/shown_preview.hpp"

namespace morvale::app {
namespace {

using namespace std::chrono_literals;
using testing::PanelTest;

TEST_F(PanelTest, TheWelcomeButtonOpensTheApplicationDialog) {
  frame();
  const ProbedWidget* button = probe.find("Choose an application\u2026");
  ASSERT_NE(button, nullptr);
  EXPECT_FLOAT_EQ(button->max.x - button->min.x, 220.0f);
  EXPECT_FLOAT_EQ(button->max.y - button->min.y, 42.0f);
  // Centred on the central panel (from x 352 to 1360) at 130 below its middle.
  EXPECT_FLOAT_EQ(button->centre().x, (352.0f + 1360.0f) / 2.0f);
  // 440 is half the 880-pixel display height.
  EXPECT_FLOAT_EQ(button->centre().y, 440.0f + 130.0f);
  ASSERT_TRUE(click("Choose an application\u2026"));
  ASSERT_EQ(host.dialogs.size(), 1u);
  EXPECT_EQ(host.dialogs[0].title, "Choose an application");
}

TEST_F(PanelTest, ASavedToastOffersShowInFolderAtItsRightEnd) {
  const std::filesystem::path saved = "/tmp/exports/poster.png";
  state.toast = Toast{"Saved poster.png", saved, host.now(), false};
  frame();
  const ProbedWidget* button = probe.find("Show in folder");
  ASSERT_NE(button, nullptr);
  EXPECT_FLOAT_EQ(button->max.x - button->min.x, 110.0f);
  EXPECT_FLOAT_EQ(button->max.y - button->min.y, 28.0f);
  // Works out to a top edge at 832.
  EXPECT_FLOAT_EQ(button->min.y, 880.0f - 34.0f - 19.0f + 5.0f);
  ASSERT_TRUE(click("Show in folder"));
  ASSERT_EQ(host.shown_in_folder.size(), 1u);
  EXPECT_EQ(host.shown_in_folder[0], saved);
  EXPECT_EQ(state.toast->text, "Saved poster.png");  // nothing to say while the desktop answers
}

TEST_F(PanelTest, ShowInFolderWithoutAFileManagerSaysSoInTheErrorColours) {
  state.toast = Toast{"Saved poster.png", std::filesystem::path("/tmp/p.png"), host.now(), false};
  // No frame is drawn first: the toast is set, and click finds the button itself.
  ASSERT_TRUE(click("Show in folder"));
  ASSERT_EQ(host.show_in_folder_failures.size(), 1u);
  // Advancing 2 s before the failure makes the new toast's shown_at differ from the first toast's,
  // so the check below shows it was restarted.
  host.advance(std::chrono::seconds(2));
  host.show_in_folder_failures[0]();  // the host found no file manager
  ASSERT_TRUE(state.toast.has_value());
  EXPECT_EQ(state.toast->text, "No file manager could show the folder");
  EXPECT_TRUE(state.toast->is_error);
  EXPECT_FALSE(state.toast->saved_path.has_value());
  EXPECT_EQ(state.toast->shown_at, host.now());  // a toast of its own, with its own nine seconds
  frame();
  const ProbedWidget* card = probe.find("toast");
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->text, "No file manager could show the folder");
  EXPECT_EQ(probe.find("Show in folder"), nullptr);
}

TEST_F(PanelTest, ToastsWithoutAPathAndUnderAnErrorHaveNoButton) {
  state.toast = Toast{"Preview copied to clipboard", std::nullopt, host.now(), false};
  frame();
  EXPECT_EQ(probe.find("Show in folder"), nullptr);

  // A saved toast again, but with an error set.
  state.toast = Toast{"Saved poster.png", std::filesystem::path("/tmp/p.png"), host.now(), false};
  state.error = "the file is empty";
  frame();
  EXPECT_EQ(probe.find("Show in folder"), nullptr);               // the error hides the toast
  EXPECT_EQ(probe.find("Choose an application\u2026"), nullptr);  // and the welcome
  EXPECT_TRUE(state.toast.has_value());                           // which still expires on schedule
}

TEST_F(PanelTest, AToastOfAVeryLongNameStaysInsideTheCentralPanel) {
  // 30000 'W's, far wider than the 1008-pixel central panel.
  const std::string name(30000, 'W');
  state.toast = Toast{"Saved " + name, std::filesystem::path("/tmp") / name, host.now(), false};
  frame();
  const ProbedWidget* card = probe.find("toast");
  const ProbedWidget* button = probe.find("Show in folder");
  ASSERT_NE(card, nullptr);
  ASSERT_NE(button, nullptr);
  EXPECT_GE(card->min.x, 352.0f);
  EXPECT_LE(card->max.x, 1360.0f);
  EXPECT_LT(card->text.size(), 200u);  // cut to what fits
  EXPECT_EQ(card->text.rfind("Saved WWW", 0), 0u);
  // The button sits 10 pixels inside the card's right edge.
  EXPECT_FLOAT_EQ(button->max.x, card->max.x - 10.0f);
}

TEST_F(PanelTest, APreviewReplacesTheWelcome) {
  state.preview_texture = host.upload_texture(
      "preview", RgbaImage{4, 5, std::vector<std::uint8_t>(80, 255)}, TextureFilter::Linear);
  // A painting job alongside the preview texture; the welcome is still replaced.
  state.painting_job = new_job(state);
  frame();
  EXPECT_EQ(probe.find("Choose an application\u2026"), nullptr);
}

// Which textures the frame's draw commands sample.
std::vector<ImTextureID> drawn_textures() {
  // One id per draw command across every draw list of the last Render, with repeats kept.
  std::vector<ImTextureID> ids;
  const ImDrawData* data = ImGui::GetDrawData();
  for (int n = 0; n < data->CmdListsCount; ++n)
    for (const ImDrawCmd& cmd : data->CmdLists[n]->CmdBuffer) ids.push_back(cmd.GetTexID());
  return ids;
}

bool contains(const std::vector<ImTextureID>& ids, ImTextureID id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

TEST_F(PanelTest, AShrunkPreviewIsDrawnFromACopyAtItsPixelSize) {
  // A 1200×1500 image (4:5) of one opaque colour, so any texel of the copy must equal it.
  RgbaImage preview{1200, 1500, {}};
  for (std::size_t i = 0; i < 1200u * 1500u; ++i)
    preview.pixels.insert(preview.pixels.end(), {200, 100, 50, 255});
  state.preview_texture = host.upload_texture("preview", preview, TextureFilter::Linear);
  state.preview_image = preview;
  frame();
  // The area from 352 to 1360 by 880 less 40 and 34 a side: 928 × 812; the 4:5 image fits its
  // height at 649.6 × 812, centred at (856, 440), then lands on whole pixels.
  const ProbedWidget* shown = probe.find("preview");
  ASSERT_NE(shown, nullptr);
  // 649.6 wide centred on 856 gives 531.2 to 1180.8, which rounds to 531 and 1181: 650 pixels,
  // matching the copy's width.
  EXPECT_FLOAT_EQ(shown->min.x, 531.0f);
  EXPECT_FLOAT_EQ(shown->min.y, 34.0f);
  EXPECT_FLOAT_EQ(shown->max.x, 1181.0f);
  EXPECT_FLOAT_EQ(shown->max.y, 846.0f);
  ASSERT_TRUE(state.shown_preview.has_value());
  const Texture& copy = *state.shown_preview;
  EXPECT_EQ(copy.width(), 650u);
  EXPECT_EQ(copy.height(), 812u);
  EXPECT_EQ(host.store->filters.at(copy.id()), TextureFilter::Nearest);
  const RgbaImage& texels = host.store->textures.at(copy.id()).second;
  // 650 × 812 pixels at 4 bytes each.
  ASSERT_EQ(texels.pixels.size(), 650u * 812u * 4u);
  EXPECT_EQ(std::vector<std::uint8_t>(texels.pixels.begin(), texels.pixels.begin() + 4),
            (std::vector<std::uint8_t>{200, 100, 50, 255}));
  EXPECT_TRUE(contains(drawn_textures(), copy.imgui_id()));
  EXPECT_FALSE(contains(drawn_textures(), state.preview_texture->imgui_id()));

  // The shadow comes from one texture, drawn before the image and only around it: no vertex
  // of its quads lies inside the image less a few pixels.
  ASSERT_TRUE(state.shown_shadow.has_value());
  EXPECT_EQ(host.store->filters.at(state.shown_shadow->id()), TextureFilter::Nearest);
  // Walks the draw commands in drawing order. Once the image's command has passed, any shadow
  // command seen after it sets shadow_after_image.
  int shadow_quads = 0;
  bool image_seen = false, shadow_after_image = false;
  const ImDrawData* data = ImGui::GetDrawData();
  for (int n = 0; n < data->CmdListsCount; ++n) {
    const ImDrawList& list = *data->CmdLists[n];
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      if (cmd.GetTexID() == copy.imgui_id()) image_seen = true;
      if (cmd.GetTexID() != state.shown_shadow->imgui_id()) continue;
      shadow_after_image = shadow_after_image || image_seen;
      // Each quad is two triangles, so six indices.
      shadow_quads += static_cast<int>(cmd.ElemCount / 6);
      for (unsigned i = 0; i < cmd.ElemCount; ++i) {
        // Each index is read through the command's index and vertex offsets to reach the vertex it
        // names.
        const ImVec2 p = list.VtxBuffer[cmd.VtxOffset + list.IdxBuffer[cmd.IdxOffset + i]].pos;
        EXPECT_FALSE(p.x > 531.0f + 4.0f && p.x < 1181.0f - 4.0f && p.y > 34.0f + 4.0f &&
                     p.y < 846.0f - 4.0f)
            << p.x << ", " << p.y;
      }
    }
  }
  EXPECT_EQ(shadow_quads, 4);  // above, below, left and right
  EXPECT_FALSE(shadow_after_image);

  // The next frame reuses the copy: the preview is resampled once, not every frame.
  const auto id = copy.id();
  frame();
  ASSERT_TRUE(state.shown_preview.has_value());
  EXPECT_EQ(state.shown_preview->id(), id);
  // No replace either: the copy's texels were not rewritten on the second frame.
  EXPECT_EQ(host.store->replaces, 0);
}

TEST_F(PanelTest, APreviewShownLargerThanItIsIsDrawnFromTheFullTexture) {
  // 4×5 is far smaller than the 928×812 area, so it is drawn enlarged from the texture itself and
  // no copy is made.
  const RgbaImage tiny{4, 5, std::vector<std::uint8_t>(80, 255)};
  state.preview_texture = host.upload_texture("preview", tiny, TextureFilter::Linear);
  state.preview_image = tiny;
  frame();
  EXPECT_FALSE(state.shown_preview.has_value());
  EXPECT_TRUE(contains(drawn_textures(), state.preview_texture->imgui_id()));
}

}  // namespace
}  // namespace morvale::app
