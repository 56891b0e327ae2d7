/*
 * Generates and processes audio one sample at a time at the fixed rate kRate. Saw and Svf objects
 * carry their phase or filter memory from call to call, so a voice needs its own and runs them
 * once per output frame. The two effects take whole buffers instead and add only their wet signal
 * to `out`, which must have at least as many frames as `in`.
 */
#include "synth.h"

#include <algorithm>
#include <cmath>

namespace media {

float NoteHz(float midiNote) {
    return 440.0f * std::pow(2.0f, (midiNote - 69.0f) / 12.0f);
}

void PanGains(float pan, float& left, float& right) {
    // The root-two factor puts the centre at unity: pan 0 gives 45 degrees and a gain of 1 on both
    // sides, while hard left gives 1.41 and 0.
    double angle = (std::clamp(pan, -1.0f, 1.0f) + 1.0) * kPi / 4.0;
    left = static_cast<float>(std::cos(angle) * std::sqrt(2.0));
    right = static_cast<float>(std::sin(angle) * std::sqrt(2.0));
}

float Noise::Next() {
    // These shifts can never leave zero, which is why the constructor replaces a zero seed.
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<float>(state_ / 2147483648.0 - 1.0);
}

float Saw::Next(double hz) {
    double dt = hz / kRate;
    double t = phase_;
    double value = 2.0 * t - 1.0;
    // Smooths the jump within one sample on either side of the wrap; at t = 0 the raw -1 becomes
    // 0, the middle of the step.
    if (t < dt) {
        t /= dt;
        value -= t + t - t * t - 1.0;
    } else if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        value -= t * t + t + t + 1.0;
    }
    phase_ += dt;
    phase_ -= std::floor(phase_);
    return static_cast<float>(value);
}

Svf::Out Svf::Run(float x, float hz, float q) {
    // Keeps the cutoff below half the sample rate, where the tangent on the next line would blow
    // up.
    float fc = std::clamp(hz, 10.0f, 0.45f * kRate);
    float g = static_cast<float>(std::tan(kPi * fc / kRate));
    float k = 1.0f / q;
    float a1 = 1.0f / (1.0f + g * (g + k));
    float a2 = g * a1;
    float a3 = g * a2;
    float v3 = x - ic2_;
    float v1 = a1 * ic1_ + a2 * v3;
    float v2 = ic2_ + a2 * ic1_ + a3 * v3;
    ic1_ = 2 * v1 - ic1_;
    ic2_ = 2 * v2 - ic2_;
    return {v2, v1, x - k * v1 - v2};
}

Reverb::Reverb(float roomSize, float damping) : feedback_(roomSize), damping_(damping) {
    const size_t combTuning[] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    const size_t allpassTuning[] = {556, 441, 341, 225};
    const size_t spread = 23;
    for (size_t n : combTuning) {
        combsL_.push_back({std::vector<float>(n, 0.0f)});
        combsR_.push_back({std::vector<float>(n + spread, 0.0f)});
    }
    for (size_t n : allpassTuning) {
        allpassL_.push_back({std::vector<float>(n, 0.0f)});
        allpassR_.push_back({std::vector<float>(n + spread, 0.0f)});
    }
}

float Reverb::RunSide(float x, std::vector<Comb>& combs, std::vector<Allpass>& allpasses) {
    float sum = 0;
    for (Comb& c : combs) {
        float y = c.buffer[c.index];
        // The low-pass sits inside the feedback loop, so highs die away sooner than lows.
        c.store = y * (1 - damping_) + c.store * damping_;
        c.buffer[c.index] = x + c.store * feedback_;
        c.index = (c.index + 1) % c.buffer.size();
        sum += y;
    }
    for (Allpass& a : allpasses) {
        float held = a.buffer[a.index];
        a.buffer[a.index] = sum + held * 0.5f;
        a.index = (a.index + 1) % a.buffer.size();
        sum = held - sum;
    }
    return sum;
}

void Reverb::Process(const Stereo& in, Stereo& out, float wet) {
    const float inputGain = 0.015f;
    for (size_t i = 0; i < in.frames(); ++i) {
        float x = (in.left[i] + in.right[i]) * inputGain;
        float l = RunSide(x, combsL_, allpassL_);
        float r = RunSide(x, combsR_, allpassR_);
        out.left[i] += l * wet;
        out.right[i] += r * wet;
    }
}

void PingPongDelay(const Stereo& in, Stereo& out, double seconds, float feedback, float wet) {
    size_t delay = static_cast<size_t>(std::lround(seconds * kRate));
    std::vector<float> lineL(delay, 0.0f), lineR(delay, 0.0f);
    float dampL = 0, dampR = 0;
    for (size_t i = 0; i < in.frames(); ++i) {
        // The slot still holds what was written `delay` frames ago, so it is read before being
        // overwritten. `delay` must be at least one frame.
        size_t k = i % delay;
        float echoL = lineL[k], echoR = lineR[k];
        out.left[i] += echoL * wet;
        out.right[i] += echoR * wet;
        // Each side feeds the other; a one-pole low-pass darkens the repeats.
        dampL += 0.35f * (echoR - dampL);
        dampR += 0.35f * (echoL - dampR);
        // Input enters the left line only, so echoes fall left, right, left at one, two and three
        // delays.
        lineL[k] = (in.left[i] + in.right[i]) * 0.5f + dampL * feedback;
        lineR[k] = dampR * feedback;
    }
}

}  // namespace media
