/*
 * Checks number_to_text in two ways: a table fixes the exact text for chosen doubles, and a second
 * set is parsed back with strtod and must give the same value.
 */
#include "luau/runtime/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct NumberCase {
  double value;
  const char* text;
};

TEST(NumberText, LuauForm) {
  // Neighbouring rows pin where the layout changes: 1e20 is written out but 1e21 takes an
  // exponent, and 0.000001 stays plain while 1e-7 becomes 1e-07. Zero keeps its minus sign, NaN
  // does not.
  const NumberCase cases[] = {
      {0, "0"},
      {-0.0, "-0"},
      {1, "1"},
      {-7, "-7"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1.0 / 3, "0.3333333333333333"},
      {123.456, "123.456"},
      {1e15, "1000000000000000"},
      {9007199254740992.0, "9007199254740992"},
      {1e20, "100000000000000000000"},
      {1e21, "1e+21"},
      {1.5e300, "1.5e+300"},
      {0.000001, "0.000001"},
      {1e-7, "1e-07"},
      {1.25e-10, "1.25e-10"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {std::nan(""), "nan"},
      {-std::nan(""), "nan"},
      {2147483647, "2147483647"},
      {0.5, "0.5"},
      {100, "100"},
  };
  for (const NumberCase& c : cases) {
    EXPECT_EQ(game::luau::number_to_text(c.value), c.text) << c.text;
  }
}

TEST(NumberText, EveryTextReadsBackAsTheSameDouble) {
  // a spread of awkward doubles: each text must be the shortest that round-trips
  double values[] = {0.7, 2.0 / 3, 1e-5 / 3, 123456789.123456789, 6.02214076e23, 1.0 / 7e10};
  for (double v : values) {
    std::string text = game::luau::number_to_text(v);
    // Equality is exact on purpose: a tolerance would accept a text that lost its last digit.
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), v) << text;
  }
}

}  // namespace
