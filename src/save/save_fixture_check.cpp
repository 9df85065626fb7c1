/*
 * Replays JSON fixtures against the project's own migration chain and compares each result with
 * the expected object. run_save_fixture_check first builds a table of section names from the
 * manifest and fills a MigrationRunner, then hands both to check_fixture for one file after
 * another. A broken manifest or a failed migrator load ends the run at once with status 1, while a
 * failing fixture is only counted and the rest still run. check_fixture reports through its return
 * value: an empty string means the PASS line is already printed.
 */
#include "save/save_fixture_check.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

#include "save/json_bytes.h"
#include "save/migration_runner.h"
#include "save/save_manifest_json.h"

namespace game::save {
namespace {

struct SectionInfo {
  int index = -1;
  int version = 1;
};

// Single-line text for the mismatch message, made with the same serializer that prepares the
// migration input.
std::string compact(const nlohmann::json& v) {
  Bytes b;
  serialize_json_to_bytes(v, b);
  return std::string(b.begin(), b.end());
}

// `out` is assigned only after a successful parse, so on false it keeps its earlier value.
bool parse(const std::string& text, nlohmann::json& out) {
  try {
    out = parse_json_text(text);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::vector<std::filesystem::path> list_fixtures(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  // With the error code given, a folder that cannot be opened yields an empty list instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    std::error_code type_ec;
    if (!entry.is_regular_file(type_ec)) continue;
    const std::string name = entry.path().filename().string();
    // A leading underscore excludes a file: `_draft.json` is skipped, `a_b.json` is run. rfind
    // with position 0 tests the start of the name only.
    if (entry.path().extension() != ".json" || name.rfind('_', 0) == 0) continue;
    files.push_back(entry.path());
  }
  // Directory order is unspecified; sorting keeps the report the same from run to run.
  std::sort(files.begin(), files.end());
  return files;
}

// One fixture; returns the failure reason, or empty after printing PASS.
std::string check_fixture(const std::string& text, const std::map<std::string, SectionInfo>& table,
                          const nlohmann::json& defaults, const MigrationRunner& runner,
                          const std::string& display, std::ostream& out) {
  nlohmann::json fx;
  if (!parse(text, fx) || !fx.is_object()) return "invalid JSON";
  std::string section;
  if (fx.contains("section")) {
    if (!fx["section"].is_string())
      return "'section' must be a string (use an x-save-section.name)";
    section = fx["section"].get<std::string>();
  }
  auto it = table.find(section);
  if (it == table.end()) return "unknown section '" + section + "' (use an x-save-section.name)";
  const SectionInfo info = it->second;
  if (!fx.contains("input") || !fx["input"].is_object() || !fx.contains("expected") ||
      !fx["expected"].is_object()) {
    return "must have object fields 'input' and 'expected'";
  }
  // Stays 0 when the key is absent, which the range check below rejects, so from_version is in
  // effect required.
  long long from = 0;
  if (fx.contains("from_version")) {
    const nlohmann::json& v = fx["from_version"];
    if (!v.is_number_integer()) return "'from_version' must be an integer";
    from = v.get<long long>();
  }
  // For a section at version 3, the values 1 to 3 pass and 0 or 4 fail. The upper bound also
  // guarantees that the later cast to int loses nothing.
  if (from < 1 || from > info.version) {
    return "from_version " + std::to_string(from) + " out of range [1, " +
           std::to_string(info.version) + "]";
  }
  // Stays empty when the section has no defaults object; the code below treats empty as "no
  // defaults" and passes the runner a null pointer.
  Bytes section_defaults;
  if (defaults.is_object()) {
    auto d = defaults.find(section);
    if (d != defaults.end() && d->is_object()) serialize_json_to_bytes(*d, section_defaults);
  }
  Bytes input;
  serialize_json_to_bytes(fx["input"], input);
  Bytes output;
  // An older fixture goes through the runner, which also receives the defaults. One already at the
  // current version has nothing to migrate, so its input is copied and the defaults are merged
  // further down.
  if (from < info.version) {
    SaveLoadError record;
    if (!runner.run(info.index, static_cast<int>(from), info.version, input, output, record,
                    section_defaults.empty() ? nullptr : &section_defaults)) {
      return record.code + ": " + record.message + " (hint: " + record.hint + ")";
    }
  } else {
    output = input;
  }
  nlohmann::json result;
  try {
    deserialize_bytes_to_json(output.data(), output.size(), result);
  } catch (const std::exception&) {
    return "migrated payload is not valid JSON";
  }
  // Fills in missing top-level keys only: input {"a":1} with defaults {"a":0,"b":2} becomes
  // {"a":1,"b":2}. An object already present under a key is kept whole, without merging its inner
  // fields.
  if (from == info.version && result.is_object() && !section_defaults.empty()) {
    nlohmann::json defs;
    deserialize_bytes_to_json(section_defaults.data(), section_defaults.size(), defs);
    for (auto d = defs.begin(); d != defs.end(); ++d) {
      if (!result.contains(d.key())) result[d.key()] = d.value();
    }
  }
  // Compares values, not text: key order does not matter, and 1 equals 1.0.
  if (result != fx["expected"]) {
    return "result != expected\n  got:      " + compact(result) +
           "\n  expected: " + compact(fx["expected"]);
  }
  out << "PASS " << display << " (" << section << " v" << from << " -> v" << info.version << ")\n";
  return {};
}

}  // namespace

// The checks run from cheap to specific: manifest, defaults, section table, migrators, then
// fixtures. Because migrators load before the fixture folder is looked for, a script that fails to
// load gives status 1 even in a project without fixtures.
int run_save_fixture_check(const std::string& project_root, SectionMigratorLoader* migrators,
                           std::ostream& out, const SaveFileReader& reader) {
  const std::string root = ensure_trailing_slash(project_root);
  const std::string manifest_path = root + "generated/save_manifest.json";
  if (!reader.exists(manifest_path)) {
    out << "save-check-fixtures: no generated/save_manifest.json — nothing to check\n";
    return 0;
  }
  std::string text;
  if (!reader.read_text(manifest_path, text)) {
    out << "FAIL: cannot read " << manifest_path << "\n";
    return 1;
  }
  nlohmann::json manifest;
  if (!parse(text, manifest)) {
    out << "FAIL: " << manifest_path << " is not valid JSON (re-run gen_save_data.py)\n";
    return 1;
  }
  nlohmann::json defaults = nlohmann::json::object();
  const std::string defaults_path = root + "generated/save_defaults.json";
  // Defaults are optional here: a missing, unreadable or malformed file counts as an empty object,
  // whereas a malformed manifest is a failure.
  if (reader.exists(defaults_path) && reader.read_text(defaults_path, text) &&
      !parse(text, defaults)) {
    defaults = nlohmann::json::object();
  }

  // Without a "sections" array the table stays empty, and each fixture then fails with "unknown
  // section".
  std::map<std::string, SectionInfo> table;
  if (manifest.is_object() && manifest.contains("sections") && manifest["sections"].is_array()) {
    for (const nlohmann::json& s : manifest["sections"]) {
      if (!s.is_object()) continue;
      SectionInfo info;
      std::string name;
      // value() falls back only for an absent key; a key of the wrong type raises, which ends the
      // check.
      try {
        name = s.value("name", std::string());
        info.index = s.value("index", -1);
        info.version = s.value("version", 1);
      } catch (const std::exception& e) {
        out << "FAIL: " << e.what() << "\n";
        return 1;
      }
      // If a name occurs twice, the later entry replaces the earlier one.
      table[name] = info;
    }
  }

  MigrationRunner runner;
  try {
    const std::vector<MigratorEntry> entries = read_manifest_migrators(manifest);
    if (!entries.empty()) {
      std::string error;
      std::vector<std::unique_ptr<ISectionMigrator>> loaded;
      // A null loader matters only when the manifest lists migrators; without entries this block
      // is not entered.
      if (migrators == nullptr) {
        error = "no script host to run the migrator scripts";
      } else {
        loaded = migrators->load_migrators(root, entries, error);
      }
      if (!error.empty()) {
        out << "FAIL: migrator load: " << error << "\n";
        return 1;
      }
      // The runner takes ownership of the migrators and must outlive the fixture loop that uses
      // them.
      for (auto& m : loaded) runner.add(std::move(m));
    }
  } catch (const std::exception& e) {
    out << "FAIL: " << e.what() << "\n";
    return 1;
  }

  // The folder is listed directly on disk, while the content of each fixture is read through
  // `reader`. The name is therefore rebuilt from `root` for that call.
  const std::filesystem::path fixture_dir = root + "tests/save_fixtures";
  std::error_code ec;
  if (!std::filesystem::is_directory(fixture_dir, ec)) {
    out << "save-check-fixtures: no tests/save_fixtures/ — nothing to check\n";
    return 0;
  }
  int cases = 0;
  int failures = 0;
  for (const auto& path : list_fixtures(fixture_dir)) {
    ++cases;
    const std::string display = "tests/save_fixtures/" + path.filename().string();
    std::string reason;
    std::string body;
    if (!reader.read_text(root + "tests/save_fixtures/" + path.filename().string(), body)) {
      reason = "cannot read";
    } else {
      // An exception from one fixture becomes its failure reason, so the remaining fixtures still
      // run.
      try {
        reason = check_fixture(body, table, defaults, runner, display, out);
      } catch (const std::exception& e) {
        reason = e.what();
      }
    }
    if (!reason.empty()) {
      ++failures;
      out << "FAIL " << display << ": " << reason << "\n";
    }
  }
  out << "save-check-fixtures: " << cases << " case(s), " << failures << " failure(s)\n";
  return failures > 0 ? 1 : 0;
}

}  // namespace game::save
