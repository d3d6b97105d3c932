#pragma once
#include "math/Vec.h"
#include <vector>

namespace Orv {

// A closed outline in a plane; the last point joins the first.
class Polygon {
public:
    std::vector<Vector2> points;
};

} // namespace Orv
