// What the session's programs would otherwise take from the C++ runtime
// library (libstdc++.so), so that they start as a C program does: that
// library, with libm and libgcc_s, costs about 0.4 ms a start.
//
// The programs are built without exceptions and run-time types, so they
// need only two things from it: the global operator new and delete
// (replaceable by any program; these use malloc), and the functions the
// standard library's headers call where they would throw.  There a program
// built without exceptions has nothing to catch with, and these end it the
// way an uncaught exception does: its name and the reason on the error
// stream, then SIGABRT, which the terminal's crash handler takes.
//
// Should a newer compiler's headers, or flags such as -D_GLIBCXX_ASSERTIONS
// that a distribution may add, call something not here, the linker takes it
// from libstdc++ (the programs link it --as-needed): the programs still
// work, and the test of the programs' libraries names what came back.  The
// helpers here are then hidden from the library, so that its own code
// keeps its own.
#include <errno.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

[[noreturn]] void give_up(const char* what) {
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what);
  std::abort();
}

void* allocate(std::size_t n) {
  if (void* p = std::malloc(n ? n : 1)) return p;
  give_up("out of memory");
}

void* try_allocate_aligned(std::size_t n, std::align_val_t a) noexcept {
  const auto align = static_cast<std::size_t>(a);
  // aligned_alloc wants a size that is a multiple of the alignment.
  if (n > SIZE_MAX - align) return nullptr;
  const std::size_t size = n ? (n + align - 1) / align * align : align;
  return std::aligned_alloc(align, size);
}

void* allocate_aligned(std::size_t n, std::align_val_t a) {
  if (void* p = try_allocate_aligned(n, a)) return p;
  give_up("out of memory");
}

}  // namespace

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return std::malloc(n ? n : 1); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return std::malloc(n ? n : 1); }
void* operator new(std::size_t n, std::align_val_t a) { return allocate_aligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return allocate_aligned(n, a); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return try_allocate_aligned(n, a);
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return try_allocate_aligned(n, a);
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

// The names libstdc++'s headers call (bits/functexcept.h, and
// bits/c++config.h under _GLIBCXX_ASSERTIONS).
#define KV_HIDDEN __attribute__((__visibility__("hidden")))
namespace std {
__attribute__((__noreturn__)) void __glibcxx_assert_fail(const char* file, int line, const char* function,
                                                         const char* condition) noexcept;
// Declared for every program by the headers themselves, so not hidden:
// it ends the program as the library's own does.
void __glibcxx_assert_fail(const char* file, int line, const char* function,
                           const char* condition) noexcept {
  char text[512];
  std::snprintf(text, sizeof text, "%s:%d: %s: Assertion '%s' failed.", file, line, function, condition);
  give_up(text);
}
// The tag of new (std::nothrow), an object of libstdc++'s otherwise; an
// empty tag that nothing takes the address of, so one of ours is harmless
// where libstdc++ came back.
const nothrow_t nothrow{};
KV_HIDDEN void __throw_bad_exception() { give_up("bad exception"); }
KV_HIDDEN void __throw_bad_alloc() { give_up("out of memory"); }
KV_HIDDEN void __throw_bad_array_new_length() { give_up("bad array new length"); }
KV_HIDDEN void __throw_bad_cast() { give_up("bad cast"); }
KV_HIDDEN void __throw_bad_typeid() { give_up("bad typeid"); }
KV_HIDDEN void __throw_logic_error(const char* s) { give_up(s); }
KV_HIDDEN void __throw_domain_error(const char* s) { give_up(s); }
KV_HIDDEN void __throw_invalid_argument(const char* s) { give_up(s); }
KV_HIDDEN void __throw_length_error(const char* s) { give_up(s); }
KV_HIDDEN void __throw_out_of_range(const char* s) { give_up(s); }
KV_HIDDEN void __throw_out_of_range_fmt(const char* fmt, ...) {
  char text[256];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  give_up(text);
}
KV_HIDDEN void __throw_runtime_error(const char* s) { give_up(s); }
KV_HIDDEN void __throw_range_error(const char* s) { give_up(s); }
KV_HIDDEN void __throw_overflow_error(const char* s) { give_up(s); }
KV_HIDDEN void __throw_underflow_error(const char* s) { give_up(s); }
KV_HIDDEN void __throw_bad_function_call() { give_up("bad function call"); }
}  // namespace std
