// The trace file: opened once, appended to by whole lines.
#include "platform/files/trace.h"

#include <errno.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/files/errtext.h"
#include "platform/files/logfile.h"
#include "platform/host/clock.h"

namespace kv::platform {

namespace trace_detail {

int g_state = 0;

namespace {
int g_fd = -1;
}

bool start() {
  g_state = 1;
  const char* file = std::getenv("KORVANE_TRACE");
  if (!file || !*file) return false;
  // What stands there is looked at before it is opened, so that no device
  // is opened at all, and again when the open fails (it changed between).
  std::string refused = not_a_file_line("KORVANE_TRACE", file);
  // Not handed to the programs started from here: each opens it itself.
  if (refused.empty()) g_fd = open_to_append(file, 0600);
  if (g_fd < 0 && refused.empty()) refused = not_a_file_line("KORVANE_TRACE", file);
  if (!refused.empty()) {
    // Said once for the session: the programs started from here are not
    // to try again.
    std::fprintf(stderr, "%s: %s\n", err_text(program_invocation_short_name).c_str(), refused.c_str());
    ::unsetenv("KORVANE_TRACE");
  }
  if (g_fd < 0) return false;
  g_state = 2;
  return true;
}

void line(std::string_view kind, std::string_view text) {
  const timespec ts = wall_clock_now();
  tm utc{};
  ::gmtime_r(&ts.tv_sec, &utc);
  char head[96];
  std::snprintf(head, sizeof head, "%04d-%02d-%02d %02d:%02d:%02d.%06ld %s[%ld] %.*s ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, ts.tv_nsec / 1000,
                program_invocation_short_name, static_cast<long>(::getpid()), static_cast<int>(kind.size()),
                kind.data());
  std::string s = head;
  s += trace_escaped(text);
  s += '\n';
  // One write: the lines of the session's programs never mix.
  ssize_t n;
  do {
    n = ::write(g_fd, s.data(), s.size());
  } while (n < 0 && errno == EINTR);
}

}  // namespace trace_detail

std::string trace_escaped(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case 0x1b: out += "\\e"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c >= 0x20 && c < 0x7f) {
          out += ch;
        } else {
          char hex[5];
          std::snprintf(hex, sizeof hex, "\\x%02x", c);
          out += hex;
        }
    }
  }
  return out;
}

}  // namespace kv::platform
