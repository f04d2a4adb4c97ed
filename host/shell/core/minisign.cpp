/*
 * Reads and writes minisign key files and checks a file against a minisign signature, with
 * libsodium doing the base64, hashing and Ed25519 work. The parsers cut the text into lines,
 * decode the base64 ones into fixed-layout records and copy the fields out by offset once the size
 * has been checked. Verification parses the signature, compares key ids, reads the file whole or
 * through a hash, then checks the signature over the content and the global one over the trusted
 * comment. Failures come back as text, not as exceptions thrown here.
 */
#include "core/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <vector>

namespace qm::shell {
namespace {

constexpr std::string_view kCommentPrefix = "untrusted comment:";
constexpr std::string_view kSignatureAlgorithm = "Ed";
// Differs from the plain algorithm only in the case of its second letter, so comparisons must stay
// case-sensitive.
constexpr std::string_view kPrehashedAlgorithm = "ED";
// Ends with a space, unlike the untrusted prefix: what follows it is signed text and must be cut
// at exactly the right byte.
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
// Algorithm, key id and signature, 74 bytes in all; the key record below has 42.
constexpr std::size_t kSignatureRecordSize = 2 + 8 + 64;
constexpr std::size_t kKeyRecordSize = 2 + 8 + 32;

// Copies nothing and adds no terminator, so the viewed text must outlive the pointer and its size
// must be passed along.
const unsigned char* bytes_of(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

/// Splits off one line; a "\r" before the "\n" belongs to the line end.
std::string_view take_line(std::string_view& rest) {
  // Without a line break the whole remainder is the line and `rest` becomes empty, so "a\r\nb"
  // gives "a", then "b", then empty lines. A final newline also leaves `rest` empty, which is why
  // the parsers do not count it as an extra line.
  const auto end = rest.find('\n');
  std::string_view line = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  // The length includes the terminator: three bytes need 4 + 1, and no bytes need 1, which ends as
  // an empty string.
  const std::size_t size = sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  std::string out(size, '\0');
  sodium_bin2base64(out.data(), size, bytes_of(bytes), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(size - 1);  // the encoder writes a terminating NUL
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  // Three bytes for each full group of four characters, plus three so that an incomplete group
  // still has room.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t size = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                        nullptr, &size, &end, sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  // Given an end pointer, libsodium reports where it stopped instead of failing on leftovers.
  // "QUJD" followed by a newline would decode to "ABC" without this check.
  if (end != text.data() + text.size()) return std::nullopt;  // trailing characters
  out.resize(size);
  return out;
}

std::string minisign_key_id_hex(const std::array<unsigned char, 8>& key_id) {
  std::string hex;
  char digits[3];
  // Walks from the last byte to the first because the number is little-endian: bytes 01 02 ... 08
  // give "0807060504030201". Two digits a byte keep leading zeros, so the result has 16
  // characters.
  for (auto it = key_id.rbegin(); it != key_id.rend(); ++it) {
    std::snprintf(digits, sizeof digits, "%02X", *it);
    hex += digits;
  }
  return hex;
}

std::string format_minisign_public_key(const MinisignPublicKey& key) {
  std::string record(kSignatureAlgorithm);
  // The explicit length keeps zero bytes, at which a plain C string would end.
  record.append(reinterpret_cast<const char*>(key.key_id.data()), key.key_id.size());
  record.append(reinterpret_cast<const char*>(key.key.data()), key.key.size());
  return std::string(kCommentPrefix) + " minisign public key " + minisign_key_id_hex(key.key_id) + "\n" +
         base64_encode(record) + "\n";
}

std::optional<MinisignPublicKey> parse_minisign_public_key(std::string_view file_text, std::string& error) {
  std::string_view rest = file_text;
  const std::string_view comment = take_line(rest);
  const std::string_view key_line = take_line(rest);
  if (!rest.empty()) {
    error = "the public key file has more than two lines";
    return std::nullopt;
  }
  if (!comment.starts_with(kCommentPrefix)) {
    error = "the public key file does not start with an untrusted comment";
    return std::nullopt;
  }
  const auto record = base64_decode(key_line);
  if (!record) {
    error = "the public key line is not valid base64";
    return std::nullopt;
  }
  // The copies below use fixed offsets and counts, so the exact size has to be settled first.
  if (record->size() != kKeyRecordSize) {
    error = "the public key record has " + std::to_string(record->size()) + " bytes, expected " +
            std::to_string(kKeyRecordSize);
    return std::nullopt;
  }
  if (!record->starts_with(kSignatureAlgorithm)) {
    error = "the public key is not an Ed25519 minisign key";
    return std::nullopt;
  }
  MinisignPublicKey key;
  std::copy_n(record->begin() + 2, key.key_id.size(), key.key_id.begin());
  // The key starts at 10, after the 2-byte algorithm and the 8-byte id.
  std::copy_n(record->begin() + 10, key.key.size(), key.key.begin());
  return key;
}

std::string format_minisign_secret_key(const std::array<unsigned char, 8>& key_id,
                                       const std::array<unsigned char, 64>& secret_key) {
  // libsodium returns 1 when it was already started, so only a negative value is a failure; the
  // caller then gets an empty string.
  if (sodium_init() < 0) return {};
  // Signature algorithm, key-derivation algorithm (none: not encrypted), checksum algorithm,
  // salt, ops and memory limits, then key id, secret key and the BLAKE2b checksum over
  // algorithm, key id and secret key.
  std::string record(kSignatureAlgorithm);
  record.append(2, '\0');
  record += "B2";
  record.append(32 + 8 + 8, '\0');
  // Key id and secret key are joined once and used for both the checksum and the record, so the
  // two cannot disagree.
  std::string keynum(reinterpret_cast<const char*>(key_id.data()), key_id.size());
  keynum.append(reinterpret_cast<const char*>(secret_key.data()), secret_key.size());
  std::array<unsigned char, 32> checksum{};
  crypto_generichash_state state;
  // No key is passed, which makes this a plain 32-byte BLAKE2b hash. The updates act like one
  // joined input, so their order is part of the format.
  crypto_generichash_init(&state, nullptr, 0, checksum.size());
  crypto_generichash_update(&state, bytes_of(kSignatureAlgorithm), kSignatureAlgorithm.size());
  crypto_generichash_update(&state, bytes_of(keynum), keynum.size());
  crypto_generichash_final(&state, checksum.data(), checksum.size());
  record += keynum;
  record.append(reinterpret_cast<const char*>(checksum.data()), checksum.size());
  return std::string(kCommentPrefix) + " minisign encrypted secret key\n" + base64_encode(record) + "\n";
}

std::optional<MinisignSignature> parse_minisign_signature(std::string_view file_text, std::string& error) {
  std::string_view rest = file_text;
  // Missing lines come out empty and are caught by the checks below; an empty global line, for
  // instance, decodes to 0 bytes instead of 64.
  const std::string_view comment = take_line(rest);
  const std::string_view signature_line = take_line(rest);
  const std::string_view trusted_line = take_line(rest);
  const std::string_view global_line = take_line(rest);
  if (!rest.empty()) {
    error = "the signature file has more than four lines";
    return std::nullopt;
  }
  if (!comment.starts_with(kCommentPrefix)) {
    error = "the signature file does not start with an untrusted comment";
    return std::nullopt;
  }
  const auto record = base64_decode(signature_line);
  if (!record || record->size() != kSignatureRecordSize) {
    error = "the signature line is not a " + std::to_string(kSignatureRecordSize) + "-byte base64 record";
    return std::nullopt;
  }
  MinisignSignature result;
  const std::string_view algorithm = std::string_view(*record).substr(0, 2);
  if (algorithm == kPrehashedAlgorithm) {
    result.prehashed = true;
  } else if (algorithm != kSignatureAlgorithm) {
    error = "the signature's algorithm is not Ed25519";
    return std::nullopt;
  }
  std::copy_n(record->begin() + 2, result.key_id.size(), result.key_id.begin());
  std::copy_n(record->begin() + 10, result.signature.size(), result.signature.begin());
  if (!trusted_line.starts_with(kTrustedPrefix)) {
    error = "the signature file has no trusted comment";
    return std::nullopt;
  }
  // Kept without prefix and line end, since these exact bytes are verified after the signature.
  result.trusted_comment = std::string(trusted_line.substr(kTrustedPrefix.size()));
  const auto global = base64_decode(global_line);
  if (!global || global->size() != result.global_signature.size()) {
    error = "the global signature is not a 64-byte base64 record";
    return std::nullopt;
  }
  std::copy(global->begin(), global->end(), result.global_signature.begin());
  return result;
}

// An empty result means success, so a caller that tests the optional for a value is testing for
// failure.
std::optional<std::string> verify_minisign_file(const MinisignPublicKey& key, std::string_view signature_text,
                                                const std::string& file) {
  if (sodium_init() < 0) return "the signature library could not start";
  std::string error;
  const auto signature = parse_minisign_signature(signature_text, error);
  if (!signature) return error;
  if (signature->key_id != key.key_id)
    return "the package was signed with key " + minisign_key_id_hex(signature->key_id) + ", not with key " +
           minisign_key_id_hex(key.key_id);
  std::ifstream in(file, std::ios::binary);
  if (!in) return "cannot read the package " + file;
  std::vector<char> buffer(1 << 16);
  std::string message;
  if (signature->prehashed) {
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    // The last read usually comes up short and sets the fail state although it delivered bytes, so
    // `gcount` decides too. A 100,000-byte file arrives as 65,536, then 34,464, then 0 bytes,
    // which ends the loop.
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0)
      crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()),
                                static_cast<unsigned long long>(in.gcount()));
    unsigned char hash[crypto_generichash_BYTES_MAX];
    crypto_generichash_final(&state, hash, sizeof hash);
    message.assign(reinterpret_cast<const char*>(hash), sizeof hash);
  } else {
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
      message.append(buffer.data(), static_cast<std::size_t>(in.gcount()));
      // Checked after every block, so memory use passes the limit by at most one 64 KiB block; a
      // file of exactly the limit is accepted.
      if (message.size() > kMaxLegacySignedBytes) return "the package is too large for a legacy signature";
    }
  }
  // Reaching the end also leaves the stream failed, so only `bad` tells a read error apart.
  // Without this, a half-read file would be reported as a mismatched signature.
  if (in.bad()) return "cannot read the package " + file;
  if (crypto_sign_verify_detached(signature->signature.data(), bytes_of(message), message.size(),
                                  key.key.data()) != 0)
    return "the package's signature does not match";
  // The global signature covers the 64 signature bytes and then the comment, which ties the
  // comment to this one signature; the file itself is not part of it.
  std::string global_message(reinterpret_cast<const char*>(signature->signature.data()),
                             signature->signature.size());
  global_message += signature->trusted_comment;
  if (crypto_sign_verify_detached(signature->global_signature.data(), bytes_of(global_message),
                                  global_message.size(), key.key.data()) != 0)
    return "the signature's trusted comment does not match";
  return std::nullopt;
}

}  // namespace qm::shell
