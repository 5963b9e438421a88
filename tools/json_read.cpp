/*
 * Turns one JSON text into a tree of jsonValue by recursive descent, moving a single index over a
 * borrowed view. parseJSON starts at depth 0, where the first character picks the branch; strings
 * and numbers have their own routines, while objects and arrays recurse for what they hold. The
 * first failure is handed up unchanged, so the byte in its message is where the index stood when
 * it arose. The lookups then work on the finished tree and answer with nothing where the name is
 * absent or the type is another.
 */
#include "json_read.h"

#include <charconv>
#include <cmath>

#include "base/format.h"
#include "base/text.h"

namespace tavo {
namespace {

// Holds a view, not a copy: the text must outlive the reader. The index may reach s.size() but
// must not pass it, since substr throws beyond the end.
struct reader {
  std::string_view s;
  size_t i = 0;

  Error error(std::string_view what) const { return makeError(errc::invalidInput, fmt("%s at byte %d", what, i)); }
  void blank() {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
  }
  // Moves the index only on a full match, so a failed try leaves it for the next one. What follows
  // the word is not looked at: of "truex" this takes "true", and the caller then refuses the "x".
  bool literal(std::string_view word) {
    if (s.substr(i, word.size()) != word) return false;
    i += word.size();
    return true;
  }

  // Takes exactly four digits of either case, each shifting the earlier ones up by four bits:
  // "20AC" goes 0x2, 0x20, 0x20A, 0x20AC.
  Result<uint32_t> hex4() {
    if (i + 4 > s.size()) return fail(error("a cut \\u escape"));
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = s[i++];
      const int d = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
      if (d < 0) return fail(error("a bad \\u escape"));
      v = v << 4 | uint32_t(d);
    }
    return v;
  }

  Result<std::string> string() {
    ++i;  // the opening quote
    std::string out;
    for (;;) {
      if (i >= s.size()) return fail(error("a string without its end"));
      const unsigned char c = uint8_t(s[i]);
      if (c == '"') {
        ++i;
        return out;
      }
      if (c < 0x20) return fail(error("a control character in a string"));
      if (c != '\\') {
        // Bytes as they are, if they are UTF-8.
        size_t at = i;
        // U+FFFD is the sign of bad bytes here, yet a text may hold that character itself, so its
        // own three bytes are let through. The index stays put until this is settled, which makes
        // the error name the first bad byte.
        const char32_t cp = nextCodePoint(s, at);
        if (cp == 0xFFFD && s.substr(i, 3) != "\xEF\xBF\xBD") return fail(error("bytes that are not UTF-8"));
        out.append(s.substr(i, at - i));
        i = at;
        continue;
      }
      if (++i >= s.size()) return fail(error("a string without its end"));
      const char e = s[i++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          Result<uint32_t> u = hex4();
          if (!u) return fail(u.error());
          uint32_t cp = *u;
          if (cp >= 0xDC00 && cp <= 0xDFFF) return fail(error("a lone surrogate"));
          // A high half must be followed at once by an escaped low half. D83D then DE00 gives
          // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A low half that comes first was refused
          // above.
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (!literal("\\u")) return fail(error("a lone surrogate"));
            Result<uint32_t> low = hex4();
            if (!low) return fail(low.error());
            if (*low < 0xDC00 || *low > 0xDFFF) return fail(error("a lone surrogate"));
            cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
          }
          appendUtf8(out, char32_t(cp));
          break;
        }
        default: return fail(error("a bad escape"));
      }
    }
  }

  // Walks the JSON grammar by hand before converting, because from_chars alone would also take
  // forms JSON forbids, such as "1." or "inf".
  Result<double> number() {
    const size_t from = i;
    if (i < s.size() && s[i] == '-') ++i;
    const auto digits = [&] {
      const size_t at = i;
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
      return i - at;
    };
    // A leading zero stands alone: of "01" only the "0" is taken, and the caller stops at the "1"
    // as something it did not expect.
    if (i < s.size() && s[i] == '0') ++i;
    else if (digits() == 0) return fail(error("a bad number"));
    if (i < s.size() && s[i] == '.') {
      ++i;
      if (digits() == 0) return fail(error("a bad number"));
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
      ++i;
      if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
      if (digits() == 0) return fail(error("a bad number"));
    }
    double v = 0;
    // Converts just the characters scanned above, without regard to the locale. A number too big
    // for a double, such as 1e999, is refused rather than turned into infinity.
    const auto r = std::from_chars(s.data() + from, s.data() + i, v);
    if (r.ec != std::errc() || !std::isfinite(v)) return fail(error("a number out of range"));
    return v;
  }

  // The outermost value has depth 0 and the limit itself is still accepted, so the refusal comes
  // at depth 65. This bounds the recursion, and with it the stack a hostile nesting could use up.
  Result<jsonValue> value(int depth) {
    if (depth > jsonDepthLimit) return fail(error("nested too deep"));
    blank();
    if (i >= s.size()) return fail(error("no value"));
    jsonValue v;
    const char c = s[i];
    if (c == '{') {
      v.type = jsonValue::kind::object;
      ++i;
      blank();
      if (i < s.size() && s[i] == '}') {
        ++i;
        return v;
      }
      // A comma leads back to the demand for a quote, so {"a":1,} fails there; the empty object
      // had to be dealt with before the loop. A repeated name is kept as a further member, and the
      // choice is left to at().
      for (;;) {
        blank();
        if (i >= s.size() || s[i] != '"') return fail(error("a member without its name"));
        Result<std::string> name = string();
        if (!name) return fail(name.error());
        blank();
        if (i >= s.size() || s[i] != ':') return fail(error("a member without its colon"));
        ++i;
        Result<jsonValue> member = value(depth + 1);
        if (!member) return member;
        v.members.push_back({std::move(*name), std::move(*member)});
        blank();
        if (i < s.size() && s[i] == ',') {
          ++i;
          continue;
        }
        if (i < s.size() && s[i] == '}') {
          ++i;
          return v;
        }
        return fail(error("an object without its end"));
      }
    }
    if (c == '[') {
      v.type = jsonValue::kind::array;
      ++i;
      blank();
      if (i < s.size() && s[i] == ']') {
        ++i;
        return v;
      }
      // After a comma a value must follow, so in [1,] the nested call meets the bracket and
      // reports that it is no JSON value.
      for (;;) {
        Result<jsonValue> item = value(depth + 1);
        if (!item) return item;
        v.items.push_back(std::move(*item));
        blank();
        if (i < s.size() && s[i] == ',') {
          ++i;
          continue;
        }
        if (i < s.size() && s[i] == ']') {
          ++i;
          return v;
        }
        return fail(error("an array without its end"));
      }
    }
    if (c == '"') {
      Result<std::string> t = string();
      if (!t) return fail(t.error());
      v.type = jsonValue::kind::string;
      v.text = std::move(*t);
      return v;
    }
    if (literal("true")) {
      v.type = jsonValue::kind::boolean;
      v.boolean = true;
      return v;
    }
    if (literal("false")) {
      v.type = jsonValue::kind::boolean;
      return v;
    }
    // A fresh jsonValue is null already, so there is nothing to set.
    if (literal("null")) return v;
    if (c == '-' || (c >= '0' && c <= '9')) {
      Result<double> n = number();
      if (!n) return fail(n.error());
      v.type = jsonValue::kind::number;
      v.number = *n;
      return v;
    }
    return fail(error("no JSON value"));
  }
};

}  // namespace

// Runs through to the end instead of stopping at the first match, which is how the last of several
// equal names wins. The pointer leads into this value's own members and holds only while they are
// unchanged.
const jsonValue* jsonValue::at(std::string_view name) const {
  const jsonValue* found = nullptr;
  if (type != kind::object) return nullptr;
  for (const auto& [n, v] : members)
    if (n == name) found = &v;
  return found;
}

std::optional<std::string> jsonValue::textAt(std::string_view name) const {
  const jsonValue* v = at(name);
  if (!v || v->type != kind::string) return std::nullopt;
  return v->text;
}

std::optional<bool> jsonValue::boolAt(std::string_view name) const {
  const jsonValue* v = at(name);
  if (!v || v->type != kind::boolean) return std::nullopt;
  return v->boolean;
}

// Judges the value, not its spelling: 5.0 and 1e3 give 5 and 1000, 2.5 gives nothing. The bound
// lies just under 2^53, where doubles still hold each whole number exactly, and keeps the cast
// within int64_t.
std::optional<int64_t> jsonValue::integerAt(std::string_view name) const {
  const jsonValue* v = at(name);
  if (!v || v->type != kind::number || v->number != std::floor(v->number) || std::fabs(v->number) > 9.0e15)
    return std::nullopt;
  return int64_t(v->number);
}

// One value must fill the whole text, blanks aside: "{} x" parses its object and is then refused
// at byte 3.
Result<jsonValue> parseJSON(std::string_view text) {
  reader r{text};
  Result<jsonValue> v = r.value(0);
  if (!v) return v;
  r.blank();
  if (r.i != text.size()) return fail(r.error("more after the value"));
  return v;
}

}  // namespace tavo
