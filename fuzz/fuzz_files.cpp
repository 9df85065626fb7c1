// Binary readers: game.pak packs and save slot files.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "assets/asset_read.h"
#include "assets/asset_resolver.h"
#include "assets/pack_reader.h"
#include "fuzz_readers.h"
#include "save/json_bytes.h"
#include "save/save_paths.h"
#include "save/save_strategies.h"
#include "save/save_system.h"
#include "save/save_system_builder.h"

namespace fuzz {

void fuzz_pack(const uint8_t* data, size_t size) {
  write_project_file("game.pak", data, size);
  const std::string path = project_dir() + "game.pak";
  game::GamePak pak;
  if (pak.open(path)) {
    std::vector<uint8_t> bytes;
    for (const std::string& entry : pak.list_paths()) pak.read_entry(entry, bytes);
  }
  // The same file mounted as the project's pack and read through it.
  game::AssetResolver& resolver = game::AssetResolver::instance();
  resolver.set_roots({}, {path}, {project_dir()});
  std::string text;
  for (const std::string& entry : pak.list_paths()) game::read_asset_text(entry, text);
  game::read_asset_text("project.json", text);
  resolver.set_roots({}, {}, {project_dir()});
}

namespace {

// A section as the script layer keeps it: one JSON object, converted with
// the save layer's own byte conversions.
struct Section {
  nlohmann::json state = nlohmann::json::object();
};

// Section 0 is at version 2 and steps up from 1 with a migrator; a failure
// inside it is a migration error, as a script's would be.
class StepMigrator : public game::save::ISectionMigrator {
 public:
  int SectionIndex() const override { return 0; }
  int FromVersion() const override { return 1; }
  std::string ScriptPath() const override { return "scripts/save_migrators/player_v1_to_v2.luau"; }
  void Migrate(const game::save::Bytes& input, game::save::Bytes& output) override {
    nlohmann::json doc;
    game::save::deserialize_bytes_to_json(input.data(), input.size(), doc);
    if (!doc.is_object()) throw std::runtime_error("section 0 is not an object");
    doc["migrated"] = true;
    game::save::serialize_json_to_bytes(doc, output);
  }
};

struct SaveRig {
  Section player;
  Section settings;
  game::save::SavePaths paths;

  std::unique_ptr<game::save::SaveSystem> build() {
    game::save::SaveSettings s;
    s.auto_save_mode = game::save::AutoSaveMode::Manual;
    game::save::SaveSystemBuilder b(s);
    b.WithPaths(paths);
    auto reg = [&b](int index, int version, Section& section) {
      b.RegisterSection(
          index, version,
          [&section](game::save::Bytes& out) { game::save::serialize_json_to_bytes(section.state, out); },
          [&section](const uint8_t* d, size_t n) {
            nlohmann::json v;
            game::save::deserialize_bytes_to_json(d, n, v);
            if (!v.is_object()) throw std::invalid_argument("section is not an object");
            section.state = std::move(v);
          });
    };
    reg(0, 2, player);
    reg(3, 1, settings);
    const std::string p = R"({"hp":10,"name":"hero","items":[1,2,3]})";
    const std::string q = R"({"volume":0.5})";
    b.WithSectionDefaults(0, game::save::Bytes(p.begin(), p.end()));
    b.WithSectionDefaults(3, game::save::Bytes(q.begin(), q.end()));
    b.WithMigrator(std::make_unique<StepMigrator>());
    return b.build();
  }
};

SaveRig& save_rig() {
  static SaveRig* r = [] {
    auto* made = new SaveRig;
    made->paths = game::save::resolve_paths_under(project_dir() + "saves/", "player");
    std::filesystem::create_directories(project_dir() + "saves");
    return made;
  }();
  return *r;
}

void remove_slot(const game::save::SavePaths& p) {
  std::error_code ec;
  for (const std::string* f : {&p.save, &p.backup, &p.temp, &p.deleted}) std::filesystem::remove(*f, ec);
}

void write_file(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

}  // namespace

// The first byte picks where the rest goes: the slot file, its backup (no
// slot file), or both; the slot is then loaded, saved and loaded again.
void fuzz_save(const uint8_t* data, size_t size) {
  if (size == 0) return;
  SaveRig& r = save_rig();
  remove_slot(r.paths);
  const uint8_t mode = data[0] % 3;
  ++data;
  --size;
  if (mode != 1) write_file(r.paths.save, data, size);
  if (mode != 0) write_file(r.paths.backup, data, size);
  r.player.state = nlohmann::json::object();
  r.settings.state = nlohmann::json::object();
  try {
    std::unique_ptr<game::save::SaveSystem> system = r.build();
    system->load();
    if (system->loaded()) {
      system->mark_all_dirty();
      system->save();
      std::unique_ptr<game::save::SaveSystem> again = r.build();
      again->load();
    }
  } catch (const std::exception&) {
    // A raise out of load or save is reported by the script layer; not a crash.
  }
}

bool write_save_seed(const std::string& path) {
  SaveRig& r = save_rig();
  remove_slot(r.paths);
  std::unique_ptr<game::save::SaveSystem> system = r.build();
  system->load();
  r.player.state = {{"hp", 7}, {"name", "seed"}, {"items", {4, 5}}, {"pos", {{"x", 1.5}, {"y", -2}}}};
  r.settings.state = {{"volume", 0.25}, {"lang", "en"}};
  system->mark_all_dirty();
  if (!system->save()) return false;
  std::error_code ec;
  std::filesystem::copy_file(r.paths.save, path, std::filesystem::copy_options::overwrite_existing, ec);
  return !ec;
}

}  // namespace fuzz
