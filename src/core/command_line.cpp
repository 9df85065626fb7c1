/*
 * Reads options straight from argc and argv, with no state kept between calls. option_at decides
 * whether one position holds a given option and what its value is, and option_value, port_option
 * and output_path_option loop over it with different stopping rules. The project path is found
 * separately, by stepping over options and the values that the kValuedOptions table says they
 * take. Number text goes through atol_int32, which saturates instead of overflowing.
 */
#include "core/command_line.h"

#include <array>
#include <cctype>
#include <cstdlib>
#include <limits>

#include "platform/log.h"

namespace game {
namespace {

// An option that takes a separate value must be listed here, or positional_project_arg returns
// that value as the project. The array size must match the number of names, since a spare slot
// would be an empty name.
constexpr std::array<std::string_view, 18> kValuedOptions = {
    "--agent-port",      "--studio-link",      "--scene",           "--project",
    "--window-size",     "--window-mode",      "--max-fps",         "--render-hdr",
    "--render-hdr-output", "--render-tonemap", "--render-exposure", "--render-msaa-3d",
    "--render-taa",      "--render-screen-space-aa", "--locale",    "--save-dir",
    "--dump-script-globals", "--dump-typed-defs"};

bool starts_with_assignment(std::string_view arg, std::string_view name) {
  // The strict size test comes first so that arg[name.size()] exists. Requiring '=' there keeps
  // "--render-hdr-output=x" from matching "--render-hdr".
  return arg.size() > name.size() && arg.substr(0, name.size()) == name && arg[name.size()] == '=';
}

int32_t port_option(int argc, char** argv, std::string_view name) {
  for (int i = 1; i < argc; ++i) {
    const OptionAt at = option_at(i, argc, argv, name);
    // The first occurrence with a value decides, even when its text is not a number and reads as
    // 0.
    if (at.matched && at.value) return atol_int32(*at.value);
  }
  return 0;
}

}  // namespace

bool has_flag(int argc, char** argv, std::string_view name) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i] != nullptr && name == argv[i]) return true;
  }
  return false;
}

OptionAt option_at(int index, int argc, char** argv, std::string_view name) {
  OptionAt out;
  // Out-of-range positions and null entries give an unmatched result, so callers can pass an index
  // without checking it.
  if (index < 1 || index >= argc || argv[index] == nullptr) return out;
  const std::string_view arg = argv[index];
  if (starts_with_assignment(arg, name)) {
    out.matched = true;
    // "--scene=" gives an empty string here, not nullopt, which lets callers tell an empty value
    // from a missing one.
    out.value = std::string(arg.substr(name.size() + 1));
  } else if (arg == name) {
    out.matched = true;
    if (index + 1 < argc && argv[index + 1] != nullptr) out.value = std::string(argv[index + 1]);
  }
  return out;
}

std::string option_value(int argc, char** argv, std::string_view name) {
  for (int i = 1; i < argc; ++i) {
    const OptionAt at = option_at(i, argc, argv, name);
    if (at.matched && at.value) return *at.value;
  }
  return std::string();
}

std::string output_path_option(int argc, char** argv, std::string_view name, bool& failed) {
  for (int i = 1; i < argc; ++i) {
    const OptionAt at = option_at(i, argc, argv, name);
    if (!at.matched) continue;
    // Unlike option_value, the first occurrence settles the result, good or bad. The '-' test
    // catches a forgotten path: "--dump-typed-defs --scene" fails instead of writing to a file
    // called "--scene".
    if (!at.value || at.value->empty() || (*at.value)[0] == '-') {
      const std::string got = (!at.value || at.value->empty()) ? std::string("no value") : *at.value;
      platform::log_error("%.*s requires an output path (got %s)", static_cast<int>(name.size()), name.data(),
                          got.c_str());
      failed = true;
      return std::string();
    }
    return *at.value;
  }
  return std::string();
}

bool is_valued_option(std::string_view name) {
  for (std::string_view v : kValuedOptions) {
    if (v == name) return true;
  }
  return false;
}

std::string positional_project_arg(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i] == nullptr) continue;
    const std::string_view arg = argv[i];
    if (arg.empty()) continue;
    if (arg[0] == '-') {
      // The table holds bare names, so "--scene=a game" skips one argument and "--scene a game"
      // skips two; both return "game".
      if (is_valued_option(arg)) ++i;  // its value is not a project
      continue;
    }
    return std::string(arg);
  }
  return std::string();
}

int32_t atol_int32(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int64_t value = 0;
  // One above the int32 maximum, so that -2147483648 can still be reached once the sign is
  // applied.
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = value * 10 + (text[i] - '0');
    // Capping at each digit keeps the next multiplication far inside int64, however long the text
    // is. "-99999999999" ends as -2147483648.
    if (value > kLimit) value = kLimit;  // saturate rather than overflow
  }
  if (negative) value = -value;
  // Brings a positive 2147483648 down to 2147483647; negative values already fit.
  if (value > std::numeric_limits<int32_t>::max()) value = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value);
}

int32_t agent_port_option(int argc, char** argv) { return port_option(argc, argv, "--agent-port"); }
int32_t studio_link_port_option(int argc, char** argv) { return port_option(argc, argv, "--studio-link"); }

std::optional<std::string> env_value(const char* name) {
  // The text is copied at once because a later change to the environment may invalidate the
  // pointer that getenv returns.
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return std::nullopt;
  return std::string(v);
}

}  // namespace game
