// The colour pass on a headless device, through the Renderer entries, read
// back pixel by pixel under both shading models: unshaded and lit cubes,
// forward lamps, fog, alpha test, the blend modes, vertex colours, normal
// maps, emission, debug lines and the debug overlay, back-face culling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assets/texture.h"
#include "core/math/transform3d.h"
#include "gpu/device.h"
#include "renderer/render3d/draw_record_3d.h"
#include "renderer/render3d/environment_settings.h"
#include "renderer/render3d/lighting/light_records_3d.h"
#include "renderer/render3d/render_view_3d.h"
#include "renderer/canvas/render_stretch.h"
#include "renderer/sdl_gpu_renderer.h"
#include "testkit/gpu_texture.h"
#include "testkit/headless_renderer.h"

namespace game {
namespace {

// Channels from 0 to 255 in red, green, blue order, whatever order the frame was read back in.
struct Rgb {
  int r, g, b;
};

// The pixel positions in the tests assume this size. With the 60 degree camera, one unit at
// distance 3 covers about 18.5 pixels.
constexpr uint32_t kSize = 64;

// Turns a linear value into the sRGB byte expected in the frame: 0.5 becomes 188. The clamp keeps
// values beyond the range inside 0 to 255.
int to_srgb8(float linear) {
  const float c = std::clamp(linear, 0.0f, 1.0f);
  const float s = c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
  return static_cast<int>(std::lround(s * 255.0f));
}
// The inverse curve, on values from 0 to 1: an sRGB 0.5 is about 0.214 in linear light.
float to_linear(float srgb) { return srgb <= 0.04045f ? srgb / 12.92f : std::pow((srgb + 0.055f) / 1.055f, 2.4f); }

// The tolerance applies to each channel on its own and is inclusive.
bool near(const Rgb& a, const Rgb& b, int tolerance = 3) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}
std::ostream& operator<<(std::ostream& o, const Rgb& c) { return o << "(" << c.r << "," << c.g << "," << c.b << ")"; }

// One face of a mesh: the corner at -u -v, listed clockwise as seen from
// outside (the front face is clockwise).
void add_face(std::vector<MeshVertex3D>& v, std::vector<uint32_t>& idx, const Vec3d& centre, const Vec3d& n,
              const Vec3d& u, const Vec3d& w, const uint8_t rgba[4]) {
  // Several faces share one vertex list, so the indices of this face start where the earlier ones
  // ended.
  const uint32_t base = static_cast<uint32_t>(v.size());
  // The order is clockwise only if u cross w points along n, as X cross Y gives Z. A caller that
  // swaps u and w gets a face that back-face culling removes.
  const double corners[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
  // The v coordinate runs downwards: the corners at -w take v = 1 and those at +w take v = 0, so
  // the first texel row is at the top of the face.
  const float uvs[4][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
  for (int i = 0; i < 4; ++i) {
    // u and w are half extents rather than unit vectors, so the face spans twice their length
    // around the centre.
    const Vec3d p = centre + u * corners[i][0] + w * corners[i][1];
    MeshVertex3D m;
    m.position[0] = static_cast<float>(p.x);
    m.position[1] = static_cast<float>(p.y);
    m.position[2] = static_cast<float>(p.z);
    m.normal[0] = static_cast<float>(n.x);
    m.normal[1] = static_cast<float>(n.y);
    m.normal[2] = static_cast<float>(n.z);
    m.uv[0] = uvs[i][0];
    m.uv[1] = uvs[i][1];
    for (int k = 0; k < 4; ++k) m.color[k] = rgba[k];
    v.push_back(m);
  }
  // Both triangles start at corner 0 and keep the clockwise order.
  for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) idx.push_back(base + k);
}

// Renders small scenes through the public renderer and checks the pixels, once for each shading
// model. A test calls init(), creates its meshes and textures, then calls frame(), which submits
// the draws and reads the picture into the fixture; at() and any_pixel() look at that last
// picture. A second frame() overwrites it, so values needed later must be copied out first.
class Scene3DPassTest : public ::testing::TestWithParam<ShadingModel> {
 protected:
  void SetUp() override {
    ::unsetenv("TAVRIC_DEBUG_3D_OVERLAY");
    std::string error;
    device = testkit::create_headless_device(kSize, kSize, error);
    if (!device) GTEST_SKIP() << "no Vulkan 1.3 device: " << error;
  }
  void TearDown() override {
    // Textures and renderer both depend on the device and go before it. The renderer is null here
    // if SetUp skipped or the test never called init().
    textures.clear();
    if (renderer) renderer->shutdown();
    renderer.reset();
    device.reset();
    ::unsetenv("TAVRIC_DEBUG_3D_OVERLAY");
  }
  // Kept out of SetUp because environment switches and the lights mode must be settled first, and
  // because one test builds several renderers in turn. A failed assertion in here returns from
  // init() only, not from the calling test.
  void init(LightsMode lights = LightsMode::Auto) {
    RenderingConfig config;
    config.render_3d.shading_model = GetParam();
    config.render_3d.lights_mode = lights;
    renderer = std::make_unique<SDLGpuRenderer>();
    const Vec2 size{static_cast<float>(kSize), static_cast<float>(kSize)};
    ASSERT_TRUE(renderer->initialize(device.get(), nullptr, TAVRIC_BINARY_DIR "/shaders/", size, config));
    RendererStretch s;
    s.aspect = 4;
    renderer->set_stretch(s);
    renderer->set_clear_color(Color{0, 0, 0, 1});
    // Requested once for the renderer; frame() depends on it for each read-back.
    renderer->request_frame_readback(true);
  }
  bool pbr() const { return GetParam() == ShadingModel::Pbr; }

  // Builds six separate faces with 24 vertices, so that each corner can carry the normal of its
  // own face. Without a colour the vertices are white and leave the albedo unchanged.
  int cube(const uint8_t rgba[4] = nullptr, double half = 0.5) {
    static const uint8_t white[4] = {255, 255, 255, 255};
    if (rgba == nullptr) rgba = white;
    std::vector<MeshVertex3D> v;
    std::vector<uint32_t> idx;
    const Vec3d X{1, 0, 0}, Y{0, 1, 0}, Z{0, 0, 1};
    add_face(v, idx, Z * half, Z, X * half, Y * half, rgba);
    add_face(v, idx, -Z * half, -Z, -X * half, Y * half, rgba);
    add_face(v, idx, X * half, X, -Z * half, Y * half, rgba);
    add_face(v, idx, -X * half, -X, Z * half, Y * half, rgba);
    add_face(v, idx, Y * half, Y, X * half, -Z * half, rgba);
    add_face(v, idx, -Y * half, -Y, X * half, Z * half, rgba);
    return renderer->create_mesh_3d(v.data(), static_cast<uint32_t>(v.size()), idx.data(),
                                    static_cast<int>(idx.size()));
  }
  // A plane facing +z (half size `half`), or +y with `floor`.
  int plane(double half, bool floor = false, const uint8_t rgba[4] = nullptr) {
    static const uint8_t white[4] = {255, 255, 255, 255};
    std::vector<MeshVertex3D> v;
    std::vector<uint32_t> idx;
    if (floor) {
      // The second axis is -z, because x cross -z gives +y and so the floor faces up.
      add_face(v, idx, {}, {0, 1, 0}, {half, 0, 0}, {0, 0, -half}, rgba != nullptr ? rgba : white);
    } else {
      add_face(v, idx, {}, {0, 0, 1}, {half, 0, 0}, {0, half, 0}, rgba != nullptr ? rgba : white);
    }
    return renderer->create_mesh_3d(v.data(), static_cast<uint32_t>(v.size()), idx.data(),
                                    static_cast<int>(idx.size()));
  }
  // The pointer stays valid as more textures are added, since the list holds owning pointers, but
  // clearing the list ends it. The texel data needs four bytes for each of the w * h texels.
  const Texture* texture(uint32_t w, uint32_t h, const std::vector<uint8_t>& texels) {
    textures.push_back(testkit::upload_rgba8_texture(*device, w, h, texels.data()));
    return textures.back().get();
  }

  // The up vector must not be parallel to the line of sight, so a camera looking straight down has
  // to pass another one.
  static RenderView3D camera_at(const Vec3d& eye, const Vec3d& target, const Vec3d& up = {0, 1, 0}) {
    return RenderView3D(Transform3D::looking_at(eye, target, up), Mat4d::perspective(60.0, 1.0, 0.05, 100.0), false,
                        0.05f, 100.0f);
  }
  // No ambient light and a black background: light that shows up in the picture was put there by
  // the test.
  static EnvironmentSettings dark() {
    EnvironmentSettings e;
    e.ambient_color = {0, 0, 0, 1};
    e.ambient_energy = 0.0f;
    e.background_color_set = true;
    e.background_color = {0, 0, 0, 1};
    return e;
  }

  // Runs one whole frame. The draws callback is called after the scene is opened and before the
  // frame ends, which is the span in which its submissions belong to the scene.
  void frame(const RenderView3D& camera, const EnvironmentSettings& env, const FrameLightSet3D& lights,
             const std::function<void()>& draws) {
    renderer->begin_frame([](Vec2) { return Transform2D{}; });
    ASSERT_TRUE(renderer->frame_active());
    renderer->select_canvas_layer(0);
    renderer->draw_scene_3d(camera, env, lights);
    draws();
    renderer->end_frame();
    // Overwrites the pixels, their size and their format together, as at() needs the three to
    // match.
    ASSERT_TRUE(renderer->read_back_last_frame(pixels, w, h, format));
  }
  // Pixels are four bytes each in rows without padding, and y counts from the top. The format
  // decides whether red or blue comes first. There is no range check, so x and y must lie inside
  // the frame.
  Rgb at(uint32_t x, uint32_t y) const {
    const uint8_t* p = &pixels[(y * w + x) * 4];
    const bool bgra = format == gpu::TextureFormat::B8G8R8A8_UNORM || format == gpu::TextureFormat::B8G8R8A8_UNORM_SRGB;
    return bgra ? Rgb{p[2], p[1], p[0]} : Rgb{p[0], p[1], p[2]};
  }
  // For thin features whose exact position does not matter.
  bool any_pixel(const Rgb& c, int tolerance = 3) const {
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        if (near(at(x, y), c, tolerance)) return true;
      }
    }
    return false;
  }
  static DrawParams3D unshaded(const Color& c) {
    DrawParams3D p;
    p.albedo_color = c;
    p.shading = 0;
    return p;
  }
  void draw(int mesh, const DrawParams3D& p, const Transform3D& t = Transform3D{}) {
    renderer->draw_mesh_3d(t, static_cast<uint32_t>(mesh), p, UvTransform3D{}, 0);
  }

  std::unique_ptr<gpu::Device> device;
  std::unique_ptr<SDLGpuRenderer> renderer;
  std::vector<std::unique_ptr<Texture>> textures;
  std::vector<uint8_t> pixels;
  uint32_t w = 0, h = 0;
  gpu::TextureFormat format{};
};

TEST_P(Scene3DPassTest, UnshadedRedCubeOverTheBackground) {
  init();
  const int mesh = cube();
  // The front face is 2.5 units from the camera and covers about 11 pixels to each side of the
  // centre, so the pixel (2, 2) lies well outside it.
  frame(camera_at({0, 0, 3}, {}), dark(), FrameLightSet3D{}, [&] { draw(mesh, unshaded({1, 0, 0, 1})); });
  EXPECT_TRUE(near(at(32, 32), {255, 0, 0})) << at(32, 32);
  EXPECT_TRUE(near(at(2, 2), {0, 0, 0})) << at(2, 2);
}

TEST_P(Scene3DPassTest, BackCullingShowsAClockwiseTriangleAndDropsItsMirror) {
  init();
  const auto triangle = [&](bool mirrored) {
    MeshVertex3D v[3];
    const float pos[3][2] = {{-1, -1}, {0, 1}, {1, -1}};  // clockwise as the camera sees it
    for (int i = 0; i < 3; ++i) {
      v[i].position[0] = pos[i][0];
      v[i].position[1] = pos[i][1];
      v[i].normal[2] = 1.0f;
    }
    // The same three vertices in two index orders; swapping the last two reverses the winding and
    // nothing else.
    const uint32_t idx[2][3] = {{0, 1, 2}, {0, 2, 1}};
    return renderer->create_mesh_3d(v, 3, idx[mirrored ? 1 : 0], 3);
  };
  const int front = triangle(false), mirror = triangle(true);
  frame(camera_at({0, 0, 3}, {}), dark(), FrameLightSet3D{}, [&] { draw(front, unshaded({0, 1, 0, 1})); });
  EXPECT_TRUE(near(at(32, 34), {0, 255, 0})) << at(32, 34);
  frame(camera_at({0, 0, 3}, {}), dark(), FrameLightSet3D{}, [&] { draw(mirror, unshaded({0, 1, 0, 1})); });
  // The mirrored triangle leaves the black background where the first one was green.
  EXPECT_TRUE(near(at(32, 34), {0, 0, 0})) << at(32, 34);
}

TEST_P(Scene3DPassTest, SunSideOfACubeIsBrighter) {
  init();
  const int mesh = cube();
  FrameLightSet3D lights;
  lights.directional_count = 1;
  lights.directional.direction = {1, 0, 0};  // towards the sun: the +x face is lit
  EnvironmentSettings env = dark();
  // A little ambient light keeps the shaded face above black, so it can be told from the
  // background.
  env.ambient_color = {0.2f, 0.2f, 0.2f, 1};
  env.ambient_energy = 1.0f;
  DrawParams3D p;
  p.albedo_color = {1, 1, 1, 1};
  // The camera sees the +z face on the left half, the +x face on the right.
  frame(camera_at({3, 0, 3}, {}), env, lights, [&] { draw(mesh, p); });
  // The edge between the two faces is at column 32, and the samples lie six pixels to either side
  // of it.
  const Rgb shade = at(26, 32), lit = at(38, 32);
  EXPECT_GT(lit.r, shade.r + 60) << "lit " << lit << " shade " << shade;
  EXPECT_GT(shade.r, 20) << "the ambient light reaches the shaded face " << shade;
}

TEST_P(Scene3DPassTest, EightLampsColourAFloorAndForwardDropsTheNinth) {
  init(LightsMode::Forward);
  const int floor = plane(5.0, true);
  FrameLightSet3D lights;
  // The lamps are at least 2.5 apart. At height 0.5 with range 1.2 each lights a circle of about
  // 1.09 on the floor, so the pools do not touch and the centre stays dark.
  const double spots[8][2] = {{-2.5, -2.5}, {0, -2.5}, {2.5, -2.5}, {-2.5, 0}, {2.5, 0}, {-2.5, 2.5}, {0, 2.5}, {2.5, 2.5}};
  std::vector<LightRecord3D> all;
  for (const auto& s : spots) {
    LightRecord3D l;
    l.position = {s[0], 0.5, s[1]};
    l.color = {1, 0, 0, 1};
    l.energy = 2.0f;
    l.range = 1.2f;
    all.push_back(l);
  }
  LightRecord3D far;
  // Farther from the camera than the other eight, and green, so that its light would show in a
  // channel the red lamps leave empty.
  far.position = {4.5, 0.5, 4.5};
  far.color = {0, 1, 0, 1};
  far.energy = 2.0f;
  far.range = 1.2f;
  all.push_back(far);
  // The camera looks straight down, so -z serves as up and +z runs down the picture.
  const RenderView3D camera = camera_at({0, 10, 0}, {}, {0, 0, -1});
  build_frame_lights(all, camera, lights);
  // Nine lamps went in and eight are kept.
  ASSERT_EQ(lights.positional_count, 8);
  DrawParams3D p;
  frame(camera, dark(), lights, [&] { draw(floor, p); });
  // Projects a floor point to its pixel. From a height of 10 half the picture spans 10 * tan(30°),
  // about 5.77 units, so x = 2.5 falls in column 45.
  const auto pixel_of = [](double x, double z) {
    const double half = 10.0 * std::tan(30.0 * 3.14159265358979 / 180.0);
    return std::pair<uint32_t, uint32_t>(static_cast<uint32_t>(32 + x / half * 32), static_cast<uint32_t>(32 + z / half * 32));
  };
  for (const auto& s : spots) {
    const auto [x, y] = pixel_of(s[0], s[1]);
    const Rgb c = at(x, y);
    EXPECT_GT(c.r, 100) << "lamp at " << s[0] << "," << s[1] << " gives " << c;
    EXPECT_LT(c.g, 10) << c;
  }
  const auto [fx, fy] = pixel_of(4.5, 4.5);
  EXPECT_LT(at(fx, fy).g, 10) << "the ninth, farther lamp is dropped: " << at(fx, fy);
  EXPECT_LT(at(32, 32).r, 10) << "between the lamps the floor stays dark: " << at(32, 32);
}

TEST_P(Scene3DPassTest, DepthAndExponentialFogTurnTowardsTheFogColour) {
  init();
  const int mesh = cube();
  const Color fog_color{0.0f, 0.0f, 1.0f, 1.0f};
  struct Case {
    const char* name;
    uint8_t mode;
    float density, begin, end;
    bool full;
  };
  // The front face is 2.5 units away, past the depth fog's end at 1.0. The dense case has to hide
  // the cube as completely; the thin one has to let part of it through.
  const Case cases[] = {
      {"depth, past its end", 0, 0.0f, 0.5f, 1.0f, true},
      {"exponential, dense", 1, 8.0f, 0.0f, 0.0f, true},
      {"exponential, thin", 1, 0.2f, 0.0f, 0.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EnvironmentSettings env = dark();
    env.fog.enabled = true;
    env.fog.mode = c.mode;
    env.fog.color = fog_color;
    env.fog.density = c.density;
    env.fog.depth_begin = c.begin;
    env.fog.depth_end = c.end;
    frame(camera_at({0, 0, 3}, {}), env, FrameLightSet3D{}, [&] { draw(mesh, unshaded({1, 1, 1, 1})); });
    const Rgb px = at(32, 32);
    if (c.full) {
      EXPECT_TRUE(near(px, {0, 0, 255})) << px;
    } else {
      EXPECT_GT(px.r, 40) << px;
      EXPECT_LT(px.r, 250) << px;
      // The white cube and the blue fog both have full blue, so blue stays at 255 for every
      // mixture and only red and green show how thick the fog is.
      EXPECT_EQ(px.b, 255) << px;
    }
  }
}

TEST_P(Scene3DPassTest, AlphaTestCutsOutTheTransparentTexels) {
  init();
  const int quad = plane(1.0);
  // Left column transparent, right column opaque white.
  const Texture* t = texture(2, 2, {255, 255, 255, 0, 255, 255, 255, 255, 255, 255, 255, 0, 255, 255, 255, 255});
  DrawParams3D p = unshaded({1, 1, 1, 1});
  p.albedo_texture = t;
  // Nearest sampling keeps the two columns apart; filtering would mix their alpha values around
  // the threshold.
  p.nearest = 1;
  p.alpha_class = 1;
  p.alpha_threshold = 0.5f;
  frame(camera_at({0, 0, 3}, {}), dark(), FrameLightSet3D{}, [&] { draw(quad, p); });
  // The transparent texels are white as well, so a black pixel here shows that they were discarded
  // and not simply drawn.
  EXPECT_TRUE(near(at(26, 32), {0, 0, 0})) << at(26, 32);
  EXPECT_TRUE(near(at(38, 32), {255, 255, 255})) << at(38, 32);
}

TEST_P(Scene3DPassTest, BlendModesOverGrey) {
  init();
  const int quad = plane(1.0);
  // The background is given as an sRGB value but blending happens in linear light, so the expected
  // results start from about 0.214 and are turned back to sRGB at the end.
  const float grey = to_linear(0.5f);
  struct Case {
    uint32_t mode;
    const char* name;
    float r, g;  // expected linear red and green (blue = green)
  };
  // The source is red 1 at alpha 0.5 over grey g = 0.214. Normal gives red 0.5 + 0.5g, about
  // 0.607, and green 0.5g, about 0.107. Multiply leaves red at g and halves green, since alpha 0.5
  // goes half of the way from 1 to the source colour.
  const Case cases[] = {
      {0, "normal", 0.5f + 0.5f * grey, 0.5f * grey},
      {1, "additive", 0.5f + grey, grey},
      {2, "multiply", grey, 0.5f * grey},
      {3, "screen", 0.5f + 0.5f * grey, grey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EnvironmentSettings env = dark();
    env.background_color = {0.5f, 0.5f, 0.5f, 1};
    DrawParams3D p = unshaded({1, 0, 0, 0.5f});
    p.alpha_class = 2;
    p.blend_mode = c.mode;
    frame(camera_at({0, 0, 3}, {}), env, FrameLightSet3D{}, [&] { draw(quad, p); });
    const Rgb want{to_srgb8(c.r), to_srgb8(c.g), to_srgb8(c.g)};
    EXPECT_TRUE(near(at(32, 32), want)) << at(32, 32) << " want " << want;
    // The quad reaches about 18 pixels from the centre, so this corner shows the bare background
    // and proves that the blend started from the intended grey.
    EXPECT_TRUE(near(at(2, 2), {128, 128, 128}, 4)) << at(2, 2);
  }
}

TEST_P(Scene3DPassTest, VertexColoursTintTheDraw) {
  init();
  const uint8_t red[4] = {255, 0, 0, 255};
  const int mesh = cube(red);
  // The albedo is white, so the red can come from the vertices alone.
  frame(camera_at({0, 0, 3}, {}), dark(), FrameLightSet3D{}, [&] { draw(mesh, unshaded({1, 1, 1, 1})); });
  EXPECT_TRUE(near(at(32, 32), {255, 0, 0})) << at(32, 32);
}

TEST_P(Scene3DPassTest, NormalMappedPlaneShadesUnlikeAFlatOne) {
  init();
  const int quad = plane(1.0);
  FrameLightSet3D lights;
  lights.directional_count = 1;
  // Facing the light directly gives the flat plane its full brightness, so a tilted normal has
  // room to change the result.
  lights.directional.direction = Vec3d{0.0, 0.0, 1.0};  // head-on
  // A normal texel tilted far along +x.
  const Texture* normal = texture(1, 1, {255, 128, 40, 255});
  DrawParams3D flat;
  DrawParams3D mapped;
  mapped.normal_texture = normal;
  frame(camera_at({0, 0, 3}, {}), dark(), lights, [&] { draw(quad, flat); });
  const Rgb a = at(32, 32);
  frame(camera_at({0, 0, 3}, {}), dark(), lights, [&] { draw(quad, mapped); });
  const Rgb b = at(32, 32);
  EXPECT_GT(a.r, 200) << a;
  EXPECT_GT(std::abs(a.r - b.r), 20) << "flat " << a << " mapped " << b;
}

// Each draw runs a fragment shader built for the features it uses; the
// same frame drawn with the full shaders (every feature switched by its
// uniforms) reads the same.
TEST_P(Scene3DPassTest, FeatureShadersDrawAsTheFullShaders) {
  // Belongs to the current renderer's run. The scenes capture it by reference and see the texture
  // uploaded after each init().
  const Texture* bumps = nullptr;
  const auto sun = [] {
    FrameLightSet3D lights;
    lights.directional_count = 1;
    lights.directional.direction = Vec3d{0.3, -0.5, -1.0};
    return lights;
  };
  // Needs the camera because the lights of a frame are selected for a particular view.
  const auto lamps = [](const RenderView3D& camera) {
    FrameLightSet3D lights;
    std::vector<LightRecord3D> all;
    for (int i = 0; i < 8; ++i) {
      LightRecord3D l;
      // Eight lamps from x = -3.5 to 3.5, in two rows at z = -1.5 and z = 1.5.
      l.position = {-3.5 + i, 0.5, (i % 2) ? 1.5 : -1.5};
      l.color = {i % 3 == 0 ? 1.0f : 0.2f, i % 3 == 1 ? 1.0f : 0.2f, i % 3 == 2 ? 1.0f : 0.2f, 1};
      l.energy = 2.0f;
      l.range = 2.5f;
      all.push_back(l);
    }
    build_frame_lights(all, camera, lights);
    return lights;
  };
  // The scene is a function because its meshes have to be created anew on each renderer, after
  // init().
  struct Case {
    const char* name;
    LightsMode lights_mode;
    std::function<void()> scene;
  };
  const Case cases[] = {
      {"normal-mapped plane under the sun", LightsMode::Auto,
       [&] {
         const int quad = plane(1.0);
         DrawParams3D mapped;
         mapped.normal_texture = bumps;
         mapped.specular = 0.5f;
         frame(camera_at({0, 0, 3}, {}), dark(), sun(), [&] { draw(quad, mapped); });
       }},
      {"fogged lit and unfogged cubes", LightsMode::Auto,
       [&] {
         const int mesh = cube();
         EnvironmentSettings env = dark();
         env.ambient_color = {0.3f, 0.3f, 0.3f, 1};
         env.ambient_energy = 1.0f;
         env.fog.enabled = true;
         env.fog.mode = 1;
         env.fog.color = {0.2f, 0.3f, 1.0f, 1.0f};
         env.fog.density = 0.3f;
         DrawParams3D clear_air;
         // One cube leaves the fog out, so a single frame holds draws with different features.
         clear_air.fog_disabled = 1;
         frame(camera_at({0, 1, 4}, {}), env, sun(), [&] {
           draw(mesh, DrawParams3D{}, Transform3D{Basis{}, Vec3d{-0.8, 0, 0}});
           draw(mesh, clear_air, Transform3D{Basis{}, Vec3d{0.8, 0, -1}});
         });
       }},
      {"unshaded cube beside a lit one", LightsMode::Auto,
       [&] {
         const int mesh = cube();
         frame(camera_at({0, 1, 4}, {}), dark(), sun(), [&] {
           draw(mesh, unshaded({0.9f, 0.4f, 0.1f, 1}), Transform3D{Basis{}, Vec3d{-0.8, 0, 0}});
           draw(mesh, DrawParams3D{}, Transform3D{Basis{}, Vec3d{0.8, 0, 0}});
         });
       }},
      {"eight lamps over a floor and cubes out of their reach", LightsMode::Forward,
       [&] {
         const int floor = plane(5.0, true);
         const int mesh = cube(nullptr, 0.3);
         const RenderView3D camera = camera_at({0, 8, 6}, {});
         frame(camera, dark(), lamps(camera), [&] {
           draw(floor, DrawParams3D{});
           // At z = 4.5 the cubes are about 2.7 from the nearer row at their closest face, beyond
           // the lamps' range of 2.5.
           for (int i = 0; i < 4; ++i) draw(mesh, DrawParams3D{}, Transform3D{Basis{}, Vec3d{-3.0 + 2 * i, 0.3, 4.5}});
         });
       }},
      {"spot and omni lamps reaching cubes by none, one kind and five of both", LightsMode::Forward,
       [&] {
         const int floor = plane(5.0, true);
         const int mesh = cube(nullptr, 0.3);
         const RenderView3D camera = camera_at({0, 8, 6}, {});
         FrameLightSet3D lights;
         std::vector<LightRecord3D> all;
         // x, y, z, spot
         const double at[7][4] = {{-2.2, 1.0, 0.0, 1}, {-1.5, 0.8, 0.0, 0}, {0.0, 1.0, 0.5, 1}, {1.0, 0.8, -0.5, 0},
                                  {2.5, 1.0, 0.0, 1},  {4.0, 1.0, -3.5, 1}, {-4.0, 0.8, 3.5, 0}};
         for (int i = 0; i < 7; ++i) {
           LightRecord3D l;
           // The fourth column is the kind: 1 is a spot lamp and 0 an omni lamp.
           l.kind = static_cast<uint8_t>(at[i][3]);
           l.position = {at[i][0], at[i][1], at[i][2]};
           l.direction = {0.2, -1.0, 0.1};
           l.spot_angle = 40.0f;
           l.color = {i % 3 == 0 ? 1.0f : 0.3f, i % 3 == 1 ? 1.0f : 0.3f, i % 3 == 2 ? 1.0f : 0.3f, 1};
           l.energy = 2.0f;
           l.range = 2.5f;
           all.push_back(l);
         }
         build_frame_lights(all, camera, lights);
         frame(camera, dark(), lights, [&] {
           draw(floor, DrawParams3D{});
           draw(mesh, DrawParams3D{}, Transform3D{Basis{}, Vec3d{-4.0, 0.3, -3.5}});  // none
           draw(mesh, DrawParams3D{}, Transform3D{Basis{}, Vec3d{4.0, 0.3, -3.5}});   // a spot
           draw(mesh, DrawParams3D{}, Transform3D{Basis{}, Vec3d{-4.0, 0.3, 3.5}});   // an omni
           DrawParams3D shiny;
           shiny.specular = 0.5f;
           draw(mesh, shiny, Transform3D{Basis{}, Vec3d{0.0, 0.3, 0.0}});  // five of both, with a highlight
         });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> full;
    // The full shaders go first because their pixels are the reference for the second run.
    for (const bool all : {true, false}) {
      if (all) {
        ::setenv("TAVRIC_DEBUG_SHADER_FEATURES", "all", 1);
      } else {
        ::unsetenv("TAVRIC_DEBUG_SHADER_FEATURES");
      }
      // The variable is set before a new renderer is built, so the old one is shut down and its
      // textures are dropped first; they are uploaded again below.
      if (renderer) renderer->shutdown();
      textures.clear();
      init(c.lights_mode);
      bumps = texture(2, 2, {255, 128, 40, 255, 128, 255, 60, 255, 40, 128, 255, 255, 128, 40, 200, 255});
      // Later frames draw with each draw's own set once its build is in.
      for (int i = 0; i < 3; ++i) {
        c.scene();
        // Waits for the pipeline builds started by this frame, so that the next one can use them.
        // The pixels compared are those of the third frame.
        renderer->wait_pipeline_jobs();
      }
      const size_t feature_sets = renderer->render3d().feature_pipeline_count();
      if (all) {
        // Confirms that the reference run really used no feature pipelines.
        EXPECT_EQ(feature_sets, 0u);
        full = pixels;
        continue;
      }
      // Without this check the comparison could pass with both runs drawing the full shaders.
      EXPECT_GT(feature_sets, 0u) << "the draws took their feature shaders";
      // Fatal, because the loop below indexes both pictures with one counter.
      ASSERT_EQ(pixels.size(), full.size());
      int worst = 0;
      for (size_t i = 0; i < pixels.size(); ++i) worst = std::max(worst, std::abs(pixels[i] - full[i]));
      EXPECT_LE(worst, 2) << "largest channel difference to the full shaders";
    }
  }
  ::unsetenv("TAVRIC_DEBUG_SHADER_FEATURES");
}

TEST_P(Scene3DPassTest, EmissionGlowsInTheDark) {
  if (!pbr()) GTEST_SKIP() << "emission is a PBR material value";
  init();
  const int mesh = cube();
  DrawParams3D p;
  p.albedo_color = {1, 1, 1, 1};
  p.emission_color[0] = 0.0f;
  p.emission_color[1] = 1.0f;
  p.emission_color[2] = 0.0f;
  p.emission_energy = 1.0f;
  // There is no sun, lamp or ambient light, so the green comes from the emission and the white
  // albedo adds nothing.
  frame(camera_at({0, 0, 3}, {}), dark(), FrameLightSet3D{}, [&] { draw(mesh, p); });
  EXPECT_TRUE(near(at(32, 32), {0, 255, 0})) << at(32, 32);
}

TEST_P(Scene3DPassTest, DepthTestedLineHidesBehindACubeAndOverlayLineShows) {
  init();
  const int mesh = cube();
  // The line lies at z = -2, behind the cube. It spans about columns 10 to 54 while the cube
  // covers about 21 to 43, so column 32 is hidden and column 50 is free.
  const Vec3d segment[2] = {{-2, 0, -2}, {2, 0, -2}};
  // Looks through seven rows around the middle, so the test does not depend on the exact row a
  // thin line falls on.
  const auto line_at = [&](uint32_t x) {
    for (uint32_t y = 29; y <= 35; ++y) {
      if (near(at(x, y), {0, 255, 0}, 30)) return true;
    }
    return false;
  };
  frame(camera_at({0, 0, 3}, {}), dark(), FrameLightSet3D{}, [&] {
    draw(mesh, unshaded({1, 0, 0, 1}));
    // The last argument 1 asks for the depth test; the second frame passes 0 to draw the same line
    // over the scene.
    renderer->draw_lines_3d(segment, 1, Color{0, 1, 0, 1}, 1);
  });
  EXPECT_FALSE(line_at(32)) << "hidden behind the cube";
  EXPECT_TRUE(line_at(50)) << "beside the cube";
  frame(camera_at({0, 0, 3}, {}), dark(), FrameLightSet3D{}, [&] {
    draw(mesh, unshaded({1, 0, 0, 1}));
    renderer->draw_lines_3d(segment, 1, Color{0, 1, 0, 1}, 0);
  });
  EXPECT_TRUE(line_at(32)) << "an overlay line is drawn over the cube";
}

TEST_P(Scene3DPassTest, DebugOverlayDrawsTheGridAndTheAxes) {
  ::setenv("TAVRIC_DEBUG_3D_OVERLAY", "1", 1);
  init();
  // Nothing is drawn by the test itself, so the colours found below come from the overlay.
  frame(camera_at({3, 4, 5}, {}), dark(), FrameLightSet3D{}, [] {});
  EXPECT_TRUE(any_pixel({89, 89, 89}, 4)) << "the ground grid";
  EXPECT_TRUE(any_pixel({245, 51, 82}, 4)) << "the x axis";
  EXPECT_TRUE(any_pixel({135, 214, 3}, 4)) << "the y axis";
  EXPECT_TRUE(any_pixel({41, 140, 245}, 4)) << "the z axis";
}

// Runs each test once per shading model. The generator puts a readable name in place of the index,
// made of letters only because test names allow no punctuation besides the underscore.
INSTANTIATE_TEST_SUITE_P(ShadingModels, Scene3DPassTest, ::testing::Values(ShadingModel::Lambert, ShadingModel::Pbr),
                         [](const ::testing::TestParamInfo<ShadingModel>& info) {
                           return info.param == ShadingModel::Pbr ? std::string("pbr") : std::string("lambert");
                         });

}  // namespace
}  // namespace game
