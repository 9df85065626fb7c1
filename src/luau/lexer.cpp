/*
 * Splits Luau source into tokens and spells tokens for error messages. tokenize() runs a Lexer
 * whose run() calls next() until it returns Eof; next() skips blanks and comments, then picks a
 * reader by the first character. The readers move pos_ forward and cut the token text out of the
 * source with make(), so tokens hold views and the source must outlive them. line_ and line_start_
 * change together in advance(), and line feeds have to pass through it for positions to stay
 * right. braces_ tells a `}` that resumes an interpolated string from an ordinary one.
 */
#include "luau/lexer.h"

#include <array>
#include <cstdio>

namespace game::luau {
namespace {

struct Reserved {
  std::string_view word;
  Tok tok;
};
// next() searches this table to turn a name into its keyword, and token_kind_text() to spell a
// keyword. Words such as `continue`, `type` and `export` are absent because they stay ordinary
// names that the parser recognises by position.
constexpr std::array<Reserved, 21> kReserved{{
    {"and", Tok::And},       {"break", Tok::Break},   {"do", Tok::Do},       {"else", Tok::Else},
    {"elseif", Tok::Elseif}, {"end", Tok::End},       {"false", Tok::False}, {"for", Tok::For},
    {"function", Tok::Function}, {"if", Tok::If},     {"in", Tok::In},       {"local", Tok::Local},
    {"nil", Tok::Nil},       {"not", Tok::Not},       {"or", Tok::Or},       {"repeat", Tok::Repeat},
    {"return", Tok::Return}, {"then", Tok::Then},     {"true", Tok::True},   {"until", Tok::Until},
    {"while", Tok::While},
}};

// Setting bit 0x20 folds upper case to lower, and the unsigned compare rejects values below 'a'
// because they wrap to large numbers. 'A' (65) becomes 97 and gives 0; '[' (91) becomes 123 and
// gives 26, just outside. The underscore needs its own test.
bool is_alpha(char c) { return (unsigned((c | ' ') - 'a') < 26) || c == '_'; }
bool is_digit(char c) { return unsigned(c - '0') < 10; }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

class Lexer {
 public:
  explicit Lexer(std::string_view s) : src_(s) {}

  std::vector<Token> run() {
    std::vector<Token> out;
    out.reserve(src_.size() / 4 + 16);
    for (;;) {
      Token t = next();
      out.push_back(t);
      if (t.type == Tok::Eof) break;
    }
    return out;
  }

 private:
  // What a `{` on the stack opened: Interp is an expression inside an interpolated string, Normal
  // is the brace of anything else.
  enum class Brace : uint8_t { Normal, Interp };

  // Past the end this gives NUL instead of reading out of range, so lookahead such as peek(2)
  // needs no length check.
  char peek(size_t k = 0) const { return pos_ + k < src_.size() ? src_[pos_ + k] : '\0'; }
  // A NUL byte ends the source, as it does for Luau's own lexer.
  bool at_end(size_t k = 0) const { return pos_ + k >= src_.size() || src_[pos_ + k] == '\0'; }
  // Reads src_[pos_] without a bounds check, so callers test at_end() or peek() first. Code that
  // skips a character with ++pos_ instead must know that it is not a line feed, or line_ falls
  // behind.
  void advance() {
    if (src_[pos_] == '\n') {
      ++line_;
      line_start_ = pos_ + 1;
    }
    ++pos_;
  }

  Token make(Tok type, size_t begin, int line, int col) {
    Token t;
    t.type = type;
    t.line = line;
    t.column = col;
    t.end_line = line_;
    t.text = src_.substr(begin, pos_ - begin);
    return t;
  }

  // "[==[" → number of '=' (0..), -1 when not a long bracket. Does not consume.
  int long_bracket_level(size_t at) const {
    if (at >= src_.size() || src_[at] != '[') return -1;
    size_t i = at + 1;
    int n = 0;
    while (i < src_.size() && src_[i] == '=') ++i, ++n;
    return (i < src_.size() && src_[i] == '[') ? n : -1;
  }

  // Reads past the closing bracket of level `sep`; false when unterminated.
  bool skip_long_body(int sep, size_t& body_begin, size_t& body_end) {
    // From the first `[`, the opener is two brackets plus `sep` equals signs: `[==[` has sep 2 and
    // is 4 bytes long.
    pos_ += size_t(sep) + 2;
    body_begin = pos_;
    while (!at_end()) {
      if (peek() == ']') {
        size_t i = pos_ + 1;
        int n = 0;
        while (i < src_.size() && src_[i] == '=') ++i, ++n;
        // Only a closer with the same number of signs ends the body. Otherwise just the one `]` is
        // skipped, because the next `]` may start the real closer: in `]=]==]` at level 2 the
        // first try counts one sign, and the second, from the middle `]`, counts two.
        if (n == sep && i < src_.size() && src_[i] == ']') {
          body_end = pos_;
          pos_ = i + 1;
          return true;
        }
        ++pos_;
      } else {
        advance();
      }
    }
    body_end = pos_;
    return false;
  }

  // Steps over an escape so that an escaped quote, backtick or brace does not end the section
  // being read; the escape is not decoded. A line break after the backslash is allowed and, like
  // `\z` with its run of blanks, may carry the token on to later lines.
  void skip_backslash() {
    ++pos_;  // the backslash
    if (at_end()) return;
    char c = peek();
    if (c == '\r') {
      ++pos_;
      if (peek() == '\n') advance();
    } else if (c == 'z') {
      ++pos_;
      while (!at_end() && is_space(peek())) advance();
    } else {
      advance();
    }
  }

  // pos_ stands on the opening quote, which is kept as the delimiter. A bare line break or the end
  // of the source gives BrokenString, with the break left unread so that next() still counts its
  // line.
  Token quoted(int line, int col) {
    char delim = peek();
    size_t begin = ++pos_;
    for (;;) {
      if (at_end() || peek() == '\n' || peek() == '\r') {
        Token t = make(Tok::BrokenString, begin, line, col);
        return t;
      }
      char c = peek();
      if (c == delim) break;
      if (c == '\\') skip_backslash();
      else ++pos_;
    }
    // Made before the closing quote is passed, so the text holds the raw body without quotes.
    Token t = make(Tok::String, begin, line, col);
    ++pos_;
    t.end_line = line_;
    return t;
  }

  // Reads an interpolated-string section after '`' or '}'.
  Token interp_section(int line, int col, Tok open_type, Tok close_type) {
    size_t begin = pos_;
    for (;;) {
      if (at_end() || peek() == '\n' || peek() == '\r') return make(Tok::BrokenString, begin, line, col);
      char c = peek();
      if (c == '`') {
        Token t = make(close_type, begin, line, col);
        ++pos_;
        return t;
      }
      if (c == '\\') {
        if (peek(1) == 'u' && peek(2) == '{') {
          pos_ += 3;
          continue;
        }
        skip_backslash();
        continue;
      }
      if (c == '{') {
        // Pushed so that the matching `}` brings next() back here for the rest of the string.
        braces_.push_back(Brace::Interp);
        if (peek(1) == '{') {
          Token t = make(Tok::BrokenDoubleBrace, begin, line, col);
          pos_ += 2;
          return t;
        }
        Token t = make(open_type, begin, line, col);
        ++pos_;
        return t;
      }
      ++pos_;
    }
  }

  // Takes a generous run of characters and judges nothing: `12px` and `1..2` each come out as a
  // single Number token, so a malformed number stays whole in a message.
  Token number(int line, int col) {
    size_t begin = pos_;
    if (peek() == '0' && (peek(1) == 'x' || peek(1) == 'X' || peek(1) == 'b' || peek(1) == 'B')) {
      pos_ += 2;
      while (!at_end() && (is_alpha(peek()) || is_digit(peek()))) ++pos_;
      return make(Tok::Number, begin, line, col);
    }
    while (!at_end() && (is_digit(peek()) || peek() == '.' || peek() == '_')) ++pos_;
    if (peek() == 'e' || peek() == 'E') {
      ++pos_;
      if (peek() == '+' || peek() == '-') ++pos_;
    }
    while (!at_end() && (is_alpha(peek()) || is_digit(peek()))) ++pos_;
    return make(Tok::Number, begin, line, col);
  }

  Token unicode(int line, int col) {
    size_t begin = pos_;
    unsigned char c = static_cast<unsigned char>(peek());
    // The lead byte gives the number of continuation bytes; 0x80 to 0xBF cannot lead, hence -1.
    // For bytes C3 A9, extra is 1 and cp starts as 3, then (3 << 6) | 0x29 gives 0xE9.
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
    uint32_t cp = extra == 3 ? (c & 7u) : extra == 2 ? (c & 15u) : (c & 31u);
    bool ok = extra > 0 && c < 0xF8;
    // The lead byte is consumed whatever follows, so a bad sequence still moves the lexer on. A
    // byte that fails the continuation test is left for the next token.
    ++pos_;
    for (int i = 0; ok && i < extra; ++i) {
      unsigned char d = static_cast<unsigned char>(peek());
      if ((d & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (d & 0x3Fu);
      ++pos_;
    }
    Token t = make(Tok::BrokenUnicode, begin, line, col);
    t.codepoint = ok ? cp : 0;
    return t;
  }

  Token next() {
    for (;;) {
      while (!at_end() && is_space(peek())) advance();
      if (peek() == '-' && peek(1) == '-') {
        int line = line_, col = int(pos_ - line_start_) + 1;
        // The brackets must follow the two dashes directly; `-- [[` is a line comment.
        int sep = long_bracket_level(pos_ + 2);
        if (sep >= 0) {
          size_t b, e;
          pos_ += 2;
          size_t start = pos_;
          if (!skip_long_body(sep, b, e)) return make(Tok::BrokenComment, start, line, col);
          continue;
        }
        while (!at_end() && peek() != '\n') ++pos_;
        // The line feed is left unread for the blank loop above, where advance() counts it.
        continue;
      }
      break;
    }
    int line = line_, col = int(pos_ - line_start_) + 1;
    if (at_end()) return make(Tok::Eof, pos_, line, col);
    char c = peek();
    size_t begin = pos_;
    if (is_alpha(c)) {
      while (!at_end() && (is_alpha(peek()) || is_digit(peek()))) ++pos_;
      Token t = make(Tok::Name, begin, line, col);
      if (t.text.size() >= 2 && t.text.size() <= 8) {
        for (const Reserved& r : kReserved)
          if (r.word[0] == t.text[0] && r.word == t.text) t.type = r.tok;
      }
      return t;
    }
    // Tested before the switch so that `.5` is a number, while a dot before anything else goes on
    // to the dot operators.
    if (is_digit(c) || (c == '.' && is_digit(peek(1)))) return number(line, col);
    if (static_cast<unsigned char>(c) >= 0x80) return unicode(line, col);
    auto op = [&](Tok t, size_t len) {
      pos_ += len;
      return make(t, begin, line, col);
    };
    switch (c) {
      case '"':
      case '\'':
        return quoted(line, col);
      case '`':
        ++pos_;
        return interp_section(line, col, Tok::InterpBegin, Tok::InterpSimple);
      case '[': {
        int sep = long_bracket_level(pos_);
        if (sep >= 0) {
          size_t b, e;
          if (!skip_long_body(sep, b, e)) return make(Tok::BrokenString, begin, line, col);
          Token t = make(Tok::String, b, line, col);
          // make() ran the text on past the closing brackets, so it is set again to the body
          // alone. A line feed right after the opener is still part of it.
          t.text = src_.substr(b, e - b);
          t.long_sep = sep;
          return t;
        }
        return op(Tok::LBracket, 1);
      }
      case '{':
        braces_.push_back(Brace::Normal);
        return op(Tok::LBrace, 1);
      case '}':
        // For an interpolated string written as a{ {1} }b the stack goes Interp, Normal; the first
        // `}` pops Normal and is an RBrace, the second pops Interp and reads on as string text,
        // giving InterpEnd with text b.
        if (!braces_.empty() && braces_.back() == Brace::Interp) {
          braces_.pop_back();
          ++pos_;
          return interp_section(line, col, Tok::InterpMid, Tok::InterpEnd);
        }
        if (!braces_.empty()) braces_.pop_back();
        return op(Tok::RBrace, 1);
      case '=':
        return peek(1) == '=' ? op(Tok::Eq, 2) : op(Tok::Assign, 1);
      case '~':
        return peek(1) == '=' ? op(Tok::Ne, 2) : op(Tok::OtherChar, 1);
      case '<':
        return peek(1) == '=' ? op(Tok::Le, 2) : op(Tok::Lt, 1);
      case '>':
        return peek(1) == '=' ? op(Tok::Ge, 2) : op(Tok::Gt, 1);
      case '-':
        if (peek(1) == '>') return op(Tok::Arrow, 2);
        return peek(1) == '=' ? op(Tok::MinusAssign, 2) : op(Tok::Minus, 1);
      case '+':
        return peek(1) == '=' ? op(Tok::PlusAssign, 2) : op(Tok::Plus, 1);
      case '*':
        return peek(1) == '=' ? op(Tok::StarAssign, 2) : op(Tok::Star, 1);
      case '/':
        // Longer operators are tried before their prefixes, so `//=` is not split into `//` and
        // `=`.
        if (peek(1) == '/') return peek(2) == '=' ? op(Tok::FloorDivAssign, 3) : op(Tok::FloorDiv, 2);
        return peek(1) == '=' ? op(Tok::SlashAssign, 2) : op(Tok::Slash, 1);
      case '%':
        return peek(1) == '=' ? op(Tok::PercentAssign, 2) : op(Tok::Percent, 1);
      case '^':
        return peek(1) == '=' ? op(Tok::CaretAssign, 2) : op(Tok::Caret, 1);
      case '.':
        if (peek(1) == '.') {
          if (peek(2) == '.') return op(Tok::Dot3, 3);
          if (peek(2) == '=') return op(Tok::ConcatAssign, 3);
          return op(Tok::Dot2, 2);
        }
        return op(Tok::Dot, 1);
      case ':':
        return peek(1) == ':' ? op(Tok::DoubleColon, 2) : op(Tok::Colon, 1);
      case '@': {
        ++pos_;
        size_t nb = pos_;
        while (!at_end() && (is_alpha(peek()) || is_digit(peek()))) ++pos_;
        Token t = make(Tok::Attribute, nb, line, col);
        return t;
      }
      case '(': return op(Tok::LParen, 1);
      case ')': return op(Tok::RParen, 1);
      case ']': return op(Tok::RBracket, 1);
      case ';': return op(Tok::Semicolon, 1);
      case ',': return op(Tok::Comma, 1);
      case '#': return op(Tok::Hash, 1);
      case '&': return op(Tok::Amp, 1);
      case '|': return op(Tok::Pipe, 1);
      case '?': return op(Tok::Question, 1);
      case '!': return op(Tok::Bang, 1);
      default: return op(Tok::OtherChar, 1);
    }
  }

  std::string_view src_;
  size_t pos_ = 0;
  // Offset of the current line's first byte; a column is pos_ - line_start_ + 1.
  size_t line_start_ = 0;
  int line_ = 1;
  std::vector<Brace> braces_;
};

// Built by appending: GCC 12 warns falsely (-Wrestrict) on `"'" + std::string(...)` at -O3.
std::string wrap(std::string_view open, std::string_view body, std::string_view close) {
  std::string out;
  out.reserve(open.size() + body.size() + close.size());
  out.append(open);
  out.append(body);
  out.append(close);
  return out;
}

}  // namespace

std::string token_kind_text(Tok t) {
  switch (t) {
    case Tok::Eof: return "<eof>";
    case Tok::Name: return "identifier";
    case Tok::Number: return "number";
    case Tok::String: return "string";
    case Tok::InterpSimple: return "interpolated string";
    case Tok::InterpBegin: return "the beginning of an interpolated string";
    case Tok::InterpMid: return "the middle of an interpolated string";
    case Tok::InterpEnd: return "the end of an interpolated string";
    case Tok::Attribute: return "attribute";
    case Tok::Plus: return "'+'";
    case Tok::Minus: return "'-'";
    case Tok::Star: return "'*'";
    case Tok::Slash: return "'/'";
    case Tok::FloorDiv: return "'//'";
    case Tok::Percent: return "'%'";
    case Tok::Caret: return "'^'";
    case Tok::Hash: return "'#'";
    case Tok::Eq: return "'=='";
    case Tok::Ne: return "'~='";
    case Tok::Le: return "'<='";
    case Tok::Ge: return "'>='";
    case Tok::Lt: return "'<'";
    case Tok::Gt: return "'>'";
    case Tok::Assign: return "'='";
    case Tok::LParen: return "'('";
    case Tok::RParen: return "')'";
    case Tok::LBrace: return "'{'";
    case Tok::RBrace: return "'}'";
    case Tok::LBracket: return "'['";
    case Tok::RBracket: return "']'";
    case Tok::Semicolon: return "';'";
    case Tok::Colon: return "':'";
    case Tok::DoubleColon: return "'::'";
    case Tok::Comma: return "','";
    case Tok::Dot: return "'.'";
    case Tok::Dot2: return "'..'";
    case Tok::Dot3: return "'...'";
    case Tok::Arrow: return "'->'";
    case Tok::PlusAssign: return "'+='";
    case Tok::MinusAssign: return "'-='";
    case Tok::StarAssign: return "'*='";
    case Tok::SlashAssign: return "'/='";
    case Tok::FloorDivAssign: return "'//='";
    case Tok::PercentAssign: return "'%='";
    case Tok::CaretAssign: return "'^='";
    case Tok::ConcatAssign: return "'..='";
    case Tok::Amp: return "'&'";
    case Tok::Pipe: return "'|'";
    case Tok::Question: return "'?'";
    case Tok::Bang: return "'!'";
    case Tok::OtherChar: return "<unknown>";
    case Tok::BrokenString: return "malformed string";
    case Tok::BrokenComment: return "unfinished comment";
    case Tok::BrokenDoubleBrace: return "'{{', which is invalid (did you mean '\\{'?)";
    case Tok::BrokenUnicode: return "invalid UTF-8 sequence";
    default:
      // Reserved words end up here, so a new one in kReserved needs no case of its own.
      for (const Reserved& r : kReserved)
        if (r.tok == t) return wrap("'", r.word, "'");
      return "<unknown>";
  }
}

std::string token_text(const Token& t) {
  switch (t.type) {
    case Tok::Name:
    case Tok::Number:
    case Tok::Attribute:
      return wrap(t.type == Tok::Attribute ? "'@" : "'", t.text, "'");
    case Tok::String: return wrap("\"", t.text, "\"");
    case Tok::InterpSimple: return wrap("`", t.text, "`");
    case Tok::InterpBegin: return wrap("`", t.text, "{");
    case Tok::InterpMid: return wrap("}", t.text, "{");
    case Tok::InterpEnd: return wrap("}", t.text, "`");
    case Tok::OtherChar: return wrap("'", t.text, "'");
    case Tok::BrokenUnicode:
      // A decoded sequence leaves a nonzero codepoint, printed in lower-case hex: 0xE9 gives U+e9.
      // Zero stands for a sequence that failed to decode.
      if (t.codepoint != 0) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "Unicode character U+%x", unsigned(t.codepoint));
        return buf;
      }
      return "invalid UTF-8 sequence";
    default: return token_kind_text(t.type);
  }
}

std::vector<Token> tokenize(std::string_view source) { return Lexer(source).run(); }

}  // namespace game::luau
