// qm-updater-keygen <public key file> <secret key file>
//
// Makes a new Ed25519 key pair for signing updates, writes both halves as minisign key files
// (the secret one unencrypted and readable by its owner only; keep it out of the repository)
// and prints the public key setting: the base64 of the public-key file.

#include <sodium.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>

#include "core/minisign.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: qm-updater-keygen <public key file> <secret key file>\n");
    return 2;
  }
  if (sodium_init() < 0) return 1;
  qm::shell::MinisignPublicKey public_key;
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_key{};
  crypto_sign_keypair(public_key.key.data(), secret_key.data());
  randombytes_buf(public_key.key_id.data(), public_key.key_id.size());

  const std::string public_text = qm::shell::format_minisign_public_key(public_key);
  const std::string secret_text = qm::shell::format_minisign_secret_key(public_key.key_id, secret_key);
  sodium_memzero(secret_key.data(), secret_key.size());

  const mode_t old_mask = umask(077);
  std::ofstream secret_out(argv[2], std::ios::binary | std::ios::trunc);
  secret_out << secret_text;
  umask(old_mask);
  std::ofstream public_out(argv[1], std::ios::binary | std::ios::trunc);
  public_out << public_text;
  if (!secret_out.flush() || !public_out.flush()) {
    std::fprintf(stderr, "qm-updater-keygen: cannot write the key files\n");
    return 1;
  }
  std::printf("%s\n", qm::shell::base64_encode(public_text).c_str());
  return 0;
}
