/*
 * Sets up the save system from the project's manifest, settings and optional section defaults.
 * save_init parses these into a builder, then has the script layer, if there is one, register its
 * module, load the migrators and register the sections, and builds last. A project without a
 * manifest gets an empty result, while a manifest or project file that cannot be read raises.
 */
#include "save/save_bootstrap.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "core/hex_digit.h"
#include "platform/log.h"
#include "save/json_bytes.h"
#include "save/save_manifest_json.h"
#include "save/save_system_builder.h"

namespace game::save {
namespace {

std::array<uint8_t, 32> read_schema_hash(const nlohmann::json& manifest) {
  std::string text;
  if (manifest.contains("schema_manifest_hash")) {
    text = manifest["schema_manifest_hash"].get<std::string>();
  }
  // A missing key leaves the text empty and is refused here as well.
  if (text.size() != 64) {
    throw std::runtime_error("save_manifest.schema_manifest_hash: must be 64 hex chars");
  }
  std::array<uint8_t, 32> hash{};
  for (size_t i = 0; i < 32; ++i) {
    const int hi = hex_digit_value(text[2 * i]);
    const int lo = hex_digit_value(text[2 * i + 1]);
    if (hi < 0 || lo < 0)
      throw std::runtime_error("save_manifest.schema_manifest_hash: non-hex char");
    // Two digits make one byte, high half first: "a3" gives 10 << 4 | 3 = 0xA3.
    hash[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  return hash;
}

}  // namespace

SaveInitResult save_init(SaveScriptLayer* script, const std::string& project_root,
                         const std::string& save_dir_override, const SaveFileReader& reader) {
  const std::string root = ensure_trailing_slash(project_root);
  const std::string manifest_path = root + "generated/save_manifest.json";
  const std::string defaults_path = root + "generated/save_defaults.json";
  const std::string project_path = root + "project.json";

  // Absence is a normal state and only logged; a manifest that exists but cannot be read raises
  // below.
  if (!reader.exists(manifest_path)) {
    platform::log_info("save_init: %s not found; SaveSystem disabled", manifest_path.c_str());
    return {};
  }
  // One buffer serves all three files, so each text must be parsed before the next read replaces
  // it.
  std::string text;
  if (!reader.read_text(manifest_path, text)) {
    throw std::runtime_error("save_init: failed to read save_manifest.json");
  }
  const nlohmann::json manifest = parse_json_text(text);
  if (!reader.read_text(project_path, text)) {
    throw std::runtime_error("save_init: failed to read project.json");
  }
  const nlohmann::json project = parse_json_text(text);
  SaveSettings settings = read_save_config(project);
  // Must follow read_save_config, whose result replaces the whole settings object.
  settings.save_dir_override = save_dir_override;

  // Starts as an empty object, so the script module still receives {} when there is no defaults
  // file.
  nlohmann::json defaults = nlohmann::json::object();
  if (reader.exists(defaults_path) && reader.read_text(defaults_path, text)) {
    defaults = parse_json_text(text);
  }

  // Everything that can be refused is read before the script layer is
  // touched, so a faulty manifest leaves nothing registered.
  const std::vector<ManifestSection> sections = read_manifest_sections(manifest);
  SaveSystemBuilder builder(settings);
  builder.WithSchemaHash(read_schema_hash(manifest)).WithWriterStamp(0);
  if (defaults.is_object()) {
    for (const ManifestSection& s : sections) {
      auto it = defaults.find(s.name);
      // The file is keyed by section name, the builder by index. A section without an object of
      // its own gets no defaults.
      if (it == defaults.end() || !it->is_object()) continue;
      Bytes bytes;
      serialize_json_to_bytes(*it, bytes);
      builder.WithSectionDefaults(s.index, std::move(bytes));
    }
  }
  const std::vector<MigratorEntry> migrator_entries = read_manifest_migrators(manifest);
  for (const ManifestSection& s : sections) {
    // The dirty tracker has one bit per section, so 63 is the highest index. Testing it here
    // refuses the manifest before the script layer is called.
    if (s.index > 63) {
      throw std::invalid_argument(
          "RegisterSection: section_index >= 64 (Bitflag64DirtyTracker capacity)");
    }
  }

  if (script != nullptr) {
    // Invalid UTF-8 is replaced in this dump instead of raising, unlike in the strict per-section
    // bytes above.
    script->register_module(
        defaults.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
  if (!migrator_entries.empty()) {
    std::string error;
    std::vector<std::unique_ptr<ISectionMigrator>> migrators;
    // Migrators are scripts, so a manifest that lists some cannot be served without a script
    // layer; starting without them would leave old saves with no upgrade path.
    if (script == nullptr) {
      error = "no script host to run the migrator scripts";
    } else {
      migrators = script->load_migrators(root, migrator_entries, error);
    }
    // A filled `error` is the failure signal, tested before the first migrator moves into the
    // builder.
    if (!error.empty()) throw std::runtime_error("save_init: migrator load failed: " + error);
    for (auto& m : migrators) builder.WithMigrator(std::move(m));
  }

  SaveInitResult result;
  if (script != nullptr) {
    result.sections = script->register_sections(builder, sections);
  } else {
    for (const ManifestSection& s : sections) {
      // Without a script layer the sections are still registered by index and version, with empty
      // values for the last two arguments.
      builder.RegisterSection(s.index, s.version, {}, {});
      result.sections.push_back({s.name, s.index, s.version, -1, s.master_refs});
    }
  }
  // Comes last, once the defaults, migrators and sections are all in the builder.
  result.system = builder.build();
  return result;
}

}  // namespace game::save
