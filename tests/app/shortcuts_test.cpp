// The keyboard: shortcuts of a desktop program, shown in the buttons' tooltips, and the panel's
// widgets reached and pressed with Tab, the arrows, Space and Enter, without a click first.
#include "app/shortcuts.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/input_queue.hpp"
#include "app/panels/panel_fixture.hpp"

namespace morvale::app {
namespace {

using namespace std::chrono_literals;

struct KeyboardTest : testing::PanelTest {
  KeyboardTest() {
    ImGuiIO& io = ImGui::GetIO();
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    InputQueue::map_keys(io);
  }
  ~KeyboardTest() override { ImGui::GetIO().ConfigFlags &= ~ImGuiConfigFlags_NavEnableKeyboard; }

  // One press and release with the modifiers held, through the window's input queue (which
  // applies one change of a key per frame), then one more frame.
  void press(AppKey key, bool ctrl = false, bool shift = false) {
    InputEvent modifiers;
    modifiers.kind = InputEvent::Kind::Modifiers;
    modifiers.ctrl = ctrl;
    modifiers.shift = shift;
    input.push(modifiers);
    for (const bool down : {true, false}) {
      InputEvent e;
      e.kind = InputEvent::Kind::Key;
      e.index = static_cast<int>(key);
      e.down = down;
      e.ctrl = ctrl;  // as Qt reports them on the key's own event
      e.shift = shift;
      input.push(e);
    }
    modifiers.ctrl = modifiers.shift = false;
    input.push(modifiers);
    bool more = true;
    while (more) {
      more = input.apply(ImGui::GetIO());
      frame();
    }
    frame();
  }
  InputQueue input;
  void forget_file() {
    state.current_analysis.reset();
    state.preview_image.reset();
    state.source_path.reset();
    state.toast.reset();
  }
  void give_preview() {
    open_sample();
    state.preview_image = RgbaImage{2, 2, std::vector<std::uint8_t>(16, 200)};
  }
  std::string last_dialog() const { return host.dialogs.empty() ? "" : host.dialogs.back().title; }
};

TEST_F(KeyboardTest, ShortcutsDoWhatTheirButtonsDo) {
  const struct {
    const char* name;
    AppKey key;
    bool ctrl, shift, with_file;
    const char* dialog;  // the dialog it opens, "" for none
    bool copies, closes;
  } cases[] = {
      {"Ctrl+O", AppKey::O, true, false, false, "Choose an application", false, false},
      {"Ctrl+Shift+O", AppKey::O, true, true, false, "Choose an application folder", false, false},
      {"Ctrl+E with a file", AppKey::E, true, false, true, "Export artwork", false, false},
      {"Ctrl+E without one", AppKey::E, true, false, false, "", false, false},
      {"Ctrl+C with a preview", AppKey::C, true, false, true, "", true, false},
      {"Ctrl+C without one", AppKey::C, true, false, false, "", false, false},
      {"Ctrl+Q", AppKey::Q, true, false, false, "", false, true},
      {"Ctrl+W", AppKey::W, true, false, false, "", false, true},
      {"O alone", AppKey::O, false, false, false, "", false, false},
      {"Ctrl+Shift+E", AppKey::E, true, true, true, "", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    forget_file();
    host.dialogs.clear();
    host.clipboard.reset();
    host.close_requests = 0;
    if (c.with_file) give_preview();
    press(c.key, c.ctrl, c.shift);
    EXPECT_EQ(last_dialog(), c.dialog);
    EXPECT_EQ(host.dialogs.size(), std::string(c.dialog).empty() ? 0u : 1u);
    EXPECT_EQ(host.clipboard.has_value(), c.copies);
    if (c.copies) {
      ASSERT_TRUE(state.toast.has_value());
      EXPECT_EQ(state.toast->text, "Preview copied to clipboard");
    }
    EXPECT_EQ(host.close_requests, c.closes ? 1 : 0);
  }
}

std::string focused_widget(const WidgetProbe& probe);

InputEvent modifiers_held(bool ctrl, bool shift = false) {
  InputEvent e;
  e.kind = InputEvent::Kind::Modifiers;
  e.ctrl = ctrl;
  e.shift = shift;
  return e;
}

// A key going down with the modifiers Qt reports on its press, or coming up.
InputEvent key_change(AppKey key, bool down, bool ctrl = false, bool shift = false) {
  InputEvent e;
  e.kind = InputEvent::Kind::Key;
  e.index = static_cast<int>(key);
  e.down = down;
  e.ctrl = ctrl;
  e.shift = shift;
  return e;
}

// The window's events of one chord as they arrive (each Qt event queues the modifiers it
// reports first, then its key), cut into frames at every possible place: a frame may take one
// event or several, depending on how far apart they came.
TEST_F(KeyboardTest, AKeyIsJudgedWithTheModifiersHeldWhenItWasPressed) {
  using K = AppKey;
  const struct {
    const char* name;
    std::vector<InputEvent> events;
    bool copies;
  } cases[] = {
      {"Ctrl down, C down, Ctrl up, C up",
       {modifiers_held(true), key_change(K::C, true, true), modifiers_held(false),
        key_change(K::C, false)},
       true},
      {"Ctrl down, C down, C up, Ctrl up",
       {modifiers_held(true), key_change(K::C, true, true), key_change(K::C, false, true),
        modifiers_held(false)},
       true},
      {"C down before Ctrl",
       {key_change(K::C, true), modifiers_held(true), key_change(K::C, false, true),
        modifiers_held(false)},
       false},
      {"Ctrl pressed and let go before C",
       {modifiers_held(true), modifiers_held(false), key_change(K::C, true),
        key_change(K::C, false)},
       false},
  };
  for (const auto& c : cases) {
    const std::size_t cuts = c.events.size() - 1;
    for (unsigned mask = 0; mask < (1u << cuts); ++mask) {
      SCOPED_TRACE(std::string(c.name) + ", frames cut after events " + std::to_string(mask));
      forget_file();
      give_preview();
      host.clipboard.reset();
      frame();
      bool more = false;
      for (std::size_t i = 0; i < c.events.size(); ++i) {
        input.push(c.events[i]);
        if (i == cuts || (mask & (1u << i)) != 0) {
          more = input.apply(ImGui::GetIO());
          frame();
        }
      }
      while (more) {
        more = input.apply(ImGui::GetIO());
        frame();
      }
      EXPECT_EQ(host.clipboard.has_value(), c.copies);
    }
  }
}

TEST_F(KeyboardTest, ShiftTabLetGoEarlyStillMovesBack) {
  frame();
  for (int i = 0; i < 3; ++i) press(AppKey::Tab);
  ASSERT_EQ(focused_widget(probe), "Choose folder\u2026");
  // Shift up before Tab is taken in, within one frame: Tab still goes back.
  input.push(modifiers_held(false, true));
  input.apply(ImGui::GetIO());
  frame();
  input.push(key_change(AppKey::Tab, true, false, true));
  input.push(modifiers_held(false, false));
  input.push(key_change(AppKey::Tab, false));
  while (input.apply(ImGui::GetIO())) frame();
  frame();
  frame();
  EXPECT_EQ(focused_widget(probe), "Choose file\u2026");
}

// A key whose release went to a modal dialog is pressed again by its next press once the
// window has let go of everything it believed held.
TEST_F(KeyboardTest, AfterEverythingIsLetGoTheSameShortcutWorksAgain) {
  frame();
  input.push(modifiers_held(true));
  input.push(key_change(AppKey::O, true, true));
  while (input.apply(ImGui::GetIO())) frame();
  frame();
  ASSERT_EQ(host.dialogs.size(), 1u);
  input.release_all();  // the dialog took the releases
  while (input.apply(ImGui::GetIO())) frame();
  frame();
  EXPECT_FALSE(ImGui::GetIO().KeyCtrl);
  press(AppKey::O, true);
  EXPECT_EQ(host.dialogs.size(), 2u);
}

TEST_F(KeyboardTest, ARestingPointerShowsTheShortcutInATooltip) {
  const struct {
    const char* button;
    const char* tooltip;  // nullptr: none, the button being disabled
    bool with_preview;
  } cases[] = {
      {"Choose file\u2026", "Ctrl+O", false},
      {"Choose folder\u2026", "Ctrl+Shift+O", false},
      {"Choose an application\u2026", "Ctrl+O", false},  // the welcome view's
      {"Export PNG\u2026", "Ctrl+E", true},
      {"Export PNG\u2026", nullptr, false},
      {"Copy preview", "Ctrl+C", true},
      {"Copy preview", nullptr, false},
  };
  ImGuiIO& io = ImGui::GetIO();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.button) + (c.with_preview ? " with a preview" : " without one"));
    forget_file();
    if (c.with_preview) give_preview();
    io.DeltaTime = 0.1f;
    frame();
    ASSERT_NE(scrolled_into_view(c.button), nullptr);
    hover(c.button);
    EXPECT_EQ(probe.find("tooltip"), nullptr);  // not at once
    if (c.tooltip) {
      EXPECT_TRUE(host.asked_for_frame_within(500ms));  // but a frame is asked for
    }
    for (int i = 0; i < 6; ++i) frame();  // 0.6 s later
    const ProbedWidget* tooltip = probe.find("tooltip");
    if (c.tooltip) {
      ASSERT_NE(tooltip, nullptr);
      EXPECT_EQ(tooltip->text, c.tooltip);
    } else {
      EXPECT_EQ(tooltip, nullptr);
    }
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    frame();
    EXPECT_EQ(probe.find("tooltip"), nullptr);
    io.DeltaTime = 1.0f / 60.0f;
  }
}

// Tab reaches the central panel's button after the side panel's last widget, Tab again goes
// on to the first one, and Shift+Tab from the first widget comes back to it.
TEST_F(KeyboardTest, TabReachesTheCentralPanelsButton) {
  const struct {
    const char* name;
    const char* button;
    bool saved_toast;
  } cases[] = {
      {"the welcome view", "Choose an application\u2026", false},
      {"a saved file's toast", "Show in folder", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    forget_file();
    host.dialogs.clear();
    if (c.saved_toast) {
      give_preview();
      state.preview_texture =
          host.upload_texture("preview", *state.preview_image, TextureFilter::Linear);
      state.toast =
          Toast{"Saved poster.png", std::filesystem::path("/tmp/poster.png"), host.now(), false};
    }
    frame();
    for (int i = 0; i < 40 && focused_widget(probe) != "drop_zone"; ++i) press(AppKey::Tab);
    ASSERT_EQ(focused_widget(probe), "drop_zone");
    std::vector<std::string> seen;
    for (int i = 0; i < 40 && focused_widget(probe) != c.button; ++i) {
      press(AppKey::Tab);
      seen.push_back(focused_widget(probe));
    }
    ASSERT_EQ(focused_widget(probe), c.button) << ::testing::PrintToString(seen);
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[seen.size() - 2], "Copy preview");  // the side panel's last widget
    press(AppKey::Tab);
    EXPECT_EQ(focused_widget(probe), "drop_zone");
    press(AppKey::Tab, false, true);  // Shift+Tab
    EXPECT_EQ(focused_widget(probe), c.button);
    press(AppKey::Tab, false, true);
    EXPECT_EQ(focused_widget(probe), "Copy preview");
    press(AppKey::Tab);
    EXPECT_EQ(focused_widget(probe), c.button);
    if (!c.saved_toast) {
      press(AppKey::Space);
      EXPECT_EQ(last_dialog(), "Choose an application");
    }
    state.toast.reset();
    state.preview_texture.reset();
  }
}

// Where ImGui's keyboard focus is: the probed widget under the navigation rectangle.
std::string focused_widget(const WidgetProbe& probe) {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  if (g.NavWindow == nullptr || g.NavId == 0) return "";
  const ImRect r = g.NavWindow->NavRectRel[0];
  const ImVec2 origin(g.NavWindow->Pos.x - g.NavWindow->Scroll.x,
                      g.NavWindow->Pos.y - g.NavWindow->Scroll.y);
  const ImVec2 centre(origin.x + (r.Min.x + r.Max.x) * 0.5f, origin.y + (r.Min.y + r.Max.y) * 0.5f);
  for (const auto& [key, widget] : probe.widgets)
    if (widget.min.x <= centre.x && centre.x <= widget.max.x && widget.min.y <= centre.y &&
        centre.y <= widget.max.y && key != "toast" && key != "reading")
      return key;
  return "?";
}

TEST_F(KeyboardTest, TabAndTheArrowsMoveWithoutAClickAndSpaceAndEnterPress) {
  frame();
  std::vector<std::string> order;
  for (int i = 0; i < 5; ++i) {
    press(AppKey::Tab);
    order.push_back(focused_widget(probe));
  }
  // Tab walks the panel in the order it reads, from a row's end on to the next row.
  const std::vector<std::string> expected = {"drop_zone", "Choose file\u2026",
                                             "Choose folder\u2026", "Auto", "Flux"};
  EXPECT_EQ(order, expected);
  press(AppKey::Tab, false, true);  // Shift+Tab
  press(AppKey::Tab, false, true);
  EXPECT_EQ(focused_widget(probe), "Choose folder\u2026");
  press(AppKey::Space);
  EXPECT_EQ(last_dialog(), "Choose an application folder");
  press(AppKey::Left);
  EXPECT_EQ(focused_widget(probe), "Choose file\u2026");
  press(AppKey::Enter);
  EXPECT_EQ(last_dialog(), "Choose an application");
  EXPECT_EQ(host.dialogs.size(), 2u);
}

// xdotool's "click 1 key ctrl+c": the press that follows a click waits for the frame after the
// click's release, where the click has done its work (a settings chip marks its repaint) before
// the shortcut is taken.
TEST_F(KeyboardTest, AKeyPressedJustAfterAClickWaitsForTheFrameAfterTheRelease) {
  for (const bool down : {true, false}) {
    InputEvent button;
    button.kind = InputEvent::Kind::MouseButton;
    button.index = 0;
    button.down = down;
    input.push(button);
  }
  InputEvent ctrl;
  ctrl.kind = InputEvent::Kind::Modifiers;
  ctrl.ctrl = true;
  input.push(ctrl);
  InputEvent c;
  c.kind = InputEvent::Kind::Key;
  c.index = static_cast<int>(AppKey::C);
  c.down = true;
  c.ctrl = true;
  input.push(c);
  ImGuiIO& io = ImGui::GetIO();
  const int key_c = static_cast<int>(AppKey::C);
  ASSERT_TRUE(input.apply(io));
  EXPECT_TRUE(io.MouseDown[0]);
  EXPECT_FALSE(io.KeysDown[key_c]);
  frame();
  ASSERT_TRUE(input.apply(io));
  EXPECT_FALSE(io.MouseDown[0]);
  EXPECT_FALSE(io.KeysDown[key_c]);
  frame();
  EXPECT_FALSE(input.apply(io));
  EXPECT_TRUE(io.KeysDown[key_c]);
  EXPECT_TRUE(io.KeyCtrl);
}

TEST_F(KeyboardTest, AClickIntoTheCentralPanelLeavesTheKeyboardWithTheControls) {
  frame();
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = ImVec2(900, 300);
  frame();
  io.MouseDown[0] = true;
  frame();
  io.MouseDown[0] = false;
  io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
  frame();
  press(AppKey::Down);
  EXPECT_EQ(focused_widget(probe), "drop_zone");
}

}  // namespace
}  // namespace morvale::app