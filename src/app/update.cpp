/*
 * Runs one UI frame in a fixed order: handle finished worker messages, start a debounced repaint,
 * open a dropped file, apply shortcuts, expire the toast, draw the two panels and the drop
 * overlay, then request the timed repaints needed while work or a toast is pending. Each worker
 * result is matched to its job slot by id, so results from superseded jobs are ignored. The frame
 * is driven by the host's repaints, so the last two steps keep progress and timers moving without
 * input.
 */
#include "app/update.hpp"

#include <cfloat>
#include <utility>

#include "app/colours.hpp"
#include "app/panels/panels.hpp"
#include "app/shortcuts.hpp"
#include "app/state/workers.hpp"
#include "platform/message_text.hpp"

namespace morvale::app {

namespace {

constexpr float OVERLAY_INSET = 28.0f;
constexpr float OVERLAY_TEXT_SIZE = 28.0f;
constexpr const char* OVERLAY_TEXT = "Release to read its bytes";

// The message is accepted only while its job is the current one of its kind; accepting it
// empties the slot.
bool accept(std::optional<Job>& slot, std::uint64_t job_id) {
  // A stale id means a newer job of that kind has replaced this one, so its result is discarded.
  if (!slot || slot->id != job_id) return false;
  slot.reset();
  return true;
}

// Escaped: a name with a line break or a terminal sequence still shows as one plain line.
std::string final_component_text(const std::filesystem::path& path) {
  return platform::escape_for_message(path.filename().native());
}

void take_message(AppState& state, Host& host, WorkerMessage& message) {
  if (auto* done = std::get_if<AnalysisDone>(&message)) {
    if (!accept(state.analysis_job, done->job_id)) return;
    if (done->result) {
      state.current_analysis = std::move(*done->result);
      // A successful analysis starts its first preview painting right away, without waiting for
      // the debounce.
      start_painting(state, host);
    } else {
      state.error = std::move(done->result.error());
    }
  } else if (auto* preview = std::get_if<PreviewDone>(&message)) {
    if (!accept(state.painting_job, preview->job_id)) return;
    if (!preview->result) {
      // The last preview, if any, stays; a later change of the settings tries again.
      state.toast = Toast{.text = "Preview failed: " + preview->result.error(),
                          .saved_path = std::nullopt,
                          .shown_at = host.now(),
                          .is_error = true};
      return;
    }
    RgbaImage& image = *preview->result;
    // An existing preview texture is refilled in place instead of a second one being uploaded.
    if (state.preview_texture) {
      state.preview_texture->replace(image);
    } else {
      state.preview_texture = host.upload_texture("preview", image, TextureFilter::Linear);
    }
    state.shown_preview.reset();
    state.preview_image = std::move(image);
    // A copy requested before the preview existed is carried out now that the picture is ready.
    if (state.copy_when_painted) copy_preview(state, host);
  } else if (auto* exported = std::get_if<ExportDone>(&message)) {
    if (!accept(state.export_job, exported->job_id)) return;
    if (exported->result) {
      // The folder of the saved file is remembered for later exports.
      state.last_export_folder = exported->result->parent_path();
      state.toast = Toast{.text = "Saved " + final_component_text(*exported->result),
                          .saved_path = std::move(*exported->result),
                          .shown_at = host.now(),
                          .is_error = false};
    } else {
      state.toast = Toast{.text = "Export failed: " + exported->result.error(),
                          .saved_path = std::nullopt,
                          .shown_at = host.now(),
                          .is_error = true};
    }
  }
}

// Every queued message is handled in one frame, not just the first.
void drain_messages(AppState& state, Host& host) {
  while (auto message = state.message_rx.try_receive()) take_message(state, host, *message);
}

Clock::duration elapsed_since(Instant now, Instant then) {
  // Clamps to zero when then lies after now, so an out-of-order pair of times cannot give a
  // negative duration.
  return now < then ? Clock::duration::zero() : now - then;
}

void settings_debounce(AppState& state, Host& host) {
  if (!state.repaint_pending || !state.current_analysis) return;
  // A settings change repaints only once SETTINGS_DEBOUNCE has passed since the last change.
  // start_painting then clears repaint_pending.
  if (elapsed_since(host.now(), state.last_change) > SETTINGS_DEBOUNCE) start_painting(state, host);
}

void open_dropped(AppState& state, Host& host) {
  auto paths = dropped_file_paths(host.frame_files().dropped);
  // Only the first dropped file with a non-empty path is opened; the others are ignored.
  if (!paths.empty()) open_path(state, host, std::move(paths.front()));
}

constexpr ImGuiWindowFlags PANEL_FLAGS =
    ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
    ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
    ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollbar |
    ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoFocusOnAppearing;

// A fixed ImGui window standing in for a panel: square, borderless, in its own fill.
template <typename Contents>
void fixed_panel(const char* id, ImVec2 pos, ImVec2 size, ImU32 fill, ImVec2 padding,
                 Contents&& contents) {
  ImGui::SetNextWindowPos(pos);
  ImGui::SetNextWindowSize(size);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, fill);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, padding);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  const bool open = ImGui::Begin(id, nullptr, PANEL_FLAGS);
  // The pushed values are only needed while Begin sets up the window, so they are popped at once
  // and the contents draw with the normal style.
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor();
  // End is called whether or not Begin returned true, as ImGui requires.
  if (open) contents();
  ImGui::End();
}

void lay_out_panels(AppState& state, Host& host) {
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  fixed_panel("controls", ImVec2(0, 0), ImVec2(SIDE_PANEL_WIDTH, display.y), ui::PANEL_FILL,
              ImVec2(22, 20), [&] { controls_scroll_area(state, host); });
  // The central panel gets the width left beside the side panel, or zero when the display is
  // narrower than the side panel.
  const float central_width = display.x > SIDE_PANEL_WIDTH ? display.x - SIDE_PANEL_WIDTH : 0;
  fixed_panel(CENTRAL_PANEL_ID, ImVec2(SIDE_PANEL_WIDTH, 0), ImVec2(central_width, display.y),
              ui::CENTRAL_FILL, ImVec2(0, 0), [&] { central_view(state, host); });
}

void drop_overlay(Host& host) {
  if (!host.frame_files().hovering) return;
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  const ImVec2 min(0, 0);
  const ImVec2 max = display;
  // The foreground list draws over both panels, so the overlay hides them entirely.
  ImDrawList* painter = ImGui::GetForegroundDrawList();
  painter->PushClipRect(min, max);
  // Opaque: the message sits where the welcome view's headline is, and a veil that let the
  // panels show through drew one text over the other.
  painter->AddRectFilled(min, max, IM_COL32(8, 8, 13, 255));
  draw_dashed_rect(painter, ImVec2(min.x + OVERLAY_INSET, min.y + OVERLAY_INSET),
                   ImVec2(max.x - OVERLAY_INSET, max.y - OVERLAY_INSET), ui::ACCENT);
  ImFont* font = host.font(FontFamily::Proportional, OVERLAY_TEXT_SIZE);
  // The text is centred from its measured size: a 300 x 30 label on a 1000 x 600 display starts at
  // (350, 285).
  const ImVec2 extent = font->CalcTextSizeA(OVERLAY_TEXT_SIZE, FLT_MAX, 0.0f, OVERLAY_TEXT);
  const ImVec2 centre((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f);
  painter->AddText(font, OVERLAY_TEXT_SIZE,
                   ImVec2(centre.x - extent.x * 0.5f, centre.y - extent.y * 0.5f), ui::TEXT,
                   OVERLAY_TEXT);
  painter->PopClipRect();
}

void schedule_busy_repaint(const AppState& state, Host& host) {
  // While a job runs or a repaint is pending, the next frame is scheduled so that progress and the
  // debounce advance without any input.
  if (state.analysis_job || state.painting_job || state.export_job || state.repaint_pending)
    host.request_repaint_after(BUSY_REPAINT_DELAY);
}

// Before the panels are laid out, so that the frame that finds the toast expired is already
// drawn without it: dropped after the layout, it would stay on screen until some later frame,
// and nothing asks for one.
void retire_toast(AppState& state, Host& host) {
  if (state.toast && elapsed_since(host.now(), state.toast->shown_at) > TOAST_LIFETIME)
    state.toast.reset();
}

void schedule_toast_repaint(const AppState& state, Host& host) {
  // Keeps frames coming while a toast shows, so that retire_toast can see it expire.
  if (state.toast) host.request_repaint_after(TOAST_REPAINT_DELAY);
}

}  // namespace

std::vector<std::filesystem::path> dropped_file_paths(std::span<const DroppedFile> dropped) {
  std::vector<std::filesystem::path> paths;
  for (const DroppedFile& entry : dropped)
    if (!entry.path.empty()) paths.push_back(entry.path);
  return paths;
}

void update(AppState& state, Host& host) {
  // Messages are handled first, so their results appear in this same frame. The repaint requests
  // come last, so they reflect the state after this frame's changes.
  drain_messages(state, host);
  settings_debounce(state, host);
  open_dropped(state, host);
  apply_shortcuts(state, host);
  retire_toast(state, host);
  lay_out_panels(state, host);
  drop_overlay(host);
  schedule_busy_repaint(state, host);
  schedule_toast_repaint(state, host);
}

}  // namespace morvale::app
