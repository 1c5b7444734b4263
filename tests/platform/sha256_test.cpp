/*
 * Checks sha256 against published digests for empty input, "abc" and a million 'a's. It also
 * checks that feeding the incremental Sha256 in uneven pieces gives the same digest as hashing the
 * whole buffer at once.
 */
#include "platform/sha256.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvale::platform {
namespace {

// Lower-case hex, high nibble first, two characters per byte.
std::string hex(const Sha256Bytes& d) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (auto b : d) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

std::span<const std::uint8_t> as_bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(Sha256, MatchesPublishedVectors) {
  EXPECT_EQ(hex(sha256({})), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(hex(sha256(as_bytes("abc"))),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  const std::string million(1'000'000, 'a');
  EXPECT_EQ(hex(sha256(as_bytes(million))),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha256, PiecesDoNotChangeTheDigest) {
  // The split steps below take 1 + 63 + 2²⁰ + (2²⁰ + 7) + 5 = 2²¹ + 76 bytes, so data must be
  // longer than that; the final update takes whatever remains.
  std::vector<std::uint8_t> data(3 * Sha256::PIECE + 12345);
  for (std::size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
  const Sha256Bytes whole = sha256(data);
  Sha256 pieces;
  std::span<const std::uint8_t> rest(data);
  for (std::size_t step : {1u, 63u, 1u << 20, (1u << 20) + 7, 5u}) {
    // Each step consumes the front of rest. Sizes such as 1, 63 and 2²⁰ + 7 leave partial blocks
    // pending between calls.
    pieces.update(rest.first(step));
    rest = rest.subspan(step);
  }
  pieces.update(rest);
  EXPECT_EQ(pieces.finish(), whole);
}

}  // namespace
}  // namespace morvale::platform
