#include "starlark/bigint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace starlark {

// Readable failure messages for EXPECT_EQ on BigInt values.
void PrintTo(const BigInt& v, std::ostream* os) { *os << v.ToString(); }

namespace {

// Decimal text with an optional leading '-'.
BigInt B(const std::string& text) {
  bool negative = !text.empty() && text[0] == '-';
  auto v = BigInt::Parse(negative ? text.substr(1) : text, 10);
  EXPECT_TRUE(v.has_value()) << text;
  if (!v) return BigInt();
  return negative ? -*v : *v;
}

BigInt Pow2(size_t n) { return BigInt(1).ShiftLeft(n); }

TEST(BigIntTest, ParseAndPrintInBases) {
  struct Case {
    const char* digits;
    int base;
    const char* decimal;
    const char* printed;  // ToString(base); nullptr when equal to digits
  };
  const Case cases[] = {
      {"0", 10, "0", nullptr},
      {"000", 8, "0", "0"},
      {"0123", 10, "123", "123"},
      {"10011", 2, "19", nullptr},
      {"11111111111111111111111111111111", 2, "4294967295", nullptr},
      {"100000000000000000000000000000000", 2, "4294967296", nullptr},
      {"755", 8, "493", nullptr},
      {"1777777777777777777777", 8, "18446744073709551615", nullptr},
      {"DEADBEEF", 16, "3735928559", "deadbeef"},
      {"ffffffffffffffffffffffff", 16, "79228162514264337593543950335", nullptr},
      {"1000000000000002000000000000001", 16, "1329227995784915875209650069494038529", nullptr},
      {"123", 7, "66", nullptr},
      {"zz", 36, "1295", nullptr},
      {"100000000000000000000", 10, "100000000000000000000", nullptr},
      {"1234567901234567654320987654321", 10, "1234567901234567654320987654321", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.digits) + " base " + std::to_string(c.base));
    auto v = BigInt::Parse(c.digits, c.base);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->ToString(), c.decimal);
    EXPECT_EQ(v->ToString(c.base), c.printed ? c.printed : c.digits);
    EXPECT_EQ((-*v).ToString(c.base), v->Sign() == 0 ? "0" : "-" + (*v).ToString(c.base));
  }
}

TEST(BigIntTest, ParseRejectsForeignCharacters) {
  struct Case {
    const char* digits;
    int base;
  };
  const Case cases[] = {{"", 10}, {"12a", 10}, {"2", 2}, {"8", 8}, {"g", 16},
                        {"-1", 10}, {"+1", 10}, {"1_000", 10}, {"0x12", 16}, {" 1", 10}};
  for (const Case& c : cases) {
    EXPECT_FALSE(BigInt::Parse(c.digits, c.base).has_value()) << c.digits << " base " << c.base;
  }
}

TEST(BigIntTest, LongNumbersRoundTripThroughEveryBase) {
  // 3^400 has 191 decimal digits and spans 20 limbs.
  BigInt v(1);
  for (int i = 0; i < 400; i++) v = v * BigInt(3);
  for (int base : {2, 3, 8, 10, 16, 36}) {
    for (const BigInt& x : {v, -v}) {
      std::string text = x.ToString(base);
      bool negative = text[0] == '-';
      auto back = BigInt::Parse(negative ? text.substr(1) : text, base);
      ASSERT_TRUE(back.has_value()) << base;
      EXPECT_EQ(negative ? -*back : *back, x) << base;
    }
  }
  EXPECT_EQ(v.ToString().size(), 191u);
}

TEST(BigIntTest, AddSubMulAcrossLimbs) {
  struct Case {
    const char* a;
    const char* b;
    const char* sum;
    const char* diff;
    const char* product;
  };
  const Case cases[] = {
      {"4294967295", "1", "4294967296", "4294967294", "4294967295"},
      {"18446744073709551615", "1", "18446744073709551616", "18446744073709551614",
       "18446744073709551615"},
      {"79228162514264337593543950335", "4294967297", "79228162514264337597838917632",
       "79228162514264337589248983038", "340282367000166625977638945021017194495"},
      {"-1267650600228229401496703193031", "98765432109876543210",
       "-1267650600129463969386826649821", "-1267650600326994833606579736241",
       "-125200059295885441385082821130831051453615642369510"},
      {"-10000000000000000000000000000000000000000", "-717897987691852588770249",
       "-10000000000000000717897987691852588770249",
       "-9999999999999999282102012308147411229751",
       "7178979876918525887702490000000000000000000000000000000000000000"},
      {"18446744073709551616", "-4294967296", "18446744069414584320", "18446744078004518912",
       "-79228162514264337593543950336"},
      {"-9223372036854775808", "-9223372036854775808", "-18446744073709551616", "0",
       "85070591730234615865843651857942052864"},
      {"1111111111111111", "1111111111111111", "2222222222222222", "0",
       "1234567901234567654320987654321"},
      {"12345678901234567890", "-12345678901234567890", "0", "24691357802469135780",
       "-152415787532388367501905199875019052100"},
      {"0", "-5", "-5", "5", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + ", " + c.b);
    BigInt a = B(c.a), b = B(c.b);
    EXPECT_EQ((a + b).ToString(), c.sum);
    EXPECT_EQ((b + a).ToString(), c.sum);
    EXPECT_EQ((a - b).ToString(), c.diff);
    EXPECT_EQ((a * b).ToString(), c.product);
    EXPECT_EQ((b * a).ToString(), c.product);
  }
  // Zero results are canonical (no negative zero).
  EXPECT_EQ(B("-5") * BigInt(0), BigInt(0));
  EXPECT_EQ((B("-5") * BigInt(0)).Sign(), 0);
  EXPECT_EQ((-BigInt(0)).ToString(), "0");
}

TEST(BigIntTest, FloorDivisionAndModulo) {
  struct Case {
    const char* a;
    const char* b;
    const char* quotient;
    const char* remainder;
  };
  const Case cases[] = {
      {"100", "7", "14", "2"},
      {"100", "-7", "-15", "-5"},
      {"-100", "7", "-15", "5"},
      {"-100", "-7", "14", "-2"},
      {"-98", "7", "-14", "0"},
      {"98", "-7", "-14", "0"},
      {"-2147483648", "-1", "2147483648", "0"},
      {"-9223372036854775808", "-1", "9223372036854775808", "0"},
      {"5", "1000000000000000000000", "0", "5"},
      {"-5", "1000000000000000000000", "-1", "999999999999999999995"},
      {"1000000000000000000000000000007", "1000000000000003", "999999999999997", "16"},
      {"-1000000000000000000000000000007", "1000000000000003", "-999999999999998",
       "999999999999987"},
      {"1000000000000000000000000000007", "-1000000000000003", "-999999999999998",
       "-999999999999987"},
      {"-1000000000000000000000000000007", "-1000000000000003", "999999999999997", "-16"},
      {"340282366920938463463374607431768211456", "18446744073709551617", "18446744073709551615",
       "1"},
      {"-340282366920938463463374607431768211456", "7",
       "-48611766702991209066196372490252601637", "3"},
      {"1606938044258990275541962092341162602522202993782792835301375",
       "-1267650600228229401496703205375", "-1267650600228229401496703205377", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " // " + c.b);
    BigInt a = B(c.a), b = B(c.b);
    EXPECT_EQ(BigInt::FloorDiv(a, b).ToString(), c.quotient);
    EXPECT_EQ(BigInt::FloorMod(a, b).ToString(), c.remainder);
  }
}

// Operands built from limbs at the edges (0, 1, 0x7fffffff, 0x80000000,
// 0xffffffff) steer long division through its estimate corrections.
BigInt RandomEdgyValue(std::mt19937_64& rng) {
  static const uint32_t kEdges[] = {0, 1, 0x7fffffffu, 0x80000000u, 0xffffffffu, 0xfffffffeu};
  size_t limbs = 1 + rng() % 6;
  BigInt v;
  for (size_t i = 0; i < limbs; i++) {
    uint32_t limb = rng() % 3 == 0 ? static_cast<uint32_t>(rng()) : kEdges[rng() % 6];
    v = v.ShiftLeft(32) + BigInt(static_cast<int64_t>(limb));
  }
  return rng() % 2 ? -v : v;
}

TEST(BigIntTest, DivisionIdentityHoldsForManyOperands) {
  std::mt19937_64 rng(12345);
  for (int i = 0; i < 20000; i++) {
    BigInt a = RandomEdgyValue(rng);
    BigInt b = RandomEdgyValue(rng);
    if (b.Sign() == 0) continue;
    BigInt q, r;
    BigInt::FloorDivMod(a, b, &q, &r);
    ASSERT_EQ(q * b + r, a) << a.ToString(16) << " / " << b.ToString(16);
    // The remainder is smaller than the divisor and takes its sign.
    ASSERT_LT(r.Abs().Compare(b.Abs()), 0) << a.ToString(16) << " / " << b.ToString(16);
    ASSERT_TRUE(r.Sign() == 0 || r.Sign() == b.Sign()) << a.ToString(16) << " / " << b.ToString(16);
  }
}

TEST(BigIntTest, BitwiseOnNegativesUsesTwosComplement) {
  struct Case {
    const char* a;
    const char* b;
    const char* bitAnd;
    const char* bitOr;
    const char* bitXor;
  };
  const Case cases[] = {
      {"-2147483648", "2147483647", "0", "-1", "-1"},
      {"-2147483648", "-2147483648", "-2147483648", "-2147483648", "0"},
      {"-1180591620717411303419", "36893488147419103231", "5", "-1143698132569992200193",
       "-1143698132569992200198"},
      {"-1180591620717411303424", "-1099511627779", "-1180591620717411303424", "-1099511627779",
       "1180591619617899675645"},
      {"1237940039285380274899136569", "-8589934592", "1237940039285380274899124224",
       "-8589922247", "-1237940039285380283489046471"},
      {"-1", "1267650600228229401496703205383", "1267650600228229401496703205383", "-1",
       "-1267650600228229401496703205384"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + ", " + c.b);
    BigInt a = B(c.a), b = B(c.b);
    EXPECT_EQ((a & b).ToString(), c.bitAnd);
    EXPECT_EQ((b & a).ToString(), c.bitAnd);
    EXPECT_EQ((a | b).ToString(), c.bitOr);
    EXPECT_EQ((a ^ b).ToString(), c.bitXor);
  }
  EXPECT_EQ((~BigInt(1)).ToString(), "-2");
  EXPECT_EQ((~BigInt(-2)).ToString(), "1");
  EXPECT_EQ((~BigInt(0)).ToString(), "-1");
  EXPECT_EQ((~B("-1180591620717411303419")).ToString(), "1180591620717411303418");
}

TEST(BigIntTest, BitwiseAndShiftsMatchNativeInt64) {
  std::mt19937_64 rng(777);
  for (int i = 0; i < 5000; i++) {
    // Mix full-width values with narrow ones so signs and widths vary.
    int64_t x = static_cast<int64_t>(rng()) >> (rng() % 64);
    int64_t y = static_cast<int64_t>(rng()) >> (rng() % 64);
    unsigned n = static_cast<unsigned>(rng() % 63);
    BigInt bx(x), by(y);
    ASSERT_EQ((bx & by).ToInt64(), x & y) << x << " & " << y;
    ASSERT_EQ((bx | by).ToInt64(), x | y) << x << " | " << y;
    ASSERT_EQ((bx ^ by).ToInt64(), x ^ y) << x << " ^ " << y;
    ASSERT_EQ((~bx).ToInt64(), ~x) << x;
    ASSERT_EQ(bx.ShiftRight(n).ToInt64(), x >> n) << x << " >> " << n;
  }
}

TEST(BigIntTest, Shifts) {
  struct Case {
    const char* value;
    bool left;
    size_t n;
    const char* want;
  };
  const Case cases[] = {
      {"1", true, 100, "1267650600228229401496703205376"},
      {"-3", true, 64, "-55340232221128654848"},
      {"123", true, 0, "123"},
      {"1267650600228229401496703205376", false, 100, "1"},
      {"1267650600228229401496703205375", false, 100, "0"},
      {"-1267650600228229401496703205376", false, 100, "-1"},
      {"-1267650600228229401496703205377", false, 100, "-2"},
      {"-1", false, 1000, "-1"},
      {"-5", false, 1, "-3"},
      {"5", false, 1, "2"},
      {"-4294967296", false, 32, "-1"},
      {"-4294967297", false, 32, "-2"},
      {"18446744073709551615", false, 32, "4294967295"},
      {"-9223372036854775808", false, 63, "-1"},
  };
  for (const Case& c : cases) {
    BigInt v = B(c.value);
    EXPECT_EQ((c.left ? v.ShiftLeft(c.n) : v.ShiftRight(c.n)).ToString(), c.want)
        << c.value << (c.left ? " << " : " >> ") << c.n;
  }
}

TEST(BigIntTest, Int64Boundaries) {
  const int64_t kMax = std::numeric_limits<int64_t>::max();
  const int64_t kMin = std::numeric_limits<int64_t>::min();
  EXPECT_TRUE(BigInt(kMax).FitsInt64());
  EXPECT_TRUE(BigInt(kMin).FitsInt64());
  EXPECT_EQ(BigInt(kMax).ToInt64(), kMax);
  EXPECT_EQ(BigInt(kMin).ToInt64(), kMin);
  EXPECT_EQ(BigInt(kMin).ToString(), "-9223372036854775808");
  EXPECT_FALSE((BigInt(kMax) + BigInt(1)).FitsInt64());
  EXPECT_FALSE((BigInt(kMin) - BigInt(1)).FitsInt64());
  EXPECT_TRUE((-Pow2(63)).FitsInt64());
  EXPECT_EQ((-Pow2(63)).ToInt64(), kMin);
  EXPECT_EQ((BigInt(kMin) - BigInt(1)).ToString(), "-9223372036854775809");
  EXPECT_EQ((BigInt(kMax) + BigInt(1)).ToString(), "9223372036854775808");

  EXPECT_EQ(BigInt(0).BitLength(), 0u);
  EXPECT_EQ(BigInt(1).BitLength(), 1u);
  EXPECT_EQ(BigInt(-255).BitLength(), 8u);
  EXPECT_EQ(Pow2(64).BitLength(), 65u);
  EXPECT_EQ(BigInt(kMin).BitLength(), 64u);
}

TEST(BigIntTest, CompareOrdersBySignThenMagnitude) {
  const std::vector<BigInt> ascending = {-Pow2(100), B("-18446744073709551616"), BigInt(-1),
                                         BigInt(0),  BigInt(1),  B("18446744073709551616"),
                                         Pow2(100)};
  for (size_t i = 0; i < ascending.size(); i++) {
    for (size_t j = 0; j < ascending.size(); j++) {
      int want = i < j ? -1 : i > j ? 1 : 0;
      EXPECT_EQ(ascending[i].Compare(ascending[j]), want) << i << " vs " << j;
    }
    EXPECT_EQ(ascending[i].Sign(), i < 3 ? -1 : i > 3 ? 1 : 0);
  }
}

TEST(BigIntTest, ToDoubleRoundsHalfToEven) {
  const BigInt p53 = Pow2(53);
  const double f53 = 9007199254740992.0;
  // 2^53 + k for k = 0..8: odd offsets fall halfway and go to the even neighbour.
  const double want[] = {f53, f53, f53 + 2, f53 + 4, f53 + 4, f53 + 4, f53 + 6, f53 + 8, f53 + 8};
  for (int k = 0; k <= 8; k++) {
    EXPECT_EQ((p53 + BigInt(k)).ToDouble(), want[k]) << k;
    EXPECT_EQ((-(p53 + BigInt(k))).ToDouble(), -want[k]) << k;
  }
  EXPECT_EQ((p53 - BigInt(1)).ToDouble(), f53 - 1);
  EXPECT_EQ(BigInt(std::numeric_limits<int64_t>::max()).ToDouble(), 9223372036854775808.0);

  // Beyond 64 bits the bits below the kept ones still decide a tie.
  const BigInt p64 = Pow2(64);
  EXPECT_EQ((p64 + Pow2(11)).ToDouble(), std::ldexp(1.0, 64));
  EXPECT_EQ((p64 + Pow2(11) + BigInt(1)).ToDouble(), std::ldexp(1.0, 64) + std::ldexp(1.0, 12));
  EXPECT_EQ((Pow2(200) + Pow2(147)).ToDouble(), std::ldexp(1.0, 200));
  EXPECT_EQ((Pow2(200) + Pow2(147) + BigInt(1)).ToDouble(),
            std::ldexp(1.0, 200) + std::ldexp(1.0, 148));
  EXPECT_EQ((Pow2(200) + Pow2(148) + Pow2(147)).ToDouble(),
            std::ldexp(1.0, 200) + std::ldexp(2.0, 148));

  EXPECT_EQ(B("1229999999999999973814869011019624571608236032").ToDouble(), 1.23e45);
  EXPECT_EQ(B("1229999999999999973814869011019624571608236031").ToDouble(), 1.23e45);
  EXPECT_EQ(B("123000000000000000000000000000000").ToDouble(), 1.23e+32);
}

TEST(BigIntTest, ToDoubleOverflowsToInfinity) {
  const double kMaxDouble = std::numeric_limits<double>::max();  // 2^1024 - 2^971
  const double kInf = std::numeric_limits<double>::infinity();
  const BigInt max = Pow2(1024) - Pow2(971);
  EXPECT_EQ(max.ToDouble(), kMaxDouble);
  EXPECT_EQ((max + Pow2(970) - BigInt(1)).ToDouble(), kMaxDouble);
  EXPECT_EQ((max + Pow2(970)).ToDouble(), kInf);  // halfway to 2^1024 rounds to even
  EXPECT_EQ(Pow2(1024).ToDouble(), kInf);
  EXPECT_EQ((-Pow2(1024)).ToDouble(), -kInf);
  EXPECT_EQ((BigInt(123).ShiftLeft(1050)).ToDouble(), kInf);
  EXPECT_EQ((BigInt(-123).ShiftLeft(1050)).ToDouble(), -kInf);
}

TEST(BigIntTest, FromDoubleTruncatesTowardZero) {
  struct Case {
    double d;
    const char* want;
  };
  const Case cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {0.9, "0"},
      {-0.9, "0"},
      {100.1, "100"},
      {-99.9, "-99"},
      {-100.0, "-100"},
      {4294967296.5, "4294967296"},
      {9223372036854775807.0, "9223372036854775808"},
      {-9223372036854775808.0, "-9223372036854775808"},
      {1.23e32, "123000000000000004979083645550592"},
      {1e100,
       "10000000000000000159028911097599180468360808563945281389781327557747838772170381060813469985"
       "856815104"},
      {-1.23e-32, "0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BigInt::FromDouble(c.d).ToString(), c.want) << c.d;
  }
  BigInt max = BigInt::FromDouble(std::numeric_limits<double>::max());
  EXPECT_EQ(max, Pow2(1024) - Pow2(971));
  EXPECT_EQ(max.ToDouble(), std::numeric_limits<double>::max());
}

TEST(BigIntTest, CompareDoubleIsExact) {
  const double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    BigInt value;
    double d;
    int want;
  };
  const Case cases[] = {
      {B("1229999999999999973814869011019624571608236031"), 1.23e45, -1},
      {B("1229999999999999973814869011019624571608236032"), 1.23e45, 0},
      {B("1229999999999999973814869011019624571608236033"), 1.23e45, 1},
      {Pow2(53) + BigInt(1), 9007199254740992.0, 1},
      {Pow2(53) + BigInt(1), 9007199254740994.0, -1},
      {BigInt(std::numeric_limits<int64_t>::max()), 9223372036854775808.0, -1},
      {Pow2(63), 9223372036854775808.0, 0},
      {BigInt(0), -0.0, 0},
      {BigInt(0), 1e-300, -1},
      {BigInt(0), -1e-300, 1},
      {BigInt(5), 5.5, -1},
      {BigInt(-5), -5.5, 1},
      {BigInt(-2), -2 + 1e-15, -1},
      {BigInt(-1), -1.0, 0},
      {Pow2(2000), 1.7976931348623157e308, 1},
      {-Pow2(2000), -1.7976931348623157e308, -1},
      {Pow2(1023), std::ldexp(1.0, 1023), 0},
      {Pow2(2000), kInf, -1},
      {-Pow2(2000), -kInf, 1},
      {BigInt(1), -kInf, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.value.CompareDouble(c.d), c.want) << c.value.ToString() << " vs " << c.d;
  }
}

TEST(BigIntTest, EqualValuesHashEqually) {
  const int64_t kMin = std::numeric_limits<int64_t>::min();
  EXPECT_EQ(BigInt(42).Hash(), HashInt64(42));
  EXPECT_EQ(BigInt(kMin).Hash(), HashInt64(kMin));
  // The same value reached along different paths.
  EXPECT_EQ((-Pow2(63)).Hash(), HashInt64(kMin));
  EXPECT_EQ((Pow2(100) + BigInt(1) - BigInt(1)).Hash(), Pow2(100).Hash());
  EXPECT_EQ((B("1000000000000000000000000") * BigInt(3)).Hash(),
            B("3000000000000000000000000").Hash());
  EXPECT_NE(Pow2(100).Hash(), (-Pow2(100)).Hash());
  EXPECT_NE(Pow2(100).Hash(), Pow2(101).Hash());
}

}  // namespace
}  // namespace starlark
