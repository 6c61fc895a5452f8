// The screen image shared by the programs of the system on one terminal:
// attached from the program that started this one, or made new for the
// programs this one starts.
#pragma once
#include <cstdint>

#include "platform/screen.h"

namespace kv::platform {

class SharedImage {
 public:
  // The image named by kScreenFdVar when it is one for this same terminal
  // (`terminal`: the device shown, 0 for none); otherwise a new one, which
  // the programs started from here find, in mode kModeTerminal.  Memory of
  // our own when no shared memory can be had.
  explicit SharedImage(std::uint64_t terminal);
  SharedImage(const SharedImage&) = delete;
  SharedImage& operator=(const SharedImage&) = delete;

  ScreenImage& image() { return *img_; }
  const ScreenImage& image() const { return *img_; }
  // Found, not made: a program of the system started this one and owns
  // the terminal's screens.
  bool inherited() const { return inherited_; }

  // Whether the programs started from now on get the image: programs of
  // the system do, any other program gets neither the descriptor nor its
  // name.
  void share(bool on);

  // An image others have written may hold anything: the cursor back on
  // the screen, an unknown mode taken as the terminal's own.  What the
  // terminal shows must be repainted from it after.
  void distrust();

 private:
  ScreenImage* img_ = nullptr;
  ScreenImage local_{};
  int fd_ = -1;  // the shared image's descriptor, -1 when there is none
  bool inherited_ = false;
};

}  // namespace kv::platform
