// The facts card of the opened file: its names, kind, byte map and the grid "facts".
#include <algorithm>
#include <vector>

#include "analysis/analysis.hpp"
#include "analysis/record.hpp"
#include "app/colours.hpp"
#include "app/panels/controls_text.hpp"
#include "app/panels/facts_text.hpp"
#include "app/panels/geometry.hpp"
#include "app/panels/panels.hpp"
#include "app/panels/probe.hpp"
#include "panels/widgets.hpp"
#include "art/palette.hpp"
#include "platform/unicode.hpp"

namespace morvale::app {

namespace {

constexpr ImU32 ENTROPY_LINE = IM_COL32(255, 189, 110, 217);
constexpr float MAP_HEIGHT = 46.0f;
constexpr float GRID_COLUMN_GAP = 12.0f;
constexpr float GRID_ROW_GAP = 1.0f;

// Draws a strip 46 high: the entropy line above a baseline 30 below the top, and the region bar
// from 34 to 44 below the top. The Dummy reserves the space and is probed before anything is
// drawn.
void byte_map(const analysis::Analysis& analysis, const art::Palette& palette) {
  const float w = ImGui::GetContentRegionAvail().x;
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(w, MAP_HEIGHT));
  probe_last_item("byte_map");
  // The negated test also catches a NaN width. Nothing is drawn, but the space is still reserved.
  if (!(w > 0.0f)) return;
  ImDrawList* painter = ImGui::GetWindowDrawList();

  std::vector<MapPoint> line = entropy_line(analysis, origin.x, origin.y, w);
  // Removing interior points from flat runs shortens the polyline without changing its shape.
  drop_flat_interior_points(line);
  std::vector<ImVec2> points;
  points.reserve(line.size());
  for (const MapPoint& p : line) points.emplace_back(p.x, p.y);
  painter->AddPolyline(points.data(), static_cast<int>(points.size()), ENTROPY_LINE, 0, 1.0f);

  const float top = origin.y + 34.0f;
  const float bottom = origin.y + 44.0f;
  painter->AddRectFilled(ImVec2(origin.x, top), ImVec2(origin.x + w, bottom), ui::RAISED_FILL,
                         3.0f);
  // Marks are painted over the rounded background in region order, so a later region covers an
  // earlier one where they overlap.
  for (const RegionMark& mark : region_marks(analysis, palette, origin.x, w)) {
    painter->AddRectFilled(ImVec2(mark.left, top), ImVec2(mark.right, bottom),
                           colour_u32(mark.colour));
  }
}

// Lays out one key/value row: the key in muted proportional text, the value in monospace at a
// column shared by all rows.
void fact_row(Host& host, float key_width, const FactRow& row) {
  const ImVec2 start = ImGui::GetCursorScreenPos();
  label(host, FontFamily::Proportional, 11.0f, ui::MUTED, row.key);
  const float key_bottom = ImGui::GetItemRectMax().y;
  ImGui::SameLine();
  // Setting the cursor after SameLine places the value at the fixed column, whatever the width of
  // this row's key.
  ImGui::SetCursorScreenPos(ImVec2(start.x + key_width + GRID_COLUMN_GAP, start.y));
  label(host, FontFamily::Monospace, 11.0f, ui::TEXT, row.value);
  // The next row starts below the taller of the two cells.
  const float bottom = std::max(key_bottom, ImGui::GetItemRectMax().y);
  ImGui::SetCursorScreenPos(ImVec2(start.x, bottom + GRID_ROW_GAP));
}

}  // namespace

void facts_grid(const analysis::Analysis& analysis, Host& host) {
  const std::vector<FactRow> rows = fact_rows(analysis);
  // The key column is as wide as the widest key, measured in the same 11-point proportional font
  // the rows use, so all values line up.
  float key_width = 0.0f;
  {
    FontScope font(host, FontFamily::Proportional, 11.0f);
    for (const FactRow& row : rows)
      key_width = std::max(key_width, ImGui::CalcTextSize(row.key.c_str()).x);
  }
  // Scopes any ids made inside the rows under "facts".
  ImGui::PushID("facts");
  for (const FactRow& row : rows) fact_row(host, key_width, row);
  ImGui::PopID();
  ImGui::Dummy(ImVec2(0.0f, 0.0f));  // closes the grid's extent for the layout
}

void facts_section(const analysis::Analysis& analysis, art::PaletteChoice palette_choice,
                   std::uint32_t variation, Host& host) {
  ImGui::Dummy(ImVec2(ImGui::GetContentRegionAvail().x, 0.0f));  // the card spans the panel
  // Pulls the cursor back by one item spacing, so the zero-height spanning dummy adds no gap above
  // the title.
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() - ImGui::GetStyle().ItemSpacing.y);
  label(host, FontFamily::Proportional, 17.0f, ui::TEXT,
        shown_name(analysis::display_name(analysis)));
  label(host, FontFamily::Monospace, 11.0f, ui::MUTED, shown_name(analysis.name));
  add_space(4.0f);
  label(host, FontFamily::Proportional, 12.5f, ui::ACCENT,
        platform::unicode::sanitise_utf8(kind_line(analysis)));
  add_space(6.0f);
  // Region colours come from a palette built from the given choice and variation.
  const art::Palette palette = art::build_palette(analysis, palette_choice, variation);
  byte_map(analysis, palette);
  add_space(8.0f);
  // Vertical item spacing is zero inside the grid, so rows are spaced only by GRID_ROW_GAP.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0.0f));
  facts_grid(analysis, host);
  ImGui::PopStyleVar();
}

}  // namespace morvale::app
