// Exercise program for the console's end-to-end tests: runs the console
// operations named on its command line, one word per step:
//   mode:N  setmode:N  backmode (the mode found at start, through the
//   video service)  color:FG:BG  clear  cursor:SHAPE  goto:ROW:COL
//   putc:ROW:COL:ATTR:CODE[,CODE...]  puts:ROW:COL:ATTR:TEXT  print:TEXT
//   fill:CODE:ATTR:COUNT (video service run write at the cursor)
//   save  restore  check:ROW:COL:ATTR:TEXT (against the saved screen)
//   info  keys:N  bios:N  wait  pending (until a key waits, reading
//   none)  idle  mouse:1 (driver reset and
//   show) | mouse:0 (hide)  sound:HZ  delay:MS
//   child:WORDS (a copy of this program with those words, between
//   console_suspend and console_resume)  sh:COMMAND (the same, for a
//   shell command line)  exit:N
// Numbers may be hexadecimal (0x..); TEXT takes \xNN, \n and \r.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/console.h"
#include "platform/pc/regs.h"

namespace {

std::vector<std::string> fields(const std::string& word, int n) {
  // The first n-1 colons split; the last field keeps the rest.
  std::vector<std::string> out;
  std::size_t pos = 0;
  for (int i = 0; i < n - 1; ++i) {
    std::size_t c = word.find(':', pos);
    if (c == std::string::npos) break;
    out.push_back(word.substr(pos, c - pos));
    pos = c + 1;
  }
  out.push_back(word.substr(pos));
  while (static_cast<int>(out.size()) < n) out.emplace_back();
  return out;
}

int num(const std::string& s) { return static_cast<int>(std::strtol(s.c_str(), nullptr, 0)); }

std::string unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char n = s[i + 1];
      if (n == 'n') { out += '\n'; ++i; continue; }
      if (n == 'r') { out += '\r'; ++i; continue; }
      if (n == 'x' && i + 3 < s.size()) {
        out += static_cast<char>(std::strtol(s.substr(i + 2, 2).c_str(), nullptr, 16));
        i += 3;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

std::string self_path() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string("kvexercise");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<unsigned char> saved;
  const int found_mode = kv::ScreenMode();  // as the programs keep it, to set back at the end
  for (int a = 1; a < argc; ++a) {
    std::string word = argv[a];
    std::string cmd = word.substr(0, word.find(':'));
    if (cmd == "mode") {
      kv::textmode(num(fields(word, 2)[1]));
    } else if (cmd == "setmode") {
      kv::REGS r{};
      r.h.ah = 0;
      r.h.al = static_cast<std::uint8_t>(num(fields(word, 2)[1]));
      kv::int86(kv::kVideoService, r);
    } else if (cmd == "backmode") {
      kv::REGS r{};
      r.h.ah = 0;
      r.h.al = static_cast<std::uint8_t>(found_mode);
      kv::int86(kv::kVideoService, r);
    } else if (cmd == "color") {
      auto f = fields(word, 3);
      kv::textcolor(num(f[1]));
      kv::textbackground(num(f[2]));
    } else if (cmd == "clear") {
      kv::ScreenClear();
    } else if (cmd == "cursor") {
      kv::_setcursortype(num(fields(word, 2)[1]));
    } else if (cmd == "goto") {
      auto f = fields(word, 3);
      kv::ScreenSetCursor(num(f[1]), num(f[2]));
    } else if (cmd == "putc") {
      auto f = fields(word, 5);
      int col = num(f[2]);
      std::size_t pos = 0;
      while (pos <= f[4].size()) {
        std::size_t comma = f[4].find(',', pos);
        if (comma == std::string::npos) comma = f[4].size();
        kv::ScreenPutChar(num(f[4].substr(pos, comma - pos)), num(f[3]), col++, num(f[1]));
        pos = comma + 1;
      }
    } else if (cmd == "puts") {
      auto f = fields(word, 5);
      kv::ScreenPutString(unescape(f[4]).c_str(), num(f[3]), num(f[2]), num(f[1]));
    } else if (cmd == "print") {
      kv::cprintf("%s", unescape(fields(word, 2)[1]).c_str());
    } else if (cmd == "fill") {
      auto f = fields(word, 4);
      kv::REGS r{};
      r.h.ah = 9;
      r.h.al = static_cast<std::uint8_t>(num(f[1]));
      r.h.bl = static_cast<std::uint8_t>(num(f[2]));
      r.h.bh = 0;
      r.x.cx = static_cast<std::uint16_t>(num(f[3]));
      kv::int86(kv::kVideoService, r);
    } else if (cmd == "save") {
      saved.assign(static_cast<std::size_t>(kv::ScreenRows() * kv::ScreenCols() * 2), 0);
      kv::ScreenRetrieve(saved.data());
    } else if (cmd == "restore") {
      if (!saved.empty()) kv::ScreenUpdate(saved.data());
    } else if (cmd == "check") {
      auto f = fields(word, 5);
      std::string text = unescape(f[4]);
      int row = num(f[1]), col = num(f[2]), attr = num(f[3]);
      std::string bad;
      for (std::size_t i = 0; i < text.size(); ++i) {
        std::size_t at = static_cast<std::size_t>((row * kv::ScreenCols() + col + static_cast<int>(i)) * 2);
        if (at + 1 >= saved.size() || saved[at] != static_cast<unsigned char>(text[i]) ||
            saved[at + 1] != attr) {
          char b[32];
          std::snprintf(b, sizeof b, "%zu=%02X/%02X", i, at + 1 < saved.size() ? saved[at] : 0,
                        at + 1 < saved.size() ? saved[at + 1] : 0);
          bad = b;
          break;
        }
      }
      if (bad.empty()) kv::cprintf("CHECK-OK");
      else kv::cprintf("CHECK-BAD(%s)", bad.c_str());
    } else if (cmd == "info") {
      kv::cprintf("mode=%d size=%dx%d at=%d,%d", kv::ScreenMode(), kv::ScreenRows(),
                  kv::ScreenCols(), kv::wherey(), kv::wherex());
    } else if (cmd == "keys") {
      int n = num(fields(word, 2)[1]);
      for (int i = 0; n == 0 || i < n; ++i) kv::cprintf("[%d]", kv::getkey());
    } else if (cmd == "bios") {
      int n = num(fields(word, 2)[1]);
      for (int i = 0; n == 0 || i < n; ++i) {
        kv::REGS r{};
        r.h.ah = 0;
        kv::int86(kv::kKeyboardService, r);
        kv::cprintf("[%02X:%02X]", r.h.ah, r.h.al);
      }
    } else if (cmd == "wait") {
      kv::getkey();
    } else if (cmd == "pending") {
      while (!kv::_conio_kbhit()) {
      }
    } else if (cmd == "idle") {
      // A polling loop as the menus have: test, read, go round.
      for (;;)
        if (kv::_conio_kbhit()) kv::getkey();
    } else if (cmd == "mouse") {
      // Through the mouse driver, as the menus do: reset, then show.
      kv::REGS r{};
      r.x.ax = static_cast<std::uint16_t>(num(fields(word, 2)[1]) ? 0 : 2);
      kv::int86(kv::kMouseService, r);
      if (r.x.ax == 0xFFFF) {
        r = kv::REGS{};
        r.x.ax = 1;
        kv::int86(kv::kMouseService, r);
      }
    } else if (cmd == "sound") {
      kv::sound(num(fields(word, 2)[1]));
    } else if (cmd == "delay") {
      kv::delay(static_cast<unsigned>(num(fields(word, 2)[1])));
    } else if (cmd == "child") {
      std::string line = self_path() + " " + fields(word, 2)[1];
      kv::console_suspend();
      int rc = std::system(line.c_str());
      kv::console_resume();
      (void)rc;
    } else if (cmd == "sh") {
      std::string line = unescape(fields(word, 2)[1]);
      kv::console_suspend();
      int rc = std::system(line.c_str());
      kv::console_resume();
      (void)rc;
    } else if (cmd == "exit") {
      return num(fields(word, 2)[1]);
    } else {
      std::fprintf(stderr, "kvexercise: unknown step %s\n", word.c_str());
      return 2;
    }
  }
  return 0;
}
