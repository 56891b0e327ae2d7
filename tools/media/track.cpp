/*
 * Renders a complete stereo piece from code. Each voice function synthesises one sound frame by
 * frame and hands it to a Writer, which adds it to a dry bus and to the reverb and delay sends.
 * ComposeTrack walks the beats, picks the section and chord for each and calls the voices, then
 * ducks the music bus under the kicks, mixes in the effects and masters the result. One Noise
 * generator is shared by the whole piece, so adding, removing or reordering a noisy voice changes
 * the noise in whatever is rendered after it.
 */
#include "track.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace media {

namespace {

const size_t kFrames = static_cast<size_t>(std::lround(kTrackSeconds * kRate));
const double kStep = kBeat / 4;  // a sixteenth

// Serves for positions and durations alike: 0.5 seconds is 22050 frames. Negative times land on
// frame 0, since the result is unsigned.
size_t FrameAt(double seconds) {
    return static_cast<size_t>(std::max(0l, std::lround(seconds * kRate)));
}

enum class Section { Opening, Break, Reprise, Finale };

// `k` counts beats from the start of the track, and a section begins on its own constant: k ==
// kBreakBeat is already Break.
Section SectionOf(int k) {
    if (k < kBreakBeat) return Section::Opening;
    if (k < kRepriseBeat) return Section::Break;
    if (k < kFinaleBeat) return Section::Reprise;
    return Section::Finale;
}

// Voices run from low to high, and the arpeggio patterns index into them, so all four entries must
// be filled.
struct Chord {
    int bass;                   // root, MIDI
    std::array<int, 4> voices;  // pad voicing, MIDI
};

const Chord kAm = {45, {57, 60, 64, 69}};
const Chord kF = {41, {53, 57, 60, 65}};
const Chord kC = {48, {55, 60, 64, 67}};
const Chord kG = {43, {55, 59, 62, 67}};
const Chord kDm = {38, {57, 62, 65, 69}};
const Chord kE = {40, {56, 59, 64, 68}};

// Four beats make a bar. The break counts bars from its own start, while the default loop counts
// from bar 0 to stay in step with kMelody: there, beat 22 is bar 5, and 5 % 4 picks F. The finale
// spends two beats on F and two on G, then stays on Am. The references point to constants, so
// callers may hold on to them.
const Chord& ChordAt(int k) {
    int bar = k / 4;
    switch (SectionOf(k)) {
        case Section::Break: {
            static const Chord* const turn[] = {&kF, &kDm, &kG, &kE};
            return *turn[(bar - kBreakBeat / 4) % 4];
        }
        case Section::Finale:
            if (bar == kFinaleBeat / 4) return k % 4 < 2 ? kF : kG;
            return kAm;
        default: {
            static const Chord* const loop[] = {&kAm, &kF, &kC, &kG};
            return *loop[bar % 4];
        }
    }
}

// Where each sound goes: a bus, plus how much of it feeds the reverb and the echo.
struct Buses {
    // Only `music` is ducked later. The sends are filled before that, so reverb and echo tails do
    // not pump with the kick.
    Stereo drums{kFrames}, music{kFrames}, reverbSend{kFrames}, delaySend{kFrames};
};

struct Route {
    Stereo* bus;
    float reverb;
    float delay;
};

// Voices take it by value, but it refers to the buses, so they must outlive it. Put accumulates,
// which lets sounds overlap freely.
class Writer {
  public:
    Writer(Buses& b, Route r) : buses_(b), route_(r) {}
    void Put(size_t i, float l, float r) {
        // Tails may run past the end of the track; dropping those frames here spares the voices a
        // length check.
        if (i >= kFrames) return;
        route_.bus->left[i] += l;
        route_.bus->right[i] += r;
        buses_.reverbSend.left[i] += l * route_.reverb;
        buses_.reverbSend.right[i] += r * route_.reverb;
        buses_.delaySend.left[i] += l * route_.delay;
        buses_.delaySend.right[i] += r * route_.delay;
    }

  private:
    Buses& buses_;
    Route route_;
};

float Attack(double t, double seconds) {
    // Starts from exactly 0, so a sound does not click in at full level.
    return t < seconds ? static_cast<float>(t / seconds) : 1.0f;
}

// Sustain until `hold`, then an exponential-looking release over `release`.
float Release(double t, double hold, double release) {
    if (t <= hold) return 1.0f;
    double x = (t - hold) / release;
    // Squared, so halfway through the release the level is 0.25, and it lands on 0 at the end.
    return x >= 1 ? 0.0f : static_cast<float>((1 - x) * (1 - x));
}

// ---- drums ----

void Kick(Writer w, double at, float gain, Noise& noise) {
    size_t start = FrameAt(at);
    double phase = 0;
    for (size_t n = 0; n < FrameAt(0.5); ++n) {
        double t = static_cast<double>(n) / kRate;
        // The pitch falls from 212 Hz towards 47 Hz. Because the frequency moves, the phase is
        // summed frame by frame instead of being computed from t.
        double hz = 47 + 125 * std::exp(-t / 0.028) + 40 * std::exp(-t / 0.004);
        phase += 2 * kPi * hz / kRate;
        double body =
            std::sin(phase) * Attack(t, 0.0015) * std::exp(-t / 0.22) * Release(t, 0.38, 0.1);
        double click = noise.Next() * std::exp(-t / 0.0025) * 0.3;
        // Dividing by tanh(1.6) maps an input of 1 back to 1, so the drive can be changed without
        // moving the nominal level.
        float x = static_cast<float>(std::tanh(1.6 * (body + click)) / std::tanh(1.6)) * gain;
        w.Put(start + n, x, x);
    }
}

void Clap(Writer w, double at, float gain, Noise& noise) {
    size_t start = FrameAt(at);
    Svf fl, fr;
    for (size_t n = 0; n < FrameAt(0.4); ++n) {
        double t = static_cast<double>(n) / kRate;
        // The envelope is the loudest of three 4 ms bursts and a longer tail; a maximum, unlike a
        // sum, never exceeds 1. The tail starts at 0.75 with the last burst and overtakes it about
        // 1.2 ms later.
        double env = 0;
        for (double burst : {0.0, 0.011, 0.022})
            if (t >= burst) env = std::max(env, std::exp(-(t - burst) / 0.004));
        if (t >= 0.022) env = std::max(env, 0.75 * std::exp(-(t - 0.022) / 0.1));
        float body = static_cast<float>(std::sin(2 * kPi * 185 * t) * std::exp(-t / 0.035) * 0.35);
        // Separate noise draws and slightly different centre frequencies keep the two sides from
        // matching, which makes the clap wide.
        float l = fl.Run(noise.Next(), 1250, 0.9f).band * 2.2f;
        float r = fr.Run(noise.Next(), 1350, 0.9f).band * 2.2f;
        float e = static_cast<float>(env) * gain;
        w.Put(start + n, (l + body) * e, (r + body) * e);
    }
}

void Snare(Writer w, double at, float gain, Noise& noise) {
    size_t start = FrameAt(at);
    Svf f;
    for (size_t n = 0; n < FrameAt(0.25); ++n) {
        double t = static_cast<double>(n) / kRate;
        float body = static_cast<float>(std::sin(2 * kPi * (200 + 40 * std::exp(-t / 0.01)) * t) *
                                        std::exp(-t / 0.03) * 0.6);
        // The noise decays over 60 ms against 30 ms for the tone, so the rattle outlasts the body.
        float rattle =
            f.Run(noise.Next(), 2400, 0.6f).band * static_cast<float>(std::exp(-t / 0.06)) * 1.6f;
        float x = (body + rattle) * gain * Attack(t, 0.001);
        w.Put(start + n, x, x * 0.9f);
    }
}

void Hat(Writer w, double at, float gain, double decay, float pan, Noise& noise) {
    size_t start = FrameAt(at);
    Svf hp, peak;
    float gl, gr;
    PanGains(pan, gl, gr);
    // Six decay times bring the level down to exp(-6), about 0.0025, so stopping there leaves
    // almost no step.
    for (size_t n = 0; n < FrameAt(decay * 6); ++n) {
        double t = static_cast<double>(n) / kRate;
        float x = hp.Run(noise.Next(), 7000, 0.7f).high;
        // Both terms read the high-passed sample; the second adds a resonance around 10.5 kHz on
        // top of it.
        x = x * 0.6f + peak.Run(x, 10500, 1.5f).band;
        x *= static_cast<float>(std::exp(-t / decay)) * Attack(t, 0.0008) * gain;
        w.Put(start + n, x * gl, x * gr);
    }
}

void Crash(Writer w, double at, float gain, Noise& noise) {
    size_t start = FrameAt(at);
    Svf fl, fr;
    // These frequencies are not multiples of a common audible fundamental, so the square waves
    // clash like metal instead of forming a note. Both sides share them, while the noise differs.
    const double partials[] = {342.0, 517.3, 631.9, 812.4, 1043.7, 1378.2};
    // Matches the release below, which reaches silence at 2.6 + 0.6 seconds.
    for (size_t n = 0; n < FrameAt(3.2); ++n) {
        double t = static_cast<double>(n) / kRate;
        double metal = 0;
        for (double p : partials) metal += (std::fmod(p * t, 1.0) < 0.5 ? 1.0 : -1.0);
        float m = static_cast<float>(metal / 6 * 0.3);
        float l = fl.Run(noise.Next() + m, 4200, 0.6f).high;
        float r = fr.Run(noise.Next() + m, 4500, 0.6f).high;
        float env =
            static_cast<float>(std::exp(-t / 0.9) * Release(t, 2.6, 0.6)) * Attack(t, 0.001) * gain;
        w.Put(start + n, l * env, r * env);
    }
}

// Deep hit under the big accents of the break and the last chord.
void Boom(Writer w, double at, float gain) {
    size_t start = FrameAt(at);
    double phase = 0;
    for (size_t n = 0; n < FrameAt(2.4); ++n) {
        double t = static_cast<double>(n) / kRate;
        // Glides from 65 Hz down towards 33 Hz, again by summing the phase.
        phase += 2 * kPi * (33 + 32 * std::exp(-t / 0.12)) / kRate;
        double x = std::sin(phase) * std::exp(-t / 0.7) * Attack(t, 0.002) * Release(t, 2.0, 0.4);
        float y = static_cast<float>(std::tanh(1.3 * x)) * gain;
        w.Put(start + n, y, y);
    }
}

// Noise swept up a band-pass, swelling into `to`.
void Riser(Writer w, double from, double to, float gain, Noise& noise) {
    size_t start = FrameAt(from), end = FrameAt(to);
    Svf fl, fr;
    for (size_t i = start; i < end; ++i) {
        float x = static_cast<float>(i - start) / static_cast<float>(end - start);
        // An exponential sweep climbs evenly in pitch, here from 350 Hz towards 7700 Hz.
        float hz = 350.0f * std::pow(22.0f, x);
        // The swell is loudest at its end, so the last 200 frames, about 4.5 ms, ramp down to
        // avoid a click.
        float env = x * x * gain * std::min(1.0f, static_cast<float>(end - i) / 200.0f);
        w.Put(i, fl.Run(noise.Next(), hz, 2.5f).band * env,
              fr.Run(noise.Next(), hz * 1.03f, 2.5f).band * env);
    }
}

// ---- tonal voices ----

void Bass(Writer w, double at, double length, int note, float gain) {
    size_t start = FrameAt(at);
    float hz = NoteHz(static_cast<float>(note));
    // Starting half a cycle apart and 0.6% out of tune, the two saws beat slowly instead of
    // jumping together on the attack.
    Saw a(0.0), b(0.5);
    Svf f;
    double subPhase = 0;
    // `length` is the held part only; the extra 0.04 s makes room for the release.
    for (size_t n = 0; n < FrameAt(length + 0.04); ++n) {
        double t = static_cast<double>(n) / kRate;
        float osc = 0.6f * a.Next(hz) + 0.4f * b.Next(hz * 1.006);
        // The filter starts at 1670 Hz and falls most of the way to 170 Hz within 0.2 s, which
        // gives each note its bite.
        float cutoff = 170.0f + 1500.0f * static_cast<float>(std::exp(-t / 0.07));
        float x = f.Run(osc, cutoff, 1.3f).low;
        // A sine one octave below the note: note 45 is 110 Hz, so this runs at 55 Hz.
        subPhase += 2 * kPi * hz / 2 / kRate;
        x += static_cast<float>(std::sin(subPhase)) * 0.45f;
        x *= Attack(t, 0.003) * Release(t, length, 0.04) * gain;
        w.Put(start + n, x, x);
    }
}

// Long, soft bass notes for the break.
void SubBass(Writer w, double at, double length, int note, float gain) {
    size_t start = FrameAt(at);
    float hz = NoteHz(static_cast<float>(note));
    Saw s;
    Svf f;
    double phase = 0;
    for (size_t n = 0; n < FrameAt(length + 0.5); ++n) {
        double t = static_cast<double>(n) / kRate;
        phase += 2 * kPi * hz / kRate;
        // The sine sits on the note itself, not an octave below as in Bass, and the filtered saw
        // supplies harmonics that a sine lacks.
        float x =
            static_cast<float>(std::sin(phase)) * 0.8f + f.Run(s.Next(hz), 320, 0.8f).low * 0.5f;
        x *= Attack(t, 0.25) * Release(t, length, 0.5) * gain;
        w.Put(start + n, x, x);
    }
}

// Detuned saws per side through a slowly breathing low-pass.
void Pad(Writer w, double at, double length, const Chord& chord, float gain, float brightness,
         double attack, double release) {
    size_t start = FrameAt(at);
    // Offsets in semitones. The two sets differ, so left and right drift against each other and
    // the chord sounds wide.
    const double detuneL[] = {-0.09, 0.0, 0.07}, detuneR[] = {-0.06, 0.02, 0.1};
    for (size_t v = 0; v < chord.voices.size(); ++v) {
        float hz = NoteHz(static_cast<float>(chord.voices[v]));
        // Start phases are spread out so that the saws do not all jump on the same frame.
        std::array<Saw, 3> left = {Saw(0.1 * static_cast<double>(v)),
                                   Saw(0.37 + 0.1 * static_cast<double>(v)), Saw(0.71)};
        std::array<Saw, 3> right = {Saw(0.53), Saw(0.2 + 0.1 * static_cast<double>(v)),
                                    Saw(0.9 - 0.1 * static_cast<double>(v))};
        Svf fl, fr;
        for (size_t n = 0; n < FrameAt(length + release); ++n) {
            double t = static_cast<double>(n) / kRate;
            float l = 0, r = 0;
            for (size_t i = 0; i < 3; ++i) {
                l += left[i].Next(hz * std::pow(2.0, detuneL[i] / 12));
                r += right[i].Next(hz * std::pow(2.0, detuneR[i] / 12));
            }
            // Follows track time, not note time, so the sweep carries on from one chord to the
            // next instead of restarting. A cycle takes 3.3 s, and a brightness of 2600 moves
            // between 1950 and 3250 Hz.
            float cutoff = brightness *
                           (1.0f + 0.25f * static_cast<float>(std::sin(2 * kPi * 0.3 * (at + t))));
            // Divides by the three saws on a side but not by the four chord notes, so `gain` is
            // per note.
            float env = Attack(t, attack) * Release(t, length, release) * gain / 3;
            w.Put(start + n, fl.Run(l, cutoff, 0.8f).low * env, fr.Run(r, cutoff, 0.8f).low * env);
        }
    }
}

void Lead(Writer w, double at, double length, int note, float gain) {
    size_t start = FrameAt(at);
    float hz = NoteHz(static_cast<float>(note));
    Saw a(0.0), b(0.3);
    Svf f;
    double pulsePhase = 0;
    for (size_t n = 0; n < FrameAt(length + 0.15); ++n) {
        double t = static_cast<double>(n) / kRate;
        // Vibrato waits 0.15 s and then grows over 0.2 s to a depth of 0.22 semitone, so short
        // notes stay straight.
        double vibrato =
            t > 0.15 ? 0.22 * std::sin(2 * kPi * 5.5 * (t - 0.15)) * std::min(1.0, (t - 0.15) / 0.2)
                     : 0;
        double f0 = hz * std::pow(2.0, vibrato / 12);
        // Half of f0 puts the pulse an octave below the saws, and following f0 gives it the same
        // vibrato.
        pulsePhase += f0 / 2 / kRate;
        float pulse = std::fmod(pulsePhase, 1.0) < 0.35 ? 0.3f : -0.3f;
        float osc = 0.5f * a.Next(f0) + 0.5f * b.Next(f0 * 1.007) + pulse;
        float cutoff = 1300.0f + 3500.0f * static_cast<float>(std::exp(-t / 0.2));
        float env = Attack(t, 0.006) * (0.7f + 0.3f * static_cast<float>(std::exp(-t / 0.15))) *
                    Release(t, length, 0.12) * gain;
        float x = f.Run(osc, cutoff, 1.4f).low * env;
        w.Put(start + n, x, x);
    }
}

// Two-operator FM pluck for the arpeggios.
void Pluck(Writer w, double at, int note, float gain, float pan) {
    size_t start = FrameAt(at);
    double hz = NoteHz(static_cast<float>(note));
    float gl, gr;
    PanGains(pan, gl, gr);
    for (size_t n = 0; n < FrameAt(0.7); ++n) {
        double t = static_cast<double>(n) / kRate;
        // The modulator runs at three times the carrier. As the index falls from 2.2, the tone
        // goes from bright to nearly a plain sine.
        double index = 2.2 * std::exp(-t / 0.07);
        double x = std::sin(2 * kPi * hz * t + index * std::sin(2 * kPi * hz * 3 * t));
        float y = static_cast<float>(x * std::exp(-t / 0.2)) * Attack(t, 0.002) *
                  Release(t, 0.6, 0.1) * gain;
        w.Put(start + n, y * gl, y * gr);
    }
}

// Melody over four bars of the Am-F-C-G loop: sixteenth of the loop, length in sixteenths, note.
struct Note {
    int step, length, pitch;
};
// Steps run from 0 to 63, sixteen per chord. A note is started once, from the beat that contains
// its step, so it may last beyond that beat.
const Note kMelody[] = {
    {0, 2, 69},  {2, 2, 72},  {4, 3, 76},  {7, 1, 74},  {8, 2, 72},  {10, 2, 76},
    {12, 4, 81}, {16, 2, 79}, {18, 2, 77}, {20, 2, 76}, {22, 2, 72}, {24, 4, 69},
    {28, 2, 72}, {30, 2, 74}, {32, 2, 76}, {34, 2, 79}, {36, 3, 84}, {39, 1, 83},
    {40, 2, 79}, {42, 2, 76}, {44, 4, 79}, {48, 2, 74}, {50, 2, 71}, {52, 2, 74},
    {54, 2, 79}, {56, 3, 83}, {59, 1, 81}, {60, 2, 79}, {62, 2, 76},
};
// The finale's closing phrase, from its first beat.
const Note kClosing[] = {{0, 4, 76},  {4, 4, 81},  {8, 4, 79},
                         {12, 4, 83}, {16, 8, 84}, {24, 12, 81}};

}  // namespace

Stereo ComposeTrack() {
    Buses buses;
    Noise noise(0x0BEA7u);
    // Each route lists the bus, the reverb share and the delay share. `kit` and `room` share the
    // drum bus and differ only in reverb, so kicks stay dry while claps and crashes get space.
    Writer kit(buses, {&buses.drums, 0.0f, 0.0f});
    Writer room(buses, {&buses.drums, 0.3f, 0.0f});
    Writer bass(buses, {&buses.music, 0.0f, 0.0f});
    Writer pads(buses, {&buses.music, 0.45f, 0.0f});
    Writer keys(buses, {&buses.music, 0.35f, 0.35f});
    Writer lead(buses, {&buses.music, 0.25f, 0.3f});
    // Each Kick call below is paired with an entry here; without one, the music would not duck
    // under that kick.
    std::vector<double> kicks;

    // A short swell of noise leads into the first beat.
    {
        Svf hp;
        // The swell stops on beat 2, where the main loop starts. Its cubed ramp holds it back:
        // halfway through, it is at an eighth of its final level.
        size_t end = FrameAt(BeatTime(2));
        for (size_t i = 0; i < end; ++i) {
            float x = static_cast<float>(i) / static_cast<float>(end);
            float y = hp.Run(noise.Next(), 2500, 0.7f).high * x * x * x * 0.25f;
            room.Put(i, y, y);
        }
    }

    for (int k = 2; k < 80; ++k) {
        const double t = BeatTime(k);
        const Section section = SectionOf(k);
        const Chord& chord = ChordAt(k);
        const bool barStart = k % 4 == 0;
        const bool backbeat = k % 4 == 1 || k % 4 == 3;
        // Start time of sixteenth `s` within this beat.
        auto step = [&](int s) { return t + s * kStep; };

        if (section == Section::Opening || section == Section::Reprise) {
            // The opening adds layers at beats 8, 16, 24 and 32, while the reprise has them all
            // from its first beat.
            const bool full = section == Section::Reprise || k >= 32;
            Kick(kit, t, 0.95f, noise);
            kicks.push_back(t);
            Hat(kit, step(2), k >= 16 ? 0.2f : 0.22f, k >= 16 ? 0.11 : 0.045, 0.2f, noise);
            if (k >= 8 || section == Section::Reprise) {
                Hat(kit, step(1), 0.07f, 0.02, -0.3f, noise);
                Hat(kit, step(3), 0.085f, 0.025, 0.35f, noise);
                if (backbeat) Clap(room, t, 0.5f, noise);
            }
            // Placed on the offbeat eighth, clear of the kick and of the deepest part of its
            // ducking.
            Bass(bass, step(2), 1.6 * kStep, chord.bass, 0.42f);
            if (k >= 24 || section == Section::Reprise) {
                if (k % 2 == 1) Bass(bass, step(3), 0.7 * kStep, chord.bass + 12, 0.3f);
            }
            // One chord per bar, whose release overlaps the next. In the opening the filter opens
            // bar by bar, 700 Hz at beat 16 and 1180 Hz at beat 28, then jumps to 2600 Hz when
            // `full` sets in at 32.
            if (barStart && (k >= 16 || section == Section::Reprise))
                Pad(pads, t, 4 * kBeat - 0.05, chord, 0.07f,
                    full ? 2600.0f : 700.0f + 40.0f * static_cast<float>(k - 16), 0.12, 0.4);
            if (k >= 24 || section == Section::Reprise) {
                static const size_t pattern[] = {0, 2, 1, 3, 2, 1, 3, 2};
                for (int s = 0; s < 4; ++s) {
                    // The pattern spans two beats, so even and odd beats play different halves. On
                    // beat 25, s = 1 gives 101 % 8 = 5, and pattern[5] is voice 1.
                    size_t index = pattern[(k * 4 + s) % 8];
                    Pluck(keys, step(s), chord.voices[index] + 12, s == 0 ? 0.13f : 0.09f,
                          s % 2 ? 0.5f : -0.5f);
                }
            }
            if (full) {
                // Position in the four-bar melody. Beat 37 is in bar 9, so this is 1 * 16 + 1 * 4
                // = 20, and the notes at steps 20 and 22 start in this beat.
                int loopStep = (k / 4 % 4) * 16 + (k % 4) * 4;
                for (const Note& n : kMelody)
                    if (n.step >= loopStep && n.step < loopStep + 4)
                        Lead(lead, t + (n.step - loopStep) * kStep, n.length * kStep - 0.02,
                             n.pitch, 0.16f);
            }
            if (k == 8 || k == 16 || k == 32 || k == kRepriseBeat) Crash(room, t, 0.3f, noise);
            // Fill into the break.
            if (k >= kBreakBeat - 2 && section == Section::Opening) {
                // Eighths on the first of the two beats and sixteenths on the second, with the
                // gain rising from 0.12 to 0.47.
                for (int s = 0; s < 4; ++s)
                    if (k == kBreakBeat - 1 || s % 2 == 0)
                        Snare(room, step(s),
                              0.12f + 0.05f * static_cast<float>((k - (kBreakBeat - 2)) * 4 + s),
                              noise);
            }
            if (k == kBreakBeat - 4) Riser(room, t, BeatTime(kBreakBeat), 0.22f, noise);
        } else if (section == Section::Break) {
            // No four-to-the-floor: the downbeat of each phrase lands as one big hit.
            if (k == kBreakBeat || k == kBreakBeat + 8) {
                Kick(kit, t, 0.95f, noise);
                kicks.push_back(t);
                Boom(kit, t, 0.6f);
                Crash(room, t, 0.4f, noise);
            }
            Hat(kit, step(2), 0.07f, 0.03, 0.3f, noise);
            for (int s = 0; s < 4; ++s) Hat(kit, step(s), 0.025f, 0.015, -0.4f, noise);
            // One clap per bar, on its third beat, left out of the last four beats where the snare
            // roll takes over.
            if (k % 4 == 2 && k < kRepriseBeat - 4) Clap(room, t, 0.3f, noise);
            if (barStart) {
                SubBass(bass, t, 4 * kBeat - 0.3, chord.bass, 0.34f);
                Pad(pads, t, 4 * kBeat - 0.1, chord, 0.09f, 2600.0f, 0.5, 0.9);
            }
            // Played as eighths, so the eight entries fill one bar and the figure restarts with
            // each chord; the second beat of a bar plays entries 2 and 3.
            static const size_t arp[] = {0, 1, 2, 3, 2, 1, 0, 2};
            for (int s = 0; s < 4; s += 2)
                Pluck(keys, step(s), chord.voices[arp[(k * 2 + s / 2) % 8]] + 12, 0.12f,
                      s ? 0.6f : -0.6f);
            // Build into the reprise: a roll that speeds up and a rising sweep.
            if (k >= kRepriseBeat - 4) {
                // Eighths for two beats, then sixteenths for two, while the gain climbs from 0.08
                // to 0.38.
                int every = k >= kRepriseBeat - 2 ? 1 : 2;
                for (int s = 0; s < 4; s += every)
                    Snare(room, step(s),
                          0.08f + 0.02f * static_cast<float>((k - (kRepriseBeat - 4)) * 4 + s),
                          noise);
            }
            if (k == kRepriseBeat - 4) Riser(room, t, BeatTime(kRepriseBeat), 0.3f, noise);
        } else {
            // Finale: rolling sixteenth bass, offbeat chord stabs, the closing phrase, one last
            // hit.
            if (k > kLastHitBeat) continue;
            Kick(kit, t, 0.95f, noise);
            kicks.push_back(t);
            if (k == kFinaleBeat || k == kFinaleBeat + 4) Crash(room, t, 0.32f, noise);
            // Steps count from the finale's first beat, so its second beat covers steps 4 to 7. A
            // note whose step lies beyond the beat of the last hit is never started.
            for (const Note& n : kClosing)
                if (n.step >= (k - kFinaleBeat) * 4 && n.step < (k - kFinaleBeat) * 4 + 4)
                    Lead(lead, BeatTime(kFinaleBeat) + n.step * kStep, n.length * kStep - 0.02,
                         n.pitch, 0.16f);
            // The closing chord holds until kFadeEnd, and `continue` keeps the running bass, hats
            // and stabs out of this beat.
            if (k == kLastHitBeat) {
                Boom(kit, t, 0.5f);
                Crash(room, t, 0.38f, noise);
                Pad(pads, t, kFadeEnd - t, kAm, 0.09f, 2200.0f, 0.01, 0.3);
                SubBass(bass, t, kFadeEnd - t, kAm.bass, 0.3f);
                continue;
            }
            for (int s = 0; s < 4; ++s) {
                Hat(kit, step(s), s == 2 ? 0.2f : 0.085f, s == 2 ? 0.1 : 0.022,
                    s % 2 ? 0.35f : -0.3f, noise);
                Bass(bass, step(s), 0.8 * kStep, chord.bass + (s % 2 ? 12 : 0), 0.32f);
            }
            if (backbeat) Clap(room, t, 0.45f, noise);
            Pad(pads, step(2), 1.2 * kStep, chord, 0.1f, 3200.0f, 0.004, 0.12);
        }
    }

    // The music bus ducks under each kick.
    std::vector<float> duck(kFrames, 1.0f);
    for (double at : kicks) {
        size_t start = FrameAt(at);
        for (size_t n = 0; n < FrameAt(0.4) && start + n < kFrames; ++n) {
            double t = static_cast<double>(n) / kRate;
            // Drops to 0.45 on the kick and is back at 0.99 when the loop stops after 0.4 s, so
            // ending there leaves hardly any step.
            duck[start + n] =
                std::min(duck[start + n], static_cast<float>(1 - 0.55 * std::exp(-t / 0.1)));
        }
    }

    Stereo master(kFrames);
    Reverb reverb(0.84f, 0.3f);
    // Both effects add into `master`, which holds only wet sound until the loop below adds the dry
    // buses. The echo time of three sixteenths puts the first repeat off the beat.
    reverb.Process(buses.reverbSend, master, 1.0f);
    PingPongDelay(buses.delaySend, master, 3 * kStep, 0.42f, 0.8f);
    // Summed with a one-pole high-pass near 10 Hz that takes out the DC the saturated hits leave.
    const float pole = 1.0f - static_cast<float>(2 * kPi * 10.0 / kRate);
    float inL = 0, inR = 0, outL = 0, outR = 0;
    for (size_t i = 0; i < kFrames; ++i) {
        float l = master.left[i] + buses.drums.left[i] + buses.music.left[i] * duck[i];
        float r = master.right[i] + buses.drums.right[i] + buses.music.right[i] * duck[i];
        // Needs the previous input as well as the previous output, so inL and inR may be updated
        // only after both lines. A constant input cancels in the difference and its remainder
        // decays by `pole`, about 0.9986 per frame.
        outL = l - inL + pole * outL;
        outR = r - inR + pole * outR;
        inL = l, inR = r;
        master.left[i] = outL;
        master.right[i] = outR;
    }

    // Master: level, a soft knee on the few loudest peaks, fade, then the final peak level.
    auto peakOf = [&] {
        float peak = 0;
        for (size_t i = 0; i < kFrames; ++i)
            peak = std::max({peak, std::fabs(master.left[i]), std::fabs(master.right[i])});
        return peak;
    };
    auto scale = [&](float gain) {
        for (size_t i = 0; i < kFrames; ++i) master.left[i] *= gain, master.right[i] *= gain;
    };
    // Must come before the knee, which is a fixed level and so only makes sense once the peak is
    // 1.
    scale(1.0f / peakOf());
    const float knee = 0.75f;
    for (std::vector<float>* side : {&master.left, &master.right})
        for (float& x : *side) {
            float a = std::fabs(x);
            // Samples up to 0.75 pass unchanged, and a peak of 1 becomes 0.75 + 0.25 * tanh(1),
            // about 0.94. The curve leaves the knee with a slope of 1, so there is no corner to
            // hear.
            if (a > knee)
                x = std::copysign(knee + (1 - knee) * std::tanh((a - knee) / (1 - knee)), x);
        }
    for (size_t i = FrameAt(kFadeStart); i < kFrames; ++i) {
        double x =
            std::min(1.0, (static_cast<double>(i) / kRate - kFadeStart) / (kFadeEnd - kFadeStart));
        // A raised cosine: 1 at kFadeStart, 0.5 halfway, and 0 from kFadeEnd on, where the min
        // above holds x at 1.
        float g = static_cast<float>(0.5 + 0.5 * std::cos(kPi * x));
        master.left[i] *= g;
        master.right[i] *= g;
    }
    // Comes last because the knee and the fade can both lower the peak. -1.5 dB works out to about
    // 0.841 of full scale.
    scale(std::pow(10.0f, -1.5f / 20.0f) / peakOf());
    return master;
}

}  // namespace media
