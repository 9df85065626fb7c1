// os.date and os.time as Luau has them: os.time reads a date table as UTC
// (whatever the host's time zone), times before the epoch are nil, and
// os.date accepts exactly the C99 strftime conversions.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <string>

#include "luau/runtime/luau_state.h"
#include "luau/runtime/runtime_internal.h"

namespace game::luau {
namespace {

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
double days_from_civil(double y, double m, double d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // comes last in its year.
  y -= m <= 2 ? 1 : 0;
  double era = std::floor(y / 400);
  double yoe = y - era * 400;
  double mp = m > 2 ? m - 3 : m + 9;
  // Gives the days before the month, with March as 0: April yields 155 / 5 = 31, May 308 / 5
  // rounded down to 61. Adding d - 1 makes the day of the year start at 0.
  double doy = std::floor((153 * mp + 2) / 5) + d - 1;
  double doe = yoe * 365 + std::floor(yoe / 4) - std::floor(yoe / 100) + doy;
  // A 400-year era has 146097 days, and the constant moves day 0 to 1970-01-01. For that date era
  // is 4 and doe is 135080, so 584388 + 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

// Reads an integer field of the date table at index 1; `def` < 0 means required.
double date_field(lua_State* L, const char* key, double def) {
  lua_getfield(L, 1, key);
  int t = lua_type(L, -1);
  double v = lua_tonumber(L, -1);
  // Numeric strings count as numbers here, while a boolean or a table is refused below.
  bool is_number = t == LUA_TNUMBER || (t == LUA_TSTRING && lua_isnumber(L, -1));
  lua_pop(L, 1);
  if (t == LUA_TNIL) {
    if (def < 0) luaL_error(L, "field '%s' missing in date table", key);
    return def;
  }
  // NaN differs from its own floor and fails here. An infinity passes, and os_time turns it into
  // nil with its isfinite test.
  if (!is_number || v != std::floor(v)) luaL_error(L, "field '%s' is not an integer", key);
  return v;
}

int os_time(lua_State* L) {
  if (lua_isnoneornil(L, 1)) {
    lua_pushnumber(L, static_cast<double>(std::time(nullptr)));
    return 1;
  }
  luau::luaL_checktype(L, 1, LUA_TTABLE);
  lua_settop(L, 1);
  double sec = date_field(L, "sec", 0);
  double min = date_field(L, "min", 0);
  // A table that gives only the date means noon, not midnight.
  double hour = date_field(L, "hour", 12);
  double day = date_field(L, "day", -1);
  double month = date_field(L, "month", -1);
  double year = date_field(L, "year", -1);
  // Months outside 1..12 carry into the year, as mktime normalises them.
  double m0 = month - 1;
  // Month 14 of 2023 has m0 = 13 and carry 1, so it becomes February 2024. Month 0 has carry -1
  // and becomes December of the year before, because floor rounds downwards.
  double carry = std::floor(m0 / 12);
  year += carry;
  m0 -= carry * 12;
  // Only the month needs normalising: the other fields are added as plain amounts, so January 32
  // comes out as February 1 and negative values count backwards.
  double t = (days_from_civil(year, m0 + 1, 1) + day - 1) * 86400 + hour * 3600 + min * 60 + sec;
  if (t < 0 || !std::isfinite(t)) {
    lua_pushnil(L);
    return 1;
  }
  lua_pushnumber(L, t);
  return 1;
}

void set_int(lua_State* L, const char* key, int v) {
  lua_pushinteger(L, v);
  lua_setfield(L, -2, key);
}

// The conversions strftime defines in C99, alone or behind E or O.
bool valid_conversion(const char* p, size_t* len) {
  static constexpr std::string_view kSingle = "aAbBcCdDeFgGhHIjmMnprRStTuUVwWxXyYzZ%";
  static constexpr std::string_view kAfterE = "cCxXyY";
  static constexpr std::string_view kAfterO = "deHImMSuUVwWy";
  if (*p == 'E' || *p == 'O') {
    std::string_view allowed = *p == 'E' ? kAfterE : kAfterO;
    // p[1] can be read even when p is the last character, since Lua strings end with a zero byte.
    // A lone E or O is therefore rejected.
    if (p[1] != '\0' && allowed.find(p[1]) != std::string_view::npos) {
      *len = 2;
      return true;
    }
    return false;
  }
  if (*p != '\0' && kSingle.find(*p) != std::string_view::npos) {
    *len = 1;
    return true;
  }
  return false;
}

int os_date(lua_State* L) {
  size_t flen = 0;
  const char* fmt = luau::luaL_optlstring(L, 1, "%c", &flen);
  std::time_t now = std::time(nullptr);
  double tn = lua_isnoneornil(L, 2) ? static_cast<double>(now) : luau::luaL_checknumber(L, 2);
  const char* end = fmt + flen;
  bool utc = false;
  if (fmt < end && *fmt == '!') {
    utc = true;
    ++fmt;
  }
  std::tm tm{};
  std::time_t t = static_cast<std::time_t>(tn);
  // The && order means the calendar conversion runs only for times within the range, and a null
  // result from it also ends in nil.
  bool valid = tn >= 0 && tn < 253402300800.0 && (utc ? gmtime_r(&t, &tm) : localtime_r(&t, &tm));
  if (!valid) {
    lua_pushnil(L);
    return 1;
  }
  // The format must be exactly "*t", after an optional '!'. Longer text such as "*tx" is treated
  // as an ordinary format.
  if (end - fmt == 2 && std::memcmp(fmt, "*t", 2) == 0) {
    lua_createtable(L, 0, 9);
    set_int(L, "sec", tm.tm_sec);
    set_int(L, "min", tm.tm_min);
    set_int(L, "hour", tm.tm_hour);
    set_int(L, "day", tm.tm_mday);
    // std::tm counts months, weekdays and days of the year from 0 and years from 1900, so tm_year
    // 124 is written as 2024.
    set_int(L, "month", tm.tm_mon + 1);
    set_int(L, "year", tm.tm_year + 1900);
    set_int(L, "wday", tm.tm_wday + 1);
    set_int(L, "yday", tm.tm_yday + 1);
    // A negative tm_isdst means the information is not available, and is reported as false.
    lua_pushboolean(L, tm.tm_isdst > 0);
    lua_setfield(L, -2, "isdst");
    return 1;
  }
  std::string out;
  out.reserve(static_cast<size_t>(end - fmt));
  while (fmt < end) {
    if (*fmt != '%') {
      out.push_back(*fmt++);
      continue;
    }
    ++fmt;
    size_t len = 0;
    // The end test comes first so that a format ending in a single '%' is an error.
    if (fmt >= end || !valid_conversion(fmt, &len) || fmt + len > end) {
      // Quotes two characters after E or O and one otherwise, cut at the end of the format: "%Ez"
      // is reported whole, a trailing '%' by itself.
      std::string conv(fmt, fmt < end ? std::min<size_t>(fmt[0] == 'E' || fmt[0] == 'O' ? 2 : 1, end - fmt) : 0);
      std::string msg = "invalid conversion specifier '%" + conv + "'";
      luau::luaL_argerror(L, 1, msg.c_str());
    }
    // Builds a format for one conversion: "%d" is followed by two zeros, "%Ey" fills the first
    // three places.
    char spec[4] = {'%', fmt[0], len == 2 ? fmt[1] : '\0', '\0'};
    char buf[256];
    size_t n = std::strftime(buf, sizeof buf, spec, &tm);
    out.append(buf, n);
    fmt += len;
  }
  lua_pushlstring(L, out.data(), out.size());
  return 1;
}

}  // namespace

namespace detail {

void add_os_time_functions(lua_State* L) {
  lua_pushcclosurek(L, os_date, "date", 0, nullptr);
  lua_setfield(L, -2, "date");
  lua_pushcclosurek(L, os_time, "time", 0, nullptr);
  lua_setfield(L, -2, "time");
}

}  // namespace detail
}  // namespace game::luau
