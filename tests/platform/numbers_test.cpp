// Number text, random numbers and the integer conversion of game values.
#include <gtest/gtest.h>

#include "platform/num.h"
#include "platform/platform.h"
#include "tests/platform/fake_host.h"

namespace valkore {
namespace {

// Each float must print in the game's number form: a leading space or minus sign, no zero before
// the point, plain digits while they fit, exponent form beyond (10000000 gives " 1E+07", 1.5e-7
// gives " 1.5E-07"); negative zero prints as " 0".
TEST(NumberText, Table) {
  struct Case {
    float value;
    const char* text;
  };
  const Case cases[] = {
      {0.0f, " 0"},
      {-0.0f, " 0"},
      {1.0f, " 1"},
      {-1.0f, "-1"},
      {0.5f, " .5"},
      {-0.5f, "-.5"},
      {-0.25f, "-.25"},
      {-1.75f, "-1.75"},
      {1000.0f, " 1000"},
      {9999999.0f, " 9999999"},
      {10000000.0f, " 1E+07"},
      {12345678.0f, " 1.234568E+07"},
      {-12345678.0f, "-1.234568E+07"},
      {1e-7f, " .0000001"},
      {1.5e-7f, " 1.5E-07"},
      {1e-8f, " 1E-08"},
      {0.1f, " .1"},
      {1.66f, " 1.66"},
      {0.99333334f, " .9933333"},
      {1.1f, " 1.1"},
      {123.456f, " 123.456"},
      {1e20f, " 1E+20"},
      {-1e20f, "-1E+20"},
      {9999999.5f, " 1E+07"},  // rounds up to 8 digits
      {0.0001234f, " .0001234"},
      {0.00001234f, " 1.234E-05"},
  };
  for (const Case& c : cases) EXPECT_EQ(number_to_text(c.value), c.text) << "value " << c.value;
}

TEST(RandomNumber, FirstValuesFromTheFixedSeed) {
  // seed' = (seed * 16598013 + 12820163) mod 2^24 from 327680, worked out
  // with arbitrary-precision integers:
  //   327680 * 16598013 + 12820163 = 5438849720003      -> 11837123
  //   11837123 * 16598013 + 12820163 = 196472734256762 -> 8949370
  //   then 9722709, 4858052, 5065847.
  testing::FakeHost host;
  // Starting the core sets the generator back to its fixed seed, so the first draw here is the
  // first value of the sequence.
  platform_start(&host);
  // Successive seeds; random_number returns each seed divided by 2^24, which keeps every result in
  // [0, 1).
  const uint32_t expected[] = {11837123, 8949370, 9722709, 4858052, 5065847};
  for (uint32_t seed : expected) EXPECT_EQ(static_cast<double>(random_number()), seed / 16777216.0);
  // A fresh start draws the same sequence again.
  platform_start(&host);
  EXPECT_EQ(static_cast<double>(random_number()), expected[0] / 16777216.0);
}

// Halves go to the even neighbour whatever the sign (2.5 gives 2, 3.5 gives 4, -2.5 gives -2); any
// other value goes to the nearest integer, so -0.6 goes down to -1 and 2.5001 goes up to 3.
TEST(ToInt, RoundsHalfToEven) {
  const struct {
    double in;
    int64_t out;
  } cases[] = {{2.5, 2}, {3.5, 4},    {-2.5, -2},  {-3.5, -4}, {0.5, 0},
               {1.5, 2}, {2.4999, 2}, {2.5001, 3}, {-0.6, -1}};
  for (const auto& c : cases) EXPECT_EQ(to_int(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace valkore
