/*
 * Checks which quads ScheduleFrame gives for a time, a view size and a scale. Each table row holds
 * those inputs and the quads expected back, in order; ExpectSchedule makes the call and compares
 * the two. One table walks through the times on a fixed view, the other varies view and scale, and
 * a separate test looks closely at a single frame.
 */
#include "app/schedule.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Quad {
    int slot;
    double x, y, width, height;
    bool blended;
};

constexpr float third = 0.6666667f;  // 1280 / 1920 as the timeline stores it

struct Case {
    float t;
    int width, height;
    float scale;
    std::vector<Quad> expected;
};

void ExpectSchedule(const Case& c) {
    ScheduledQuad quads[2];
    const int count = ScheduleFrame(c.t, c.width, c.height, c.scale, quads);
    SCOPED_TRACE(::testing::Message() << "t=" << c.t << " view " << c.width << "x" << c.height);
    // Ends this case before the loop can index past the expected quads; the caller still goes on
    // to the next case.
    ASSERT_EQ(count, static_cast<int>(c.expected.size()));
    for (int i = 0; i < count; ++i) {
        const Quad& e = c.expected[static_cast<std::size_t>(i)];
        EXPECT_EQ(quads[i].slot, e.slot) << i;
        EXPECT_NEAR(quads[i].x, e.x, 1e-3) << i;
        EXPECT_NEAR(quads[i].y, e.y, 1e-3) << i;
        EXPECT_NEAR(quads[i].width, e.width, 1e-3) << i;
        EXPECT_NEAR(quads[i].height, e.height, 1e-3) << i;
        EXPECT_EQ(quads[i].blended, e.blended) << i;
    }
}

// Pulse with factor f, banner, block and the finale pair on a 1920 x 1080 view.
Quad Pulse(double f) {
    // Grows from the centre, so the corner moves back by half the size: f = 0.5 gives 450 x 125 at
    // (735, 477.5).
    return {1, 960 - 450 * f, 540 - 125 * f, 900 * f, 250 * f, true};
}
const Quad banner = {2, 60, 390, 1800, 300, true};
const Quad block = {3, 460, 40, 1000, 1000, true};
const Quad backdrop = {1024, 0, 0, 1920, 1080, false};
const Quad logo = {4, 710, 290, 500, 500, true};

TEST(ScheduleTest, SectionsAndPhaseBoundariesOnAFullHdView) {
    // Pulse(0) is a quad of no size that still counts, unlike 0, 84 and 224, where none is
    // expected. 266 lies 42 past 224, and 42 / 28 = 1.5 leaves the factor 0.5.
    const Case cases[] = {
        // Opening.
        {0, 1920, 1080, 1, {}},
        {14, 1920, 1080, 1, {Pulse(0.5)}},
        {28, 1920, 1080, 1, {Pulse(0)}},
        {56, 1920, 1080, 1, {Pulse(0)}},
        {84, 1920, 1080, 1, {}},
        {100, 1920, 1080, 1, {banner}},
        {224, 1920, 1080, 1, {}},
        {266, 1920, 1080, 1, {Pulse(0.5)}},
        {1343.5f, 1920, 1080, 1, {banner}},
        // The finale's pair also marks the two section changes.
        {1344, 1920, 1080, 1, {backdrop, logo}},
        // Break.
        {1350, 1920, 1080, 1, {block}},
        {1372, 1920, 1080, 1, {}},
        {1386, 1920, 1080, 1, {Pulse(0.5)}},
        {1400, 1920, 1080, 1, {Pulse(0)}},
        {1428, 1920, 1080, 1, {}},
        {1500, 1920, 1080, 1, {banner}},
        {1568, 1920, 1080, 1, {}},
        {1792, 1920, 1080, 1, {backdrop, logo}},
        // Reprise.
        {1806, 1920, 1080, 1, {Pulse(0.5)}},
        {1820, 1920, 1080, 1, {Pulse(0)}},
        {1876, 1920, 1080, 1, {}},
        {2000, 1920, 1080, 1, {banner}},
        // Finale.
        {2016, 1920, 1080, 1, {backdrop, logo}},
        {2239.5f, 1920, 1080, 1, {backdrop, logo}},
    };
    for (const Case& c : cases) ExpectSchedule(c);
}

// At 83.99 the width is about 900 * 0.99964 = 899.68; at 84 the table above expects no quad.
TEST(ScheduleTest, PulsePeaksJustBelowFullSize) {
    ScheduledQuad quads[2];
    ASSERT_EQ(ScheduleFrame(83.99f, 1920, 1080, 1.0f, quads), 1);
    EXPECT_EQ(quads[0].slot, 1);
    EXPECT_GT(quads[0].width, 899.0f);
    EXPECT_LT(quads[0].width, 900.0f);
    EXPECT_GT(quads[0].height, 249.0f);
    EXPECT_LT(quads[0].height, 250.0f);
    // The factor comes from the float quotient of the phase: 83.99 / 28 = 2.9996428...
    EXPECT_FLOAT_EQ(quads[0].width, 900.0f * (static_cast<float>(83.99f / 28.0) - 2.0f));
}

TEST(ScheduleTest, SizesFollowTheScaleAndTheCentreFollowsTheView) {
    // At 14 the width is 900 * 0.5 * 2/3 = 300, so x = 640 - 150 = 490. The backdrop keeps the
    // view's size whatever the scale. In the last row half of 1281 counts as 640, so x = 640 - 900
    // = -260.
    const Case cases[] = {
        {14, 1280, 720, third, {{1, 490, 318.3333, 300, 83.3333, true}}},
        {100, 1280, 720, third, {{2, 40, 260, 1200, 200, true}}},
        {1350, 1280, 720, third, {{3, 306.6667, 26.6667, 666.6667, 666.6667, true}}},
        {2100,
         1280,
         720,
         third,
         {{1024, 0, 0, 1280, 720, false}, {4, 473.3333, 193.3333, 333.3333, 333.3333, true}}},
        // Halves of the view are whole pixels.
        {100, 1281, 721, 1, {{2, -260, 210, 1800, 300, true}}},
    };
    for (const Case& c : cases) ExpectSchedule(c);
}

}  // namespace
