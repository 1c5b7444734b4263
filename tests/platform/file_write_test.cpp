#include "platform/file_write.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "detail/named_temporary.hpp"

namespace morvale::platform {
namespace {

namespace fs = std::filesystem;

class TempFolder {
 public:
  TempFolder()
      : path_(fs::temp_directory_path() /
              ("morvale-write-" + std::to_string(::getpid()) + "-" +
               std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()))) {
    fs::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::vector<std::uint8_t> read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_plain(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> entries_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

unsigned mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Limits the size of any file this process writes (the write then fails with EFBIG instead of
// raising SIGXFSZ), and restores both on leaving.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

class Umask {
 public:
  explicit Umask(mode_t mask) : previous_(::umask(mask)) {}
  ~Umask() { ::umask(previous_); }

 private:
  mode_t previous_;
};

// The usual writer (an unnamed file on this Linux machine) and the named-temporary one that
// stands in where a file system refuses unnamed files: both must keep every promise.
using Writer = std::expected<void, WriteError> (*)(const fs::path&, std::span<const std::uint8_t>);

std::expected<void, WriteError> through_named_temporary(const fs::path& target,
                                                        std::span<const std::uint8_t> bytes) {
  auto output = check_output(target);
  if (!output) return std::unexpected(output.error());
  return detail::write_through_named_temporary(*output, bytes);
}

class WriteFileReplacing : public ::testing::TestWithParam<Writer> {
 protected:
  std::expected<void, WriteError> write(const fs::path& target,
                                        const std::vector<std::uint8_t>& bytes) const {
    return GetParam()(target, bytes);
  }
  TempFolder folder;
};

INSTANTIATE_TEST_SUITE_P(Writers, WriteFileReplacing,
                         ::testing::Values(&write_file_replacing, &through_named_temporary),
                         [](const auto& info) {
                           return info.index == 0 ? std::string("Unnamed")
                                                  : std::string("NamedTemporary");
                         });

TEST_P(WriteFileReplacing, WritesANewFileAndReplacesAnOldOne) {
  const auto target = folder.path() / "art.png";
  const std::vector<std::uint8_t> first(1000, 1), second(10, 2);
  ASSERT_TRUE(write(target, first).has_value());
  EXPECT_EQ(read_all(target), first);
  ASSERT_TRUE(write(target, second).has_value());
  EXPECT_EQ(read_all(target), second);
  EXPECT_EQ(entries_in(folder.path()), std::vector<std::string>{"art.png"});
}

TEST_P(WriteFileReplacing, AFullDiskLeavesTheExistingFileUntouched) {
  const auto target = folder.path() / "art.png";
  const std::vector<std::uint8_t> old(100, 7);
  ASSERT_TRUE(write(target, old).has_value());
  std::expected<void, WriteError> result;
  {
    FileSizeLimit limit(4096);
    result = write(target, std::vector<std::uint8_t>(65536, 9));
  }
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message, "File too large (os error 27)");
  EXPECT_EQ(read_all(target), old);
  EXPECT_EQ(entries_in(folder.path()), std::vector<std::string>{"art.png"});
}

// Names up to the file system's 255-byte limit, which a temporary named after the target would
// push past it.
TEST_P(WriteFileReplacing, NamesUpToTheLengthLimitAreWritten) {
  for (const std::size_t length : {248u, 250u, 251u, 255u}) {
    const std::string name = std::string(length - 4, 'a') + ".png";
    const auto target = folder.path() / name;
    const std::vector<std::uint8_t> bytes(10, static_cast<std::uint8_t>(length));
    ASSERT_TRUE(write(target, bytes).has_value())
        << length << ": " << write(target, bytes).error().message;
    EXPECT_EQ(read_all(target), bytes) << length;
    EXPECT_EQ(entries_in(folder.path()), std::vector<std::string>{name});
    fs::remove(target);
  }
}

TEST_P(WriteFileReplacing, AMissingFolderIsReportedWithTheSystemsCode) {
  const auto result = write(folder.path() / "gone" / "art.png", std::vector<std::uint8_t>(4, 0));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message, "No such file or directory (os error 2)");
  EXPECT_EQ(result.error().os_error, ENOENT);
}

TEST_P(WriteFileReplacing, AReadOnlyFolderRefusesTheWrite) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  const auto locked = folder.path() / "locked";
  fs::create_directory(locked);
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  const auto result = write(locked / "art.png", std::vector<std::uint8_t>(4, 0));
  fs::permissions(locked, fs::perms::owner_all);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message, "Permission denied (os error 13)");
}

// What stands at the name and is no regular file is refused by name and left as it was: a FIFO
// must not become a PNG, nor a device node (as root, /dev/null itself would be replaced).
TEST_P(WriteFileReplacing, ATargetThatIsNoRegularFileIsRefusedAndLeftAlone) {
  struct Case {
    const char* name;
    mode_t type;
    bool needs_root;
  };
  const Case cases[] = {
      {"pipe.png", S_IFIFO, false},
      {"folder.png", S_IFDIR, false},
      {"null.png", S_IFCHR, true},
  };
  for (const Case& c : cases) {
    const auto target = folder.path() / c.name;
    if (c.needs_root && ::geteuid() != 0) continue;  // only root may make device nodes
    if (c.type == S_IFDIR) {
      ASSERT_TRUE(fs::create_directory(target));
    } else {
      ASSERT_EQ(::mknod(target.c_str(), c.type | 0600, c.type == S_IFCHR ? makedev(1, 3) : 0), 0)
          << c.name;
    }
    const auto result = write(target, std::vector<std::uint8_t>(64, 5));
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error().message, "cannot write " + target.string() + ": not a regular file");
    EXPECT_EQ(result.error().os_error, 0);
    struct stat st {};
    ASSERT_EQ(::lstat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IFMT, c.type) << c.name;
    EXPECT_EQ(entries_in(folder.path()).size(), 1u) << c.name;  // nothing beside it
    fs::remove(target);
  }
}

// A link is followed: its target gets the bytes (made when missing), the link stays a link.
TEST_P(WriteFileReplacing, ALinkIsFollowedAndStaysALink) {
  const auto real = folder.path() / "sub" / "real.png";
  fs::create_directory(real.parent_path());
  struct Case {
    const char* link;
    const char* points_to;  // relative to the link's folder
    bool target_exists;
  };
  const Case cases[] = {
      {"relative.png", "sub/real.png", true},
      {"absent.png", "sub/real.png", false},  // a dangling link: its target is made
      {"second.png", "relative.png", true},   // a link to a link
  };
  fs::create_symlink("sub/real.png", folder.path() / "relative.png");
  for (const Case& c : cases) {
    const auto link = folder.path() / c.link;
    if (!fs::is_symlink(link)) fs::create_symlink(c.points_to, link);
    if (c.target_exists)
      write_plain(real, {1, 2, 3});
    else
      fs::remove(real);
    const std::vector<std::uint8_t> bytes(77, 4);
    ASSERT_TRUE(write(link, bytes).has_value()) << c.link;
    EXPECT_TRUE(fs::is_symlink(link)) << c.link;
    EXPECT_EQ(fs::read_symlink(link), fs::path(c.points_to)) << c.link;
    EXPECT_EQ(read_all(real), bytes) << c.link;
    EXPECT_EQ(entries_in(real.parent_path()), std::vector<std::string>{"real.png"}) << c.link;
  }
}

TEST_P(WriteFileReplacing, AReplacedFileKeepsItsPermissionBits) {
  const Umask mask(022);
  const auto target = folder.path() / "art.png";
  for (const unsigned mode : {0400u, 0600u, 0640u, 0755u, 0444u}) {
    write_plain(target, {1});
    ASSERT_EQ(::chmod(target.c_str(), mode), 0);
    ASSERT_TRUE(write(target, std::vector<std::uint8_t>(20, 6)).has_value()) << std::oct << mode;
    EXPECT_EQ(mode_of(target), mode) << std::oct << mode;
    EXPECT_EQ(read_all(target), std::vector<std::uint8_t>(20, 6));
    fs::remove(target);
  }
  // A new file gets what a file created directly gets: 0666 less the umask.
  ASSERT_TRUE(write(target, std::vector<std::uint8_t>(3, 1)).has_value());
  EXPECT_EQ(mode_of(target), 0644u);
}

// The special bits are no permission bits: a replaced setuid, setgid or sticky file does not
// hand them on to the PNG.
TEST_P(WriteFileReplacing, AReplacedFileKeepsNeitherSetuidNorSetgidNorSticky) {
  const auto target = folder.path() / "art.png";
  struct Case {
    unsigned before, after;
  };
  for (const Case c : {Case{04755, 0755}, Case{02750, 0750}, Case{01644, 0644}, Case{07777, 0777},
                       Case{06711, 0711}}) {
    write_plain(target, {1});
    ASSERT_EQ(::chmod(target.c_str(), c.before), 0);
    ASSERT_EQ(mode_of(target), c.before) << std::oct << c.before;
    ASSERT_TRUE(write(target, std::vector<std::uint8_t>(20, 6)).has_value())
        << std::oct << c.before;
    EXPECT_EQ(mode_of(target), c.after) << std::oct << c.before;
    fs::remove(target);
  }
}

// As root the new file belongs to whom the old one did, not to root.
TEST_P(WriteFileReplacing, AsRootAReplacedFileKeepsItsOwnerAndGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  const auto target = folder.path() / "art.png";
  write_plain(target, {1});
  ASSERT_EQ(::chown(target.c_str(), 65534, 65533), 0);
  ASSERT_TRUE(write(target, std::vector<std::uint8_t>(20, 6)).has_value());
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65533u);
  EXPECT_EQ(read_all(target), std::vector<std::uint8_t>(20, 6));
}

// The access ACL (in its system.posix_acl_access attribute) and the user's own attributes
// survive the replacement, and the group gains nothing: the ACL's mask stays the group bits.
TEST_P(WriteFileReplacing, AReplacedFileKeepsItsExtendedAttributesAndAcl) {
  const auto target = folder.path() / "art.png";
  write_plain(target, {1});
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  const std::string note = "kept";
  if (::setxattr(target.c_str(), "user.morvale.note", note.data(), note.size(), 0) != 0) {
    GTEST_SKIP() << "this file system takes no user attributes: " << std::strerror(errno);
  }
  // Version 2, then (tag, permissions, id): the owner rw-, user 65534 r--, the group r--, the
  // mask r--, others ---.
  const std::vector<std::uint8_t> acl = {
      2,    0, 0, 0,                          // version
      0x01, 0, 6, 0, 0xFF, 0xFF, 0xFF, 0xFF,  // USER_OBJ rw-
      0x02, 0, 4, 0, 0xFE, 0xFF, 0,    0,     // USER 65534 r--
      0x04, 0, 4, 0, 0xFF, 0xFF, 0xFF, 0xFF,  // GROUP_OBJ r--
      0x10, 0, 4, 0, 0xFF, 0xFF, 0xFF, 0xFF,  // MASK r--
      0x20, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,  // OTHER ---
  };
  if (::setxattr(target.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0) {
    GTEST_SKIP() << "this file system takes no ACLs: " << std::strerror(errno);
  }
  const auto attribute = [&](const char* name) {
    std::vector<std::uint8_t> value(256);
    const ssize_t n = ::getxattr(target.c_str(), name, value.data(), value.size());
    value.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    return value;
  };
  const std::vector<std::uint8_t> acl_before = attribute("system.posix_acl_access");
  ASSERT_FALSE(acl_before.empty());
  ASSERT_TRUE(write(target, std::vector<std::uint8_t>(20, 6)).has_value());
  EXPECT_EQ(attribute("user.morvale.note"), std::vector<std::uint8_t>(note.begin(), note.end()));
  EXPECT_EQ(attribute("system.posix_acl_access"), acl_before);
  EXPECT_EQ(mode_of(target), 0640u);
}

// In a sticky folder that everyone may write to, a link is followed only when it is the running
// user's or the folder owner's (the kernel's protected_symlinks rule); elsewhere anyone's link
// is. The links here are root's or nobody's (65534), so the test needs root.
TEST_P(WriteFileReplacing, AnotherUsersLinkInASharedFolderIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a link to another user";
  const auto real = folder.path() / "real.png";
  struct Case {
    unsigned folder_mode;
    unsigned folder_owner, link_owner;
    bool followed;
  };
  const Case cases[] = {
      {01777, 0, 65534, false},     // another user's link in a shared folder (as /tmp)
      {01777, 0, 0, true},          // the running user's own link
      {01777, 65534, 65534, true},  // the folder owner's link
      {00777, 0, 65534, true},      // not sticky
      {01775, 0, 65534, true},      // sticky, but not writable by everyone
  };
  for (const Case& c : cases) {
    const auto shared = folder.path() / "shared";
    fs::create_directory(shared);
    ASSERT_EQ(::chown(shared.c_str(), c.folder_owner, c.folder_owner), 0);
    ASSERT_EQ(::chmod(shared.c_str(), c.folder_mode), 0);
    const auto link = shared / "art.png";
    fs::create_symlink(real, link);
    ASSERT_EQ(::lchown(link.c_str(), c.link_owner, c.link_owner), 0);
    write_plain(real, {1, 2, 3});
    const auto result = write(link, std::vector<std::uint8_t>(20, 6));
    const std::string what = std::to_string(c.folder_mode) + " " + std::to_string(c.link_owner);
    if (c.followed) {
      EXPECT_TRUE(result.has_value()) << what << ": " << result.error().message;
      EXPECT_EQ(read_all(real), std::vector<std::uint8_t>(20, 6)) << what;
    } else {
      ASSERT_FALSE(result.has_value()) << what;
      EXPECT_EQ(result.error().message,
                "cannot write " + link.string() +
                    ": a link in a shared folder that belongs to another user");
      EXPECT_EQ(result.error().os_error, 0);
      EXPECT_EQ(read_all(real), (std::vector<std::uint8_t>{1, 2, 3})) << what;
    }
    EXPECT_TRUE(fs::is_symlink(link)) << what;
    EXPECT_EQ(entries_in(shared), std::vector<std::string>{"art.png"}) << what;
    fs::remove_all(shared);
  }
}

// The programs ignore the file-size signal, so a write past ulimit -f fails with EFBIG, which
// the writer reports, and leaves nothing: also where a named temporary had to be used.
TEST_P(WriteFileReplacing, PastTheFileSizeLimitTheWriteFailsInsteadOfEndingTheProcess) {
  const auto target = folder.path() / "art.png";
  write_plain(target, {8, 8});
  const Writer writer = GetParam();
  const std::vector<std::uint8_t> bytes(1 << 20, 3);
  EXPECT_EXIT(
      {
        std::signal(SIGXFSZ, SIG_DFL);
        report_file_size_limit_as_error();
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 65536;
        setrlimit(RLIMIT_FSIZE, &limit);
        const auto result = writer(target, bytes);
        std::fprintf(stderr, "%s\n", result ? "written" : result.error().message.c_str());
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "File too large \\(os error 27\\)");
  EXPECT_EQ(entries_in(folder.path()), std::vector<std::string>{"art.png"});
  EXPECT_EQ(read_all(target), (std::vector<std::uint8_t>{8, 8}));
}

// A writer killed half-way (here by the file-size signal, as SIGKILL or an out-of-memory kill
// would) leaves no temporary file: the unnamed file vanishes with its process.
TEST(WriteFileReplacingKilled, AKilledWriterLeavesNothingBehind) {
  TempFolder folder;
  const auto target = folder.path() / "art.png";
  write_plain(target, {8, 8});
  const std::vector<std::uint8_t> bytes(1 << 20, 3);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_DFL);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 65536;
    setrlimit(RLIMIT_FSIZE, &limit);
    (void)write_file_replacing(target, bytes);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
  EXPECT_EQ(entries_in(folder.path()), std::vector<std::string>{"art.png"});
  EXPECT_EQ(read_all(target), (std::vector<std::uint8_t>{8, 8}));
}

}  // namespace
}  // namespace morvale::platform
