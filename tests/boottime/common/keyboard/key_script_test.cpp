// Key scripts: the keys they press and when, and the reasons a malformed
// script is refused.
#include <gtest/gtest.h>

#include "machine/clock.h"
#include "machine/keyboard_script.h"

namespace {

// Ticks in one second of the virtual clock; "0.0000001s" below parses to 1 tick.
constexpr std::int64_t kSecond = vh::Clock::kTicksPerSecond;

constexpr std::optional<std::int64_t> kWhenAsked;  // pressed when the program next waits for a key

struct Press {
  std::optional<std::int64_t> due;
  std::uint16_t makeCode;
};

struct GoodScript {
  const char* script;
  std::vector<Press> presses;
};

// Times are absolute, not gaps: in "1s:a,ESC,1s:b" both a and b are due at 1 s. Blanks around
// items are dropped, letters are read in either case, and equal times may repeat. An empty script
// gives no presses.
const GoodScript kGoodScripts[] = {
    {"2s:y", {{2 * kSecond, 0x15}}},
    {"10s:esc,13.5s:y", {{10 * kSecond, 0x01}, {135 * kSecond / 10, 0x15}}},
    {" n , q ,2s:Y", {{kWhenAsked, 0x31}, {kWhenAsked, 0x10}, {2 * kSecond, 0x15}}},
    {"1s:a,ESC,1s:b", {{kSecond, 0x1E}, {kWhenAsked, 0x01}, {kSecond, 0x30}}},
    {"0.0000001s:z,0.0000001s:m", {{1, 0x2C}, {1, 0x32}}},
    {"", {}},
};

TEST(KeyScript, PressesEachKeyAtItsMoment) {
  for (const auto& c : kGoodScripts) {
    SCOPED_TRACE(c.script);
    std::string error;
    auto keys = vh::ParseKeyScript(c.script, error);
    ASSERT_TRUE(keys) << error;
    ASSERT_EQ(keys->size(), c.presses.size());
    for (std::size_t i = 0; i < c.presses.size(); ++i) {
      // A press without a time compares equal only to kWhenAsked.
      EXPECT_EQ((*keys)[i].due, c.presses[i].due);
      EXPECT_EQ((*keys)[i].key.makeCode, c.presses[i].makeCode);
    }
  }
}

struct BadScript {
  const char* script;
  const char* error;
};

// Errors number items from 1 and quote the item as written, even an empty one between two commas.
// Seconds take at most seven decimals and may not be negative, end in a point or be as large as
// 1234567890. Times may not go back.
const BadScript kBadScripts[] = {
    {"2s:", "key script item 1 '2s:': a key is esc or a letter"},
    {"y,,n", "key script item 2 '': a key is esc or a letter"},
    {"enter", "key script item 1 'enter': a key is esc or a letter"},
    {"2s:1", "key script item 1 '2s:1': a key is esc or a letter"},
    {"2:y", "key script item 1 '2:y': a time is SECONDS followed by 's:', as in 2s:y"},
    {"xs:y", "key script item 1 'xs:y': a time is SECONDS followed by 's:', as in 2s:y"},
    {"2.s:y", "key script item 1 '2.s:y': a time is SECONDS followed by 's:', as in 2s:y"},
    {"-1s:y", "key script item 1 '-1s:y': a time is SECONDS followed by 's:', as in 2s:y"},
    {"1.12345678s:y", "key script item 1 '1.12345678s:y': a time is SECONDS followed by 's:', as in 2s:y"},
    {"1234567890s:y", "key script item 1 '1234567890s:y': a time is SECONDS followed by 's:', as in 2s:y"},
    {"5s:y,2s:n", "key script item 2 '2s:n': comes earlier than the key before it"},
};

TEST(KeyScript, MalformedScriptsAreRefusedWithTheItem) {
  for (const auto& c : kBadScripts) {
    SCOPED_TRACE(c.script);
    std::string error;
    EXPECT_FALSE(vh::ParseKeyScript(c.script, error));
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
