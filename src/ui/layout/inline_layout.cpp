#include "ui/layout/inline_layout.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <span>
#include <type_traits>

#include "text/text_layout.h"

namespace game {
namespace {

// An atom's text is a slice of its run's text, or one of the texts white
// space and invalid bytes become; atoms are kept in a reused buffer.
enum class AtomText : uint8_t { Slice = 0, Space = 1, Tab = 2, Replacement = 3 };

struct Atom {
  size_t run = 0;
  uint32_t offset = 0;  // Slice: bytes [offset, offset + length) of the run's text
  uint8_t length = 0;
  AtomText kind = AtomText::Slice;
  bool break_before = false;
  bool collapsible = false;
  bool forced = false;
  float width = 0;
};

void append_atom_text(std::string& out, const Atom& a, const std::string& run_text) {
  switch (a.kind) {
    case AtomText::Slice:
      if (a.length == 1) out.push_back(run_text[a.offset]);
      else out.append(run_text.data() + a.offset, a.length);
      break;
    case AtomText::Space: out.push_back(' '); break;
    case AtomText::Tab: out.append(8, ' '); break;
    case AtomText::Replacement: out.append("\xEF\xBF\xBD", 3); break;
  }
}

// An atom's text as a C string in `buf` (an atom is at most eight bytes).
const char* atom_c_text(const Atom& a, const std::string& run_text, char (&buf)[9]) {
  size_t n = 0;
  switch (a.kind) {
    case AtomText::Slice:
      if (a.length == 1) {
        buf[n++] = run_text[a.offset];
        break;
      }
      n = std::min<size_t>(a.length, 8);
      std::memcpy(buf, run_text.data() + a.offset, n);
      break;
    case AtomText::Space: buf[n++] = ' '; break;
    case AtomText::Tab: n = 8, std::memset(buf, ' ', 8); break;
    case AtomText::Replacement: n = 3, std::memcpy(buf, "\xEF\xBF\xBD", 3); break;
  }
  buf[n] = 0;
  return buf;
}

// The text of atoms [first, end) of one run, consecutive slices appended at once.
void append_atoms_text(std::string& out, std::span<const Atom> atoms, size_t first, size_t end,
                       const std::string& run_text) {
  size_t from = 0, to = 0;  // a pending slice of the run's text
  for (size_t i = first; i < end; ++i) {
    const Atom& a = atoms[i];
    if (a.kind == AtomText::Slice && a.offset == to && to > from) {
      to += a.length;
      continue;
    }
    if (to > from) out.append(run_text.data() + from, to - from);
    from = to = 0;
    if (a.kind == AtomText::Slice && a.length > 0) {
      from = a.offset;
      to = from + a.length;
    } else {
      append_atom_text(out, a, run_text);
    }
  }
  if (to > from) out.append(run_text.data() + from, to - from);
}

// One code point from `s` at `i`; an invalid sequence gives U+FFFD and
// consumes one byte.
uint32_t decode_utf8(const std::string& s, size_t& i) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  size_t len = 0;
  uint32_t cp = 0;
  if (c < 0x80) {
    ++i;
    return c;
  }
  if ((c & 0xE0) == 0xC0) len = 2, cp = c & 0x1F;
  else if ((c & 0xF0) == 0xE0) len = 3, cp = c & 0x0F;
  else if ((c & 0xF8) == 0xF0) len = 4, cp = c & 0x07;
  if (len == 0 || i + len > s.size()) {
    ++i;
    return 0xFFFD;
  }
  for (size_t k = 1; k < len; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = cp << 6 | (b(i + k) & 0x3F);
  }
  static constexpr uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += len;
  return cp;
}

bool preserves_spaces(int32_t mode) { return mode == 2 || mode == 3; }

// What the atoms so far leave for the next code point, across runs.
struct AtomiseState {
  uint32_t prev_cp = 0;
  bool prev_space = false;
  bool break_after = false;
};

// A forced line break (a <br> or a preserved newline) of run `r`.
void push_forced_break(size_t r, AtomiseState& st, std::vector<Atom>& atoms) {
  Atom a;
  a.run = r;
  a.forced = true;
  atoms.push_back(a);
  st.prev_space = false;
  st.break_after = false;
}

// The atoms of one run of text; `measure(atom)` gives a piece's width.
template <class Measure>
void atomise_text(const std::string& s, size_t r, int32_t white_space, bool wrap, AtomiseState& st,
                  std::vector<Atom>& atoms, bool measured, Measure&& measure) {
  const bool preserve = preserves_spaces(white_space);
  const bool wraps = wrap && white_space != 1 && white_space != 2;
  size_t i = 0;
  while (i < s.size()) {
    const size_t at = i;
    uint32_t cp = static_cast<unsigned char>(s[i]);
    if (cp < 0x80) ++i;
    else cp = decode_utf8(s, i);
    if (cp == '\r') {
      if (i < s.size() && s[i] == '\n') ++i;
      cp = '\n';
    }
    if (cp == '\n' && white_space >= 2) {
      push_forced_break(r, st, atoms);
      continue;
    }
    const bool white = cp == '\n' || cp == '\t' || cp == '\f' || cp == ' ';
    Atom a;
    a.run = r;
    if (white) {
      if (!preserve && st.prev_space) continue;  // collapsed into the previous space
      a.kind = (cp == '\t' && preserve) ? AtomText::Tab : AtomText::Space;
      a.collapsible = !preserve;
      if (cp == ' ') {  // its own text: a slice, so a line's text is copied in one piece
        a.kind = AtomText::Slice;
        a.offset = static_cast<uint32_t>(at);
        a.length = 1;
      }
    } else if (cp == 0xFFFD && !(i - at == 3 && s.compare(at, 3, "\xEF\xBF\xBD") == 0)) {
      a.kind = AtomText::Replacement;  // an invalid byte
    } else {
      a.offset = static_cast<uint32_t>(at);
      a.length = static_cast<uint8_t>(i - at);
    }
    a.break_before = wraps && (st.break_after || (st.prev_cp != 0 && can_break_between(st.prev_cp, cp)));
    if (measured) a.width = measure(a);
    atoms.push_back(a);
    st.prev_space = white;
    st.break_after = white && wraps;
    st.prev_cp = cp;
  }
}

// Text of printable ASCII only (bytes 0x20 to 0x7E) holds no forced break,
// tab or invalid byte, a space is its only white space, and no two of its
// code points may break between them (can_break_between).
bool is_plain_text(const std::string& s, bool& has_space) {
  has_space = false;
  for (const char c : s) {
    if (c < 0x20 || c > 0x7E) return false;
    has_space = has_space || c == ' ';
  }
  return true;
}

// What one pass over a text tells the line break: whether it is plain (as
// is_plain_text) and has a space; with the kept byte widths, whether every
// byte's width is kept and, if so, their sum in text order (the one-word
// line's width).
struct PlainScan {
  bool plain = true;
  bool has_space = false;
  bool known = false;  // every byte's width is kept (bytes given)
  float sum = 0;
};

inline PlainScan scan_plain_text(const std::string& s, const ByteWidths* bytes) {
  PlainScan scan;
  if (bytes == nullptr) {
    scan.plain = is_plain_text(s, scan.has_space);
    return scan;
  }
  bool space = false;
  bool known = true;
  float sum = 0;
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (static_cast<unsigned char>(u - 0x20) > 0x7E - 0x20) {
      scan.plain = false;
      return scan;
    }
    space |= u == ' ';
    if (bytes->known[u >> 6] & (uint64_t{1} << (u & 63))) sum += bytes->width[u];
    else known = false;
  }
  scan.has_space = space;
  scan.known = known;
  scan.sum = sum;
  return scan;
}

// atomise_text for one run of plain text whose spaces collapse: the same
// atoms (one per byte but collapsed spaces; an atom breaks before only after
// a space), written in place at the start of `atoms` (grown to the text's
// size, never shrunk, so its elements are not made afresh each time); gives
// how many.
template <class Measure>
size_t atomise_plain_text(const std::string& s, int32_t white_space, bool wrap, std::vector<Atom>& atoms,
                          bool measured, Measure&& measure) {
  const bool wraps = wrap && white_space != 1 && white_space != 2;
  if (atoms.size() < s.size()) atoms.resize(s.size());
  Atom* const first = atoms.data();
  Atom* out = first;
  bool prev_space = false;
  bool break_after = false;
  for (size_t i = 0; i < s.size(); ++i) {
    const bool white = s[i] == ' ';
    if (white && prev_space) continue;  // collapsed into the previous space
    Atom& a = *out++;
    a.run = 0;
    a.offset = static_cast<uint32_t>(i);
    a.length = 1;
    a.kind = AtomText::Slice;
    a.break_before = wraps && break_after;
    a.collapsible = white;
    a.forced = false;
    a.width = measured ? measure(s[i]) : 0.0f;
    prev_space = white;
    break_after = white && wraps;
  }
  return static_cast<size_t>(out - first);
}

// break_text_lines for plain text with spaces that collapse and no run of
// two, when every byte's width is already kept and the text fits on one line:
// the fitting of its atoms done in one pass over the bytes (one atom each),
// hearing the same places the maximum width decided. False, with `result`
// and `kept` untouched, when two spaces follow each other, nothing but
// spaces is shown or a line would wrap.
bool fit_plain_line(const std::string& text, const TextBreakParams& p, const ByteWidths& bytes, TextLines& result,
                    TextLineList& kept) {
  const size_t n = text.size();
  size_t first = 0;  // the line's first atom: spaces before it collapse
  while (first < n && text[first] == ' ') ++first;
  if (first == n || first > 1) return false;
  const bool wraps = p.wrap && p.white_space != 1 && p.white_space != 2;
  const float max_width = p.max_width;
  bool prev_space = false;
  bool seen_break = false;  // an atom after the first broke before
  uint8_t breakable = 0;
  float stay_from = result.stay_from;
  float sum = 0;
  sum += bytes.width[static_cast<unsigned char>(text[first])];
  float x = sum;
  size_t end = first + 1;
  for (size_t i = first + 1; i < n; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const float w = bytes.width[c];
    if (c == ' ') {
      if (prev_space) return false;
      prev_space = true;
      sum += w;
      continue;
    }
    if (prev_space && wraps) seen_break = true;
    if (seen_break) {
      const float v = sum + w;
      if (max_width >= 0 && v > max_width) return false;  // the line wraps here
      breakable = 1;
      if (!std::isnan(v)) stay_from = std::max(stay_from, v);
    }
    sum += w;
    x = sum;
    end = i + 1;
    prev_space = false;
  }
  result.breakable = breakable;
  result.stay_from = stay_from;
  if (p.keep > 0) {
    if (kept.empty()) kept.emplace_back();
    kept[0].assign(text.data() + first, end - first);
    result.widest_kept = x;
  }
  result.widest = std::max(result.widest, x);
  result.count = 1;
  kept.resize(std::min<size_t>(1, p.keep));
  return true;
}

void atomise(const std::vector<InlineRun>& runs, const InlineLayoutParams& p, std::vector<Atom>& atoms) {
  atoms.clear();
  std::string text;  // the atom's text, for measuring
  AtomiseState st;
  for (size_t r = 0; r < runs.size(); ++r) {
    const InlineRun& run = runs[r];
    if (run.is_line_break) {
      push_forced_break(r, st, atoms);
      continue;
    }
    if (run.is_box || run.is_edge) {
      Atom a;
      a.run = r;
      a.width = run.width;
      if (p.max_width >= 0) a.width += run.percent_width * 0.01f * p.max_width;
      a.break_before = run.is_box || (run.is_start_edge && st.break_after);
      atoms.push_back(a);
      if (run.is_box) {
        st.prev_cp = 0;
        st.prev_space = false;
        st.break_after = true;
      }
      continue;
    }
    atomise_text(run.text, r, run.white_space, p.wrap, st, atoms, static_cast<bool>(p.measure),
                 [&](const Atom& a) {
                   text.clear();
                   append_atom_text(text, a, run.text);
                   return p.measure(r, text);
                 });
  }
  // An element's opening padding moves to the next line with its first word.
  for (size_t i = 1; i < atoms.size(); ++i) {
    if (!atoms[i].break_before) continue;
    size_t k = i;
    while (k > 0 && runs[atoms[k - 1].run].is_edge && runs[atoms[k - 1].run].is_start_edge) --k;
    if (k != i) {
      atoms[i].break_before = false;
      atoms[k].break_before = true;
    }
  }
}

// Fits the atoms into lines of at most `max_width` (negative: unbounded) and
// calls `emit(first, end)` per line; `start_edge(run)` tells an element's
// opening edge, `anywhere(run)` a text run that may break between any two
// code points. True when a line ended because the next atom did not fit.
// `decided(v, wraps)` (when not null) hears of every place where the maximum
// width decides whether the line breaks: the line breaks there when `v`, the
// running sum with the next atom, is above the maximum.
template <class StartEdge, class Anywhere, class Emit, class Decided = std::nullptr_t>
bool fit_lines(std::span<const Atom> atoms, bool wrap, float max_width, StartEdge&& start_edge,
               Anywhere&& anywhere, Emit&& emit, Decided&& decided = nullptr) {
  bool wrapped = false;
  const size_t n = atoms.size();
  size_t i = 0;
  while (true) {
    while (i < n && atoms[i].collapsible) ++i;
    if (i >= n) break;
    const size_t start = i;
    size_t end = n, next = n;
    size_t last_break = start;  // start: none remembered
    float sum = 0;
    for (size_t j = start; j < n; ++j) {
      const Atom& a = atoms[j];
      if (a.forced) {
        end = j;
        next = j + 1;
        break;
      }
      if (wrap) {
        if (a.break_before && j > start) last_break = j;
        if constexpr (!std::is_same_v<std::decay_t<Decided>, std::nullptr_t>) {
          // As below, where no element edge precedes (a text leaf's one run).
          if (j > start && !a.collapsible && (last_break > start || anywhere(a.run)))
            decided(sum + a.width, max_width >= 0 && sum + a.width > max_width);
        }
        if (max_width >= 0 && sum + a.width > max_width && j > start && !a.collapsible) {
          size_t k = j;
          while (k > start && start_edge(atoms[k - 1].run)) --k;
          if (last_break > start) {
            end = next = last_break;
            wrapped = true;
            break;
          }
          if (anywhere(a.run) && k > start) {
            end = next = k;
            wrapped = true;
            break;
          }
        }
      }
      sum += a.width;
    }
    emit(start, end);
    i = next;
  }
  return wrapped;
}

// One atom buffer per thread, kept between calls; a measure function that
// breaks text itself gets a buffer of its own.
struct AtomBuffer {
  std::vector<Atom> own;
  std::vector<Atom>* atoms;
  bool* flag;
  AtomBuffer() {
    thread_local std::vector<Atom> shared_atoms;
    thread_local bool shared_in_use = false;
    atoms = shared_in_use ? &own : &shared_atoms;
    flag = shared_in_use ? nullptr : &shared_in_use;
    shared_in_use = true;
  }
  ~AtomBuffer() {
    if (flag) *flag = false;
  }
  AtomBuffer(const AtomBuffer&) = delete;
  AtomBuffer& operator=(const AtomBuffer&) = delete;
};

float shift_of(const InlineRun& r, const InlineLayoutParams& p) {
  switch (static_cast<UiVerticalAlign>(r.vertical_align)) {
    case UiVerticalAlign::Middle: return r.line_height * 0.5f - r.baseline + p.root_x_height * 0.5f;
    case UiVerticalAlign::TextTop: return p.root_baseline - r.baseline;
    case UiVerticalAlign::TextBottom:
      return r.line_height - r.baseline - (p.root_line_height - p.root_baseline);
    default: return r.baseline_shift;
  }
}

void emit_line(InlineLayout& out, const std::vector<InlineRun>& runs, const std::vector<Atom>& atoms, size_t first,
               size_t end, const InlineLayoutParams& p) {
  while (end > first && atoms[end - 1].collapsible) --end;
  float ascent = p.root_baseline;
  float descent = p.root_line_height - p.root_baseline;
  float edge_max = 0;
  for (size_t i = first; i < end; ++i) {
    const InlineRun& r = runs[atoms[i].run];
    if (r.is_edge) continue;
    const auto va = static_cast<UiVerticalAlign>(r.vertical_align);
    if (va == UiVerticalAlign::Top || va == UiVerticalAlign::Bottom) {
      edge_max = std::max(edge_max, r.line_height);
      continue;
    }
    const float shift = shift_of(r, p);
    ascent = std::max(ascent, r.baseline + shift);
    descent = std::max(descent, r.line_height - r.baseline - shift);
  }
  const float line_height = std::max(ascent + descent, edge_max);
  const float top = out.height;
  const uint64_t line_index = out.lines.size();
  float x = 0;
  bool open = false;  // the last item belongs to this line
  size_t group = first;  // the first atom of the last item
  for (size_t i = first; i < end; ++i) {
    const Atom& a = atoms[i];
    const InlineRun& r = runs[a.run];
    const auto va = static_cast<UiVerticalAlign>(r.vertical_align);
    float y = top;
    if (va == UiVerticalAlign::Middle || va == UiVerticalAlign::TextTop || va == UiVerticalAlign::TextBottom)
      y += ascent - r.baseline - shift_of(r, p);
    else if (va == UiVerticalAlign::Top) y += 0;
    else if (va == UiVerticalAlign::Bottom) y += line_height - r.line_height;
    else y += ascent - r.baseline - r.baseline_shift;
    if (open && out.items.back().run == a.run) {
      out.items.back().width += a.width;
    } else {
      if (open) append_atoms_text(out.items.back().text, atoms, group, i, runs[atoms[group].run].text);
      out.items.push_back({a.run, line_index, std::string(), x, y, a.width, r.line_height, y + r.baseline, 0});
      group = i;
      open = true;
    }
    x += a.width;
  }
  if (open) append_atoms_text(out.items.back().text, atoms, group, end, runs[atoms[group].run].text);
  out.lines.push_back({top, x, line_height, top + ascent});
  out.width = std::max(out.width, x);
  out.height += line_height;
}

}  // namespace

float baseline_in_line(float line_height, float ascent, float descent) {
  return (line_height - ascent + descent) * 0.5f + ascent;
}

InlineLayout break_inline_runs(const std::vector<InlineRun>& runs, const InlineLayoutParams& p) {
  InlineLayout out;
  break_inline_runs(runs, p, out);
  return out;
}

void break_inline_runs(const std::vector<InlineRun>& runs, const InlineLayoutParams& p, InlineLayout& out) {
  out.items.clear();
  out.lines.clear();
  out.width = 0;
  out.height = 0;
  out.line_count = 0;
  out.truncated = 0;
  AtomBuffer buffer;
  std::vector<Atom>& atoms = *buffer.atoms;
  atomise(runs, p, atoms);
  fit_lines(
      atoms, p.wrap, p.max_width,
      [&](size_t r) { return runs[r].is_edge && runs[r].is_start_edge; },
      [&](size_t r) { return runs[r].break_anywhere && !runs[r].is_edge; },
      [&](size_t first, size_t end) { emit_line(out, runs, atoms, first, end, p); });
  out.line_count = out.lines.size();
}

TextLines break_text_lines(const std::string& text, const TextBreakParams& p, TextLineList& kept) {
  TextLines result;
  char piece[9];
  ByteWidths* const bytes = p.byte_widths;
  // A one-byte piece's width, kept in `bytes` when given.
  const auto measure_byte = [&](char b) {
    const auto c = static_cast<unsigned char>(b);
    const uint64_t bit = uint64_t{1} << (c & 63);
    if (bytes != nullptr && (bytes->known[c >> 6] & bit)) return bytes->width[c];
    piece[0] = b;
    piece[1] = 0;
    const float w = p.measure(p.measure_context, piece);
    if (bytes != nullptr && !(w < 0)) {
      bytes->width[c] = w;
      bytes->known[c >> 6] |= bit;
    }
    return w;
  };
  const PlainScan scan = scan_plain_text(text, bytes);
  const bool plain = scan.plain;
  const bool has_space = scan.has_space;
  if (plain && !has_space && !text.empty() && !p.break_anywhere) {
    // One word: no place to break, so one line of the whole text at any
    // maximum, its width summed piece by piece as the fitting sums it (the
    // scan did, when every piece's width was kept).
    float x = 0;
    if (scan.known && p.measure != nullptr) x = scan.sum;
    else
      for (const char c : text) x += p.measure != nullptr ? measure_byte(c) : 0.0f;
    if (p.keep > 0) {
      if (kept.empty()) kept.emplace_back();
      kept[0].assign(text.data(), text.size());
      result.widest_kept = x;
    }
    result.widest = std::max(result.widest, x);
    result.count = 1;
    kept.resize(std::min<size_t>(1, p.keep));
    return result;
  }
  if (plain && scan.known && p.measure != nullptr && !p.break_anywhere && !preserves_spaces(p.white_space) &&
      fit_plain_line(text, p, *bytes, result, kept))
    return result;
  AtomBuffer buffer;
  std::vector<Atom>& atom_buffer = *buffer.atoms;
  AtomiseState st;
  size_t atom_count = 0;
  if (plain && !preserves_spaces(p.white_space)) {
    atom_count = atomise_plain_text(text, p.white_space, p.wrap, atom_buffer, p.measure != nullptr, measure_byte);
  } else {
    atom_buffer.clear();
    atomise_text(text, 0, p.white_space, p.wrap, st, atom_buffer, p.measure != nullptr, [&](const Atom& a) {
      if (a.kind == AtomText::Slice && a.length == 1 && static_cast<unsigned char>(text[a.offset]) < 0x80)
        return measure_byte(text[a.offset]);
      return p.measure(p.measure_context, atom_c_text(a, text, piece));
    });
    atom_count = atom_buffer.size();
  }
  const std::span<const Atom> atoms(atom_buffer.data(), atom_count);
  const bool anywhere = p.break_anywhere;
  size_t count = 0;
  result.wrapped = fit_lines(
                       atoms, p.wrap, p.max_width, [](size_t) { return false; }, [&](size_t) { return anywhere; },
                       [&](size_t first, size_t end) {
                         while (end > first && atoms[end - 1].collapsible) --end;
                         float x = 0;
                         // Slices that follow each other in the text (no collapsed
                         // space, tab or invalid byte) are one copy of the text.
                         const uint32_t from = atoms[first].offset;
                         uint32_t to = from;
                         bool dense = true;
                         for (size_t i = first; i < end; ++i) {
                           const Atom& a = atoms[i];
                           x += a.width;
                           dense = dense && a.kind == AtomText::Slice && a.offset == to;
                           to += a.length;
                         }
                         if (count < p.keep) {
                           if (count == kept.size()) kept.emplace_back();
                           std::string& line = kept[count];
                           if (dense) {
                             line.assign(text.data() + from, to - from);
                           } else {
                             line.clear();
                             append_atoms_text(line, atoms, first, end, text);
                           }
                           if (count == 0 || result.widest_kept < x) result.widest_kept = x;
                         }
                         result.widest = std::max(result.widest, x);
                         ++count;
                       },
                       [&](float v, bool wraps) {
                         result.breakable = 1;
                         if (wraps) result.wrap_below = std::min(result.wrap_below, v);
                         else if (!std::isnan(v)) result.stay_from = std::max(result.stay_from, v);
                       })
                       ? 1
                       : 0;
  result.count = count;
  kept.resize(std::min(count, p.keep));
  return result;
}

void InlineLayout::apply_clamp_and_ellipsis(const std::vector<InlineRun>& runs, float max_width, int32_t clamp,
                                            bool ellipsis, float ellipsis_width, float root_line_height,
                                            float root_baseline, const InlineMeasureFn& measure) {
  if (lines.empty()) return;
  const size_t count = lines.size();
  const size_t kept = clamp < 1 ? count : std::min<size_t>(static_cast<size_t>(clamp), count);
  const auto overflows = [&](size_t l) { return ellipsis && max_width >= 0 && lines[l].width > max_width + 0.01f; };
  bool any = false;
  for (size_t l = 0; l < kept; ++l) any = any || overflows(l);
  if (kept == count && !any) return;
  truncated = 1;
  const auto measure_of = [&](uint64_t run, const std::string& t) { return measure ? measure(run, t) : 0.0f; };
  std::vector<InlineItem> rebuilt;
  for (size_t l = 0; l < kept; ++l) {
    const bool cut = (l + 1 == kept && kept < count) || overflows(l);
    std::vector<InlineItem> mine;
    for (const InlineItem& it : items)
      if (it.line == l) mine.push_back(it);
    if (!cut) {
      rebuilt.insert(rebuilt.end(), mine.begin(), mine.end());
      continue;
    }
    const float m = max_width >= 0 ? max_width : ellipsis_width + lines[l].width;
    const float o = std::min(ellipsis_width, m);
    const float t = std::max(0.0f, m - o);
    std::vector<InlineItem> keep;
    for (const InlineItem& it : mine) {
      if (it.x + it.width <= t + 0.001f) {
        keep.push_back(it);
        continue;
      }
      const InlineRun& r = runs[it.run];
      if (r.is_box || r.is_edge || t <= it.x) break;
      InlineItem part = it;
      part.text.clear();
      part.width = 0;
      size_t i = 0;
      while (i < it.text.size()) {
        const size_t at = i;
        decode_utf8(it.text, i);
        const std::string cp = it.text.substr(at, i - at);
        const float w = measure_of(it.run, cp);
        if (it.x + part.width + w > t + 0.001f) break;
        part.text += cp;
        part.width += w;
      }
      if (!part.text.empty()) keep.push_back(std::move(part));
      break;
    }
    while (!keep.empty()) {
      InlineItem& last = keep.back();
      const InlineRun& r = runs[last.run];
      if (r.is_box || r.is_edge || preserves_spaces(r.white_space)) break;
      if (last.text.empty() || last.text.back() != ' ') {
        if (last.text.empty()) {
          keep.pop_back();
          continue;
        }
        break;
      }
      last.text.pop_back();
      last.width = std::max(0.0f, last.width - measure_of(last.run, " "));
      if (last.text.empty()) keep.pop_back();
    }
    const float v = keep.empty() ? 0.0f : keep.back().x + keep.back().width;
    if (o > 0) {
      keep.push_back({0, l, "\xE2\x80\xA6", v, lines[l].baseline_y - root_baseline, o, root_line_height,
                      lines[l].baseline_y, 1});
    }
    lines[l].width = v + o;
    rebuilt.insert(rebuilt.end(), keep.begin(), keep.end());
  }
  items = std::move(rebuilt);
  lines.resize(kept);
  line_count = kept;
  height = lines.back().y + lines.back().height;
  width = 0;
  for (const InlineLineBox& b : lines) width = std::max(width, b.width);
}

bool operator==(const InlineRun& a, const InlineRun& b) {
  return a.node_index == b.node_index && a.text == b.text && a.line_height == b.line_height &&
         a.baseline == b.baseline && a.baseline_shift == b.baseline_shift && a.width == b.width &&
         a.percent_width == b.percent_width && a.white_space == b.white_space &&
         a.vertical_align == b.vertical_align && a.is_box == b.is_box && a.is_edge == b.is_edge &&
         a.is_line_break == b.is_line_break && a.break_anywhere == b.break_anywhere &&
         a.is_start_edge == b.is_start_edge;
}

bool InlineLayoutCache::update(const std::vector<InlineRun>& new_runs, const std::vector<InlineFontRecord>& new_fonts,
                               const InlineParams& new_params, const void* new_renderer) {
  if (valid && renderer == new_renderer && params == new_params && fonts == new_fonts && runs == new_runs)
    return false;
  runs = new_runs;
  fonts = new_fonts;
  params = new_params;
  renderer = new_renderer;
  valid = 1;
  for (Entry& e : entries) e = Entry{};
  copied = nullptr;
  return true;
}

const InlineLayout* InlineLayoutCache::find(float width, bool ellipsis) {
  for (Entry& e : entries)
    if (e.valid && e.width == width && e.ellipsis == (ellipsis ? 1 : 0)) {
      e.last_use = ++use_counter;
      return &e.layout;
    }
  return nullptr;
}

const InlineLayout& InlineLayoutCache::store(float width, bool ellipsis, InlineLayout layout) {
  const uint8_t flag = ellipsis ? 1 : 0;
  Entry* slot = nullptr;
  for (Entry& e : entries)
    if (e.valid && e.width == width && e.ellipsis == flag) slot = &e;
  if (slot == nullptr)
    for (Entry& e : entries)
      if (!e.valid) {
        slot = &e;
        break;
      }
  if (slot == nullptr) {
    slot = &entries[0];
    for (Entry& e : entries)
      if (e.last_use < slot->last_use) slot = &e;
  }
  if (&slot->layout == copied) copied = nullptr;
  slot->valid = 1;
  slot->width = width;
  slot->ellipsis = flag;
  slot->last_use = ++use_counter;
  slot->layout = std::move(layout);
  return slot->layout;
}

}  // namespace game
