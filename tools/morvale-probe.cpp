// morvale-probe PATH: analyses a file or folder and prints the whole record as one JSON object.
// With no PATH it analyses its own executable. On failure it prints {"error": TEXT} and exits 1.
#include <cstdio>
#include <filesystem>
#include <string>

#include "analysis/analysis.hpp"
#include "analysis/record_json.hpp"

namespace {

std::filesystem::path own_executable(const char* argv0) {
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path(argv0) : self;
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path path =
      argc > 1 ? std::filesystem::path(argv[1]) : own_executable(argv[0]);
  const auto result = morvale::analysis::analyse_path(path);
  if (!result) {
    std::puts(morvale::analysis::error_json(result.error()).c_str());
    return 1;
  }
  const std::string text = morvale::analysis::analysis_json(*result);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  return 0;
}
