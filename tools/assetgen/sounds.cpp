// Sound effects "sounds/500.wav" to "sounds/530.wav" (ids 200-230), short
// synthesized pieces for each use, 16-bit mono PCM at 22050 Hz.
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/assetgen/generator.h"

namespace assetgen {
namespace {

// Synthesizes 31 short effects and writes each as a WAV file. Sound picks a recipe by id, built
// from sample vectors at kRate that the wave functions generate, layer, join or modulate. Levels
// inside a recipe matter only relative to each other, because WavBytes scales the finished wave to
// a fixed peak before converting it to 16-bit samples. Noise is seeded, so a recipe does not
// change from run to run.
constexpr int kRate = 22050;

// Linear congruential generator on wrapping 32-bit arithmetic, so equal seeds give equal noise.
// Next drops the low nine bits, which repeat with short periods.
struct Noise {
  uint32_t s;
  explicit Noise(uint32_t seed) : s(seed * 2654435761u + 1) {}
  double Next() {  // -1 .. 1
    s = s * 1103515245u + 12345u;
    return ((s >> 9) & 0xFFFF) / 32768.0 - 1.0;
  }
};

using Wave = std::vector<double>;

Wave Silence(double sec) { return Wave(static_cast<size_t>(sec * kRate), 0.0); }

// Attack-decay envelope.
double Env(double t, double len, double attack, double decayPow = 1.5) {
  if (t < attack) return t / attack;
  // r falls from 1 at the end of the attack to 0 at len; the floor avoids dividing by zero when
  // the two are equal. Halfway down, decayPow 3 leaves 0.125 of the level and 0.4 leaves about
  // 0.76.
  const double r = 1 - (t - attack) / std::max(1e-6, len - attack);
  return r <= 0 ? 0 : std::pow(r, decayPow);
}

// A tone whose frequency glides from f0 to f1, with some overtones.
Wave Tone(double sec, double f0, double f1, double attack, double harmonics, double decay = 1.5) {
  Wave w = Silence(sec);
  double ph = 0;
  for (size_t i = 0; i < w.size(); ++i) {
    const double t = i / static_cast<double>(kRate);
    const double f = f0 + (f1 - f0) * t / sec;
    // Phase is summed sample by sample because f moves; sin(2 pi f t) with a changing f would
    // overshoot the glide.
    ph += 2 * M_PI * f / kRate;
    double v = std::sin(ph) + harmonics * 0.5 * std::sin(2 * ph) + harmonics * 0.25 * std::sin(3 * ph);
    // The three partials add up to at most 1 + 0.75 * harmonics, so this keeps the tone within
    // -1..1.
    w[i] = v / (1 + harmonics * 0.75) * Env(t, sec, attack, decay);
  }
  return w;
}

// Filtered noise: smooth (low) to bright (high) by the one-pole coefficient.
Wave Hiss(double sec, double smooth0, double smooth1, uint32_t seed, double attack, double decay = 1.2) {
  Wave w = Silence(sec);
  Noise n(seed);
  double y = 0;
  for (size_t i = 0; i < w.size(); ++i) {
    const double t = i / static_cast<double>(kRate);
    const double a = smooth0 + (smooth1 - smooth0) * t / sec;
    // y moves the fraction a of the way to each new noise value: a small a smooths heavily, a = 1
    // would pass the noise unchanged.
    y += (n.Next() - y) * a;
    // Smoothing also makes noise quieter. 1/sqrt(a) makes up for it, with a floored at 0.02 so the
    // boost stops at about 7.1.
    w[i] = y * Env(t, sec, attack, decay) * (1.0 / std::sqrt(std::max(a, 0.02)));
  }
  return w;
}

Wave Mix(std::vector<std::pair<Wave, double>> parts, double offsetSec = 0) {
  size_t len = 0;
  for (auto& [w, g] : parts) len = std::max(len, w.size());
  Wave out(len, 0.0);
  for (auto& [w, g] : parts)
    for (size_t i = 0; i < w.size(); ++i) out[i] += w[i] * g;
  (void)offsetSec;
  return out;
}

Wave Then(Wave a, const Wave& b, double gapSec = 0) {
  Wave g = Silence(gapSec);
  a.insert(a.end(), g.begin(), g.end());
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Gaps fall between copies, not after the last: four of 0.18 s with 0.04 s gaps last 0.84 s.
Wave Repeat(const Wave& w, int n, double gap) {
  Wave out;
  for (int i = 0; i < n; ++i) out = i ? Then(out, w, gap) : w;
  return out;
}

// Amplitude chopping (helicopter blades, sirens' tremolo).
Wave Chop(Wave w, double hz, double depth) {
  for (size_t i = 0; i < w.size(); ++i) {
    const double t = i / static_cast<double>(kRate);
    // The factor swings between 1 - depth and 1, starting at the quiet end.
    w[i] *= 1 - depth * (0.5 + 0.5 * std::cos(2 * M_PI * hz * t));
  }
  return w;
}

Wave Arpeggio(std::vector<double> notes, double step, double harmonics) {
  Wave out;
  for (size_t i = 0; i < notes.size(); ++i) {
    // Notes before the last are rendered 1.4 steps long and cut to one, so they are still sounding
    // when the next begins. The last rings for 3 steps: two notes at 0.09 s last 0.36 s.
    Wave n = Tone(step * (i + 1 == notes.size() ? 3 : 1.4), notes[i], notes[i], 0.005, harmonics, 2.0);
    n.resize(static_cast<size_t>(step * kRate * (i + 1 == notes.size() ? 3 : 1)), 0.0);
    out.insert(out.end(), n.begin(), n.end());
  }
  return out;
}

Wave Siren(double sec) {
  Wave w = Silence(sec);
  double ph = 0;
  for (size_t i = 0; i < w.size(); ++i) {
    const double t = i / static_cast<double>(kRate);
    const double f = 700 + 250 * std::sin(2 * M_PI * 1.6 * t);
    ph += 2 * M_PI * f / kRate;
    w[i] = (std::sin(ph) * 0.7 + 0.3 * std::sin(3 * ph)) * Env(t, sec, 0.05, 0.4);
  }
  return w;
}

Wave Sound(int id) {
  switch (id) {
    // Each Hiss in this table has its own seed, 1 to 9, so no two recipes share the same noise.
    case 200: return Mix({{Tone(0.18, 140, 90, 0.003, 0.6, 3), 0.8}, {Hiss(0.12, 0.5, 0.2, 1, 0.002, 3), 0.35}});
    case 201: return Chop(Tone(0.35, 110, 105, 0.01, 1.0, 0.6), 18, 0.5);
    case 202: return Hiss(1.4, 0.03, 0.12, 2, 0.4, 1.0);
    case 203: return Tone(0.12, 520, 880, 0.004, 0.2, 2.5);
    case 204: return Mix({{Hiss(1.0, 0.05, 0.01, 3, 0.005, 1.8), 1.0}, {Tone(0.9, 70, 35, 0.005, 0.8, 2), 0.6}});
    case 205: return Tone(0.04, 1500, 1200, 0.001, 0.1, 2);
    case 206: return Siren(1.0);
    case 207: return Repeat(Tone(0.18, 980, 980, 0.002, 1.0, 2.5), 4, 0.04);
    case 208: return Chop(Hiss(0.7, 0.08, 0.05, 4, 0.05, 0.8), 28, 0.6);
    case 209: return Repeat(Tone(0.25, 1320, 1320, 0.001, 1.2, 3), 3, 0.05);
    case 210: return Tone(0.8, 330, 320, 0.05, 1.4, 0.7);
    case 211: return Mix({{Hiss(0.6, 0.4, 0.05, 5, 0.01, 2), 0.8}, {Tone(0.25, 600, 200, 0.005, 0.1, 2), 0.3}});
    case 212: return Arpeggio({660, 880}, 0.09, 0.3);
    case 213: return Arpeggio({523, 659, 784, 1047}, 0.09, 0.5);
    case 214: return Chop(Tone(0.4, 120, 118, 0.01, 2.0, 1.2), 60, 0.7);
    case 215: return Arpeggio({784, 659}, 0.1, 0.3);
    case 216: return Arpeggio({440, 554, 659}, 0.08, 0.4);
    case 217: return Chop(Hiss(1.0, 0.06, 0.06, 6, 0.1, 0.5), 11, 0.85);
    case 218: return Hiss(1.2, 0.02, 0.3, 7, 0.5, 1.0);
    case 219: return Tone(1.0, 110, 108, 0.08, 1.6, 0.6);
    case 220: return Arpeggio({988, 1319}, 0.07, 0.2);
    case 221: return Arpeggio({392, 523}, 0.1, 0.4);
    case 222: return Mix({{Hiss(1.1, 0.3, 0.02, 8, 0.002, 1.5), 1.0}, {Tone(0.5, 900, 200, 0.002, 2.0, 2), 0.3}});
    case 223: return Repeat(Tone(0.12, 1760, 1760, 0.001, 0.8, 2), 6, 0.02);
    case 224: return Mix({{Tone(0.9, 587, 570, 0.06, 0.9, 0.5), 0.6}, {Tone(0.9, 740, 720, 0.06, 0.9, 0.5), 0.5}});
    case 225: return Mix({{Tone(0.5, 180, 170, 0.001, 2.5, 2.5), 0.7}, {Hiss(0.2, 0.6, 0.3, 9, 0.001, 3), 0.4}});
    case 226: return Arpeggio({523, 784}, 0.1, 0.3);
    case 227: return Tone(0.9, 300, 520, 0.1, 2.2, 0.8);
    case 228: return Arpeggio({659, 523, 392}, 0.08, 0.3);
    case 229: return Arpeggio({330, 440, 554}, 0.09, 0.3);
    default: return Tone(0.06, 1000, 1000, 0.002, 0.0, 2);  // 230: query blip
  }
}

std::vector<uint8_t> WavBytes(const Wave& w) {
  // Starting above zero keeps the gain finite for an empty or silent wave.
  double peak = 1e-9;
  for (double v : w) peak = std::max(peak, std::fabs(v));
  const double gain = 0.8 / peak;
  std::vector<uint8_t> out;
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto put16 = [&](uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  };
  const uint32_t data = static_cast<uint32_t>(w.size() * 2);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size leaves out its own first eight bytes. A 0.04 s sound has 882 samples, so data is
  // 1764 and this field 1800.
  put32(36 + data);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put32(16);
  put16(1);
  put16(1);
  put32(kRate);
  put32(kRate * 2);
  put16(2);
  put16(16);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  put32(data);
  for (double v : w) put16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(v * gain * 32767))));
  return out;
}

bool WriteSounds(const std::filesystem::path& outDir) {
  for (int id = 200; id <= 230; ++id) {
    const auto bytes = WavBytes(Sound(id));
    // Id 200 becomes 500.wav. The first failed write ends the run and leaves the earlier files in
    // place.
    if (!WriteFileAtomic(outDir / "sounds" / (std::to_string(id + 300) + ".wav"), bytes.data(), bytes.size()))
      return false;
  }
  return true;
}

}  // namespace

ASSETGEN_REGISTER("sounds", WriteSounds);

}  // namespace assetgen
