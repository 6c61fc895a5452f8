/* The bench's floor for a start and a launch: the loader's cycle with
 * nothing in it but process starts and the bytes of the screens.
 *
 *   floor EMPTY FIRST LEAVE BACK   the loader: runs EMPTY, then itself as
 *                                  the menu showing FIRST; when the menu
 *                                  ends, EMPTY three times and the menu
 *                                  showing BACK, and so on;
 *   floor -m SHOW LEAVE            the menu: writes the file SHOW, waits
 *                                  for a key, writes LEAVE and ends.
 *
 * So a first screen is three starts and its bytes, a launch four starts
 * and its bytes.  EMPTY is a C program that only returns. */
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char** environ;

static void run(char* const argv[]) {
  pid_t pid;
  if (posix_spawn(&pid, argv[0], NULL, NULL, argv, environ) != 0) exit(1);
  while (waitpid(pid, NULL, 0) < 0) {}
}

/* The whole file in one write, as a renderer writes a frame. */
static void show(const char* path) {
  static char buf[1 << 20];
  FILE* f = fopen(path, "rb");
  if (!f) exit(1);
  size_t n = fread(buf, 1, sizeof buf, f);
  fclose(f);
  for (size_t at = 0; at < n;) {
    ssize_t w = write(1, buf + at, n - at);
    if (w <= 0) exit(1);
    at += (size_t)w;
  }
}

int main(int argc, char** argv) {
  if (argc == 4 && strcmp(argv[1], "-m") == 0) {
    show(argv[2]);
    char c;
    if (read(0, &c, 1) != 1) return 1;
    show(argv[3]);
    return 0;
  }
  if (argc != 5) return 2;
  struct termios t;
  if (tcgetattr(0, &t) == 0) { /* keys unechoed, one at a time, as a menu has them */
    t.c_lflag &= ~(tcflag_t)(ICANON | ECHO);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(0, TCSANOW, &t);
  }
  char* empty[] = {argv[1], NULL};
  char* menu[] = {argv[0], "-m", argv[2], argv[3], NULL};
  run(empty);
  for (;;) {
    run(menu);
    menu[2] = argv[4];
    run(empty);
    run(empty);
    run(empty);
  }
}
