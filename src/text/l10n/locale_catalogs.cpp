/*
 * Builds the table of translated messages from the JSON files under locale. load_locale_catalogs
 * empties the table, lists the files and loads them one after another into the same table, so a
 * key defined twice keeps the version from the file listed first. Each member of a file becomes a
 * key with a list of parsed messages, one per locale tag. Errors are logged and drop only the
 * file, entry or translation they concern; the caller gets no status.
 */
#include <filesystem>

#include <nlohmann/json.hpp>

#include "assets/asset_read.h"
#include "assets/asset_resolver.h"
#include "core/json_depth.h"
#include "core/json_line.h"
#include "platform/log.h"
#include "text/l10n/locale_registry.h"

namespace game {

namespace {

bool is_catalogue_path(const std::string& path) {
  // Byte for byte: "menu.JSON" is not a catalogue.
  return path.size() > 5 && path.compare(path.size() - 5, 5, ".json") == 0;
}

// Entries and locale tags differ in one point: a leading underscore hides a locale tag, but an
// entry such as "_title" is still loaded.
bool skipped_entry_name(const std::string& name) { return name.empty() || name[0] == '$'; }

bool skipped_locale_name(const std::string& name) { return name.empty() || name[0] == '_' || name[0] == '$'; }

// The translations of one message object, each bad one reported and left out.
std::vector<Translation> read_translations(const std::string& path, const std::string& member,
                                           const std::string& key, const nlohmann::json& entry) {
  std::vector<Translation> out;
  std::string error;
  for (const auto& [tag, value] : entry.items()) {
    if (skipped_locale_name(tag)) continue;
    if (!value.is_string()) {
      platform::log_error("[l10n] %s: %s.%s must be a string", path.c_str(), member.c_str(), tag.c_str());
      continue;
    }
    Translation translation;
    translation.locale = tag;
    // A message that does not parse costs only its own locale; the other translations of the key
    // are kept.
    if (!l10n::parse_message(value.get_ref<const std::string&>(), translation.message, error)) {
      platform::log_error("[l10n] %s: key '%s' locale '%s': %s", path.c_str(), key.c_str(), tag.c_str(),
                          error.c_str());
      continue;
    }
    out.push_back(std::move(translation));
  }
  return out;
}

// A catalogue that gave no keys at all, as a diagnostic of its file.
void report_catalogue_failure(const std::string& path, const std::string& message) {
  platform::log_error("%s", JsonLine()
                                .str("code", "l10n.catalog.load_failed")
                                .str("file", path)
                                .str("message", message)
                                .str("fix", "write the catalogue as a JSON object of keys, each an object of "
                                            "locale: message")
                                .build()
                                .c_str());
}

void load_catalogue_file(const std::string& path, LocaleCatalogue& out) {
  std::string text;
  if (!read_asset_text(path, text)) {
    platform::log_error("[l10n] cannot read %s", path.c_str());
    report_catalogue_failure(path, "the catalogue cannot be read");
    return;
  }
  nlohmann::json root;
  try {
    // This call reports malformed text by throwing, so the handler turns it into a log line and
    // the remaining files still load.
    root = parse_project_json<nlohmann::json>(text);
  } catch (const nlohmann::json::exception& e) {
    platform::log_error("[l10n] %s: invalid JSON: %s", path.c_str(), e.what());
    report_catalogue_failure(path, std::string("invalid JSON: ") + e.what());
    return;
  }
  if (!root.is_object()) {
    platform::log_error("[l10n] %s: catalog root must be an object", path.c_str());
    report_catalogue_failure(path, "the catalogue's root is not an object");
    return;
  }
  // The file name is the key's prefix: member "start" of locale/menu.json becomes "menu.start".
  // The directory is not part of it, so two files with the same stem share one set of keys.
  const std::string stem = std::filesystem::path(path).stem().string();
  for (const auto& [member, entry] : root.items()) {
    if (skipped_entry_name(member)) continue;
    if (!entry.is_object()) {
      platform::log_error("[l10n] %s: entry '%s' must be an object", path.c_str(), member.c_str());
      continue;
    }
    std::string key = stem + "." + member;
    // The list may come back empty when no translation was usable; the key is still stored, and a
    // later definition of it counts as a duplicate.
    std::vector<Translation> translations = read_translations(path, member, key, entry);
    // The first definition stays.
    if (!out.try_emplace(key, std::move(translations)).second) {
      platform::log_error("[l10n] duplicate key '%s'", key.c_str());
    }
  }
}

}  // namespace

void load_locale_catalogs(const LocaleRegistry&, LocaleCatalogue& out) {
  // Clearing first means that a reload drops old keys, and that the table is empty when no
  // catalogue is found. Locale tags are stored as written, without asking the registry.
  out.clear();
  std::vector<std::string> files;
  for (std::string& path : list_asset_files("locale")) {
    if (is_catalogue_path(path)) files.push_back(std::move(path));
  }
  if (files.empty()) {
    platform::log_warning(
        "[l10n] project.json declares a locale block but no locale/*.json catalog exists (loose or game.pak)");
    return;
  }
  for (const std::string& path : files) load_catalogue_file(path, out);
}

}  // namespace game
