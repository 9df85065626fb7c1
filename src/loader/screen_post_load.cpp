// The scene's screen LUT strip, opened and checked once per load, and its
// screen Material, both handed to the renderer late in the scene load.
#include <string>

#include "assets/asset_paths.h"
#include "assets/asset_resolver.h"
#include "assets/texture.h"
#include "core/json_line.h"
#include "loader/loader_log.h"
#include "loader/loader_paths.h"
#include "loader/scene_loader.h"
#include "renderer/post/post_settings.h"
#include "renderer/renderer.h"

namespace game {
namespace {

const char* const kLutToolHint =
    "python3 tools/make_lut.py identity --size 16 -o assets/luts/identity.png writes a neutral strip to grade in an "
    "image editor";

}  // namespace

bool SceneLoader::print_lut_diagnostic(const std::string& code, const std::string& message, const std::string& fix,
                                       bool scene_declared, const std::string& scene_path) {
  JsonLine line;
  line.str("code", code)
      .str("file", scene_declared ? scene_path : std::string("project.json"))
      .str("fix", fix)
      .str("key", scene_declared ? "post.screen.lut.texture" : "rendering.post.screen.lut.texture")
      .str("message", message);
  log_json_error(line);
  return false;
}

bool SceneLoader::apply_screen_post(const std::string& scene_path, const PostOverrides& scene_layer,
                                    std::string& lut_resolved_path) {
  lut_resolved_path.clear();
  const PostSettings post = post_stack_ ? post_stack_->resolve_layers() : PostSettings{};
  // The file and key a finding names: the scene's when it names the strip or
  // switches the LUT on itself. Any "lut" object marks the layer enabled, so
  // a scene that only tunes a project LUT (say its contribution) leaves the
  // finding with "project.json", where the strip is named.
  const bool project_lut = post_stack_ && post_stack_->base.lut_enabled;
  const bool scene_declared =
      scene_layer.lut_texture.has_value() || (scene_layer.lut_enabled.has_value() && !project_lut);
  const Texture* lut = nullptr;
  if (post.lut_enabled) {
    const std::string& written = post.lut_texture;
    if (written.empty()) {
      return print_lut_diagnostic("post.screen.lut.no_texture",
                                  "a screen LUT is declared but no `texture` names the strip image",
                                  std::string("\"lut\": { \"texture\": \"assets/luts/<name>.png\" } \u2014 ") +
                                      kLutToolHint,
                                  scene_declared, scene_path);
    }
    lut_resolved_path = resolve_project_path(written);
    // A path outside the project is never read; it reports as a failed load.
    const Texture* t = is_project_relative_path(written) ? load_texture_pinned(written, TextureContent::Data, false)
                                                        : nullptr;
    if (t == nullptr || !t->loaded()) {
      return print_lut_diagnostic("post.screen.lut.load_failed",
                                  "the screen LUT '" + written + "' could not be loaded",
                                  std::string("check the path (project-relative); ") + kLutToolHint, scene_declared,
                                  scene_path);
    }
    const int32_t n = t->height;
    if (n < 2 || n > 64 || t->width != n * n) {
      return print_lut_diagnostic(
          "post.screen.lut.not_a_strip",
          "the screen LUT '" + written + "' is " + std::to_string(t->width) + "x" + std::to_string(t->height) +
              " px; a strip is N*N x N with N in [2, 64] (256x16, 1024x32)",
          std::string("export the graded strip at the size it was generated \u2014 ") + kLutToolHint, scene_declared,
          scene_path);
    }
    lut = t;
  }
  scene_screen_material_.reset();
  if (post.screen_material.enabled) {
    ShaderMaterial* m = build_screen_material(post.screen_material.shader, post.screen_material.params, {});
    for (auto it = postprocess_materials_.begin(); it != postprocess_materials_.end(); ++it) {
      if (it->get() == m) {
        scene_screen_material_ = std::move(*it);
        postprocess_materials_.erase(it);
        break;
      }
    }
  }
  if (renderer_) renderer_->set_screen_material(lut, scene_screen_material_.get());
  return true;
}

}  // namespace game
