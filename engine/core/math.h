#pragma once

#include <cmath>
#include <limits>

namespace engine {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDeg2Rad = kPi / 180.0f;
constexpr float kRad2Deg = 180.0f / kPi;

struct Vector3;

// Vectors compare equal when their squared distance is below kVectorEqualityEpsilon, which
// absorbs the rounding of float geometry (corners, converted points).
constexpr float kVectorEqualityEpsilon = 1e-10f;

struct Vector2 {
    float x = 0, y = 0;

    constexpr Vector2() = default;
    constexpr Vector2(float x, float y) : x(x), y(y) {}

    static constexpr Vector2 Zero() { return {0, 0}; }
    static constexpr Vector2 One() { return {1, 1}; }
    static constexpr Vector2 Up() { return {0, 1}; }
    static constexpr Vector2 Right() { return {1, 0}; }

    constexpr Vector2 operator+(Vector2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vector2 operator-(Vector2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vector2 operator-() const { return {-x, -y}; }
    constexpr Vector2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vector2 operator/(float s) const { return {x / s, y / s}; }
    friend constexpr Vector2 operator*(float s, Vector2 v) { return v * s; }
    Vector2& operator+=(Vector2 o) { return *this = *this + o; }
    Vector2& operator-=(Vector2 o) { return *this = *this - o; }
    Vector2& operator*=(float s) { return *this = *this * s; }
    constexpr bool operator==(Vector2 o) const {
        return (*this - o).SqrMagnitude() < kVectorEqualityEpsilon;
    }
    // Exact, component by component.
    constexpr bool SameBits(Vector2 o) const { return x == o.x && y == o.y; }

    constexpr float SqrMagnitude() const { return x * x + y * y; }
    float Magnitude() const { return std::sqrt(SqrMagnitude()); }
    // Zero for a vector too short to have a direction.
    Vector2 Normalized() const;
    constexpr Vector3 ToVector3(float z = 0) const;

    static constexpr float Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
    static constexpr Vector2 Scale(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }
    static constexpr Vector2 Min(Vector2 a, Vector2 b) {
        return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y};
    }
    static constexpr Vector2 Max(Vector2 a, Vector2 b) {
        return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y};
    }
    static float Distance(Vector2 a, Vector2 b) { return (a - b).Magnitude(); }
    // The angle between the two directions in degrees, 0 to 180; 0 when either is too short.
    static float Angle(Vector2 from, Vector2 to);
    // The same, negative when `to` lies clockwise of `from`.
    static float SignedAngle(Vector2 from, Vector2 to);
    // `t` is clamped to 0..1.
    static Vector2 Lerp(Vector2 a, Vector2 b, float t);
    static constexpr Vector2 LerpUnclamped(Vector2 a, Vector2 b, float t) {
        return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
    }
    static Vector2 MoveTowards(Vector2 current, Vector2 target, float maxDistance);
    // A critically damped spring step toward `target`; `velocity` carries the state between
    // steps. See SmoothDamp(float, ...).
    static Vector2 SmoothDamp(Vector2 current, Vector2 target, Vector2& velocity, float smoothTime,
                              float deltaTime,
                              float maxSpeed = std::numeric_limits<float>::infinity());
};

struct Vector3 {
    float x = 0, y = 0, z = 0;

    constexpr Vector3() = default;
    constexpr Vector3(float x, float y, float z) : x(x), y(y), z(z) {}

    static constexpr Vector3 Zero() { return {0, 0, 0}; }
    static constexpr Vector3 One() { return {1, 1, 1}; }

    constexpr Vector3 operator+(Vector3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vector3 operator-(Vector3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vector3 operator-() const { return {-x, -y, -z}; }
    constexpr Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vector3 operator/(float s) const { return {x / s, y / s, z / s}; }
    friend constexpr Vector3 operator*(float s, Vector3 v) { return v * s; }
    Vector3& operator+=(Vector3 o) { return *this = *this + o; }
    Vector3& operator-=(Vector3 o) { return *this = *this - o; }
    constexpr bool operator==(Vector3 o) const {
        return (*this - o).SqrMagnitude() < kVectorEqualityEpsilon;
    }
    constexpr bool SameBits(Vector3 o) const { return x == o.x && y == o.y && z == o.z; }
    constexpr Vector2 XY() const { return {x, y}; }

    static constexpr Vector3 Scale(Vector3 a, Vector3 b) {
        return {a.x * b.x, a.y * b.y, a.z * b.z};
    }
    static constexpr float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    static constexpr Vector3 Cross(Vector3 a, Vector3 b) {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    constexpr float SqrMagnitude() const { return Dot(*this, *this); }
    float Magnitude() const { return std::sqrt(Dot(*this, *this)); }
    // Zero for a vector too short to have a direction.
    Vector3 Normalized() const;
    static float Distance(Vector3 a, Vector3 b) { return (a - b).Magnitude(); }
    // Degrees, 0 to 180; 0 when either is too short.
    static float Angle(Vector3 from, Vector3 to);
    // `t` is clamped to 0..1.
    static Vector3 Lerp(Vector3 a, Vector3 b, float t);
    static constexpr Vector3 Min(Vector3 a, Vector3 b) {
        return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z};
    }
    static constexpr Vector3 Max(Vector3 a, Vector3 b) {
        return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z};
    }
    // Whether every component is within `epsilon` of the other's.
    bool ApproximatelyEquals(Vector3 o, float epsilon = 1e-4f) const {
        return std::fabs(x - o.x) <= epsilon && std::fabs(y - o.y) <= epsilon &&
               std::fabs(z - o.z) <= epsilon;
    }
};

constexpr Vector3 Vector2::ToVector3(float z) const {
    return {x, y, z};
}

struct Vector4 {
    float x = 0, y = 0, z = 0, w = 0;
    constexpr bool operator==(const Vector4&) const = default;
};

// A rotation as a unit quaternion. Euler angles are in degrees and apply Z, then X, then Y.
struct Quaternion {
    float x = 0, y = 0, z = 0, w = 1;

    static constexpr Quaternion Identity() { return {0, 0, 0, 1}; }
    static Quaternion Euler(Vector3 degrees);
    static Quaternion AngleAxis(float degrees, Vector3 axis);
    Vector3 EulerAngles() const;
    Quaternion Inverse() const { return {-x, -y, -z, w}; }
    Quaternion Normalized() const;

    Quaternion operator*(Quaternion o) const;
    Vector3 operator*(Vector3 v) const;
    constexpr bool operator==(const Quaternion&) const = default;
    // Same rotation (q and -q are equal rotations) within `epsilon`.
    bool ApproximatelyEquals(Quaternion o, float epsilon = 1e-4f) const;
};

// Column-major 4x4 matrix, applied to column vectors.
struct Matrix4x4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    static Matrix4x4 Identity() { return {}; }
    static Matrix4x4 TRS(Vector3 position, Quaternion rotation, Vector3 scale);
    float& At(int row, int column) { return m[column * 4 + row]; }
    float At(int row, int column) const { return m[column * 4 + row]; }
    Matrix4x4 operator*(const Matrix4x4& o) const;
    Vector3 MultiplyPoint(Vector3 p) const;
    Vector3 MultiplyVector(Vector3 v) const;
    // General inverse; a singular matrix yields the zero matrix.
    Matrix4x4 Inverse() const;
};

struct Color {
    float r = 0, g = 0, b = 0, a = 1;
    static constexpr Color White() { return {1, 1, 1, 1}; }
    static constexpr Color Black() { return {0, 0, 0, 1}; }
    static constexpr Color Clear() { return {0, 0, 0, 0}; }
    constexpr bool operator==(const Color&) const = default;
};

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    static constexpr Rect FromMinMax(Vector2 min, Vector2 max) {
        return {min.x, min.y, max.x - min.x, max.y - min.y};
    }
    constexpr float XMax() const { return x + width; }
    constexpr float YMax() const { return y + height; }
    constexpr Vector2 Min() const { return {x, y}; }
    constexpr Vector2 Max() const { return {XMax(), YMax()}; }
    constexpr Vector2 Size() const { return {width, height}; }
    constexpr Vector2 Center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    constexpr bool Contains(Vector2 p) const {
        return p.x >= x && p.x < XMax() && p.y >= y && p.y < YMax();
    }
    constexpr bool operator==(const Rect&) const = default;
};

// An axis-aligned box given by its centre and half-size.
struct Bounds {
    Vector3 center;
    Vector3 extents;

    static constexpr Bounds FromMinMax(Vector3 min, Vector3 max) {
        return {(min + max) * 0.5f, (max - min) * 0.5f};
    }
    constexpr Vector3 Min() const { return center - extents; }
    constexpr Vector3 Max() const { return center + extents; }
    constexpr Vector3 Size() const { return extents * 2.0f; }
    // Grows the box to hold `point`.
    void Encapsulate(Vector3 point);
    void Encapsulate(const Bounds& other);
    // Boundaries included.
    bool Contains(Vector3 point) const;
    bool Intersects(const Bounds& other) const;
    constexpr bool operator==(const Bounds&) const = default;
};

// A half-line: an origin and a unit direction.
struct Ray {
    Vector3 origin;
    Vector3 direction{0, 0, 1};

    Ray() = default;
    // `direction` is normalised.
    Ray(Vector3 origin, Vector3 direction);
    constexpr Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

// The points p with Dot(normal, p) + distance == 0.
struct Plane {
    Vector3 normal{0, 0, 1};
    float distance = 0;

    Plane() = default;
    // `normal` is normalised.
    Plane(Vector3 normal, Vector3 point);
    // Where the ray's line meets the plane, as a distance along the ray: false, with `enter`
    // 0, when the ray runs parallel to the plane; false, with a negative `enter`, when the
    // plane lies behind the origin; true (`enter` >= 0) otherwise.
    bool Raycast(const Ray& ray, float& enter) const;
};

// `t` is clamped to 0..1.
float Clamp01(float value);
float Lerp(float a, float b, float t);
constexpr float LerpUnclamped(float a, float b, float t) {
    return a + (b - a) * t;
}
// Where `value` lies between a and b as a fraction clamped to 0..1; 0 when a == b.
float InverseLerp(float a, float b, float value);
// Equal within the float rounding of values of that size.
bool Approximately(float a, float b);
float MoveTowards(float current, float target, float maxDelta);
// One step of a critically damped spring from `current` toward `target`: `velocity` carries
// the state between steps, `smoothTime` is roughly the time to reach the target, and the speed
// never exceeds `maxSpeed`. The step never overshoots the target.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime,
                 float maxSpeed = std::numeric_limits<float>::infinity());

}  // namespace engine
