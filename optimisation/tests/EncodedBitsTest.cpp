/*
 * Checks a growable bit array whose fields are addressed by start bit and length. Integers lie
 * lowest bit first with an optional sign bit at the end, while reals put the sign and exponent
 * before a mantissa stored highest bit first. The tests write a field and read it back as raw bits
 * or as a value, and also cover short, malformed and out-of-range input.
 */
#include "optimisation/EncodedBits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

#include "core/Exceptions.h"

namespace telvo {
namespace {

TEST(EncodedBitsTest, IntegersWithAndWithoutSignBit) {
  TVxEncodedBits B;
  B.SetAsInteger(0, 8, 5);
  EXPECT_EQ(B.GetAsBitString(0, 8), "10100000");

  B.SetAsInteger(0, 8, -1);
  EXPECT_EQ(B.GetAsInteger(0, 8), 255) << "a field shorter than the type never reads negative";

  B.PreserveSignBit = true;
  B.SetAsInteger(0, 8, -3);
  EXPECT_EQ(B.GetAsBitString(0, 8), "11000001");
  EXPECT_EQ(B.GetAsInteger(0, 8), -3);
  // Magnitude 0 with the sign set reads as the lowest int32_t, whose own magnitude does not fit in
  // 31 bits.
  B.SetAsBitString(0, 8, "00000001");
  EXPECT_EQ(B.GetAsInteger(0, 8), std::numeric_limits<int32_t>::min()) << "a lone sign bit";

  // The most negative value of a full-width field, and 64-bit fields.
  B.SetAsInteger(0, 32, std::numeric_limits<int32_t>::min());
  EXPECT_EQ(B.GetAsInteger(0, 32), std::numeric_limits<int32_t>::min());
  B.SetAsInt64(0, 40, -123456789012LL);
  EXPECT_EQ(B.GetAsInt64(0, 40), -123456789012LL);
  B.PreserveSignBit = false;
  // A field as wide as the type keeps the whole two's complement pattern, so the sign survives
  // without a sign bit.
  B.SetAsInt64(0, 64, -5);
  EXPECT_EQ(B.GetAsInt64(0, 64), -5);
}

TEST(EncodedBitsTest, RealsHaveAQuarterExponentAndATruncatedMantissa) {
  TVxEncodedBits B;
  // The 16 bits split into 4 for the exponent and 12 for the mantissa; 0.75 is binary 0.11 with
  // exponent 0.
  B.SetAsDouble(0, 16, 0.75);
  EXPECT_EQ(B.GetAsInteger(0, 4), 7) << "exponent 0 with bias 7";
  EXPECT_EQ(B.GetAsBitString(4, 12), "110000000000");
  EXPECT_EQ(B.GetAsDouble(0, 16), 0.75);

  B.SetAsDouble(0, 64, 0.0);
  EXPECT_EQ(B.GetAsDouble(0, 64), 0.0);

  // 48 mantissa bits in a 64-bit field: truncated, never rounded up.
  const double Pi = std::numbers::pi;
  // Pi is Pi / 4 times 4, so the last of the 48 mantissa bits is worth 2 to the power -46, which
  // bounds the error.
  B.SetAsDouble(0, 64, Pi);
  const double Read = B.GetAsDouble(0, 64);
  EXPECT_LE(Read, Pi);
  EXPECT_LT(Pi - Read, std::ldexp(1.0, -46));
  EXPECT_EQ(Read, std::ldexp(std::floor(std::ldexp(Pi / 4, 48)), -46));

  // With the sign bit first, and the sign flag of the exponent field restored afterwards.
  B.PreserveSignBit = true;
  B.SetAsFloat(8, 32, -2.5f);
  EXPECT_TRUE(B.PreserveSignBit);
  EXPECT_TRUE(B.Get(8));
  EXPECT_EQ(B.GetAsFloat(8, 32), -2.5f);
}

TEST(EncodedBitsTest, BitStringsBytesAndTexts) {
  TVxEncodedBits B;
  B.SetAsBitString(0, 4, "1111");
  B.SetAsBitString(0, 4, "10");
  EXPECT_EQ(B.GetAsBitString(0, 4), "1000") << "a short text clears the rest of the field";

  B.SetAsBitString(0, 4, "0000");
  try {
    B.SetAsBitString(0, 4, "1x11");
    FAIL() << "no exception";
  } catch (const Exception& E) {
    EXPECT_STREQ(E.what(), "Invalid Bit String Input");
  }
  EXPECT_EQ(B.GetAsBitString(0, 4), "1000") << "bits before the bad character are written";

  B.SetAsInteger(0, 12, 0xABC);
  // One byte is asked for, so only the low 8 of the 12 bits come back; starting at bit 4 instead
  // skips the C and gives 0xAB.
  const std::vector<uint8_t> Low = B.Decode(0, 12, 1);
  ASSERT_EQ(Low.size(), 1u);
  EXPECT_EQ(Low[0], 0xBC);
  EXPECT_EQ(B.GetAsByte(4, 8), 0xAB);

  B.SetAsString(16, 20, "Hello");
  EXPECT_EQ(B.GetAsString(16, 20), std::string("Hel")) << "ceil(20 / 8) bytes";
  EXPECT_EQ(B.NumberOfOnes() + B.NumberOfZeros(), B.Size());
}

TEST(EncodedBitsTest, WritingGrowsReadingOutsideThrows) {
  TVxEncodedBits B;
  EXPECT_THROW(B.GetAsInteger(0, 1), std::out_of_range);
  // Writing bit 70 of an empty array grows it to 71 bits, and the 70 before it are 0.
  B.SetAsBoolean(70, 1, true);
  EXPECT_EQ(B.Size(), 71);
  EXPECT_TRUE(B.GetAsBoolean(70, 1));
  EXPECT_EQ(B.NumberOfOnes(), 1);
  B.SetSize(3);
  B.SetSize(80);
  EXPECT_EQ(B.NumberOfOnes(), 0) << "bits cut off and grown again are 0";
  EXPECT_THROW(B.Get(80), std::out_of_range);
}

}  // namespace
}  // namespace telvo
