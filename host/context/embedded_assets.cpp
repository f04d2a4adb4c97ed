/*
 * Looks up embedded front-end files and page hashes by binary search and unpacks files on request.
 * Both lists must be sorted by key in plain byte order, or lookups miss entries that exist.
 */
#include "context/embedded_assets.h"

#include <brotli/decode.h>

#include <algorithm>

namespace qm::context {

const EmbeddedFile* EmbeddedAssetTable::find(std::string_view key) const {
  const auto it = std::lower_bound(files.begin(), files.end(), key,
                                   [](const EmbeddedFile& file, std::string_view k) { return file.key < k; });
  // lower_bound gives the first key not less than the wanted one, so equality still has to be
  // checked.
  return it != files.end() && it->key == key ? &*it : nullptr;
}

std::string_view EmbeddedAssetTable::compressed(const EmbeddedFile& file) const {
  return {reinterpret_cast<const char*>(data) + file.offset, file.compressed_size};
}

std::optional<std::string> EmbeddedAssetTable::get(std::string_view key) const {
  const EmbeddedFile* file = find(key);
  if (!file) return std::nullopt;
  std::string bytes(file->size, '\0');
  std::size_t decoded = bytes.size();
  const auto stream = compressed(*file);
  // `decoded` goes in as the buffer's capacity and comes back as the bytes written; a stream
  // shorter than the recorded size is refused too.
  if (BrotliDecoderDecompress(stream.size(), reinterpret_cast<const std::uint8_t*>(stream.data()), &decoded,
                              reinterpret_cast<std::uint8_t*>(bytes.data())) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      decoded != bytes.size())
    return std::nullopt;
  return bytes;
}

std::vector<std::string_view> EmbeddedAssetTable::page_hashes(std::string_view page) const {
  std::vector<std::string_view> hashes;
  const auto it =
      std::lower_bound(page_script_hashes.begin(), page_script_hashes.end(), page,
                       [](const PageScriptHashes& entry, std::string_view p) { return entry.page < p; });
  // A page without inline scripts has no entry and gets just the script files' hashes.
  if (it != page_script_hashes.end() && it->page == page) hashes.assign(it->hashes.begin(), it->hashes.end());
  hashes.insert(hashes.end(), script_hashes.begin(), script_hashes.end());
  return hashes;
}

}  // namespace qm::context
