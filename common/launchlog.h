// The launch log (KORVANE_LOG): one line per run of a user program, which
// the loader writes, and one per launch a menu refused, which the menu
// writes.  Fields are separated by a tab; the command part comes last, so
// that it may hold blanks:
//   START<TAB>CODE<TAB>RC<TAB>MS<TAB>COMMAND<LF>
//   START<TAB>CODE<TAB>refused<TAB>WHY<TAB>TESTED<TAB>COMMAND<LF>
// START is the local time, ISO 8601 with the offset from UTC
// (2026-12-22T08:15:03+01:00); CODE the code of the menu that asked; RC
// the return code as the report shows it; MS how long the program ran, in
// milliseconds; WHY "not found" or "not executable"; TESTED the file the
// menu looked for.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace kv {

// A field as the log holds it: every control character (C0, DEL and C1,
// raw or as UTF-8) written as "?", so that an entry is always one line and
// never drives the terminal it is read on.
std::string launch_log_text(std::string_view text);

// START of a line.
std::string launch_log_time(const std::tm& local);

std::string launch_log_line(const std::tm& local_start, std::string_view code, int prg_rtrn_code,
                            long long ms, std::string_view command);
// KORVANE_LOG: the launch log.
// A log that has passed this size is moved aside to FILE.1 (one
// generation kept) before the next line.
constexpr std::uintmax_t kLogRotateOver = 1024 * 1024;
constexpr bool log_rotation_due(std::uintmax_t size) { return size > kLogRotateOver; }
// Appends one line to the log `log`, moving a log past its size to
// `log`.1 first.  A log that cannot be written stops nothing.  Only a log
// that is no regular file (a link, a FIFO, a device) gets a word: the
// line that says so, the first time in this program, for the caller to
// show; otherwise the result is empty.
std::string append_launch_log(const std::string& log, std::string_view line);

std::string refused_log_line(const std::tm& local, std::string_view code, std::string_view why,
                             std::string_view tested, std::string_view command);

}  // namespace kv
