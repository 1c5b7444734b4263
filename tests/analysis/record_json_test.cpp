/*
 * Checks the JSON text written for an analysis record and for an error. A real analysis of a
 * 70,000-byte mixed fixture supplies the record, and the tests parse the output back with
 * nlohmann::json to compare key order, value types, exact number round-trips, hex encodings and
 * string escaping.
 */
#include "analysis/record_json.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "analysis/analysis.hpp"
#include "support/fixtures.hpp"

namespace morvale::analysis {
namespace {

using nlohmann::json;

Analysis sample_analysis() {
  // The name holds double quotes, so the name field must be escaped to parse back.
  auto a = analyse_bytes("Sample \"one\".bin", testing::mixed_fixture(70'000), std::nullopt);
  EXPECT_TRUE(a.has_value());
  return std::move(*a);
}

TEST(RecordJson, HasExactlyTheRecordKeysInOrder) {
  const json j = json::parse(analysis_json(sample_analysis()));
  std::vector<std::string> keys;
  // Parsing into an ordered json keeps the written order.
  const auto ordered = nlohmann::ordered_json::parse(analysis_json(sample_analysis()));
  for (const auto& [k, v] : ordered.items()) keys.push_back(k);
  // 25 keys in written order; an extra, missing or moved key fails.
  const std::vector<std::string> expected = {
      "name",        "kind_label",   "arch_label",    "family",
      "size",        "sha256",       "identity_seed", "data_seed",
      "window_size", "features",     "histogram",     "regions",
      "libraries",   "export_count", "entry_offset",  "import_table_offset",
      "product",     "company",      "version",       "string_count",
      "strings",     "repeats",      "samples",       "head_bytes",
      "entry_bytes"};
  EXPECT_EQ(keys, expected);
  // features holds 11 entries and histogram one count per byte value.
  EXPECT_EQ(j["features"].size(), 11u);
  EXPECT_EQ(j["histogram"].size(), 256u);
  EXPECT_TRUE(j["entry_offset"].is_null());
  EXPECT_TRUE(j["product"].is_null());
  EXPECT_EQ(j["name"], "Sample \"one\".bin");
}

TEST(RecordJson, FloatsReadBackExactly) {
  const Analysis a = sample_analysis();
  const json j = json::parse(analysis_json(a));
  // Exact equality: a double written with too few digits would not read back to the same value.
  EXPECT_EQ(j["window_size"].get<double>(), a.window_size);
  EXPECT_EQ(j["features"]["mean_entropy"].get<double>(), a.mean_entropy);
  EXPECT_EQ(j["features"]["region_score"].get<double>(), a.region_score);
  EXPECT_EQ(j["features"]["size_score"].get<double>(), a.size_score);
  ASSERT_EQ(j["samples"].size(), a.samples.size());
  for (std::size_t i = 0; i < a.samples.size(); ++i) {
    // angle and entropy are compared after a cast to double, the type they are read back as.
    EXPECT_EQ(j["samples"][i]["angle"].get<double>(), static_cast<double>(a.samples[i].angle));
    EXPECT_EQ(j["samples"][i]["entropy"].get<double>(), static_cast<double>(a.samples[i].entropy));
  }
  ASSERT_EQ(j["regions"].size(), a.regions.size());
  EXPECT_EQ(j["regions"][0]["entropy"].get<double>(), static_cast<double>(a.regions[0].entropy));
}

TEST(RecordJson, HexFieldsAndSeeds) {
  Analysis a = sample_analysis();
  a.identity_seed = 0x00ab;
  a.data_seed = 0xFEDCBA9876543210ull;
  a.entry_offset = 3;
  a.entry_bytes = {0x0F, 0xA0};
  a.product = "Foo";
  const json j = json::parse(analysis_json(a));
  // Seeds are written as 16 lowercase hex digits with zero padding, so 0x00ab becomes fourteen
  // zeros followed by ab.
  EXPECT_EQ(j["identity_seed"], "00000000000000ab");
  EXPECT_EQ(j["data_seed"], "fedcba9876543210");
  // Byte strings become two lowercase hex digits per byte, so 0x0F, 0xA0 gives 0fa0.
  EXPECT_EQ(j["entry_bytes"], "0fa0");
  EXPECT_EQ(j["entry_offset"], 3);
  EXPECT_EQ(j["product"], "Foo");
  EXPECT_EQ(j["sha256"].get<std::string>().size(), 64u);
  // 512 hex characters encode 256 head bytes, just as the digest's 64 encode 32.
  EXPECT_EQ(j["head_bytes"].get<std::string>().size(), 512u);
  EXPECT_EQ(j["family"], "Unknown");
  EXPECT_EQ(j["regions"][0]["kind"].get<std::string>().empty(), false);
}

TEST(RecordJson, ErrorObjectAndEscapes) {
  // Quotes, a newline and a control byte all survive the JSON round trip unchanged.
  const json j = json::parse(error_json("cannot open file: \"x\"\n\x01"));
  EXPECT_EQ(j["error"], "cannot open file: \"x\"\n\x01");
  // Ill-formed UTF-8 in a text is written as U+FFFD so the output stays valid JSON.
  EXPECT_EQ(json::parse(error_json("bad \xFF"))["error"], "bad \xEF\xBF\xBD");
}

}  // namespace
}  // namespace morvale::analysis
