#pragma once
// A throw-away project for loader tests, a fake asset source that serves a
// texture for every image file that exists (and records each request), and
// log lines split into JSON objects and plain messages.
#include <gtest/gtest.h>

#include <atomic>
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
#include "assets/asset_loader.h"
#include "assets/decode_jobs.h"
#include "loader/scene_loader.h"
#include "scene/scene_tree.h"
#include "testkit/log_capture.h"
#include "testkit/recording_renderer.h"
#include "testkit/temp_dir.h"

namespace loader_test {

// Texture specs that serve a 64 x 32 texture with a stand-in GPU handle for
// every file that exists (no decoding, no GPU), counting what they are asked.
struct FakeTextures {
  struct Request {
    std::string key;
    uint64_t version;
  };
  std::vector<Request> specs;         // every spec built (pre-pass and blocking)
  std::shared_ptr<std::atomic<int>> decodes = std::make_shared<std::atomic<int>>(0);
  // Keys in decode order (the loader tests run without decode threads).
  std::shared_ptr<std::vector<std::string>> decoded = std::make_shared<std::vector<std::string>>();

  void install(game::SceneLoader& loader) {
    loader.texture_spec_factory = [this](const game::TextureRequest& r,
                                         std::shared_ptr<const game::AssetReadSnapshot>, game::gpu::Device*) {
      specs.push_back({r.key, r.version});
      game::AssetSpec spec;
      spec.key = "tex:" + r.key;
      spec.kind = "texture";
      spec.source = r.path;
      spec.version = r.version;
      auto counter = decodes;
      auto order = decoded;
      spec.decode = [r, counter, order](game::AssetError& error) -> std::shared_ptr<void> {
        ++*counter;
        order->push_back(r.key);
        if (!std::filesystem::is_regular_file(r.resolved_path)) {
          error = {"texture.file.missing", "'" + r.path + "' not found"};
          return nullptr;
        }
        return std::make_shared<int>(0);
      };
      spec.finalize = [r](std::shared_ptr<void>, game::AssetError&) -> std::shared_ptr<void> {
        auto t = std::make_shared<game::Texture>();
        t->texture = {1, 1};
        t->width = 64;
        t->height = 32;
        t->source = r.key;
        return t;
      };
      return spec;
    };
  }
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
    game::LoaderSettings settings;
    settings.workers = 0;
    ASSERT_TRUE(loader_.create_asset_loader(settings));
    textures_.install(loader_);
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
  FakeTextures textures_;
};

}  // namespace loader_test
