// The screen image shared by the programs of the system on one terminal:
// attached from the program that started this one, or made new for the
// programs this one starts.
#pragma once
#include <cstdint>
#include <string>

#include "platform/pc/screen.h"
#include "platform/terminal/caps.h"

namespace kv::platform {

// Environment variable naming the descriptor of the shared screen image,
// set for the programs of the system only.
constexpr const char* kScreenFdVar = "KV_SCREEN_FD";

// What the terminal's text screen shows, as the program that drew it last
// hands the terminal over.  `ticket` 0: nobody vouches for it; otherwise
// the program that wrote it last; the other side trusts only a ticket
// that is not its own, so a program that knows nothing of this record
// (one that is not ours, or got no image) leaves the terminal unknown.
struct ScreenHandoff {
  std::uint32_t ticket;
  std::int32_t rows;  // the terminal's size when it was written
  std::int32_t cols;
  Cell cells[kCells];
};

// The terminfo answers the programs of the system need, as the program
// that made the image read them, so that the programs it starts need not
// read the entry again.  `name` empty: none handed down.
struct SharedTermInfo {
  char name[64];
  std::uint32_t flags;
  std::int32_t colors;
  char enacs[16], smacs[16], rmacs[16], se[32], acsc[160];
};
// An entry as it travels, and back; false where it cannot (a string too
// long, an entry not found) or, coming back, where it is not one for
// `name` or not whole.
bool pack_terminfo(const std::string& name, const TermInfo& info, SharedTermInfo& out);
bool unpack_terminfo(const SharedTermInfo& in, const std::string& name, TermInfo& out);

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

  // The answers for the terminal `name` that came down with the image
  // named in the environment, read before any image is attached (the
  // terminal's abilities decide whether one is); false when none came for
  // that name.
  static bool handed_down_terminfo(const std::string& name, TermInfo& info);
  // Hands the entry down with the image made here.
  void hand_down_terminfo(const std::string& name, const TermInfo& info);

  // Whether the programs started from now on get the image: programs of
  // the system do, any other program gets neither the descriptor nor its
  // name.
  void share(bool on);

  // An image others have written may hold anything: the cursor back on
  // the screen, an unknown mode taken as the terminal's own.  What the
  // terminal shows must be repainted from it after.
  void distrust();

  // Vouches for what the terminal shows (`shown` null: unknown) on a
  // terminal of rows x cols, as this program hands it to a child or, at
  // its end, back to its parent.
  void vouch(const Cell* shown, int rows, int cols);
  // The cells the terminal shows as the other side vouched for them: the
  // parent at our start (take_over), or the child just ended (take_back);
  // null when nobody of ours vouches for a terminal of this size.  Taking
  // over clears the record: while we run nobody else can say.  After a
  // child that wrote nothing (`untouched`) our own ticket stands too.
  const Cell* take_over(int rows, int cols);
  const Cell* take_back(int rows, int cols, bool untouched = false);

 private:
  struct Layout {
    ScreenImage image;
    ScreenHandoff handoff;
    SharedTermInfo terminfo;
  };
  const Cell* vouched(int rows, int cols, bool own_too = false) const;

  ScreenImage* img_ = nullptr;
  ScreenHandoff* handoff_ = nullptr;
  SharedTermInfo* terminfo_ = nullptr;
  std::uint32_t given_ = 0;  // the ticket we wrote last, 0 none
  Layout local_{};
  // Names the image in the environment of the programs started from now
  // on, or nothing.
  void name_in_environment(bool on);

  int fd_ = -1;  // the shared image's descriptor, -1 when there is none
  bool inherited_ = false;
};

}  // namespace kv::platform
