#pragma once
// Settings shared by the nodes made with it. The layout never rounds to a
// pixel grid: the point scale factor is 0 and only 0 is accepted.
namespace game::flex {

class Config {
 public:
  Config() = default;
  float point_scale_factor() const { return point_scale_factor_; }
  // Any factor other than 0 is refused (logged once); the results stay unrounded.
  void set_point_scale_factor(float factor);

 private:
  float point_scale_factor_ = 0;
};

}  // namespace game::flex
