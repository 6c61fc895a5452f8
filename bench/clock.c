/* The bench's floor for an idle clock: a minimal ncurses program that
 * shows the time once a second on the clock line of an 80 x 25 screen
 * and sleeps in between (in getch, so that a key still ends it). */
#include <curses.h>
#include <time.h>

int main(void) {
  initscr();
  cbreak();
  noecho();
  curs_set(0);
  mvaddstr(0, 0, "clock: any key ends");
  for (;;) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    char line[16];
    strftime(line, sizeof line, "%H:%M:%S", localtime(&now.tv_sec));
    mvaddstr(20, 36, line);
    refresh();
    timeout(1000 - (int)(now.tv_nsec / 1000000)); /* until the next second */
    if (getch() != ERR) break;
  }
  endwin();
  return 0;
}
