#pragma once
// Small building blocks shared by the panels: fonts by size, gaps, labels that stay on their
// line, centred painter text, chips, section headings and the accent buttons.
#include <imgui.h>

#include <string>
#include <string_view>

#include "app/host.hpp"

namespace morvale::app {

// Pushes a font for the scope: widgets inside use it at its size.
class FontScope {
 public:
  FontScope(Host& host, FontFamily family, float size);
  FontScope(const FontScope&) = delete;
  FontScope& operator=(const FontScope&) = delete;
  ~FontScope();

 private:
  bool pushed_ = false;
};

// An empty gap of n points below the last item (the item spacing still follows it).
void add_space(float n);
// A horizontal gap of n points before the next item in a row.
void add_row_space(float n);

// The longest start of `text` that fits `max_width` at `size` in `font`: the rest is cut, so a
// very long name neither widens the layout nor costs more than the visible glyphs.
std::string_view fitting_prefix(ImFont* font, float size, std::string_view text, float max_width);

// A one-line label in the family, size and colour, cut at the available width.
void label(Host& host, FontFamily family, float size, ImU32 colour, std::string_view text);
// A label that wraps at the available width.
void wrapped_label(Host& host, FontFamily family, float size, ImU32 colour, std::string_view text);

// Text centred on a point, drawn by the painter; cut at `max_width` when given.
void centred_text(ImDrawList* painter, ImFont* font, float size, ImVec2 centre, ImU32 colour,
                  std::string_view text, float max_width = 0.0f);
ImVec2 text_size(ImFont* font, float size, std::string_view text);

// The toggle-like button of the styles, aspects and the variation stepper; true when clicked.
bool chip_button(Host& host, bool selected, std::string_view text);
// The spaced capital heading above a settings section.
void section_heading(Host& host, std::string_view title);

struct ButtonLook {
  float text_size = 14.0f;
  ImU32 text = 0;
  ImU32 fill = 0;
  ImU32 hovered_fill = 0;
  float rounding = 7.0f;
};
// A button in an explicit look; disabled buttons keep their colours (no dimming) and never click.
bool styled_button(Host& host, std::string_view text, const ButtonLook& look, ImVec2 size,
                   bool enabled = true);
// A button in the theme's button colours with a text size and corner radius.
bool theme_button(Host& host, std::string_view text, float text_size, float rounding,
                  ImVec2 size = {0, 0}, bool enabled = true);

// A thin accent bar without text: fraction clamped to 0..1 (NaN shows empty).
void thin_progress_bar(float fraction, float height);

// After a button: its keyboard shortcut as a tooltip once the pointer has rested on the enabled
// button for half a second; asks for the frames that show it. A disabled button shows none.
void shortcut_tooltip(Host& host, std::string_view shortcut);

}  // namespace morvale::app