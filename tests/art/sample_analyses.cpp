/*
 * Builds and caches the analyses of the shared sample inputs for the art tests. sample_analysis
 * looks a key up in a function-local static map. On a miss it calls make_sample, which sends the
 * key to analysed_bytes for in-memory fixtures, or to analysed_folder for the one input read from
 * disk. A failed analysis or an unknown key is reported through ADD_FAILURE, and a
 * default-constructed Analysis is returned and cached like any other result. Later calls with that
 * key then get the same empty record without a second failure.
 */
#include "art/sample_analyses.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "analysis/analysis.hpp"
#include "support/fixtures.hpp"

namespace morvale::testing {

namespace {

// The analyser's result is unwrapped. On failure the calling test is marked failed but keeps
// running with an empty Analysis.
analysis::Analysis analysed_bytes(std::string_view name, const std::vector<std::uint8_t>& bytes) {
  auto result = analysis::analyse_bytes(name, bytes, std::nullopt);
  if (!result) {
    ADD_FAILURE() << "sample " << name << " does not analyse: " << result.error();
    return {};
  }
  return std::move(*result);
}

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  // Binary mode writes the fixture bytes unchanged, with no newline translation.
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// A folder of three members under a fixed name, so that its identity is the same on every run.
analysis::Analysis analysed_folder() {
  // The process id keeps concurrent test programs out of each other's directory, while the folder
  // inside keeps its fixed name.
  const auto base =
      std::filesystem::temp_directory_path() / ("morvale-samples-" + std::to_string(::getpid()));
  const auto folder = base / "sample-folder";
  std::filesystem::create_directories(folder / "lib");
  write_file(folder / "tool.exe", pe_fixture(true));
  write_file(folder / "install.sh", text_fixture());
  write_file(folder / "lib" / "blob.bin", mixed_fixture(12000));
  auto result = analysis::analyse_path(folder);
  std::error_code ec;
  // The whole base is removed before the result is checked, whether or not analysis succeeded. The
  // error_code overload keeps a failed removal from throwing.
  std::filesystem::remove_all(base, ec);
  if (!result) {
    ADD_FAILURE() << "sample folder does not analyse: " << result.error();
    return {};
  }
  return std::move(*result);
}

analysis::Analysis make_sample(std::string_view key) {
  if (key == "pe") return analysed_bytes("tool.exe", pe_fixture(true));
  if (key == "elf") return analysed_bytes("prog", elf_fixture(true, false));
  if (key == "zip") {
    return analysed_bytes("game.apk",
                          zip_fixture({"AndroidManifest.xml", "classes.dex", "res/icon.png"}));
  }
  if (key == "text") return analysed_bytes("install.sh", text_fixture());
  if (key == "blob") return analysed_bytes("blob.bin", mixed_fixture(40000));
  if (key == "folder") return analysed_folder();
  ADD_FAILURE() << "no sample input called " << key;
  return {};
}

}  // namespace

const analysis::Analysis& sample_analysis(std::string_view key) {
  static std::map<std::string, analysis::Analysis, std::less<>> cache;
  auto it = cache.find(key);
  // The key is copied into an owned string only on a miss, because std::less<> lets find take the
  // string_view directly. References handed out earlier stay valid, because inserting into a
  // std::map never moves existing nodes.
  if (it == cache.end()) it = cache.emplace(std::string(key), make_sample(key)).first;
  return it->second;
}

}  // namespace morvale::testing
