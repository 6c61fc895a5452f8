// KVLHWS.COM: the outside program the loader runs before every menu and
// every user program.  Ours does nothing; users may put their own in its
// place.  As it runs twice a launch, the build makes it, where it knows
// the machine, a program without the C library: nothing to load or set
// up, it starts in a third of the time of a C program.
#ifdef KV_BARE
extern "C" [[noreturn]] void _start() {
#if defined(__x86_64__)
  asm volatile("mov $231, %eax\n\txor %edi, %edi\n\tsyscall");  // exit_group(0)
#elif defined(__aarch64__)
  asm volatile("mov x0, #0\n\tmov x8, #94\n\tsvc #0");  // exit_group(0)
#else
#error "KV_BARE: no exit call for this machine"
#endif
  __builtin_unreachable();
}
#else
int main() { return 0; }
#endif
