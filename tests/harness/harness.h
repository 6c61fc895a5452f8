// End-to-end test harness: runs a program in a pseudo-terminal
// (TERM=xterm-256color, UTF-8, 80 x 25 by default), sends it keys and mouse
// reports and reads the screen back through libvterm as code page 437
// characters and PC attribute bytes.  Waits always have a deadline.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kvtest {

struct Cell {
  std::uint8_t ch = ' ';    // code page 437 code
  std::uint8_t attr = 0x07;  // background * 16 + foreground (+0x80 blink)
};

// A cell's colours as the terminal shows them, each 0xRRGGBB.
struct Rgb {
  std::uint32_t fg = 0;
  std::uint32_t bg = 0;
};

struct Options {
  std::vector<std::string> argv;             // argv[0] is the program path
  std::string cwd;                           // empty: the test's own
  std::map<std::string, std::string> env;    // added to / replacing the environment
  std::vector<std::string> unset_env;        // removed from the environment
  int rows = 25;
  int cols = 80;
  // A UTF-8 terminal with the program in the C.UTF-8 locale; false: a
  // terminal that takes each byte as one character, the program in the C
  // locale (LC_ALL; `env` may say otherwise).
  bool utf8 = true;
};

// Keys as a terminal sends them.
namespace keys {
inline constexpr std::string_view Enter = "\r";
inline constexpr std::string_view Esc = "\x1b";
inline constexpr std::string_view Up = "\x1b[A";
inline constexpr std::string_view Down = "\x1b[B";
inline constexpr std::string_view Right = "\x1b[C";
inline constexpr std::string_view Left = "\x1b[D";
inline constexpr std::string_view F1 = "\x1bOP";
inline constexpr std::string_view F4 = "\x1bOS";
inline constexpr std::string_view Backspace = "\x7f";
inline constexpr std::string_view CtrlE = "\x05";
}  // namespace keys

class Pty {
 public:
  explicit Pty(const Options& opts);
  ~Pty();  // kills what is still running (SIGKILL to its process group)
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  pid_t pid() const;

  // Input.  A lone Esc is followed by a pause long enough for the program
  // to see it as a key of its own (send_esc).
  void send(std::string_view bytes);
  void send_esc();
  // Mouse reports in SGR form, 0-based row and column; button 0 left,
  // 1 middle, 2 right.
  void mouse_press(int row, int col, int button = 0);
  void mouse_release(int row, int col, int button = 0);
  void mouse_move(int row, int col);
  void click(int row, int col);  // press and release together

  // Reads what the program wrote until cond() holds or the deadline
  // passes; returns whether it held.
  bool wait_for(const std::function<bool()>& cond,
                std::chrono::milliseconds timeout = std::chrono::seconds(10));
  bool wait_text(std::string_view text,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Waits until row `row` shows `text` somewhere (code page 437 bytes).
  bool wait_row(int row, std::string_view text,
                std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Waits for the program to end; its exit status (128 + signal when a
  // signal ended it), or -1 at the deadline.
  int wait_exit(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  bool exited() const;
  // Takes in whatever output has arrived without waiting.
  void pump();

  // The screen as the terminal shows it.  A character with no code page
  // 437 code reads as 0; an empty cell as a blank (0x20).
  Cell cell(int row, int col) const;
  Rgb rgb(int row, int col) const;
  char32_t cell_unicode(int row, int col) const;  // as the terminal holds it
  std::string row_text(int row) const;  // code page 437 bytes, all columns
  std::string text(int row, int col, int len) const;
  std::string screen_text() const;      // rows joined with '\n'
  bool screen_contains(std::string_view text) const;
  bool row_contains(int row, std::string_view text) const;
  int cursor_row() const;
  int cursor_col() const;
  bool cursor_visible() const;
  bool alt_screen() const;  // the terminal's alternate screen is shown
  // Cursor shape asked for: 1 block, 2 underline, 3 bar (libvterm's numbers).
  int cursor_shape() const;
  // Mouse reporting asked for: 0 none, 1 clicks, 2 drags, 3 all motion.
  int mouse_mode() const;
  // Times the terminal moved rows up or down (a scroll, an inserted or
  // deleted line) and rang the bell, since the start.
  int scroll_count() const;
  int bell_count() const;
  int rows() const;
  int cols() const;
  // The screen as UTF-8 lines with the cursor and mode, for failure messages.
  std::string dump() const;

  // Everything the program wrote to the terminal so far, raw.
  const std::string& output() const;

  void resize(int rows, int cols);
  void hangup();  // closes the terminal's master side
  // Bytes sent to the program that it has not read yet.
  int pending_input() const;
  // Terminal settings of the slave side, as the program left them.
  bool termios_echo() const;
  bool termios_canonical() const;
  unsigned termios_lflag() const;  // c_lflag, 0 when unreadable

  // The path of the slave device, for tests that start helpers on it.
  std::string slave_name() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A terminal fed with bytes by the test itself, no program behind it (for
// what a renderer writes), read back as Pty reads its screen.
class VtScreen {
 public:
  explicit VtScreen(int rows = 25, int cols = 80);
  ~VtScreen();
  VtScreen(const VtScreen&) = delete;
  VtScreen& operator=(const VtScreen&) = delete;
  void feed(std::string_view bytes);
  Cell cell(int row, int col) const;
  Rgb rgb(int row, int col) const;
  int cursor_row() const;
  int cursor_col() const;
  // The modes fed so far, in Pty's terms.
  bool cursor_visible() const;
  bool alt_screen() const;
  int cursor_shape() const;
  int mouse_mode() const;
  const std::string& fed() const;  // all bytes so far

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Directory of the built programs (build/bin), known at build time.
std::string bin_dir();
// A fresh, empty temporary directory removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
 private:
  std::string path_;
};

// A fresh temporary directory made the current one for a test.  leave()
// (at the latest the destructor) makes the directory found before current
// again and removes the new one; it tells whether both worked.  Throws
// when the directory cannot be made or entered.
class TmpCwd {
 public:
  TmpCwd();
  ~TmpCwd();
  TmpCwd(const TmpCwd&) = delete;
  TmpCwd& operator=(const TmpCwd&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  bool leave();
 private:
  std::string path_, old_;
  bool left_ = false;
};

// Code page 437: the Unicode character each code is shown as (0x00 as 0,
// 0xFF as the no-break space), and back (-1 when there is none).
char32_t cp437_to_unicode(std::uint8_t code);
int unicode_to_cp437(char32_t u);
// UTF-8 text as code page 437 bytes ('?' where there is no code), so tests
// can write expected frames as "╔═╗"; and code page 437 bytes as UTF-8.
std::string cp437(std::string_view utf8_text);
std::string utf8(std::string_view cp437_text);
// Appends one character as UTF-8.
void put_utf8(std::string& out, char32_t u);

// Reads a whole file; empty when it cannot be read.
std::string read_file(const std::string& path);
void write_file(const std::string& path, std::string_view data);
// Writes an executable /bin/sh script of the given body.
void write_script(const std::string& path, std::string_view body);
// Text split at line ends (no empty last line); trailing blanks dropped.
std::vector<std::string> lines_of(const std::string& text);
std::string rtrim(std::string s);
// Makes `dir` a home directory with scripts/mkhome from this build's
// programs; the script's exit status (0 when it worked).
int make_home(const std::string& dir);
// Writes the item file `item_file` with kvitems import from its text form
// (a line "A<tab>1<tab>name<tab>path" per item, bytes above 0x7E as \xHH);
// kvitems' exit status.
int import_items(const std::string& item_file, std::string_view lines);

}  // namespace kvtest
