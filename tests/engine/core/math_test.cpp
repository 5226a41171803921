/*
 * Checks vectors, interpolation, smoothing, boxes, rays and planes against values worked out by
 * hand, without an engine running. Vector == allows a small error, so most vector results are
 * compared with it directly. Tables of cases stream an input or expected value into the failure
 * message to show which row broke.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/core/math.h"

namespace {

using engine::Bounds;
using engine::Plane;
using engine::Ray;
using engine::Vector2;
using engine::Vector3;

TEST(Vector2Math, EqualityAllowsASquaredDistanceBelowTheTolerance) {
    struct Case {
        Vector2 a, b;
        bool equal;
    };
    // The limit applies to the squared distance: 9e-6 squared is 8.1e-11 and passes, 1.1e-5
    // squared is 1.21e-10 and fails. It is absolute, not relative to size, so 100 and 100.0001
    // differ (about 1e-8 squared).
    for (Case c : {Case{{1, 2}, {1, 2}, true}, Case{{0, 0}, {9e-6f, 0}, true},
                   Case{{0, 0}, {1.1e-5f, 0}, false}, Case{{100, 100}, {100, 100.0001f}, false},
                   Case{{-3, 4}, {3, 4}, false}}) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.a.x << "," << c.a.y << " vs " << c.b.x << "," << c.b.y;
        EXPECT_EQ(c.a != c.b, !c.equal);
    }
    // SameBits has no tolerance: 1e-7 apart is equal for == but not here.
    EXPECT_FALSE(Vector2(0, 0).SameBits({1e-7f, 0}));
    EXPECT_TRUE(Vector3(1, 2, 3) == Vector3(1, 2, 3.000001f));
    EXPECT_FALSE(Vector3(1, 2, 3) == Vector3(1, 2, 3.0001f));
}

TEST(Vector2Math, AnglesAreInDegrees) {
    struct Case {
        Vector2 from, to;
        float angle, signedAngle;
    };
    // Counterclockwise turns are positive. From (0,1) to (1,-1) the cosine is -1/√2, so 135
    // degrees, and the turn is clockwise, so -135. Exactly opposite vectors give +180, and a zero
    // vector gives 0 instead of NaN.
    for (Case c :
         {Case{{1, 0}, {0, 1}, 90, 90}, Case{{0, 1}, {1, 0}, 90, -90},
          Case{{1, 0}, {-1, 0}, 180, 180}, Case{{1, 1}, {2, 2}, 0, 0}, Case{{1, 0}, {1, 1}, 45, 45},
          Case{{0, 0}, {1, 0}, 0, 0}, Case{{0, 1}, {1, -1}, 135, -135}}) {
        std::string label = std::to_string(c.to.x) + "," + std::to_string(c.to.y);
        EXPECT_NEAR(Vector2::Angle(c.from, c.to), c.angle, 1e-3f) << label;
        EXPECT_NEAR(Vector2::SignedAngle(c.from, c.to), c.signedAngle, 1e-3f) << label;
    }
    EXPECT_NEAR(Vector3::Angle({1, 0, 0}, {0, 0, 1}), 90, 1e-3f);
}

TEST(Vector2Math, LerpClampsAndVectorHelpersHoldTheirValues) {
    for (auto [t, x] :
         {std::pair{-1.0f, 10.0f}, {0.0f, 10.0f}, {0.25f, 15.0f}, {1.0f, 30.0f}, {2.0f, 30.0f}}) {
        // While x runs from 10 to 30, y runs from 0 to 4, so y is (x - 10) / 5. At t = 0.25 that
        // is (15, 1). Values of t outside 0..1 stop at the ends.
        EXPECT_TRUE(Vector2::Lerp({10, 0}, {30, 4}, t) == Vector2(x, (x - 10) / 5)) << t;
        EXPECT_FLOAT_EQ(engine::Lerp(10, 30, t), x) << t;
    }
    EXPECT_TRUE(Vector2::LerpUnclamped({0, 0}, {10, 10}, 2) == Vector2(20, 20));
    EXPECT_FLOAT_EQ(engine::InverseLerp(10, 30, 15), 0.25f);
    // Equal ends would mean a division by zero; the result is 0 instead.
    EXPECT_FLOAT_EQ(engine::InverseLerp(10, 10, 15), 0.0f);
    EXPECT_TRUE(Vector2(3, 4).Normalized() == Vector2(0.6f, 0.8f));
    EXPECT_TRUE(Vector2(0, 0).Normalized() == Vector2(0, 0));
    // The target is 5 away, so a step of 2.5 gets halfway. The step of 6 below would pass the
    // target and stops on it.
    EXPECT_TRUE(Vector2::MoveTowards({0, 0}, {3, 4}, 2.5f) == Vector2(1.5f, 2));
    EXPECT_TRUE(Vector2::MoveTowards({0, 0}, {3, 4}, 6) == Vector2(3, 4));
    EXPECT_TRUE(2.0f * Vector2(1, 2) - Vector2(1, 1) == Vector2(1, 3));
    EXPECT_TRUE(engine::Approximately(1.0f, 1.0f + 1e-7f));
    EXPECT_FALSE(engine::Approximately(1.0f, 1.001f));
}

TEST(SmoothDamp, ApproachesWithoutOvershootAndKeepsItsVelocity) {
    float value = 0, velocity = 0;
    float previous = value;
    for (int frame = 0; frame < 90; ++frame) {
        // The velocity is passed by reference and carries the motion from call to call, so each
        // run needs its own, reset to 0 before it starts. ASSERT ends the test at the first bad
        // frame instead of reporting the rest.
        value = engine::SmoothDamp(value, 100, velocity, 0.5f, 1.0f / 30);
        ASSERT_GE(value, previous) << frame;
        ASSERT_LE(value, 100.0f) << frame;
        previous = value;
    }
    // About 0.5 s to get most of the way; three seconds later it is there.
    EXPECT_NEAR(value, 100, 0.1f);
    // Half a second in, a critically damped spring has covered 1 - 3e^-2 of the way.
    value = 0;
    velocity = 0;
    for (int frame = 0; frame < 15; ++frame) {
        value = engine::SmoothDamp(value, 100, velocity, 0.5f, 1.0f / 30);
    }
    // Fifteen frames of 1/30 s make 0.5 s, so about 59.4 of 100 is expected. The margin of 1.5
    // leaves room for an approximated exponential.
    EXPECT_NEAR(value, 100 * (1 - 3 * std::exp(-2.0f)), 1.5f);
    EXPECT_GT(velocity, 0);
    // A speed limit caps each step.
    value = 0;
    velocity = 0;
    // A smooth time of 0.1 s would almost arrive within this one-second step, but a top speed of
    // 10 allows 10 units at most.
    value = engine::SmoothDamp(value, 100, velocity, 0.1f, 1.0f, 10);
    EXPECT_LE(value, 10.0f + 1e-4f);
    // At the target nothing moves.
    velocity = 0;
    EXPECT_EQ(engine::SmoothDamp(5, 5, velocity, 0.3f, 0.1f), 5.0f);

    Vector2 position{0, 0}, speed{0, 0};
    for (int frame = 0; frame < 120; ++frame) {
        position = Vector2::SmoothDamp(position, {30, 40}, speed, 0.3f, 1.0f / 60);
        // The target is 50 from the origin, so a longer position would mean an overshoot.
        ASSERT_LE(position.Magnitude(), 50.0f + 1e-3f);
    }
    EXPECT_NEAR(position.x, 30, 0.05f);
    EXPECT_NEAR(position.y, 40, 0.05f);
}

TEST(BoundsAndRays, BoxesGrowAndRaysMeetPlanes) {
    Bounds box = Bounds::FromMinMax({0, 0, 0}, {2, 2, 0});
    box.Encapsulate(Vector3(-1, 5, 1));
    EXPECT_TRUE(box.Min() == Vector3(-1, 0, 0));
    EXPECT_TRUE(box.Max() == Vector3(2, 5, 1));
    EXPECT_TRUE(box.Size() == Vector3(3, 5, 1));
    // Points on the surface count as inside, and below, boxes that share just one corner count as
    // intersecting.
    EXPECT_TRUE(box.Contains({2, 5, 1}));
    EXPECT_FALSE(box.Contains({2.01f, 5, 1}));
    EXPECT_TRUE(box.Intersects(Bounds::FromMinMax({2, 5, 1}, {3, 6, 2})));
    EXPECT_FALSE(box.Intersects(Bounds::FromMinMax({2.5f, 0, 0}, {3, 1, 1})));

    Ray ray({0, 0, -10}, {0, 0, 5});
    // The constructor normalizes the direction, so distances along the ray are in world units: 4
    // from z = -10 is z = -6.
    EXPECT_TRUE(ray.direction == Vector3(0, 0, 1));
    EXPECT_TRUE(ray.GetPoint(4) == Vector3(0, 0, -6));
    struct Case {
        Plane plane;
        bool hit;
        float enter;
    };
    // The ray starts at z = -10. The plane at z = 3 is 13 away, whatever the length or sign of its
    // normal. The plane at z = -20 lies behind, which is a miss with distance -10, and a parallel
    // plane is a miss with 0.
    for (Case c :
         {Case{Plane({0, 0, 1}, {0, 0, 0}), true, 10}, Case{Plane({0, 0, -2}, {5, 5, 3}), true, 13},
          Case{Plane({0, 0, 1}, {0, 0, -20}), false, -10},
          Case{Plane({1, 0, 0}, {0, 0, 0}), false, 0}}) {
        // Starts at a value no case expects, which proves that Raycast sets it on a miss too.
        float enter = 99;
        EXPECT_EQ(c.plane.Raycast(ray, enter), c.hit) << c.enter;
        EXPECT_NEAR(enter, c.enter, 1e-4f);
    }
    engine::Rect rect = engine::Rect::FromMinMax({1, 2}, {4, 6});
    EXPECT_TRUE(rect.Size() == Vector2(3, 4));
    EXPECT_TRUE(rect.Center() == Vector2(2.5f, 4));
}

}  // namespace
