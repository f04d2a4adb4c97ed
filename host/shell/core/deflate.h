#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qm::shell {

/// Raw deflate (RFC 1951) of `bytes` at zlib's fastest level, compressed in blocks of
/// `block_size` on up to `threads` threads at once. Every block but the last ends on a byte
/// boundary (a sync flush), so the blocks joined are one stream any inflater reads whole.
std::string deflate_raw_parallel(std::string_view bytes, std::size_t block_size = std::size_t{1} << 20,
                                 std::size_t threads = 4);

/// The whole output of a raw deflate stream (for tests); throws on a malformed stream.
std::string inflate_raw(std::string_view compressed);

}  // namespace qm::shell
