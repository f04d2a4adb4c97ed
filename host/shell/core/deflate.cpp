/*
 * Compresses a large text on several threads and joins the pieces into one raw deflate stream.
 * Each block gets a zlib stream of its own, so threads share only a counter that hands out block
 * numbers and a failure flag. Results are stored by number and joined in order, whichever thread
 * finishes first; only the last block closes the stream.
 */
#include "core/deflate.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace qm::shell {
namespace {

std::string deflate_block(std::string_view block, bool last) {
  z_stream stream{};
  // Negative window bits ask zlib for raw deflate, with no header or checksum, which would
  // otherwise stand between joined blocks.
  if (deflateInit2(&stream, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflate: cannot start");
  // The spare bytes leave room for the marker a sync flush adds.
  std::string out(deflateBound(&stream, static_cast<uLong>(block.size())) + 16, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block.data()));
  stream.avail_in = static_cast<uInt>(block.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
  const bool done = last ? result == Z_STREAM_END : result == Z_OK && stream.avail_in == 0;
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (!done) throw std::runtime_error("deflate: the block did not fit its bound");
  return out;
}

}  // namespace

std::string deflate_raw_parallel(std::string_view bytes, std::size_t block_size, std::size_t threads) {
  // Zero would divide by zero below, and the upper bound keeps a block within zlib's uInt
  // counters.
  block_size = std::clamp<std::size_t>(block_size, 1, std::size_t{1} << 30);
  // Rounds up: 1025 bytes in blocks of 1024 make 2. Empty input still gets one block, so that the
  // stream has an end.
  const std::size_t count = std::max<std::size_t>(1, (bytes.size() + block_size - 1) / block_size);
  std::vector<std::string> blocks(count);
  std::atomic<std::size_t> next = 0;
  std::atomic<bool> failed = false;
  const auto work = [&] {
    for (std::size_t i = next++; i < count && !failed; i = next++) {
      try {
        blocks[i] =
            deflate_block(bytes.substr(std::min(bytes.size(), i * block_size), block_size), i + 1 == count);
      } catch (const std::exception&) {
        // An exception leaving a thread would end the program, so it becomes a flag, checked after
        // the joins.
        failed = true;
      }
    }
  };
  std::vector<std::thread> helpers;
  // Counting starts at 1 because the calling thread works too: 4 threads and 3 blocks start 2
  // helpers.
  for (std::size_t t = 1; t < std::min(threads, count); ++t) helpers.emplace_back(work);
  work();
  for (auto& helper : helpers) helper.join();
  if (failed) throw std::runtime_error("deflate failed");
  std::string out;
  std::size_t total = 0;
  for (const auto& block : blocks) total += block.size();
  out.reserve(total);
  for (const auto& block : blocks) out += block;
  return out;
}

std::string inflate_raw(std::string_view compressed) {
  z_stream stream{};
  if (inflateInit2(&stream, -15) != Z_OK) throw std::runtime_error("inflate: cannot start");
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  stream.avail_in = static_cast<uInt>(compressed.size());
  std::string out;
  char buffer[1 << 16];
  int result = Z_OK;
  while (result == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    result = inflate(&stream, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - stream.avail_out);
    if (result == Z_BUF_ERROR && stream.avail_in == 0) break;
  }
  inflateEnd(&stream);
  // Input that stops early never reaches Z_STREAM_END and is refused here.
  if (result != Z_STREAM_END) throw std::runtime_error("inflate: malformed or unfinished stream");
  return out;
}

}  // namespace qm::shell
