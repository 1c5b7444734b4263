#pragma once
// Read-only access to a whole file: a memory mapping, or the file read whole as the fallback.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/stop_request.hpp"

namespace morvale::platform {

// An open, read-only file descriptor, closed with its owner.
class ReadOnlyFile {
 public:
  // The operating system's description of the error when the file cannot be opened.
  static std::expected<ReadOnlyFile, std::string> open(const std::filesystem::path& path);

  ReadOnlyFile(ReadOnlyFile&& other) noexcept;
  ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  ~ReadOnlyFile();

  // The file's length from its metadata; nothing when the metadata cannot be read.
  std::optional<std::uint64_t> length() const;
  // Type, length, modification and change times and identity; nothing when the metadata cannot
  // be read. A rewrite that puts the modification time back still moves the change time.
  struct Status {
    bool regular = false;
    std::uint64_t length = 0;
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const Status&) const = default;
  };
  std::optional<Status> status() const;
  // Whether the file lives on the kernel's own file systems (/proc, /sys), whose files report
  // lengths that say nothing about what a read gives.
  bool on_kernel_file_system() const;
  int descriptor() const { return fd_; }

 private:
  explicit ReadOnlyFile(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// A read-only mapping of a whole file, unmapped with its owner.
class MappedFile {
 public:
  // Nothing when the mapping cannot be made (including a length the address space cannot hold,
  // or no free guard slot: the caller then reads the file instead).
  static std::optional<MappedFile> map(const ReadOnlyFile& file, std::uint64_t length);

  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }
  // Whether the file shrank under a read: the pages past its new end then read as zeros.
  bool damaged() const;

 private:
  MappedFile(const std::uint8_t* data, std::size_t size, std::size_t slot)
      : data_(data), size_(size), slot_(slot) {}
  void release();
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t slot_ = 0;  // the guard's slot for this mapping
};

// Reads the whole file at path into memory; the error's description on failure.
std::expected<std::vector<std::uint8_t>, std::string> read_whole_file(
    const std::filesystem::path& path);
// Reads an open file from its current position to its end, or to at most limit bytes; stops
// early, with what it has, when a stop is requested.
std::expected<std::vector<std::uint8_t>, std::string> read_to_end(const ReadOnlyFile& file,
                                                                  std::uint64_t limit,
                                                                  const StopRequest& stop = {});

// The bytes of one file, either mapped or held in a buffer; released with their owner.
class FileBytes {
 public:
  explicit FileBytes(MappedFile mapping) : mapping_(std::move(mapping)) {}
  explicit FileBytes(std::vector<std::uint8_t> buffer) : buffer_(std::move(buffer)) {}

  std::span<const std::uint8_t> bytes() const {
    return mapping_ ? mapping_->bytes() : std::span(buffer_);
  }
  bool is_mapped() const { return mapping_.has_value(); }
  bool damaged() const { return mapping_ && mapping_->damaged(); }

 private:
  std::optional<MappedFile> mapping_;
  std::vector<std::uint8_t> buffer_;
};

}  // namespace morvale::platform
