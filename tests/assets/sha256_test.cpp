/*
 * Checks the SHA-256 code against published digests, then checks that init, update and final give
 * the same digest as the one-shot sha256_hex.
 */
#include "assets/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace game {
namespace {

// The FIPS 180-4 example messages and the classic long ones.
TEST(Sha256, StandardVectors) {
  struct Case {
    std::string message;
    const char* digest;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    // Prints the length on failure, as one message is a million characters long.
    EXPECT_EQ(sha256_hex(c.message.data(), c.message.size()), c.digest) << c.message.size();
  }
}

// Feeding the bytes in pieces of any size gives the one-shot digest,
// including lengths around the 55/56/64-byte padding boundaries.
TEST(Sha256, IncrementalMatchesOneShot) {
  std::string data;
  // The factor 7 is odd, so the byte values repeat only after 256 steps and neighbouring 64-byte
  // blocks differ.
  for (int i = 0; i < 300; ++i) data.push_back(static_cast<char>(i * 7 + 3));
  // Padding adds at least 9 bytes: 55 + 9 fills one block exactly, while 56 needs a second.
  for (size_t len : {0u, 1u, 55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u, 300u}) {
    const std::string expected = sha256_hex(data.data(), len);
    for (size_t piece : {1u, 3u, 63u, 64u, 100u}) {
      Sha256 s;
      sha256_init(s);
      // std::min shortens the last piece. For length 0 no update runs, so final must work straight
      // after init.
      for (size_t at = 0; at < len; at += piece) sha256_update(s, data.data() + at, std::min(piece, len - at));
      EXPECT_EQ(sha256_final(s), expected) << len << "/" << piece;
    }
  }
}

}  // namespace
}  // namespace game
