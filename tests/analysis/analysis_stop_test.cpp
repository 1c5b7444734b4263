// A stop request (made only when the program ends) ends an analysis promptly whatever it is
// reading; and the reading of files whose reported length says more than they hold.
#include "analysis/analysis.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "support/analysis_invariants.hpp"
#include "support/fixtures.hpp"

namespace morvale::analysis {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class TempDir {
 public:
  TempDir()
      : path_(fs::temp_directory_path() /
              ("morvale-stop-" + std::to_string(::getpid()) + "-" +
               std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()))) {
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

  // A file of `length` bytes that holds no data blocks: fast to make, slow to read whole.
  fs::path sparse(const std::string& name, std::uintmax_t length) const {
    const fs::path p = path_ / name;
    std::ofstream{p};
    fs::resize_file(p, length);
    return p;
  }

 private:
  fs::path path_;
};

constexpr std::uintmax_t FOUR_GIB = std::uintmax_t{4} << 30;
// Under AddressSanitizer freeing a large buffer rewrites its whole shadow, which alone can take
// a second: there the stop itself is checked, its promptness in the plain build.
#if defined(__SANITIZE_ADDRESS__)
constexpr auto STOP_BOUND = std::chrono::milliseconds(10000);
#else
constexpr auto STOP_BOUND = std::chrono::milliseconds(500);
#endif
constexpr std::string_view STAGES[] = {"collecting folder", "hashing",
                                       "measuring entropy", "reading structure",
                                       "reading strings",   "finding recurring sequences",
                                       "composing genome",  "done"};

int stage_index(std::string_view stage) {
  for (int i = 0; i < static_cast<int>(std::size(STAGES)); ++i) {
    if (STAGES[i] == stage) return i;
  }
  return -1;
}

TEST(AnalysisStop, AStopRequestedBeforeTheStartGivesTheStoppedText) {
  TempDir dir;
  const fs::path file = dir.path() / "small.bin";
  {
    const auto bytes = testing::mixed_fixture(1 << 16);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  const std::atomic<bool> stop{true};
  const platform::StopRequest request(stop);
  for (const fs::path& p : {file, dir.path()}) {
    const auto r = analyse_path(p, {}, request);
    ASSERT_FALSE(r.has_value()) << p;
    EXPECT_EQ(r.error(), ANALYSIS_STOPPED) << p;
  }
  const auto bytes = testing::mixed_fixture(1 << 16);
  const auto r = analyse_bytes("x.bin", bytes, std::nullopt, {}, request);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), ANALYSIS_STOPPED);
}

// The stop comes a while after a stage has begun, so that it finds that stage's long work under
// way; from then on the analysis must be over within half a second.
TEST(AnalysisStop, AStopDuringALongReadingEndsItWithinHalfASecond) {
  TempDir dir;
  const fs::path big = dir.sparse("big.bin", FOUR_GIB);
  const fs::path folder = dir.path() / "folder";
  fs::create_directory(folder);
  std::ofstream{folder / "app.exe"};
  fs::resize_file(folder / "app.exe", std::uintmax_t{1} << 30);
  struct Case {
    fs::path path;
    std::string_view stage;
  };
  const Case cases[] = {
      {folder, "collecting folder"},
      {big, "hashing"},
      {big, "reading strings"},
      {big, "finding recurring sequences"},
  };
  for (const Case& c : cases) {
    std::atomic<int> reached{-1};
    std::atomic<bool> stop{false};
    std::expected<Analysis, std::string> result = std::unexpected(std::string());
    std::atomic<bool> finished{false};
    std::thread reader([&] {
      result = analyse_path(
          c.path,
          [&](float, std::string_view stage) {
            reached.store(std::max(reached.load(), stage_index(stage)));
          },
          platform::StopRequest(stop));
      finished = true;
    });
    const auto give_up = std::chrono::steady_clock::now() + 120s;
    while (reached.load() < stage_index(c.stage) && !finished &&
           std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(1ms);
    }
    std::this_thread::sleep_for(200ms);
    const auto asked = std::chrono::steady_clock::now();
    stop = true;
    reader.join();
    const auto took = std::chrono::steady_clock::now() - asked;
    EXPECT_GE(reached.load(), stage_index(c.stage)) << c.stage;
    EXPECT_LE(took, STOP_BOUND)
        << c.stage << ": " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
        << " ms";
    ASSERT_FALSE(result.has_value()) << c.stage;
    EXPECT_EQ(result.error(), ANALYSIS_STOPPED) << c.stage;
  }
}

std::vector<std::uint8_t> read_whole(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// sysfs reports a page for its attribute files and holds a line: the line is the input.
TEST(AnalysePath, AKernelFileThatHoldsLessThanItsLengthIsReadAsItIs) {
  const fs::path p = "/sys/kernel/mm/transparent_hugepage/enabled";
  std::error_code ec;
  if (!fs::exists(p, ec) || fs::file_size(p, ec) == 0) GTEST_SKIP() << "no " << p;
  const std::vector<std::uint8_t> held = read_whole(p);
  ASSERT_FALSE(held.empty());
  ASSERT_LT(held.size(), fs::file_size(p));
  const auto r = analyse_path(p);
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(r->size, held.size());
  EXPECT_EQ(r->name, "enabled");
  EXPECT_EQ(r->head_bytes, held);
  EXPECT_EQ(testing::check_analysis(*r), "");
}

}  // namespace
}  // namespace morvale::analysis