/*
 * Drives the app state's background jobs (file analysis, preview painting and export) through
 * open_path, start_painting and start_export, then polls frames with frames_until until each job's
 * result lands in AppState. The tests check that every kind of job draws its id from one counter
 * starting at 1, and that a newer job cancels the one it replaces and refuses its late results.
 * They also check that errors reach state.error or an error toast, and that releasing the state
 * does not wait on a running read. A last group covers make_app's theme, logo and start path, and
 * the clear colour.
 */
#include "app/state/workers.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

#include "app/app_fixture.hpp"
#include "app/make_app.hpp"
#include "app/theme.hpp"

namespace morvale::app {
namespace {

using art::PREVIEW_LONG_SIDE;
using testing::frames_until;
using testing::TempFolder;
using testing::TestHost;

// Each test gets a fresh host, temporary folder and state whose clock starts at the host's now;
// the two fixture files are written before any test body runs.
struct WorkersTest : ::testing::Test {
  TestHost host;
  TempFolder folder;
  AppState state{host.now()};
  std::filesystem::path sample = folder.write("sample.bin", testing::mixed_fixture(16384));
  std::filesystem::path other = folder.write("other.bin", testing::text_fixture());
};

// Ids come from one counter shared by analysis, painting and export, so this fixed order yields 1,
// 2, 3.
TEST_F(WorkersTest, AnalysisThenPreviewThenExportTakeIdsOneTwoThree) {
  open_path(state, host, sample);
  ASSERT_TRUE(state.analysis_job.has_value());
  EXPECT_EQ(state.analysis_job->id, 1u);
  EXPECT_EQ(state.source_path, sample);
  // frames_until is wrapped in ASSERT_TRUE, so a condition that never becomes true fails the test
  // instead of letting it read empty state.
  ASSERT_TRUE(frames_until(host, state, [&] { return state.current_analysis != nullptr; }));
  ASSERT_TRUE(state.painting_job.has_value());  // started by the accepted analysis
  EXPECT_EQ(state.painting_job->id, 2u);
  ASSERT_TRUE(frames_until(host, state, [&] { return state.preview_texture.has_value(); }));
  const RgbaImage& preview = *state.preview_image;
  // With the default portrait aspect the height is the long side and the width is four fifths of
  // it.
  EXPECT_EQ(preview.height, PREVIEW_LONG_SIDE);  // portrait by default
  EXPECT_EQ(preview.width, PREVIEW_LONG_SIDE * 4 / 5);
  ASSERT_EQ(preview.pixels.size(), preview.width * preview.height * 4);
  // Starts at index 3 and steps by 4 to visit only the alpha byte of each RGBA pixel, which must
  // be fully opaque.
  for (std::size_t i = 3; i < preview.pixels.size(); i += 4) ASSERT_EQ(preview.pixels[i], 255);
  EXPECT_GT(host.repainter_->requests(), 0);

  // Below the default of 4096 that make_app sets.
  state.export_long_side = 2048;
  const auto target = folder.path() / "art.png";
  start_export(state, host, target);
  ASSERT_TRUE(state.export_job.has_value());
  EXPECT_EQ(state.export_job->id, 3u);
  // A finished export is reported only through the toast, so the test waits for the toast.
  ASSERT_TRUE(frames_until(host, state, [&] { return state.toast.has_value(); }));
  EXPECT_EQ(state.toast->text, "Saved art.png");
  EXPECT_EQ(state.toast->saved_path, target);
  ASSERT_TRUE(std::filesystem::exists(target));
  // More than eight bytes means the file holds more than a bare signature.
  EXPECT_GT(std::filesystem::file_size(target), 8u);
}

TEST_F(WorkersTest, OpeningASecondFileWhileTheFirstIsReadKeepsOnlyTheSecond) {
  // The missing file makes this first analysis fail, but it is replaced before any frame runs, so
  // its failure is never taken in.
  open_path(state, host, folder.path() / "missing.bin");  // would fail with an error text
  const Job first = *state.analysis_job;
  open_path(state, host, other);
  // Replacing an analysis sets the old job's shared cancel flag.
  EXPECT_TRUE(first.cancel->load());
  EXPECT_EQ(state.analysis_job->id, 2u);
  ASSERT_TRUE(frames_until(host, state, [&] { return state.current_analysis != nullptr; }));
  EXPECT_EQ(state.current_analysis->name, "other.bin");
  EXPECT_FALSE(state.error.has_value());  // the first file's failure is never shown
  // Ids 1 and 2 went to the two analyses, so the painting started by the accepted one takes 3.
  EXPECT_EQ(state.painting_job->id, 3u);
}

TEST_F(WorkersTest, AFailedReadingIsShownAsTheError) {
  open_path(state, host, folder.path() / "missing.bin");
  ASSERT_TRUE(frames_until(host, state, [&] { return state.error.has_value(); }));
  EXPECT_NE(state.error->find("cannot open file"), std::string::npos) << *state.error;
  // A failed read clears the job slot instead of leaving a finished job behind.
  EXPECT_FALSE(state.analysis_job.has_value());
  EXPECT_FALSE(state.painting_job.has_value());
}

TEST_F(WorkersTest, OpeningAPathForgetsTheShownFile) {
  open_path(state, host, sample);
  ASSERT_TRUE(frames_until(host, state, [&] { return state.preview_texture.has_value(); }));
  state.error = "stale";
  open_path(state, host, other);
  EXPECT_FALSE(state.current_analysis);
  EXPECT_FALSE(state.preview_texture.has_value());
  EXPECT_FALSE(state.preview_image.has_value());
  EXPECT_FALSE(state.error.has_value());
  EXPECT_FALSE(state.painting_job.has_value());
  // Resetting the preview also removes its texture from the host's store, which leaves it empty.
  EXPECT_TRUE(host.store->textures.size() == 0u);  // the preview texture was freed
}

TEST_F(WorkersTest, ASettingsChangeDuringAPaintingShowsOnlyTheNewestPreview) {
  open_path(state, host, sample);
  ASSERT_TRUE(frames_until(host, state, [&] { return state.current_analysis != nullptr; }));
  // The painting the analysis started is superseded before its preview was taken in.
  const Job superseded = *state.painting_job;
  state.settings.aspect = art::Aspect::Landscape;
  start_painting(state, host);
  EXPECT_TRUE(superseded.cancel->load());
  EXPECT_NE(state.painting_job->id, superseded.id);
  // Even a preview the superseded painting already sent is refused.
  state.message_tx.send(PreviewDone{RgbaImage{1, 1, {0, 0, 0, 255}}, superseded.id});
  ASSERT_TRUE(frames_until(host, state, [&] { return state.preview_texture.has_value(); }));
  EXPECT_EQ(state.preview_image->width, PREVIEW_LONG_SIDE);  // landscape
  // Landscape swaps the roles: width is the long side and the height is 9/16 of it.
  EXPECT_EQ(state.preview_image->height, PREVIEW_LONG_SIDE * 9 / 16);
}

// With no current analysis both starters return early, so no id is used and repaint_pending is
// left as it was.
TEST_F(WorkersTest, StartPaintingWithoutAnAnalysisDoesNothing) {
  state.repaint_pending = true;
  start_painting(state, host);
  EXPECT_FALSE(state.painting_job.has_value());
  EXPECT_TRUE(state.repaint_pending);
  EXPECT_EQ(state.next_job_id, 1u);
  start_export(state, host, folder.path() / "x.png");
  EXPECT_FALSE(state.export_job.has_value());
}

TEST_F(WorkersTest, ACancelledExportWritesNothing) {
  open_path(state, host, sample);
  ASSERT_TRUE(frames_until(host, state, [&] { return state.current_analysis != nullptr; }));
  // A larger size than the other export tests use, with the cancel flag set right after the start.
  state.export_long_side = 6144;
  const auto target = folder.path() / "never.png";
  start_export(state, host, target);
  state.export_job->cancel->store(true);
  ASSERT_TRUE(frames_until(host, state, [&] { return state.toast.has_value(); }));
  EXPECT_EQ(state.toast->text, "Export failed: export cancelled");
  EXPECT_TRUE(state.toast->is_error);
  // A cancelled export leaves no file at the target, not even a partial one.
  EXPECT_FALSE(std::filesystem::exists(target));
}

// The export shares the tool's writer: a FIFO at the chosen name is refused and stays a FIFO.
TEST_F(WorkersTest, AnExportOntoAFifoFailsAndLeavesIt) {
  open_path(state, host, sample);
  ASSERT_TRUE(frames_until(host, state, [&] { return state.current_analysis != nullptr; }));
  state.export_long_side = 2048;
  const auto target = folder.path() / "pipe.png";
  // Mode 0600 makes a named pipe at the export target; the test stops if the call fails.
  ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0);
  start_export(state, host, target);
  ASSERT_TRUE(frames_until(host, state, [&] { return state.toast.has_value(); }));
  EXPECT_EQ(state.toast->text,
            "Export failed: cannot write " + target.string() + ": not a regular file");
  EXPECT_TRUE(state.toast->is_error);
  // The refusal leaves the FIFO in place instead of replacing it with a regular file.
  EXPECT_TRUE(std::filesystem::is_fifo(target));
}

// A write the system refuses names the file, escaped, before the system's reason.
TEST_F(WorkersTest, AFailedWriteNamesTheFile) {
  open_path(state, host, sample);
  ASSERT_TRUE(frames_until(host, state, [&] { return state.current_analysis != nullptr; }));
  state.export_long_side = 2048;
  // The parent folder does not exist, and its name holds a newline, which the message shows
  // escaped as a backslash and n.
  const auto target = folder.path() / "no\nsuch" / "poster.png";
  start_export(state, host, target);
  ASSERT_TRUE(frames_until(host, state, [&] { return state.toast.has_value(); }));
  EXPECT_EQ(state.toast->text, "Export failed: cannot write " + folder.path().string() +
                                   "/no\\nsuch/poster.png: No such file or directory (os error 2)");
  EXPECT_TRUE(state.toast->is_error);
}

TEST_F(WorkersTest, AnOpenedPathLeavesARunningExportAlone) {
  open_path(state, host, sample);
  ASSERT_TRUE(frames_until(host, state, [&] { return state.current_analysis != nullptr; }));
  state.export_long_side = 2048;
  start_export(state, host, folder.path() / "kept.png");
  // Opening a new path cancels analysis and painting only; the export started before it still
  // finishes and is reported.
  open_path(state, host, other);
  ASSERT_TRUE(frames_until(host, state, [&] { return state.toast.has_value(); }));
  EXPECT_EQ(state.toast->text, "Saved kept.png");
}

// Creates an empty file, then extends it to the given length with resize_file, so large inputs are
// made without the test writing their bytes.
std::filesystem::path sparse_file(const TempFolder& folder, const char* name,
                                  std::uintmax_t length) {
  const auto p = folder.path() / name;
  // The temporary stream creates or truncates the file and closes it at the end of this statement,
  // before the resize.
  std::ofstream{p};
  std::filesystem::resize_file(p, length);
  return p;
}

// Superseded, an analysis still runs to its end (only its result is dropped).
TEST_F(WorkersTest, ASupersededAnalysisRunsToItsEnd) {
  // 256 << 20 bytes is 256 MiB, large enough to still be reading when the second open replaces it.
  const auto large = sparse_file(folder, "large.bin", std::uintmax_t{256} << 20);
  open_path(state, host, large);
  const Job first = *state.analysis_job;
  open_path(state, host, other);
  ASSERT_TRUE(
      frames_until(host, state, [&] { return read_progress(*first.progress).stage == "done"; }));
  EXPECT_EQ(read_progress(*first.progress).fraction, 1.0f);
  EXPECT_EQ(state.current_analysis->name, "other.bin");
}

// Closing the window releases the state; an analysis reading a large file must not hold that
// up: the release is over within half a second, whatever the reading is doing.
TEST(AppStateRelease, EndsPromptlyWhileAnAnalysisReadsALargeFile) {
  using namespace std::chrono_literals;
  TestHost host;
  TempFolder folder;
  // 4 << 30 bytes is 4 GiB.
  const auto big = sparse_file(folder, "big.bin", std::uintmax_t{4} << 30);
  auto state = std::make_unique<AppState>(host.now());
  open_path(*state, host, big);
  const auto progress = state->analysis_job->progress;
  // Waits until the reading has visibly begun, then sleeps a second and checks it has not
  // finished, so the release below happens mid-read.
  ASSERT_TRUE(frames_until(host, *state, [&] { return read_progress(*progress).fraction > 0.0f; }));
  std::this_thread::sleep_for(1s);
  ASSERT_NE(read_progress(*progress).stage, "done") << "the reading ended before the release";
  const auto asked = std::chrono::steady_clock::now();
  // Destroying the state is timed from just before reset to just after it returns.
  state.reset();
  const auto took = std::chrono::steady_clock::now() - asked;
  EXPECT_LE(took, 500ms) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                         << " ms";
}

TEST(MakeApp, ThemesUploadsTheLogoAndOpensTheStartPathBeforeTheFirstFrame) {
  TestHost host;
  // The start path does not exist, yet an analysis job is still started for it, so opening happens
  // regardless of whether the file is there.
  auto state = make_app(host, std::filesystem::path("/nonexistent/start.exe"));
  ASSERT_TRUE(state->logo_texture.has_value());
  EXPECT_EQ(state->logo_texture->width(), 192u);
  EXPECT_EQ(host.store->textures.at(state->logo_texture->id()).first, "logo");
  // The stored texture pixels must equal a freshly built 192-pixel logo image.
  EXPECT_EQ(host.store->textures.at(state->logo_texture->id()).second, logo_image(192));
  ASSERT_TRUE(state->analysis_job.has_value());
  EXPECT_EQ(state->analysis_job->id, 1u);
  EXPECT_EQ(state->settings, art::ArtSettings{});
  EXPECT_EQ(state->settings.aspect, art::Aspect::Portrait);
  EXPECT_TRUE(state->settings.frame);
  EXPECT_EQ(state->export_long_side, 4096u);
  EXPECT_FALSE(state->repaint_pending);
  EXPECT_EQ(state->last_change, host.now());
  const ImGuiStyle& style = ImGui::GetStyle();
  EXPECT_EQ(style.FrameRounding, 7.0f);
  EXPECT_EQ(style.WindowRounding, 10.0f);
  EXPECT_EQ(style.PopupRounding, 8.0f);
  EXPECT_EQ(style.FramePadding.x, 12.0f);
  // One frame is run first because ImGui takes the frame height from the font active during a
  // frame.
  host.frame(*state);
  EXPECT_EQ(ImGui::GetFrameHeight(), 26.0f);  // the body text of 14 and the minimum height
  EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(style.Colors[ImGuiCol_Text]),
            IM_COL32(234, 231, 224, 255));
  EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(style.Colors[ImGuiCol_Button]),
            IM_COL32(27, 28, 40, 255));
  EXPECT_EQ(ImGui::ColorConvertFloat4ToU32(style.Colors[ImGuiCol_ButtonHovered]),
            IM_COL32(38, 40, 56, 255));
}

TEST(MakeApp, WithoutAStartPathNothingIsRead) {
  TestHost host;
  auto state = make_app(host, std::nullopt);
  EXPECT_FALSE(state->analysis_job.has_value());
  // No start path means no job was created, so the counter still stands at 1.
  EXPECT_EQ(state->next_job_id, 1u);
}

TEST(ClearColour, IsNearBlackAt180Of255) {
  const auto c = clear_colour();
  // 0.03137255 is 8/255 for each colour channel, and the alpha 0.70588237 is 180/255.
  EXPECT_FLOAT_EQ(c[0], 0.03137255f);
  EXPECT_FLOAT_EQ(c[1], 0.03137255f);
  EXPECT_FLOAT_EQ(c[2], 0.03137255f);
  EXPECT_FLOAT_EQ(c[3], 0.70588237f);
}

}  // namespace
}  // namespace morvale::app
