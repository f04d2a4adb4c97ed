#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm::context {

/// One file of the embedded front end: its key ("/" + path inside the build folder) and where
/// its Brotli stream lies in the table's data. Identical files share one stream.
struct EmbeddedFile {
  std::string_view key;
  std::uint64_t offset = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t size = 0;
};

/// The inline-script hashes of one HTML page.
struct PageScriptHashes {
  std::string_view page;
  std::span<const std::string_view> hashes;
};

/// The front-end build folder compiled into the program: read-only static data made by
/// `qm-embed-frontend` at build time. Files are sorted by key; pages by page key. Hash sources
/// have the form "'sha256-<base64>'".
struct EmbeddedAssetTable {
  std::span<const EmbeddedFile> files;
  const unsigned char* data = nullptr;
  std::span<const std::string_view> script_hashes;
  std::span<const PageScriptHashes> page_script_hashes;

  /// The file under `key`, or nothing.
  const EmbeddedFile* find(std::string_view key) const;
  /// The file's Brotli stream.
  std::string_view compressed(const EmbeddedFile& file) const;
  /// The decompressed bytes of the file under `key`; decompressed anew on every call. Nothing
  /// when the key is absent or its stream is damaged.
  std::optional<std::string> get(std::string_view key) const;
  /// The page's inline-script hashes followed by every script file's hash.
  std::vector<std::string_view> page_hashes(std::string_view page) const;
};

/// The table of the front end this program was built with.
const EmbeddedAssetTable& embedded_frontend();

}  // namespace qm::context
