// The loader's decisions and texts, kept apart from its screen and process
// work so that they can be checked on their own.
#pragma once
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/launchlog.h"
#include "common/itemlayout.h"
#include "platform/host/memory.h"

namespace kv {

constexpr std::string_view kVersionLine = "Kvloder Version 3.2, Release (1a).";
constexpr std::string_view kCreditLine = "Korvane project, Linux edition.";
constexpr std::string_view kRightsLine = "Copyright (c) the Korvane project authors.";
constexpr std::string_view kHyphens72 =
    "------------------------------------------------------------------------";
static_assert(kHyphens72.size() == 72);

// Name lines of the four accessors in the notices and reports.
constexpr std::string_view kMainNameLine = "Korvane Main Accessor System Access ....";
constexpr std::string_view kSub1NameLine4 = "Korvane Sub1 Accessor System Access ....";
constexpr std::string_view kSub1NameLine7 = "Korvane Sub1 Accessor System Access .......";
constexpr std::string_view kSub2NameLine7 = "Korvane Sub2 Accessor System Access .......";
constexpr std::string_view kSub3NameLine7 = "Korvane Sub3 Accessor System Access .......";

// How the loader runs one accessor.
struct AccessorRun {
  std::string_view code;
  std::string_view command;     // empty for the main accessor: kv_main
  std::string_view notice_name; // loading notice
  std::string_view ok_name;     // report of a return code 0
  std::string_view error_name;  // report of any other return code
  bool is_main;                 // main report layout, no memory status
};
// The accessor of that code; null when the code names none.
const AccessorRun* accessor_run(std::string_view code);

// The main accessor's command line as its words: program, code, then the
// loader's second word as it stands, when there is one.
std::vector<std::string> main_command_line(std::string_view second_word);

// The directory a user program runs from, derived from its command part:
// cut at the first "." (unless at position 0), then at the last "\" or "/"
// (position 0 is never examined).
std::string program_dir(std::string_view command);

// KORVANE_LOG made absolute against the directory the loader started in,
// so that the menus, started from the home, write the same file; as it
// stands when already absolute or when `cwd` is not known (empty).
std::string log_path(std::string_view log, std::string_view cwd);

// Screen texts; every line ends with a line feed and a carriage return.
std::string banner_text();
std::string error_text(int ER_FLG, std::string_view kvfile);
std::string loading_notice(std::string_view name);
std::string return_report_main(int prg_rtrn_code);
std::string return_report(std::string_view name, int prg_rtrn_code);
std::string mem_status_text(const platform::FreeMemory& m);

// The error stream's line for a menu whose end ends the session (the menus
// end with 0 on every path of their own): it could not start (`error`, an
// errno), a signal ended it, or it ended with another code.  `status` is
// as waitpid gives it.
std::string menu_end_line(std::string_view menu, bool started, int status, int error);

// KVLODER --help and --version: the text for stdout when the first
// argument is exactly one of them; nothing otherwise (it is the home
// directory).
std::optional<std::string> info_option_text(std::string_view first_arg);

// Settings the korvane command switches on; unset, the loader behaves as
// it always has.

// KORVANE_PAUSE: whether the report after a user program waits for a key.
enum class PauseMode { Never, Error, Always };
// The variable's value ("never", "error", "always"); unset or anything
// else is never.
PauseMode pause_mode(const char* value);
bool pause_after(PauseMode mode, int prg_rtrn_code);
constexpr std::string_view kPauseLine = "Press any key to return to the menu";

// KORVANE_LOCKED=1: the loader runs only what the menus hold.  True when
// `command` is the path data of an item of the listing shown by the
// accessor of `code`, in the item file whose first `got` bytes (as the
// file holds them, scrambled) are `image`.
bool request_in_menus(const char* image, std::size_t got, std::string_view command, std::string_view code);

// The line a loader ended by a take-over leaves on its terminal.
constexpr std::string_view kTakenOverLine = "KVLODER: you took this session over from another login";


}  // namespace kv
