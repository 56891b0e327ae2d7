// Which pictures a frame of the show draws, where and how large.
#pragma once

struct ScheduledQuad {
    int slot;  // texture slot
    float x, y, width, height;
    bool blended;  // alpha blending on around the draw
};

// Fills out with the quads for show time t (clock units) on a view of the given size, in drawing
// order, and returns how many there are (0 to 2). screenScale is viewWidth / 1920.
int ScheduleFrame(float t, int viewWidth, int viewHeight, float screenScale, ScheduledQuad out[2]);
