/*
 * Does the arithmetic behind the engine's vectors, rotations, matrices, boxes, rays and planes,
 * plus scalar easing. Rotations compose right to left: the right factor of a quaternion or matrix
 * product acts first, and Euler and EulerAngles share the Y * X * Z order. Degenerate input such
 * as a tiny vector, a zero axis or a singular matrix yields a fixed fallback. Nothing is kept
 * between calls; the damping steps hand their state back through the caller's velocity.
 */
#include "engine/core/math.h"

#include <algorithm>
#include <cfloat>
#include <iterator>

namespace engine {
namespace {

// Below this squared length a vector has no usable direction.
constexpr float kMinimumSqrLength = 1e-15f;

}  // namespace

Vector2 Vector2::Normalized() const {
    float length = Magnitude();
    return length > 1e-5f ? *this / length : Zero();
}

float Vector2::Angle(Vector2 from, Vector2 to) {
    float denominator = std::sqrt(from.SqrMagnitude() * to.SqrMagnitude());
    if (denominator < kMinimumSqrLength) {
        return 0;
    }
    // Rounding can push the quotient just past 1 for parallel vectors, and acos would then return
    // NaN.
    float cosine = std::clamp(Dot(from, to) / denominator, -1.0f, 1.0f);
    return std::acos(cosine) * kRad2Deg;
}

float Vector2::SignedAngle(Vector2 from, Vector2 to) {
    float cross = from.x * to.y - from.y * to.x;
    return cross < 0 ? -Angle(from, to) : Angle(from, to);
}

Vector2 Vector2::Lerp(Vector2 a, Vector2 b, float t) {
    return LerpUnclamped(a, b, Clamp01(t));
}

Vector2 Vector2::MoveTowards(Vector2 current, Vector2 target, float maxDistance) {
    Vector2 step = target - current;
    float distance = step.Magnitude();
    // From (0, 0) to (3, 4) the distance is 5, so maxDistance 2 gives (1.2, 1.6). The zero test
    // matters for a negative maxDistance, which otherwise moves away from the target and would
    // divide 0 by 0 here.
    if (distance <= maxDistance || distance == 0) {
        return target;
    }
    return current + step / distance * maxDistance;
}

Vector2 Vector2::SmoothDamp(Vector2 current, Vector2 target, Vector2& velocity, float smoothTime,
                            float deltaTime, float maxSpeed) {
    // Limit the speed of the vector, not of each axis, then damp each axis with the same spring.
    Vector2 change = current - target;
    // With maxSpeed 10 and smoothTime 0.5 this is 5, so a target 20 away pulls like one 5 away.
    float maxChange = maxSpeed * std::max(0.0001f, smoothTime);
    if (change.SqrMagnitude() > maxChange * maxChange) {
        change = change.Normalized() * maxChange;
    }
    Vector2 limitedTarget = current - change;
    Vector2 result{engine::SmoothDamp(current.x, limitedTarget.x, velocity.x, smoothTime, deltaTime,
                                      std::numeric_limits<float>::infinity()),
                   engine::SmoothDamp(current.y, limitedTarget.y, velocity.y, smoothTime, deltaTime,
                                      std::numeric_limits<float>::infinity())};
    // Never overshoot the real target.
    Vector2 toTarget = target - current;
    Vector2 past = result - target;
    // A positive dot product means the result lies beyond the target as seen from the start.
    // Clearing the velocity keeps the next step from carrying on past it.
    if (Dot(toTarget, past) > 0) {
        result = target;
        velocity = Zero();
    }
    return result;
}

Vector3 Vector3::Normalized() const {
    float length = Magnitude();
    return length > 1e-5f ? *this / length : Zero();
}

float Vector3::Angle(Vector3 from, Vector3 to) {
    float denominator = std::sqrt(from.SqrMagnitude() * to.SqrMagnitude());
    if (denominator < kMinimumSqrLength) {
        return 0;
    }
    float cosine = std::clamp(Dot(from, to) / denominator, -1.0f, 1.0f);
    return std::acos(cosine) * kRad2Deg;
}

Vector3 Vector3::Lerp(Vector3 a, Vector3 b, float t) {
    t = Clamp01(t);
    return a + (b - a) * t;
}

// Converts to corners, widens them and converts back. A default box is the single point (0, 0, 0),
// so growing it by (2, 0, 0) gives centre (1, 0, 0), not a box around the new point alone.
void Bounds::Encapsulate(Vector3 point) {
    *this = FromMinMax(Vector3::Min(Min(), point), Vector3::Max(Max(), point));
}

void Bounds::Encapsulate(const Bounds& other) {
    *this = FromMinMax(Vector3::Min(Min(), other.Min()), Vector3::Max(Max(), other.Max()));
}

bool Bounds::Contains(Vector3 p) const {
    Vector3 min = Min(), max = Max();
    return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y && p.z >= min.z &&
           p.z <= max.z;
}

bool Bounds::Intersects(const Bounds& o) const {
    Vector3 min = Min(), max = Max(), otherMin = o.Min(), otherMax = o.Max();
    return min.x <= otherMax.x && max.x >= otherMin.x && min.y <= otherMax.y &&
           max.y >= otherMin.y && min.z <= otherMax.z && max.z >= otherMin.z;
}

Ray::Ray(Vector3 origin, Vector3 direction) : origin(origin), direction(direction.Normalized()) {}

// The offset needs the unit vector, so it reads the member and not the parameter; this relies on
// normal being declared before distance.
Plane::Plane(Vector3 normal, Vector3 point)
    : normal(normal.Normalized()), distance(-Vector3::Dot(this->normal, point)) {}

bool Plane::Raycast(const Ray& ray, float& enter) const {
    float along = Vector3::Dot(ray.direction, normal);
    // For the plane y = 2 (normal up, distance -2) and a ray from (0, 5, 0) straight down, along
    // is -1 and signedDistance is -5 + 2 = -3, so enter is 3.
    float signedDistance = -Vector3::Dot(ray.origin, normal) - distance;
    if (std::fabs(along) < 1e-7f) {
        enter = 0;
        return false;
    }
    enter = signedDistance / along;
    return enter >= 0;
}

float Clamp01(float value) {
    return std::clamp(value, 0.0f, 1.0f);
}

float Lerp(float a, float b, float t) {
    return LerpUnclamped(a, b, Clamp01(t));
}

float InverseLerp(float a, float b, float value) {
    return a == b ? 0.0f : Clamp01((value - a) / (b - a));
}

bool Approximately(float a, float b) {
    return std::fabs(b - a) <
           std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), FLT_EPSILON * 8);
}

float MoveTowards(float current, float target, float maxDelta) {
    if (std::fabs(target - current) <= maxDelta) {
        return target;
    }
    return current + (target > current ? maxDelta : -maxDelta);
}

float SmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime,
                 float maxSpeed) {
    // The spring's exponential decay by its third-order Taylor approximation, which stays
    // stable for any step length.
    smoothTime = std::max(0.0001f, smoothTime);
    float omega = 2.0f / smoothTime;
    // With smoothTime 0.5 and deltaTime 0.1, omega is 4, x is 0.4 and decay about 0.670. From 0
    // toward 10 at rest, change is -10 and temp -4, so velocity becomes about 10.7 and the result
    // 10 - 14 * 0.670, about 0.62.
    float x = omega * deltaTime;
    float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    float maxChange = maxSpeed * smoothTime;
    float change = std::clamp(current - target, -maxChange, maxChange);
    float limitedTarget = current - change;
    float temp = (velocity + omega * change) * deltaTime;
    velocity = (velocity - omega * temp) * decay;
    float result = limitedTarget + (change + temp) * decay;
    if ((target - current > 0) == (result > target)) {
        result = target;
        velocity = 0;
    }
    return result;
}

Quaternion Quaternion::Euler(Vector3 degrees) {
    auto axis = [](float angle, Vector3 a) { return AngleAxis(angle, a); };
    // Z first, then X, then Y: q = qy * qx * qz.
    return axis(degrees.y, {0, 1, 0}) * axis(degrees.x, {1, 0, 0}) * axis(degrees.z, {0, 0, 1});
}

Quaternion Quaternion::AngleAxis(float degrees, Vector3 axis) {
    float length = axis.Magnitude();
    if (length == 0) {
        return Identity();
    }
    float half = degrees * kDeg2Rad * 0.5f;
    float s = std::sin(half) / length;
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(half)};
}

Vector3 Quaternion::EulerAngles() const {
    // Rotation matrix entries needed for the Y-X-Z decomposition (R = Ry * Rx * Rz).
    float m12 = 2 * (y * z - w * x);  // row 1, column 2
    // For R = Ry * Rx * Rz this entry is -sin(X). Rounding may carry it past 1, where asin returns
    // NaN.
    float sinX = std::clamp(-m12, -1.0f, 1.0f);
    float ex = std::asin(sinX);
    float ey, ez;
    // Beyond about 89.2 degrees either way cos(X) nears zero. It scales the four entries below, so
    // atan2 would work on rounding noise; short of that it is positive and cancels out.
    if (std::fabs(sinX) < 0.9999f) {
        float m02 = 2 * (x * z + w * y);
        float m22 = 1 - 2 * (x * x + y * y);
        float m10 = 2 * (x * y + w * z);
        float m11 = 1 - 2 * (x * x + z * z);
        ey = std::atan2(m02, m22);
        ez = std::atan2(m10, m11);
    } else {
        // Gimbal lock: Z and Y turn about the same axis, so fold the turn into Y.
        float m20 = 2 * (x * z - w * y);
        float m00 = 1 - 2 * (y * y + z * z);
        ey = std::atan2(-m20, m00);
        ez = 0;
    }
    auto wrap = [](float radians) {
        float degrees = radians * kRad2Deg;
        return degrees < 0 ? degrees + 360.0f : degrees;
    };
    return {wrap(ex), wrap(ey), wrap(ez)};
}

Quaternion Quaternion::Normalized() const {
    float length = std::sqrt(x * x + y * y + z * z + w * w);
    if (length == 0) {
        return Identity();
    }
    return {x / length, y / length, z / length, w / length};
}

Quaternion Quaternion::operator*(Quaternion o) const {
    return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y + y * o.w + z * o.x - x * o.z,
            w * o.z + z * o.w + x * o.y - y * o.x, w * o.w - x * o.x - y * o.y - z * o.z};
}

// Valid for unit quaternions only. A 90 degree turn about Z takes (1, 0, 0) through t = (0, 1.414,
// 0) to (1, 0, 0) + (0, 1, 0) + (-1, 0, 0) = (0, 1, 0).
Vector3 Quaternion::operator*(Vector3 v) const {
    Vector3 u{x, y, z};
    Vector3 t = Vector3::Cross(u, v) * 2.0f;
    return v + t * w + Vector3::Cross(u, t);
}

bool Quaternion::ApproximatelyEquals(Quaternion o, float epsilon) const {
    // For unit quaternions this is the cosine of half the angle between the rotations, and its
    // sign flips between q and -q. The default epsilon of 1e-4 therefore accepts rotations up to
    // about 1.6 degrees apart.
    float dot = x * o.x + y * o.y + z * o.z + w * o.w;
    return std::fabs(std::fabs(dot) - 1.0f) <= epsilon;
}

// Equals translation * rotation * scale for a unit q: each rotation column takes its own scale
// factor, so scaling acts first, along the local axes. The bottom row stays 0, 0, 0, 1 from the
// default identity.
Matrix4x4 Matrix4x4::TRS(Vector3 position, Quaternion q, Vector3 scale) {
    Matrix4x4 r;
    float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    r.At(0, 0) = (1 - 2 * (yy + zz)) * scale.x;
    r.At(1, 0) = (2 * (xy + wz)) * scale.x;
    r.At(2, 0) = (2 * (xz - wy)) * scale.x;
    r.At(0, 1) = (2 * (xy - wz)) * scale.y;
    r.At(1, 1) = (1 - 2 * (xx + zz)) * scale.y;
    r.At(2, 1) = (2 * (yz + wx)) * scale.y;
    r.At(0, 2) = (2 * (xz + wy)) * scale.z;
    r.At(1, 2) = (2 * (yz - wx)) * scale.z;
    r.At(2, 2) = (1 - 2 * (xx + yy)) * scale.z;
    r.At(0, 3) = position.x;
    r.At(1, 3) = position.y;
    r.At(2, 3) = position.z;
    return r;
}

Matrix4x4 Matrix4x4::operator*(const Matrix4x4& o) const {
    Matrix4x4 r;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) {
                sum += At(row, k) * o.At(k, column);
            }
            r.At(row, column) = sum;
        }
    }
    return r;
}

// Takes the point's w as 1 and ignores the bottom row, with no perspective divide, so it suits
// affine matrices such as those TRS builds.
Vector3 Matrix4x4::MultiplyPoint(Vector3 p) const {
    return {At(0, 0) * p.x + At(0, 1) * p.y + At(0, 2) * p.z + At(0, 3),
            At(1, 0) * p.x + At(1, 1) * p.y + At(1, 2) * p.z + At(1, 3),
            At(2, 0) * p.x + At(2, 1) * p.y + At(2, 2) * p.z + At(2, 3)};
}

Vector3 Matrix4x4::MultiplyVector(Vector3 v) const {
    return {At(0, 0) * v.x + At(0, 1) * v.y + At(0, 2) * v.z,
            At(1, 0) * v.x + At(1, 1) * v.y + At(1, 2) * v.z,
            At(2, 0) * v.x + At(2, 1) * v.y + At(2, 2) * v.z};
}

Matrix4x4 Matrix4x4::Inverse() const {
    // Gauss-Jordan elimination with partial pivoting on [M | I].
    double a[4][8];
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            a[row][column] = At(row, column);
            a[row][column + 4] = row == column ? 1.0 : 0.0;
        }
    }
    for (int column = 0; column < 4; ++column) {
        // Taking the largest remaining entry in the column keeps rounding errors small and avoids
        // dividing by a zero on the diagonal when another row can serve.
        int pivot = column;
        for (int row = column + 1; row < 4; ++row) {
            if (std::fabs(a[row][column]) > std::fabs(a[pivot][column])) {
                pivot = row;
            }
        }
        if (std::fabs(a[pivot][column]) < 1e-12) {
            Matrix4x4 zero;
            // A default matrix is the identity, so the zeros must be written explicitly.
            std::fill(std::begin(zero.m), std::end(zero.m), 0.0f);
            return zero;
        }
        std::swap(a[pivot], a[column]);
        double scale = a[column][column];
        for (double& value : a[column]) {
            value /= scale;
        }
        for (int row = 0; row < 4; ++row) {
            if (row != column) {
                // Saved first, because the loop clears this entry when k reaches column.
                double factor = a[row][column];
                for (int k = 0; k < 8; ++k) {
                    a[row][k] -= factor * a[column][k];
                }
            }
        }
    }
    Matrix4x4 r;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            r.At(row, column) = static_cast<float>(a[row][column + 4]);
        }
    }
    return r;
}

}  // namespace engine
