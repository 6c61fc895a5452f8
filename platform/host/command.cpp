// Command lines: read, their program found, run.
#include "platform/host/command.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <iterator>
#include <utility>

#include "platform/host/drives.h"
#include "platform/host/process.h"

namespace kv::platform {

namespace {

// Built-ins and keywords of the shell: a command that begins with one of
// them means what the shell makes of it, not a program file.
constexpr std::string_view kShellWords[] = {
    "!",     ".",        ":",       "[",     "[[",      "]]",     "{",      "}",       "alias",    "bg",
    "break", "builtin",  "case",    "cd",    "command", "continue", "do",   "done",    "echo",     "elif",
    "else",  "esac",     "eval",    "exec",  "exit",    "export", "false",  "fc",      "fg",       "fi",
    "for",   "function", "getopts", "hash",  "if",      "in",     "jobs",   "kill",    "let",      "local",
    "printf", "pwd",     "read",    "readonly", "return", "select", "set",  "shift",   "source",   "test",
    "then",  "time",     "times",   "trap",  "true",    "type",   "typeset", "ulimit", "umask",    "unalias",
    "unset", "until",    "wait",    "while"};

constexpr std::string_view kShellSpecial = "|&;<>()$`\\\"' *?[#~=%\n";
constexpr std::string_view kBlanks = " \t";

bool special(std::string_view text) {
  for (char c : text)
    if (c != ' ' && kShellSpecial.find(c) != std::string_view::npos) return true;
  return false;
}

// Where the first word of a command lies, split at blanks; `begin` is npos
// when there is none.
struct Span {
  std::size_t begin, end;
};
Span first_word(std::string_view command) {
  const std::size_t b = command.find_first_not_of(kBlanks);
  if (b == std::string_view::npos) return {b, b};
  return {b, std::min(command.find_first_of(kBlanks, b), command.size())};
}

// Every blank the shell splits words at, the line end included.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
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

bool executable_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

bool regular_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A plain name is looked for in the current directory first, unless a
// locked session said otherwise.
bool g_current_dir_first = true;

bool in_current_dir(const std::string& word) { return g_current_dir_first && regular_file(word); }

ProgramFound status_of(const std::string& file) {
  struct stat st;
  if (::stat(file.c_str(), &st) != 0) return ProgramFound::NotFound;
  return executable_file(file) ? ProgramFound::Yes : ProgramFound::NotExecutable;
}

// The file `word` names along the search path; empty when none.
std::string search_path(const std::string& word) {
  const char* path = std::getenv("PATH");
  const std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t i = 0;
  while (i <= dirs.size()) {
    std::size_t j = dirs.find(':', i);
    if (j == std::string::npos) j = dirs.size();
    std::string dir = dirs.substr(i, j - i);
    if (dir.empty()) dir = ".";
    if (executable_file(dir + "/" + word)) return dir + "/" + word;
    i = j + 1;
  }
  return {};
}

std::string shell_quote(std::string_view s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

// A word the shell takes as it stands (no quoting, expansion or globbing).
bool plain_word(std::string_view word) {
  for (unsigned char c : word) {
    const bool ok = std::isalnum(c) || std::string_view("._/+-,:@%=").find(static_cast<char>(c)) != std::string_view::npos;
    if (!ok) return false;
  }
  return true;
}

enum class FirstWord { Checked, Missing, MaybeBuiltin, ShellDecides };

// For a line the shell runs: the first word found as find_program finds
// it and written as the shell must be given it (a drive path translated, a
// file of the current directory as "./NAME"); whether the program it names
// can be started.
FirstWord prepare(std::string& cmd) {
  const Span w = first_word(cmd);
  if (w.begin == std::string::npos) return FirstWord::MaybeBuiltin;
  const std::string word = cmd.substr(w.begin, w.end - w.begin);
  if (!is_drive_path(word) && !plain_word(word)) {
    // Quotes, ";" or a line end: the program the shell will start, read
    // as the shell reads it, must be there all the same.
    const char* home = std::getenv("HOME");
    const LaunchWord lw = launch_word(cmd, home ? home : "");
    if (lw.kind != LaunchWord::Kind::Program) return FirstWord::ShellDecides;
    return find_program(lw.word).found == ProgramFound::Yes ? FirstWord::ShellDecides : FirstWord::Missing;
  }
  const Program p = find_program(word);
  if (p.found != ProgramFound::Yes) return p.where == Program::Where::Search ? FirstWord::MaybeBuiltin : FirstWord::Missing;
  cmd.replace(w.begin, w.end - w.begin, p.where == Program::Where::Drive ? shell_quote(p.file) : p.arg0);
  return FirstWord::Checked;
}

int return_code(const ChildEnd& end) {
  if (!end.started) return -1;
  if (WIFSIGNALED(end.status)) return 128 + WTERMSIG(end.status);
  if (!WIFEXITED(end.status)) return -1;
  return WEXITSTATUS(end.status);
}

}  // namespace

bool is_shell_word(std::string_view word) {
  return std::find(std::begin(kShellWords), std::end(kShellWords), word) != std::end(kShellWords);
}

bool needs_shell(std::string_view command) {
  const Span w = first_word(command);
  if (w.begin == std::string_view::npos) return true;
  const std::string_view first = command.substr(w.begin, w.end - w.begin);
  if (is_shell_word(first)) return true;
  if (!is_drive_path(first) && special(first)) return true;
  return special(command.substr(w.end));
}

std::vector<std::string> command_words(std::string_view command) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while ((i = command.find_first_not_of(kBlanks, i)) != std::string_view::npos) {
    std::size_t j = command.find_first_of(kBlanks, i);
    if (j == std::string_view::npos) j = command.size();
    out.emplace_back(command.substr(i, j - i));
    i = j;
  }
  return out;
}

LaunchWord launch_word(std::string_view command, std::string_view home) {
  std::size_t i = 0;
  const std::size_t n = command.size();
  for (;;) {
    while (i < n && (blank(command[i]) || command[i] == '(' || command[i] == '!')) ++i;
    const std::size_t start = i;
    if (is_drive_path(command.substr(start))) {
      const std::size_t end = std::min(command.find_first_of(" \t\n", start), n);
      return {LaunchWord::Kind::Program, std::string(command.substr(start, end - start))};
    }
    std::string word;
    bool unsure = false, quoted = false;
    if (i < n && command[i] == '~' && (i + 1 == n || command[i + 1] == '/' || blank(command[i + 1]))) {
      word = home;
      ++i;
    }
    while (i < n && !blank(command[i])) {
      const char c = command[i];
      if (std::string_view(";&|<>()").find(c) != std::string_view::npos) break;
      if (c == '\'' || c == '"') {
        quoted = true;
        const std::size_t close = command.find(c, i + 1);
        if (close == std::string_view::npos) return {LaunchWord::Kind::ShellDecides, std::string(command.substr(start))};
        std::string_view inside = command.substr(i + 1, close - i - 1);
        if (c == '"' && word.empty() && i == start)
          if (const std::size_t h = home_variable(inside)) word = home, inside.remove_prefix(h);
        if (c == '"' && inside.find_first_of("$`\\") != std::string_view::npos) unsure = true;
        word += inside;
        i = close + 1;
      } else if (c == '\\') {
        if (i + 1 < n) word += command[i + 1];
        i += 2;
      } else if (c == '$' && i == start && home_variable(command.substr(i))) {
        word = home;
        i += home_variable(command.substr(i));
      } else {
        if (std::string_view("$`*?[").find(c) != std::string_view::npos) unsure = true;
        word += c;
        ++i;
      }
    }
    if (!quoted && assignment(command.substr(start, i - start)) && i < n) continue;
    if (unsure) return {LaunchWord::Kind::ShellDecides, word};
    if (!quoted && is_shell_word(word)) return {LaunchWord::Kind::Builtin, word};
    return {LaunchWord::Kind::Program, word};
  }
}

Program find_program(std::string_view name) {
  const std::string word(name);
  Program p;
  p.file = p.arg0 = word;
  if (is_drive_path(word)) {
    p.where = Program::Where::Drive;
    if (host_path(word.c_str(), p.file)) {
      p.arg0 = p.file;
      p.found = status_of(p.file);
    }
    return p;
  }
  if (word.empty()) return p;
  if (word.find('/') != std::string::npos) {
    p.where = Program::Where::Path;
    p.found = status_of(word);
    return p;
  }
  if (in_current_dir(word)) {
    // Run as the shell would be told to run it, by its path.
    p.where = Program::Where::Here;
    p.file = p.arg0 = "./" + word;
    p.found = status_of(p.file);
    return p;
  }
  if (std::string found = search_path(word); !found.empty()) {
    p.file = std::move(found);
    p.found = ProgramFound::Yes;
  }
  return p;
}

// PWD names the directory the program starts in, as a shell between would
// have set it.
void set_pwd() {
  char here[PATH_MAX];
  if (::getcwd(here, sizeof here)) ::setenv("PWD", here, 1);
}

Launch program_launch(std::vector<std::string> argv) {
  Launch l;
  if (argv.empty()) return l;
  errno = 0;
  const Program p = find_program(argv[0]);
  if (p.found != ProgramFound::Yes) {
    note_failed_start(errno != 0 ? errno : ENOENT);
    return l;
  }
  argv[0] = p.arg0;
  set_pwd();
  l.ok = true;
  l.file = p.file;
  l.argv = std::move(argv);
  return l;
}

void set_current_dir_first(bool on) { g_current_dir_first = on; }

Launch program_launch_in(const std::string& dir, const std::vector<std::string>& argv) {
  Launch l;
  if (argv.empty()) return l;
  set_pwd();
  l.ok = true;
  l.file = dir + "/" + argv[0];
  l.argv = argv;
  return l;
}

Launch command_launch(const char* command_line) {
  std::string cmd = command_line ? command_line : "";
  if (!needs_shell(cmd)) return program_launch(command_words(cmd));
  Launch l;
  switch (prepare(cmd)) {
    case FirstWord::Missing:
      return l;
    case FirstWord::Checked:
      break;
    case FirstWord::MaybeBuiltin:
      l.shell_status = Launch::ShellStatus::NotFoundIf127;
      break;
    case FirstWord::ShellDecides:
      l.shell_status = Launch::ShellStatus::NotFoundIf126Or127;
      break;
  }
  l.ok = true;
  l.file = "/bin/sh";
  l.argv = {"sh", "-c", cmd};
  return l;
}

int launch_status(const Launch& launch, const ChildEnd& end) {
  const int rc = return_code(end);
  // The command processor's own "not found" for a name we could not find.
  if (rc == 127 && launch.shell_status != Launch::ShellStatus::Own) return -1;
  if (rc == 126 && launch.shell_status == Launch::ShellStatus::NotFoundIf126Or127) return -1;
  return rc;
}

namespace {

int run_launch(const Launch& l) { return l.ok ? launch_status(l, run_process(l.file, l.argv)) : -1; }

}  // namespace

int run_command(const char* command_line) { return run_launch(command_launch(command_line)); }
int run_program(std::vector<std::string> argv) { return run_launch(program_launch(std::move(argv))); }

}  // namespace kv::platform
