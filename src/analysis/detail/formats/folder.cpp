// Folder collection: walk the tree without following links, read the member files one after
// another into one buffer, and describe each member as a region.
#include "detail/formats/folder.hpp"

#include <algorithm>
#include <array>
#include <new>
#include <span>
#include <string>
#include <string_view>

#include "detail/formats/readers.hpp"
#include "detail/formats/structure.hpp"
#include "platform/directory.hpp"

namespace fs = std::filesystem;

namespace morvale::analysis {

namespace {

// Returned both when the walk finds nothing and when a stop is requested during collection, so
// callers get the same message for either case.
constexpr std::string_view NO_READABLE_FILES = "the folder contains no readable files";

// p relative to root as '/'-separated text; empty when p does not lie below root.
std::string relative_text(const fs::path& root, const fs::path& p) {
  // Root's components are matched one by one against p's leading ones, skipping empty components
  // on both sides, which a trailing separator produces; root "/a/b/" and p "/a/b/c/d" give "c/d".
  auto pi = p.begin();
  const auto skip_empty = [&] {
    while (pi != p.end() && pi->empty()) ++pi;
  };
  for (const fs::path& rc : root) {
    if (rc.empty()) continue;
    skip_empty();
    if (pi == p.end() || *pi != rc) return {};
    ++pi;
  }
  std::string out;
  for (; pi != p.end(); ++pi) {
    if (pi->empty()) continue;
    if (!out.empty()) out += '/';
    out += platform::component_text(*pi);
  }
  // Any backslash in the joined text, including one inside a component's own text, becomes '/'.
  std::ranges::replace(out, '\\', '/');
  return out;
}

// The sort key is worked out once per entry and kept beside its path, so the sort compares stored
// keys.
struct Listed {
  std::string key;
  fs::path path;
};

std::vector<Listed> list_sorted(const fs::path& folder, const platform::StopRequest& stop) {
  std::vector<Listed> listed;
  std::error_code ec;
  // A folder that cannot be opened gives an empty list; an error or stop partway keeps, and still
  // sorts, the entries already read.
  fs::directory_iterator it(folder, ec);
  if (ec) return listed;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec || stop.requested()) break;
    listed.push_back(Listed{platform::name_sort_key(it->path().filename()), it->path()});
  }
  // Byte-wise order of the names' UTF-8 text; a prefix sorts first.
  std::ranges::sort(listed, [](const Listed& a, const Listed& b) { return a.key < b.key; });
  return listed;
}

bool starts_with_bytes(std::span<const std::uint8_t> bytes, std::string_view magic) {
  return bytes.size() >= magic.size() &&
         std::equal(magic.begin(), magic.end(), bytes.begin(),
                    [](char m, std::uint8_t b) { return static_cast<std::uint8_t>(m) == b; });
}

// A member that starts with "MZ" or the ELF magic is code whatever its extension; otherwise the
// extension decides. The literal is split so the hex escape does not take in the letters after it.
RegionKind member_kind(std::span<const std::uint8_t> bytes, const std::string& rel_path) {
  if (starts_with_bytes(bytes, "MZ") || starts_with_bytes(bytes,
                                                          "\x7F"
                                                          "ELF"))
    return RegionKind::Code;
  return kind_by_extension(rel_path);
}

}  // namespace

void walk_folder(const fs::path& root, const fs::path& folder, int depth,
                 std::vector<WalkEntry>& entries, const platform::StopRequest& stop) {
  // The limits are checked on entry and after every push and recursion, so the list never grows
  // past FOLDER_MAX_FILES. Folders nested more than FOLDER_MAX_DEPTH levels below the root are not
  // listed.
  if (depth > FOLDER_MAX_DEPTH || entries.size() >= FOLDER_MAX_FILES) return;
  for (const Listed& item : list_sorted(folder, stop)) {
    if (stop.requested()) return;
    const auto info = platform::entry_info(item.path);
    // Entries whose metadata cannot be read, and links, are skipped rather than followed.
    if (!info || info->link) continue;
    if (info->directory) {
      walk_folder(root, item.path, depth + 1, entries, stop);
      if (entries.size() >= FOLDER_MAX_FILES) return;
      continue;
    }
    // Empty files are left out, so each entry has a non-zero metadata length.
    if (info->size == 0) continue;
    entries.push_back(WalkEntry{relative_text(root, item.path), item.path, info->size});
    if (entries.size() >= FOLDER_MAX_FILES) return;
  }
}

namespace detail {

std::expected<FolderInput, std::string> collect_folder_within(const fs::path& path,
                                                              std::uint64_t max_bytes,
                                                              const platform::StopRequest& stop) {
  std::vector<WalkEntry> entries;
  walk_folder(path, path, 0, entries, stop);
  if (stop.requested() || entries.empty()) return std::unexpected(std::string(NO_READABLE_FILES));

  // Reserve what the listed lengths say will be taken, so the buffer is not moved while it grows.
  std::uint64_t planned = 0;
  // The same fit rule as the read loop below is applied in walk order, so max_bytes - planned
  // never wraps. For example, a budget of 100 and sizes 60, 50 and 30 give 90, because 50 is
  // skipped.
  for (const WalkEntry& e : entries) {
    if (e.size <= max_bytes - planned) planned += e.size;
  }
  FolderInput in;
  try {
    in.bytes.reserve(static_cast<std::size_t>(planned));
  } catch (const std::bad_alloc&) {
    return std::unexpected("not enough memory to read the folder (its files hold " +
                           std::to_string(planned) + " bytes)");
  }

  std::uint64_t total = 0;
  for (const WalkEntry& e : entries) {
    if (stop.requested()) return std::unexpected(std::string(NO_READABLE_FILES));
    // The check uses the metadata length; the append itself is also capped at the remaining
    // budget.
    if (e.size > max_bytes - total) continue;  // later, smaller files may still fit
    const auto got = platform::append_regular_file(e.path, max_bytes - total, in.bytes, stop);
    // A file that fails to read or gives no bytes adds no region, and total grows only by bytes
    // actually appended, so member offsets stay back to back.
    if (!got || *got == 0) continue;
    const std::uint64_t start = total;
    total += *got;
    // The view is used only in this iteration, before the next append can move the buffer.
    const std::span<const std::uint8_t> member(in.bytes.data() + start,
                                               static_cast<std::size_t>(*got));
    // The main program is the largest "exe" member; the strict comparison keeps the earlier one on
    // a tie.
    if (lowercase_extension(e.rel_path) == "exe" &&
        (!in.main_exe || *got > in.main_exe->second - in.main_exe->first)) {
      in.main_exe = std::pair{start, total};
    }
    in.files.push_back(new_region_span(e.rel_path, member_kind(member, e.rel_path), start, *got));
  }
  // Every listed file may have failed to read, leaving nothing collected.
  if (total == 0) return std::unexpected(std::string(NO_READABLE_FILES));
  return in;
}

}  // namespace detail

std::expected<FolderInput, std::string> collect_folder(const fs::path& path,
                                                       const platform::StopRequest& stop) {
  return detail::collect_folder_within(path, FOLDER_MAX_BYTES, stop);
}

// The description counts the regions given, one per member.
StructureInfo folder_structure(std::vector<RegionSpan> files) {
  StructureInfo s = new_structure(
      Family::Folder, "application folder (" + std::to_string(files.size()) + " files)");
  s.regions = std::move(files);
  return s;
}

}  // namespace morvale::analysis
