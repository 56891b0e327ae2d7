// Vectors and 4x4 matrices for the camera and the transforms, in Direct3D's row-vector layout.
#pragma once

struct Vector3 {
    float x, y, z;

    void Set(float newX, float newY, float newZ);
    // Scales to length 1; a zero vector stays as it is.
    void Normalize();
};

// Row r, column c at m[4 * r + c]; points are row vectors, so translation sits in m[12..14] and
// a * b applies a first.
struct Matrix4 {
    float m[16];

    void SetIdentity();
    void Set(float m00, float m01, float m02, float m03, float m10, float m11, float m12, float m13,
             float m20, float m21, float m22, float m23, float m30, float m31, float m32,
             float m33);
    // this = this * translation.
    void Translate(float tx, float ty, float tz);
    // this = this * rotation about x, then y, then z (degrees, column-vector order).
    void Rotate(float ax, float ay, float az);
    // Overwrites this with the view matrix of an eye looking along a direction, turned by roll.
    void LookAt(float ex, float ey, float ez, float dx, float dy, float dz, float rollDegrees);
};

// out = a * b; out may be a or b.
void MultiplyMatrices(Matrix4& out, const Matrix4& a, const Matrix4& b);

// The up reference of Matrix4::LookAt, (0, -1, 0) until changed.
void SetLookAtUp(float x, float y, float z);
