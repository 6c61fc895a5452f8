// Test program: the screen handed to a child and taken back.
//   handoff_runner parent CHILD-KIND   draws a screen full of text, runs
//     a child (after a key), shows BACK in the bottom-right cell's row and
//     ends after one more key.  CHILD-KIND: "ours" runs this program as
//     "child" with the screen shared, "killed" as "child-killed", "foreign"
//     runs /bin/true without it.
//   handoff_runner child               starts as a menu does (mode 3 set
//     again over the screen it found, which it puts back), changes one
//     cell, waits for a key and ends.  child-killed: dies there by SIGKILL.
#include <signal.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/console.h"

namespace {

int child(bool killed) {
  std::vector<unsigned char> found(static_cast<std::size_t>(kv::ScreenRows() * kv::ScreenCols() * 2));
  kv::ScreenRetrieve(found.data());
  kv::textmode(3);
  kv::_setcursortype(kv::kNoCursor);
  kv::ScreenUpdate(found.data());
  kv::ScreenPutString("C", 0x4F, 40, 12);
  kv::getkey();
  if (killed) ::raise(SIGKILL);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strncmp(argv[1], "child", 5) == 0) return child(std::strcmp(argv[1], "child-killed") == 0);
  const std::string kind = argc > 2 ? argv[2] : "ours";
  const int mode = kv::ScreenMode();
  kv::textmode(3);
  kv::_setcursortype(kv::kNoCursor);
  for (int row = 0; row < kv::ScreenRows(); ++row) {
    std::string line;
    for (int col = 0; col < kv::ScreenCols(); ++col) line += static_cast<char>('a' + (row + col) % 26);
    kv::ScreenPutString(line.c_str(), 0x10 + row % 7, 0, row);
  }
  kv::ScreenPutString("READY", 0x70, 0, 0);
  kv::getkey();
  const std::string self = "'" + std::string(argv[0]) + "'";
  const std::string command = kind == "ours"     ? self + " child"
                              : kind == "killed" ? self + " child-killed"
                                                 : "/bin/true";
  kv::console_share_screen(kind != "foreign");
  kv::console_suspend();
  const int rc = std::system(command.c_str());
  kv::console_resume();
  kv::ScreenPutString(rc == 0 || kind == "killed" ? "BACK" : "FAIL", 0x70, 76, 24);
  kv::getkey();
  kv::REGS r{};
  r.h.ah = 0;
  r.h.al = static_cast<std::uint8_t>(mode);
  kv::int86(kv::kVideoService, r);
  return 0;
}
