#pragma once
// Option readers over the UTF-8 argument vector main received. There is no
// parser object: each reader rescans the whole vector, so an option may stand
// anywhere. Argument 0 (the executable path) is never an option; null entries
// are skipped; names and values compare byte for byte, case-sensitively.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace game {

// True when some argument from 1 on equals `name` exactly. A flag written
// with '=' and a value is not the flag.
bool has_flag(int argc, char** argv, std::string_view name);

// "name=value" yields the text after '=' (possibly empty); "name value"
// yields the next argument whatever it starts with; "name" as the last
// argument yields nothing and the scan goes on. The first occurrence that
// yields a value wins; empty when none does (callers treat empty as absent).
std::string option_value(int argc, char** argv, std::string_view name);

struct OptionAt {
  bool matched = false;
  std::optional<std::string> value;  // nullopt: separate form as the last argument
};

// Looks at argument `index` alone, with the two forms of option_value.
OptionAt option_at(int index, int argc, char** argv, std::string_view name);

// The first occurrence of `name` in either form. A missing, empty or
// '-'-leading value prints "<name> requires an output path (got <value>)",
// sets `failed` and returns empty. No occurrence: empty, `failed` untouched.
std::string output_path_option(int argc, char** argv, std::string_view name, bool& failed);

// The first argument that is not empty and does not start with '-', skipping
// the value argument of a valued option given in the separate form.
std::string positional_project_arg(int argc, char** argv);

// Whether `name` is one of the options whose separate form takes the next
// argument as its value (for positional_project_arg).
bool is_valued_option(std::string_view name);

// The C library's atol reading: leading blanks, optional sign, digits up to
// the first other character; 0 when nothing converts. Clamped to int32.
int32_t atol_int32(std::string_view text);

// "--agent-port" and "--studio-link" read like atol_int32; 0 when absent.
int32_t agent_port_option(int argc, char** argv);
int32_t studio_link_port_option(int argc, char** argv);

// The environment variable's value; nullopt when unset or empty.
std::optional<std::string> env_value(const char* name);

}  // namespace game
