#include "tests/robustness/robustness_support.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>

#include "game/state/state.h"
#include "platform/platform.h"
#include "tests/platform/picture_writers.h"
#include "tools/autoplay/autoplay.h"

namespace valkore::test {

namespace fs = std::filesystem;

Watchdog::Watchdog(unsigned seconds) {
  ::signal(SIGALRM, [](int) {
    static const char text[] = "\nwatchdog: the test hung\n";
    (void)!::write(2, text, sizeof text - 1);
    ::_exit(3);
  });
  ::alarm(seconds);
}
Watchdog::~Watchdog() { ::alarm(0); }

TempDir::TempDir() {
  std::string tmpl = (fs::temp_directory_path() / "valkore-robust-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) std::abort();
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(path_, ec); it != fs::recursive_directory_iterator();
       it.increment(ec))
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

const std::vector<std::string> kPictures = {
    "drzorvavalkore.png", "riduva.gif",        "riduva2.gif",        "alien.gif",
    "alien2.gif",         "aliend.gif",        "alieng.gif",         "aliend2.gif",
    "alieng2.gif",        "ovni.png",          "alienc.gif",         "alienc2.gif",
    "tir.gif",            "tir2.gif",          "tiren.gif",          "tirenhead.png",
    "explo.gif",          "explo2.gif",        "explo3.gif",         "explo4.gif",
    "explo5.gif",         "item.gif",          "grosalien.png",      "grosalien2.png",
    "bossfinal.png",      "bossfinal2.png",    "barriere.png",       "barriere2.png",
    "tresgrosboss.png",   "tresgrosboss2.png", "reacteurg.png",      "reacteurc.png",
    "reacteurd.png",      "boulette.png",      "boulette2.png",      "bouletteverte.png",
    "alienbleu.png",      "alienvert.png",     "alienrouge.png",     "alienjaune.png",
    "alienbleu2.png",     "alienvert2.png",    "alienrouge2.png",    "alienjaune2.png",
    "moon.png",           "base.png",          "quorvel studio.png", "dr.png",
    "drwin.png"};

const std::vector<std::string> kSounds = {
    "tir2.wav",      "rate.wav",       "playerexp.wav",    "player_fire.wav", "musicscore.wav",
    "music.wav",     "gameover.wav",   "riduva2.wav",      "exploboss.wav",   "decollage.wav",
    "boulettes.wav", "boulettes2.wav", "bossfinal.wav",    "bonus.wav",       "beep.wav",
    "at.wav",        "angoisse.wav",   "angoisse2.wav",    "alienexp.wav",    "alien_sound.wav",
    "alien_sound2.wav", "alien_fire.wav", "bg.wav"};

bool is_reactor_overlay(const std::string& picture) { return picture.rfind("reacteur", 0) == 0; }

void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_picture(const fs::path& path) {
  // File colours: 0 black, 1 light red, 2 white, 3 transparent (top-left corner).
  const std::vector<Rgb> colors = {{0, 0, 0}, {255, 85, 85}, {255, 255, 255}, {9, 9, 9}};
  const int w = 10, h = 8;
  std::vector<uint8_t> px(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      px[static_cast<size_t>(y * w + x)] =
          x == 0 && y == 0 ? 3 : (x == 0 || y == 0 || x == w - 1 || y == h - 1) ? 0 : uint8_t(1 + (x + y) % 2);
  if (path.extension() == ".gif")
    testing::write_gif(path.string(), w, h, colors, px, 3);
  else
    testing::write_palette_png(path.string(), w, h, colors, px, 3);
}

std::string wav_bytes() {
  auto put16 = [](std::string& s, uint32_t v) {
    s.push_back(static_cast<char>(v & 0xff));
    s.push_back(static_cast<char>((v >> 8) & 0xff));
  };
  auto put32 = [&](std::string& s, uint32_t v) {
    put16(s, v & 0xffff);
    put16(s, v >> 16);
  };
  const uint32_t frames = 64, channels = 2, rate = 22050, bytes = frames * channels * 2;
  std::string w = "RIFF";
  put32(w, 36 + bytes);
  w += "WAVEfmt ";
  put32(w, 16);
  put16(w, 1);  // PCM
  put16(w, channels);
  put32(w, rate);
  put32(w, rate * channels * 2);
  put16(w, channels * 2);
  put16(w, 16);
  w += "data";
  put32(w, bytes);
  w.append(bytes, '\0');
  return w;
}

std::string default_score_file() {
  std::string s;
  for (int v = 1000; v >= 100; v -= 100) s += " " + std::to_string(v) + " \r\n";
  return s;
}

ProgramFolder::ProgramFolder() : old_(fs::current_path()) {
  fs::create_directories(data());
  for (const std::string& name : kPictures) write_picture(data() / name);
  const std::string wav = wav_bytes();
  for (const std::string& name : kSounds) write_file(data() / name, wav);
  write_file(data() / "score.txt", default_score_file());
  fs::current_path(dir_.path());
}

ProgramFolder::~ProgramFolder() {
  std::error_code ec;
  fs::current_path(old_, ec);
}

std::vector<int> box_numbers(const HeadlessHost& host, size_t from) {
  std::vector<int> out;
  for (size_t k = from; k < host.boxes().size(); ++k) out.push_back(host.boxes()[k].number);
  return out;
}

// --- the random player ---------------------------------------------------------

PlayStats play(HeadlessHost& host, const PlayOptions& o) {
  std::mt19937_64 rng(o.seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  auto chance = [&](double p) { return unit(rng) < p; };
  PlayStats stats;

  const int held_keys[] = {kKeyLeft, kKeyRight, kKeySpace};
  const int autoplay_bits[] = {autoplay::kLeft, autoplay::kRight, autoplay::kSpace};
  bool held[3] = {false, false, false};
  bool esc_held = false;
  autoplay::Player player;
  Section running = Section::screen_setup;  // the section that presents
  host.on_present = [&](int) {
    const int chosen = o.autoplay ? player.choose(running) : 0;  // once a frame: it tracks speeds
    for (int k = 0; k < 3; ++k) {
      bool want = held[k];
      if (o.autoplay) want = (chosen & autoplay_bits[k]) != 0;
      if (chance(o.press_chance)) want = !want;
      if (want == held[k]) continue;
      want ? host.press(held_keys[k]) : host.release(held_keys[k]);
      held[k] = want;
    }
    if (esc_held) {
      host.release(kKeyEsc);
      esc_held = false;
    } else if (o.allow_esc && chance(1.0 / 40000)) {
      host.press(kKeyEsc);
      esc_held = true;
    }
    if (chance(o.press_chance / 4)) {
      static const char typed[] = "ssS x1\x1b";
      host.type(std::string(1, typed[rng() % (sizeof typed - 1)]));
    }
    if (o.allow_pause && chance(1.0 / 5000)) host.press_pause();
  };
  // The game is held at its next statement boundary, where a key press ends
  // the pause (the headless host has no time to pass while it holds).
  host.on_poll = [&] {
    if (host.paused()) host.press(kKeySpace);
  };

  platform_start(&host);
  reset_world();
  int back_at_new_game = -1;  // the frame count when the last ended game handed back
  try {
    Section s = Section::screen_setup;
    while (host.frames_presented() < o.max_frames) {
      if (s == Section::new_game && stats.games > 0) back_at_new_game = host.frames_presented();
      if (o.games > 0 && stats.games >= o.games && back_at_new_game >= 0 &&
          host.frames_presented() >= back_at_new_game + 100)
        break;
      if (s == Section::takeoff_loop && o.one_life) g.lives = 1;
      if (s == Section::stage_setup) {
        if (chance(o.warp_chance)) {
          g.level = static_cast<double>(1 + rng() % 5);
          g.stage = static_cast<double>(1 + rng() % 8);
        }
        const int stage = static_cast<int>(g.stage);
        if (stage >= 1 && stage <= 8) ++stats.stages_seen[static_cast<size_t>(stage)];
        stats.max_level = std::max(stats.max_level, static_cast<int>(g.level));
      }
      if (s == Section::game_over) ++stats.games;
      running = s;
      s = run_section(s);
      if (s == Section::boot_screen) stats.boxes_at_boot = host.boxes().size();
      if (o.after_section) o.after_section(s);
    }
  } catch (const GameStop&) {
    stats.stopped = true;
  }
  host.on_present = nullptr;
  host.on_poll = nullptr;
  stats.frames = host.frames_presented();
  return stats;
}

}  // namespace valkore::test
