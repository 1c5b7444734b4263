#include <gtest/gtest.h>

#include "app/panels/panel_fixture.hpp"
#include "app/panels/panels.hpp"

namespace morvale {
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
  EXPECT_FLOAT_EQ(button->min.y, 880.0f - 34.0f - 19.0f + 5.0f);
  ASSERT_TRUE(click("Show in folder"));
  ASSERT_EQ(host.shown_in_folder.size(), 1u);
  EXPECT_EQ(host.shown_in_folder[0], saved);
}

TEST_F(PanelTest, ToastsWithoutAPathAndUnderAnErrorHaveNoButton) {
  state.toast = Toast{"Preview copied to clipboard", std::nullopt, host.now(), false};
  frame();
  EXPECT_EQ(probe.find("Show in folder"), nullptr);

  state.toast = Toast{"Saved poster.png", std::filesystem::path("/tmp/p.png"), host.now(), false};
  state.error = "the file is empty";
  frame();
  EXPECT_EQ(probe.find("Show in folder"), nullptr);               // the error hides the toast
  EXPECT_EQ(probe.find("Choose an application\u2026"), nullptr);  // and the welcome
  EXPECT_TRUE(state.toast.has_value());                           // which still expires on schedule
}

TEST_F(PanelTest, AToastOfAVeryLongNameStaysInsideTheCentralPanel) {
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
  EXPECT_FLOAT_EQ(button->max.x, card->max.x - 10.0f);
}

TEST_F(PanelTest, APreviewReplacesTheWelcome) {
  state.preview_texture =
      host.upload_texture("preview", RgbaImage{4, 5, std::vector<std::uint8_t>(80, 255)});
  state.painting_job = new_job(state);
  frame();
  EXPECT_EQ(probe.find("Choose an application\u2026"), nullptr);
}

}  // namespace
}  // namespace morvale
