/*
 * Checks that net::EncodeBase64 and net::DecodeBase64 undo each other, and that decoding gives
 * nullopt for text the encoder would not produce.
 */
#include "net/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

TEST(Base64, EncodesAndDecodesTheStandardExamples) {
  // RFC 4648, section 10, and bytes that need the "+" and "/" digits.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xfb\xff\xbf"s, "+/+/"},
      {"\0\0\0\0"s, "AAAAAA=="},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(net::EncodeBase64(bytes), text);
    EXPECT_EQ(net::DecodeBase64(text), bytes) << text;
  }
  std::string every_byte;
  for (int b = 0; b < 256; ++b) every_byte += static_cast<char>(b);
  EXPECT_EQ(net::DecodeBase64(net::EncodeBase64(every_byte)), every_byte);
}

TEST(Base64, RefusesEverySpellingButTheCanonicalOne) {
  // "Zh==" is refused because h is digit 33, binary 100001: a single byte uses only the top two
  // bits of the second digit, and the four left over must be zero, as in g, 32.
  for (const std::string& text :
       std::vector<std::string>{"Zg", "Zg=", "Zm9", "Zh==", "Zm9=", "Zm9v\n", " Zm9v", "Zm9v Zg==", "Zm=v",
                                "Zg==Zg==", "====", "Z===", "Zm9v-_8=", "Zm9v\0AAA"s, "Zm9vYmFy===="}) {
    EXPECT_EQ(net::DecodeBase64(text), std::nullopt) << text;
  }
}

}  // namespace
