#pragma once
// Text and inline boxes in lines: runs are split into atoms (code points,
// collapsed spaces, boxes, element edges, forced breaks), fitted to a
// maximum width and positioned; a clamp and an ellipsis can cut the result.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace game {

enum class UiWhiteSpace : int32_t { Normal = 0, Nowrap = 1, Pre = 2, PreWrap = 3, PreLine = 4 };
enum class UiVerticalAlign : int32_t { Baseline = 0, Middle = 1, Top = 2, Bottom = 3, TextTop = 4, TextBottom = 5, Length = 6 };

struct InlineRun {
  uint64_t node_index = 0;
  std::string text;
  float line_height = 0;
  float baseline = 0;  // from the top of the run's line box
  float baseline_shift = 0;
  float width = 0;          // boxes and edges
  float percent_width = 0;  // edges: padding in percent of the available width
  int32_t white_space = 0;
  int32_t vertical_align = 0;
  uint8_t is_box = 0;
  uint8_t is_edge = 0;
  uint8_t is_line_break = 0;
  uint8_t break_anywhere = 0;
  uint8_t is_start_edge = 0;
};

struct InlineItem {
  uint64_t run = 0;
  uint64_t line = 0;
  std::string text;
  float x = 0, y = 0, width = 0, height = 0, baseline_y = 0;
  uint8_t is_ellipsis = 0;
};

struct InlineLineBox {
  float y = 0, width = 0, height = 0, baseline_y = 0;
};

// Width of `text` as run `run` would draw it.
using InlineMeasureFn = std::function<float(uint64_t run, const std::string& text)>;

struct InlineLayoutParams {
  float max_width = -1;  // negative: unbounded
  float root_line_height = 0;
  float root_baseline = 0;
  float root_x_height = 0;
  bool wrap = true;
  InlineMeasureFn measure;
};

struct InlineLayout {
  std::vector<InlineItem> items;
  std::vector<InlineLineBox> lines;
  float width = 0;
  float height = 0;
  uint64_t line_count = 0;
  uint8_t truncated = 0;

  // Keeps the first `clamp` lines (all when below 1) and, with `ellipsis`,
  // cuts the last kept line (and any overflowing one) to end in "…".
  void apply_clamp_and_ellipsis(const std::vector<InlineRun>& runs, float max_width, int32_t clamp, bool ellipsis,
                                float ellipsis_width, float root_line_height, float root_baseline,
                                const InlineMeasureFn& measure);
};

InlineLayout break_inline_runs(const std::vector<InlineRun>& runs, const InlineLayoutParams& params);
// The same into `out`, whose buffers are reused (a measure that runs per
// layout keeps one).
void break_inline_runs(const std::vector<InlineRun>& runs, const InlineLayoutParams& params, InlineLayout& out);

// One run of text alone, broken as break_inline_runs breaks it, for a text
// leaf: only the lines' texts and widths, no positions or items. The measure
// is a plain function of a piece's text (a C string), so nothing allocates.
using TextPieceMeasure = float (*)(void* context, const char* text);
// The measured widths of one-byte pieces (ASCII code points) in one font,
// which the caller may keep across breaks while the measure gives the same
// width for the same piece (a width below 0 is never kept).
struct ByteWidths {
  uint64_t known[2] = {0, 0};  // a bit per byte below 0x80
  float width[128];
};
struct TextBreakParams {
  float max_width = -1;  // negative: unbounded
  int32_t white_space = 0;
  bool wrap = true;
  bool break_anywhere = false;
  size_t keep = SIZE_MAX;  // the texts of this many first lines are kept
  TextPieceMeasure measure = nullptr;
  void* measure_context = nullptr;
  ByteWidths* byte_widths = nullptr;  // answers and keeps one-byte pieces when set
};
struct TextLines {
  size_t count = 0;        // every line, kept or not
  float widest_kept = 0;   // the first kept line's width, then any wider kept one
  float widest = 0;        // of every line, from 0
  uint8_t wrapped = 0;     // as InlineLayout::wrapped
  // Some place let the maximum width decide whether a line breaks; any
  // maximum from `stay_from` up to below `wrap_below` decides every such
  // place as this one did, so it gives the same lines.
  uint8_t breakable = 0;
  float stay_from = -std::numeric_limits<float>::infinity();
  float wrap_below = std::numeric_limits<float>::infinity();
};
// The lines of a text leaf. Most leaves have one line, so the first one is
// held in place: a leaf's first break allocates nothing for a short line.
// Read like a vector of strings.
class TextLineList {
 public:
  class const_iterator {
   public:
    using value_type = std::string;
    using difference_type = std::ptrdiff_t;
    using reference = const std::string&;
    using pointer = const std::string*;
    using iterator_category = std::forward_iterator_tag;
    const_iterator() = default;
    const_iterator(const TextLineList* list, size_t at) : list_(list), at_(at) {}
    reference operator*() const { return (*list_)[at_]; }
    pointer operator->() const { return &(*list_)[at_]; }
    const_iterator& operator++() {
      ++at_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator was = *this;
      ++at_;
      return was;
    }
    bool operator==(const const_iterator& o) const { return at_ == o.at_; }

   private:
    const TextLineList* list_ = nullptr;
    size_t at_ = 0;
  };
  using iterator = const_iterator;
  using value_type = std::string;
  using size_type = size_t;

  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  const std::string& operator[](size_t i) const { return i == 0 ? first_ : rest_[i - 1]; }
  std::string& operator[](size_t i) { return i == 0 ? first_ : rest_[i - 1]; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, count_}; }
  void clear() { resize(0); }
  // Lines past the old size start empty, as a vector's would. The further
  // lines are looked at only when there are or will be some (they hold
  // count - 1 lines), so a break of one line reads and writes only the
  // count and the first line.
  void resize(size_t n) {
    if (n > 0 && count_ == 0) first_.clear();
    if (n > 1 || count_ > 1) rest_.resize(n > 1 ? n - 1 : 0);
    if (count_ != n) count_ = n;  // an empty list cleared is only read
  }
  std::string& emplace_back() {
    resize(count_ + 1);
    return (*this)[count_ - 1];
  }
  operator std::vector<std::string>() const { return std::vector<std::string>(begin(), end()); }
  friend bool operator==(const TextLineList& a, const TextLineList& b) {
    if (a.count_ != b.count_) return false;
    for (size_t i = 0; i < a.count_; ++i)
      if (a[i] != b[i]) return false;
    return true;
  }

 private:
  // The count beside the first line, after the further lines: in a node the
  // two then share one cache line.
  std::vector<std::string> rest_;
  size_t count_ = 0;
  std::string first_;
};

// Writes the first `keep` lines' texts into `kept` (its strings keep their capacity).
TextLines break_text_lines(const std::string& text, const TextBreakParams& params, TextLineList& kept);

// The font a participating node measures its runs with.
struct InlineFontRecord {
  int32_t face = 0;
  float size = 0;
  float letter_spacing = 0;
  bool operator==(const InlineFontRecord&) const = default;
};

// The settings of an inline formatting context as a whole.
struct InlineParams {
  int32_t face = 0;
  float font_size = 0;
  float letter_spacing = 0;
  float line_height = 0;
  float baseline = 0;
  float x_height = 0;
  int32_t line_clamp = 0;
  uint8_t wrap = 1;
  uint8_t ellipsis = 0;
  bool operator==(const InlineParams&) const = default;
};

bool operator==(const InlineRun& a, const InlineRun& b);

// The inputs of a context's last layout and up to four layouts of them,
// keyed by width and ellipsis flag, so repeated measures at the same
// widths are not broken again.
struct InlineLayoutCache {
  struct Entry {
    uint8_t valid = 0;
    float width = 0;
    uint8_t ellipsis = 0;
    uint64_t last_use = 0;
    InlineLayout layout;
  };
  uint8_t valid = 0;
  std::vector<InlineRun> runs;
  std::vector<InlineFontRecord> fonts;
  InlineParams params;
  const void* renderer = nullptr;
  Entry entries[4];
  uint64_t use_counter = 0;
  // The layout (one of the entries') that the node's own copy of its last
  // measure equals, so a measure that finds it again need not copy it; null
  // when the copy was changed or the entry replaced.
  const InlineLayout* copied = nullptr;

  // True when any input differs (floats by equality, so NaN always
  // differs); then the inputs are stored and the layouts dropped.
  bool update(const std::vector<InlineRun>& new_runs, const std::vector<InlineFontRecord>& new_fonts,
              const InlineParams& new_params, const void* new_renderer);
  // The entry of exactly this width and flag, stamped as used; null if none.
  const InlineLayout* find(float width, bool ellipsis);
  const InlineLayout& store(float width, bool ellipsis, InlineLayout layout);
};

// The line height of a font: `line_height` when 0 or more, else ascent -
// descent + line gap (descent negative), at least 0.
// (Inline: every text leaf's set-up and every inline run asks.)
inline float resolve_line_height(float line_height, float ascent, float descent, float line_gap) {
  if (line_height >= 0) return line_height;
  return std::max(0.0f, ascent - descent + line_gap);
}
// Half the leading above the ascent.
float baseline_in_line(float line_height, float ascent, float descent);

}  // namespace game
