#pragma once
// Curve geometry of the path canvas, in device pixels and single precision.
//
// Cubic flattening: split at t = 1/2 (de Casteljau) until the distances of both control points
// from the chord add up to less than sqrt(0.5) pixel, i.e. (|c1| + |c2|)^2 < 0.5 |P3 - P0|^2 with
// ci = (P3 - P0) x (Pi - P3). Curves whose distances are not finite, whose four points coincide,
// or that are 12 halvings deep (4096 lines: finer than a pixel for any curve within the
// rasterizer's coordinate range) count as flat, so flattening always ends.
//
// Arc sweep: endAngle - startAngle brought into (0, 2 pi] (clockwise on the y-down view) or
// [-2 pi, 0) (anticlockwise) by the IEEE remainder; a sweep of a full turn or more stays a full
// turn. Arcs are drawn as one cubic per quarter turn with 0.01 rad of slack.
#include <cstdint>

namespace norix {

struct PointF {
    float x, y;
};

// Calls sink.lineTo(PointF) for each line piece of the cubic from p0, ending exactly at p3.
template <typename Sink>
void flattenCubic(PointF p0, PointF p1, PointF p2, PointF p3, Sink& sink, int depth = 0);

bool cubicIsFlat(PointF p0, PointF p1, PointF p2, PointF p3);

float arcSweep(float startAngle, float endAngle, bool anticlockwise);
// Cubic pieces for a (normalized) sweep: ceil((|sweep| - 0.01) / (pi / 2)), at least 1.
int arcPieceCount(float sweep);

inline constexpr int kMaxCubicDepth = 12;

template <typename Sink>
void flattenCubic(PointF p0, PointF p1, PointF p2, PointF p3, Sink& sink, int depth)
{
    if (depth >= kMaxCubicDepth || cubicIsFlat(p0, p1, p2, p3)) {
        sink.lineTo(p3);
        return;
    }
    auto mid = [](PointF a, PointF b) { return PointF{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f}; };
    const PointF p01 = mid(p0, p1), p12 = mid(p1, p2), p23 = mid(p2, p3);
    const PointF a = mid(p01, p12), b = mid(p12, p23);
    const PointF m = mid(a, b);
    flattenCubic(p0, p01, a, m, sink, depth + 1);
    flattenCubic(m, b, p23, p3, sink, depth + 1);
}

} // namespace norix
