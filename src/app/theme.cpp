#include "app/theme.hpp"

#include "app/colours.hpp"
#include "app/fonts.hpp"

namespace morvale::app {

namespace {

constexpr float INTERACTION_HEIGHT = 26.0f;
constexpr float BUTTON_PADDING_X = 12.0f;

void set(ImGuiStyle& style, ImGuiCol slot, ImU32 colour) { style.Colors[slot] = ui::vec4(colour); }

}  // namespace

void apply_app_visuals(ImGuiStyle& style) {
  ImGui::StyleColorsDark(&style);
  const ImU32 selection = ui::rgb(120, 82, 40);
  // Text of non-interactive and interactive widgets alike.
  set(style, ImGuiCol_Text, ui::TEXT);
  // Inactive, hovered, active and open widgets: frames, buttons, headers (selectables, open
  // combo boxes and menus).
  set(style, ImGuiCol_FrameBg, ui::CARD_FILL);
  set(style, ImGuiCol_FrameBgHovered, ui::RAISED_FILL);
  set(style, ImGuiCol_FrameBgActive, ui::RAISED_FILL);
  set(style, ImGuiCol_Button, ui::CARD_FILL);
  set(style, ImGuiCol_ButtonHovered, ui::RAISED_FILL);
  set(style, ImGuiCol_ButtonActive, ui::RAISED_FILL);
  set(style, ImGuiCol_Header, ui::RAISED_FILL);
  set(style, ImGuiCol_HeaderHovered, ui::RAISED_FILL);
  set(style, ImGuiCol_HeaderActive, ui::RAISED_FILL);
  // Widget outlines, 1 wide.
  set(style, ImGuiCol_Border, ui::OUTLINE);
  style.FrameBorderSize = 1.0f;
  // The selection: its fill behind selected text, its stroke (the accent) on checks and focus.
  set(style, ImGuiCol_TextSelectedBg, selection);
  set(style, ImGuiCol_CheckMark, ui::ACCENT);
  set(style, ImGuiCol_SliderGrab, ui::ACCENT);
  set(style, ImGuiCol_SliderGrabActive, ui::ACCENT);
  set(style, ImGuiCol_NavHighlight, ui::ACCENT);
  set(style, ImGuiCol_PlotHistogram, ui::ACCENT);
  set(style, ImGuiCol_SeparatorHovered, ui::rgb(179, 132, 77, 179));
  set(style, ImGuiCol_SeparatorActive, ui::ACCENT);
  // Faint background (alternate table rows) and the deepest background (scroll tracks).
  set(style, ImGuiCol_TableRowBgAlt, ui::CARD_FILL);
  set(style, ImGuiCol_ScrollbarBg, ui::DEEPEST_FILL);
  // Windows, menus and popups.
  set(style, ImGuiCol_WindowBg, ui::CARD_FILL);
  set(style, ImGuiCol_PopupBg, ui::CARD_FILL);
  set(style, ImGuiCol_ChildBg, ui::rgb(0, 0, 0, 0));
  style.WindowRounding = 10.0f;
  style.PopupRounding = 8.0f;
  style.FrameRounding = 7.0f;
  style.GrabRounding = 7.0f;
  style.TabRounding = 7.0f;
}

void apply_app_style(ImGuiStyle& style) {
  // ImGui has no minimum widget height: a frame is the font size plus twice the vertical
  // padding. With the body text of 14 the minimum of 26 means a vertical padding of 6, one more
  // than the nominal 5, which a 14-point line alone would leave at 24.
  const float vertical = (INTERACTION_HEIGHT - UiFonts::BODY_SIZE) * 0.5f;
  style.FramePadding = ImVec2(BUTTON_PADDING_X, vertical);
}

std::array<float, 4> clear_colour() {
  return {8.0f / 255.0f, 8.0f / 255.0f, 8.0f / 255.0f, 180.0f / 255.0f};
}

}  // namespace morvale::app