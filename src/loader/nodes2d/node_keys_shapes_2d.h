#pragma once
// The scene keys of the 2D vector shapes (Line2D, Polygon2D) and of
// FadeRegion2D. Point lists, blend modes, widths, joints and caps that are
// not usable refuse the node; fade keys fall back to their defaults.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/math/vec2.h"

namespace game {

class FadeRegion2D;
class Line2D;
class Polygon2D;
struct KeyTarget;

// Reads `key` as a list of [x, y] pairs or {"x", "y"} objects (the forms may
// mix). False with `error` set at the first element that is neither.
bool read_points_key(const nlohmann::json& d, const char* key, std::vector<Vec2>& points, std::string& error);

bool apply_line2d_keys(Line2D& line, const nlohmann::json& d, const KeyTarget& t);
bool apply_polygon2d_keys(Polygon2D& polygon, const nlohmann::json& d, const KeyTarget& t);
void apply_fade_region_keys(FadeRegion2D& region, const nlohmann::json& d, const KeyTarget& t);

}  // namespace game
