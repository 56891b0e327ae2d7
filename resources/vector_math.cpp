// Every stored value is a float; each formula is carried in double and rounded once when stored,
// so results do not depend on the compiler's choice of intermediate precision.
#include "resources/vector_math.h"

#include <cmath>

namespace {

// Shared by later LookAt calls and replaced through SetLookAtUp. It is stored as given, while the
// parallel test in LookAt compares a dot product with 1, so it expects a vector of unit length.
Vector3 lookAtUp = {0.0f, -1.0f, 0.0f};
constexpr float lookAtEpsilon = 1e-5f;

// The float nearest to pi, taken at double precision.
constexpr double floatPi = static_cast<double>(3.14159265358979323846f);

float Radians(float degrees) {
    return static_cast<float>(static_cast<double>(degrees) * floatPi / 180.0);
}

float Cos(float radians) {
    return static_cast<float>(std::cos(static_cast<double>(radians)));
}
float Sin(float radians) {
    return static_cast<float>(std::sin(static_cast<double>(radians)));
}

}  // namespace

void Vector3::Set(float newX, float newY, float newZ) {
    x = newX;
    y = newY;
    z = newZ;
}

void Vector3::Normalize() {
    const double dx = x, dy = y, dz = z;
    // Rounded to float before the root is taken, so components tiny enough to underflow here count
    // as a zero vector. For (3, 0, 4) this is 25, the length 5 and the factor 0.2.
    const float squared = static_cast<float>(dx * dx + dy * dy + dz * dz);
    const float length = static_cast<float>(std::sqrt(static_cast<double>(squared)));
    // Written as a negated comparison so that a NaN length also returns here, leaving the vector
    // untouched.
    if (!(length > 0.0f)) return;
    const float k = static_cast<float>(1.0 / static_cast<double>(length));
    x = static_cast<float>(dx * k);
    y = static_cast<float>(dy * k);
    z = static_cast<float>(dz * k);
}

void Matrix4::SetIdentity() {
    // Indices 0, 5, 10 and 15 are the diagonal.
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void Matrix4::Set(float m00, float m01, float m02, float m03, float m10, float m11, float m12,
                  float m13, float m20, float m21, float m22, float m23, float m30, float m31,
                  float m32, float m33) {
    const float values[16] = {m00, m01, m02, m03, m10, m11, m12, m13,
                              m20, m21, m22, m23, m30, m31, m32, m33};
    for (int i = 0; i < 16; ++i) m[i] = values[i];
}

void MultiplyMatrices(Matrix4& out, const Matrix4& a, const Matrix4& b) {
    // The result is built in a local because out may be a or b: Translate and Rotate pass *this as
    // both, and writing in place would spoil elements still to be read.
    Matrix4 product;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) {
                sum += static_cast<double>(a.m[4 * r + k]) * b.m[4 * k + c];
            }
            product.m[4 * r + c] = static_cast<float>(sum);
        }
    }
    out = product;
}

void Matrix4::Translate(float tx, float ty, float tz) {
    Matrix4 t;
    t.SetIdentity();
    t.m[12] = tx;
    t.m[13] = ty;
    t.m[14] = tz;
    // The translation is the right-hand factor, so it takes effect after whatever the matrix
    // already does to a point.
    MultiplyMatrices(*this, *this, t);
}

void Matrix4::Rotate(float ax, float ay, float az) {
    const double ca = Cos(Radians(ax)), sa = Sin(Radians(ax));
    const double cb = Cos(Radians(ay)), sb = Sin(Radians(ay));
    const double cc = Cos(Radians(az)), sc = Sin(Radians(az));
    Matrix4 r;
    // With az = 90 and the other angles 0, the first row is about (0, -1, 0) and the second about
    // (1, 0, 0), so a row vector (x, y, z) becomes (y, -x, z).
    r.Set(static_cast<float>(cb * cc), static_cast<float>(-cb * sc), static_cast<float>(sb), 0.0f,
          static_cast<float>(ca * sc + cc * (sa * sb)),
          static_cast<float>(ca * cc - sc * (sa * sb)), static_cast<float>(-sa * cb), 0.0f,
          static_cast<float>(sa * sc - cc * (ca * sb)),
          static_cast<float>(sa * cc + sc * (ca * sb)), static_cast<float>(ca * cb), 0.0f, 0.0f,
          0.0f, 0.0f, 1.0f);
    MultiplyMatrices(*this, *this, r);
}

void Matrix4::LookAt(float ex, float ey, float ez, float dx, float dy, float dz,
                     float rollDegrees) {
    Matrix4 eyeShift;
    eyeShift.SetIdentity();
    // Moving the eye to the origin has to come first, since the axes below only turn space about
    // the origin.
    eyeShift.Translate(-ex, -ey, -ez);

    Vector3 d = {dx, dy, dz};
    d.Normalize();

    Vector3 u = lookAtUp;
    const float p =
        static_cast<float>(static_cast<double>(u.y) * d.y + static_cast<double>(u.x) * d.x +
                           static_cast<double>(u.z) * d.z);
    // For the default up and a direction of (0, -5, 0), d becomes (0, -1, 0) and p is 1.
    // Subtracting p * d would then leave nothing to normalize.
    if (std::fabs(p) > 1.0 - static_cast<double>(lookAtEpsilon)) {
        // Direction and up are parallel: any perpendicular will do, so take the x axis.
        u.Set(p > 0.0f ? 1.0f : -1.0f, 0.0f, 0.0f);
    } else {
        // Removes the part of up that lies along d. With up (0, -1, 0) and d (0.6, -0.8, 0), p is
        // 0.8 and u becomes (-0.48, -0.36, 0), which normalizes to (-0.8, -0.6, 0), at right
        // angles to d.
        u.x = u.x - static_cast<float>(static_cast<double>(p) * d.x);
        u.y = u.y - static_cast<float>(static_cast<double>(p) * d.y);
        u.z = u.z - static_cast<float>(static_cast<double>(p) * d.z);
    }
    u.Normalize();

    Vector3 right = {
        static_cast<float>(static_cast<double>(d.y) * u.z - static_cast<double>(d.z) * u.y),
        static_cast<float>(static_cast<double>(d.z) * u.x - static_cast<double>(d.x) * u.z),
        static_cast<float>(static_cast<double>(d.x) * u.y - static_cast<double>(d.y) * u.x)};
    right.Normalize();

    Matrix4 axes;
    // The axes go into columns, so a row vector times this matrix yields its dot products with u,
    // right and d; the last one is the depth ahead of the eye.
    axes.Set(u.x, right.x, d.x, 0.0f, u.y, right.y, d.y, 0.0f, u.z, right.z, d.z, 0.0f, 0.0f, 0.0f,
             0.0f, 1.0f);
    MultiplyMatrices(*this, eyeShift, axes);
    // A quarter turn makes the cross product the camera's x axis and -up its y axis.
    Rotate(0.0f, 0.0f, static_cast<float>(static_cast<double>(rollDegrees) + 90.0));
}

void SetLookAtUp(float x, float y, float z) {
    lookAtUp.Set(x, y, z);
}
