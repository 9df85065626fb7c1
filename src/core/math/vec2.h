#pragma once
// Single-precision 2D and colour values of the 2D side (nodes, sprites, UI
// drawing, the canvas camera).
#include <cmath>

namespace game {

struct Vec2 {
  float x = 0.0f;
  float y = 0.0f;

  constexpr Vec2 operator+(const Vec2& o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2 operator-(const Vec2& o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2 operator-() const { return {-x, -y}; }
  constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
  constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
  constexpr Vec2 operator*(const Vec2& o) const { return {x * o.x, y * o.y}; }
  constexpr Vec2& operator+=(const Vec2& o) { x += o.x; y += o.y; return *this; }
  constexpr Vec2& operator-=(const Vec2& o) { x -= o.x; y -= o.y; return *this; }
  constexpr Vec2& operator*=(float s) { x *= s; y *= s; return *this; }
  constexpr bool operator==(const Vec2&) const = default;

  constexpr float dot(const Vec2& o) const { return x * o.x + y * o.y; }
  // z of the 3D cross product: positive when `o` is counter-clockwise of this.
  constexpr float cross(const Vec2& o) const { return x * o.y - y * o.x; }
  constexpr float length_squared() const { return x * x + y * y; }
  float length() const { return std::sqrt(x * x + y * y); }
  // Exactly zero stays zero rather than becoming NaN.
  Vec2 normalized() const {
    const float len = length();
    if (len == 0.0f) return {};
    return *this * (1.0f / len);
  }
  constexpr Vec2 lerp(const Vec2& to, float t) const { return *this + (to - *this) * t; }
};

constexpr Vec2 operator*(float s, const Vec2& v) { return v * s; }

// The single-precision 3-vector handed to and from scripts.
struct Vec3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  constexpr Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr bool operator==(const Vec3&) const = default;
};

struct Color {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 1.0f;

  constexpr bool operator==(const Color&) const = default;
  // r, g, b, a each finite and in [0, 1].
  static bool is_valid_unit(const Color& c) {
    return in_unit(c.r) && in_unit(c.g) && in_unit(c.b) && in_unit(c.a);
  }
  // r, g, b each finite and in [0, 1], and a exactly 1.
  static bool is_valid_opaque(const Color& c) {
    return in_unit(c.r) && in_unit(c.g) && in_unit(c.b) && c.a == 1.0f;
  }
  constexpr Color operator*(const Color& o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
  constexpr Color lerp(const Color& to, float t) const {
    return {r + (to.r - r) * t, g + (to.g - g) * t, b + (to.b - b) * t, a + (to.a - a) * t};
  }

 private:
  // NaN fails both comparisons; infinities fail the range.
  static bool in_unit(float v) { return v >= 0.0f && v <= 1.0f; }
};

}  // namespace game
