/*
 * Checks a URL purely as text, then passes it to a replaceable opener function or only logs it.
 * The two steps are separate: open_url does not run validate_url, so a caller must validate first
 * and open only when the returned explanation is empty. The suppressed flag and the opener are
 * process-wide and apply to every later open_url call.
 */
#include "script/api/modules/open_url.h"

#include <SDL.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/log.h"

namespace game {

namespace {

bool g_suppressed = false;

// The error text is copied at once, because a later SDL call may overwrite SDL's own message.
int sdl_open_url(const char* url, std::string& error) {
  const int rc = SDL_OpenURL(url);
  if (rc != 0) error = SDL_GetError();
  return rc;
}

// Never null: set_url_opener puts the default back when given null, so open_url calls it without a
// test.
UrlOpener g_opener = sdl_open_url;

// Makes a URL printable for messages: a newline becomes \x0A. The limit of 120 counts input bytes,
// so escaped text can come out longer.
std::string quoted(std::string_view url) {
  std::string out = "\"";
  const size_t shown = url.size() < 120 ? url.size() : 120;
  for (size_t i = 0; i < shown; ++i) {
    const auto c = static_cast<unsigned char>(url[i]);
    if (c < 32 || c > 126) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  if (url.size() > 120) out += "...";
  out += "\"";
  return out;
}

// The cast matters: the ctype functions are undefined for negative char values.
bool is_hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// `b` must already be lower case; only `a` is folded, so "HTTPS" matches "https".
bool lower_equals(std::string_view a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
  }
  return true;
}

// "//" then an authority whose host (after any "user@", before any ":port")
// is not empty.
bool has_web_host(std::string_view rest) {
  if (rest.substr(0, 2) != "//") return false;
  std::string_view authority = rest.substr(2);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  const size_t at = authority.rfind('@');
  if (at != std::string_view::npos) authority.remove_prefix(at + 1);
  const size_t port = authority.rfind(':');
  const size_t bracket = authority.rfind(']');
  // A colon inside brackets belongs to an IPv6 address: "[::1]" stays whole, while "[::1]:80"
  // loses its port.
  if (port != std::string_view::npos && (bracket == std::string_view::npos || port > bracket)) {
    authority = authority.substr(0, port);
  }
  return !authority.empty();
}

// "local@domain" (before any "?" header part), both sides non-empty.
bool has_mail_address(std::string_view rest) {
  const std::string_view address = rest.substr(0, rest.find('?'));
  const size_t at = address.find('@');
  // "a@b?subject=x" is judged as "a@b". A leading slash is refused, so "//a@b" does not count as
  // mail.
  return at != std::string_view::npos && at > 0 && at + 1 < address.size() && address[0] != '/';
}

}  // namespace

// Tests run in order: scheme syntax, each byte, then the permitted schemes. The first failure is
// the one reported.
std::string validate_url(std::string_view url) {
  if (url.empty()) return "the URL is empty. Pass a full URL such as \"https://example.com/\".";
  const size_t colon = url.find(':');
  bool scheme_ok = colon != std::string_view::npos && colon > 0 &&
                   std::isalpha(static_cast<unsigned char>(url[0])) != 0;
  // "example.com:80" passes this syntax test with "example.com" as its scheme, and is refused at
  // the end as a scheme that is not opened.
  for (size_t i = 1; scheme_ok && i < colon; ++i) {
    const auto c = static_cast<unsigned char>(url[i]);
    scheme_ok = std::isalnum(c) || c == '+' || c == '-' || c == '.';
  }
  if (!scheme_ok) {
    return quoted(url) +
           " has no scheme. Write the URL with its scheme: \"https://...\" for a web page or a store page, "
           "\"mailto:...\" for mail.";
  }
  static const char kAllowed[] = "-._~:/?#[]@!$&'()*+,;=";
  for (size_t i = 0; i < url.size(); ++i) {
    const auto c = static_cast<unsigned char>(url[i]);
    // strchr also matches the terminating null, so a zero byte has to be excluded first.
    if (std::isalnum(c) || (c != 0 && std::strchr(kAllowed, c))) continue;
    if (c == '%') {
      // Only the percent sign is skipped here; the two digits pass as ordinary characters on the
      // next turns. A URL ending in "%2" fails the length test.
      if (i + 2 < url.size() && is_hex(url[i + 1]) && is_hex(url[i + 2])) continue;
      return quoted(url) + ": '%' at byte " + std::to_string(i) +
             " is not followed by two hex digits. Write a literal % as %25.";
    }
    char desc[48];
    if (c < 32 || c == 127) {
      std::snprintf(desc, sizeof desc, "a control character (0x%02X)", c);
    } else if (c == 32) {
      std::snprintf(desc, sizeof desc, "a space");
    } else if (c >= 128) {
      std::snprintf(desc, sizeof desc, "a non-ASCII byte (0x%02X, UTF-8 text)", c);
    } else {
      std::snprintf(desc, sizeof desc, "'%c'", c);
    }
    return quoted(url) + ": " + desc + " at byte " + std::to_string(i) +
           " is not allowed in a URL. Percent-encode it (each UTF-8 byte as %XX: a space is %20, "
           "\"\xE3\x81\x82\" is %E3%81%82).";
  }
  // Only web and mail links: other schemes reach file viewers and custom
  // protocol handlers, which could run local programs.
  const std::string_view scheme = url.substr(0, colon);
  const std::string_view rest = url.substr(colon + 1);
  const bool web = lower_equals(scheme, "http") || lower_equals(scheme, "https");
  const bool mail = lower_equals(scheme, "mailto");
  // "http:/etc/passwd" or "https:javascript:..." name no web page: a handler
  // may read what follows the scheme as a local path or as another scheme.
  if ((web && !has_web_host(rest)) || (mail && !has_mail_address(rest)) || (!web && !mail)) {
    return quoted(url) + ": the scheme '" + std::string(scheme) +
           "' is not opened. Only \"https://...\", \"http://...\" and \"mailto:...\" URLs are opened.";
  }
  return {};
}

bool open_url(std::string_view url) {
  // The opener and the log calls need a null-terminated string, which a view does not promise.
  const std::string text(url);
  // A suppressed request counts as success, so the caller sees the same result as for an opened
  // URL.
  if (g_suppressed) {
    platform::log_info("Engine.open_url: suppressed (not opened): %s", text.c_str());
    return true;
  }
  std::string error;
  if (g_opener(text.c_str(), error) == 0) {
    platform::log_info("Engine.open_url: opened %s", text.c_str());
    return true;
  }
  // An opener may fail without filling in a message.
  if (error.empty()) error = "the OS refused the URL";
  platform::log_warning("Engine.open_url: could not open %s: %s", text.c_str(), error.c_str());
  return false;
}

void set_open_url_suppressed(bool suppressed) { g_suppressed = suppressed; }
void set_url_opener(UrlOpener opener) { g_opener = opener ? opener : sdl_open_url; }

}  // namespace game
