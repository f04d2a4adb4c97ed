#include "context/frontend_embedding.h"

#include <brotli/encode.h>
#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace qm::context::embedding {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f'; }

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

/// Case-insensitive match of the lower-case `word` at `i`.
bool matches_at(std::string_view text, std::size_t i, std::string_view word) {
  if (text.size() < i + word.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k)
    if (lower(text[i + k]) != word[k]) return false;
  return true;
}

/// `word` (a tag opener such as "</script") at `i`, followed by a character that ends a tag name.
bool tag_at(std::string_view text, std::size_t i, std::string_view word) {
  if (!matches_at(text, i, word)) return false;
  const std::size_t after = i + word.size();
  return after < text.size() && (is_space(text[after]) || text[after] == '/' || text[after] == '>');
}

/// The input stream's preprocessing: CRLF and lone CR become LF.
std::string normalise_newlines(std::string_view html) {
  std::string out;
  out.reserve(html.size());
  for (std::size_t i = 0; i < html.size(); ++i) {
    if (html[i] == '\r') {
      out += '\n';
      if (i + 1 < html.size() && html[i + 1] == '\n') ++i;
    } else {
      out += html[i];
    }
  }
  return out;
}

/// Where the script element's text that starts at `i` ends (at its "</script"), following the
/// parser's script-data states, escaped ("<!--") and double-escaped ("<!--<script>") included.
std::size_t script_end(std::string_view html, std::size_t i) {
  enum State { kData, kEscaped, kEscapedDash, kEscapedDashDash, kDouble, kDoubleDash, kDoubleDashDash };
  State state = kData;
  while (i < html.size()) {
    const char c = html[i];
    switch (state) {
      case kData:
        if (tag_at(html, i, "</script")) return i;
        if (html.substr(i, 4) == "<!--") {
          state = kEscapedDashDash;
          i += 4;
          continue;
        }
        break;
      case kEscaped:
      case kEscapedDash:
      case kEscapedDashDash:
        if (c == '-') {
          state = state == kEscaped ? kEscapedDash : kEscapedDashDash;
        } else if (c == '<') {
          if (tag_at(html, i, "</script")) return i;
          state = kEscaped;
          if (tag_at(html, i, "<script")) {
            state = kDouble;
            i += 7;
            continue;
          }
        } else {
          state = c == '>' && state == kEscapedDashDash ? kData : kEscaped;
        }
        break;
      case kDouble:
      case kDoubleDash:
      case kDoubleDashDash:
        if (c == '-') {
          state = state == kDouble ? kDoubleDash : kDoubleDashDash;
        } else if (c == '<') {
          state = kDouble;
          if (tag_at(html, i, "</script")) {
            state = kEscaped;
            i += 8;
            continue;
          }
        } else {
          state = c == '>' && state == kDoubleDashDash ? kData : kDouble;
        }
        break;
    }
    ++i;
  }
  return html.size();
}

struct StartTag {
  std::string name;
  std::vector<std::string> attributes;
  std::size_t end = 0;  // just past its ">"
};

/// Reads the start tag whose "<" is at `i` (a letter follows it).
StartTag read_start_tag(std::string_view html, std::size_t i) {
  StartTag tag;
  ++i;
  while (i < html.size() && !is_space(html[i]) && html[i] != '/' && html[i] != '>')
    tag.name += lower(html[i++]);
  while (i < html.size() && html[i] != '>') {
    if (is_space(html[i]) || html[i] == '/') {
      ++i;
      continue;
    }
    std::string name;
    // An attribute name takes at least one character, even "=".
    do name += lower(html[i++]);
    while (i < html.size() && !is_space(html[i]) && html[i] != '/' && html[i] != '>' && html[i] != '=');
    tag.attributes.push_back(name);
    while (i < html.size() && is_space(html[i])) ++i;
    if (i >= html.size() || html[i] != '=') continue;
    ++i;
    while (i < html.size() && is_space(html[i])) ++i;
    if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
      const auto close = html.find(html[i], i + 1);
      i = close == std::string_view::npos ? html.size() : close + 1;
    } else {
      while (i < html.size() && !is_space(html[i]) && html[i] != '>') ++i;
    }
  }
  tag.end = std::min(i + 1, html.size());
  return tag;
}

/// Elements whose content is text up to their own end tag.
bool is_raw_text(std::string_view name) {
  for (std::string_view raw :
       {"style", "xmp", "iframe", "noembed", "noframes", "noscript", "textarea", "title"})
    if (name == raw) return true;
  return false;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string compress(std::string_view bytes) {
  // The largest files (archives, fonts) compress little and slowly at the top quality.
  const int quality = bytes.size() > (1u << 20) ? 9 : BROTLI_MAX_QUALITY;
  const int window = bytes.size() > (1u << 22) ? BROTLI_MAX_WINDOW_BITS : BROTLI_DEFAULT_WINDOW;
  std::string out(std::max<std::size_t>(BrotliEncoderMaxCompressedSize(bytes.size()), 64), '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(quality, window, BROTLI_MODE_GENERIC, bytes.size(),
                             reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data())))
    throw std::runtime_error("Brotli compression failed");
  out.resize(size);
  return out;
}

std::string cxx_literal(std::string_view text) {
  std::string out = "\"";
  char escape[8];
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\' || u < 0x20 || u >= 0x7F || c == '?') {
      std::snprintf(escape, sizeof escape, "\\%03o", u);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

std::vector<std::string> inline_scripts(std::string_view source) {
  const std::string html = normalise_newlines(source);
  std::vector<std::string> scripts;
  std::size_t i = 0;
  while (i < html.size()) {
    if (html[i] != '<') {
      ++i;
      continue;
    }
    if (html.compare(i, 4, "<!--") == 0) {
      // "<!-->" and "<!--->" end at once.
      if (html.compare(i + 4, 1, ">") == 0) {
        i += 5;
      } else if (html.compare(i + 4, 2, "->") == 0) {
        i += 6;
      } else {
        const auto end = html.find("-->", i + 4);
        i = end == std::string::npos ? html.size() : end + 3;
      }
    } else if (i + 1 < html.size() && (html[i + 1] == '!' || html[i + 1] == '?' || html[i + 1] == '/')) {
      const auto end = html.find('>', i + 1);  // doctype, bogus comment or end tag
      i = end == std::string::npos ? html.size() : end + 1;
    } else if (i + 1 < html.size() && is_letter(html[i + 1])) {
      const StartTag tag = read_start_tag(html, i);
      i = tag.end;
      if (tag.name == "script") {
        const std::size_t end = script_end(html, i);
        if (std::find(tag.attributes.begin(), tag.attributes.end(), "src") == tag.attributes.end()) {
          std::string text;
          for (const char c : std::string_view(html).substr(i, end - i))
            text += c == '\0' ? "\xEF\xBF\xBD" : std::string(1, c);
          scripts.push_back(std::move(text));
        }
        i = end;
      } else if (is_raw_text(tag.name)) {
        const std::string close = "</" + tag.name;
        while (i < html.size() && !tag_at(html, i, close)) ++i;
      }
    } else {
      ++i;
    }
  }
  return scripts;
}

std::string sha256_source(std::string_view bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char base64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(base64, sizeof base64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return std::string("'sha256-") + base64 + "'";
}

BuiltTable build_table(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
  if (!fs::is_directory(folder)) throw std::runtime_error("not a folder: " + folder.string());

  std::map<std::string, fs::path> paths;  // key order
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    paths.emplace("/" + entry.path().lexically_relative(folder).generic_string(), entry.path());
  }

  BuiltTable table;
  std::vector<std::string> distinct;  // the bytes of each content
  std::map<std::string, std::size_t> content_by_bytes;
  for (const auto& [key, path] : paths) {
    std::string bytes = read_file(path);
    const auto dot = key.rfind('.');
    const std::string extension = dot == std::string::npos ? "" : key.substr(dot);
    if (extension == ".js") table.script_hashes.push_back(sha256_source(bytes));
    if (extension == ".html" || extension == ".htm") {
      std::vector<std::string> hashes;
      for (const auto& script : inline_scripts(bytes)) hashes.push_back(sha256_source(script));
      if (!hashes.empty()) table.page_script_hashes.emplace_back(key, std::move(hashes));
    }
    const std::uint64_t size = bytes.size();
    auto [it, added] = content_by_bytes.try_emplace(std::move(bytes), distinct.size());
    if (added) distinct.push_back(it->first);
    table.files.push_back({key, it->second, size});
  }

  // Compress the distinct contents in parallel; their order in the data stays fixed.
  std::vector<std::string> streams(distinct.size());
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  std::exception_ptr failure;
  std::mutex failure_mutex;
  const unsigned count = std::max(1u, std::min<unsigned>(std::thread::hardware_concurrency(), 16));
  for (unsigned w = 0; w < count; ++w) {
    workers.emplace_back([&] {
      for (std::size_t k; (k = next++) < distinct.size();) {
        try {
          streams[k] = compress(distinct[k]);
        } catch (...) {
          std::lock_guard lock(failure_mutex);
          failure = std::current_exception();
        }
      }
    });
  }
  for (auto& worker : workers) worker.join();
  if (failure) std::rethrow_exception(failure);
  for (const auto& stream : streams) {
    table.contents.push_back({table.data.size(), stream.size()});
    table.data += stream;
  }
  return table;
}

std::string index_source(const BuiltTable& table, std::string_view function, std::string_view symbol) {
  std::ostringstream out;
  out << "// Generated by qm-embed-frontend. Do not edit.\n"
      << "#include \"context/embedded_assets.h\"\n\n"
      << "extern \"C\" const unsigned char " << symbol << "[];\n\n"
      << "namespace qm::context {\nnamespace {\n\n";
  out << "constexpr EmbeddedFile kFiles[] = {\n";
  for (const auto& file : table.files) {
    const auto& content = table.contents[file.content];
    out << "    {" << cxx_literal(file.key) << ", " << content.offset << "u, " << content.compressed_size
        << "u, " << file.size << "u},\n";
  }
  if (table.files.empty()) out << "    {},\n";
  out << "};\n\n";
  const auto hash_list = [&](std::string_view name, const std::vector<std::string>& hashes) {
    out << "constexpr std::string_view " << name << "[] = {\n";
    for (const auto& hash : hashes) out << "    " << cxx_literal(hash) << ",\n";
    if (hashes.empty()) out << "    {},\n";
    out << "};\n";
  };
  hash_list("kScriptHashes", table.script_hashes);
  for (std::size_t p = 0; p < table.page_script_hashes.size(); ++p)
    hash_list("kPage" + std::to_string(p), table.page_script_hashes[p].second);
  out << "constexpr PageScriptHashes kPages[] = {\n";
  for (std::size_t p = 0; p < table.page_script_hashes.size(); ++p)
    out << "    {" << cxx_literal(table.page_script_hashes[p].first) << ", kPage" << p << "},\n";
  if (table.page_script_hashes.empty()) out << "    {},\n";
  out << "};\n\n}  // namespace\n\n";
  // Empty lists are written as one empty entry (C++ has no empty arrays) and cut off here.
  out << "const EmbeddedAssetTable& " << function << "() {\n"
      << "  static const EmbeddedAssetTable table{\n"
      << "      std::span(kFiles).first(" << table.files.size() << "u), " << symbol << ",\n"
      << "      std::span(kScriptHashes).first(" << table.script_hashes.size() << "u),\n"
      << "      std::span(kPages).first(" << table.page_script_hashes.size() << "u)};\n"
      << "  return table;\n}\n\n}  // namespace qm::context\n";
  return out.str();
}

std::string assembly_source(std::string_view symbol, const std::filesystem::path& data_file) {
  std::string path;
  for (const char c : data_file.string()) {
    if (c == '"' || c == '\\') path += '\\';
    path += c;
  }
  std::ostringstream out;
  out << "/* Generated by qm-embed-frontend. Do not edit. */\n"
      << "  .section .rodata." << symbol << ",\"a\",@progbits\n"
      << "  .balign 16\n"
      << "  .globl " << symbol << "\n"
      << "  .type " << symbol << ", @object\n"
      << symbol << ":\n"
      << "  .incbin \"" << path << "\"\n"
      << "  .byte 0\n"
      << "  .size " << symbol << ", . - " << symbol << "\n"
      << "  .section .note.GNU-stack,\"\",@progbits\n";
  return out.str();
}

}  // namespace qm::context::embedding
