/*
 * Turns short text scores into music buffers. parse_track reads tokens such as "A4/4" into timed
 * notes, chord_notes spells a chord name as note names, and play_track renders a track through one
 * Tone. The three tunes lay melody tracks, bass and arpeggio patterns and drum hits onto a silence
 * buffer, counting time in sixteenth steps of their Song. tune_music writes with wrap on, so tails
 * past its end fall into its start; the other two drop them.
 */
#include "tunes.h"

#include <cmath>
#include <sstream>
#include <stdexcept>

namespace assetgen {

std::vector<Note> parse_track(const std::string& text) {
  std::vector<Note> out;
  std::string spaced = text;
  // Bar lines only aid reading: they become spaces, and nothing checks that a bar adds up to 16
  // steps.
  for (char& ch : spaced)
    if (ch == '|') ch = ' ';
  std::istringstream in(spaced);
  std::string tok;
  double at = 0;
  while (in >> tok) {
    const auto slash = tok.find('/');
    if (slash == std::string::npos) throw std::runtime_error("bad token " + tok);
    const std::string name = tok.substr(0, slash);
    const double steps = std::stod(tok.substr(slash + 1));
    // A "-" token is a rest that only moves time on: "A4/4 -/4 C5/2" puts A4 at step 0 and C5 at
    // step 8.
    if (name != "-") out.push_back({at, steps, name});
    at += steps;
  }
  return out;
}

std::vector<std::string> chord_notes(const std::string& chord, int octave) {
  static const char* names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  static const int base[7] = {9, 11, 0, 2, 4, 5, 7};
  int root = base[chord[0] - 'A'];
  size_t i = 1;
  if (i < chord.size() && chord[i] == '#') {
    ++root;
    ++i;
  } else if (i < chord.size() && chord[i] == 'b') {
    --root;
    ++i;
  }
  const std::string kind = chord.substr(i);
  // A major triad unless the suffix is m, 7, m7 or sus4; any other suffix falls back to it.
  std::vector<int> steps = {0, 4, 7};
  if (kind == "m")
    steps = {0, 3, 7};
  else if (kind == "7")
    steps = {0, 4, 7, 10};
  else if (kind == "m7")
    steps = {0, 3, 7, 10};
  else if (kind == "sus4")
    steps = {0, 5, 7};
  std::vector<std::string> out;
  for (int s : steps) {
    const int n = root + s + 12 * octave;  // semitones from C0, root at `octave`
    const int pc = ((n % 12) + 12) % 12;
    // n / 12 - (n < 0) floors for negative n. "Am" at octave 2 gives n = 33, 36, 40: A2, C3, E3.
    out.push_back(std::string(names[pc]) + std::to_string(n / 12 - (n < 0)));
  }
  return out;
}

namespace {

// Steps are sixteenth notes.
struct Song {
  double bpm;
  // At 112 bpm a step is about 0.134 s, at 150 bpm 0.1 s.
  double step() const { return 60.0 / bpm / 4; }
};

void play_track(Buf& b, const Song& song, const std::string& track, Tone voice, double gate, bool wrap,
                double offset_steps = 0) {
  for (const Note& n : parse_track(track)) {
    // voice is a copy, so setting f0 per note leaves the caller's Tone unchanged; a gate below 1
    // leaves a gap after each note.
    voice.f0 = note_hz(n.name);
    add_tone(b, (offset_steps + n.start) * song.step(), n.steps * song.step() * gate, voice, wrap);
  }
}

void kick(Buf& b, double at, double amp, bool wrap) {
  Tone t{Wave::sine, 150, 42, 0.5, amp, {0.002, 0.09, 0, 0.03}};
  add_tone(b, at, 0.22, t, wrap);
}
void snare(Buf& b, double at, double amp, uint32_t seed, bool wrap) {
  add_noise(b, at, 0.16, {amp, 6000, 2500, 300, {0.001, 0.05, 0, 0.03}, seed}, wrap);
  add_tone(b, at, 0.08, {Wave::triangle, 220, 160, 0.5, amp * 0.5, {0.001, 0.03, 0, 0.02}}, wrap);
}
void hat(Buf& b, double at, double amp, uint32_t seed, bool wrap) {
  add_noise(b, at, 0.05, {amp, 9000, 0, 5000, {0.001, 0.012, 0, 0.01}, seed}, wrap);
}

}  // namespace

Buf tune_music() {
  // 16 bars at 112 beats a minute: 34.3 s, looping without a seam.
  const Song song{112};
  const double bar = 16 * song.step();
  Buf b = silence(16 * bar);
  const std::vector<std::string> chords = {"Am", "Am", "F", "G", "Am", "F", "C",  "G",
                                           "Am", "F",  "C", "G", "F",  "G", "Em", "E"};
  // Lead from bar 5: a pulse with a little vibrato.
  const std::string lead =
      "A4/4 C5/2 E5/2 A5/4 G5/2 E5/2 | F5/6 E5/2 C5/4 A4/4 | G4/2 C5/2 E5/4 G5/4 E5/2 C5/2 |"
      "D5/6 B4/2 G4/4 -/4 | A4/2 A4/2 C5/2 E5/2 D5/4 C5/4 | C5/4 A4/4 F4/4 A4/4 |"
      "E5/2 G5/2 C6/4 B5/2 G5/2 E5/4 | D5/8 B4/4 G4/4 | A5/4 G5/2 F5/2 E5/4 C5/4 |"
      "D5/4 E5/2 F5/2 G5/4 B4/4 | E5/6 D5/2 B4/4 G4/4 | G#4/4 B4/4 E5/5 -/3";
  Tone lead_voice{Wave::square, 0, 0, 0.25, 0.30, {0.01, 0.4, 0.55, 0.05}, 0.12, 5.5};
  // The lead's twelve 16-step bars start at bar 5 and end exactly at the buffer's end.
  play_track(b, song, lead, lead_voice, 0.95, true, 4 * 16);
  // An echo of the lead an octave down, quieter and later: it fills the holes.
  Tone echo = lead_voice;
  echo.amp = 0.10;
  echo.wave = Wave::triangle;
  // Three steps later, the echo's last note runs past the end and, through wrap, sounds at the top
  // of the loop.
  play_track(b, song, lead, echo, 0.9, true, 4 * 16 + 3);

  for (int k = 0; k < 16; ++k) {
    const double t0 = k * bar;
    const auto tones = chord_notes(chords[k], 2);
    // Bass: eighth notes on the root, an octave jump on the off beats.
    const std::string root = tones[0];
    // Raises the octave by bumping the last digit, which works for the one-digit octaves here: A2
    // becomes A3.
    const std::string high = root.substr(0, root.size() - 1) + std::to_string(root.back() - '0' + 1);
    // The high note falls on the eighths 2, 5 and 7 of each bar.
    static const int pattern[8] = {0, 0, 1, 0, 0, 1, 0, 1};
    for (int e = 0; e < 8; ++e) {
      Tone bass{Wave::triangle, note_hz(pattern[e] ? high : root), 0, 0.5, 0.55, {0.004, 0.15, 0.6, 0.03}};
      add_tone(b, t0 + e * 2 * song.step(), 2 * song.step() * 0.9, bass, true);
    }
    // Arpeggio: sixteenths over the chord, two octaves up, thin and quiet.
    const auto arp = chord_notes(chords[k], 4);
    for (int s = 0; s < 16; ++s) {
      const int order[4] = {0, 1, 2, 1};
      // The order 0, 1, 2, 1 climbs and falls over the first three chord notes.
      const std::string n = arp[static_cast<size_t>(order[s % 4]) % arp.size()];
      Tone a{Wave::square, note_hz(n), 0, 0.125, 0.075, {0.002, 0.05, 0.3, 0.02}};
      add_tone(b, t0 + s * song.step(), song.step() * 0.8, a, true);
    }
    // Drums: the first two bars only kick and hats.
    for (int beat = 0; beat < 4; ++beat) {
      // Beats are 4 steps apart, and each hat falls on the off-beat eighth, 2 steps later.
      const double at = t0 + beat * 4 * song.step();
      if (beat % 2 == 0)
        kick(b, at, 0.7, true);
      else if (k >= 2)
        snare(b, at, 0.35, 100 + k * 4 + beat, true);
      // Seeds differ per bar and beat, so no two hits share noise, yet every run repeats them.
      hat(b, at + 2 * song.step(), 0.18, 300 + k * 4 + beat, true);
    }
    if (k == 15) {  // a fill into the top of the loop
      snare(b, t0 + 13 * song.step(), 0.25, 901, true);
      snare(b, t0 + 14 * song.step(), 0.35, 902, true);
    }
  }
  return b;
}

Buf tune_score() {
  // A bright fanfare for the hall of fame, about five seconds.
  const Song song{150};
  Buf b = silence(5.2);
  const std::string lead =
      "C5/2 E5/2 G5/2 C6/6 B5/2 G5/2 | A5/4 F5/2 A5/2 G5/4 D5/4 | E5/2 G5/2 C6/4 B5/2 D6/2 C6/4 | C6/16";
  Tone voice{Wave::square, 0, 0, 0.25, 0.35, {0.008, 0.25, 0.6, 0.05}, 0.1, 6};
  // With wrap off, anything past the 5.2 s buffer is dropped; the closing C6 starts at step 48,
  // 4.8 s.
  play_track(b, song, lead, voice, 0.95, false);
  Tone harmony = voice;
  harmony.wave = Wave::triangle;
  harmony.amp = 0.22;
  play_track(b, song, "E4/8 G4/8 | F4/8 D4/8 | G4/8 F4/8 | E4/16", harmony, 0.95, false);
  Tone bass{Wave::triangle, 0, 0, 0.5, 0.5, {0.004, 0.2, 0.5, 0.05}};
  play_track(b, song, "C3/4 G2/4 C3/4 G2/4 | F2/4 C3/4 G2/4 B2/4 | C3/4 G2/4 G2/4 B2/4 | C3/14", bass, 0.9,
             false);
  for (int k = 0; k < 3; ++k)
    for (int beat = 0; beat < 4; ++beat) {
      if (beat % 2 == 0)
        kick(b, (k * 16 + beat * 4) * song.step(), 0.5, false);
      else
        snare(b, (k * 16 + beat * 4) * song.step(), 0.25, 700 + k * 4 + beat, false);
    }
  kick(b, 48 * song.step(), 0.6, false);
  return b;
}

Buf tune_game_over() {
  // A slow falling line that settles on a low minor chord.
  const Song song{96};
  Buf b = silence(3.2);
  Tone voice{Wave::triangle, 0, 0, 0.5, 0.45, {0.01, 0.5, 0.5, 0.08}, 0.2, 4.5};
  play_track(b, song, "E5/2 D5/2 C5/2 B4/2 | A4/3 G#4/3 A4/10", voice, 0.95, false);
  Tone under{Wave::square, 0, 0, 0.25, 0.12, {0.02, 0.6, 0.4, 0.3}};
  // These three calls put A3, C4 and E4 after the same 8-step rest, so they sound together as an A
  // minor chord from 1.25 s.
  play_track(b, song, "-/8 | A3/16", under, 1.0, false);
  play_track(b, song, "-/8 | C4/16", under, 1.0, false);
  play_track(b, song, "-/8 | E4/16", under, 1.0, false);
  Tone bass{Wave::triangle, 0, 0, 0.5, 0.5, {0.01, 0.8, 0.3, 0.3}};
  // At 96 bpm a step is 0.156 s, so the low A1 enters at step 16, 2.5 s, under the held A4.
  play_track(b, song, "A2/4 G2/4 | F2/4 E2/4 A1/8", bass, 1.0, false);
  return b;
}

}  // namespace assetgen
