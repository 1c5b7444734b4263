/*
 * Tests the side panel of controls through PanelTest. Covered: the drop zone's size and hover
 * colours; the file, folder and save dialogs, with their filters and start folders; chips,
 * palette, export size and variation stepper, which mark a repaint only when a setting changes;
 * the export button, which needs an analysis and no running export; cancel; copying the preview;
 * very long or invalid names. Results are read from probed widget rectangles, from the host's
 * recorded dialogs, and from vertex colours in ImGui's last draw data.
 */
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <string>

#include "app/colours.hpp"
#include "app/panels/export_naming.hpp"
#include "app/panels/panel_fixture.hpp"
#include "app/panels/panels.hpp"

namespace morvale::app {
namespace {

using namespace std::chrono_literals;
using testing::PanelTest;

TEST_F(PanelTest, TheDropZoneShrinksOnceAFileIsOpened) {
  frame();
  ASSERT_NE(probe.find("drop_zone"), nullptr);
  const ProbedWidget empty = *probe.find("drop_zone");
  // 118 pixels tall with nothing open; 74 while reading and once a file is read.
  EXPECT_FLOAT_EQ(empty.max.y - empty.min.y, 118.0f);
  state.analysis_job = new_job(state);  // reading
  frame();
  EXPECT_FLOAT_EQ(probe.find("drop_zone")->max.y - probe.find("drop_zone")->min.y, 74.0f);
  state.analysis_job.reset();
  open_sample();  // read
  frame();
  const ProbedWidget opened = *probe.find("drop_zone");
  EXPECT_FLOAT_EQ(opened.max.y - opened.min.y, 74.0f);
  // Both span the panel's available width (the palette box's), which the scroll bar narrows
  // once the opened file's sections outgrow the panel.
  const ProbedWidget* palette = probe.find("palette");
  ASSERT_NE(palette, nullptr);
  EXPECT_FLOAT_EQ(opened.max.x - opened.min.x, palette->max.x - palette->min.x);
  // With nothing open and no scroll bar, the full width is 308.
  EXPECT_FLOAT_EQ(empty.max.x - empty.min.x, 308.0f);
}

// A click aimed at a setting while the file is read lands on it after the reading ends: the
// facts card takes the place the reading state kept for it, with or without a version row.
TEST_F(PanelTest, TheSettingsStayWhereTheyAreWhenTheReadingEnds) {
  // Draws two frames and returns the top of the "Portrait 4:5" chip, or 0 when it is missing; the
  // EXPECT_NE then fails.
  const auto settings_top = [this] {
    frame();
    frame();
    const ProbedWidget* chip = probe.find("Portrait 4:5");
    EXPECT_NE(chip, nullptr);
    return chip ? chip->min.y : 0.0f;
  };
  state.analysis_job = new_job(state);
  state.source_path = "/opt/tools/sample.bin";
  const float reading = settings_top();
  state.analysis_job.reset();
  open_sample();
  ASSERT_FALSE(state.current_analysis->version.has_value());
  const float read = settings_top();
  // A copy with a version set, so the fixture's sample analysis itself stays without one.
  auto with_version = std::make_shared<analysis::Analysis>(*state.current_analysis);
  with_version->version = "10.2.19041";
  state.current_analysis = with_version;
  const float read_with_version = settings_top();
  EXPECT_FLOAT_EQ(read, reading);
  EXPECT_FLOAT_EQ(read_with_version, reading);
}

// How many vertices of the last frame inside the box carry the colour (AA fringes included).
int vertices_in(const ProbedWidget& box, ImU32 colour) {
  int count = 0;
  const ImDrawData* data = ImGui::GetDrawData();
  for (int l = 0; l < data->CmdListsCount; ++l) {
    for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
      // One pixel of slack around the box catches the antialiased fringe vertices just outside it.
      const bool inside = v.pos.x >= box.min.x - 1 && v.pos.x <= box.max.x + 1 &&
                          v.pos.y >= box.min.y - 1 && v.pos.y <= box.max.y + 1;
      // OR-ing the alpha mask forces full alpha, so faded fringe vertices match an opaque colour
      // constant.
      if (inside && (v.col | IM_COL32_A_MASK) == colour) ++count;
    }
  }
  return count;
}

// At rest the zone uses the card fill and outline; hovered, the raised fill and accent take their
// place entirely.
TEST_F(PanelTest, HoveringTheDropZoneRaisesItsFillAndLightsItsDashes) {
  frame();
  const ProbedWidget zone = *probe.find("drop_zone");
  EXPECT_GT(vertices_in(zone, ui::CARD_FILL), 0);
  EXPECT_EQ(vertices_in(zone, ui::RAISED_FILL), 0);
  EXPECT_GT(vertices_in(zone, ui::OUTLINE), 0);
  EXPECT_EQ(vertices_in(zone, ui::ACCENT), 0);
  hover("drop_zone");
  EXPECT_EQ(vertices_in(zone, ui::CARD_FILL), 0);
  EXPECT_GT(vertices_in(zone, ui::RAISED_FILL), 0);
  EXPECT_EQ(vertices_in(zone, ui::OUTLINE), 0);
  EXPECT_GT(vertices_in(zone, ui::ACCENT), 0);
}

TEST_F(PanelTest, TheDropZoneOpensTheApplicationDialogBesideTheLastFile) {
  // No dialog answer is queued, so the dialog returns nothing, as if cancelled.
  ASSERT_TRUE(click("drop_zone"));
  ASSERT_EQ(host.dialogs.size(), 1u);
  const FileDialog& first = host.dialogs[0];
  EXPECT_EQ(first.kind, DialogKind::OpenFile);
  EXPECT_EQ(first.title, "Choose an application");
  ASSERT_EQ(first.filters.size(), 2u);
  EXPECT_EQ(first.filters[0].name, "Applications & packages");
  EXPECT_EQ(first.filters[0].extensions.size(), 28u);
  EXPECT_EQ(first.filters[0].extensions.front(), "exe");
  EXPECT_EQ(first.filters[1].name, "All files");
  EXPECT_EQ(first.filters[1].extensions, std::vector<std::string>{"*"});
  EXPECT_EQ(first.start_folder, std::nullopt);   // nothing opened yet
  EXPECT_FALSE(state.analysis_job.has_value());  // cancelled: nothing changes

  state.source_path = "/opt/tools/app.exe";
  ASSERT_TRUE(click("Choose file\u2026"));
  ASSERT_EQ(host.dialogs.size(), 2u);
  // Once a file has been opened, the dialog starts in that file's folder.
  EXPECT_EQ(host.dialogs[1].start_folder, std::filesystem::path("/opt/tools"));
}

TEST_F(PanelTest, AChosenFileIsOpened) {
  // The path does not exist. The test accepts either a started reading job or an error set at
  // once.
  host.dialog_answers.push_back(std::filesystem::path("/nonexistent/morvale/app.exe"));
  ASSERT_TRUE(click("Choose file\u2026"));
  EXPECT_EQ(state.source_path, std::filesystem::path("/nonexistent/morvale/app.exe"));
  EXPECT_TRUE(state.analysis_job.has_value() || state.error.has_value());
}

TEST_F(PanelTest, TheFolderDialogHasNoFiltersAndNoStartFolder) {
  state.source_path = "/opt/tools/app.exe";
  ASSERT_TRUE(click("Choose folder\u2026"));
  ASSERT_EQ(host.dialogs.size(), 1u);
  EXPECT_EQ(host.dialogs[0].kind, DialogKind::PickFolder);
  EXPECT_EQ(host.dialogs[0].title, "Choose an application folder");
  EXPECT_TRUE(host.dialogs[0].filters.empty());
  // No start folder even though a source path is set, unlike the file dialog.
  EXPECT_EQ(host.dialogs[0].start_folder, std::nullopt);
  EXPECT_FALSE(state.analysis_job.has_value());
}

TEST_F(PanelTest, ClickingTheSelectedChipMarksNothing) {
  const art::ArtSettings before = state.settings;
  ASSERT_TRUE(click("Auto"));          // style Auto is selected at start
  ASSERT_TRUE(click("Portrait 4:5"));  // so is the portrait aspect
  EXPECT_EQ(state.settings, before);
  EXPECT_FALSE(state.repaint_pending);
}

TEST_F(PanelTest, ASettingsChangeMarksARepaintAtTheMomentOfTheChange) {
  // Advancing 5 s makes last_change differ from the starting clock.
  host.advance(5s);
  ASSERT_TRUE(click("Orbit"));
  EXPECT_EQ(state.settings.style, art::Style::Orbit);
  EXPECT_TRUE(state.repaint_pending);
  EXPECT_EQ(state.last_change, host.now());

  // Cleared between clicks so each click's repaint is checked on its own.
  state.repaint_pending = false;
  ASSERT_TRUE(click("Landscape 16:9"));
  EXPECT_EQ(state.settings.aspect, art::Aspect::Landscape);
  EXPECT_TRUE(state.repaint_pending);

  state.repaint_pending = false;
  ASSERT_TRUE(click("Gallery mat with caption"));
  // The frame setting starts on, so this click turns it off.
  EXPECT_FALSE(state.settings.frame);
  EXPECT_TRUE(state.repaint_pending);
}

TEST_F(PanelTest, PickingAPaletteMarksARepaintButPickingTheCurrentOneDoesNot) {
  ASSERT_TRUE(click("palette"));
  ASSERT_TRUE(click("Auto (from data)"));
  // Auto is already the palette, so picking it again marks nothing.
  EXPECT_EQ(state.settings.palette, art::PaletteChoice::Auto);
  EXPECT_FALSE(state.repaint_pending);
  ASSERT_TRUE(click("palette"));
  ASSERT_TRUE(click("Nocturne"));
  EXPECT_EQ(state.settings.palette, art::PaletteChoice::Nocturne);
  EXPECT_TRUE(state.repaint_pending);
}

TEST_F(PanelTest, TheExportSizeNeverMarksARepaint) {
  ASSERT_TRUE(click("export_size"));
  ASSERT_TRUE(click("6144 px (print)"));
  EXPECT_EQ(state.export_long_side, 6144u);
  ASSERT_TRUE(click("export_size"));
  ASSERT_TRUE(click("2048 px"));
  EXPECT_EQ(state.export_long_side, 2048u);
  EXPECT_FALSE(state.repaint_pending);
}

TEST_F(PanelTest, TheVariationStepperStopsAtItsLimits) {
  // Variation starts at 0; minus stays at 0 and marks nothing.
  ASSERT_TRUE(click("  \u2212  "));
  EXPECT_EQ(state.settings.variation, 0u);
  EXPECT_FALSE(state.repaint_pending);
  ASSERT_TRUE(click("  +  "));
  EXPECT_EQ(state.settings.variation, 1u);
  EXPECT_TRUE(state.repaint_pending);

  // The largest 32-bit value: plus must neither wrap to 0 nor mark a repaint.
  state.settings.variation = 4294967295u;
  state.repaint_pending = false;
  ASSERT_TRUE(click("  +  "));
  EXPECT_EQ(state.settings.variation, 4294967295u);
  EXPECT_FALSE(state.repaint_pending);
  ASSERT_TRUE(click("  \u2212  "));
  EXPECT_EQ(state.settings.variation, 4294967294u);
}

TEST_F(PanelTest, TheExportButtonNeedsAnAnalysisAndNoRunningExport) {
  frame();
  ASSERT_NE(probe.find("Export PNG\u2026"), nullptr);
  EXPECT_FALSE(probe.find("Export PNG\u2026")->enabled);
  // A click on the disabled button opens no dialog.
  ASSERT_TRUE(click("Export PNG\u2026"));
  EXPECT_TRUE(host.dialogs.empty());  // disabled: no dialog

  open_sample();
  frame();
  EXPECT_TRUE(probe.find("Export PNG\u2026")->enabled);
  EXPECT_TRUE(export_enabled(state));

  state.export_job = new_job(state);
  frame();
  EXPECT_FALSE(probe.find("Export PNG\u2026")->enabled);
  EXPECT_FALSE(export_enabled(state));
  ASSERT_TRUE(click("Export PNG\u2026"));
  EXPECT_TRUE(host.dialogs.empty());
}

TEST_F(PanelTest, ARunningExportShowsTheButtonMutedOnTheRaisedFill) {
  open_sample();
  frame();
  // With a file open, the button lies below the visible part of the panel, so it is scrolled to
  // first.
  ASSERT_NE(scrolled_into_view("Export PNG\u2026"), nullptr);  // below the fold with a file open
  const ProbedWidget enabled = *probe.find("Export PNG\u2026");
  EXPECT_GT(vertices_in(enabled, ui::ACCENT), 0);
  EXPECT_GT(vertices_in(enabled, ui::DARK_INK), 0);
  EXPECT_EQ(vertices_in(enabled, ui::MUTED), 0);
  state.export_job = new_job(state);
  frame();
  const ProbedWidget disabled = *probe.find("Export PNG\u2026");
  EXPECT_EQ(vertices_in(disabled, ui::ACCENT), 0);
  EXPECT_GT(vertices_in(disabled, ui::RAISED_FILL), 0);
  EXPECT_GT(vertices_in(disabled, ui::MUTED), 0);
  EXPECT_EQ(vertices_in(disabled, ui::DARK_INK), 0);
}

TEST_F(PanelTest, ACancelledSaveDialogChangesNothing) {
  open_sample();
  // Unchanged afterwards, which shows the cancelled dialog created no job.
  const std::uint64_t next_id = state.next_job_id;
  ASSERT_TRUE(click("Export PNG\u2026"));
  ASSERT_EQ(host.dialogs.size(), 1u);
  const FileDialog& dialog = host.dialogs[0];
  EXPECT_EQ(dialog.kind, DialogKind::SaveFile);
  EXPECT_EQ(dialog.title, "Export artwork");
  ASSERT_EQ(dialog.filters.size(), 1u);
  EXPECT_EQ(dialog.filters[0].name, "PNG image");
  EXPECT_EQ(dialog.filters[0].extensions, std::vector<std::string>{"png"});
  EXPECT_EQ(dialog.proposed_name,
            export_file_name(*state.current_analysis, state.settings) + ".png");
  EXPECT_EQ(dialog.proposed_name->rfind("sample-morvale-", 0), 0u) << *dialog.proposed_name;
  // The sample's source folder, which is writable here.
  EXPECT_EQ(dialog.start_folder, std::filesystem::path("/opt/tools"));
  EXPECT_FALSE(state.export_job.has_value());
  EXPECT_EQ(state.next_job_id, next_id);
  EXPECT_FALSE(state.toast.has_value());
}

// The save dialog starts beside the source only where a file can be made there; else in the
// folder of this run's last successful export, the Pictures folder, or home.
TEST_F(PanelTest, TheSaveDialogStartsInTheFirstWritableFolder) {
  using std::filesystem::path;
  const struct Case {
    const char* title;
    std::vector<path> unwritable;
    std::optional<path> last_export, pictures, home;
    std::optional<path> start;
  } cases[] = {
      {"source writable",
       {},
       path("/srv/out"),
       path("/home/u/Pictures"),
       path("/home/u"),
       path("/opt/tools")},
      {"last export",
       {path("/opt/tools")},
       path("/srv/out"),
       path("/home/u/Pictures"),
       path("/home/u"),
       path("/srv/out")},
      {"pictures",
       {path("/opt/tools")},
       std::nullopt,
       path("/home/u/Pictures"),
       path("/home/u"),
       path("/home/u/Pictures")},
      {"last export gone read-only",
       {path("/opt/tools"), path("/srv/out")},
       path("/srv/out"),
       path("/home/u/Pictures"),
       path("/home/u"),
       path("/home/u/Pictures")},
      {"home",
       {path("/opt/tools"), path("/home/u/Pictures")},
       std::nullopt,
       path("/home/u/Pictures"),
       path("/home/u"),
       path("/home/u")},
      {"no pictures folder",
       {path("/opt/tools")},
       std::nullopt,
       std::nullopt,
       path("/home/u"),
       path("/home/u")},
      {"nothing writable",
       {path("/opt/tools"), path("/home/u")},
       std::nullopt,
       std::nullopt,
       path("/home/u"),
       path("/home/u")},
  };
  open_sample();
  // Each case resets every input the choice depends on and clears the recorded dialogs. With
  // nothing writable, the start folder is still home.
  for (const Case& c : cases) {
    host.unwritable_folders = {c.unwritable.begin(), c.unwritable.end()};
    host.pictures_folder = c.pictures;
    host.home_folder = c.home;
    state.last_export_folder = c.last_export;
    host.dialogs.clear();
    ASSERT_TRUE(click("Export PNG\u2026")) << c.title;
    ASSERT_EQ(host.dialogs.size(), 1u) << c.title;
    EXPECT_EQ(host.dialogs[0].start_folder, c.start) << c.title;
  }
}

TEST_F(PanelTest, ASuccessfulExportIsWhereTheNextSaveDialogStarts) {
  open_sample();
  host.unwritable_folders = {"/opt/tools"};
  host.home_folder = "/home/u";
  state.export_job = new_job(state);
  // The message carries the running export's id. The frame receives the failure and does not
  // remember a folder.
  state.message_tx.send(
      ExportDone{std::unexpected(std::string("export cancelled")), state.export_job->id});
  frame();
  EXPECT_EQ(state.last_export_folder, std::nullopt);  // a failure is not remembered
  state.export_job = new_job(state);
  state.message_tx.send(
      ExportDone{std::filesystem::path("/srv/art/poster.png"), state.export_job->id});
  frame();
  ASSERT_TRUE(click("Export PNG\u2026"));
  ASSERT_EQ(host.dialogs.size(), 1u);
  // The parent folder of the successful export, chosen ahead of home since /opt/tools cannot be
  // written to.
  EXPECT_EQ(host.dialogs[0].start_folder, std::filesystem::path("/srv/art"));
}

TEST_F(PanelTest, WhileAnExportRunsCancelSetsItsFlagAndNothingElse) {
  open_sample();
  state.export_job = new_job(state);
  const std::uint64_t id = state.export_job->id;
  ASSERT_TRUE(click("cancel"));
  ASSERT_TRUE(state.export_job.has_value());
  EXPECT_EQ(state.export_job->id, id);
  EXPECT_TRUE(state.export_job->cancel->load());
  // The cancel button is still there after the flag is set.
  ASSERT_TRUE(click("cancel"));  // still shown after cancelling
}

TEST_F(PanelTest, CopyPreviewNeedsAPreviewAndSaysSoInAToast) {
  // With no preview image, copying does nothing and shows no toast.
  ASSERT_TRUE(click("Copy preview"));
  EXPECT_FALSE(host.clipboard.has_value());
  EXPECT_FALSE(state.toast.has_value());

  state.preview_image = RgbaImage{2, 1, {1, 2, 3, 255, 4, 5, 6, 255}};
  state.toast = Toast{"Saved old.png", std::filesystem::path("/tmp/old.png"), host.now(), false};
  // Advancing 3 s makes the copy toast's shown_at differ from the saved toast it replaces.
  host.advance(3s);
  ASSERT_TRUE(click("Copy preview"));
  ASSERT_TRUE(host.clipboard.has_value());
  EXPECT_EQ(*host.clipboard, *state.preview_image);
  ASSERT_TRUE(state.toast.has_value());
  EXPECT_EQ(state.toast->text, "Preview copied to clipboard");
  EXPECT_FALSE(state.toast->saved_path.has_value());
  EXPECT_FALSE(state.toast->is_error);
  EXPECT_EQ(state.toast->shown_at, host.now());
}

// The side panel's scroll area, to see how wide its contents grew.
ImGuiWindow* controls_scroll_window() {
  for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
    // Matched by substring because ImGui names a child window after its parent as well as its own
    // id.
    if (std::string_view(window->Name).find("controls_scroll") != std::string_view::npos) {
      return window;
    }
  }
  return nullptr;
}

TEST_F(PanelTest, AVeryLongFileNameIsCutWithoutWideningThePanel) {
  auto analysis = std::make_shared<analysis::Analysis>(*testing::panel_sample_analysis());
  analysis->name = std::string(30000, 'W') + ".exe";
  analysis->kind_label = std::string(500, 'K');
  state.current_analysis = analysis;
  state.source_path = std::filesystem::path("/tmp") / analysis->name;
  // A window's content size is measured on the frame before, and the scroll bar that a tall
  // panel brings narrows the next frame's layout: let both settle.
  for (int i = 0; i < 3; ++i) frame();
  const ImGuiWindow* window = controls_scroll_window();
  ASSERT_NE(window, nullptr);
  // Half a pixel of tolerance. Contents no wider than the inner area mean the long name did not
  // widen the panel.
  EXPECT_LE(window->ContentSize.x, window->InnerRect.GetWidth() + 0.5f);
  const ProbedWidget zone = *probe.find("drop_zone");
  const ProbedWidget button = *probe.find("Export PNG\u2026");
  // The export button still spans the same width as the drop zone.
  EXPECT_FLOAT_EQ(button.max.x - button.min.x, zone.max.x - zone.min.x);
}

TEST_F(PanelTest, AnInvalidUtf8NameDoesNotUpsetTheFrame) {
  auto analysis = std::make_shared<analysis::Analysis>(*testing::panel_sample_analysis());
  analysis->name = std::string("bad\xff\xfe\xc0name.exe");
  analysis->product = std::string(
      "\xed\xa0\x80"
      "product");  // an encoded lone surrogate
  state.current_analysis = analysis;
  frame();
  frame();
  // It is enough that both frames finish and the export button is still laid out.
  EXPECT_NE(probe.find("Export PNG\u2026"), nullptr);
}

TEST_F(PanelTest, TheFactsCardKeepsItsInnerMarginOnBothSides) {
  open_sample();
  frame();
  const ProbedWidget* zone = probe.find("drop_zone");
  const ProbedWidget* map = probe.find("byte_map");
  ASSERT_NE(zone, nullptr);
  ASSERT_NE(map, nullptr);
  EXPECT_FLOAT_EQ(map->min.x, zone->min.x + 14.0f);
  EXPECT_FLOAT_EQ(map->max.x, zone->max.x - 14.0f);
  // The byte map sits 14 pixels inside the drop zone's width on both sides and is 46 pixels tall.
  EXPECT_FLOAT_EQ(map->max.y - map->min.y, 46.0f);
}

TEST_F(PanelTest, WhileReadingTheFileNameOrTheWholePathIsShown) {
  struct Case {
    std::optional<std::filesystem::path> source;
    std::string text;
  };
  // Only the file name is shown. "/" has no file name, so the whole path is shown. An invalid byte
  // shows as U+FFFD. No source path gives just "Reading ".
  const Case cases[] = {
      {std::filesystem::path("/opt/tools/app.exe"), "Reading app.exe"},
      {std::filesystem::path("/"), "Reading /"},
      {std::filesystem::path(std::string("/opt/bad\xff.so")), "Reading bad\ufffd.so"},
      {std::nullopt, "Reading "},
  };
  state.analysis_job = new_job(state);
  for (const Case& c : cases) {
    state.source_path = c.source;
    frame();
    ASSERT_NE(probe.find("reading"), nullptr);
    EXPECT_EQ(probe.find("reading")->text, c.text);
  }
  EXPECT_EQ(probe.find("byte_map"), nullptr);  // no facts card while reading
}

}  // namespace
}  // namespace morvale::app
