#include "platform/terminal/crash.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>

// Only sanitized builds have runtimes to find (the programs of the others
// are linked statically, where dlopen has no place).
#ifdef KV_SANITIZED
#include <dlfcn.h>
#include <link.h>
#endif

// Present when a sanitizer's runtime is linked in: it calls back before it
// ends the program after a report (with abort_on_error=0 no signal comes).
extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

namespace kv::platform::crash {

// A program that dies of a fault or an abort (a sanitizer's
// report included) still leaves the terminal usable: the handler writes
// bytes made ready at start and puts back the settings found, with
// async-signal-safe calls only, then lets the signal end the program as
// it would have (through the handling found before: the default, or a
// sanitizer's).  Armed only while the terminal is this program's, not
// while a child or a stop has it.
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::size_t kMaxBytes = 256;

char g_bytes[kMaxBytes];
std::size_t g_len = 0;
termios g_saved{};
bool g_have_saved = false;
int g_key_fd = 0;  // the terminal the keys come from, whose settings those are
volatile std::sig_atomic_t g_armed = 0;
struct sigaction g_found[std::size(kSignals)];
alignas(16) char g_stack[64 * 1024];

void restore_terminal() {
  if (!g_armed) return;
  g_armed = 0;
  std::size_t done = 0;
  while (done < g_len) {
    const ssize_t n = ::write(1, g_bytes + done, g_len - done);
    if (n > 0)
      done += static_cast<std::size_t>(n);
    else if (!(n < 0 && errno == EINTR))
      break;
  }
  if (g_have_saved) ::tcsetattr(g_key_fd, TCSANOW, &g_saved);
}

extern "C" void on_crash(int sig, siginfo_t* info, void*) {
  restore_terminal();
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    if (kSignals[i] != sig) continue;
    struct sigaction back = g_found[i];
    if (back.sa_handler == SIG_IGN) back.sa_handler = SIG_DFL;
    ::sigaction(sig, &back, nullptr);
  }
  // A fault comes again when the handler returns; a sent signal (abort,
  // kill) is sent again, to be taken as the handler returns.
  if (!info || info->si_code <= 0) ::raise(sig);
}

extern "C" void on_sanitizer_death() { restore_terminal(); }

}  // namespace

void install(std::string_view bytes, const termios* saved, int key_fd) {
  g_len = std::min(bytes.size(), kMaxBytes);
  std::copy_n(bytes.data(), g_len, g_bytes);
  g_have_saved = saved != nullptr;
  if (saved) g_saved = *saved;
  g_key_fd = key_fd;
  // A stack of its own, for a fault that is a stack overflow.
  stack_t old{};
  if (::sigaltstack(nullptr, &old) == 0 && (old.ss_flags & SS_DISABLE)) {
    stack_t st{};
    st.ss_sp = g_stack;
    st.ss_size = sizeof g_stack;
    ::sigaltstack(&st, nullptr);
  }
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    struct sigaction sa {};
    sa.sa_sigaction = on_crash;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    ::sigaction(kSignals[i], &sa, &g_found[i]);
  }
  // Each sanitizer runtime loaded (one for addresses, one for undefined
  // behaviour, with gcc) keeps a callback of its own.
  if (__sanitizer_set_death_callback) {
    __sanitizer_set_death_callback(on_sanitizer_death);
#ifdef KV_SANITIZED
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void*) {
          if (!info->dlpi_name || !std::strstr(info->dlpi_name, "san")) return 0;
          if (void* h = ::dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD)) {
            using SetCallback = void (*)(void (*)(void));
            if (auto set = reinterpret_cast<SetCallback>(::dlsym(h, "__sanitizer_set_death_callback")))
              set(on_sanitizer_death);
            ::dlclose(h);
          }
          return 0;
        },
        nullptr);
#endif
  }
}

void arm(bool on) { g_armed = on ? 1 : 0; }

}  // namespace kv::platform::crash
