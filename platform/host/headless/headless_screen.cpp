/*
 * Plays a queue of scripted steps as input and keeps the presented pixels in memory. WaitEvent
 * takes a pending wake first, then the front step; Present puts a Close at the front of the same
 * queue when the frame limit is reached. The mutex covers the queue and the wake flag.
 */
#include "host/headless/headless_screen.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace host {

std::unique_ptr<Screen> CreateHeadlessScreen() { return std::make_unique<HeadlessScreen>(); }

bool HeadlessScreen::Open(int width, int height, const Settings& settings, std::string* error) {
  if (width <= 0 || height <= 0) {
    if (error) *error = "the screen size must be positive";
    return false;
  }
  Resize(width, height);
  quitAfterFrames_ = settings.quitAfterFrames;
  return true;
}

void HeadlessScreen::Resize(int width, int height) {
  width_ = width;
  height_ = height;
  // The old picture goes too: every pixel reads kUnpresented until a present covers it.
  frame_.assign(static_cast<size_t>(width) * height, kUnpresented);
}

void HeadlessScreen::Present(const gdi::Framebuffer& framebuffer, const gdi::Rect& dirty) {
  ++presentCount_;
  lastPresented_ = dirty;
  gdi::Rect area = gdi::Intersect(gdi::Intersect(dirty, framebuffer.Bounds()), {0, 0, width_, height_});
  for (int y = area.top; y < area.bottom; ++y) {
    const uint32_t* row = framebuffer.Pixels().data() + static_cast<size_t>(y) * framebuffer.width();
    std::copy(row + area.left, row + area.right,
              frame_.begin() + static_cast<ptrdiff_t>(y) * width_ + area.left);
  }
  // Tested for equality, so the Close is queued once; a limit of 0 never matches, as the count is
  // already at least 1.
  if (presentCount_ == quitAfterFrames_) PushFront(Event{EventType::Close});
}

bool HeadlessScreen::WaitEvent(Event* event, int timeoutMs) {
  for (;;) {
    std::unique_lock lock(mutex_);
    if (wakePending_) {
      wakePending_ = false;
      *event = Event{EventType::Wake};
      return true;
    }
    if (!script_.empty()) {
      Step step = std::move(script_.front());
      script_.pop_front();
      if (!step.action) {
        *event = step.event;
        ++now_;
        return true;
      }
      // The action runs unlocked, since Push and Wake lock this same non-recursive mutex.
      lock.unlock();
      step.action();
      // The action may have posted messages: the pump looks at its queue
      // again before it waits for the next event.
      *event = Event{EventType::Wake};
      return true;
    }
    // A timeout of 0 or more ends at once, without sleeping or moving the clock.
    if (timeoutMs >= 0) return false;
    std::fprintf(stderr, "headless screen: the program waits for input and the script has none left\n");
    std::abort();
  }
}

void HeadlessScreen::Wake() {
  std::lock_guard lock(mutex_);
  // A flag, not a count: several wakes before one wait give a single Wake event.
  wakePending_ = true;
}

void HeadlessScreen::Push(const Event& event) {
  std::lock_guard lock(mutex_);
  script_.push_back({event, {}});
}

void HeadlessScreen::PushFront(const Event& event) {
  std::lock_guard lock(mutex_);
  script_.push_front({event, {}});
}

void HeadlessScreen::PushAction(std::function<void()> action) {
  std::lock_guard lock(mutex_);
  script_.push_back({Event{}, std::move(action)});
}

bool HeadlessScreen::ScriptEmpty() const {
  std::lock_guard lock(mutex_);
  return script_.empty();
}

}  // namespace host
