/*
 * Runs the type checker over the scripts named on a command line and prints its findings one per
 * line. Arguments are split into definition files and paths, and the paths are expanded into a
 * script list. The definitions are loaded into one environment before a single project, sharing
 * that environment, checks the scripts in list order. The exit code is 2 for bad arguments or
 * unreadable input, 1 when an error was found and 0 otherwise.
 */
#include "luau/analyze/analyzer_cli.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "luau/analyze/checker.h"
#include "luau/analyze/environment.h"
#include "luau/analyze/project.h"

namespace game::luau {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage = "usage: tavric-luau-analyze [--defs=FILE]... PATH...";

bool read_file(const std::string& path, std::string& text, std::string& reason) {
  std::error_code ec;
  // Tested first because on some platforms a directory opens as a stream without an error and
  // fails only when read.
  if (fs::is_directory(path, ec)) {
    reason = std::strerror(EISDIR);
    return false;
  }
  // Reset so that a value left by an earlier call is not reported as the reason; if the stream
  // sets none, a general code stands in.
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    reason = std::strerror(errno ? errno : ENOENT);
    return false;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) {
    reason = std::strerror(errno ? errno : EIO);
    return false;
  }
  text = ss.str();
  return true;
}

void print(std::FILE* out, const std::string& path, const Finding& f) {
  std::fprintf(out, "%s(%d,%d): %s: %s\n", path.c_str(), f.line, f.col, f.kind.c_str(), f.message.c_str());
}

// Findings of other kinds are printed but leave the exit code at 0.
bool is_error_kind(const std::string& kind) {
  return kind == "TypeError" || kind == "SyntaxError" || kind == "InternalCompilerError";
}

bool script_extension(const fs::path& p) {
  std::string ext = p.extension().string();
  return ext == ".luau" || ext == ".lua";
}

// The scripts one PATH argument names, as they are printed: the argument
// itself for a file; for a directory the argument joined by "/" with each
// script's relative path, in byte order. Folder links are not followed.
bool list_scripts(const std::string& arg, std::vector<std::string>& out, std::string& reason) {
  std::error_code ec;
  fs::file_status st = fs::status(arg, ec);
  if (ec || !fs::exists(st)) {
    reason = ec ? ec.message() : std::strerror(ENOENT);
    return false;
  }
  // A file named directly is taken whatever its extension; the filter applies only inside
  // directories.
  if (!fs::is_directory(st)) {
    out.push_back(arg);
    return true;
  }
  std::vector<std::string> rel;
  fs::recursive_directory_iterator it(arg, fs::directory_options::none, ec), end;
  if (ec) {
    reason = ec.message();
    return false;
  }
  for (; it != end; it.increment(ec)) {
    if (ec) {
      reason = ec.message();
      return false;
    }
    std::error_code fec;
    if (!it->is_regular_file(fec) || !script_extension(it->path())) continue;
    rel.push_back(fs::relative(it->path(), arg, fec).generic_string());
    // When the relative path cannot be worked out through the file system, it is derived from the
    // text of the two paths.
    if (fec) rel.back() = it->path().lexically_relative(arg).generic_string();
  }
  // Directory iteration has no defined order, so sorting keeps the output stable. It covers this
  // argument alone; the arguments keep their own order.
  std::sort(rel.begin(), rel.end());
  std::string prefix = arg;
  // Both "src" and "src/" turn `a/b.luau` into `src/a/b.luau`.
  if (prefix.empty() || prefix.back() != '/') prefix += '/';
  for (const std::string& r : rel) out.push_back(prefix + r);
  return true;
}

}  // namespace

int run_analyzer(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  std::vector<std::string> defs, paths;
  for (const std::string& a : args) {
    if (a.rfind("--defs=", 0) == 0) {
      defs.push_back(a.substr(7));
    } else if (a.size() > 1 && a[0] == '-') {
      std::fprintf(err, "tavric-luau-analyze: unknown option %s\n", a.c_str());
      return 2;
    } else {
      paths.push_back(a);
    }
  }
  if (paths.empty()) {
    std::fprintf(err, "%s\n", kUsage);
    return 2;
  }

  // Everything is read before the first line is printed: bad input prints
  // its one line and nothing else.
  std::vector<std::string> def_texts(defs.size());
  for (size_t i = 0; i < defs.size(); ++i) {
    std::string reason;
    if (!read_file(defs[i], def_texts[i], reason)) {
      std::fprintf(err, "tavric-luau-analyze: cannot read definitions file %s: %s\n", defs[i].c_str(), reason.c_str());
      return 2;
    }
  }
  std::vector<std::string> scripts;
  for (const std::string& p : paths) {
    std::string reason;
    if (!list_scripts(p, scripts, reason)) {
      std::fprintf(err, "tavric-luau-analyze: cannot read %s: %s\n", p.c_str(), reason.c_str());
      return 2;
    }
  }

  bool any_error = false;
  Environment env;
  for (size_t i = 0; i < defs.size(); ++i) {
    Finding f;
    if (!env.load_definitions(def_texts[i], &f)) {
      print(out, defs[i], f);
      // A definitions file that fails to load counts as an error whatever the finding's kind, yet
      // the remaining definitions and the scripts are still processed.
      any_error = true;
    }
  }
  // Each script is checked once; the modules it requires are checked when it
  // first needs them, and their lines wait for their own turn.
  Project project(env, read_file);
  for (const std::string& path : scripts) {
    std::vector<Finding> findings;
    std::string reason;
    if (!project.check(path, findings, reason)) {
      std::fprintf(err, "tavric-luau-analyze: cannot read %s: %s\n", path.c_str(), reason.c_str());
      return 2;
    }
    for (const Finding& f : findings) {
      print(out, path, f);
      if (is_error_kind(f.kind)) any_error = true;
    }
  }
  std::fflush(out);
  return any_error ? 1 : 0;
}

}  // namespace game::luau
