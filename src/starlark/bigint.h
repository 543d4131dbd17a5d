// Arbitrary-precision integers for the script interpreter.
//
// The interpreter keeps small integers as int64_t and switches to BigInt only
// when a result leaves that range; BigInt itself works for every value,
// small ones included. Values are immutable: every operation returns a new
// BigInt. The representation is sign and magnitude, the magnitude stored as
// little-endian 32-bit limbs without leading zero limbs (zero has no limbs
// and is never negative).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace starlark {

class BigInt {
 public:
  BigInt();  // 0
  explicit BigInt(int64_t v);

  // Parses a run of digits in `base` (2..36), upper- or lower-case letters
  // for digits above 9. No sign, prefix or separators; nullopt when `digits`
  // is empty or holds a character that is not a digit of `base`.
  static std::optional<BigInt> Parse(std::string_view digits, int base);
  // The integer part of `d`, truncated toward zero. `d` must be finite.
  static BigInt FromDouble(double d);

  bool FitsInt64() const;
  int64_t ToInt64() const;  // only when FitsInt64()
  // Nearest double, ties to even; +-inf when the value is beyond the double
  // range.
  double ToDouble() const;
  // Digits in `base` (2..36), lower-case, '-' before negative values.
  std::string ToString(int base = 10) const;

  int Sign() const;          // -1, 0, 1
  size_t BitLength() const;  // of the magnitude; 0 for 0
  int Compare(const BigInt& o) const;  // -1, 0, 1
  // Exact comparison with `d` (no rounding of either side). Infinities
  // compare as beyond every integer; `d` must not be NaN.
  int CompareDouble(double d) const;

  BigInt operator-() const;
  BigInt Abs() const;
  friend BigInt operator+(const BigInt& a, const BigInt& b);
  friend BigInt operator-(const BigInt& a, const BigInt& b);
  friend BigInt operator*(const BigInt& a, const BigInt& b);
  // Floored division and its remainder: the quotient rounds toward -inf and
  // the remainder has the sign of `b` (or is zero). `b` must not be zero.
  static BigInt FloorDiv(const BigInt& a, const BigInt& b);
  static BigInt FloorMod(const BigInt& a, const BigInt& b);
  // Both at once: a == q * b + r.
  static void FloorDivMod(const BigInt& a, const BigInt& b, BigInt* q, BigInt* r);

  // Bitwise operations act on the infinite two's complement form, so
  // negative values behave as if sign-extended forever.
  friend BigInt operator&(const BigInt& a, const BigInt& b);
  friend BigInt operator|(const BigInt& a, const BigInt& b);
  friend BigInt operator^(const BigInt& a, const BigInt& b);
  BigInt operator~() const;  // -x - 1
  BigInt ShiftLeft(size_t n) const;
  BigInt ShiftRight(size_t n) const;  // arithmetic: floor(x / 2^n)

  // Equal values hash equally; a value that fits in int64_t hashes to
  // HashInt64(value), so a small-int fast path can hash without a BigInt.
  size_t Hash() const;

  friend bool operator==(const BigInt& a, const BigInt& b) { return a.Compare(b) == 0; }

 private:
  using Limbs = std::vector<uint32_t>;
  BigInt(bool negative, Limbs mag);  // normalises
  static BigInt Bitwise(const BigInt& a, const BigInt& b, char op);

  bool neg_ = false;
  Limbs mag_;
};

// Hash of an integer as BigInt::Hash computes it for values in int64 range.
size_t HashInt64(int64_t v);

}  // namespace starlark
