// Terminfo's padding taken out of a capability's string.
#include "platform/terminal/padding.h"

namespace kv::platform {

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

// The length of the padding at the start of `s`, 0 when there is none:
// $< digits, a decimal point and digits, * and / in either order, >.
std::size_t padding_at(std::string_view s) {
  if (s.substr(0, 2) != "$<") return 0;
  std::size_t i = 2;
  const std::size_t digits_from = i;
  while (i < s.size() && digit(s[i])) ++i;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && digit(s[i])) ++i;
  }
  if (i == digits_from || (i == digits_from + 1 && s[digits_from] == '.')) return 0;
  bool star = false, slash = false;
  for (; i < s.size(); ++i) {
    if (s[i] == '*' && !star) {
      star = true;
    } else if (s[i] == '/' && !slash) {
      slash = true;
    } else {
      break;
    }
  }
  if (i >= s.size() || s[i] != '>') return 0;
  return i + 1;
}

}  // namespace

std::string without_padding(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    if (const std::size_t n = padding_at(s.substr(i)); n > 0) {
      i += n;
    } else {
      out += s[i++];
    }
  }
  return out;
}

}  // namespace kv::platform
