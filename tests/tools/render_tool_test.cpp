// morvale-render run as a process: a correct PNG on success; on a bad option, an unreadable
// input or an unwritable output one line on standard error, exit status 1 and no file; however
// it ends, no part of a PNG is left behind.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/address_space.hpp"
#include "support/fixtures.hpp"
#include "support/png_decode.hpp"

namespace morvale {
namespace {

namespace fs = std::filesystem;

struct ToolRun {
  int status = -1;
  std::string err;
};

std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::vector<std::uint8_t> read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_all(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

class RenderTool : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("morvale-render-test-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    input_ = dir_ / "tool.exe";
    write_all(input_, testing::pe_fixture(true));
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, ec);
    fs::remove_all(dir_, ec);
  }

  // Runs the tool with ARGS, in the folder CWD when one is given (for relative paths), under
  // `limits`: shell ulimit commands ("ulimit -v 600000; ").
  ToolRun run(const std::vector<std::string>& args, const fs::path& cwd = {},
              const std::string& limits = "") const {
    std::string cmd = cwd.empty() ? "" : "cd " + quoted(cwd.string()) + " && ";
    cmd += limits + "exec " + quoted(MORVALE_RENDER);
    for (const auto& a : args) cmd += " " + quoted(a);
    const fs::path err = dir_ / "stderr.txt";
    cmd += " 2>" + quoted(err.string()) + " >/dev/null";
    const int raw = std::system(cmd.c_str());
    ToolRun r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    const auto bytes = read_all(err);
    r.err.assign(bytes.begin(), bytes.end());
    fs::remove(err);
    return r;
  }

  // Every file in the folder but the input: no temporary may be left behind.
  std::vector<std::string> outputs() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) {
      if (e.path() != input_) names.push_back(e.path().filename().string());
    }
    return names;
  }

  fs::path dir_, input_;
};

int lines(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

TEST_F(RenderTool, WritesA300DpiPngWithItsTexts) {
  const fs::path out = dir_ / "art.png";
  const ToolRun r =
      run({input_.string(), "--style", "strata", "--palette", "terra", "--aspect", "landscape",
           "--frame", "off", "--variation", "42", "--long-side", "160", "-o", out.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(outputs(), std::vector<std::string>{"art.png"});
  const testing::DecodedPng png = testing::decode_png(read_all(out));
  ASSERT_TRUE(png.ok) << png.error;
  EXPECT_EQ(png.width, 160u);
  EXPECT_EQ(png.height, 90u);
  EXPECT_EQ(png.ppm_x, 11811u);
  ASSERT_EQ(png.texts.size(), 5u);
  EXPECT_EQ(png.texts[0].second, "tool \u2014 morvale strata");
  EXPECT_EQ(png.texts[2].second, "tool.exe");
  EXPECT_EQ(png.texts[4].second,
            "style=strata palette=terra aspect=landscape frame=false variation=42");
  struct stat st {};
  ASSERT_EQ(::stat(out.c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IRGRP, 0u) << "the PNG keeps the private mode of its temporary";
}

TEST_F(RenderTool, DefaultsAreTheApplicationsAndTimingsArePrinted) {
  const fs::path out = dir_ / "default.png";
  const ToolRun r = run({input_.string(), "--long-side", "100", "--timings", "-o", out.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("analysis"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("writing"), std::string::npos) << r.err;
  const testing::DecodedPng png = testing::decode_png(read_all(out));
  ASSERT_TRUE(png.ok);
  EXPECT_EQ(png.width, 80u);  // portrait
  EXPECT_EQ(png.height, 100u);
  EXPECT_NE(png.texts[4].second.find(" palette=auto aspect=portrait frame=true variation=0"),
            std::string::npos);
}

TEST_F(RenderTool, BadOptionsFailWithOneLineAndNoFile) {
  const std::string out = (dir_ / "x.png").string();
  const std::string in = input_.string();
  const std::vector<std::vector<std::string>> cases = {
      {in, "--style", "cubist", "-o", out},
      {in, "--palette", "Paper", "-o", out},
      {in, "--aspect", "wide", "-o", out},
      {in, "--frame", "yes", "-o", out},
      {in, "--variation", "4294967296", "-o", out},
      {in, "--variation", "-1", "-o", out},
      {in, "--long-side", "15", "-o", out},
      {in, "--long-side", "0", "-o", out},
      {in, "--long-side", "12x", "-o", out},
      {in, "--long-side", "99999999", "-o", out},
      {in, "--colour", "red", "-o", out},
      {in, "-o", out, "--style"},
      {in},
      {"-o", out},
      {in, in, "-o", out},
  };
  for (const auto& args : cases) {
    const ToolRun r = run(args);
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    EXPECT_EQ(r.status, 1) << joined;
    EXPECT_EQ(lines(r.err), 1) << joined << ": " << r.err;
    EXPECT_EQ(r.err.rfind("morvale-render: ", 0), 0u) << r.err;
    EXPECT_TRUE(outputs().empty()) << joined;
  }
}

// After "--" every argument is the path, so that a file whose name starts with a dash can be
// painted; before it such a name is an option.
TEST_F(RenderTool, DoubleDashEndsTheOptions) {
  for (const std::string name : {"-ls", "--help", "--"}) {
    fs::copy_file(input_, dir_ / name);
  }
  struct Row {
    std::vector<std::string> args;
    std::string source;  // the painted file's name, empty when the run must fail
    std::string message;
  };
  const Row rows[] = {
      {{"--long-side", "64", "-o", "art.png", "--", "-ls"}, "-ls", ""},
      {{"--long-side", "64", "-o", "art.png", "--", "--help"}, "--help", ""},
      {{"--long-side", "64", "-o", "art.png", "--", "--"}, "--", ""},
      {{"--", "-ls", "-o", "art.png"}, "", "more than one input path ('-o')"},
      {{"-o", "art.png", "--"}, "", "no input path given"},
      {{"-ls", "-o", "art.png"}, "", "unknown option '-ls'"},
  };
  for (const Row& row : rows) {
    std::string joined;
    for (const auto& a : row.args) joined += a + " ";
    const ToolRun r = run(row.args, dir_);
    if (row.source.empty()) {
      EXPECT_EQ(r.status, 1) << joined;
      EXPECT_EQ(lines(r.err), 1) << joined << ": " << r.err;
      EXPECT_NE(r.err.find(row.message), std::string::npos) << joined << ": " << r.err;
      EXPECT_FALSE(fs::exists(dir_ / "art.png")) << joined;
      continue;
    }
    ASSERT_EQ(r.status, 0) << joined << ": " << r.err;
    const testing::DecodedPng png = testing::decode_png(read_all(dir_ / "art.png"));
    ASSERT_TRUE(png.ok) << joined << ": " << png.error;
    ASSERT_EQ(png.texts.size(), 5u) << joined;
    EXPECT_EQ(png.texts[2].second, row.source) << joined;
    fs::remove(dir_ / "art.png");
  }
}

TEST_F(RenderTool, UnreadableInputKeepsAnExistingOutput) {
  const fs::path out = dir_ / "keep.png";
  write_all(out, {1, 2, 3});
  const fs::path empty = dir_ / "empty.bin";
  write_all(empty, {});
  struct Row {
    std::string input, message;
  };
  const Row rows[] = {
      {(dir_ / "missing.exe").string(), "cannot open file"},
      {empty.string(), "the file is empty"},
  };
  for (const Row& row : rows) {
    const ToolRun r = run({row.input, "--long-side", "64", "-o", out.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
    EXPECT_EQ(read_all(out), (std::vector<std::uint8_t>{1, 2, 3}));
  }
  fs::remove(empty);
  EXPECT_EQ(outputs(), std::vector<std::string>{"keep.png"});
}

TEST_F(RenderTool, UnwritableOutputFailsCleanly) {
  const fs::path locked = dir_ / "locked";
  fs::create_directories(locked);
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  const bool root_ignores_modes = ::geteuid() == 0;
  const std::vector<std::string> targets = {
      (dir_ / "no-such-folder" / "x.png").string(),
      dir_.string(),  // a folder, not a file
  };
  for (const auto& target : targets) {
    const ToolRun r = run({input_.string(), "--long-side", "64", "-o", target});
    EXPECT_EQ(r.status, 1) << target;
    EXPECT_EQ(lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
  }
  if (!root_ignores_modes) {
    const ToolRun r =
        run({input_.string(), "--long-side", "64", "-o", (locked / "x.png").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(fs::is_empty(locked));
  }
  fs::permissions(locked, fs::perms::owner_all);
  fs::remove(locked);
  EXPECT_TRUE(outputs().empty());
}

TEST_F(RenderTool, ReplacesAnExistingFileWhole) {
  const fs::path out = dir_ / "again.png";
  write_all(out, std::vector<std::uint8_t>(100000, 7));
  const ToolRun r = run({input_.string(), "--long-side", "64", "-o", out.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(testing::decode_png(read_all(out)).ok);
  EXPECT_EQ(outputs(), std::vector<std::string>{"again.png"});
}

pid_t spawn_tool(const std::vector<std::string>& args) {
  std::vector<const char*> argv = {MORVALE_RENDER};
  for (const auto& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawn(&pid, MORVALE_RENDER, nullptr, nullptr, const_cast<char**>(argv.data()),
                    environ) != 0) {
    return -1;
  }
  return pid;
}

// Ended by a signal while it works, however it comes (the ones a program may catch and the
// ones it may not): the earlier file stays as it was and nothing is left beside it.
TEST_F(RenderTool, ASignalLeavesTheEarlierFileAloneAndNothingBeside) {
  const fs::path out = dir_ / "earlier.png";
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGKILL}) {
    write_all(out, {9, 9, 9});
    const pid_t pid = spawn_tool({input_.string(), "--long-side", "4000", "-o", out.string()});
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::kill(pid, signal);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << signal << ": " << status;
    EXPECT_EQ(read_all(out), (std::vector<std::uint8_t>{9, 9, 9})) << signal;
    EXPECT_EQ(outputs(), std::vector<std::string>{"earlier.png"}) << signal;
  }
}

// Past the file-size limit (ulimit -f) the write fails instead of the signal SIGXFSZ ending the
// tool without a word: one line, status 1, the earlier file as it was and nothing beside it.
TEST_F(RenderTool, AWriteBeyondTheFileSizeLimitFailsWithOneLine) {
  const fs::path out = dir_ / "earlier.png";
  write_all(out, {9, 9, 9});
  const std::string cmd = "ulimit -f 8; exec " + quoted(MORVALE_RENDER) + " " +
                          quoted(input_.string()) + " --long-side 400 -o " + quoted(out.string()) +
                          " 2>" + quoted((dir_ / "err.txt").string());
  const int raw = std::system(cmd.c_str());  // the shell becomes the tool
  const auto err_bytes = read_all(dir_ / "err.txt");
  const std::string err(err_bytes.begin(), err_bytes.end());
  fs::remove(dir_ / "err.txt");
  ASSERT_TRUE(WIFEXITED(raw)) << "ended by signal " << (WIFSIGNALED(raw) ? WTERMSIG(raw) : 0);
  EXPECT_EQ(WEXITSTATUS(raw), 1);
  EXPECT_EQ(err,
            "morvale-render: cannot write " + out.string() + ": File too large (os error 27)\n");
  EXPECT_EQ(read_all(out), (std::vector<std::uint8_t>{9, 9, 9}));
  EXPECT_EQ(outputs(), std::vector<std::string>{"earlier.png"});
}

// A picture larger than the memory that can be had (here the address-space limit, ulimit -v, in
// KiB) is refused before painting starts, saying what it needs: 13107 x 16384 pixels of 12
// bytes of colour and 3 of 8-bit output are 3,221,176,320 bytes, 3.00 GiB.
TEST_F(RenderTool, APictureBeyondTheMemoryThatCanBeHadIsRefusedBeforePainting) {
  if (!testing::ADDRESS_SPACE_CAN_BE_LIMITED) GTEST_SKIP() << testing::ADDRESS_SPACE_UNLIMITED_WHY;
  const fs::path out = dir_ / "huge.png";
  const ToolRun r =
      run({input_.string(), "--long-side", "16384", "-o", out.string()}, {}, "ulimit -v 1000000; ");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "morvale-render: not enough memory to paint 13107 x 16384 pixels (it needs 3.00 GB)\n");
  EXPECT_TRUE(outputs().empty());
}

// However short memory is, wherever it runs out (before painting, in the middle of it or while
// encoding), the tool either paints or says so in one line: never an abort, never a part of a
// file.
TEST_F(RenderTool, RunningOutOfMemoryIsOneLineAndNoFile) {
  if (!testing::ADDRESS_SPACE_CAN_BE_LIMITED) GTEST_SKIP() << testing::ADDRESS_SPACE_UNLIMITED_WHY;
  struct Case {
    const char* limit_kib;
    const char* long_side;
  };
  const Case cases[] = {
      {"300000", "1500"}, {"400000", "3000"}, {"600000", "6144"}, {"1000000", "6144"}};
  for (const Case& c : cases) {
    const fs::path out = dir_ / "limited.png";
    const ToolRun r = run({input_.string(), "--long-side", c.long_side, "-o", out.string()}, {},
                          std::string("ulimit -v ") + c.limit_kib + "; ");
    const std::string what = std::string(c.limit_kib) + " KiB, " + c.long_side + " px: ";
    if (r.status == 0) {
      EXPECT_TRUE(testing::decode_png(read_all(out)).ok) << what;
      fs::remove(out);
    } else {
      EXPECT_EQ(r.status, 1) << what << r.err;
      EXPECT_EQ(lines(r.err), 1) << what << r.err;
      // Before painting, or while encoding: "cannot encode PNG: not enough memory to encode …".
      EXPECT_EQ(r.err.rfind("morvale-render: ", 0), 0u) << what << r.err;
      EXPECT_NE(r.err.find(": not enough memory to "), std::string::npos) << what << r.err;
    }
    EXPECT_TRUE(outputs().empty()) << what;
  }
}

// Another user's link planted in a sticky folder that everyone may write to (as in /tmp) is not
// followed, as the kernel's protected_symlinks rule would have it: the file it points to stays
// as it was. Making the link another user's needs root.
TEST_F(RenderTool, AnotherUsersLinkInASharedFolderIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a link to another user";
  const fs::path shared = dir_ / "shared", notes = dir_ / "notes.txt";
  fs::create_directory(shared);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  write_all(notes, {'m', 'i', 'n', 'e'});
  const fs::path link = shared / "render.png";
  fs::create_symlink(notes, link);
  ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
  const ToolRun r = run({input_.string(), "--long-side", "64", "-o", link.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "morvale-render: cannot write " + link.string() +
                       ": a link in a shared folder that belongs to another user\n");
  EXPECT_EQ(read_all(notes), (std::vector<std::uint8_t>{'m', 'i', 'n', 'e'}));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(std::distance(fs::directory_iterator(shared), fs::directory_iterator()), 1);
  fs::remove(link);
  fs::remove(shared);
  fs::remove(notes);
}

// A FIFO or a device at the output's name is refused by name and stays what it was (as root a
// replaced /dev/null would break the system).
TEST_F(RenderTool, AnOutputThatIsNoRegularFileIsRefused) {
  struct Case {
    const char* name;
    mode_t type;
  };
  for (const Case c : {Case{"pipe.png", S_IFIFO}, Case{"null.png", S_IFCHR}}) {
    if (c.type == S_IFCHR && ::geteuid() != 0) continue;  // only root may make device nodes
    const fs::path out = dir_ / c.name;
    ASSERT_EQ(::mknod(out.c_str(), c.type | 0600, c.type == S_IFCHR ? makedev(1, 3) : 0), 0);
    const ToolRun r = run({input_.string(), "--long-side", "64", "-o", out.string()});
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(r.err, "morvale-render: cannot write " + out.string() + ": not a regular file\n");
    struct stat st {};
    ASSERT_EQ(::lstat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IFMT, c.type) << c.name;
    EXPECT_EQ(outputs(), std::vector<std::string>{c.name});
    fs::remove(out);
  }
}

TEST_F(RenderTool, ALinkAtTheOutputIsFollowedAndKept) {
  const fs::path real = dir_ / "real.png", link = dir_ / "link.png";
  write_all(real, {1, 2, 3});
  fs::create_symlink("real.png", link);
  const ToolRun r = run({input_.string(), "--long-side", "64", "-o", link.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link), fs::path("real.png"));
  EXPECT_TRUE(testing::decode_png(read_all(real)).ok);
  auto names = outputs();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"link.png", "real.png"}));
}

TEST_F(RenderTool, AReplacedOutputKeepsItsPermissionBits) {
  const fs::path out = dir_ / "private.png";
  write_all(out, {1});
  ASSERT_EQ(::chmod(out.c_str(), 0400), 0);
  const ToolRun r = run({input_.string(), "--long-side", "64", "-o", out.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  struct stat st {};
  ASSERT_EQ(::stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0400u);
  EXPECT_TRUE(testing::decode_png(read_all(out)).ok);
}

// Valid names up to the 255-byte limit: no temporary name longer than the target is needed.
TEST_F(RenderTool, AnOutputNameOf250BytesIsWritten) {
  const std::string name = std::string(246, 'n') + ".png";
  const fs::path out = dir_ / name;
  const ToolRun r = run({input_.string(), "--long-side", "64", "-o", out.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(testing::decode_png(read_all(out)).ok);
  EXPECT_EQ(outputs(), std::vector<std::string>{name});
}

// Paths and values from the command line reach the message escaped: one line, and no escape
// sequence gets to the terminal.
TEST_F(RenderTool, ControlBytesInMessagesAreEscaped) {
  struct Case {
    std::vector<std::string> args;
    std::string expected;
  };
  const std::string missing = (dir_ / "two\nlines\x1b[31m.exe").string();
  const std::string shown = (dir_ / "two\\nlines\\x1b[31m.exe").string();
  const std::string out = (dir_ / "x.png").string();
  const Case cases[] = {
      {{missing, "-o", out},
       "morvale-render: " + shown + ": cannot open file: No such file or directory\n"},
      {{input_.string(), "--style", "a\nb\xff", "-o", out},
       "morvale-render: invalid value 'a\\nb\\xff' for --style (expected "
       "auto|flux|orbit|strata|mosaic) (try --help)\n"},
      {{input_.string(), "-o", (dir_ / "no\rfolder" / "x.png").string()},
       "morvale-render: cannot write " + (dir_ / "no\\rfolder" / "x.png").string() +
           ": No such file or directory (os error 2)\n"},
  };
  for (const Case& c : cases) {
    const ToolRun r = run(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.expected);
    EXPECT_EQ(lines(r.err), 1);
  }
  EXPECT_TRUE(outputs().empty());
}

}  // namespace
}  // namespace morvale
