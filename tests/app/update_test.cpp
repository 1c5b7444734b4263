/*
 * Exercises the app's per-frame update through a TestHost: a test sends worker results on
 * state.message_tx, each tagged with a job id, runs host.frame(state), then checks AppState and
 * what the host recorded (store textures, clipboard, dialogs, delayed repaints). Jobs come from
 * new_job, which hands out ids in creation order from state.next_job_id, and a result counts only
 * when its id matches the job in its own slot. Time moves only through host.advance, so debounce
 * and toast deadlines are tested exactly at their edges. A few tests call update themselves
 * between ImGui::NewFrame and ImGui::Render to inspect the foreground draw list or the window
 * layout.
 */
#include "app/update.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <imgui_internal.h>

#include "analysis/analysis.hpp"
#include "app/app_fixture.hpp"
#include "app/make_app.hpp"
#include "app/panels/panels.hpp"
#include "app/panels/probe.hpp"
#include "app/state/workers.hpp"

namespace morvale::app {
namespace {

using namespace std::chrono_literals;
using testing::TestHost;

// Analyses 8192 bytes of the mixed fixture. It uses EXPECT_TRUE because gtest's fatal assertions
// need a void function. The result is moved into a shared pointer to const, the form the state
// keeps as current_analysis.
SharedAnalysis sample_analysis() {
  const auto bytes = testing::mixed_fixture(8192);
  auto analysis = analysis::analyse_bytes("sample.bin", bytes, std::nullopt);
  EXPECT_TRUE(analysis.has_value());
  return std::make_shared<const analysis::Analysis>(std::move(*analysis));
}

// Every byte, alpha included, is set to value, so image_of(2, 2, 1) is 16 bytes of 1. Tests
// compare such images to tell which preview landed.
RgbaImage image_of(std::uint64_t w, std::uint64_t h, std::uint8_t value) {
  return RgbaImage{w, h, std::vector<std::uint8_t>(w * h * 4, value)};
}

// The state starts on the host's fake clock, so last_change and a toast's shown_at are measured
// against the same time that host.advance moves.
struct UpdateTest : ::testing::Test {
  TestHost host;
  AppState state{host.now()};
};

TEST_F(UpdateTest, AnIdleFrameAsksForNoFurtherFrame) {
  host.frame(state);
  EXPECT_TRUE(host.delayed_repaints.empty());
}

TEST_F(UpdateTest, MessagesOfSupersededOrMissingJobsAreDiscarded) {
  // With ids 1 and 2 taken, id 7 matches no job. Id 1 reaches the painting slot's message type but
  // belongs to the analysis job. Id 2 arrives as ExportDone while export_job is empty. All three
  // are discarded and both jobs survive.
  state.analysis_job = new_job(state);  // id 1
  state.painting_job = new_job(state);  // id 2
  state.message_tx.send(AnalysisDone{std::unexpected(std::string("old failure")), 7});
  state.message_tx.send(PreviewDone{image_of(2, 2, 9), 1});  // an analysis id, not the painting's
  state.message_tx.send(ExportDone{std::filesystem::path("/tmp/x.png"), 2});  // no export job
  host.frame(state);
  EXPECT_FALSE(state.error.has_value());
  EXPECT_FALSE(state.preview_texture.has_value());
  EXPECT_FALSE(state.toast.has_value());
  ASSERT_TRUE(state.analysis_job.has_value());
  ASSERT_TRUE(state.painting_job.has_value());
  EXPECT_EQ(state.analysis_job->id, 1u);
  EXPECT_EQ(state.painting_job->id, 2u);
}

TEST_F(UpdateTest, AnAcceptedFailureEmptiesItsSlotAndShowsItsText) {
  state.analysis_job = new_job(state);
  // Id 1 matches the analysis job, so the failure is accepted: the slot empties, the text becomes
  // state.error, and no analysis is set.
  state.message_tx.send(AnalysisDone{std::unexpected(std::string("the file is empty")), 1});
  host.frame(state);
  EXPECT_FALSE(state.analysis_job.has_value());
  EXPECT_EQ(state.error, "the file is empty");
  EXPECT_FALSE(state.current_analysis);
}

TEST_F(UpdateTest, TheFirstPreviewMakesTheTextureLaterOnesReplaceItInPlace) {
  state.painting_job = new_job(state);
  state.message_tx.send(PreviewDone{image_of(4, 5, 1), state.painting_job->id});
  host.frame(state);
  ASSERT_TRUE(state.preview_texture.has_value());
  // The id is kept so the second preview can be shown to reuse this store entry while its size
  // changes to 6 by 3.
  const auto id = state.preview_texture->id();
  EXPECT_EQ(host.store->textures.at(id).first, "preview");
  EXPECT_EQ(state.preview_image, image_of(4, 5, 1));

  state.painting_job = new_job(state);
  state.message_tx.send(PreviewDone{image_of(6, 3, 2), state.painting_job->id});
  host.frame(state);
  EXPECT_EQ(state.preview_texture->id(), id);
  EXPECT_EQ(state.preview_texture->width(), 6u);
  EXPECT_EQ(host.store->textures.at(id).second, image_of(6, 3, 2));
  // The central view makes textures of its own (the shadow); the preview's is made once.
  EXPECT_EQ(std::count(host.store->created.begin(), host.store->created.end(), "preview"), 1);
  // The texture is replaced exactly once, by the second preview, and never destroyed and
  // recreated.
  EXPECT_EQ(std::count(host.store->replaced.begin(), host.store->replaced.end(), id), 1);
  EXPECT_EQ(state.preview_image, image_of(6, 3, 2));
}

// A preview that could not be painted (no memory for it) ends its job and says why in an error
// toast; the preview shown before stays.
TEST_F(UpdateTest, AFailedPreviewShowsItsMessageAndKeepsTheLastPreview) {
  // A first preview is established so the failure that follows can be seen to leave the image and
  // texture alone.
  state.painting_job = new_job(state);
  state.message_tx.send(PreviewDone{image_of(4, 5, 1), state.painting_job->id});
  host.frame(state);
  state.painting_job = new_job(state);
  const std::string message = "not enough memory to paint 1200 x 1500 pixels (it needs 34.3 MB)";
  state.message_tx.send(PreviewDone{std::unexpected(message), state.painting_job->id});
  host.frame(state);
  EXPECT_FALSE(state.painting_job.has_value());
  ASSERT_TRUE(state.toast.has_value());
  EXPECT_EQ(state.toast->text, "Preview failed: " + message);
  EXPECT_TRUE(state.toast->is_error);
  EXPECT_EQ(state.preview_image, image_of(4, 5, 1));
  EXPECT_TRUE(state.preview_texture.has_value());
}

TEST_F(UpdateTest, ANewPreviewDropsTheCopyShownOfTheLastOne) {
  state.painting_job = new_job(state);
  state.message_tx.send(PreviewDone{image_of(4, 5, 1), state.painting_job->id});
  host.frame(state);
  // shown_preview is a separate texture from preview_texture. Accepting a new preview resets it
  // and destroys its store entry.
  state.shown_preview =
      host.upload_texture("preview shown", image_of(2, 2, 1), TextureFilter::Nearest);
  const auto stale = state.shown_preview->id();
  state.painting_job = new_job(state);
  state.message_tx.send(PreviewDone{image_of(6, 3, 2), state.painting_job->id});
  host.frame(state);
  EXPECT_FALSE(state.shown_preview.has_value());
  EXPECT_EQ(host.store->textures.count(stale), 0u);  // freed in the store
}

// "Copy preview" right after a settings change copies the picture of the new settings, once it
// lands, and only then says so; with nothing under way it copies what is shown at once.
TEST_F(UpdateTest, CopyPreviewWaitsForThePreviewOfTheSettingsShown) {
  const struct {
    const char* name;
    bool pending, painting;
  } cases[] = {
      {"nothing under way", false, false},
      {"a change waiting for the debounce", true, false},
      {"a painting running", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppState s{host.now()};
    s.current_analysis = sample_analysis();
    s.preview_image = image_of(2, 2, 1);
    s.repaint_pending = c.pending;
    s.last_change = host.now();
    if (c.painting) s.painting_job = new_job(s);
    host.clipboard.reset();
    copy_preview(s, host);
    // The copy happens immediately only when no debounced change is pending and no painting runs.
    // Otherwise it waits for the next accepted preview.
    const bool at_once = !c.pending && !c.painting;
    EXPECT_EQ(host.clipboard.has_value(), at_once);
    EXPECT_EQ(s.toast.has_value(), at_once);
    if (at_once) {
      EXPECT_EQ(host.clipboard, image_of(2, 2, 1));
      continue;
    }
    // 100 ms passes the 90 ms debounce, so the pending case starts its painting on this frame, and
    // the painting case keeps the job it already had.
    host.advance(100ms);
    host.frame(s);  // the debounce starts the painting when it was pending
    ASSERT_TRUE(s.painting_job.has_value());
    EXPECT_FALSE(host.clipboard.has_value());
    EXPECT_FALSE(s.toast.has_value());
    // The copy fires when this job's preview is accepted, and it copies the new 3 by 3 image, not
    // the 2 by 2 one shown when Copy was pressed.
    s.message_tx.send(PreviewDone{image_of(3, 3, 7), s.painting_job->id});
    host.frame(s);
    EXPECT_EQ(host.clipboard, image_of(3, 3, 7));
    ASSERT_TRUE(s.toast.has_value());
    EXPECT_EQ(s.toast->text, "Preview copied to clipboard");
  }
}

TEST_F(UpdateTest, ACopyWaitingForAPreviewIsForgottenWhenAnotherFileOpens) {
  state.current_analysis = sample_analysis();
  state.preview_image = image_of(2, 2, 1);
  state.painting_job = new_job(state);
  copy_preview(state, host);
  // Opening a path, even a missing one, starts an analysis job. Resetting it and starting a
  // painting job by hand lets a preview arrive for the new file. The copy requested before opening
  // must not fire.
  open_path(state, host, "/nonexistent/other-file");
  state.analysis_job.reset();
  state.painting_job = new_job(state);
  state.message_tx.send(PreviewDone{image_of(3, 3, 7), state.painting_job->id});
  host.frame(state);
  EXPECT_FALSE(host.clipboard.has_value());
  EXPECT_FALSE(state.toast.has_value());
}

TEST_F(UpdateTest, ExportResultsBecomeToasts) {
  struct Case {
    std::expected<std::filesystem::path, std::string> result;
    std::string text;
    bool is_error;
  };
  // Only the file name goes into the toast. The root path has an empty file name, so the text is
  // "Saved " with nothing after it. Control characters and a byte that is not valid UTF-8 appear
  // as printable escapes.
  const Case cases[] = {
      {std::filesystem::path("/home/u/art/poster.png"), "Saved poster.png", false},
      {std::filesystem::path("/"), "Saved ", false},
      {std::filesystem::path("/tmp/two\nlines\x1b[2J.png"), "Saved two\\nlines\\x1b[2J.png", false},
      {std::filesystem::path("/tmp/caf\xE9.png"), "Saved caf\\xe9.png", false},
      {std::unexpected(std::string("export cancelled")), "Export failed: export cancelled", true},
  };
  for (const Case& c : cases) {
    state.export_job = new_job(state);
    state.message_tx.send(ExportDone{c.result, state.export_job->id});
    // Moving the clock one second per case shows that shown_at is the current frame's time and not
    // left over from the previous case's toast.
    host.advance(1s);
    host.frame(state);
    EXPECT_FALSE(state.export_job.has_value());
    ASSERT_TRUE(state.toast.has_value());
    EXPECT_EQ(state.toast->text, c.text);
    EXPECT_EQ(state.toast->is_error, c.is_error);
    EXPECT_EQ(state.toast->saved_path.has_value(), !c.is_error);
    EXPECT_EQ(state.toast->shown_at, host.now());
  }
}

TEST_F(UpdateTest, TheSettingsDebounceStartsOnlyAfterMoreThan90ms) {
  state.current_analysis = sample_analysis();
  state.repaint_pending = true;
  state.last_change = host.now();
  // At exactly 90 ms nothing starts, but a frame is requested within 60 ms. One nanosecond later
  // the painting starts, so the test is "more than 90 ms".
  host.advance(90ms);
  host.frame(state);
  EXPECT_FALSE(state.painting_job.has_value());
  EXPECT_TRUE(state.repaint_pending);
  EXPECT_TRUE(host.asked_for_frame_within(60ms));
  host.advance(1ns);
  host.frame(state);
  EXPECT_TRUE(state.painting_job.has_value());
  EXPECT_FALSE(state.repaint_pending);
}

TEST_F(UpdateTest, TwoChanges50msApartStartOnePaintingAfterTheSecond) {
  state.current_analysis = sample_analysis();
  state.repaint_pending = true;
  state.last_change = host.now();
  host.advance(50ms);
  host.frame(state);
  // Trace: the change comes at 0, a frame runs at 50, and the second change is at 50. At 110 only
  // 60 ms have passed since the last change, so nothing starts. At 170, 120 ms have passed and one
  // job starts, so next_job_id is 2.
  state.last_change = host.now();  // the second change
  host.advance(60ms);
  host.frame(state);
  EXPECT_FALSE(state.painting_job.has_value());  // 110 ms after the first, 60 after the second
  host.advance(60ms);
  host.frame(state);
  ASSERT_TRUE(state.painting_job.has_value());
  EXPECT_EQ(state.next_job_id, 2u);
}

TEST_F(UpdateTest, AChangeWithoutAFileKeepsFramesComing) {
  // With no analysis loaded, the pending change can't paint. It stays pending, and frames keep
  // being requested at least every 60 ms.
  state.repaint_pending = true;
  host.advance(10s);
  host.frame(state);
  EXPECT_TRUE(state.repaint_pending);
  EXPECT_FALSE(state.painting_job.has_value());
  EXPECT_TRUE(host.asked_for_frame_within(60ms));
}

TEST_F(UpdateTest, AToastLivesExactlyNineSeconds) {
  WidgetProbe probe;
  // Installing the probe as io.UserData lets the panels record the widgets they draw, so the toast
  // card can be looked up.
  ImGui::GetIO().UserData = &probe;
  state.toast = Toast{"Preview copied to clipboard", std::nullopt, host.now(), false};
  host.advance(9s);
  host.frame(state);
  ASSERT_TRUE(state.toast.has_value());
  EXPECT_NE(probe.find("toast"), nullptr);
  EXPECT_TRUE(host.asked_for_frame_within(250ms));
  // The first frame after the nine seconds is drawn without the card: no later frame comes to
  // take it off the screen.
  probe.widgets.clear();
  // At 9 s plus 1 ns the toast is dropped before drawing, and no further repaint is queued.
  host.advance(1ns);
  host.frame(state);
  EXPECT_FALSE(state.toast.has_value());
  EXPECT_EQ(probe.find("toast"), nullptr);
  EXPECT_TRUE(host.delayed_repaints.empty());
  // Cleared so the ImGui IO doesn't keep pointing at the local probe after the test returns.
  ImGui::GetIO().UserData = nullptr;
}

TEST_F(UpdateTest, AToastFromTheFutureIsKept) {
  // A shown_at after now gives a negative age, which must not count as expired.
  state.toast = Toast{"x", std::nullopt, host.now() + 1h, false};
  host.frame(state);
  EXPECT_TRUE(state.toast.has_value());
}

TEST(DroppedFilePaths, SkipsEmptyPathsAndKeepsTheOrder) {
  // Empty paths are skipped, the rest keep their order, and an empty list gives an empty result.
  const std::vector<DroppedFile> dropped = {{""}, {"/a/one"}, {""}, {"/b/two"}};
  const auto paths = dropped_file_paths(dropped);
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[0], "/a/one");
  EXPECT_EQ(paths[1], "/b/two");
  EXPECT_TRUE(dropped_file_paths({}).empty());
}

TEST_F(UpdateTest, OnlyTheFirstUsableDroppedPathIsOpened) {
  // The first non-empty path is opened even though it doesn't exist. next_job_id of 2 shows that
  // only one analysis job was made, so the second path was ignored.
  host.files.dropped = {{""}, {"/nonexistent/first"}, {"/nonexistent/second"}};
  host.frame(state);
  EXPECT_EQ(state.source_path, std::filesystem::path("/nonexistent/first"));
  ASSERT_TRUE(state.analysis_job.has_value());
  EXPECT_EQ(state.next_job_id, 2u);
}

TEST_F(UpdateTest, HoveringFilesDrawsTheOverlayOnTheForegroundLayer) {
  host.files.hovering = true;
  // update runs without host.frame so that this frame's foreground list can be read right after
  // Render.
  ImGui::NewFrame();
  update(state, host);
  ImGui::Render();
  const ImDrawList* overlay = ImGui::GetForegroundDrawList();
  // Once hovering stops, nothing is drawn on the foreground layer.
  EXPECT_GT(overlay->VtxBuffer.Size, 100);  // the fill, about 600 dashes and the text
  host.files.hovering = false;
  ImGui::NewFrame();
  update(state, host);
  ImGui::Render();
  EXPECT_EQ(ImGui::GetForegroundDrawList()->VtxBuffer.Size, 0);
}

// The overlay hides what lies under it: its message is drawn where the welcome view's headline
// is, and a see-through fill left both texts on top of each other.
TEST_F(UpdateTest, TheDropOverlayHidesThePanelsUnderIt) {
  host.files.hovering = true;
  ImGui::NewFrame();
  update(state, host);
  ImGui::Render();
  const ImDrawList* overlay = ImGui::GetForegroundDrawList();
  ASSERT_GE(overlay->VtxBuffer.Size, 4);
  // The first four vertices are the fill rectangle, drawn fully opaque. Their largest corner
  // equals the display size, so the fill covers the whole window.
  const ImDrawVert& corner = overlay->VtxBuffer[0];  // the fill is drawn first
  EXPECT_EQ(corner.col, IM_COL32(8, 8, 13, 255));
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  float max_x = 0, max_y = 0;
  for (int i = 0; i < 4; ++i) {
    max_x = std::max(max_x, overlay->VtxBuffer[i].pos.x);
    max_y = std::max(max_y, overlay->VtxBuffer[i].pos.y);
  }
  EXPECT_EQ(max_x, display.x);
  EXPECT_EQ(max_y, display.y);
  host.files.hovering = false;
  ImGui::NewFrame();
  update(state, host);
  ImGui::Render();
}

TEST_F(UpdateTest, TheSidePanelIsExactly352Wide) {
  host.frame(state);
  ImGuiWindow* controls = ImGui::FindWindowByName("controls");
  ImGuiWindow* central = ImGui::FindWindowByName("central");
  ASSERT_NE(controls, nullptr);
  ASSERT_NE(central, nullptr);
  // The side panel sits at x 0 and is 352 wide. The central panel starts where it ends and takes
  // the rest, 1008 by 880.
  EXPECT_EQ(controls->Size.x, 352.0f);
  EXPECT_EQ(controls->Pos.x, 0.0f);
  EXPECT_EQ(central->Pos.x, 352.0f);
  EXPECT_EQ(central->Size.x, 1360.0f - 352.0f);
  EXPECT_EQ(central->Size.y, 880.0f);
}

}  // namespace
}  // namespace morvale::app
