#pragma once
// The byte analysis: one file or folder becomes one read-only Analysis record.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/text.hpp"
#include "analysis/types.hpp"
#include "platform/stop_request.hpp"

namespace morvale::analysis {

// Called with a fraction in 0..1 and the name of the stage about to run.
using AnalysisProgress = std::function<void(float, std::string_view)>;

// What a collected folder adds to its concatenated bytes.
struct FolderLayout {
  std::span<const RegionSpan> files;  // one span per member
  std::optional<std::pair<std::uint64_t, std::uint64_t>>
      main_exe;  // [start, end) of the main program
};

// The text an analysis gives up with when a stop is requested; only the program's end asks for
// one (a superseded analysis runs to its end), so it is never shown.
inline constexpr std::string_view ANALYSIS_STOPPED = "the analysis was stopped";

std::expected<Analysis, std::string> analyse_path(const std::filesystem::path& path,
                                                  const AnalysisProgress& progress = {},
                                                  const platform::StopRequest& stop = {});
std::expected<Analysis, std::string> analyse_bytes(std::string_view name,
                                                   std::span<const std::uint8_t> bytes,
                                                   std::optional<FolderLayout> folder,
                                                   const AnalysisProgress& progress = {},
                                                   const platform::StopRequest& stop = {});
}  // namespace morvale::analysis