/*
 * Builds the panels' small widgets from Dear ImGui calls, each drawing into the current window
 * during a frame. FontScope pushes the host's font for a family and size and pops it when it goes
 * out of scope, so a widget that opens one draws in that font and leaves the font stack as it
 * found it. The text helpers measure with the font's CalcTextSizeA and cut text to its first line
 * and to the width that fits; label and centred_text draw only that prefix. The buttons push style
 * colours and variables, draw, hand the item to probe_last_item, and then pop exactly the counts
 * they pushed. shortcut_tooltip reads the last item's ID, flags and hover state, so it must come
 * right after its button, and it keeps the hover start time in the window's state storage.
 */
#include "panels/widgets.hpp"

#include <imgui_internal.h>

#include <cfloat>
#include <string>

#include "app/colours.hpp"
#include "app/panels/controls_text.hpp"
#include "app/panels/probe.hpp"
#include "fmath/fmath.hpp"

namespace morvale::app {

// Host::font may return null. The font is pushed only when one comes back, and pushed_ records
// that so the destructor pops only what was pushed.
FontScope::FontScope(Host& host, FontFamily family, float size) {
  if (ImFont* font = host.font(family, size)) {
    ImGui::PushFont(font);
    pushed_ = true;
  }
}

// Popping in the destructor keeps a FontScope declared at the top of a function in force for every
// ImGui call after it, early returns included.
FontScope::~FontScope() {
  if (pushed_) ImGui::PopFont();
}

void add_space(float n) {
  // Dummy adds the item spacing after itself; take it back so the gap is n plus the one spacing
  // that follows the previous item anyway.
  ImGui::Dummy(ImVec2(0.0f, n));
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() - ImGui::GetStyle().ItemSpacing.y);
}

// SameLine with the normal item spacing plus n: with an 8-point spacing, n = 0 gives the usual
// 8-point gap and n = 8 gives 16.
void add_row_space(float n) { ImGui::SameLine(0.0f, ImGui::GetStyle().ItemSpacing.x + n); }

ImVec2 text_size(ImFont* font, float size, std::string_view text) {
  // A null font falls back to the current ImGui font. With a max width of FLT_MAX and a wrap width
  // of 0, the text is measured unwrapped.
  if (font == nullptr) font = ImGui::GetFont();
  return font->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
}

std::string_view fitting_prefix(ImFont* font, float size, std::string_view text, float max_width) {
  if (font == nullptr) font = ImGui::GetFont();
  // When there is no newline, find returns npos and substr keeps the whole text.
  text = text.substr(0, text.find('\n'));  // one line
  // The negated test also rejects NaN, as well as zero and negative widths; each of these yields
  // an empty view.
  if (!(max_width > 0.0f)) return {};
  if (text_size(font, size, text).x <= max_width) return text;
  const char* remaining = text.data();
  // CalcTextSizeA stops before the first glyph that would pass max_width and points remaining at
  // it. If three glyphs fit, remaining is data() + 3 and the prefix is those three bytes.
  font->CalcTextSizeA(size, max_width, 0.0f, text.data(), text.data() + text.size(), &remaining);
  return text.substr(0, static_cast<std::size_t>(remaining - text.data()));
}

namespace {

void text_in_colour(ImU32 colour, std::string_view text) {
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  // TextUnformatted takes a begin/end pair, so the view needs no terminating null.
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopStyleColor();
}

}  // namespace

void label(Host& host, FontFamily family, float size, ImU32 colour, std::string_view text) {
  FontScope font(host, family, size);
  // The room and the cut are measured after FontScope's push, with the current font and size, so
  // they match what is drawn.
  const float room = ImGui::GetContentRegionAvail().x;
  text_in_colour(colour, fitting_prefix(ImGui::GetFont(), ImGui::GetFontSize(), text, room));
}

void wrapped_label(Host& host, FontFamily family, float size, ImU32 colour, std::string_view text) {
  FontScope font(host, family, size);
  // A wrap position of 0 wraps at the right edge of the content region. It is popped before
  // FontScope pops the font.
  ImGui::PushTextWrapPos(0.0f);
  text_in_colour(colour, text);
  ImGui::PopTextWrapPos();
}

void centred_text(ImDrawList* painter, ImFont* font, float size, ImVec2 centre, ImU32 colour,
                  std::string_view text, float max_width) {
  if (font == nullptr) font = ImGui::GetFont();
  text = text.substr(0, text.find('\n'));
  // The default max_width of 0 skips the cut, leaving only the first-line limit. Text 60 wide and
  // 14 tall centred on (100, 50) starts at (70, 43).
  if (max_width > 0.0f) text = fitting_prefix(font, size, text, max_width);
  const ImVec2 extent = text_size(font, size, text);
  const ImVec2 pos(centre.x - extent.x * 0.5f, centre.y - extent.y * 0.5f);
  painter->AddText(font, size, pos, colour, text.data(), text.data() + text.size());
}

bool chip_button(Host& host, bool selected, std::string_view text) {
  FontScope font(host, FontFamily::Proportional, 13.5f);
  // A selected chip gets the full text colour, the raised fill and an accent border 1.2 thick; an
  // unselected one is muted on the card fill with a 1.0 outline. Five colours and two vars are
  // pushed here, matching the pop counts below, so changing one list means changing the count too.
  ImGui::PushStyleColor(ImGuiCol_Text, selected ? ui::TEXT : ui::MUTED);
  ImGui::PushStyleColor(ImGuiCol_Button, selected ? ui::RAISED_FILL : ui::CARD_FILL);
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ui::RAISED_FILL);
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, ui::RAISED_FILL);
  ImGui::PushStyleColor(ImGuiCol_Border, selected ? ui::ACCENT : ui::OUTLINE);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, selected ? 1.2f : 1.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 7.0f);
  // Button needs a null-terminated label, so the view is copied. ImGui also hashes the label into
  // the item's ID.
  const std::string label_text(text);
  const bool clicked = ImGui::Button(label_text.c_str(), ImVec2(0.0f, 30.0f));
  // This is called while the button is still ImGui's last item.
  probe_last_item(text);
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor(5);
  return clicked;
}

// The layout is a 16-point gap, the glyphs drawn one by one through the painter with letter
// spacing, a Dummy that reserves the drawn width, and then a 6-point gap.
void section_heading(Host& host, std::string_view title) {
  constexpr float SIZE = 11.0f;
  constexpr float LETTER_SPACING = 1.4f;
  add_space(16.0f);
  FontScope scope(host, FontFamily::Proportional, SIZE);
  ImFont* font = ImGui::GetFont();
  // The drawn text comes from heading_text, not straight from title.
  const std::string upper = heading_text(title);
  // The font's advances are at its own FontSize, and scale converts them to the 11 points drawn. A
  // font at 22 gives 0.5, so a 14-unit advance becomes 7 points plus 1.4 of spacing.
  const float scale = SIZE / font->FontSize;
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  ImDrawList* painter = ImGui::GetWindowDrawList();
  float x = origin.x;
  const char* s = upper.c_str();
  const char* end = s + upper.size();
  while (s < end) {
    unsigned int c = 0;
    const int length = ImTextCharFromUtf8(&c, s, end);
    // A zero or negative decode length stops the loop, so a bad byte cannot hold the pointer in
    // place forever.
    if (length <= 0) break;
    painter->AddText(font, SIZE, ImVec2(x, origin.y), ui::MUTED, s, s + length);
    x += font->GetCharAdvance(static_cast<ImWchar>(c)) * scale + LETTER_SPACING;
    s += length;
  }
  // Painter drawing does not move the layout cursor. The Dummy reserves the drawn width, including
  // the last letter spacing, and SIZE in height so the next item starts below the heading.
  ImGui::Dummy(ImVec2(x - origin.x, SIZE));
  add_space(6.0f);
}

bool styled_button(Host& host, std::string_view text, const ButtonLook& look, ImVec2 size,
                   bool enabled) {
  FontScope font(host, FontFamily::Proportional, look.text_size);
  ImGui::PushStyleColor(ImGuiCol_Text, look.text);
  ImGui::PushStyleColor(ImGuiCol_Button, look.fill);
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, look.hovered_fill);
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, look.hovered_fill);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, look.rounding);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
  // A DisabledAlpha of 1 keeps a disabled button's colours undimmed. BeginDisabled must be matched
  // by EndDisabled whatever enabled is.
  ImGui::PushStyleVar(ImGuiStyleVar_DisabledAlpha, 1.0f);
  ImGui::BeginDisabled(!enabled);
  const std::string label_text(text);
  const bool clicked = ImGui::Button(label_text.c_str(), size);
  ImGui::EndDisabled();
  probe_last_item(text, enabled);
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(4);
  // ANDing with enabled means a disabled button never reports a click.
  return clicked && enabled;
}

bool theme_button(Host& host, std::string_view text, float text_size, float rounding, ImVec2 size,
                  bool enabled) {
  FontScope font(host, FontFamily::Proportional, text_size);
  // Only the rounding is overridden, so the theme's button colours apply and a disabled button
  // dims by the style's own DisabledAlpha.
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, rounding);
  ImGui::BeginDisabled(!enabled);
  const std::string label_text(text);
  const bool clicked = ImGui::Button(label_text.c_str(), size);
  ImGui::EndDisabled();
  probe_last_item(text, enabled);
  ImGui::PopStyleVar();
  return clicked && enabled;
}

void shortcut_tooltip(Host& host, std::string_view shortcut) {
  constexpr float DELAY_SECONDS = 0.5f;
  // When the pointer came onto the item, in ImGui's clock, kept in the window's storage
  // beside ImGui's own per-item state; a negative value while it is elsewhere.
  ImGuiStorage* storage = ImGui::GetStateStorage();
  // The key is a fixed string hashed with the last item's ID as seed, so each button has its own
  // slot.
  const ImGuiID key = ImHashStr("shortcut_tooltip", 0, ImGui::GetItemID());
  // A disabled button's shortcut does nothing either: it is not offered.
  const bool disabled = (GImGui->LastItemData.InFlags & ImGuiItemFlags_Disabled) != 0;
  if (disabled || !ImGui::IsItemHovered()) {
    // Leaving the button, or finding it disabled, resets the slot to -1, so the next hover waits a
    // fresh half second.
    storage->SetFloat(key, -1.0f);
    return;
  }
  const auto now = static_cast<float>(ImGui::GetTime());
  // A missing slot also reads as -1, so the first hovered frame stores the current time.
  float since = storage->GetFloat(key, -1.0f);
  if (since < 0.0f) {
    since = now;
    storage->SetFloat(key, now);
  }
  const float waited = now - since;
  if (waited < DELAY_SECONDS) {
    // Frames come only on demand: ask for the one that shows the tooltip.
    const float wait_ms = fmath::ceil((DELAY_SECONDS - waited) * 1000.0f);
    host.request_repaint_after(std::chrono::milliseconds(static_cast<int>(wait_ms)));
    return;
  }
  // A tooltip sizes itself unseen in its first frame: one more frame shows it.
  if (waited - ImGui::GetIO().DeltaTime < DELAY_SECONDS) host.request_repaint();
  // The font is pushed before BeginTooltip, so the tooltip's text uses it.
  FontScope font(host, FontFamily::Proportional, 12.5f);
  ImGui::BeginTooltip();
  ImGui::TextUnformatted(shortcut.data(), shortcut.data() + shortcut.size());
  ImGui::EndTooltip();
  probe_shape("tooltip", ImVec2(0, 0), ImVec2(0, 0), shortcut);
}

void thin_progress_bar(float fraction, float height) {
  // NaN is mapped to 0 before clamping. A width of -FLT_MIN fills the available width, and the
  // empty overlay string hides the percentage ImGui would print.
  const float shown = fmath::is_nan(fraction) ? 0.0f : fmath::clamp(fraction, 0.0f, 1.0f);
  ImGui::PushStyleColor(ImGuiCol_PlotHistogram, ui::ACCENT);
  ImGui::ProgressBar(shown, ImVec2(-FLT_MIN, height), "");
  ImGui::PopStyleColor();
}

}  // namespace morvale::app
