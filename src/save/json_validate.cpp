// A strict JSON well-formedness check without building anything: the file
// reader runs it over every payload to choose between a save and its backup,
// so it must be cheap. Iterative, with the save data depth limit.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "save/json_bytes.h"

namespace game::save {
namespace {

bool is_hex(uint8_t c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Callers test the four bytes with is_hex first. `c | 0x20` folds A-F onto a-f; "00e9" gives 14 *
// 16 + 9 = 233.
int hex4(const uint8_t* p) {
  int v = 0;
  for (int i = 0; i < 4; ++i) {
    const uint8_t c = p[i];
    v = v * 16 + (c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
  }
  return v;
}

// One UTF-8 sequence starting at p (first byte >= 0x80): no overlong forms,
// no surrogates, nothing above U+10FFFF.
bool scan_utf8(const uint8_t*& p, const uint8_t* end) {
  const uint8_t c = *p;
  int len;
  // Only the second byte's range depends on the lead byte. E0 80 80 would be an overlong form, so
  // E0 needs at least A0; ED A0 80 would be the surrogate U+D800, so ED stops at 9F. F0 and F4 are
  // narrowed likewise, to U+10000 and up and to U+10FFFF and down.
  uint8_t lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    // 80-BF are continuation bytes, C0 and C1 could only begin overlong forms, and F5 and up would
    // pass U+10FFFF.
    return false;
  }
  // Must come before the continuation bytes are read, as the input may end inside a sequence.
  if (end - p < len) return false;
  if (p[1] < lo || p[1] > hi) return false;
  for (int i = 2; i < len; ++i) {
    if (p[i] < 0x80 || p[i] > 0xBF) return false;
  }
  p += len;
  return true;
}

// p at the opening quote; leaves p behind the closing one.
bool scan_string(const uint8_t*& p, const uint8_t* end) {
  ++p;
  while (p < end) {
    const uint8_t c = *p;
    if (c == '"') {
      ++p;
      return true;
    }
    // JSON requires control characters below 0x20 to be escaped, so a raw newline inside a string
    // is refused.
    if (c < 0x20) return false;
    if (c == '\\') {
      if (end - p < 2) return false;
      const uint8_t e = p[1];
      if (e == '"' || e == '\\' || e == '/' || e == 'b' || e == 'f' || e == 'n' || e == 'r' ||
          e == 't') {
        p += 2;
        continue;
      }
      // The length test stands before the is_hex calls so that short-circuiting keeps them inside
      // the buffer.
      if (e != 'u' || end - p < 6 || !is_hex(p[2]) || !is_hex(p[3]) || !is_hex(p[4]) ||
          !is_hex(p[5])) {
        return false;
      }
      const int cp = hex4(p + 2);
      p += 6;
      if (cp >= 0xDC00 && cp <= 0xDFFF) return false;  // a low surrogate alone
      if (cp >= 0xD800 && cp <= 0xDBFF) {
        if (end - p < 6 || p[0] != '\\' || p[1] != 'u' || !is_hex(p[2]) || !is_hex(p[3]) ||
            !is_hex(p[4]) || !is_hex(p[5])) {
          return false;
        }
        const int low = hex4(p + 2);
        if (low < 0xDC00 || low > 0xDFFF) return false;
        p += 6;
      }
      continue;
    }
    if (c < 0x80) {
      ++p;
    } else if (!scan_utf8(p, end)) {
      return false;
    }
  }
  return false;
}

bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

// Stops at the first byte that cannot continue the number and leaves it to the caller. For "01" it
// takes the 0 and succeeds; the main loop then meets the 1 where a comma or bracket must stand and
// refuses it.
bool scan_number(const uint8_t*& p, const uint8_t* end) {
  if (p < end && *p == '-') ++p;
  if (p == end) return false;
  if (*p == '0') {
    ++p;
  } else if (*p >= '1' && *p <= '9') {
    while (p < end && is_digit(*p)) ++p;
  } else {
    return false;
  }
  if (p < end && *p == '.') {
    ++p;
    // A point needs a digit after it, so "1." and "1.e5" fail.
    if (p == end || !is_digit(*p)) return false;
    while (p < end && is_digit(*p)) ++p;
  }
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p < end && (*p == '+' || *p == '-')) ++p;
    if (p == end || !is_digit(*p)) return false;
    while (p < end && is_digit(*p)) ++p;
  }
  return true;
}

// Does not look past the word: in "truex" the literal passes and the x is refused by the
// AfterValue state.
bool scan_literal(const uint8_t*& p, const uint8_t* end, const char* word, size_t len) {
  if (static_cast<size_t>(end - p) < len) return false;
  for (size_t i = 0; i < len; ++i) {
    if (p[i] != static_cast<uint8_t>(word[i])) return false;
  }
  p += len;
  return true;
}

void skip_ws(const uint8_t*& p, const uint8_t* end) {
  while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) ++p;
}

// What the main loop accepts next. The OrClose states hold only right after an opening bracket,
// which lets [] and {} pass while [1,] and {"a":1,} fail.
enum class Expect { Value, ValueOrClose, Key, KeyOrClose, AfterValue };

}  // namespace

// Walks the text with an explicit bracket stack. For {"a":[1]} the states run Value, KeyOrClose,
// Value (after the key and colon), ValueOrClose, AfterValue; then ] and } each pop one level, and
// the empty stack at the end of input gives true.
bool is_valid_json_bytes(const uint8_t* data, size_t size) {
  if (data == nullptr || size == 0) return false;
  const uint8_t* p = data;
  const uint8_t* end = data + size;
  std::vector<uint8_t> open;  // '{' or '[' per nesting level
  Expect state = Expect::Value;
  for (;;) {
    skip_ws(p, end);
    if (state == Expect::AfterValue) {
      // The outermost value is complete, so only the end of the input may follow: "1 2" fails
      // here.
      if (open.empty()) return p == end;
      if (p == end) return false;
      const uint8_t c = *p++;
      if (c == ',') {
        state = open.back() == '{' ? Expect::Key : Expect::Value;
      } else if ((c == '}' && open.back() == '{') || (c == ']' && open.back() == '[')) {
        // The state stays AfterValue, because a closed container is itself a finished value of its
        // parent.
        open.pop_back();
      } else {
        return false;
      }
      continue;
    }
    if (p == end) return false;
    const uint8_t c = *p;
    if (state == Expect::Key || state == Expect::KeyOrClose) {
      if (c == '}' && state == Expect::KeyOrClose) {
        ++p;
        open.pop_back();
        state = Expect::AfterValue;
        continue;
      }
      if (c != '"' || !scan_string(p, end)) return false;
      skip_ws(p, end);
      if (p == end || *p != ':') return false;
      ++p;
      state = Expect::Value;
      continue;
    }
    if (c == ']' && state == Expect::ValueOrClose) {
      ++p;
      open.pop_back();
      state = Expect::AfterValue;
      continue;
    }
    if (c == '{' || c == '[') {
      open.push_back(c);
      // 256 open brackets pass and the 257th is refused, the same limit that
      // deserialize_bytes_to_json applies.
      if (open.size() > static_cast<size_t>(kMaxSaveDataDepth)) return false;
      ++p;
      state = c == '{' ? Expect::KeyOrClose : Expect::ValueOrClose;
      continue;
    }
    bool ok;
    if (c == '"') {
      ok = scan_string(p, end);
    } else if (c == '-' || is_digit(c)) {
      ok = scan_number(p, end);
    } else if (c == 't') {
      ok = scan_literal(p, end, "true", 4);
    } else if (c == 'f') {
      ok = scan_literal(p, end, "false", 5);
    } else if (c == 'n') {
      ok = scan_literal(p, end, "null", 4);
    } else {
      ok = false;
    }
    if (!ok) return false;
    state = Expect::AfterValue;
  }
}

}  // namespace game::save
