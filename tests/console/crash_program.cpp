// Test program: enters text mode with mouse reports on and the cursor
// hidden, shows READY, waits for a key and then dies the way argv[1] says:
// segv (a write through a null pointer, which a sanitizer reports first),
// fault (a write to a page without access), abort, overflow (a heap
// read past the end, which only a sanitizer catches), or handoff-oom (an
// allocation that fails after the terminal was handed to a child, with
// the alternate screen still on).
#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/console.h"
#include "platform/terminal/port.h"

namespace {

volatile int* volatile g_nowhere = nullptr;
volatile std::size_t g_too_much = static_cast<std::size_t>(-1) / 4;

}  // namespace

int main(int argc, char** argv) {
  const char* how = argc > 1 ? argv[1] : "segv";
  kv::textmode(3);
  kv::_setcursortype(kv::kNoCursor);
  kv::platform::terminal_port().set_mouse_reporting(true);
  kv::textcolor(kv::YELLOW);
  kv::textbackground(kv::BLUE);
  kv::ScreenPutString("READY", 0x1E, 0, 0);
  kv::getkey();
  if (std::strcmp(how, "abort") == 0) std::abort();
  if (std::strcmp(how, "handoff-oom") == 0) {
    kv::console_suspend();
    std::vector<char> args(g_too_much);
    return args[0];
  }
  if (std::strcmp(how, "fault") == 0) {
    void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
  }
  if (std::strcmp(how, "overflow") == 0) {
    std::vector<int> v(4);
    volatile int* p = v.data();
    return p[argc + 8];
  }
  *g_nowhere = 1;
  return 0;
}
