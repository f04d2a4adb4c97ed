#pragma once

// The build step that turns the front-end build folder into the embedded asset table.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm::context::embedding {

/// The text of every inline script element of an HTML page (a script element without a "src"
/// attribute), as the browser's HTML parser hands it to the content security policy check:
/// line ends normalised to "\n", NUL as U+FFFD, end found by the parser's script-data rules.
std::vector<std::string> inline_scripts(std::string_view html);

/// The content-security source of some bytes: "'sha256-<base64 of the SHA-256 digest>'".
std::string sha256_source(std::string_view bytes);

/// The table as built, before it is written out.
struct BuiltTable {
  struct File {
    std::string key;
    std::size_t content = 0;  // index into `contents`
    std::uint64_t size = 0;
  };
  struct Content {
    std::uint64_t offset = 0;
    std::uint64_t compressed_size = 0;
  };
  std::vector<File> files;  // sorted by key
  std::vector<Content> contents;
  std::string data;  // every distinct content's Brotli stream, back to back
  std::vector<std::string> script_hashes;
  std::vector<std::pair<std::string, std::vector<std::string>>> page_script_hashes;  // sorted by page
};

/// Reads every file below `folder` (keys "/" + relative path), compresses each distinct content
/// once and computes the script hashes. Throws std::runtime_error when the folder can't be read.
BuiltTable build_table(const std::filesystem::path& folder);

/// C++ source defining `qm::context::<function>()`, the table over the data at `symbol`.
std::string index_source(const BuiltTable& table, std::string_view function, std::string_view symbol);

/// Assembler source placing `data_file` into read-only data under `symbol`.
std::string assembly_source(std::string_view symbol, const std::filesystem::path& data_file);

}  // namespace qm::context::embedding
