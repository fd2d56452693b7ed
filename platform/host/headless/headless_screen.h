// A screen without a display, for tests and benchmarks: it keeps what was
// presented in a frame of its own (only the dirty area of each present is
// copied, so a wrong dirty area shows) and plays a script of input events.
// When the program waits for input and the script has none left, it fails
// loudly instead of hanging. A test driver: it is a library of its own
// (platform_headless) that the tests and benchmarks link and register in
// the host's table; the program's binary carries none of it.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "host/screen.h"

namespace host {

std::unique_ptr<Screen> CreateHeadlessScreen();

class HeadlessScreen final : public Screen {
 public:
  // Takes the frame limit from the settings: after the N-th present a
  // Close event comes next, as on the SDL screen.
  bool Open(int width, int height, const Settings& settings, std::string* error) override;
  void Resize(int width, int height) override;
  void SetTitle(std::u16string_view title) override { title_ = title; }
  void SetClassName(std::u16string_view name) override { className_ = name; }
  void SetMarginColor(uint32_t rgb) override { marginColor_ = rgb; }
  void Present(const gdi::Framebuffer& framebuffer, const gdi::Rect& dirty) override;
  bool WaitEvent(Event* event, int timeoutMs) override;
  void Wake() override;
  void Raise(std::string_view activationToken) override {
    ++raiseCount_;
    raiseTokens_.emplace_back(activationToken);
  }
  void SetTextInput(bool on) override { textInput_ = on; }
  void SetTextInputArea(const gdi::Rect& area) override { textInputArea_ = area; }
  void CancelComposition() override { ++compositionsCancelled_; }
  uint32_t NowMilliseconds() override { return now_; }

  // ---- The test driver --------------------------------------------------
  // The colour of a frame's pixels that nothing presented yet.
  static constexpr uint32_t kUnpresented = 0x00FF00FF;
  // The presented pixel at (x, y) as 0x00RRGGBB.
  uint32_t Presented(int x, int y) const { return frame_[static_cast<size_t>(y) * width_ + x]; }
  // The presented pixels of row y from column x on, `count` of them.
  std::span<const uint32_t> PresentedRow(int x, int y, int count) const {
    return std::span<const uint32_t>(frame_).subspan(static_cast<size_t>(y) * width_ + x, count);
  }
  void Push(const Event& event);
  // Puts an event ahead of the rest of the script.
  void PushFront(const Event& event);
  // Runs `action` when the program next waits with every earlier event
  // handled; the wait then ends with a Wake event.
  void PushAction(std::function<void()> action);
  bool ScriptEmpty() const;
  // The clock moves on by one millisecond an event taken; this moves it
  // further, as a stylus held down lets time pass.
  void AdvanceTime(uint32_t milliseconds) { now_ += milliseconds; }
  int PresentCount() const { return presentCount_; }
  gdi::Rect LastPresented() const { return lastPresented_; }
  int RaiseCount() const { return raiseCount_; }
  // The activation token of each raise so far, oldest first (empty: none).
  const std::vector<std::string>& RaiseTokens() const { return raiseTokens_; }
  bool TextInput() const { return textInput_; }
  // The text input area last reported, in device pixels.
  gdi::Rect TextInputArea() const { return textInputArea_; }
  int CompositionsCancelled() const { return compositionsCancelled_; }
  const std::u16string& Title() const { return title_; }
  const std::u16string& ClassName() const { return className_; }
  uint32_t MarginColor() const { return marginColor_; }
  int Width() const { return width_; }
  int Height() const { return height_; }

 private:
  // One scripted step: an event, or an action when `action` is set.
  struct Step {
    Event event;
    std::function<void()> action;
  };
  mutable std::mutex mutex_;
  std::deque<Step> script_;
  bool wakePending_ = false;
  int width_ = 0;
  int height_ = 0;
  int presentCount_ = 0;
  long quitAfterFrames_ = 0;
  gdi::Rect lastPresented_;
  std::vector<uint32_t> frame_;
  int raiseCount_ = 0;
  std::vector<std::string> raiseTokens_;
  bool textInput_ = false;
  gdi::Rect textInputArea_;
  int compositionsCancelled_ = 0;
  uint32_t now_ = 0;
  std::u16string title_;
  std::u16string className_;
  uint32_t marginColor_ = 0;
};

}  // namespace host
