// The first word of a command line as the shell reads it.
#include "platform/pc/command_word.h"

#include <algorithm>
#include <cctype>

#include "platform/pc/process.h"

namespace kv::platform {

namespace {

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

}  // namespace

LaunchWord launch_word(std::string_view path, std::string_view home) {
  std::size_t i = 0;
  const std::size_t n = path.size();
  for (;;) {
    while (i < n && (blank(path[i]) || path[i] == '(' || path[i] == '!')) ++i;
    const std::size_t start = i;
    // A drive path is the launch's to translate, backslashes and all.
    if (start + 1 < n && std::isalpha(static_cast<unsigned char>(path[start])) && path[start + 1] == ':') {
      const std::size_t end = std::min(path.find_first_of(" \t\n", start), n);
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
    if (!quoted && is_shell_word(word)) return {LaunchWord::Kind::Builtin, word};
    return {LaunchWord::Kind::Program, word};
  }
}

}  // namespace kv::platform
