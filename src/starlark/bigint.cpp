#include "starlark/bigint.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <limits>
#include <utility>

namespace starlark {

namespace {

using Limbs = std::vector<uint32_t>;
constexpr uint64_t kBase = uint64_t{1} << 32;

void Trim(Limbs* a) {
  while (!a->empty() && a->back() == 0) a->pop_back();
}

Limbs FromUint64(uint64_t v) {
  Limbs r;
  while (v != 0) {
    r.push_back(static_cast<uint32_t>(v));
    v >>= 32;
  }
  return r;
}

int CompareMag(const Limbs& a, const Limbs& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (size_t i = a.size(); i-- > 0;) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

Limbs AddMag(const Limbs& a, const Limbs& b) {
  const Limbs& longer = a.size() >= b.size() ? a : b;
  const Limbs& shorter = a.size() >= b.size() ? b : a;
  Limbs r(longer.size() + 1);
  uint64_t carry = 0;
  for (size_t i = 0; i < longer.size(); i++) {
    uint64_t s = uint64_t{longer[i]} + (i < shorter.size() ? shorter[i] : 0) + carry;
    r[i] = static_cast<uint32_t>(s);
    carry = s >> 32;
  }
  r[longer.size()] = static_cast<uint32_t>(carry);
  Trim(&r);
  return r;
}

// a - b; requires a >= b.
Limbs SubMag(const Limbs& a, const Limbs& b) {
  Limbs r(a.size());
  int64_t borrow = 0;
  for (size_t i = 0; i < a.size(); i++) {
    int64_t d = int64_t{a[i]} - (i < b.size() ? int64_t{b[i]} : 0) - borrow;
    borrow = d < 0 ? 1 : 0;
    r[i] = static_cast<uint32_t>(d + (borrow ? static_cast<int64_t>(kBase) : 0));
  }
  Trim(&r);
  return r;
}

Limbs MulMag(const Limbs& a, const Limbs& b) {
  if (a.empty() || b.empty()) return {};
  Limbs r(a.size() + b.size());
  for (size_t i = 0; i < a.size(); i++) {
    uint64_t carry = 0;
    uint64_t ai = a[i];
    if (ai == 0) continue;
    for (size_t j = 0; j < b.size(); j++) {
      uint64_t t = ai * b[j] + r[i + j] + carry;  // cannot overflow 64 bits
      r[i + j] = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
    r[i + b.size()] = static_cast<uint32_t>(carry);
  }
  Trim(&r);
  return r;
}

// a = a * m + add.
void MulAddSmall(Limbs* a, uint32_t m, uint32_t add) {
  uint64_t carry = add;
  for (uint32_t& limb : *a) {
    uint64_t t = uint64_t{limb} * m + carry;
    limb = static_cast<uint32_t>(t);
    carry = t >> 32;
  }
  if (carry != 0) a->push_back(static_cast<uint32_t>(carry));
}

// a = a / d in place; returns the remainder.
uint32_t DivSmallInPlace(Limbs* a, uint32_t d) {
  uint64_t rem = 0;
  for (size_t i = a->size(); i-- > 0;) {
    uint64_t cur = (rem << 32) | (*a)[i];
    (*a)[i] = static_cast<uint32_t>(cur / d);
    rem = cur % d;
  }
  Trim(a);
  return static_cast<uint32_t>(rem);
}

Limbs ShiftLeftMag(const Limbs& a, size_t n) {
  if (a.empty()) return {};
  size_t limbs = n / 32;
  unsigned bits = static_cast<unsigned>(n % 32);
  Limbs r(a.size() + limbs + 1, 0);
  for (size_t i = 0; i < a.size(); i++) {
    uint64_t v = uint64_t{a[i]} << bits;
    r[i + limbs] |= static_cast<uint32_t>(v);
    r[i + limbs + 1] |= static_cast<uint32_t>(v >> 32);
  }
  Trim(&r);
  return r;
}

Limbs ShiftRightMag(const Limbs& a, size_t n) {
  size_t limbs = n / 32;
  if (limbs >= a.size()) return {};
  unsigned bits = static_cast<unsigned>(n % 32);
  Limbs r(a.size() - limbs);
  for (size_t i = 0; i < r.size(); i++) {
    uint64_t lo = a[i + limbs];
    uint64_t hi = i + limbs + 1 < a.size() ? a[i + limbs + 1] : 0;
    r[i] = static_cast<uint32_t>(((hi << 32) | lo) >> bits);
  }
  Trim(&r);
  return r;
}

// True when any of the low n bits of a is set.
bool AnyLowBits(const Limbs& a, size_t n) {
  size_t limbs = n / 32;
  for (size_t i = 0; i < limbs && i < a.size(); i++) {
    if (a[i] != 0) return true;
  }
  unsigned bits = static_cast<unsigned>(n % 32);
  if (bits != 0 && limbs < a.size()) {
    return (a[limbs] & ((uint32_t{1} << bits) - 1)) != 0;
  }
  return false;
}

// Truncating division of magnitudes (Knuth, TAOCP vol. 2, 4.3.1, algorithm D).
void DivModMag(const Limbs& u, const Limbs& v, Limbs* q, Limbs* r) {
  assert(!v.empty());
  if (CompareMag(u, v) < 0) {
    q->clear();
    *r = u;
    return;
  }
  if (v.size() == 1) {
    *q = u;
    uint32_t rem = DivSmallInPlace(q, v[0]);
    *r = FromUint64(rem);
    return;
  }
  const size_t n = v.size();
  const size_t m = u.size() - n;
  const int s = std::countl_zero(v.back());
  Limbs vn = ShiftLeftMag(v, static_cast<size_t>(s));
  Limbs un = ShiftLeftMag(u, static_cast<size_t>(s));
  un.resize(u.size() + 1, 0);
  q->assign(m + 1, 0);
  const uint64_t vtop = vn[n - 1];
  const uint64_t vnext = vn[n - 2];
  for (size_t j = m + 1; j-- > 0;) {
    uint64_t num = (uint64_t{un[j + n]} << 32) | un[j + n - 1];
    uint64_t qhat = num / vtop;
    uint64_t rhat = num % vtop;
    while (qhat >= kBase || qhat * vnext > ((rhat << 32) | un[j + n - 2])) {
      qhat--;
      rhat += vtop;
      if (rhat >= kBase) break;
    }
    // un[j .. j+n] -= qhat * vn
    int64_t borrow = 0;
    uint64_t carry = 0;
    for (size_t i = 0; i < n; i++) {
      uint64_t p = qhat * vn[i] + carry;
      carry = p >> 32;
      int64_t t = int64_t{un[i + j]} - static_cast<int64_t>(p & 0xffffffffu) - borrow;
      borrow = t < 0 ? 1 : 0;
      un[i + j] = static_cast<uint32_t>(t);
    }
    int64_t t = int64_t{un[j + n]} - static_cast<int64_t>(carry) - borrow;
    un[j + n] = static_cast<uint32_t>(t);
    if (t < 0) {
      // qhat was one too large: add vn back.
      qhat--;
      uint64_t c = 0;
      for (size_t i = 0; i < n; i++) {
        uint64_t sum = uint64_t{un[i + j]} + vn[i] + c;
        un[i + j] = static_cast<uint32_t>(sum);
        c = sum >> 32;
      }
      un[j + n] = static_cast<uint32_t>(un[j + n] + c);
    }
    (*q)[j] = static_cast<uint32_t>(qhat);
  }
  Trim(q);
  un.resize(n);
  Trim(&un);
  *r = ShiftRightMag(un, static_cast<size_t>(s));
}

// Two's complement form of a signed magnitude in exactly `width` limbs.
Limbs ToTwos(bool negative, const Limbs& mag, size_t width) {
  Limbs t(width, 0);
  std::copy(mag.begin(), mag.end(), t.begin());
  if (negative) {
    uint64_t carry = 1;
    for (uint32_t& limb : t) {
      uint64_t v = uint64_t{static_cast<uint32_t>(~limb)} + carry;
      limb = static_cast<uint32_t>(v);
      carry = v >> 32;
    }
  }
  return t;
}

// Largest power of `base` that fits in a limb, and its exponent.
std::pair<uint32_t, int> ChunkFor(int base) {
  uint64_t p = static_cast<uint64_t>(base);
  int k = 1;
  while (p * static_cast<uint64_t>(base) <= 0xffffffffu) {
    p *= static_cast<uint64_t>(base);
    k++;
  }
  return {static_cast<uint32_t>(p), k};
}

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

uint64_t Mix64(uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9u;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebu;
  x ^= x >> 31;
  return x;
}

}  // namespace

size_t HashInt64(int64_t v) { return static_cast<size_t>(Mix64(static_cast<uint64_t>(v))); }

BigInt::BigInt() = default;

BigInt::BigInt(int64_t v)
    : neg_(v < 0),
      mag_(FromUint64(v < 0 ? uint64_t{0} - static_cast<uint64_t>(v) : static_cast<uint64_t>(v))) {}

BigInt::BigInt(bool negative, Limbs mag) : mag_(std::move(mag)) {
  Trim(&mag_);
  neg_ = negative && !mag_.empty();
}

std::optional<BigInt> BigInt::Parse(std::string_view digits, int base) {
  if (digits.empty() || base < 2 || base > 36) return std::nullopt;
  for (char c : digits) {
    if (DigitValue(c) >= base) return std::nullopt;
  }
  auto [chunk, k] = ChunkFor(base);
  Limbs mag;
  size_t i = 0;
  // The first group takes the leftover digits so the rest are full groups.
  size_t first = digits.size() % static_cast<size_t>(k);
  if (first == 0) first = static_cast<size_t>(k);
  while (i < digits.size()) {
    size_t len = i == 0 ? first : static_cast<size_t>(k);
    uint32_t val = 0;
    uint32_t scale = 1;
    for (size_t j = 0; j < len; j++) {
      val = val * static_cast<uint32_t>(base) + static_cast<uint32_t>(DigitValue(digits[i + j]));
      scale *= static_cast<uint32_t>(base);
    }
    MulAddSmall(&mag, len == static_cast<size_t>(k) ? chunk : scale, val);
    i += len;
  }
  return BigInt(false, std::move(mag));
}

BigInt BigInt::FromDouble(double d) {
  d = std::trunc(d);
  if (d == 0 || !std::isfinite(d)) return BigInt();
  bool negative = d < 0;
  int exp = 0;
  double frac = std::frexp(std::fabs(d), &exp);  // |d| = frac * 2^exp, frac in [0.5, 1)
  uint64_t mant = static_cast<uint64_t>(std::ldexp(frac, 53));
  Limbs mag = FromUint64(mant);
  int shift = exp - 53;
  if (shift >= 0) {
    mag = ShiftLeftMag(mag, static_cast<size_t>(shift));
  } else {
    mag = ShiftRightMag(mag, static_cast<size_t>(-shift));
  }
  return BigInt(negative, std::move(mag));
}

bool BigInt::FitsInt64() const {
  if (mag_.size() <= 1) return true;
  if (mag_.size() > 2) return false;
  uint64_t m = (uint64_t{mag_[1]} << 32) | mag_[0];
  return neg_ ? m <= (uint64_t{1} << 63) : m < (uint64_t{1} << 63);
}

int64_t BigInt::ToInt64() const {
  assert(FitsInt64());
  uint64_t m = 0;
  if (!mag_.empty()) m = mag_[0];
  if (mag_.size() > 1) m |= uint64_t{mag_[1]} << 32;
  return neg_ ? static_cast<int64_t>(uint64_t{0} - m) : static_cast<int64_t>(m);
}

double BigInt::ToDouble() const {
  size_t bits = BitLength();
  double result;
  if (bits <= 64) {
    uint64_t m = 0;
    if (!mag_.empty()) m = mag_[0];
    if (mag_.size() > 1) m |= uint64_t{mag_[1]} << 32;
    result = static_cast<double>(m);  // rounds to nearest, ties to even
  } else if (bits > 1100) {
    result = std::numeric_limits<double>::infinity();
  } else {
    // Keep the top 64 bits and fold every lower bit into a sticky bit; the
    // conversion to double then rounds exactly as the full value would.
    size_t drop = bits - 64;
    Limbs top = ShiftRightMag(mag_, drop);
    uint64_t m = (uint64_t{top.size() > 1 ? top[1] : 0} << 32) | top[0];
    if (AnyLowBits(mag_, drop)) m |= 1;
    result = std::ldexp(static_cast<double>(m), static_cast<int>(drop));
  }
  return neg_ ? -result : result;
}

std::string BigInt::ToString(int base) const {
  if (base < 2 || base > 36) base = 10;
  if (mag_.empty()) return "0";
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  auto [chunk, k] = ChunkFor(base);
  Limbs rest = mag_;
  std::string out;  // reversed
  while (!rest.empty()) {
    uint32_t r = DivSmallInPlace(&rest, chunk);
    for (int i = 0; i < k; i++) {
      if (rest.empty() && r == 0) break;
      out.push_back(kDigits[r % static_cast<uint32_t>(base)]);
      r /= static_cast<uint32_t>(base);
    }
  }
  if (neg_) out.push_back('-');
  std::reverse(out.begin(), out.end());
  return out;
}

int BigInt::Sign() const {
  if (mag_.empty()) return 0;
  return neg_ ? -1 : 1;
}

size_t BigInt::BitLength() const {
  if (mag_.empty()) return 0;
  return (mag_.size() - 1) * 32 + static_cast<size_t>(32 - std::countl_zero(mag_.back()));
}

int BigInt::Compare(const BigInt& o) const {
  if (neg_ != o.neg_) return neg_ ? -1 : 1;
  int c = CompareMag(mag_, o.mag_);
  return neg_ ? -c : c;
}

int BigInt::CompareDouble(double d) const {
  if (std::isinf(d)) return d > 0 ? -1 : 1;
  double t = std::trunc(d);
  int c = Compare(FromDouble(t));
  if (c != 0) return c;
  if (d > t) return -1;
  if (d < t) return 1;
  return 0;
}

BigInt BigInt::operator-() const { return BigInt(!neg_, mag_); }

BigInt BigInt::Abs() const { return BigInt(false, mag_); }

BigInt operator+(const BigInt& a, const BigInt& b) {
  if (a.neg_ == b.neg_) return BigInt(a.neg_, AddMag(a.mag_, b.mag_));
  int c = CompareMag(a.mag_, b.mag_);
  if (c == 0) return BigInt();
  if (c > 0) return BigInt(a.neg_, SubMag(a.mag_, b.mag_));
  return BigInt(b.neg_, SubMag(b.mag_, a.mag_));
}

BigInt operator-(const BigInt& a, const BigInt& b) { return a + (-b); }

BigInt operator*(const BigInt& a, const BigInt& b) {
  return BigInt(a.neg_ != b.neg_, MulMag(a.mag_, b.mag_));
}

void BigInt::FloorDivMod(const BigInt& a, const BigInt& b, BigInt* q, BigInt* r) {
  assert(b.Sign() != 0);
  Limbs qm, rm;
  DivModMag(a.mag_, b.mag_, &qm, &rm);
  BigInt quot(a.neg_ != b.neg_, std::move(qm));
  BigInt rem(a.neg_, std::move(rm));
  // Truncation rounded toward zero; when the signs differ and the division
  // was inexact, step down once to reach the floor.
  if (rem.Sign() != 0 && a.neg_ != b.neg_) {
    quot = quot - BigInt(1);
    rem = rem + b;
  }
  if (q != nullptr) *q = std::move(quot);
  if (r != nullptr) *r = std::move(rem);
}

BigInt BigInt::FloorDiv(const BigInt& a, const BigInt& b) {
  BigInt q;
  FloorDivMod(a, b, &q, nullptr);
  return q;
}

BigInt BigInt::FloorMod(const BigInt& a, const BigInt& b) {
  BigInt r;
  FloorDivMod(a, b, nullptr, &r);
  return r;
}

BigInt BigInt::Bitwise(const BigInt& a, const BigInt& b, char op) {
  size_t width = std::max(a.mag_.size(), b.mag_.size()) + 1;
  Limbs x = ToTwos(a.neg_, a.mag_, width);
  Limbs y = ToTwos(b.neg_, b.mag_, width);
  for (size_t i = 0; i < width; i++) {
    switch (op) {
      case '&': x[i] &= y[i]; break;
      case '|': x[i] |= y[i]; break;
      default: x[i] ^= y[i]; break;
    }
  }
  // One spare limb keeps the sign bit; a negative result converts back to
  // its magnitude by taking the two's complement again.
  bool negative = (x.back() >> 31) != 0;
  return BigInt(negative, ToTwos(negative, x, width));
}

BigInt operator&(const BigInt& a, const BigInt& b) { return BigInt::Bitwise(a, b, '&'); }
BigInt operator|(const BigInt& a, const BigInt& b) { return BigInt::Bitwise(a, b, '|'); }
BigInt operator^(const BigInt& a, const BigInt& b) { return BigInt::Bitwise(a, b, '^'); }

BigInt BigInt::operator~() const { return -*this - BigInt(1); }

BigInt BigInt::ShiftLeft(size_t n) const { return BigInt(neg_, ShiftLeftMag(mag_, n)); }

BigInt BigInt::ShiftRight(size_t n) const {
  if (!neg_) return BigInt(false, ShiftRightMag(mag_, n));
  // floor(-m / 2^n) == -(((m - 1) >> n) + 1) for m > 0.
  Limbs m1 = SubMag(mag_, Limbs{1});
  return BigInt(true, AddMag(ShiftRightMag(m1, n), Limbs{1}));
}

size_t BigInt::Hash() const {
  if (FitsInt64()) return HashInt64(ToInt64());
  uint64_t h = neg_ ? 0x9e3779b97f4a7c15u : 0x6a09e667f3bcc909u;
  for (uint32_t limb : mag_) h = Mix64(h ^ limb);
  return static_cast<size_t>(h);
}

}  // namespace starlark
