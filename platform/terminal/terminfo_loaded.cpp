// The terminfo library's calls, the library loaded on first use: linked
// into the menus in place of terminfo_linked.cpp, so that a menu the
// loader started, which takes the entry the loader read, never loads it.
#include <dlfcn.h>

#include "platform/terminal/caps.h"

#ifndef KV_TINFO_SONAME
#define KV_TINFO_SONAME "libtinfo.so.6"
#endif

namespace kv::platform {

namespace {

void** g_cur_term = nullptr;

template <typename F>
bool find(void* lib, const char* name, F& f) {
  f = reinterpret_cast<F>(::dlsym(lib, name));
  return f != nullptr;
}

}  // namespace

const TinfoCalls* tinfo_calls() {
  static const TinfoCalls* const calls = []() -> const TinfoCalls* {
    static TinfoCalls c{};
    void* lib = ::dlopen(KV_TINFO_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!lib) return nullptr;
    g_cur_term = static_cast<void**>(::dlsym(lib, "cur_term"));
    c.cur_term = []() -> void* { return *g_cur_term; };
    const bool ok = g_cur_term && find(lib, "setupterm", c.setupterm) && find(lib, "tigetstr", c.tigetstr) &&
                    find(lib, "tigetflag", c.tigetflag) && find(lib, "tigetnum", c.tigetnum) &&
                    find(lib, "set_curterm", c.set_curterm) && find(lib, "del_curterm", c.del_curterm);
    return ok ? &c : nullptr;
  }();
  return calls;
}

}  // namespace kv::platform
