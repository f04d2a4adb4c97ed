#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace qm::shell {

/// Standard base64 (with padding) over bytes held in a string.
std::string base64_encode(std::string_view bytes);
/// Strict standard base64: padding required, no whitespace; nothing when malformed.
std::optional<std::string> base64_decode(std::string_view text);

/// A minisign Ed25519 public key: its 8-byte key id and the 32-byte key.
struct MinisignPublicKey {
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 32> key{};
};

/// The key id as minisign shows it: the little-endian 64-bit number in upper-case hex.
std::string minisign_key_id_hex(const std::array<unsigned char, 8>& key_id);

/// The text of a minisign public-key file: "untrusted comment: ..." and the base64 of the
/// 42-byte key record ("Ed", key id, key), each line ended by "\n".
std::string format_minisign_public_key(const MinisignPublicKey& key);

/// Reads a minisign public-key file's text (a trailing newline and CRLF line ends allowed).
/// On failure returns nothing and says why in `error`.
std::optional<MinisignPublicKey> parse_minisign_public_key(std::string_view file_text, std::string& error);

/// The text of an unencrypted minisign secret-key file for an Ed25519 key pair (`secret_key`
/// is libsodium's 64-byte form). Used by the key generator only.
std::string format_minisign_secret_key(const std::array<unsigned char, 8>& key_id,
                                       const std::array<unsigned char, 64>& secret_key);

}  // namespace qm::shell

namespace qm::shell {

/// A parsed minisign signature file: the signature line's algorithm ("Ed": over the message
/// itself; "ED": over its BLAKE2b-512 hash), key id and signature, and the trusted comment with
/// its global signature (over the signature followed by the trusted comment's text).
struct MinisignSignature {
  bool prehashed = false;
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 64> signature{};
  std::string trusted_comment;
  std::array<unsigned char, 64> global_signature{};
};

/// Reads a signature file's text (four lines: untrusted comment, signature, trusted comment,
/// global signature; CRLF line ends and a missing final newline allowed). On failure returns
/// nothing and says why in `error`.
std::optional<MinisignSignature> parse_minisign_signature(std::string_view file_text, std::string& error);

/// The largest file a legacy ("Ed") signature is checked over: that algorithm needs the whole
/// message in memory. Pre-hashed signatures stream the file and have no limit of their own.
inline constexpr std::size_t kMaxLegacySignedBytes = std::size_t{512} << 20;

/// Verifies `file` against a signature file's text and `key`: the key id, the signature over
/// the file (or its hash) and the trusted comment's global signature must all hold. Returns
/// nothing when they do, else why not.
std::optional<std::string> verify_minisign_file(const MinisignPublicKey& key, std::string_view signature_text,
                                                const std::string& file);

}  // namespace qm::shell
