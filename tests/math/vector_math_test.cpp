/*
 * Checks vector normalisation and the 4x4 matrix operations against expected values worked out in
 * double precision or written by hand. Elements are stored row by row, and a translation sits in
 * the last row, m[12] to m[14], so a point is a row vector and each added step multiplies on the
 * right. ExpectNear compares a result with a table of rows, where a tolerance of 0 demands
 * equality. The view matrix tests also depend on an up reference that lives outside the matrices,
 * so their fixture sets it around each test.
 */
#include "resources/vector_math.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Rows = double[4][4];

void ExpectNear(const Matrix4& actual, const Rows& expected, double tolerance) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(actual.m[4 * r + c], expected[r][c], tolerance)
                << "row " << r << " column " << c;
        }
    }
}

Matrix4 Identity() {
    Matrix4 m;
    m.SetIdentity();
    return m;
}

// Nearly all entries differ and signs are mixed, so a swapped row, column or index shows up in a
// comparison.
Matrix4 Sample() {
    Matrix4 m;
    m.Set(1.5f, -2.0f, 0.25f, 3.0f, 7.0f, 0.1f, -0.3f, 2.0f, 4.0f, 5.0f, 6.0f, -1.0f, 100.0f,
          -200.0f, 0.001f, 1.0f);
    return m;
}

// Restores the default up reference whatever a test did with it.
class LookAtTest : public ::testing::Test {
  protected:
    // The up reference is set through a free function and outlasts any one matrix. Setting it here
    // as well as in TearDown keeps a test independent of code that ran before it outside this
    // fixture.
    void SetUp() override { SetLookAtUp(0.0f, -1.0f, 0.0f); }
    void TearDown() override { SetLookAtUp(0.0f, -1.0f, 0.0f); }
};

TEST(Vector3Test, NormalizeScalesToUnitLengthAndKeepsZero) {
    struct Case {
        float x, y, z;
        float ex, ey, ez;
    } cases[] = {
        {3, 0, 4, 0.6f, 0, 0.8f},         {0, 0, 0, 0, 0, 0}, {0, -7, 0, 0, -1, 0},
        {1e-23f, 0, 0, 1e-23f, 0, 0},      // squares to zero in float: left unchanged
        {1e-20f, 0, 0, 1.0000026f, 0, 0},  // squares to a denormal: length taken from it
    };
    // EXPECT_FLOAT_EQ allows 4 float steps, about 5e-7 near 1, so the expected 1.0000026 is told
    // apart from an exact 1. Its error comes from the few bits left in the denormal 1e-40.
    for (const Case& c : cases) {
        Vector3 v;
        v.Set(c.x, c.y, c.z);
        v.Normalize();
        EXPECT_FLOAT_EQ(v.x, c.ex) << c.x << "," << c.y << "," << c.z;
        EXPECT_FLOAT_EQ(v.y, c.ey) << c.x << "," << c.y << "," << c.z;
        EXPECT_FLOAT_EQ(v.z, c.ez) << c.x << "," << c.y << "," << c.z;
    }
}

TEST(Matrix4Test, IdentityOnEitherSideGivesTheOtherOperandExactly) {
    const Matrix4 identity = Identity(), sample = Sample();
    Matrix4 left, right;
    MultiplyMatrices(left, identity, sample);
    MultiplyMatrices(right, sample, identity);
    // Multiplying by 1 and adding zeros loses no bits, so plain equality is right here.
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(left.m[i], sample.m[i]) << i;
        EXPECT_EQ(right.m[i], sample.m[i]) << i;
    }
}

TEST(Matrix4Test, MultiplyIsRowByColumnAndMayWriteOverAnOperand) {
    Matrix4 a = Sample(), b;
    b.Set(0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 2, 0, 5, 6, 7, 1);
    Matrix4 expected;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            double sum = 0;
            // Summed in double and rounded to float once. For row 0, column 0 this gives -2 * -1 +
            // 3 * 5 = 17.
            for (int k = 0; k < 4; ++k) sum += double(a.m[4 * r + k]) * b.m[4 * k + c];
            expected.m[4 * r + c] = float(sum);
        }
    }
    Matrix4 intoA = a, intoB = b;
    // The destination is the left operand here and the right one in the next call, so the product
    // must not read elements it has already replaced. Written in place, the 17 would take the
    // place of 1.5 and the next element would be 17 + 18 = 35 instead of 1.5 + 18 = 19.5.
    MultiplyMatrices(intoA, intoA, b);
    MultiplyMatrices(intoB, a, intoB);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(intoA.m[i], expected.m[i]) << i;
        EXPECT_EQ(intoB.m[i], expected.m[i]) << i;
    }
}

TEST(Matrix4Test, TranslateAppliesAfterTheExistingTransform) {
    Matrix4 m = Identity();
    m.Translate(1, 2, 3);
    const Rows moved = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}};
    ExpectNear(m, moved, 0);

    // A scale first, then the translation: the offset itself is not scaled.
    m.Set(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1);
    // Multiplying on the other side would scale the offset to (2, 4, 6).
    m.Translate(1, 2, 3);
    const Rows scaledThenMoved = {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {1, 2, 3, 1}};
    ExpectNear(m, scaledThenMoved, 0);
}

TEST(Matrix4Test, RotateIsXThenYThenZForColumnVectors) {
    const double pi = 3.14159265358979323846;
    // The single-axis cases pin the sign of each rotation; the mixed ones also pin the order,
    // since rotations about different axes do not commute.
    const float angles[][3] = {{0, 0, 90}, {90, 0, 0}, {0, 90, 0}, {30, -45, 60}, {200, 10, -75}};
    for (const auto& a : angles) {
        const double x = a[0] * pi / 180, y = a[1] * pi / 180, z = a[2] * pi / 180;
        const Rows rx = {
            {1, 0, 0, 0}, {0, cos(x), -sin(x), 0}, {0, sin(x), cos(x), 0}, {0, 0, 0, 1}};
        const Rows ry = {
            {cos(y), 0, sin(y), 0}, {0, 1, 0, 0}, {-sin(y), 0, cos(y), 0}, {0, 0, 0, 1}};
        const Rows rz = {
            {cos(z), -sin(z), 0, 0}, {sin(z), cos(z), 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
        // Both tables must start at zero because the loops below add into them. The result is rx *
        // ry * rz.
        Rows xy = {}, xyz = {};
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                for (int k = 0; k < 4; ++k) xy[r][c] += rx[r][k] * ry[k][c];
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                for (int k = 0; k < 4; ++k) xyz[r][c] += xy[r][k] * rz[k][c];
        Matrix4 m = Identity();
        m.Rotate(a[0], a[1], a[2]);
        SCOPED_TRACE(::testing::Message() << a[0] << "," << a[1] << "," << a[2]);
        ExpectNear(m, xyz, 1e-6);
    }
}

TEST(Matrix4Test, RotateConvertsDegreesThroughFloatPi) {
    // float(pi/2) lies just above pi/2, so the cosine of a quarter turn is not zero.
    Matrix4 m = Identity();
    m.Rotate(0, 0, 90);
    EXPECT_EQ(m.m[0], -4.371139e-8f);
    EXPECT_EQ(m.m[5], -4.371139e-8f);
    EXPECT_EQ(m.m[1], -1.0f);
    EXPECT_EQ(m.m[4], 1.0f);

    // Rotating a translated matrix turns its offset too.
    m.SetIdentity();
    m.Translate(1, 0, 0);
    // The offset row (1, 0, 0) times the z rotation gives (cos, -sin) = (0, -1). Taken as a row
    // vector, the point turns the opposite way from a column vector.
    m.Rotate(0, 0, 90);
    EXPECT_NEAR(m.m[12], 0, 1e-6);
    EXPECT_NEAR(m.m[13], -1, 1e-6);
}

// The usual left-handed view matrix for an eye, a target and up (0, 1, 0).
void ReferenceLookAtLH(const double eye[3], const double dir[3], Rows& out) {
    auto normalize = [](double v[3]) {
        const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        for (int i = 0; i < 3; ++i) v[i] /= l;
    };
    auto cross = [](const double a[3], const double b[3], double o[3]) {
        o[0] = a[1] * b[2] - a[2] * b[1];
        o[1] = a[2] * b[0] - a[0] * b[2];
        o[2] = a[0] * b[1] - a[1] * b[0];
    };
    // The default reference in the fixture is (0, -1, 0), yet it must give the same view as this
    // up vector: LookAt takes its up with the opposite sign.
    const double up[3] = {0, 1, 0};
    double f[3] = {dir[0], dir[1], dir[2]}, r[3], u[3];
    normalize(f);
    // The direction must not be zero or parallel to up, or this cross product is zero and
    // normalising it divides by zero. It need not have unit length.
    cross(up, f, r);
    normalize(r);
    // f and r are perpendicular unit vectors, so u already has length 1.
    cross(f, r, u);
    const double* axes[3] = {r, u, f};
    for (int c = 0; c < 3; ++c) {
        for (int row = 0; row < 3; ++row) out[row][c] = axes[c][row];
        // The axes form the columns, and the last row moves the eye to the origin. An eye at (0,
        // 0, -150) looking along +z gets the last row (0, 0, 150, 1).
        out[3][c] = -(axes[c][0] * eye[0] + axes[c][1] * eye[1] + axes[c][2] * eye[2]);
        out[c][3] = 0;
    }
    out[3][3] = 1;
}

TEST_F(LookAtTest, MatchesTheLeftHandedViewMatrix) {
    const double eyes[][3] = {
        {0, 0, -150}, {88.15, -87.85, -121.3}, {10, 20, 30}, {-150, 0, 0.5}, {5, 100, 20}};
    for (const auto& e : eyes) {
        // LookAt takes a direction, not a target point; the negated eye position aims at the
        // origin.
        const double dir[3] = {-e[0], -e[1], -e[2]};
        Rows expected;
        ReferenceLookAtLH(e, dir, expected);
        Matrix4 m;
        m.Set(9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9);  // overwritten, never read
        m.LookAt(float(e[0]), float(e[1]), float(e[2]), float(dir[0]), float(dir[1]), float(dir[2]),
                 0);
        SCOPED_TRACE(::testing::Message() << e[0] << "," << e[1] << "," << e[2]);
        // Offsets here reach about 150, where neighbouring floats are roughly 1.5e-5 apart, so the
        // tolerance is looser than for pure rotations.
        ExpectNear(m, expected, 1e-4);
    }
}

TEST_F(LookAtTest, StraightAheadFromBehindIsATranslation) {
    Matrix4 m;
    m.LookAt(0, 0, -150, 0, 0, 150, 0);
    const Rows expected = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 150, 1}};
    ExpectNear(m, expected, 1e-5);
}

TEST_F(LookAtTest, RollTurnsTheImageAboutTheViewingAxis) {
    Matrix4 rolled;
    // The eye lies on the roll axis, so the 90 degree roll leaves the offset at 150. The direction
    // has length 1 instead of 150, which must make no difference.
    rolled.LookAt(0, 0, -150, 0, 0, 1, 90);
    // Camera x is now the world's y, camera y the world's -x.
    const Rows expected = {{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 150, 1}};
    ExpectNear(rolled, expected, 1e-5);
}

TEST_F(LookAtTest, DirectionAlongUpPicksTheXAxisBySign) {
    // Down along the default up (0, -1, 0): p = 1, so U = (1, 0, 0).
    Matrix4 down;
    down.LookAt(0, 0, 0, 0, -5, 0, 0);
    // The camera's y column is -U, here (-1, 0, 0), and its x column is the world's z. With the
    // eye at the origin the last row has no offset.
    const Rows expectedDown = {{0, -1, 0, 0}, {0, 0, -1, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}};
    ExpectNear(down, expectedDown, 1e-6);

    // Up: p = -1, so U = (-1, 0, 0).
    Matrix4 up;
    up.LookAt(0, 0, 0, 0, 5, 0, 0);
    const Rows expectedUp = {{0, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}};
    ExpectNear(up, expectedUp, 1e-6);
}

TEST_F(LookAtTest, ZeroDirectionCompletesWithAFiniteDegenerateMatrix) {
    Matrix4 m;
    m.LookAt(1, 2, 3, 0, 0, 0, 0);
    for (int i = 0; i < 16; ++i) EXPECT_TRUE(std::isfinite(m.m[i])) << i;
    // The viewing axis stays zero.
    EXPECT_EQ(m.m[2], 0.0f);
    EXPECT_EQ(m.m[6], 0.0f);
    EXPECT_EQ(m.m[10], 0.0f);
}

TEST_F(LookAtTest, UpReferenceIsTheOneLastSet) {
    // With up (0, 1, 0) the image is upside down compared with the default.
    SetLookAtUp(0, 1, 0);
    Matrix4 m;
    m.LookAt(0, 0, -150, 0, 0, 150, 0);
    const Rows expected = {{-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}, {0, 0, 150, 1}};
    ExpectNear(m, expected, 1e-5);
}

}  // namespace
