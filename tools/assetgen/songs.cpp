// Background songs as Standard MIDI files (format 0): melody, chords and
// bass over a chord progression, one file per song in "sounds".
#include <cstdint>
#include <string>
#include <vector>

#include "tools/assetgen/generator.h"

namespace assetgen {
namespace {

// tick counts from the start of the song; SongBytes turns it into the delta times the file needs.
struct Event {
  uint32_t tick;
  std::vector<uint8_t> bytes;
};

// chords and minor run in parallel, one entry per bar, and must have the same length. The
// progression is played four times, so four chords make 16 bars, about 32 seconds at 120 bpm.
struct Song {
  const char* file;
  int tempoBpm;
  std::vector<int> chords;  // roots, semitones above C4 (60)
  std::vector<bool> minor;
  int melodyProgram, chordProgram, bassProgram;
  uint32_t seed;
};

// Writes 7 bits per byte, highest group first, with the top bit set on all but the last byte: 200
// becomes 0x81 0x48. Five bytes are enough for 32 bits.
void VarLen(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t buf[5];
  int n = 0;
  buf[n++] = v & 0x7F;
  while (v >>= 7) buf[n++] = static_cast<uint8_t>((v & 0x7F) | 0x80);
  while (n) out.push_back(buf[--n]);
}

std::vector<uint8_t> SongBytes(const Song& s) {
  const uint32_t q = 96;  // ticks per quarter note
  std::vector<Event> ev;
  auto note = [&](uint32_t t, uint32_t len, int ch, int key, int vel) {
    ev.push_back({t, {static_cast<uint8_t>(0x90 | ch), static_cast<uint8_t>(key), static_cast<uint8_t>(vel)}});
    ev.push_back({t + len, {static_cast<uint8_t>(0x80 | ch), static_cast<uint8_t>(key), 0}});
  };
  // Microseconds per quarter note, 500000 at 120 bpm. The event holds three bytes, so tempoBpm
  // must be at least 4.
  const uint32_t tempo = 60000000u / static_cast<uint32_t>(s.tempoBpm);
  ev.push_back({0, {0xFF, 0x51, 0x03, static_cast<uint8_t>(tempo >> 16), static_cast<uint8_t>(tempo >> 8),
                    static_cast<uint8_t>(tempo)}});
  ev.push_back({0, {0xC0, static_cast<uint8_t>(s.melodyProgram)}});
  ev.push_back({0, {0xC1, static_cast<uint8_t>(s.chordProgram)}});
  ev.push_back({0, {0xC2, static_cast<uint8_t>(s.bassProgram)}});
  uint32_t rnd = s.seed;
  // Uses the upper bits because the low bits of such a generator repeat quickly. Adding, removing
  // or reordering a call changes the notes that follow.
  auto next = [&](int n) {
    rnd = rnd * 1103515245u + 12345u;
    return static_cast<int>((rnd >> 16) % static_cast<uint32_t>(n));
  };
  uint32_t t = 0;
  int prev = 4;
  for (int rep = 0; rep < 4; ++rep) {
    for (size_t c = 0; c < s.chords.size(); ++c) {
      const int root = 60 + s.chords[c];
      const int third = s.minor[c] ? 3 : 4;
      const int tones[4] = {0, third, 7, 12};
      for (int k = 0; k < 3; ++k) note(t, 4 * q - 8, 1, root + tones[k] - 12, 52);
      note(t, 2 * q - 8, 2, root - 24, 70);
      note(t + 2 * q, 2 * q - 8, 2, root - 24 + 7, 64);
      // Melody: eighth and quarter notes stepping through the chord and its scale.
      uint32_t m = 0;
      while (m < 4 * q) {
        const uint32_t len = next(3) == 0 ? q : q / 2;
        // Moves at most two scale steps from the previous note and carries on across bars, so the
        // melody has no wide leaps within a repeat.
        prev = std::max(0, std::min(7, prev + next(5) - 2));
        static const int scale[8] = {0, 2, 4, 5, 7, 9, 11, 12};
        // Minor chords lower the third and sixth: over root 69, step 2 gives 72 instead of 73.
        const int key = root + (s.minor[c] && (prev == 2 || prev == 5) ? scale[prev] - 1 : scale[prev]);
        if (!(rep == 0 && c == 0 && m == 0) && next(6) == 0) {
          m += len;
          continue;  // a rest now and then
        }
        note(t + m, len - 6, 0, key + (rep % 2 ? 12 : 0), 80 + next(20));
        m += len;
      }
      t += 4 * q;
    }
  }
  // Notes are added part by part, so ticks are out of order, and the unsigned deltas below would
  // wrap. Stability keeps the tempo and programs ahead of the notes at tick 0.
  std::stable_sort(ev.begin(), ev.end(), [](const Event& a, const Event& b) { return a.tick < b.tick; });
  std::vector<uint8_t> track;
  uint32_t last = 0;
  for (const auto& e : ev) {
    VarLen(track, e.tick - last);
    last = e.tick;
    track.insert(track.end(), e.bytes.begin(), e.bytes.end());
  }
  VarLen(track, q);
  track.insert(track.end(), {0xFF, 0x2F, 0x00});
  // Format 0, one track, q ticks per quarter note; numbers are big-endian.
  std::vector<uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, static_cast<uint8_t>(q)};
  out.insert(out.end(), {'M', 'T', 'r', 'k'});
  const uint32_t n = static_cast<uint32_t>(track.size());
  out.insert(out.end(), {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8),
                         static_cast<uint8_t>(n)});
  out.insert(out.end(), track.begin(), track.end());
  return out;
}

bool WriteSongs(const std::filesystem::path& outDir) {
  const Song songs[] = {
      {"harbour.mid", 104, {0, 9, 5, 7}, {false, true, false, false}, 0, 48, 32, 7},
      {"avenue.mid", 120, {2, 7, 0, 9}, {true, false, false, true}, 11, 89, 33, 21},
      {"evening.mid", 84, {5, 0, 2, 7}, {false, false, true, false}, 73, 49, 32, 42},
  };
  // Stops at the first failed write; songs already written stay.
  for (const Song& s : songs) {
    const auto bytes = SongBytes(s);
    if (!WriteFileAtomic(outDir / "sounds" / s.file, bytes.data(), bytes.size())) return false;
  }
  return true;
}

}  // namespace

ASSETGEN_REGISTER("songs", WriteSongs);

}  // namespace assetgen
