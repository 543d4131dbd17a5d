// str() and repr() of values. Nested containers are written with an
// explicit stack (no recursion), and a list or dict that contains itself
// prints as [...] or {...}.
#include "starlark/code.h"
#include "starlark/numfmt.h"
#include "starlark/objects.h"
#include "starlark/ops.h"
#include "starlark/unicode.h"

#include <unordered_set>

namespace starlark {

// Copies printable text unchanged and escapes the rest, going by decoded rune instead of by byte
// so that multi-byte characters stay whole.
std::string QuoteString(std::string_view s) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  for (size_t i = 0; i < s.size();) {
    uint32_t r;
    size_t w = DecodeRune(s, i, &r);
    // Width 1 tells an undecodable byte from a real U+FFFD in the text, which takes three bytes in
    // UTF-8. The raw byte is kept visible as two hex digits, so 0xff becomes \xff.
    if (w == 1 && r == kReplacementChar) {
      auto c = static_cast<unsigned char>(s[i]);
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
      i += 1;
      continue;
    }
    if (r == '"' || r == '\\') {
      out += '\\';
      out += static_cast<char>(r);
    } else if (IsPrint(r)) {
      out.append(s.data() + i, w);
    } else {
      switch (r) {
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        default:
          // Two digits are enough here: 0x1b gives \x1b.
          if (r < ' ' || r == 0x7f) {
            out += "\\x";
            out += kHex[r >> 4];
            out += kHex[r & 15];
          } else if (r < 0x10000) {
            out += "\\u";
            for (int sh = 12; sh >= 0; sh -= 4) out += kHex[(r >> sh) & 15];
          } else {
            out += "\\U";
            // Above 0xffff the escape has eight digits: r = 0x1f600 would give \U0001f600.
            for (int sh = 28; sh >= 0; sh -= 4) out += kHex[(r >> sh) & 15];
          }
      }
    }
    i += w;
  }
  out += '"';
  return out;
}

namespace {

// Handles the kinds that need no entry on the WriteValue stack. A kind without a case of its own
// falls to the default and shows as its type name in angle brackets.
void WriteScalar(std::string& out, const Value& v) {
  switch (v.GetKind()) {
    case Kind::Unbound: out += "<unbound>"; break;
    case Kind::None: out += "None"; break;
    case Kind::Bool: out += v.BoolValue() ? "True" : "False"; break;
    case Kind::Int: out += fmt::format("{}", v.IntValue()); break;
    case Kind::BigInt: out += v.As<BigIntObj>()->v.ToString(); break;
    case Kind::Float: out += FormatFloatStr(v.FloatValue()); break;
    case Kind::String: out += QuoteString(StrView(v)); break;
    case Kind::Function: {
      auto* f = v.As<FunctionObj>();
      out += "<function ";
      out += FunctionName(f);
      out += '>';
      break;
    }
    case Kind::Builtin: {
      auto* b = v.As<BuiltinObj>();
      // An unbound self marks a plain function. For a method the type of the receiver is shown,
      // not its value, so nothing nested gets written from here.
      if (b->self.IsUnbound()) {
        out += fmt::format("<built-in function {}>", b->name);
      } else {
        out += fmt::format("<built-in method {} of {} value>", b->name, TypeName(b->self));
      }
      break;
    }
    case Kind::Range: {
      auto* r = v.As<RangeObj>();
      // Picks the shortest form that keeps the meaning. Start 2, stop 5, step 1 gives range(2, 5),
      // but a step of 2 from 0 to 10 must spell out the start: range(0, 10, 2).
      if (r->step != 1) {
        out += fmt::format("range({}, {}, {})", r->start, r->stop, r->step);
      } else if (r->start != 0) {
        out += fmt::format("range({}, {})", r->start, r->stop);
      } else {
        out += fmt::format("range({})", r->stop);
      }
      break;
    }
    case Kind::Module: out += fmt::format("<module \"{}\">", v.As<ModuleObj>()->name); break;
    case Kind::StringIter: {
      auto* it = v.As<StringIterObj>();
      out += QuoteString(StrView(it->str));
      // Indexed by mode, so the order here has to match the numeric values of mode.
      static const char* kNames[] = {".elems()", ".elem_ords()", ".codepoints()", ".codepoint_ords()"};
      out += kNames[it->mode];
      break;
    }
    case Kind::Opaque: out += v.As<OpaqueObj>()->Repr(); break;
    default: out += fmt::format("<{}>", TypeName(v)); break;
  }
}

// A container that has been opened but not closed, with the place at which to resume it.
struct Pending {
  Value v;
  size_t i = 0;             // next element (entry position for dicts and sets)
  size_t written = 0;       // elements written so far
  bool valuePhase = false; // dicts: the key of entry i is written
};

}  // namespace

// Each turn of the loop writes one piece of the innermost open container: an element, a dict value
// or the closing bracket. An element that is itself a container is pushed by open and finished
// before its parent goes on. For [1, [2]] the turns add "1", then ", [", then "2", then "]" and
// "]".
void WriteValue(std::string& out, const Value& root) {
  std::vector<Pending> stack;
  // Entries are erased on closing, so this holds ancestors, not everything seen: with x = [1], the
  // list [x, x] prints as [[1], [1]], not as a cycle.
  std::unordered_set<Object*> path;  // lists and dicts being written

  // Writes v, or opens it as a container to be continued from the stack.
  auto open = [&](const Value& v) {
    switch (v.GetKind()) {
      case Kind::List:
        if (path.count(v.Obj())) {
          out += "[...]";
          return;
        }
        path.insert(v.Obj());
        out += '[';
        stack.push_back(Pending{v});
        return;
      case Kind::Dict:
        if (path.count(v.Obj())) {
          out += "{...}";
          return;
        }
        path.insert(v.Obj());
        out += '{';
        stack.push_back(Pending{v});
        return;
      case Kind::Tuple:
        out += '(';
        stack.push_back(Pending{v});
        return;
      case Kind::Set:
        out += "set([";
        stack.push_back(Pending{v});
        return;
      default: WriteScalar(out, v);
    }
  };

  open(root);
  while (!stack.empty()) {
    // Tested on every turn because shared sublists can print far larger than they are in memory:
    // each level of the form [x, x] doubles the text.
    if (out.size() > kMaxStringLen) CheckStringLen(out.size());
    Pending& p = stack.back();
    switch (p.v.GetKind()) {
      case Kind::List: {
        const auto& items = p.v.As<ListObj>()->items;
        if (p.i < items.size()) {
          if (p.i > 0) out += ", ";
          // The element is copied and the index advanced before open, which may push onto the
          // stack and reallocate it. p must not be used after that call.
          Value e = items[p.i++];
          open(e);
        } else {
          out += ']';
          path.erase(p.v.Obj());
          stack.pop_back();
        }
        break;
      }
      case Kind::Tuple: {
        auto* t = p.v.As<TupleObj>();
        if (p.i < t->n) {
          if (p.i > 0) out += ", ";
          Value e = t->Items()[p.i++];
          open(e);
        } else {
          // The comma sets a one-element tuple apart from a parenthesized value: (1,). An empty
          // tuple prints as ().
          if (t->n == 1) out += ',';
          out += ')';
          stack.pop_back();
        }
        break;
      }
      case Kind::Set: {
        const auto& entries = p.v.As<SetObj>()->ht.Entries();
        while (p.i < entries.size() && entries[p.i].key.IsUnbound()) ++p.i;
        if (p.i < entries.size()) {
          // Entries with an unbound key are skipped, so i can be above 0 before anything is
          // written. Counting written elements avoids a leading comma.
          if (p.written++ > 0) out += ", ";
          Value e = entries[p.i++].key;
          open(e);
        } else {
          out += "])";
          stack.pop_back();
        }
        break;
      }
      case Kind::Dict: {
        const auto& entries = p.v.As<DictObj>()->ht.Entries();
        // By now the key is complete, even if it was a tuple with its own stack entry. The key
        // turn left i in place, so it still points at the same entry.
        if (p.valuePhase) {
          out += ": ";
          p.valuePhase = false;
          Value e = entries[p.i++].value;
          open(e);
          break;
        }
        while (p.i < entries.size() && entries[p.i].key.IsUnbound()) ++p.i;
        if (p.i < entries.size()) {
          if (p.written++ > 0) out += ", ";
          // Set before open, since p may dangle afterwards.
          p.valuePhase = true;
          Value e = entries[p.i].key;
          open(e);
        } else {
          out += '}';
          path.erase(p.v.Obj());
          stack.pop_back();
        }
        break;
      }
      default: stack.pop_back(); break;
    }
  }
}

// Drops the quotes from a string at the outermost level; strings inside a container still get them
// through WriteValue.
void WriteStr(std::string& out, const Value& v) {
  if (v.GetKind() == Kind::String) {
    out += StrView(v);
  } else {
    WriteValue(out, v);
  }
}

std::string Repr(const Value& v) {
  std::string out;
  WriteValue(out, v);
  return out;
}

std::string Str(const Value& v) {
  if (v.GetKind() == Kind::String) return std::string(StrView(v));
  return Repr(v);
}

}  // namespace starlark
