#include "platform/sdl/sdl_host.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include "platform/codec/codec.h"
#include "platform/core/errors.h"
#include "platform/core/screen_convert.h"
#include "platform/core/text_files.h"
#include "platform/platform.h"
#include "platform/sdl/box_font.h"
#include "platform/sdl/window_system.h"

namespace valkore::sdl {

namespace {

constexpr int kWindowWidth = kScreenWidth;
constexpr int kWindowHeight = kScreenHeight;
constexpr Uint32 kVideoFlags = SDL_SWSURFACE;

// How long the game thread may take to reach its next statement boundary
// after a stop before the program ends without it.
constexpr auto kStopGrace = std::chrono::milliseconds(500);

// One pass of the platform thread sleeps this long, 15 ms and then 1 ms.
constexpr auto kPassSleep = std::chrono::milliseconds(16);

// What wakes the platform thread from its wait: a counter that any thread,
// and the signal handler, adds to. Made once, for the whole process.
std::atomic<int> wake_fd{-1};
static_assert(std::atomic<int>::is_always_lock_free, "read in a signal handler");

void make_wake_fd() {
  if (wake_fd.load() < 0) wake_fd.store(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
}

// Async-signal-safe.
void wake_platform() {
  const int fd = wake_fd.load();
  if (fd < 0) return;
  const int saved = errno;
  const uint64_t one = 1;
  (void)!write(fd, &one, sizeof one);
  errno = saved;
}

// SIGTERM, SIGINT and SIGHUP (the terminal closed), noted here and turned
// into the stop by the platform thread at once (SDL's own handler would push
// an event from inside the signal).
volatile sig_atomic_t termination_signal = 0;

void note_termination(int) {
  termination_signal = 1;
  wake_platform();
}

void fail(const char* why) { std::fprintf(stderr, "valkore: %s\n", why); }

}  // namespace

SdlHost::SdlHost() : epoch_(std::chrono::steady_clock::now()) {}

SdlHost::~SdlHost() { shut_down(); }

bool SdlHost::start() {
  std::lock_guard sdl(sdl_mutex_);
  // Before the first line on stderr: a write to a pipe whose reader has gone
  // (stderr, the X server's connection) fails with EPIPE and ends nothing.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  struct sigaction action {};
  action.sa_handler = note_termination;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  // A SIGHUP that the program was started to ignore (nohup) stays ignored.
  struct sigaction hangup {};
  sigaction(SIGHUP, nullptr, &hangup);
  if (hangup.sa_handler != SIG_IGN) sigaction(SIGHUP, &action, nullptr);
  make_wake_fd();
  if (wake_fd.load() < 0) {
    fail("the platform thread's wake-up cannot be made");
    return false;
  }
  // What SDL was told. Without a driver named it would fall back to drawing
  // in the terminal: the display drivers are tried here one by one instead.
  const char* named = std::getenv("SDL_VIDEODRIVER");
  if (named && *named) {
    // No SDL_INIT_TIMER: the host keeps its own clock and sleeps itself, and
    // SDL's timer thread would wake every millisecond for nothing.
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
      fail("the video driver SDL_VIDEODRIVER names cannot start");
      return false;
    }
    sdl_started_ = true;
  } else {
    if (SDL_Init(0) < 0) {
      fail("SDL cannot start");
      return false;
    }
    sdl_started_ = true;
    for (const char* driver : display_drivers()) {
      if (SDL_VideoInit(driver, 0) == 0) {
        video_started_alone_ = true;
        break;
      }
    }
    if (!video_started_alone_) {
      fail("no display: DISPLAY is not set or cannot be opened");
      return false;
    }
  }
  end_program_when_display_lost("valkore: the display went away", kExitPlatformFailed);
  note_key_presses();
  SDL_WM_SetCaption("Untitled", "Untitled");
  surface_ = SDL_SetVideoMode(kWindowWidth, kWindowHeight, 32, kVideoFlags);
  if (!surface_) {
    fail("the window cannot be opened");
    return false;
  }
  SDL_EnableUNICODE(1);
  SDL_EnableKeyRepeat(0, 0);  // the keyboard repeats keys itself, on its own clock
  SDL_EventState(SDL_MOUSEMOTION, SDL_IGNORE);

  SDL_Rect** list = SDL_ListModes(nullptr, SDL_FULLSCREEN | kVideoFlags);
  if (list == reinterpret_cast<SDL_Rect**>(-1)) {
    // Any size will do: the picture's own, and the smallest 4:3 that holds it.
    modes_ = {{kFullPictureWidth, kFullPictureHeight}, {800, 600}};
  } else if (list) {
    for (; *list; ++list) modes_.push_back({(*list)->w, (*list)->h});
  }
  if (auto i = choose_mode(modes_, false)) full_mode_ = modes_[*i];
  if (auto i = choose_mode(modes_, true)) mode_4_3_ = modes_[*i];
  return true;
}

void SdlHost::shut_down() {
  std::lock_guard sdl(sdl_mutex_);
  if (audio_open_) {
    Mix_HaltChannel(-1);
    for (Mix_Chunk* c : chunks_) Mix_FreeChunk(c);
    chunks_.clear();
    Mix_CloseAudio();
    samples_.clear();
    audio_open_ = false;
  }
  if (sdl_started_) {
    // Video started by SDL_VideoInit is not among what SDL_Quit ends.
    if (video_started_alone_) SDL_VideoQuit();
    video_started_alone_ = false;
    SDL_Quit();
    sdl_started_ = false;
    surface_ = nullptr;
  }
}

int SdlHost::run(const std::function<void()>& game) {
  std::thread game_thread([this, &game] {
    try {
      game();
    } catch (const GameStop&) {
      // the stop unwound the game
    } catch (const std::bad_alloc&) {
      valkore::critical_error(kMemText);  // never returns: the program ends
    }
    game_done_ = true;
    wake_platform();
  });
  auto pass_end = std::chrono::steady_clock::now();
  for (unsigned pass = 0; !game_done_; ++pass) {
    if (pass % 2 == 0 && handed_over_) {
      // A presentation pass after the hand-over has nothing to do: one wait
      // to the end of the event pass's sleeps.
      if (!wait_until(pass_end + 2 * kPassSleep)) break;
      ++pass;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    take_termination_signal();
    if (pass % 2 == 0) {
      present_pass();
    } else {
      event_pass();
    }
    attend();
    pass_end = std::chrono::steady_clock::now();
  }
  game_thread.join();
  shut_down();
  std::lock_guard lock(mutex_);
  return exit_status_;
}

SdlHost::PassRecord SdlHost::pass_record() {
  std::lock_guard lock(mutex_);
  return record_;
}

// --- platform thread -----------------------------------------------------------

void SdlHost::attend() {
  service_box();
  bool critical, stopping;
  int status;
  {
    std::lock_guard lock(mutex_);
    critical = critical_exit_;
    stopping = stop_requested_;
    status = exit_status_;
  }
  if (critical) {
    // The game thread waits in the critical box for good: the program
    // ends at once.
    shut_down();
    std::_Exit(0);
  }
  if (stopping && !stop_seen_) stop_seen_ = std::chrono::steady_clock::now();
  if (stop_seen_ && !game_done_ && std::chrono::steady_clock::now() - *stop_seen_ > kStopGrace &&
      !core::save_in_progress()) {
    // The game thread is held inside one statement (a file that never
    // answers, ...): the program ends without it, but never in the middle
    // of a save. SDL is shut down only when that statement is not inside it.
    if (sdl_mutex_.try_lock()) {
      sdl_mutex_.unlock();
      shut_down();
    }
    std::_Exit(status);
  }
}

// A SIGTERM, SIGINT or SIGHUP that the handler noted becomes the stop.
void SdlHost::take_termination_signal() {
  if (!termination_signal) return;
  termination_signal = 0;
  request_stop(0);
}

bool SdlHost::wait_until(std::chrono::steady_clock::time_point deadline) {
  using std::chrono::steady_clock;
  for (;;) {
    take_termination_signal();
    attend();
    if (game_done_) return false;
    const auto now = steady_clock::now();
    if (now >= deadline) return true;
    auto until = deadline;
    if (stop_seen_) {
      // The grace of a stop ends on time; past it, a save in progress is
      // looked at again every pass.
      const auto grace_end = *stop_seen_ + kStopGrace;
      until = std::min(until, grace_end > now ? grace_end + std::chrono::microseconds(1) : now + kPassSleep);
    }
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(until - now).count();
    const timespec timeout{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    pollfd fd{wake_fd.load(), POLLIN, 0};
    // Woken by the counter, or by a signal handled in this thread.
    const bool woken = ppoll(&fd, 1, &timeout, nullptr) != 0;
    if (woken) {
      uint64_t count;
      (void)!read(fd.fd, &count, sizeof count);  // non-blocking: nothing to read after a signal
    }
    std::lock_guard lock(mutex_);
    ++record_.waits;
    if (woken) {
      ++record_.woken;
      record_.last_woken_ms = now_ms();
    }
  }
}

void SdlHost::present_pass() {
  Image frame;
  Palette palette;
  bool handover = false, snapshot = false;
  {
    std::unique_lock lock(mutex_);
    if (handed_over_ || box_.open) return;
    if (!handover_pending_) {
      // The screen as it is now: the game thread takes it at its next
      // statement boundary, at once when it is asleep in a wait. A game busy
      // for longer has it shown by a later pass.
      snapshot_wanted_ = true;
      update_attention();
      cv_.notify_all();
      cv_.wait_for(lock, std::chrono::milliseconds(15),
                   [&] { return snapshot_ready_ || handover_pending_ || stop_requested_ || game_done_; });
    }
    if (handover_pending_) {
      frame = std::move(handover_frame_);
      palette = handover_palette_;
      handover = true;
    } else if (snapshot_ready_) {
      frame = std::move(snapshot_);
      snapshot_ready_ = false;
      snapshot = true;
    }
  }
  if (handover || snapshot) {
    std::lock_guard sdl(sdl_mutex_);
    present_locked(frame, handover ? palette : vga_palette());
  }
  if (handover) {
    std::lock_guard lock(mutex_);
    handover_pending_ = false;
    handed_over_ = true;
    snapshot_wanted_ = false;
    update_attention();
    cv_.notify_all();
  }
}

void SdlHost::event_pass() {
  std::vector<SDL_Event> events;
  {
    std::lock_guard sdl(sdl_mutex_);
    SDL_Event e;
    while (SDL_PollEvent(&e)) events.push_back(e);
  }
  for (const SDL_Event& e : events) handle_event(e);
  std::lock_guard lock(mutex_);
  const double now = now_ms();
  keyboard_.tick(now);
  record_.event_pass_ms[record_.event_passes++ % PassRecord::kKept] = now;
}

void SdlHost::handle_event(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      request_stop(0);
      return;
    case SDL_ACTIVEEVENT: {
      if (e.active.state & SDL_APPINPUTFOCUS) has_focus_ = e.active.gain;
      if (e.active.state & SDL_APPACTIVE) visible_ = e.active.gain;
      std::lock_guard lock(mutex_);
      keyboard_.set_focus(has_focus_ && visible_);
      return;
    }
    case SDL_KEYUP: {
      std::lock_guard lock(mutex_);
      keyboard_.key_up(e.key.keysym.sym, now_ms());
      return;
    }
    case SDL_KEYDOWN: {
      SDL_keysym k = e.key.keysym;
      // Alt and Ctrl as the X server had them at this press: SDL forgets
      // them at each change of focus, and an Enter whose Alt was lost would
      // answer a box.
      k.mod = static_cast<SDLMod>(key_press_modifiers(k.scancode, k.mod));
      const bool ctrl_break = k.sym == SDLK_BREAK || (k.sym == SDLK_PAUSE && (k.mod & KMOD_CTRL));
      const bool alt_enter = (k.sym == SDLK_RETURN || k.sym == SDLK_KP_ENTER) && (k.mod & KMOD_ALT);
      bool boxed;
      {
        std::lock_guard lock(mutex_);
        boxed = box_.open;
      }
      if (boxed && !ctrl_break && !alt_enter) {
        box_event(e);
        return;
      }
      KeyAction action;
      {
        std::lock_guard lock(mutex_);
        action = boxed ? (ctrl_break ? KeyAction::stop : KeyAction::toggle_display)
                       : keyboard_.key_down(k.sym, k.mod, k.unicode, now_ms());
        if (action == KeyAction::pause || action == KeyAction::resume) {
          update_attention();
          cv_.notify_all();
        }
      }
      if (action == KeyAction::stop) request_stop(0);
      if (action == KeyAction::toggle_display) toggle_display();
      return;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      box_event(e);
      return;
    default:
      return;
  }
}

void SdlHost::box_event(const SDL_Event& e) {
  std::unique_lock lock(mutex_);
  if (!box_.open) return;
  if (e.type == SDL_KEYDOWN) {
    const int button = button_for_key(box_.box, e.key.keysym.sym);
    lock.unlock();
    if (button >= 0) answer_box(button);
    return;
  }
  if (e.button.button != SDL_BUTTON_LEFT) return;
  const Box box = box_.box;
  lock.unlock();
  int x, y;
  {
    std::lock_guard sdl(sdl_mutex_);
    x = (e.button.x - offset_x_) / scale_;
    y = (e.button.y - offset_y_) / scale_;
  }
  const int button = button_at(layout_box(box, kScreenWidth, kScreenHeight), x, y);
  lock.lock();
  if (e.type == SDL_MOUSEBUTTONDOWN) {
    box_.pressed = button;
    return;
  }
  const bool clicked = button >= 0 && button == box_.pressed;
  box_.pressed = -1;
  lock.unlock();
  if (clicked) answer_box(button);
}

void SdlHost::answer_box(int button) {
  {
    std::lock_guard lock(mutex_);
    if (!box_.open) return;
    box_.open = false;
    box_.answer = button;
    cv_.notify_all();
  }
  // Take the box off the picture.
  std::lock_guard sdl(sdl_mutex_);
  if (display_ != DisplayState::window) SDL_ShowCursor(SDL_DISABLE);
  surface_current_ = false;
  if (shown_.pixels.empty()) {
    // Nothing presented yet: the screen is black.
    if (surface_) {
      SDL_FillRect(surface_, nullptr, SDL_MapRGB(surface_->format, 0, 0, 0));
      SDL_UpdateRect(surface_, 0, 0, 0, 0);
    }
    return;
  }
  present_locked(shown_, shown_palette_);
}

void SdlHost::service_box() {
  Box box;
  {
    std::lock_guard lock(mutex_);
    if (!box_.open || box_.drawn) return;
    box_.drawn = true;
    box = box_.box;
  }
  std::lock_guard sdl(sdl_mutex_);
  draw_box_locked(box);
}

void SdlHost::toggle_display() {
  bool boxed;
  {
    std::lock_guard sdl(sdl_mutex_);
    const DisplayState next = next_display_state(display_, full_mode_, mode_4_3_);
    if (next == display_) return;
    if (!set_display(next)) {
      fail("the display cannot be switched");
      request_stop(kExitPlatformFailed);
      return;
    }
    present_locked(shown_, shown_palette_);
  }
  {
    std::lock_guard lock(mutex_);
    boxed = box_.open;
    if (boxed) box_.drawn = false;  // drawn again over the new surface
  }
  if (boxed) service_box();
}

void SdlHost::request_stop(int status) {
  std::lock_guard lock(mutex_);
  if (!stop_requested_) exit_status_ = status;
  stop_requested_ = true;
  update_attention();
  cv_.notify_all();
  wake_platform();
}

// --- game thread -----------------------------------------------------------------

void SdlHost::update_attention() {
  attention_.store(stop_requested_ || snapshot_wanted_ || keyboard_.paused(), std::memory_order_release);
}

void SdlHost::take_snapshot() {
  snapshot_ = screen_image();
  snapshot_wanted_ = false;
  snapshot_ready_ = true;
  update_attention();
  cv_.notify_all();  // the platform thread waits for it
}

void SdlHost::poll() {
  if (!attention_.load(std::memory_order_acquire)) return;
  std::unique_lock lock(mutex_);
  for (;;) {
    if (snapshot_wanted_) take_snapshot();
    if (stop_requested_) throw GameStop{};
    if (!keyboard_.paused()) break;
    cv_.wait(lock);
  }
}

void SdlHost::stop() {
  request_stop(0);
  throw GameStop{};
}

void SdlHost::request_full_screen(const Image& screen, const Palette& palette) {
  std::lock_guard sdl(sdl_mutex_);
  if (!full_mode_ || display_ != DisplayState::window) return;
  if (!set_display(DisplayState::full_screen) && !set_display(DisplayState::window)) {
    fail("the display cannot be switched");
    request_stop(kExitPlatformFailed);
    throw GameStop{};
  }
  present_locked(screen, palette);
}

void SdlHost::present(const Image& screen, const Palette& palette) {
  if (!game_presented_) {
    // The hand-over: the platform thread shows this frame, and from then on
    // only the game presents.
    std::unique_lock lock(mutex_);
    handover_frame_ = screen;
    handover_palette_ = palette;
    handover_pending_ = true;
    cv_.wait(lock, [&] { return handed_over_ || stop_requested_; });
    if (!handed_over_) throw GameStop{};
    game_presented_ = true;
    return;
  }
  std::lock_guard sdl(sdl_mutex_);
  present_locked(screen, palette);
}

double SdlHost::now_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - epoch_).count();
}

void SdlHost::sleep_ms(double ms) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                             std::chrono::duration<double, std::milli>(ms));
  std::unique_lock lock(mutex_);
  for (;;) {
    if (snapshot_wanted_) take_snapshot();
    if (stop_requested_) return;  // the next statement boundary stops the game
    if (!cv_.wait_until(lock, deadline, [&] { return snapshot_wanted_ || stop_requested_; })) return;
  }
}

bool SdlHost::key_held(int code) {
  std::lock_guard lock(mutex_);
  return keyboard_.held(code);
}

std::string SdlHost::read_key() {
  std::lock_guard lock(mutex_);
  return keyboard_.read();
}

bool SdlHost::show_box(std::unique_lock<std::mutex>& lock, const Box& box, int& answer) {
  if (stop_requested_) return false;
  box_ = OpenBox{};
  box_.open = true;
  box_.box = box;
  wake_platform();  // it draws the box
  cv_.wait(lock, [&] { return box_.answer >= 0 || stop_requested_; });
  box_.open = false;
  answer = box_.answer;
  return answer >= 0;
}

bool SdlHost::error_box(int number, int line, const std::string& description) {
  std::unique_lock lock(mutex_);
  int answer = -1;
  if (!show_box(lock, runtime_error_box(number, line, description), answer)) throw GameStop{};
  if (answer == 0) return true;
  lock.unlock();
  request_stop(0);  // "No" ends the program
  throw GameStop{};
}

void SdlHost::critical_error(int number) {
  std::unique_lock lock(mutex_);
  int answer = -1;
  show_box(lock, critical_error_box(number), answer);
  critical_exit_ = true;
  wake_platform();
  for (;;) cv_.wait(lock);  // the platform thread ends the program
}

// --- sound (game thread) ---------------------------------------------------------

bool SdlHost::open_audio() {
  if (audio_open_) return true;
  if (Mix_OpenAudio(22050, AUDIO_S16SYS, 2, 1024) < 0) return false;
  Mix_AllocateChannels(256);
  audio_open_ = true;
  return true;
}

void SdlHost::need_audio(std::unique_lock<std::mutex>& sdl) {
  if (open_audio()) return;
  sdl.unlock();
  request_stop(kExitAudioFailed);
  throw GameStop{};
}

Mix_Chunk* SdlHost::chunk(int handle) {
  if (handle < 2 || static_cast<size_t>(handle - 2) >= chunks_.size()) return nullptr;
  return chunks_[static_cast<size_t>(handle - 2)];
}

int SdlHost::load_sound(const std::string& path) {
  // Read and checked before SDL is entered; the mixer plays the very samples
  // the codec checked, made at the device's rate when it cannot convert it,
  // then in the device's format as its own loader would make them. They are
  // held here, in a buffer of their exact length: the mixer's loader keeps
  // room for the unconverted length, twice the sound where a rate is halved.
  std::optional<std::string> bytes = codec::read_sound(path);
  std::unique_lock sdl(sdl_mutex_);
  need_audio(sdl);
  if (!bytes) return 0;
  int rate = 0, channels = 0;
  Uint16 format = 0;
  Mix_QuerySpec(&rate, &format, &channels);
  *bytes = codec::resample_plain_wav(std::move(*bytes), rate);
  std::optional<std::vector<uint8_t>> samples =
      codec::device_samples(std::move(*bytes), rate, format, channels);
  if (!samples) return 0;
  // Room first, so that nothing can fail between the chunk and its samples.
  chunks_.reserve(chunks_.size() + 1);
  samples_.reserve(samples_.size() + 1);
  Mix_Chunk* c = Mix_QuickLoad_RAW(samples->data(), static_cast<Uint32>(samples->size()));
  if (!c) return 0;
  const int channel = static_cast<int>(chunks_.size());
  if (channel >= Mix_AllocateChannels(-1)) Mix_AllocateChannels(channel + 1);
  Mix_Volume(channel, MIX_MAX_VOLUME);
  chunks_.push_back(c);
  samples_.push_back(std::move(*samples));
  return channel + 2;
}

// Each sound owns the channel of its handle, so playing it again restarts it.
void SdlHost::play_sound(int handle) {
  std::unique_lock sdl(sdl_mutex_);
  need_audio(sdl);
  if (Mix_Chunk* c = chunk(handle)) Mix_PlayChannel(handle - 2, c, 0);
}

void SdlHost::loop_sound(int handle) {
  std::unique_lock sdl(sdl_mutex_);
  need_audio(sdl);
  if (Mix_Chunk* c = chunk(handle)) Mix_PlayChannel(handle - 2, c, -1);
}

void SdlHost::stop_sound(int handle) {
  std::unique_lock sdl(sdl_mutex_);
  need_audio(sdl);
  if (chunk(handle)) Mix_HaltChannel(handle - 2);
}

// --- the surface (sdl_mutex_ held) ---------------------------------------------------

bool SdlHost::set_display(DisplayState state) {
  const std::optional<ModeSize> mode = state == DisplayState::full_screen       ? full_mode_
                                       : state == DisplayState::full_screen_4_3 ? mode_4_3_
                                                                                : std::nullopt;
  if (state != DisplayState::window && !mode) return false;
  SDL_Surface* s = mode ? SDL_SetVideoMode(mode->width, mode->height, 32, kVideoFlags | SDL_FULLSCREEN)
                        : SDL_SetVideoMode(kWindowWidth, kWindowHeight, 32, kVideoFlags);
  if (!s) return false;
  surface_ = s;
  display_ = state;
  scale_ = mode ? 2 : 1;
  offset_x_ = mode ? (mode->width - kFullPictureWidth) / 2 : 0;
  offset_y_ = mode ? (mode->height - kFullPictureHeight) / 2 : 0;
  SDL_FillRect(surface_, nullptr, SDL_MapRGB(surface_->format, 0, 0, 0));  // the black borders
  // No mouse pointer over the full-screen picture (an error box shows it).
  SDL_ShowCursor(mode ? SDL_DISABLE : SDL_ENABLE);
  colors_valid_ = false;
  surface_current_ = false;
  return true;
}

void SdlHost::present_locked(const Image& picture, const Palette& palette) {
  if (!surface_) return;
  // Only the rows that differ from what the surface shows are converted, and
  // only those reach the window; nothing at all when neither the pixels nor
  // the palette changed.
  const bool rows_shown = surface_current_ && &picture != &shown_ && picture.width == shown_.width &&
                          picture.height == shown_.height && picture.pixels.size() == shown_.pixels.size() &&
                          palette == shown_palette_;
  convert(picture, palette, rows_shown ? &shown_ : nullptr);
  if (rows_shown) {
    // The other rows are the same already.
    shown_.transparent = picture.transparent;
    const size_t w = static_cast<size_t>(picture.width);
    for (const RowBand& band : bands_) {
      const size_t at = static_cast<size_t>(band.first) * w;
      std::memcpy(shown_.pixels.data() + at, picture.pixels.data() + at, static_cast<size_t>(band.count) * w);
    }
  } else if (&picture != &shown_) {
    shown_.width = picture.width;
    shown_.height = picture.height;
    shown_.transparent = picture.transparent;
    shown_.pixels.assign(picture.pixels.begin(), picture.pixels.end());
  }
  shown_palette_ = palette;
  surface_current_ = true;
  if (rows_shown) {
    update_converted_locked();
  } else {
    SDL_UpdateRect(surface_, 0, 0, 0, 0);  // the whole surface, borders included
  }
}

void SdlHost::update_converted_locked() {
  // Each band of converted rows as one rectangle of the surface.
  rects_.clear();
  for (const RowBand& band : bands_) {
    rects_.push_back({static_cast<Sint16>(offset_x_), static_cast<Sint16>(offset_y_ + band.first * scale_),
                      static_cast<Uint16>(std::min(shown_.width, kScreenWidth) * scale_),
                      static_cast<Uint16>(band.count * scale_)});
  }
  if (!rects_.empty()) SDL_UpdateRects(surface_, static_cast<int>(rects_.size()), rects_.data());
}

void SdlHost::convert(const Image& picture, const Palette& palette, const Image* unchanged) {
  bands_.clear();
  if (!colors_valid_ || palette != colors_palette_) {
    std::array<uint32_t, 256> pixels;
    for (size_t i = 0; i < palette.size(); ++i) {
      pixels[i] = SDL_MapRGB(surface_->format, palette[i].r, palette[i].g, palette[i].b);
    }
    colors_ = surface_colors(pixels);
    colors_palette_ = palette;
    colors_valid_ = true;
  }
  const int w = std::min(picture.width, kScreenWidth);
  const int h = std::min(picture.height, kScreenHeight);
  if (static_cast<size_t>(picture.width) * picture.height > picture.pixels.size()) return;
  if (SDL_MUSTLOCK(surface_) && SDL_LockSurface(surface_) < 0) return;
  const SurfaceTarget target{surface_->pixels, surface_->pitch, offset_x_, offset_y_, scale_};
  convert_screen(picture.pixels.data(), unchanged ? unchanged->pixels.data() : nullptr,
                 static_cast<size_t>(picture.width), w, h, colors_, target, &bands_);
  if (SDL_MUSTLOCK(surface_)) SDL_UnlockSurface(surface_);
}

void SdlHost::draw_box_locked(const Box& box) {
  if (!surface_) return;
  Image picture = shown_;
  // Before the first presentation nothing is shown: the box goes over black,
  // in the default palette its colours are taken from.
  const bool nothing_shown = picture.width != kScreenWidth || picture.height != kScreenHeight ||
                             picture.pixels.size() != static_cast<size_t>(kScreenWidth) * kScreenHeight;
  if (nothing_shown) {
    picture.width = kScreenWidth;
    picture.height = kScreenHeight;
    picture.pixels.assign(static_cast<size_t>(kScreenWidth) * kScreenHeight, 0);
  }
  draw_box(picture, box, layout_box(box, kScreenWidth, kScreenHeight), box_font());
  convert(picture, nothing_shown ? vga_palette() : shown_palette_);
  surface_current_ = false;  // the surface shows the box, not shown_
  SDL_ShowCursor(SDL_ENABLE);
  SDL_UpdateRect(surface_, 0, 0, 0, 0);
}

// --- the program ---------------------------------------------------------------------

int run_sdl_program(const std::function<void()>& game) {
  SdlHost host;
  if (!host.start()) return kExitPlatformFailed;
  platform_start(&host);
  const int status = host.run(game);
  platform_start(nullptr);
  return status;
}

}  // namespace valkore::sdl
