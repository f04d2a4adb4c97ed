/*
 * Answers a request path from the embedded asset table with bytes, content type and headers. The
 * path is turned into a short list of candidate keys, and the first one present is decompressed.
 * Its type comes from the leading bytes where a signature matches and otherwise from the extension
 * of the file found. HTML answers also get a policy extended with the hashes of the page served,
 * not of the path requested.
 */
#include "context/frontend_server.h"

#include <algorithm>
#include <array>

#include "context/app_context.h"

namespace qm::context {
namespace {

// The length is tested first because substr throws when the offset lies past the end.
bool at(std::string_view bytes, std::size_t offset, std::string_view signature) {
  return bytes.size() >= offset + signature.size() && bytes.substr(offset, signature.size()) == signature;
}

// Reads the byte as unsigned, since a signed char holding 0xFF would compare as -1. There is no
// bounds check, so callers test the length beforehand.
std::uint8_t byte(std::string_view bytes, std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); }

/// An MPEG audio frame header: 11 sync bits, a version that is not reserved, layer III, II or I.
bool is_mpeg_audio_frame(std::string_view bytes) {
  // Example: FF FB 90 64 has all sync bits set, version 3, layer 1, bitrate 9 and rate 0, so it
  // passes. Layer 0 is refused below, which leaves ADTS headers to is_adts_frame.
  if (bytes.size() < 4 || byte(bytes, 0) != 0xFF || (byte(bytes, 1) & 0xE0) != 0xE0) return false;
  const int version = (byte(bytes, 1) >> 3) & 0x3;
  const int layer = (byte(bytes, 1) >> 1) & 0x3;
  const int bitrate = byte(bytes, 2) >> 4;
  const int rate = (byte(bytes, 2) >> 2) & 0x3;
  return version != 1 && layer != 0 && bitrate != 0xF && rate != 0x3;
}

/// An AAC ADTS header: sync bits with layer 00.
bool is_adts_frame(std::string_view bytes) {
  // The mask 0xF6 ignores the version bit and the checksum bit, so a second byte of F0, F1, F8 or
  // F9 is accepted.
  return bytes.size() >= 7 && byte(bytes, 0) == 0xFF && (byte(bytes, 1) & 0xF6) == 0xF0;
}

/// A Windows bitmap: "BM" and a known DIB header size, so text beginning "BM" is not taken.
bool is_bmp(std::string_view bytes) {
  // The DIB header size is a little-endian number at bytes 14 to 17, hence at least 18 bytes.
  if (!at(bytes, 0, "BM") || bytes.size() < 18) return false;
  const unsigned dib = byte(bytes, 14) | byte(bytes, 15) << 8 | byte(bytes, 16) << 16 | byte(bytes, 17) << 24;
  return dib == 12 || dib == 40 || dib == 52 || dib == 56 || dib == 108 || dib == 124;
}

// Reads the major brand of an MP4-family file. The first four bytes are the box length, so the
// "ftyp" mark sits at offset 4 and the brand at 8. Brands not listed, such as "isom", count as
// video.
std::string_view iso_media_type(std::string_view bytes) {
  if (!at(bytes, 4, "ftyp") || bytes.size() < 12) return {};
  const std::string_view brand = bytes.substr(8, 4);
  if (brand == "avif" || brand == "avis") return "image/avif";
  if (brand == "M4A " || brand == "M4B ") return "audio/mp4";
  return "video/mp4";
}

// Changes A to Z only, whatever the locale; bytes of multi-byte characters stay as they are.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return out;
}

}  // namespace

// The first match wins, and the returned view points to a string literal, so it outlives the bytes
// examined.
std::string_view sniff_mime_type(std::string_view bytes) {
  using namespace std::string_view_literals;
  if (at(bytes, 0, "\x89PNG\r\n\x1A\n"sv)) return "image/png";
  if (at(bytes, 0, "\xFF\xD8\xFF"sv)) return "image/jpeg";
  if (at(bytes, 0, "GIF87a") || at(bytes, 0, "GIF89a")) return "image/gif";
  if (at(bytes, 0, "RIFF") && at(bytes, 8, "WEBP")) return "image/webp";
  if (at(bytes, 0, "RIFF") && at(bytes, 8, "WAVE")) return "audio/wav";
  // The sv suffix keeps the NULs in the signature; a plain literal would end at the first one and
  // become an empty signature that matches everything. The image count in bytes 4 and 5 must also
  // be non-zero.
  if (at(bytes, 0, "\0\0\1\0"sv) && bytes.size() >= 6 && (byte(bytes, 4) | byte(bytes, 5)) != 0)
    return "image/vnd.microsoft.icon";
  if (is_bmp(bytes)) return "image/bmp";
  if (auto type = iso_media_type(bytes); !type.empty()) return type;
  if (at(bytes, 0, "PK\3\4"sv) || at(bytes, 0, "PK\5\6"sv)) return "application/zip";
  if (at(bytes, 0, "\x1F\x8B"sv)) return "application/gzip";
  if (at(bytes, 0, "wOFF")) return "font/woff";
  if (at(bytes, 0, "wOF2")) return "font/woff2";
  if (at(bytes, 0, "OTTO")) return "font/otf";
  if (at(bytes, 0, "\0\1\0\0\0"sv)) return "font/ttf";
  if (at(bytes, 0, "%PDF-")) return "application/pdf";
  if (at(bytes, 0, "\0asm"sv)) return "application/wasm";
  if (at(bytes, 0, "OggS")) return "audio/ogg";
  if (at(bytes, 0, "fLaC")) return "audio/flac";
  if (at(bytes, 0, "ID3") || is_mpeg_audio_frame(bytes)) return "audio/mpeg";
  if (is_adts_frame(bytes)) return "audio/aac";
  if (at(bytes, 0, "MThd")) return "audio/midi";
  if (at(bytes, 0, "\x1A\x45\xDF\xA3"sv)) return "video/webm";
  return {};
}

// The last dot is searched in the whole path, not just the file name: "/v1.2/page" gives the
// extension "2/page", which no row matches, so the answer is "text/html".
std::string_view mime_type_for_path(std::string_view path) {
  const auto dot = path.rfind('.');
  if (dot == std::string_view::npos) return "text/html";
  const std::string extension = ascii_lower(path.substr(dot + 1));
  // The array size must equal the number of rows. A larger size would add blank rows, whose empty
  // extension matches a path ending in a dot and yields an empty type.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kTypes{{
      {"css", "text/css"},
      {"less", "text/css"},
      {"sass", "text/css"},
      {"styl", "text/css"},
      {"csv", "text/csv"},
      {"html", "text/html"},
      {"ico", "image/vnd.microsoft.icon"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"json", "application/json"},
      {"jsonld", "application/ld+json"},
      {"mp4", "video/mp4"},
      {"bin", "application/octet-stream"},
      {"rtf", "application/rtf"},
      {"svg", "image/svg+xml"},
      {"txt", "text/plain"},
  }};
  for (const auto& [ext, type] : kTypes)
    if (ext == extension) return type;
  return "text/html";
}

SchemeResponse EmbeddedAssetProvider::serve(std::string_view path) const {
  SchemeResponse response;
  // Added before any return, so the 404 and 500 answers carry it too.
  response.headers.emplace_back("Access-Control-Allow-Origin", origin_);

  // At most one slash is taken from each end, and the leading one is put back below, so "guide",
  // "/guide" and "/guide/" all become "/guide". Both "/" and an empty path become "/index.html".
  if (path.ends_with('/')) path.remove_suffix(1);
  if (path.starts_with('/')) path.remove_prefix(1);
  const std::string base = "/" + (path.empty() ? std::string("index.html") : std::string(path));
  const EmbeddedFile* file = nullptr;
  // For "/guide" this tries "/guide", "/guide.html", "/guide/index.html" and then "/index.html". A
  // 404 therefore happens only when the table has no "/index.html" either.
  for (const std::string& key : {base, base + ".html", base + "/index.html", std::string("/index.html")}) {
    if ((file = table_.find(key))) break;
  }
  if (!file) {
    response.status = 404;
    response.mime_type = "text/plain";
    return response;
  }
  auto bytes = table_.get(file->key);
  if (!bytes) {
    response.status = 500;
    response.mime_type = "text/plain";
    return response;
  }
  // Typed by the file actually served, so a fallback page is always HTML.
  const std::string_view key = file->key;
  std::string_view type;
  // SVG is text, so its type is left to the extension.
  if (!ascii_lower(key).ends_with(".svg")) type = sniff_mime_type(*bytes);
  if (type.empty() || type == "text/plain") type = mime_type_for_path(key);
  response.mime_type = type;
  if (key.ends_with(".html"))
    response.headers.emplace_back("Content-Security-Policy",
                                  policy_with_script_hashes(policy_, table_.page_hashes(key)));
  // The bytes are moved only after sniffing has read them; the key views the table's entry and is
  // not affected.
  response.body = std::make_shared<const std::string>(std::move(*bytes));
  return response;
}

}  // namespace qm::context
