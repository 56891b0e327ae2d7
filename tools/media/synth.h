// Sound building blocks for the track: oscillators, a state-variable filter, noise, reverb, delay.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace media {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

struct Stereo {
    std::vector<float> left, right;

    explicit Stereo(size_t frames = 0) : left(frames, 0.0f), right(frames, 0.0f) {}
    size_t frames() const { return left.size(); }
};

float NoteHz(float midiNote);

// Equal-power pan, -1 left to +1 right.
void PanGains(float pan, float& left, float& right);

// Deterministic white noise, so every rebuild gives the same file.
class Noise {
  public:
    explicit Noise(uint32_t seed) : state_(seed ? seed : 1) {}
    float Next();  // uniform in [-1, 1)

  private:
    uint32_t state_;
};

// Band-limited (PolyBLEP) sawtooth.
class Saw {
  public:
    explicit Saw(double phase = 0) : phase_(phase) {}
    float Next(double hz);

  private:
    double phase_;
};

// Zero-delay-feedback state-variable filter; stays stable under per-sample cutoff changes.
class Svf {
  public:
    struct Out {
        float low, band, high;
    };
    Out Run(float x, float hz, float q);

  private:
    float ic1_ = 0, ic2_ = 0;
};

// Eight parallel damped combs into four allpasses per side, with offset tunings for width.
class Reverb {
  public:
    Reverb(float roomSize, float damping);
    void Process(const Stereo& in, Stereo& out, float wet);

  private:
    struct Comb {
        std::vector<float> buffer;
        size_t index = 0;
        float store = 0;
    };
    struct Allpass {
        std::vector<float> buffer;
        size_t index = 0;
    };
    float RunSide(float x, std::vector<Comb>& combs, std::vector<Allpass>& allpasses);

    float feedback_, damping_;
    std::vector<Comb> combsL_, combsR_;
    std::vector<Allpass> allpassL_, allpassR_;
};

// Echoes alternating between the sides, darker with each repeat.
void PingPongDelay(const Stereo& in, Stereo& out, double seconds, float feedback, float wet);

}  // namespace media
