/*
 * Round trips through compression and back, comparing the result with the input. Sizes, block
 * sizes and thread counts vary, since errors would show where blocks meet.
 */
#include "core/deflate.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

namespace qm::shell {
namespace {

// The seed is fixed, so every run tests the same text; its few repeated words make it compress
// well.
std::string sample(std::size_t size) {
  std::string text;
  std::uint32_t x = 2463534242u;
  const char* words[] = {"\"grass\"", "\"sand\"", "\"water\"", ",\n      ", "{", "}", "\"12\": "};
  while (text.size() < size) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    text += words[x % 7];
  }
  text.resize(size);
  return text;
}

TEST(DeflateRawParallel, BlocksJoinedAreOneStreamOfTheWholeInput) {
  // Sizes around block boundaries, one block, none, and more blocks than threads.
  const std::tuple<std::size_t, std::size_t, std::size_t> cases[] = {
      {0, 1024, 4},
      {1, 1024, 4},
      {1023, 1024, 4},
      {1024, 1024, 4},
      {1025, 1024, 4},
      {10'000, 1024, 3},
      {300'000, 65'536, 8},
      {3'000'000, 1 << 20, 4},
      {3'000'000, 1 << 20, 1},
  };
  for (const auto& [size, block, threads] : cases) {
    const std::string input = sample(size);
    const std::string packed = deflate_raw_parallel(input, block, threads);
    EXPECT_EQ(inflate_raw(packed), input) << size << " in blocks of " << block;
    // The ratio is checked on large inputs only, as on tiny ones the stream's own overhead weighs
    // too much.
    if (size >= 300'000) {
      EXPECT_LT(packed.size(), size / 3) << size;
    }
  }
  // Incompressible bytes, every byte value.
  std::string noise(200'000, '\0');
  std::uint32_t x = 7;
  // Takes the top byte of each step of a fixed number sequence.
  for (auto& c : noise) c = static_cast<char>((x = x * 1664525u + 1013904223u) >> 24);
  EXPECT_EQ(inflate_raw(deflate_raw_parallel(noise, 4096, 4)), noise);
}

}  // namespace
}  // namespace qm::shell
