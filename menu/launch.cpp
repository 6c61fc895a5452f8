// The launch of the line under the selection bar.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "common/console.h"
#include "common/handoff.h"
#include "common/launchlog.h"
#include "common/mouse.h"
#include "menu/menu.h"
#include "menu/settings.h"
#include "menu/windows.h"
#include "platform/pc/dos.h"
#include "platform/files/logfile.h"
#include "platform/pc/process.h"

namespace kv {

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }
bool name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// A word that assigns a variable (NAME=...), as the shell passes it over.
bool assignment(std::string_view raw) {
  const std::size_t eq = raw.find('=');
  if (eq == 0 || eq == std::string_view::npos) return false;
  for (std::size_t i = 0; i < eq; ++i)
    if (!name_char(raw[i]) || (i == 0 && raw[i] >= '0' && raw[i] <= '9')) return false;
  return true;
}

// "$HOME" or "${HOME}" at the start of `s`: its length, else 0.
std::size_t home_variable(std::string_view s) {
  if (s.substr(0, 7) == "${HOME}") return 7;
  if (s.substr(0, 5) == "$HOME" && (s.size() == 5 || !name_char(s[5]))) return 5;
  return 0;
}

}  // namespace

int kept_bar_row(char** ar_ptr, int base, std::string_view command) {
  for (int row = kFirstRow; row <= kLastItemRow; ++row)
    if (command == ar_ptr[menu_line(row, base).pat]) return row;
  return kFirstRow;
}

LaunchWord launch_word(std::string_view path, std::string_view home) {
  std::size_t i = 0;
  const std::size_t n = path.size();
  for (;;) {
    while (i < n && (blank(path[i]) || path[i] == '(' || path[i] == '!')) ++i;
    const std::size_t start = i;
    // A drive path is the launch's to translate, backslashes and all.
    if (start + 1 < n && std::isalpha(static_cast<unsigned char>(path[start])) && path[start + 1] == ':') {
      const std::size_t end = std::min(path.find_first_of(" \t", start), n);
      return {LaunchWord::Kind::Program, std::string(path.substr(start, end - start))};
    }
    std::string word;
    bool unsure = false, quoted = false;
    if (i < n && path[i] == '~' && (i + 1 == n || path[i + 1] == '/' || blank(path[i + 1]))) {
      word = home;
      ++i;
    }
    while (i < n && !blank(path[i])) {
      const char c = path[i];
      if (std::string_view(";&|<>()").find(c) != std::string_view::npos) break;
      if (c == '\'' || c == '"') {
        quoted = true;
        const std::size_t close = path.find(c, i + 1);
        if (close == std::string_view::npos) return {LaunchWord::Kind::ShellDecides, std::string(path.substr(start))};
        std::string_view inside = path.substr(i + 1, close - i - 1);
        if (c == '"' && word.empty() && i == start)
          if (const std::size_t h = home_variable(inside)) word = home, inside.remove_prefix(h);
        if (c == '"' && inside.find_first_of("$`\\") != std::string_view::npos) unsure = true;
        word += inside;
        i = close + 1;
      } else if (c == '\\') {
        if (i + 1 < n) word += path[i + 1];
        i += 2;
      } else if (c == '$' && i == start && home_variable(path.substr(i))) {
        word = home;
        i += home_variable(path.substr(i));
      } else {
        if (std::string_view("$`*?[").find(c) != std::string_view::npos) unsure = true;
        word += c;
        ++i;
      }
    }
    if (!quoted && assignment(path.substr(start, i - start)) && i < n) continue;
    if (unsure) return {LaunchWord::Kind::ShellDecides, word};
    if (!quoted && platform::is_shell_word(word)) return {LaunchWord::Kind::Builtin, word};
    return {LaunchWord::Kind::Program, word};
  }
}

std::string_view launch_command(int row, const char* path, const AccessorParams& p) {
  if (row == kExit1Row) return p.exit1_code;
  if (row == kExit2Row) return p.exit2_token;
  return path;
}

std::string program_file(std::string_view path) {
  // path_chk holds 130 bytes.
  if (path.size() > 129) path = path.substr(0, 129);
  auto blank = path.find(' ');
  if (blank != std::string_view::npos && blank != 0) path = path.substr(0, blank);
  return std::string(path);
}

namespace {

// KORVANE_FIND: whether the program of `path` can be started as the launch
// will start it.  A refusal goes into the launch log and the trace.
bool found_as_launched(const char* path, const AccessorParams& p) {
  const char* home = std::getenv("HOME");
  const LaunchWord w = launch_word(path, home ? home : "");
  if (w.kind != LaunchWord::Kind::Program) return true;  // the shell's to find
  std::string tested;
  const platform::ProgramFound found = platform::look_for_program(w.word, tested);
  if (found == platform::ProgramFound::Yes) return true;
  const std::string_view why = found == platform::ProgramFound::NotFound ? "not found" : "not executable";
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (const char* log = std::getenv("KORVANE_LOG"); log && *log && localtime_r(&now, &local))
    append_launch_log(log, refused_log_line(local, p.code, why, tested, path));
  trace_and_print_note("launch refused: " + tested + ": " + std::string(why));
  return false;
}

}  // namespace

void Enter_Key(char** ar_ptr) {
  const AccessorParams& p = params();
  const char* path = ar_ptr[menu.pat_sbcrp];
  if (menu.cur_ybase <= kLastItemRow) {
    const bool present = menu_settings().find_path ? found_as_launched(path, p)
                                                   : platform::file_present(program_file(path).c_str());
    if (!present) {
      Err_Handler(kErrNoProgram);
      mouse_xy_set();
      mouse_on();
      return;
    }
  }
  LaunchBlock file_buf = make_launch_block(launch_command(menu.cur_ybase, path, p), p.code);
  std::fflush(stdout);
  const LaunchWrite written = write_launch_block(file_buf);
  if (written != LaunchWrite::Ok) {
    ErrorLine line(refusal_line(kLaunchFile, written));
    Err_Handler(kErrLaunchFile);
    line.after_screen();
  }
  menu.LoadExeReady = kOff;
}

}  // namespace kv
