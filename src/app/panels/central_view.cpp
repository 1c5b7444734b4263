// The central panel: reading error, preview, progress or welcome, and the toast card under them.
#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <string>
#include <string_view>

#include "app/colours.hpp"
#include "app/input_queue.hpp"
#include "app/panels/geometry.hpp"
#include "app/panels/panels.hpp"
#include "app/panels/probe.hpp"
#include "app/panels/shown_preview.hpp"
#include "panels/widgets.hpp"
#include "app/shortcuts.hpp"
#include "fmath/fmath.hpp"

namespace morvale::app {

namespace {

// Shown as an error toast when show_in_folder calls back.
constexpr std::string_view NO_FILE_MANAGER_TOAST = "No file manager could show the folder";

// The central window's rectangle in screen points and its centre, worked out once per frame in
// central_view and passed to each state's drawing function.
struct Area {
  Box box;
  ImVec2 c;
};

// The central panel's one button joins the side panel's Tab order: it takes the focus when Tab
// leaves the side panel, and gives it back on the next Tab (Shift+Tab: to the last widget).
void take_tab_focus(AppState& state) {
  // Acts once per request: hand_tab_to_central_panel sets the flag, and clearing it here stops the
  // window from taking the focus again every frame.
  if (!state.focus_central_button) return;
  state.focus_central_button = false;
  ImGuiContext& g = *GImGui;
  ImGui::FocusWindow(ImGui::GetCurrentWindow());
  // With no current item, the tabbing request below searches from the window's start and not from
  // an older focused item.
  g.NavId = 0;
  ImGui::NavMoveRequestSubmit(
      ImGuiDir_None, ImGuiDir_Down, ImGuiNavMoveFlags_Tabbing | ImGuiNavMoveFlags_FocusApi,
      ImGuiScrollFlags_KeepVisibleEdgeX | ImGuiScrollFlags_KeepVisibleEdgeY);
  g.NavTabbingDir = 0;  // the first widget from here on
  // Resets ImGui's tabbing scan so that this frame's submitted items pick the result afresh.
  g.NavTabbingResultFirst.Clear();
  g.NavTabbingCounter = -1;
  // Shows the keyboard highlight on the button it lands on.
  g.NavDisableHighlight = false;
}

void give_tab_focus_back(AppState& state) {
  const ImGuiContext& g = *GImGui;
  // Only acts when the item just drawn holds the focus in this window.
  if (!ImGui::IsItemFocused() || g.NavWindow != ImGui::GetCurrentWindow()) return;
  // Ctrl+Tab and Alt+Tab leave the focus where it is; a held Tab repeats.
  if (!ImGui::IsKeyPressed(static_cast<int>(AppKey::Tab), true) || g.IO.KeyCtrl || g.IO.KeyAlt)
    return;
  // tab_through_widgets reads -1 as a move to the panel's last widget and +1 as a move to its
  // first, then sets the value back to 0.
  state.focus_controls = g.IO.KeyShift ? -1 : +1;
}

void error_state(const std::string& error, const Area& area, Host& host) {
  ImDrawList* painter = ImGui::GetWindowDrawList();
  centred_text(painter, host.font(FontFamily::Proportional, 22.0f), 22.0f,
               ImVec2(area.c.x, area.c.y - 16.0f), ui::TEXT, "Couldn't read that file");
  // The probe gets the full message, not the cut line drawn below.
  probe_shape("error", area.box.min, area.box.max, error);
  // One line, cut at the panel's width.
  centred_text(painter, host.font(FontFamily::Monospace, 13.0f), 13.0f,
               ImVec2(area.c.x, area.c.y + 14.0f), ui::ERROR_TEXT, error, area.box.width() - 40.0f);
}

// The shadow's layers composited into one texture, made again only when the image's size
// changes, and drawn texel for texel in the strips around the image, which hides the rest.
void draw_preview_shadow(AppState& state, Host& host, const PixelBox& image_pixels,
                         const Box& image) {
  const float ratio = host.pixels_per_point();
  const PixelBox where = shadow_box(image_pixels, ratio);
  // An empty shadow box draws nothing and leaves any cached texture as it is.
  if (where.width == 0 || where.height == 0) return;
  if (!state.shown_shadow || state.shown_shadow->width() != where.width ||
      state.shown_shadow->height() != where.height) {
    const RgbaImage pixels = shadow_pixels(image_pixels, ratio);
    // An existing texture is refilled in place, not uploaded a second time.
    if (state.shown_shadow) {
      state.shown_shadow->replace(pixels);
    } else {
      state.shown_shadow = host.upload_texture("preview shadow", pixels, TextureFilter::Nearest);
    }
  }
  const Box bounds = points_box(where, ratio);
  // Maps a point in the shadow bounds to texture coordinates in 0..1. With bounds from (100,50) to
  // (300,250), the point (150,100) gives (0.25, 0.25).
  const auto uv = [&bounds](ImVec2 p) {
    return ImVec2((p.x - bounds.min.x) / bounds.width(), (p.y - bounds.min.y) / bounds.height());
  };
  ImDrawList* painter = ImGui::GetWindowDrawList();
  void* texture = state.shown_shadow->imgui_id();
  const auto strips = shadow_strips(bounds, image, ratio, ratio);
  // Without strips, the whole shadow is drawn over its bounds, and the image that preview_state
  // draws next covers the middle.
  if (!strips) {
    painter->AddImage(texture, bounds.min, bounds.max, ImVec2(0, 0), ImVec2(1, 1), IM_COL32_WHITE);
    return;
  }
  for (const Box& strip : *strips)
    painter->AddImage(texture, strip.min, strip.max, uv(strip.min), uv(strip.max), IM_COL32_WHITE);
}

// What the preview is drawn from: shown no larger than it is, the preview resampled to its
// pixel size once (texel for texel on screen); shown larger, the full texture scaled.
const Texture& shown_texture(AppState& state, Host& host, const PixelBox& box) {
  const Texture& full = *state.preview_texture;
  // Uses the full texture when there is no CPU-side image to resample, when the box is empty, or
  // when it is wider or taller than the texture, which is then scaled up. For example, a 2000x1500
  // texture in an 800x600 box is resampled to 800x600, while a 2400x1800 box uses the full
  // texture.
  if (!state.preview_image || box.width == 0 || box.height == 0 || box.width > full.width() ||
      box.height > full.height()) {
    return full;
  }
  // Cached by size alone: the same width and height reuse the earlier resample.
  if (!state.shown_preview || state.shown_preview->width() != box.width ||
      state.shown_preview->height() != box.height) {
    const RgbaImage small = area_resample(*state.preview_image, box.width, box.height);
    if (state.shown_preview) {
      state.shown_preview->replace(small);
    } else {
      state.shown_preview = host.upload_texture("preview shown", small, TextureFilter::Nearest);
    }
  }
  return *state.shown_preview;
}

void preview_state(AppState& state, const Area& area, Host& host) {
  const Texture& full = *state.preview_texture;
  const float ratio = host.pixels_per_point();
  // The preview's place in the panel is worked out from the texture's size and snapped to whole
  // device pixels; image is that box converted back to points for drawing.
  const PixelBox pixels = pixel_box(preview_box(area.box, static_cast<float>(full.width()),
                                                static_cast<float>(full.height()), ratio),
                                    ratio);
  const Box image = points_box(pixels, ratio);
  const Texture& texture = shown_texture(state, host, pixels);
  // The shadow is drawn first, so the image drawn next sits on top of it.
  draw_preview_shadow(state, host, pixels, image);
  ImDrawList* painter = ImGui::GetWindowDrawList();
  painter->AddImage(texture.imgui_id(), image.min, image.max, ImVec2(0, 0), ImVec2(1, 1),
                    IM_COL32_WHITE);
  probe_shape("preview", image.min, image.max, {});
  // The status pill sits 16 points under the image's bottom edge, centred on it.
  const ImVec2 pill(image.centre().x, image.max.y + 16.0f);
  if (state.painting_job || state.repaint_pending) probe_shape("repainting", pill, pill, {});
  // A running paint shows its fraction; a repaint not yet started shows a plain label.
  if (state.painting_job) {
    const ProgressReading progress = read_progress(*state.painting_job->progress);
    small_centred_text(painter, host, pill, repainting_text(progress.fraction));
  } else if (state.repaint_pending) {
    small_centred_text(painter, host, pill, "repainting");
  }
}

void progress_state(const AppState& state, const Area& area, Host& host) {
  // Analysis comes first when both jobs exist. central_view calls this only when at least one job
  // is set, so the dereference always has a job.
  const Job& job = state.analysis_job ? *state.analysis_job : *state.painting_job;
  const ProgressReading progress = read_progress(*job.progress);
  ImDrawList* painter = ImGui::GetWindowDrawList();
  const ImVec2 c = area.c;
  centred_text(painter, host.font(FontFamily::Proportional, 20.0f), 20.0f, ImVec2(c.x, c.y - 30.0f),
               ui::TEXT, state.analysis_job ? "Reading the bytes" : "Painting");
  // The track is 260 points wide and 4 tall, centred on c. The accent bar drawn over it starts at
  // its left edge and takes its length from the progress fraction.
  painter->AddRectFilled(ImVec2(c.x - 130.0f, c.y - 2.0f), ImVec2(c.x + 130.0f, c.y + 2.0f),
                         ui::RAISED_FILL, 2.0f);
  painter->AddRectFilled(ImVec2(c.x - 130.0f, c.y - 2.0f),
                         ImVec2(c.x - 130.0f + progress_bar_length(progress.fraction), c.y + 2.0f),
                         ui::ACCENT, 2.0f);
  centred_text(painter, host.font(FontFamily::Monospace, 12.0f), 12.0f, ImVec2(c.x, c.y + 22.0f),
               ui::MUTED, progress.stage, area.box.width() - 40.0f);
}

void welcome_state(AppState& state, const Area& area, Host& host) {
  ImDrawList* painter = ImGui::GetWindowDrawList();
  const ImVec2 c = area.c;
  // The logo is a 150-point square centred horizontally, with its bottom 45 points above the
  // centre.
  if (state.logo_texture) {
    painter->AddImage(state.logo_texture->imgui_id(), ImVec2(c.x - 75.0f, c.y - 195.0f),
                      ImVec2(c.x + 75.0f, c.y - 45.0f), ImVec2(0, 0), ImVec2(1, 1), IM_COL32_WHITE);
  }
  centred_text(painter, host.font(FontFamily::Proportional, 26.0f), 26.0f, c, ui::TEXT,
               "Every program has a shape.");
  static constexpr const char* LINES[3] = {
      "morvale reads the real bytes of an application \u2014 its sections, entropy,",
      "strings, imported libraries and recurring sequences \u2014 and paints them",
      "into a unique, reproducible artwork you can print.",
  };
  ImFont* body = host.font(FontFamily::Proportional, 14.0f);
  for (int i = 0; i < 3; ++i) {
    centred_text(painter, body, 14.0f, ImVec2(c.x, c.y + 40.0f + 20.0f * static_cast<float>(i)),
                 ui::MUTED, LINES[i]);
  }
  // Places the 220 by 42 button with its centre at (c.x, c.y + 130).
  ImGui::SetCursorScreenPos(ImVec2(c.x - 110.0f, c.y + 130.0f - 21.0f));
  // The focus is requested before the button is submitted, so the tabbing request can land on it
  // this frame; give_tab_focus_back needs the button to be the last item.
  take_tab_focus(state);
  ButtonLook look;
  look.text_size = 15.0f;
  look.text = ui::DARK_INK;
  look.fill = ui::ACCENT;
  look.hovered_fill = IM_COL32(255, 203, 140, 255);
  look.rounding = 21.0f;
  const bool clicked =
      styled_button(host, "Choose an application\u2026", look, ImVec2(220.0f, 42.0f));
  shortcut_tooltip(host, CHOOSE_FILE_SHORTCUT);
  give_tab_focus_back(state);
  if (clicked) choose_application_dialog(state, host);
  centred_text(painter, host.font(FontFamily::Proportional, 12.5f), 12.5f,
               ImVec2(c.x, c.y + 176.0f), ui::MUTED, "or drag one onto this window");
}

// Said in the export failure's colours: the user asked for something that did not happen.
void show_saved_file(AppState& state, Host& host, const std::filesystem::path& file) {
  // The callback captures state and host by reference, so both must outlive any call the host
  // makes to it.
  host.show_in_folder(file, [&state, &host] {
    state.toast = Toast{std::string(NO_FILE_MANAGER_TOAST), std::nullopt, host.now(), true};
  });
}

void toast_card(AppState& state, const Toast& toast, const Area& area, Host& host) {
  constexpr float SIZE = 14.0f;
  ImFont* font = host.font(FontFamily::Proportional, SIZE);
  const bool saved = toast.saved_path.has_value();
  // A very long name is cut so that the card stays inside the panel.
  const float room = area.box.width() - 80.0f - (saved ? 120.0f : 0.0f);
  const std::string_view text = fitting_prefix(font, SIZE, toast.text, room);
  // The card is sized from the cut text's width.
  const ToastLayout layout = toast_layout(area.box, text_size(font, SIZE, text).x, saved);
  ImDrawList* painter = ImGui::GetWindowDrawList();
  painter->AddRectFilled(layout.card.min, layout.card.max,
                         toast.is_error ? ui::ERROR_CARD_FILL : ui::RAISED_FILL, 19.0f);
  painter->AddRect(layout.card.min, layout.card.max, toast.is_error ? ui::ERROR_TEXT : ui::OUTLINE,
                   19.0f, 0, 1.0f);
  const float height = text_size(font, SIZE, text).y;
  probe_shape("toast", layout.card.min, layout.card.max, text);
  // Falls back to the current ImGui font when the host gives none; the text is centred vertically
  // on text_pos.y.
  painter->AddText(font ? font : ImGui::GetFont(), SIZE,
                   ImVec2(layout.text_pos.x, layout.text_pos.y - height * 0.5f), ui::TEXT,
                   text.data(), text.data() + text.size());
  // A toast without a saved path has no button and takes no part in the Tab order.
  if (!saved) return;
  ImGui::SetCursorScreenPos(layout.button.min);
  const ImVec2 size(layout.button.width(), layout.button.height());
  // When the welcome button also shows, it is drawn first and consumes the flag.
  take_tab_focus(state);
  const bool clicked = theme_button(host, "Show in folder", 12.5f, 14.0f, size);
  give_tab_focus_back(state);
  if (clicked) show_saved_file(state, host, *toast.saved_path);
}

}  // namespace

void central_view(AppState& state, Host& host) {
  const ImVec2 pos = ImGui::GetWindowPos();
  const ImVec2 size = ImGui::GetWindowSize();
  Area area;
  // The area is the whole central window, so each state centres on the panel.
  area.box = {pos, ImVec2(pos.x + size.x, pos.y + size.y)};
  area.c = area.box.centre();

  // An error replaces the preview, progress and welcome states.
  if (state.error) {
    error_state(*state.error, area, host);
    return;  // not even a toast
  }
  // A preview comes before a running job, so a repaint keeps the last picture with a pill instead
  // of the progress screen.
  if (state.preview_texture) {
    preview_state(state, area, host);
  } else if (state.analysis_job || state.painting_job) {
    progress_state(state, area, host);
  } else {
    welcome_state(state, area, host);
  }
  if (state.toast) {
    // The button may replace the toast; draw from a copy.
    const Toast toast = *state.toast;
    toast_card(state, toast, area, host);
  }
  // The focused button has gone (the toast left, a file opened): the side panel takes the
  // keyboard back in the next frame.
  const ImGuiContext& g = *GImGui;
  // NavIdIsAlive is false when the focused item was not submitted this frame. Waiting while a
  // widget is active or a mouse button is down keeps a click from being cut short.
  if (g.NavWindow == ImGui::GetCurrentWindow() && g.NavId != 0 && !g.NavIdIsAlive &&
      g.ActiveId == 0 && !ImGui::IsAnyMouseDown())
    ImGui::FocusWindow(nullptr);
}

// Must match what central_view draws: the welcome button, or a toast's Show in folder button.
// keep_keyboard_focus and hand_tab_to_central_panel use it to decide whether Tab may land here.
bool central_has_button(const AppState& state) {
  if (state.error) return false;
  const bool welcome = !state.preview_texture && !state.analysis_job && !state.painting_job;
  return welcome || (state.toast && state.toast->saved_path);
}

void small_centred_text(ImDrawList* painter, Host& host, ImVec2 centre, std::string_view text) {
  constexpr float SIZE = 11.5f;
  ImFont* font = host.font(FontFamily::Monospace, SIZE);
  // The pill is sized from the text's width in 11.5-point monospace and centred on centre.
  const Box pill = pill_box(centre, text_size(font, SIZE, text).x);
  painter->AddRectFilled(pill.min, pill.max, ui::CARD_FILL, 11.0f);
  centred_text(painter, font, SIZE, centre, ui::MUTED, text);
}

void draw_dashed_rect(ImDrawList* painter, ImVec2 min, ImVec2 max, ImU32 colour) {
  for (const Segment& s : dashed_rect_segments({min, max}))
    painter->AddLine(s.a, s.b, colour, 1.2f);
}

void copy_preview_button(AppState& state, Host& host) {
  // Disabled until a preview image exists; copy_preview repeats the check, so it can also be
  // called on its own.
  const bool enabled = state.preview_image.has_value();
  const bool clicked = theme_button(host, "Copy preview", 12.5f, ImGui::GetStyle().FrameRounding,
                                    ImVec2(0, 0), enabled);
  shortcut_tooltip(host, COPY_PREVIEW_SHORTCUT);
  if (!clicked) return;
  copy_preview(state, host);
}

void copy_preview(AppState& state, Host& host) {
  // With nothing to copy, no toast is shown.
  if (!state.preview_image) return;
  // The picture on screen no longer matches the settings: copy the one on its way.
  if (state.painting_job || state.repaint_pending) {
    // Only the flag is set here; no toast appears until a copy actually happens.
    state.copy_when_painted = true;
    return;
  }
  // Cleared so that a deferred request is not repeated after this copy.
  state.copy_when_painted = false;
  host.copy_image_to_clipboard(*state.preview_image);
  state.toast = Toast{"Preview copied to clipboard", std::nullopt, host.now(), false};
}

}  // namespace morvale::app
