// The launch log's lines.
#include "common/launchlog.h"

#include <cstdio>

#include "platform/files/logfile.h"

namespace kv {

std::string launch_log_text(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto u = static_cast<unsigned char>(text[i]);
    if (u == 0xC2 && i + 1 < text.size()) {
      // U+0080..U+009F in UTF-8: one C1 control, one "?".
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) {
        s += '?';
        ++i;
        continue;
      }
    }
    const bool lead = u >= 0xC2 && u <= 0xF4;
    if (lead) {
      // A well-formed UTF-8 character keeps its continuation bytes, which
      // may lie in 0x80..0x9F without being controls.
      const std::size_t len = u < 0xE0 ? 2 : u < 0xF0 ? 3 : 4;
      std::size_t k = 1;
      while (k < len && i + k < text.size() && (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80) ++k;
      if (k == len) {
        s.append(text.substr(i, len));
        i += len - 1;
        continue;
      }
    }
    s += u < 0x20 || u == 0x7F || (u >= 0x80 && u <= 0x9F) ? '?' : static_cast<char>(u);
  }
  return s;
}

std::string launch_log_time(const std::tm& local) {
  char when[32];
  if (std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%S", &local) == 0) when[0] = '\0';
  const long off = local.tm_gmtoff;
  const long off_min = (off < 0 ? -off : off) / 60;
  char zone[48];
  std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", off < 0 ? '-' : '+', off_min / 60, off_min % 60);
  return std::string(when) + zone;
}

std::string launch_log_line(const std::tm& local_start, std::string_view code, int prg_rtrn_code,
                            long long ms, std::string_view command) {
  return launch_log_time(local_start) + "\t" + std::string(code) + "\t" + std::to_string(prg_rtrn_code) + "\t" +
         std::to_string(ms) + "\t" + launch_log_text(command) + "\n";
}

std::string refused_log_line(const std::tm& local, std::string_view code, std::string_view why,
                             std::string_view tested, std::string_view command) {
  return launch_log_time(local) + "\t" + std::string(code) + "\trefused\t" + std::string(why) + "\t" +
         launch_log_text(tested) + "\t" + launch_log_text(command) + "\n";
}

std::string append_launch_log(const std::string& log, std::string_view line) {
  std::uintmax_t size = 0;
  if (platform::file_size(log.c_str(), size) && log_rotation_due(size))
    platform::rename_over(log.c_str(), (log + ".1").c_str());
  if (platform::append_file(log.c_str(), line)) return {};
  static bool said = false;
  if (said) return {};
  std::string why = platform::not_a_file_line("KORVANE_LOG", log.c_str());
  said = !why.empty();
  return why;
}

}  // namespace kv
