#pragma once
// Vec3f: three floats, the light directions and colours of the compositor.
namespace norix {

struct Vec3f {
    float x = 0, y = 0, z = 0;
    friend bool operator==(const Vec3f&, const Vec3f&) = default;
};

} // namespace norix
