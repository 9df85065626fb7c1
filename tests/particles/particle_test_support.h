/*
 * Turns short JSON fragments into running particle systems. The text is joined into a full
 * document, parsed into a resource, and handed to a 2D node or a 3D system, which is then made
 * ready. A caller gets it back before any frame has run and drives time itself through process.
 */
#pragma once
// Particle systems built from a document text for the simulation tests.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "particles/particle_system_3d.h"
#include "particles/particles_2d.h"

namespace game::particle_test {

inline ParticlesResource resource_of(const std::string& text) {
  ParticlesResource r;
  ParticleDiags diags;
  // ASSERT cannot be used in a function that returns a value, so a refused document is recorded as
  // a failure with its first finding, and the resource is still returned.
  const bool ok = parse_particles_document(nlohmann::json::parse(text), r, diags);
  EXPECT_TRUE(ok) << text << "\n" << (diags.empty() ? std::string() : diags.front().message);
  return r;
}

// A document with `main` and `emission` bodies and optional extra modules.
inline std::string doc(const std::string& main, const std::string& emission, const std::string& extra = "",
                       const char* dimension = "2d") {
  return std::string(R"({"dimension": ")") + dimension + R"(", "main": {)" + main + R"(}, "emission": {)" +
         emission + "}" + (extra.empty() ? "" : ", " + extra) + R"(, "renderer": {"texture": "t.png"}})";
}

inline std::unique_ptr<Particles2D> system_2d(const std::string& text) {
  auto p = std::make_unique<Particles2D>("P");
  // The resource has to be in place before ready(), which sets up the system from it.
  p->resource = resource_of(text);
  p->ready();
  return p;
}

inline std::unique_ptr<ParticleSystem3D> system_3d(const std::string& text) {
  auto s = std::make_unique<ParticleSystem3D>();
  s->resource = resource_of(text);
  s->ready();
  return s;
}

}  // namespace game::particle_test
