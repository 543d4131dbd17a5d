// Methods of strings.
#include "starlark/builtins.h"
#include "starlark/error.h"
#include "starlark/ops.h"
#include "starlark/unicode.h"

#include <algorithm>

namespace starlark {
namespace {

std::string_view Self(const Value& self) { return StrView(self); }

// Start and end of s[start:end] for the optional index arguments of find,
// count, startswith, ...; clamped to [0, n].
void SubIndices(const Value& startV, const Value& endV, size_t n, size_t* start, size_t* end) {
  // Signed arithmetic is needed here because a negative index counts back from the end: with n =
  // 5, a start of -2 becomes 3, and -9 becomes -4 before the clamp lifts it to 0.
  auto sn = static_cast<int64_t>(n);
  auto get = [&](const Value& v, const char* what, int64_t dflt) -> int64_t {
    if (v.IsUnbound() || v.IsNone()) return dflt;
    if (v.GetKind() != Kind::Int) Failf("invalid {} index: got {}, want int", what, TypeName(v));
    int64_t i = v.IntValue();
    if (i < 0) i += sn;
    return std::clamp<int64_t>(i, 0, sn);
  };
  int64_t s = get(startV, "start", 0);
  int64_t e = get(endV, "end", sn);
  // A reversed range collapses to an empty one at start, so callers can compute e - b without the
  // unsigned subtraction wrapping around. With n = 5, start 4 and end 2 give 4 and 4.
  if (e < s) e = s;
  *start = static_cast<size_t>(s);
  *end = static_cast<size_t>(e);
}

// Stops at the first rune that pred rejects. An empty string gives false, so the is... methods
// built on this need at least one matching rune.
template <typename Pred>
Value AllRunes(std::string_view s, Pred pred) {
  if (s.empty()) return Value::Bool(false);
  for (size_t i = 0; i < s.size();) {
    uint32_t c;
    i += DecodeRune(s, i, &c);
    if (!pred(c)) return Value::Bool(false);
  }
  return Value::Bool(true);
}

// Decodes rune by rune and appends map(c) for each. The output may differ in byte length from the
// input, since a mapped rune can need more or fewer bytes; the reserve is just a starting size.
template <typename Map>
std::string MapRunes(std::string_view s, Map map) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    uint32_t c;
    size_t w = DecodeRune(s, i, &c);
    // Width tells the two cases apart: a genuine U+FFFD takes three bytes in UTF-8, so a
    // replacement rune of width 1 means an undecodable byte. Copying that byte unchanged also lets
    // islower and isupper compare the mapped text with the original without a false difference.
    if (w == 1 && c == kReplacementChar) {
      out += s[i];  // keep invalid bytes as they are
    } else {
      AppendRune(out, map(c));
    }
    i += w;
  }
  return out;
}

bool IsCased(uint32_t c) { return IsLower(c) || IsUpper(c) || IsTitle(c); }

bool HasCased(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    uint32_t c;
    i += DecodeRune(s, i, &c);
    if (IsCased(c)) return true;
  }
  return false;
}

// Called for its argument check; callers ignore the returned Value.
Value NoArgs(const Args& a) {
  UnpackPositional(a, 0, {});
  return Value();
}

// Only the very first rune gets title case and all later ones are lowered, whatever precedes them:
// "hELLO wORLD" becomes "Hello world". Title restarts at each word instead.
Value Capitalize(Thread&, const Value& self, const Args& a) {
  NoArgs(a);
  std::string_view s = Self(self);
  std::string out;
  bool first = true;
  for (size_t i = 0; i < s.size();) {
    uint32_t c;
    size_t w = DecodeRune(s, i, &c);
    AppendRune(out, first ? ToTitle(c) : ToLower(c));
    first = false;
    i += w;
  }
  return NewString(out);
}

// The four iterator methods below build the same object type and differ only in the mode they
// pass.
Value StringIter(const Value& self, const Args& a, StringIterObj::Mode m) {
  NoArgs(a);
  return Value::Obj(new StringIterObj(self, m));
}
Value Elems(Thread&, const Value& self, const Args& a) { return StringIter(self, a, StringIterObj::Elems); }
Value ElemOrds(Thread&, const Value& self, const Args& a) { return StringIter(self, a, StringIterObj::ElemOrds); }
Value Codepoints(Thread&, const Value& self, const Args& a) { return StringIter(self, a, StringIterObj::Codepoints); }
Value CodepointOrds(Thread&, const Value& self, const Args& a) {
  return StringIter(self, a, StringIterObj::CodepointOrds);
}

// Counts matches that don't overlap, within the byte range picked by SubIndices.
Value Count(Thread&, const Value& self, const Args& a) {
  Value sub, start = Value::Unbound(), end = Value::Unbound();
  UnpackPositional(a, 1, {&sub, &start, &end});
  std::string_view s = Self(self), needle = WantString(sub, "sub");
  size_t b, e;
  SubIndices(start, end, s.size(), &b, &e);
  std::string_view hay = s.substr(b, e - b);
  int64_t n = 0;
  if (needle.empty()) {
    // An empty needle matches before each rune and once at the end, so the count goes by runes,
    // not bytes: "abc" gives 3 + 1 = 4, and a lone two-byte rune gives 2.
    n = static_cast<int64_t>(CountRunes(hay)) + 1;
  } else {
    // The search resumes after the whole match. In "aaaa", "aa" is found at 0 and then at 2,
    // giving 2 rather than 3.
    for (size_t p = hay.find(needle); p != std::string_view::npos; p = hay.find(needle, p + needle.size())) ++n;
  }
  return Value::Int(n);
}

// Shared by startswith and endswith. The string is first narrowed to the requested range, then
// each candidate affix is compared with the start or end of that slice.
Value AffixMatch(const Value& self, const Args& a, bool prefix) {
  Value x, start = Value::Unbound(), end = Value::Unbound();
  UnpackPositional(a, 1, {&x, &start, &end});
  std::string_view s = Self(self);
  size_t b, e;
  SubIndices(start, end, s.size(), &b, &e);
  s = s.substr(b, e - b);
  auto test = [&](std::string_view affix) {
    // This must come first: for a longer affix, s.size() - affix.size() would wrap around and
    // substr would throw.
    if (affix.size() > s.size()) return false;
    return prefix ? s.substr(0, affix.size()) == affix : s.substr(s.size() - affix.size()) == affix;
  };
  if (x.GetKind() == Kind::Tuple) {
    auto* t = x.As<TupleObj>();
    // Elements are checked as they are reached, so a match returns before later elements have
    // their types tested. An empty tuple matches nothing and gives false.
    for (size_t i = 0; i < t->n; ++i) {
      const Value& v = t->Items()[i];
      if (v.GetKind() != Kind::String) Failf("want string, got {}, for element {}", TypeName(v), i);
      if (test(StrView(v))) return Value::Bool(true);
    }
    return Value::Bool(false);
  }
  if (x.GetKind() == Kind::String) return Value::Bool(test(StrView(x)));
  // No return follows, so this relies on Failf throwing.
  Failf("got {}, want string or tuple of string", TypeName(x));
}
Value StartsWith(Thread&, const Value& self, const Args& a) { return AffixMatch(self, a, true); }
Value EndsWith(Thread&, const Value& self, const Args& a) { return AffixMatch(self, a, false); }

// Backs four methods: last picks the rightmost match instead of the leftmost, and must turns a
// missing match into an error instead of -1.
Value FindImpl(const Value& self, const Args& a, bool last, bool must) {
  Value sub, start = Value::Unbound(), end = Value::Unbound();
  UnpackPositional(a, 1, {&sub, &start, &end});
  std::string_view s = Self(self), needle = WantString(sub, "sub");
  size_t b, e;
  SubIndices(start, end, s.size(), &b, &e);
  std::string_view hay = s.substr(b, e - b);
  size_t p = last ? hay.rfind(needle) : hay.find(needle);
  if (p == std::string_view::npos) {
    if (must) Fail("substring not found");
    return Value::Int(-1);
  }
  // p is relative to the slice, so b is added back to get an offset in the whole string. For
  // "banana", "an" and start 2, the slice is "nana", p is 1 and the result is 3. Offsets count
  // bytes, not runes.
  return Value::Int(static_cast<int64_t>(p + b));
}
Value Find(Thread&, const Value& self, const Args& a) { return FindImpl(self, a, false, false); }
Value RFind(Thread&, const Value& self, const Args& a) { return FindImpl(self, a, true, false); }
Value Index(Thread&, const Value& self, const Args& a) { return FindImpl(self, a, false, true); }
Value RIndex(Thread&, const Value& self, const Args& a) { return FindImpl(self, a, true, true); }

Value IsAlnum(Thread&, const Value& self, const Args& a) {
  NoArgs(a);
  return AllRunes(Self(self), [](uint32_t c) { return IsLetter(c) || IsDigit(c); });
}
Value IsAlpha(Thread&, const Value& self, const Args& a) {
  NoArgs(a);
  return AllRunes(Self(self), IsLetter);
}
// The trailing M keeps this method's name apart from the rune predicate IsDigit that it passes to
// AllRunes. IsSpaceM does the same with IsSpace.
Value IsDigitM(Thread&, const Value& self, const Args& a) {
  NoArgs(a);
  return AllRunes(Self(self), IsDigit);
}
Value IsSpaceM(Thread&, const Value& self, const Args& a) {
  NoArgs(a);
  return AllRunes(Self(self), IsSpace);
}
Value IsLowerM(Thread&, const Value& self, const Args& a) {
  NoArgs(a);
  std::string_view s = Self(self);
  // Lowercasing must change nothing, and at least one cased rune must be present. So "a1" is true,
  // while "123" is false although it maps to itself.
  return Value::Bool(HasCased(s) && MapRunes(s, ToLower) == s);
}
Value IsUpperM(Thread&, const Value& self, const Args& a) {
  NoArgs(a);
  std::string_view s = Self(self);
  return Value::Bool(HasCased(s) && MapRunes(s, ToUpper) == s);
}
Value IsTitleM(Thread&, const Value& self, const Args& a) {
  NoArgs(a);
  std::string_view s = Self(self);
  // prevCased says whether the previous rune was cased, meaning we are inside a word; cased
  // records whether any cased rune was seen, so text like "123" ends up false.
  bool cased = false, prevCased = false;
  for (size_t i = 0; i < s.size();) {
    uint32_t c;
    i += DecodeRune(s, i, &c);
    if (IsUpper(c) || IsTitle(c)) {
      // A word must start with a letter in title case (so not with the
      // upper-case digraph U+01C4, whose title form is U+01C5).
      if (prevCased || ToTitle(c) != c) return Value::Bool(false);
      prevCased = cased = true;
    } else if (IsLower(c)) {
      // A lowercase rune is only valid inside a word, so "1a" fails here, while "Hello World"
      // passes because each capital follows an uncased rune or the start.
      if (!prevCased) return Value::Bool(false);
      prevCased = cased = true;
    } else {
      prevCased = false;
    }
  }
  return Value::Bool(cased);
}

// Works in two passes: the first checks types and adds up the exact length, the second copies
// bytes into a single allocation. The second pass relies on both results, so any change to what is
// copied must be matched in total.
Value Join(Thread&, const Value& self, const Args& a) {
  Value x;
  UnpackPositional(a, 1, {&x});
  WantIterable(x, "iterable");
  std::string_view sep = Self(self);
  // Owns the elements only when x is neither a list nor a tuple. In those two cases begin points
  // straight into the container's storage, so it must not be resized while the loops run.
  std::vector<Value> items;
  const Value* begin;
  size_t n;
  if (x.GetKind() == Kind::List) {
    begin = x.As<ListObj>()->items.data();
    n = x.As<ListObj>()->items.size();
  } else if (x.GetKind() == Kind::Tuple) {
    begin = x.As<TupleObj>()->Items();
    n = x.As<TupleObj>()->n;
  } else {
    items = CollectIterable(x);
    begin = items.data();
    n = items.size();
  }
  // The test for n > 0 keeps n - 1 from wrapping on an empty input. For "," and the items "a" and
  // "bc", total is 1 * 1 + 1 + 2 = 4.
  size_t total = n > 0 ? sep.size() * (n - 1) : 0;
  for (size_t i = 0; i < n; ++i) {
    if (begin[i].GetKind() != Kind::String) Failf("in list, want string, got {}", TypeName(begin[i]));
    total += begin[i].As<StrObj>()->len;
  }
  // A single element is returned as it is, with no new string; this comes after the loop so that
  // its type has been checked.
  if (n == 1) return begin[0];
  StrObj* r = StrObj::Alloc(total);
  Value result = Value::Obj(r);
  char* p = r->data();
  for (size_t i = 0; i < n; ++i) {
    if (i > 0) {
      std::memcpy(p, sep.data(), sep.size());
      p += sep.size();
    }
    auto* s = begin[i].As<StrObj>();
    std::memcpy(p, s->data(), s->len);
    p += s->len;
  }
  return result;
}

Value Lower(Thread&, const Value& self, const Args& a) {
  NoArgs(a);
  return NewString(MapRunes(Self(self), ToLower));
}
Value Upper(Thread&, const Value& self, const Args& a) {
  NoArgs(a);
  return NewString(MapRunes(Self(self), ToUpper));
}
Value Title(Thread&, const Value& self, const Args& a) {
  NoArgs(a);
  std::string_view s = Self(self);
  std::string out;
  bool prevCased = false;
  for (size_t i = 0; i < s.size();) {
    uint32_t c;
    i += DecodeRune(s, i, &c);
    // The case depends on the rune before, so every uncased rune starts a new word: "it's" becomes
    // "It'S". prevCased is then updated from the mapped rune.
    c = prevCased ? ToLower(c) : ToTitle(c);
    prevCased = IsCased(c);
    AppendRune(out, c);
  }
  return NewString(out);
}

// strip, lstrip, rstrip
Value StripImpl(const Value& self, const Args& a, bool left, bool right) {
  Value chars = Value::None();
  UnpackPositional(a, 0, {&chars});
  std::string_view s = Self(self);
  // chars is a set of runes, not a prefix or suffix: stripping "xy" from "xyxabcx" leaves "abc".
  // None and an empty chars both leave space true, which strips whitespace.
  std::vector<uint32_t> cutset;
  bool space = true;
  if (!chars.IsNone()) {
    std::string_view cs = WantString(chars, "chars");
    if (!cs.empty()) {
      space = false;
      for (size_t i = 0; i < cs.size();) {
        uint32_t c;
        i += DecodeRune(cs, i, &c);
        cutset.push_back(c);
      }
    }
  }
  auto cut = [&](uint32_t c) {
    return space ? IsSpace(c) : std::find(cutset.begin(), cutset.end(), c) != cutset.end();
  };
  size_t b = 0, e = s.size();
  if (left) {
    while (b < e) {
      uint32_t c;
      size_t w = DecodeRune(s, b, &c);
      if (!cut(c)) break;
      b += w;
    }
  }
  if (right) {
    // Walks backwards over UTF-8. Continuation bytes have the form 10xxxxxx and a rune has at most
    // four bytes, so k steps back at most three times and never below b, the part already stripped
    // on the left.
    while (e > b) {
      // Find the start of the last rune.
      size_t k = e - 1;
      while (k > b && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80 && e - k < 4) --k;
      uint32_t c;
      size_t w = DecodeRune(s.substr(0, e), k, &c);
      // If the rune decoded at k doesn't end exactly at e, the last byte isn't part of a valid
      // rune. It is then handled alone, as a one-byte replacement rune, so the loop still moves by
      // at least one byte.
      if (k + w != e) {
        k = e - 1;
        c = kReplacementChar;
      }
      if (!cut(c)) break;
      e = k;
    }
  }
  return NewString(s.substr(b, e - b));
}
Value Strip(Thread&, const Value& self, const Args& a) { return StripImpl(self, a, true, true); }
Value LStrip(Thread&, const Value& self, const Args& a) { return StripImpl(self, a, true, false); }
Value RStrip(Thread&, const Value& self, const Args& a) { return StripImpl(self, a, false, true); }

Value PartitionImpl(const Value& self, const Args& a, bool last) {
  Value sepV;
  UnpackPositional(a, 1, {&sepV});
  std::string_view s = Self(self), sep = WantString(sepV, "sep");
  if (sep.empty()) Fail("empty separator");
  size_t p = last ? s.rfind(sep) : s.find(sep);
  if (p == std::string_view::npos) {
    // Without a match, the whole string goes last for rpartition and first for partition.
    if (last) return NewTuple({NewString(""), NewString(""), self});
    return NewTuple({self, NewString(""), NewString("")});
  }
  // For "a.b.c" and ".", rpartition finds p = 3 and yields "a.b", "." and "c", while partition
  // finds p = 1 and yields "a", "." and "b.c".
  return NewTuple({NewString(s.substr(0, p)), sepV, NewString(s.substr(p + sep.size()))});
}
Value Partition(Thread&, const Value& self, const Args& a) { return PartitionImpl(self, a, false); }
Value RPartition(Thread&, const Value& self, const Args& a) { return PartitionImpl(self, a, true); }

Value RemovePrefix(Thread&, const Value& self, const Args& a) {
  Value x;
  UnpackPositional(a, 1, {&x});
  std::string_view s = Self(self), p = WantString(x, "prefix");
  // No length check is needed, since substr(0, n) shortens itself to what s has and the comparison
  // then fails.
  if (s.substr(0, p.size()) == p && !p.empty()) return NewString(s.substr(p.size()));
  return self;
}
Value RemoveSuffix(Thread&, const Value& self, const Args& a) {
  Value x;
  UnpackPositional(a, 1, {&x});
  std::string_view s = Self(self), p = WantString(x, "suffix");
  // The length must be tested first, because s.size() - p.size() would wrap for a longer suffix.
  if (p.size() <= s.size() && s.substr(s.size() - p.size()) == p && !p.empty())
    return NewString(s.substr(0, s.size() - p.size()));
  return self;
}

Value Replace(Thread&, const Value& self, const Args& a) {
  Value oldV, newV, countV = Value::Int(-1);
  UnpackPositional(a, 2, {&oldV, &newV, &countV});
  std::string_view s = Self(self), from = WantString(oldV, "old"), to = WantString(newV, "new");
  int64_t count = WantInt(countV, "count");
  // A negative count, which is also the default, means no limit.
  if (count < 0) count = INT64_MAX;
  std::string out;
  size_t i = 0;
  int64_t done = 0;
  if (from.empty()) {
    // Insert `to` before every rune and at the end.
    while (done < count && i <= s.size()) {
      out += to;
      ++done;
      if (i == s.size()) {
        // Moving i past the end marks the string as fully handled, so the tail append below is
        // skipped; substr would throw for that position. With a count of 2, "abc" and "-" stop at
        // i = 2 with "-a-b", and the tail makes it "-a-bc".
        i = s.size() + 1;
        break;
      }
      uint32_t c;
      size_t w = DecodeRune(s, i, &c);
      out += s.substr(i, w);
      i += w;
      CheckStringLen(out.size());
    }
    if (i <= s.size()) out += s.substr(i);
    return NewString(out);
  }
  while (done < count) {
    // The search runs over s, never over out, so inserted text isn't matched again. Replacing "aa"
    // by "b" in "aaa" matches at 0, resumes at 2, finds nothing and appends the rest: "ba".
    size_t p = s.find(from, i);
    if (p == std::string_view::npos) break;
    out += s.substr(i, p - i);
    out += to;
    CheckStringLen(out.size());
    i = p + from.size();
    ++done;
  }
  if (done == 0) return self;
  out += s.substr(i);
  return NewString(out);
}

// Turns the collected views into string values at the end, so the splitting code, including its
// reversals, only handles views into self.
std::vector<Value> ToValues(const std::vector<std::string_view>& parts) {
  std::vector<Value> out;
  out.reserve(parts.size());
  for (auto p : parts) out.push_back(NewString(p));
  return out;
}

// Needs i < s.size(). The width is set whether or not the rune is a space, as callers advance by
// it in both cases.
bool SpaceAt(std::string_view s, size_t i, size_t* width) {
  uint32_t c;
  *width = DecodeRune(s, i, &c);
  return IsSpace(c);
}

// Has separate paths for whitespace and for an explicit separator. Whitespace runs count as one
// separator and never yield empty parts; an explicit separator yields an empty part between two
// adjacent matches.
Value SplitImpl(const Value& self, const Args& a, bool right) {
  Value sepV = Value::None(), maxV = Value::Int(-1);
  UnpackPositional(a, 0, {&sepV, &maxV});
  std::string_view s = Self(self);
  int64_t maxsplit = WantInt(maxV, "maxsplit");
  std::vector<std::string_view> parts;
  if (sepV.IsNone()) {
    if (!right) {
      size_t i = 0, w;
      for (;;) {
        while (i < s.size() && SpaceAt(s, i, &w)) i += w;
        if (i >= s.size()) break;
        // Once the limit is reached, the rest becomes one part, with its inner and trailing
        // whitespace kept: " a b  c " with a limit of 1 gives "a" and "b  c ".
        if (maxsplit >= 0 && static_cast<int64_t>(parts.size()) == maxsplit) {
          parts.push_back(s.substr(i));
          break;
        }
        size_t start = i;
        while (i < s.size() && !SpaceAt(s, i, &w)) i += w;
        parts.push_back(s.substr(start, i - start));
      }
    } else {
      // Scan from the right, one byte at a time over ASCII and whole runes otherwise.
      auto prevRune = [&](size_t end, size_t* start) {
        size_t k = end - 1;
        while (k > 0 && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80 && end - k < 4) --k;
        uint32_t c;
        size_t w = DecodeRune(s.substr(0, end), k, &c);
        if (k + w != end) {
          k = end - 1;
          c = kReplacementChar;
        }
        *start = k;
        return IsSpace(c);
      };
      size_t e = s.size(), k;
      for (;;) {
        while (e > 0 && prevRune(e, &k)) e = k;
        if (e == 0) break;
        if (maxsplit >= 0 && static_cast<int64_t>(parts.size()) == maxsplit) {
          // The mirror of the forward case: leading whitespace stays, so " a b  c " with a limit
          // of 1 gives " a b" and "c".
          parts.push_back(s.substr(0, e));
          break;
        }
        size_t end = e;
        while (e > 0 && !prevRune(e, &k)) e = k;
        parts.push_back(s.substr(e, end - e));
      }
      std::reverse(parts.begin(), parts.end());
    }
    return NewList(ToValues(parts));
  }
  if (sepV.GetKind() != Kind::String) Failf("got {} for separator, want string", TypeName(sepV));
  std::string_view sep = StrView(sepV);
  if (sep.empty()) Fail("empty separator");
  // An rsplit without a limit also takes the forward scan. The scan from the right decides which
  // separators a limit uses: "a,b,c" with a limit of 1 gives "a,b" and "c".
  if (!right || maxsplit < 0) {
    size_t i = 0;
    for (;;) {
      if (maxsplit >= 0 && static_cast<int64_t>(parts.size()) == maxsplit) break;
      size_t p = s.find(sep, i);
      if (p == std::string_view::npos) break;
      parts.push_back(s.substr(i, p - i));
      i = p + sep.size();
    }
    parts.push_back(s.substr(i));
  } else {
    size_t e = s.size();
    for (;;) {
      if (static_cast<int64_t>(parts.size()) == maxsplit) break;
      // Guards the subtraction in the next line, which would wrap once less text than a separator
      // remains.
      if (e < sep.size()) break;
      // The second argument is the last position where a match may start, so a match can't reach
      // beyond e into text already taken.
      size_t p = s.rfind(sep, e - sep.size());
      if (p == std::string_view::npos) break;
      parts.push_back(s.substr(p + sep.size(), e - p - sep.size()));
      e = p;
    }
    parts.push_back(s.substr(0, e));
    // Parts were gathered from right to left and must be put back in text order.
    std::reverse(parts.begin(), parts.end());
  }
  return NewList(ToValues(parts));
}
Value Split(Thread&, const Value& self, const Args& a) { return SplitImpl(self, a, false); }
Value RSplit(Thread&, const Value& self, const Args& a) { return SplitImpl(self, a, true); }

Value SplitLines(Thread&, const Value& self, const Args& a) {
  Value keepV = Value::Bool(false);
  UnpackArgs(a, {"keepends?"}, {&keepV});
  bool keep = WantBool(keepV, "keepends");
  std::string_view s = Self(self);
  std::vector<std::string_view> parts;
  size_t i = 0;
  // Only '\n' ends a line, so a '\r' before it stays in the part. A final newline adds no empty
  // part, as i then equals s.size(): "a\n\nb\n" gives "a", an empty line and "b".
  while (i < s.size()) {
    size_t p = s.find('\n', i);
    if (p == std::string_view::npos) {
      parts.push_back(s.substr(i));
      break;
    }
    parts.push_back(s.substr(i, p - i + (keep ? 1 : 0)));
    i = p + 1;
  }
  return NewList(ToValues(parts));
}

Value Format(Thread& th, const Value& self, const Args& a) { return FormatMethod(th, self, a); }

}  // namespace

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference. Entries stand in byte order of their names.
const std::vector<MethodDef>& StringMethodTable() {
  static const std::vector<MethodDef> kTable = {
      {"capitalize", Capitalize},
      {"codepoint_ords", CodepointOrds},
      {"codepoints", Codepoints},
      {"count", Count},
      {"elem_ords", ElemOrds},
      {"elems", Elems},
      {"endswith", EndsWith},
      {"find", Find},
      {"format", Format},
      {"index", Index},
      {"isalnum", IsAlnum},
      {"isalpha", IsAlpha},
      {"isdigit", IsDigitM},
      {"islower", IsLowerM},
      {"isspace", IsSpaceM},
      {"istitle", IsTitleM},
      {"isupper", IsUpperM},
      {"join", Join},
      {"lower", Lower},
      {"lstrip", LStrip},
      {"partition", Partition},
      {"removeprefix", RemovePrefix},
      {"removesuffix", RemoveSuffix},
      {"replace", Replace},
      {"rfind", RFind},
      {"rindex", RIndex},
      {"rpartition", RPartition},
      {"rsplit", RSplit},
      {"rstrip", RStrip},
      {"split", Split},
      {"splitlines", SplitLines},
      {"startswith", StartsWith},
      {"strip", Strip},
      {"title", Title},
      {"upper", Upper},
  };
  return kTable;
}

}  // namespace starlark
