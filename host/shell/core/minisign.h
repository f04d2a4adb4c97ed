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
