#pragma once
// A throw-away project for loader tests, a fake asset source that serves a
// texture for every image file that exists (and records each request), and
// log lines split into JSON objects and plain messages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "assets/asset_resolver.h"
#include "assets/project_roots.h"
#include "assets/texture.h"
#include "loader/scene_asset_source.h"
#include "loader/scene_loader.h"
#include "scene/scene_tree.h"
#include "testkit/log_capture.h"
#include "testkit/recording_renderer.h"
#include "testkit/temp_dir.h"

namespace loader_test {

class FakeAssetSource : public game::SceneAssetSource {
 public:
  struct Request {
    std::string key;
    uint64_t version;
    int priority;
  };
  std::vector<Request> requests;
  // Decodes made: one per distinct key and version.
  std::map<std::pair<std::string, uint64_t>, std::shared_ptr<game::Texture>> decoded;
  std::map<Handle, std::pair<std::string, uint64_t>> live;
  int released = 0;
  int pumps = 0;
  int budget_checks = 0;

  Handle request_texture(const game::TextureRequest& r, int priority,
                         const std::shared_ptr<const game::AssetReadSnapshot>&, game::gpu::Device*) override {
    requests.push_back({r.key, r.version, priority});
    const auto id = std::make_pair(r.key, r.version);
    if (!decoded.count(id) && std::filesystem::is_regular_file(r.resolved_path)) {
      auto t = std::make_shared<game::Texture>();
      t->texture = {1, 1};
      t->width = 64;
      t->height = 32;
      t->source = r.path;
      decoded[id] = t;
    }
    live[++next_] = id;
    return next_;
  }
  std::shared_ptr<game::Texture> wait_texture(Handle h, Error& error) override {
    auto it = decoded.find(live[h]);
    if (it == decoded.end()) {
      error = {"texture.file.missing", "'" + live[h].first + "' not found"};
      return nullptr;
    }
    return it->second;
  }
  std::shared_ptr<game::Texture> find_resident_texture(const std::string& key) override {
    for (auto& [id, t] : decoded) {
      if (id.first == key) return t;
    }
    return nullptr;
  }
  void release(Handle h) override {
    live.erase(h);
    ++released;
  }
  void pump() override { ++pumps; }
  void enforce_memory_budget() override { ++budget_checks; }

 private:
  Handle next_ = 0;
};

// Every captured message: JSON objects parsed, other lines as JSON strings.
inline std::vector<nlohmann::json> captured_lines(const testkit::LogCapture& log) {
  std::vector<nlohmann::json> out;
  for (const std::string& m : log.messages()) {
    nlohmann::json j = nlohmann::json::parse(m, nullptr, false);
    out.push_back(j.is_object() ? j : nlohmann::json(m));
  }
  return out;
}

// The JSON objects among the captured messages that carry `code`.
inline std::vector<nlohmann::json> lines_with_code(const testkit::LogCapture& log, const std::string& code) {
  std::vector<nlohmann::json> out;
  for (const nlohmann::json& j : captured_lines(log)) {
    if (j.is_object() && j.value("code", "") == code) out.push_back(j);
  }
  return out;
}

class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv(game::kAssetOverrideEnv);
    root_ = std::filesystem::canonical(dir_.path());
    use_project(root_.string() + "/");
    auto source = std::make_unique<FakeAssetSource>();
    assets_ = source.get();
    loader_.set_asset_source(std::move(source));
  }

  void use_project(const std::string& root) {
    game::set_project_roots({.project = root, .base = ""});
    game::AssetResolver::instance().set_roots({}, {}, {root});
  }

  void write(const std::string& relative, const std::string& content) const { dir_.write(relative, content); }
  void write_json(const std::string& relative, const nlohmann::ordered_json& j) const { write(relative, j.dump()); }

  testkit::TempDir dir_;
  std::filesystem::path root_;
  testkit::RecordingRenderer renderer_;
  game::SceneLoader loader_{&renderer_};
  game::SceneTree tree_;
  FakeAssetSource* assets_ = nullptr;
};

}  // namespace loader_test
