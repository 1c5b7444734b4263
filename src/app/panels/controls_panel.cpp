// The side panel's contents: header, drop zone, open buttons, file state, the settings sections,
// export and footer. Rebuilt from AppState every frame; it keeps nothing of its own.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <string>

#include "app/colours.hpp"
#include "app/panels/controls_text.hpp"
#include "app/panels/geometry.hpp"
#include "app/panels/panels.hpp"
#include "app/panels/probe.hpp"
#include "app/input_queue.hpp"
#include "panels/widgets.hpp"
#include "app/shortcuts.hpp"
#include "art/palette.hpp"
#include "art/settings.hpp"

namespace morvale::app {

namespace {

constexpr ImU32 ACCENT_HOVERED = IM_COL32(255, 203, 140, 255);
// 12 of gap, the card's margins of 14, the name (17), file name (11) and kind (12.5) lines with
// their gaps of 4 and 6, the byte map (46), a gap of 8 and six grid rows of 12, with the item
// spacing of 6 after each line, on whole points as ImGui places them.
constexpr float FACTS_PLACE_HEIGHT = 246.0f;

// Narrows the content region on the right for the scope, so labels, wraps and full-width
// widgets inside a card keep its inner margin.
class RightMargin {
 public:
  explicit RightMargin(float margin) : window_(ImGui::GetCurrentWindow()) {
    saved_content_ = window_->ContentRegionRect.Max.x;
    saved_work_ = window_->WorkRect.Max.x;
    window_->ContentRegionRect.Max.x -= margin;
    window_->WorkRect.Max.x -= margin;
  }
  RightMargin(const RightMargin&) = delete;
  RightMargin& operator=(const RightMargin&) = delete;
  ~RightMargin() {
    window_->ContentRegionRect.Max.x = saved_content_;
    window_->WorkRect.Max.x = saved_work_;
  }

 private:
  ImGuiWindow* window_;
  float saved_content_ = 0;
  float saved_work_ = 0;
};

// Places the next item of a wrapping row: beside the previous one when it fits, else below.
void wrap_before(bool first, float width) {
  if (first) return;
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  const float right = ImGui::GetItemRectMax().x + spacing + width;
  const float limit = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  if (right <= limit) ImGui::SameLine();
}

float chip_width(Host& host, std::string_view text) {
  FontScope font(host, FontFamily::Proportional, 13.5f);
  const std::string s(text);
  return ImGui::CalcTextSize(s.c_str()).x + ImGui::GetStyle().FramePadding.x * 2.0f;
}

void controls_header(AppState& state, Host& host) {
  if (state.logo_texture) {
    ImGui::Image(state.logo_texture->imgui_id(), ImVec2(46.0f, 46.0f));
  } else {
    ImGui::Dummy(ImVec2(46.0f, 46.0f));
  }
  add_row_space(4.0f);
  ImGui::BeginGroup();  // header_title
  add_space(1.0f);
  label(host, FontFamily::Proportional, 27.0f, ui::TEXT, "morvale");
  label(host, FontFamily::Monospace, 11.5f, ui::ACCENT, "binary  \u2192  art");
  ImGui::EndGroup();
}

void drop_zone(AppState& state, Host& host) {
  const bool busy = state.analysis_job.has_value() || state.current_analysis != nullptr;
  const float width = ImGui::GetContentRegionAvail().x;
  const float height = busy ? 74.0f : 118.0f;
  const bool clicked = ImGui::InvisibleButton("drop_zone", ImVec2(width, height));
  probe_last_item("drop_zone");
  const bool hovered = ImGui::IsItemHovered();
  const Box zone{ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};

  ImDrawList* painter = ImGui::GetWindowDrawList();
  painter->PushClipRect(ImVec2(zone.min.x - 2.0f, zone.min.y - 2.0f),
                        ImVec2(zone.max.x + 2.0f, zone.max.y + 2.0f), true);
  painter->AddRectFilled(zone.min, zone.max, hovered ? ui::RAISED_FILL : ui::CARD_FILL, 10.0f);
  const Box dashes = zone.shrunk(1.0f, 1.0f);
  draw_dashed_rect(painter, dashes.min, dashes.max, hovered ? ui::ACCENT : ui::OUTLINE);
  const ImVec2 c = zone.centre();
  centred_text(painter, host.font(FontFamily::Proportional, 15.5f), 15.5f, ImVec2(c.x, c.y - 10.0f),
               ui::TEXT, busy ? "Drop another app, or click" : "Drop an application here");
  centred_text(painter, host.font(FontFamily::Monospace, 10.5f), 10.5f, ImVec2(c.x, c.y + 13.0f),
               ui::MUTED,
               "exe \u00b7 dll \u00b7 elf \u00b7 mach-o \u00b7 apk \u00b7 jar \u00b7 msi");
  painter->PopClipRect();

  if (clicked) choose_application_dialog(state, host);
}

void open_buttons(AppState& state, Host& host) {
  if (theme_button(host, "Choose file\u2026", 12.5f, 6.0f)) choose_application_dialog(state, host);
  shortcut_tooltip(host, CHOOSE_FILE_SHORTCUT);
  ImGui::SameLine();
  if (theme_button(host, "Choose folder\u2026", 12.5f, 6.0f)) choose_folder_dialog(state, host);
  shortcut_tooltip(host, CHOOSE_FOLDER_SHORTCUT);
}

// The keys reach the controls without a click into the panel first: the scroll area takes the
// keyboard whenever no window has it, or the central panel or the side panel's frame took it
// with a click. An open popup (a combo box's list) keeps it.
void keep_keyboard_focus(const AppState& state) {
  const ImGuiContext& g = *GImGui;
  const ImGuiWindow* focused = g.NavWindow;
  ImGuiWindow* area = ImGui::GetCurrentWindow();
  if (focused == area || (focused && (focused->Flags & ImGuiWindowFlags_Popup))) return;
  // The central panel's button, reached with Tab, keeps it while it shows.
  if (focused && focused == ImGui::FindWindowByName(CENTRAL_PANEL_ID) && g.NavId != 0 &&
      !g.NavDisableHighlight && central_has_button(state))
    return;
  // Not under a press: focusing another window would take the press from its widget.
  if (g.ActiveId != 0 || ImGui::IsAnyMouseDown()) return;
  ImGui::FocusWindow(area);
}

// Tab and Shift+Tab: to the next or the previous widget in the order they are laid out, every
// widget included (ImGui 1.86 tabs only between text fields), wrapping at the ends. It is
// ImGui's own tabbing request, made as its focus API makes it, so that buttons and chips count.
void tab_through_widgets(AppState& state) {
  ImGuiContext& g = *GImGui;
  if (state.focus_controls != 0) {
    // Tab from the central panel's button: on to the first widget, Shift+Tab back to the last.
    ImGui::FocusWindow(ImGui::GetCurrentWindow());
    g.NavId = 0;
    ImGui::NavMoveRequestSubmit(
        ImGuiDir_None, state.focus_controls < 0 ? ImGuiDir_Up : ImGuiDir_Down,
        ImGuiNavMoveFlags_Tabbing | ImGuiNavMoveFlags_FocusApi,
        ImGuiScrollFlags_KeepVisibleEdgeX | ImGuiScrollFlags_KeepVisibleEdgeY);
    g.NavTabbingDir = state.focus_controls < 0 ? -1 : 0;
    g.NavTabbingResultFirst.Clear();
    g.NavTabbingCounter = -1;
    g.NavDisableHighlight = false;
    state.focus_controls = 0;
    return;
  }
  if (g.NavWindow != ImGui::GetCurrentWindow()) return;
  if (!ImGui::IsKeyPressed(static_cast<int>(AppKey::Tab), true) || g.IO.KeyCtrl || g.IO.KeyAlt)
    return;
  const bool backward = g.IO.KeyShift;
  ImGui::NavMoveRequestSubmit(
      ImGuiDir_None, backward ? ImGuiDir_Up : ImGuiDir_Down,
      ImGuiNavMoveFlags_Tabbing | ImGuiNavMoveFlags_FocusApi,
      ImGuiScrollFlags_KeepVisibleEdgeX | ImGuiScrollFlags_KeepVisibleEdgeY);
  g.NavTabbingDir = backward ? -1 : (g.NavId == 0 ? 0 : +1);
  g.NavTabbingResultFirst.Clear();
  g.NavTabbingCounter = -1;
}

// After the panel's widgets: a Tab that would wrap round the panel (forward from its last
// widget, back from its first) goes to the central panel's button instead, when it shows one.
void hand_tab_to_central_panel(AppState& state) {
  ImGuiContext& g = *GImGui;
  if (!g.NavMoveSubmitted || !(g.NavMoveFlags & ImGuiNavMoveFlags_Tabbing)) return;
  if (g.NavWindow != ImGui::GetCurrentWindow() || g.NavId == 0) return;
  const bool past_the_last = g.NavTabbingDir == +1 && g.NavMoveResultLocal.ID == 0;
  const bool before_the_first = g.NavTabbingDir == -1 && g.NavMoveScoringItems;
  if (!(past_the_last || before_the_first) || !central_has_button(state)) return;
  ImGui::NavMoveRequestCancel();
  state.focus_central_button = true;
}

void facts_card(AppState& state, Host& host) {
  constexpr float MARGIN = 14.0f;
  ImDrawList* painter = ImGui::GetWindowDrawList();
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  painter->ChannelsSplit(2);
  painter->ChannelsSetCurrent(1);
  add_space(MARGIN);
  ImGui::Indent(MARGIN);
  {
    RightMargin margin(MARGIN);
    facts_section(*state.current_analysis, state.settings.palette, state.settings.variation, host);
  }
  ImGui::Unindent(MARGIN);
  const float bottom = ImGui::GetItemRectMax().y + MARGIN;
  painter->ChannelsSetCurrent(0);
  painter->AddRectFilled(top, ImVec2(top.x + width, bottom), ui::CARD_FILL, 10.0f);
  painter->ChannelsMerge();
  ImGui::SetCursorScreenPos(ImVec2(top.x, bottom));
  ImGui::Dummy(ImVec2(width, 0.0f));
}

// The facts card's place, from the top of the file state to the next section: its gap, its
// margins, the name, file name and kind lines, the byte map and six rows of the grid. While the
// file is read the reading state keeps it, and a card without a version row leaves its last
// row empty below it, so that the settings under it stay where the pointer expects them.
void keep_facts_place(float top) {
  const float bottom = top + FACTS_PLACE_HEIGHT;
  const float y = ImGui::GetCursorScreenPos().y;
  if (y < bottom) add_space(bottom - y);
}

// The style hint's place while a file is read or shown: as many lines as the longest hint takes
// at this width, so that neither the reading's end (which names the chosen style) nor a style
// chip moves the sections under it.
void keep_hint_place(Host& host, float top) {
  float tallest = 0.0f;
  {
    FontScope font(host, FontFamily::Proportional, 12.0f);
    const float wrap = ImGui::GetContentRegionAvail().x;
    for (const art::SettingChoice<art::Style>& choice : art::STYLE_SETTING) {
      for (const std::string& text :
           {std::string(style_description(choice.value)), chosen_style_hint(choice.value)}) {
        tallest = std::max(tallest, ImGui::CalcTextSize(text.c_str(), nullptr, false, wrap).y);
      }
    }
  }
  const float bottom = top + tallest + ImGui::GetStyle().ItemSpacing.y;
  const float y = ImGui::GetCursorScreenPos().y;
  if (y < bottom) add_space(bottom - y);
}

void reading_state(AppState& state, Host& host) {
  add_space(14.0f);
  const ProgressReading progress = read_progress(*state.analysis_job->progress);
  const std::string name = state.source_path ? path_label(*state.source_path) : std::string();
  const std::string reading = "Reading " + name;
  label(host, FontFamily::Proportional, 14.0f, ui::TEXT, reading);
  probe_shape("reading", ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), reading);
  thin_progress_bar(progress.fraction, 5.0f);
  label(host, FontFamily::Proportional, 11.5f, ui::MUTED, progress.stage);
  probe_shape("reading_stage", ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), progress.stage);
}

void style_list(art::ArtSettings& settings, Host& host) {
  bool first = true;
  for (const art::SettingChoice<art::Style>& choice : art::STYLE_SETTING) {
    wrap_before(first, chip_width(host, choice.label));
    first = false;
    if (chip_button(host, settings.style == choice.value, choice.label)) {
      settings.style = choice.value;
    }
  }
}

void palette_menu(art::ArtSettings& settings) {
  for (const art::SettingChoice<art::PaletteChoice>& choice : art::PALETTE_SETTING) {
    const std::string text(choice.label);
    if (ImGui::Selectable(text.c_str(), settings.palette == choice.value)) {
      settings.palette = choice.value;
    }
    probe_last_item(text);
  }
}

void palette_section(AppState& state, Host& host) {
  section_heading(host, "Palette");
  std::optional<art::Palette> palette;
  if (state.current_analysis) {
    palette = art::build_palette(*state.current_analysis, state.settings.palette,
                                 state.settings.variation);
  }
  const std::string shown =
      palette_combo_text(state.settings.palette, palette ? &palette->name : nullptr);
  ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
  const bool open = ImGui::BeginCombo("##palette", shown.c_str());
  probe_last_item("palette");
  if (open) {
    palette_menu(state.settings);
    ImGui::EndCombo();
  }
  // While the file is read the strip's place is kept empty: the settings below stay put.
  if (!palette && !state.analysis_job) return;
  const float width = ImGui::GetContentRegionAvail().x;
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(width, 16.0f));
  if (!palette) return;
  const render::Rgb colours[8] = {palette->background, palette->ink,        palette->accents[0],
                                  palette->accents[1], palette->accents[2], palette->accents[3],
                                  palette->accents[4], palette->accents[5]};
  const auto boxes = swatch_boxes({origin, ImVec2(origin.x + width, origin.y + 16.0f)});
  ImDrawList* painter = ImGui::GetWindowDrawList();
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    painter->AddRectFilled(boxes[i].min, boxes[i].max, colour_u32(colours[i]), 4.0f);
  }
}

void aspect_chips(art::ArtSettings& settings, Host& host) {
  bool first = true;
  for (const art::SettingChoice<art::Aspect>& choice : art::ASPECT_SETTING) {
    wrap_before(first, chip_width(host, choice.label));
    first = false;
    if (chip_button(host, settings.aspect == choice.value, choice.label)) {
      settings.aspect = choice.value;
    }
  }
}

void mat_checkbox(art::ArtSettings& settings, Host& host) {
  FontScope font(host, FontFamily::Proportional, 13.0f);
  ImGui::PushStyleColor(ImGuiCol_Text, ui::TEXT);
  ImGui::Checkbox("Gallery mat with caption", &settings.frame);
  probe_last_item("Gallery mat with caption");
  ImGui::PopStyleColor();
}

void variation_stepper(art::ArtSettings& settings, Host& host) {
  if (chip_button(host, false, "  \u2212  "))
    settings.variation = variation_down(settings.variation);
  ImGui::SameLine();
  ImGui::Dummy(ImVec2(150.0f, 30.0f));
  const Box box{ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
  centred_text(ImGui::GetWindowDrawList(), host.font(FontFamily::Proportional, 14.0f), 14.0f,
               box.centre(), ui::TEXT, variation_label(settings.variation));
  ImGui::SameLine();
  if (chip_button(host, false, "  +  ")) settings.variation = variation_up(settings.variation);
}

void export_size_menu(AppState& state) {
  for (const std::uint64_t size : art::EXPORT_LONG_SIDES) {
    const std::string text = export_size_label(size);
    if (ImGui::Selectable(text.c_str(), state.export_long_side == size)) {
      state.export_long_side = size;
    }
    probe_last_item(text);
  }
}

void export_size_row(AppState& state, Host& host) {
  {
    FontScope font(host, FontFamily::Proportional, 13.0f);
    ImGui::AlignTextToFramePadding();
    ImGui::PushStyleColor(ImGuiCol_Text, ui::MUTED);
    ImGui::TextUnformatted("Long side");
    ImGui::PopStyleColor();
  }
  ImGui::SameLine();
  ImGui::SetNextItemWidth(120.0f);
  const std::string shown = export_size_text(state.export_long_side);
  const bool open = ImGui::BeginCombo("##export_size", shown.c_str());
  probe_last_item("export_size");
  if (open) {
    export_size_menu(state);
    ImGui::EndCombo();
  }
}

void export_button(AppState& state, Host& host) {
  const bool enabled = export_enabled(state);
  ButtonLook look;
  look.text_size = 15.0f;
  look.text = enabled ? ui::DARK_INK : ui::MUTED;
  look.fill = enabled ? ui::ACCENT : ui::RAISED_FILL;
  look.hovered_fill = enabled ? ACCENT_HOVERED : ui::RAISED_FILL;
  look.rounding = 8.0f;
  const ImVec2 size(ImGui::GetContentRegionAvail().x, 40.0f);
  if (styled_button(host, "Export PNG\u2026", look, size, enabled)) request_export(state, host);
  shortcut_tooltip(host, EXPORT_SHORTCUT);
}

void export_cancel_button(Job& job, Host& host, const std::string& stage) {
  label(host, FontFamily::Proportional, 11.5f, ui::MUTED, stage);
  ImGui::SameLine();
  FontScope font(host, FontFamily::Proportional, 11.5f);
  if (ImGui::SmallButton("cancel")) job.cancel->store(true);
  probe_last_item("cancel");
}

void export_progress(AppState& state, Host& host) {
  Job& job = *state.export_job;
  const ProgressReading progress = read_progress(*job.progress);
  thin_progress_bar(progress.fraction, 5.0f);
  export_cancel_button(job, host, progress.stage);
}

}  // namespace

bool export_enabled(const AppState& state) {
  return state.current_analysis != nullptr && !state.export_job.has_value();
}

void controls_panel(AppState& state, Host& host) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f, 6.0f));

  controls_header(state, host);
  add_space(14.0f);
  drop_zone(state, host);
  open_buttons(state, host);
  const ImVec2 file_state_top = ImGui::GetCursorScreenPos();
  if (state.current_analysis) {
    add_space(12.0f);
    facts_card(state, host);
  } else if (state.analysis_job) {
    reading_state(state, host);
  }
  if (state.current_analysis || state.analysis_job) {
    keep_facts_place(file_state_top.y);
    probe_shape("file_state", file_state_top, ImGui::GetCursorScreenPos(), {});
  }

  section_heading(host, "Style");
  const art::ArtSettings before = state.settings;
  style_list(state.settings, host);
  add_space(2.0f);
  const float hint_top = ImGui::GetCursorScreenPos().y;
  wrapped_label(host, FontFamily::Proportional, 12.0f, ui::MUTED,
                style_hint(state.current_analysis.get(), state.settings.style));
  if (state.current_analysis || state.analysis_job) keep_hint_place(host, hint_top);

  palette_section(state, host);

  section_heading(host, "Canvas");
  aspect_chips(state.settings, host);
  add_space(4.0f);
  mat_checkbox(state.settings, host);

  section_heading(host, "Variation");
  variation_stepper(state.settings, host);
  label(host, FontFamily::Proportional, 11.5f, ui::MUTED,
        "Siblings keep the data, re-roll the hand.");

  // The export size is outside the snapshot: it never asks for a repaint.
  if (before != state.settings) {
    state.repaint_pending = true;
    state.last_change = host.now();
  }

  section_heading(host, "Export");
  export_size_row(state, host);
  add_space(6.0f);
  export_button(state, host);
  if (state.export_job) export_progress(state, host);
  copy_preview_button(state, host);

  add_space(18.0f);
  wrapped_label(host, FontFamily::Proportional, 11.0f, ui::MUTED,
                "Same bytes + same settings = the same artwork, pixel for pixel. Files never leave "
                "this computer.");
  add_space(12.0f);

  ImGui::PopStyleVar();
}

void controls_scroll_area(AppState& state, Host& host) {
  // Vertical scrolling only, the bar shown when the contents outgrow the panel.
  ImGui::BeginChild("controls_scroll", ImVec2(0.0f, 0.0f), false, ImGuiWindowFlags_None);
  keep_keyboard_focus(state);
  tab_through_widgets(state);
  controls_panel(state, host);
  hand_tab_to_central_panel(state);
  ImGui::EndChild();
}

}  // namespace morvale::app