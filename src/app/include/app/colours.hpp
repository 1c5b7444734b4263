/*
 * Named colour constants built at compile time through rgb. vec4 turns a packed colour into the
 * float form that some ImGui calls take.
 */
#pragma once
// The program's UI colours (opaque 8-bit sRGB) as ImGui packs them.
#include <imgui.h>

namespace morvale::app::ui {

// Alpha defaults to 255, so every constant below is fully opaque. IM_COL32 packs the four 8-bit
// channels into one ImU32.
constexpr ImU32 rgb(int r, int g, int b, int a = 255) { return IM_COL32(r, g, b, a); }

inline constexpr ImU32 TEXT = rgb(234, 231, 224);
inline constexpr ImU32 MUTED = rgb(138, 140, 160);
inline constexpr ImU32 ACCENT = rgb(255, 189, 110);
inline constexpr ImU32 DARK_INK = rgb(28, 20, 12);  // text on accent buttons
inline constexpr ImU32 CARD_FILL = rgb(27, 28, 40);
inline constexpr ImU32 RAISED_FILL = rgb(38, 40, 56);
inline constexpr ImU32 OUTLINE = rgb(52, 54, 74);
inline constexpr ImU32 ERROR_TEXT = rgb(255, 99, 128);
inline constexpr ImU32 ERROR_CARD_FILL = rgb(70, 26, 36);
inline constexpr ImU32 PANEL_FILL = rgb(19, 20, 29);
inline constexpr ImU32 CENTRAL_FILL = rgb(13, 14, 20);
inline constexpr ImU32 DEEPEST_FILL = rgb(10, 11, 16);

inline ImVec4 vec4(ImU32 colour) { return ImGui::ColorConvertU32ToFloat4(colour); }

}  // namespace morvale::app::ui
