#pragma once
// SHA-256 (FIPS 180-4) over OpenSSL's EVP interface, fed in bounded pieces.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace morvale::platform {

using Sha256Bytes = std::array<std::uint8_t, 32>;

// Incremental digest. update() splits its input into pieces of at most PIECE bytes.
class Sha256 {
 public:
  static constexpr std::size_t PIECE = 1u << 20;

  Sha256();
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(std::span<const std::uint8_t> bytes);
  // The digest of everything fed so far; the object is spent afterwards.
  Sha256Bytes finish();

 private:
  struct Context;
  std::unique_ptr<Context> ctx_;
};

Sha256Bytes sha256(std::span<const std::uint8_t> bytes);

}  // namespace morvale::platform
