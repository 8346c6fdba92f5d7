/*
 * Checks the percent-encoding of single values and the joining of fields, where an & inside a
 * value must not pass for a separator.
 */
#include "net/form_body.h"

#include <gtest/gtest.h>

namespace {

TEST(FormBody, PercentEncodesLikeCurlEasyEscape) {
  const std::pair<std::string, std::string> cases[] = {
      {"AZaz09-._~", "AZaz09-._~"},
      {"a b&c=d+e/f", "a%20b%26c%3Dd%2Be%2Ff"},
      {"{\"os\":\"x\"}", "%7B%22os%22%3A%22x%22%7D"},
      {"下载失败", "%E4%B8%8B%E8%BD%BD%E5%A4%B1%E8%B4%A5"},
      {std::string("\0\x7f\xff", 3), "%00%7F%FF"},
      {"", ""},
  };
  for (const auto& [raw, encoded] : cases) EXPECT_EQ(net::PercentEncode(raw), encoded) << raw;
}

TEST(FormBody, FieldsInKeyOrderJoinedWithoutTrailingSeparator) {
  EXPECT_EQ(net::BuildFormBody({}), "");
  EXPECT_EQ(net::BuildFormBody({{"b", "2"}, {"a", "1"}}), "a=1&b=2");
  // Keys sort by byte value: the empty key first, then B (0x42), then a (0x61). An empty key or
  // value keeps its equals sign.
  EXPECT_EQ(net::BuildFormBody({{"B", ""}, {"a", "&"}, {"", "x"}}), "=x&B=&a=%26");
  EXPECT_EQ(net::BuildFormBody({{"last", "ends&&"}}), "last=ends%26%26");
}

}  // namespace
