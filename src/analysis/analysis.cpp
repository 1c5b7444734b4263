// The pipeline: open or map the input, then measure it stage by stage and compose the record.
#include "analysis/analysis.hpp"

#include "analysis/record.hpp"
#include "detail/record.hpp"

#include <algorithm>
#include <system_error>

#include "detail/formats/detect.hpp"
#include "detail/formats/folder.hpp"
#include "detail/formats/normalise.hpp"
#include "detail/scan/measure.hpp"
#include "detail/scan/repeats.hpp"
#include "detail/scan/segment.hpp"
#include "detail/scan/stats.hpp"
#include "detail/scan/strings.hpp"
#include "fmath/fmath.hpp"
#include "platform/mapped_file.hpp"
#include "platform/pool.hpp"
#include "platform/sha256.hpp"
#include "platform/unicode.hpp"

namespace morvale::analysis {

namespace {

constexpr std::size_t HEAD_BYTES = 256;

void report(const AnalysisProgress& progress, float fraction, std::string_view stage) {
  if (progress) progress(fraction, stage);
}

// The last component of a path as text; the whole path when it has none (a root, "..").
std::string name_of(const std::filesystem::path& path) {
  const std::string_view text = path.native();
  return platform::unicode::sanitise_utf8(last_path_component(text, "/").value_or(text));
}

StructureInfo structure_of(Bytes bytes, std::string_view name,
                           const std::optional<FolderLayout>& folder,
                           const platform::StopRequest& stop) {
  if (!folder) return detect_structure(bytes, name, stop);
  StructureInfo s = folder_structure(clone_region_spans(folder->files));
  if (folder->main_exe) {
    // A malformed range is cut to the buffer rather than read past it.
    const std::uint64_t end = std::min<std::uint64_t>(folder->main_exe->second, bytes.size());
    const std::uint64_t start = std::min(folder->main_exe->first, end);
    StructureInfo m = detect_structure(bytes.subspan(start, end - start), "", stop);
    s.libraries = std::move(m.libraries);
    s.export_count = m.export_count;
    s.product = std::move(m.product);
    s.company = std::move(m.company);
    s.version = std::move(m.version);
    s.arch_label = std::move(m.arch_label);
  }
  return s;
}

constexpr std::string_view FILE_CHANGED = "cannot read file: the file changed while it was read";
constexpr std::size_t DIGEST_SLICE = std::size_t{4} << 20;  // a stop is seen between slices

// The kernel's files that report length 0 are read to at most this many bytes: some of them
// (/proc/self/pagemap) hold as much as the address space is wide.
constexpr std::uint64_t KERNEL_FILE_MAX_BYTES = std::uint64_t{16} << 20;

// The most bytes read from a file that reports length 0.
std::uint64_t unreported_length_limit(const platform::ReadOnlyFile& file) {
  return file.on_kernel_file_system() ? KERNEL_FILE_MAX_BYTES : FOLDER_MAX_BYTES;
}

// The file mapped, or read whole when mapping fails. A regular file that reports length 0 may
// still have contents (the kernel's /proc files): it is read to its end, up to the byte budget
// of a folder (of a kernel file, 16 MiB). A read that ends before the reported length is the file's
// contents when the length says nothing (the kernel's files: sysfs reports a page and holds less)
// or when the file is as it was before (it claims more than it holds); else the file changed under
// it.
std::expected<platform::FileBytes, std::string> read_contents(
    const platform::ReadOnlyFile& file, const platform::ReadOnlyFile::Status& before,
    const platform::StopRequest& stop) {
  const std::uint64_t length = before.length;
  if (length != 0) {
    if (auto mapping = platform::MappedFile::map(file, length)) {
      return platform::FileBytes(std::move(*mapping));
    }
  }
  auto buffer =
      platform::read_to_end(file, length != 0 ? length : unreported_length_limit(file), stop);
  if (stop.requested()) return std::unexpected(std::string(ANALYSIS_STOPPED));
  if (!buffer) return std::unexpected("cannot read file: " + buffer.error());
  if (buffer->empty()) return std::unexpected(std::string("the file is empty"));
  if (length != 0 && buffer->size() != length && !file.on_kernel_file_system() &&
      file.status() != before) {
    return std::unexpected(std::string(FILE_CHANGED));
  }
  return platform::FileBytes(std::move(*buffer));
}

// The digest fed in slices, so that a stop request ends it early (with a digest of no use).
platform::Sha256Bytes digest(Bytes bytes, const platform::StopRequest& stop) {
  platform::Sha256 sha;
  for (std::size_t at = 0; at < bytes.size() && !stop.requested(); at += DIGEST_SLICE) {
    sha.update(bytes.subspan(at, std::min(DIGEST_SLICE, bytes.size() - at)));
  }
  return sha.finish();
}

// Every stage after the digest; runs on the caller's thread beside the hashing. A requested
// stop ends it between stages (and the long scans between their pieces), a left incomplete.
void measure(std::string_view name, Bytes bytes, const std::optional<FolderLayout>& folder,
             const AnalysisProgress& progress, const platform::StopRequest& stop, Analysis& a) {
  const std::uint64_t size = bytes.size();

  report(progress, 0.20f, "measuring entropy");
  Measurements m = measure_windows(bytes, stop);
  if (stop.requested()) return;
  a.samples = std::move(m.samples);
  a.window_size = m.window_size;
  a.byte_profile = std::move(m.byte_profile);
  // The profile windows tile the input, so the histogram and the region counts are assembled
  // from their counts instead of reading every byte again.
  const ProfileIndex counts(bytes, a.byte_profile);
  a.histogram = counts.tiles() ? counts.whole() : byte_histogram(bytes);

  report(progress, 0.35f, "reading structure");
  StructureInfo s = structure_of(bytes, name, folder, stop);
  if (stop.requested()) return;
  if (s.regions.empty()) s.regions = segment_regions(bytes, a.samples, a.window_size);
  const std::vector<RegionSpan> spans = normalise_regions(std::move(s.regions), bytes);
  a.regions = platform::pool::parallel_map(spans.size(),
                                           [&](std::size_t i) { return counts.region(spans[i]); });
  for (std::size_t i = 0; i < a.samples.size(); ++i) {
    const double centre = (static_cast<double>(i) + 0.5) * a.window_size;
    a.samples[i].region =
        static_cast<std::uint16_t>(region_index(a.regions, fmath::sat_u64(centre)));
  }

  // The string and the recurring-sequence scans are independent: the strings run on the pool
  // while this thread reports the next stage and finds the recurring sequences.
  report(progress, 0.50f, "reading strings");
  StringScan strings;
  RepeatScan repeats;
  if (stop.requested()) return;
  platform::pool::run_beside([&] { strings = extract_strings(bytes, stop); },
                             [&] {
                               report(progress, 0.62f, "finding recurring sequences");
                               repeats = find_repeats(bytes, stop);
                             });
  if (stop.requested()) return;
  a.strings = std::move(strings.strings);
  a.string_count = strings.string_count;
  a.repeats = std::move(repeats.repeats);

  report(progress, 0.95f, "composing genome");
  a.head_bytes.assign(
      bytes.begin(),
      bytes.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(size, HEAD_BYTES)));
  compute_features(
      {a.samples, a.regions, s.libraries, &a.histogram, size, a.string_count, repeats.repeat_ratio},
      a);
  a.identity_seed = identity_seed(identity_text(name, s.family, s.libraries, s.product, s.company));
  ProgramEntry entry = program_entry(bytes, s.entry_offset);
  a.entry_offset = entry.offset;
  a.entry_bytes = std::move(entry.bytes);
  a.import_table_offset = offset_inside(s.import_table_offset, size);

  a.name = std::string(name);
  a.kind_label = std::move(s.kind_label);
  a.arch_label = std::move(s.arch_label);
  a.libraries = std::move(s.libraries);
  a.product = std::move(s.product);
  a.company = std::move(s.company);
  a.version = std::move(s.version);
  a.export_count = s.export_count;
  a.family = s.family;
  a.size = size;
}

constexpr float HASHING_FRACTION = 0.05f;
constexpr std::string_view HASHING = "hashing";

// Every stage from the digest on, once "hashing" has been reported.
std::expected<Analysis, std::string> analyse_hashing_reported(std::string_view name, Bytes bytes,
                                                              std::optional<FolderLayout> folder,
                                                              const AnalysisProgress& progress,
                                                              const platform::StopRequest& stop) {
  if (bytes.empty()) return std::unexpected(std::string("the file is empty"));
  Analysis a;
  // The digest is one sequential pass; it runs on the pool while the other stages measure.
  platform::pool::run_beside([&] { a.sha256 = digest(bytes, stop); },
                             [&] { measure(name, bytes, folder, progress, stop, a); });
  if (stop.requested()) return std::unexpected(std::string(ANALYSIS_STOPPED));
  a.data_seed = data_seed(a.sha256);
  report(progress, 1.0f, "done");
  return a;
}

}  // namespace

std::expected<Analysis, std::string> analyse_bytes(std::string_view name, Bytes bytes,
                                                   std::optional<FolderLayout> folder,
                                                   const AnalysisProgress& progress,
                                                   const platform::StopRequest& stop) {
  if (bytes.empty()) return std::unexpected(std::string("the file is empty"));
  report(progress, HASHING_FRACTION, HASHING);
  return analyse_hashing_reported(name, bytes, std::move(folder), progress, stop);
}

std::expected<Analysis, std::string> analyse_path(const std::filesystem::path& path,
                                                  const AnalysisProgress& progress,
                                                  const platform::StopRequest& stop) {
  const std::string name = name_of(path);
  std::error_code ec;
  if (std::filesystem::is_directory(std::filesystem::status(path, ec)) && !ec) {
    report(progress, 0.02f, "collecting folder");
    auto folder = collect_folder(path, stop);
    if (stop.requested()) return std::unexpected(std::string(ANALYSIS_STOPPED));
    if (!folder) return std::unexpected(folder.error());
    return analyse_bytes(name, folder->bytes, FolderLayout{folder->files, folder->main_exe},
                         progress, stop);
  }

  auto file = platform::ReadOnlyFile::open(path);
  if (!file) return std::unexpected("cannot open file: " + file.error());
  const std::optional<platform::ReadOnlyFile::Status> before = file->status();
  if (!before) return std::unexpected(std::string("the file is empty"));
  // A FIFO, device or socket has no fixed contents to measure (and /dev/zero has no end).
  if (!before->regular) return std::unexpected(std::string("cannot read file: not a regular file"));

  // The stage shows before the bytes are mapped or, where mapping fails, read whole: a large
  // cold file read that way takes seconds before the digest can start.
  const bool reported = before->length != 0;
  if (reported) report(progress, HASHING_FRACTION, HASHING);
  auto contents = read_contents(*file, *before, stop);
  if (!contents) return std::unexpected(contents.error());
  auto analysis =
      reported ? analyse_hashing_reported(name, contents->bytes(), std::nullopt, progress, stop)
               : analyse_bytes(name, contents->bytes(), std::nullopt, progress, stop);
  if (!analysis) return analysis;
  // A file rewritten under the reader gives an artwork of neither version: say so instead. The
  // kernel's files are read once and their metadata says nothing.
  const bool kernel_file = file->on_kernel_file_system();
  if (contents->damaged() || (before->length != 0 && !kernel_file && file->status() != before)) {
    return std::unexpected(std::string(FILE_CHANGED));
  }
  return analysis;
}

}  // namespace morvale::analysis