// The terminfo library's calls, linked.  The only file that sees
// <term.h>: it defines a macro for every capability name.
#include "platform/terminal/caps.h"

#include <term.h>

namespace kv::platform {

const TinfoCalls* tinfo_calls() {
  static const TinfoCalls calls{
      [](const char* name, int fd, int* err) { return ::setupterm(name, fd, err); },
      [](const char* cap) -> const char* { return ::tigetstr(cap); },
      [](const char* cap) { return ::tigetflag(cap); },
      [](const char* cap) { return ::tigetnum(cap); },
      []() -> void* { return cur_term; },
      [](void* term) -> void* { return ::set_curterm(static_cast<TERMINAL*>(term)); },
      [](void* term) { return ::del_curterm(static_cast<TERMINAL*>(term)); },
  };
  return &calls;
}

}  // namespace kv::platform
