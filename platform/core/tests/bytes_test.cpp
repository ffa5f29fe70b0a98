// Short copies and compares done inline must be the library's for every length they take apart.
#include "platform/core/bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace plr::core {
namespace {

TEST(Bytes, EveryLengthIsCopiedExactlyAndComparedByEveryByte) {
  std::string from(48, '\0');
  for (std::size_t i = 0; i < from.size(); ++i) from[i] = static_cast<char>('A' + i);
  for (std::size_t n = 0; n <= 40; ++n) {
    // Guards on both sides: nothing outside the n bytes is touched.
    std::string to(n + 16, '#');
    CopyBytes(to.data() + 8, from.data(), n);
    EXPECT_EQ(to.substr(8, n), from.substr(0, n)) << n;
    EXPECT_EQ(to.substr(0, 8), "########") << n;
    EXPECT_EQ(to.substr(8 + n), "########") << n;

    EXPECT_TRUE(SameBytes(to.data() + 8, from.data(), n)) << n;
    for (std::size_t at = 0; at < n; ++at) {
      std::string other = from.substr(0, n);
      other[at] = '*';
      EXPECT_FALSE(SameBytes(other.data(), from.data(), n)) << n << " differing at " << at;
      EXPECT_FALSE(SameText(other, from.substr(0, n))) << n << " differing at " << at;
    }
  }
  EXPECT_FALSE(SameText("Arial", "Arial Narrow"));
}

TEST(Bytes, BigEndianNumbersReadTheirHighBytesFirst) {
  const char bytes[] = {'\x00', '\x01', '\xFF', '\xFE', '\x80'};
  EXPECT_EQ(Be16(bytes), 0x0001u);
  EXPECT_EQ(Be16(bytes + 2), 0xFFFEu);  // bytes above 0x7F are not taken as negative
  EXPECT_EQ(Be32(bytes), 0x0001FFFEu);
  EXPECT_EQ(Be32(bytes + 1), 0x01FFFE80u);
}

}  // namespace
}  // namespace plr::core
