// The loader's decisions and texts.
#include "loader/loader.h"

#include <sys/wait.h>

#include <array>
#include <cinttypes>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <ctime>

#include "common/handoff.h"
#include "common/launchlog.h"

namespace kv {

namespace {

constexpr std::array<AccessorRun, 4> kAccessors{{
    {.code = kMainCode,
     .command = "",
     .notice_name = kMainNameLine,
     .ok_name = kMainNameLine,
     .error_name = kMainNameLine,
     .is_main = true},
    {.code = kSub1Code,
     .command = "KCSUB1.EXE KVACC-S1",
     .notice_name = kSub1NameLine4,
     .ok_name = kSub1NameLine7,
     .error_name = kSub1NameLine4,
     .is_main = false},
    {.code = kSub2Code,
     .command = "KCSUB2.EXE KVACC-S2",
     .notice_name = kSub2NameLine7,
     .ok_name = kSub2NameLine7,
     .error_name = kSub2NameLine7,
     .is_main = false},
    {.code = kSub3Code,
     .command = "KCSUB3.EXE KVACC-S3",
     .notice_name = kSub3NameLine7,
     .ok_name = kSub3NameLine7,
     .error_name = kSub3NameLine7,
     .is_main = false},
}};
static_assert(kAccessors[1].command.substr(11) == kSub1Code);
static_assert(kAccessors[2].command.substr(11) == kSub2Code);
static_assert(kAccessors[3].command.substr(11) == kSub3Code);

constexpr std::string_view kEol = "\n\r";

std::string line(std::string_view text) {
  std::string s(text);
  s += kEol;
  return s;
}

std::string status_line(int rc) {
  return line(rc == 0 ? "No Error on program return." : "!! ERROR !!  on program return.");
}

std::string code_line(int rc) { return line("Program Return Code = " + std::to_string(rc)); }

std::string hex_line(std::string_view label, std::uint64_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%" PRIx64, v);
  return line(std::string(label) + buf);
}

constexpr std::string_view kLoaderHelp =
    "usage: KVLODER HOME [WORD]\n"
    "       KVLODER --help | --version\n"
    "Runs the Korvane menus from the home directory HOME, which holds the\n"
    "programs, the menus (ACCSD15.DAT) and the launch file (ACCSLNCH.DAT).\n"
    "WORD goes to the main menu: OFF starts it with its clock switched off.\n"
    "\n"
    "Settings (environment variables):\n"
    "  KORVANE_PAUSE=never|error|always\n"
    "        after a program, wait for a key before the menu comes back\n"
    "        (error: only when its return code is not 0); default never\n"
    "  KORVANE_LOG=FILE\n"
    "        append a line for every program run to FILE; default none\n"
    "  KORVANE_MOUSE=0|1\n"
    "        do not use / use the mouse, whatever the terminal reports\n"
    "  KORVANE_DRIVE_<X>=DIR\n"
    "        DIR is the root of drive X: in path data (C:\\APPS\\EDIT.EXE)\n"
    "  KORVANE_KEEP_BAR=1\n"
    "        after a program, its menu comes back with the bar on its line\n"
    "  KORVANE_PROGRAMS=DIR\n"
    "        run the menus and KVLHWS.COM from DIR, not from HOME\n"
    "  KORVANE_LOCKED=1, KORVANE_ITEMS=FILE\n"
    "        run only a request that a line of the menus (FILE, else\n"
    "        HOME's ACCSD15.DAT) holds; no program looked for in HOME first\n"
    "  KORVANE_DIGITS, KORVANE_FIND, KORVANE_LOCKED, KORVANE_CP437_INPUT,\n"
    "  KORVANE_QUIT_KEY, KORVANE_POINTER\n"
    "        settings of the menus; see the manual\n"
    "  ESCDELAY=MS\n"
    "        how long a lone Esc waits for the rest of a key; default 50,\n"
    "        500 over ssh (SSH_CONNECTION set)\n"
    "\n"
    "See man korvane.\n";

}  // namespace

const AccessorRun* accessor_run(std::string_view code) {
  for (const AccessorRun& a : kAccessors)
    if (a.code == code) return &a;
  return nullptr;
}

std::vector<std::string> main_command_line(std::string_view second_word) {
  std::vector<std::string> words = {"KORVAN1.EXE", std::string(kMainCode)};
  if (!second_word.empty()) words.emplace_back(second_word);
  return words;
}

std::string log_path(std::string_view log, std::string_view cwd) {
  if (log.empty() || log.front() == '/' || cwd.empty()) return std::string(log);
  std::string out(cwd);
  if (out.back() != '/') out += '/';
  out += log;
  return out;
}

std::string program_dir(std::string_view command) {
  std::string corect_path(command);
  const std::size_t dot = corect_path.find('.');
  if (dot != std::string::npos && dot != 0) corect_path.resize(dot);
  for (std::size_t i = corect_path.size(); i >= 1; --i) {
    if (i < corect_path.size() && (corect_path[i] == '\\' || corect_path[i] == '/')) {
      corect_path.resize(i);
      break;
    }
  }
  return corect_path;
}

std::string banner_text() {
  return line(std::string(kVersionLine) + "   " + std::string(kCreditLine)) +
         line("Control Program Loading For Korvane Accessor System  Version 1.5.1 ") + line(kRightsLine) +
         line("Date Revised :  November 2001.") + line("");
}

std::string error_text(int ER_FLG, std::string_view kvfile) {
  std::string s = line(std::string(kVersionLine) + " " + std::string(kCreditLine)) + line("");
  if (ER_FLG == 1) {
    s += line("File ... !!!  Error  !!! ... in Kvloder Accessor System Start Up Program.");
    s += line("Check the Korvane Files and Directory, and ensure they are correct.");
    s += line("Read the Korvane.doc File for more detailed information ....");
    s += line("Cannot find the File ... " + std::string(kvfile));
    s += line("");
    s += line("Strike any key to continue ....");
  } else {
    s += line("!! Error !! ... in Kvloder Accessor System Start Up Program.");
    s += line("Invalid Command Line Paramerters ......");
  }
  return s;
}

std::string loading_notice(std::string_view name) {
  return line("[Kvloder] - Program Loading In Process For") + line(name) + line("");
}

std::string return_report_main(int prg_rtrn_code) {
  return line("[Kvloder] - Report For Program Return.") + line("") +
         line("End of Program Run For .... " + std::string(kMainNameLine)) + line("") +
         status_line(prg_rtrn_code) + code_line(prg_rtrn_code) + line(kHyphens72) + line("");
}

std::string return_report(std::string_view name, int prg_rtrn_code) {
  return line("[Kvloder] - Report For Program Return.") + line("") + line("End of Program Run For ...") +
         line(name) + line("") + status_line(prg_rtrn_code) + code_line(prg_rtrn_code) + line(kHyphens72) +
         line("");
}

std::string mem_status_text(const platform::FreeMemory& m) {
  return line("___System's Memory Status____ ") + hex_line("Total Physical Memory = ", m.physical_pages) +
         hex_line("Available Memory = ", m.largest_free_bytes) +
         hex_line("Linear Space = ", m.linear_space_pages) +
         hex_line("Available Pages = ", m.max_unlocked_pages) +
         hex_line("Available Physical Pages = ", m.free_pages) +
         hex_line("Available Lockable Pages = ", m.max_locked_pages) +
         hex_line("Max Pages In Paging File = ", m.paging_file_pages) + line("");
}

std::optional<std::string> info_option_text(std::string_view first_arg) {
  if (first_arg == "--help") return std::string(kLoaderHelp);
  if (first_arg == "--version") return "KVLODER (Korvane) " KV_VERSION "\n";
  return std::nullopt;
}

PauseMode pause_mode(const char* value) {
  if (!value) return PauseMode::Never;
  const std::string_view v = value;
  if (v == "error") return PauseMode::Error;
  if (v == "always") return PauseMode::Always;
  return PauseMode::Never;
}

bool request_in_menus(const char* image, std::size_t got, std::string_view command, std::string_view code) {
  int listing = -1;
  for (int l = 0; l < kListings; ++l)
    if (kAccessors[static_cast<std::size_t>(l)].code == code) listing = l;
  if (listing < 0) return false;
  for (int n = 1; n <= kItemsPerListing; ++n) {
    const int index = path_index(listing, n);
    const std::size_t at = static_cast<std::size_t>(slot_offset(index));
    // As the menus load it: the file's bytes made plain, a slot's text
    // ended inside the slot, a slot the file does not reach "#P".
    std::string path = at >= got ? "#P" : "";
    for (std::size_t i = at; i < got && i + 1 < at + static_cast<std::size_t>(slot_size(index)); ++i) {
      const auto c = static_cast<std::uint8_t>(image[i]);
      if (c == 0) break;
      path += static_cast<char>(static_cast<std::uint8_t>(c + kScrambleOffset));
    }
    if (path == command) return true;
  }
  return false;
}

bool pause_after(PauseMode mode, int prg_rtrn_code) {
  switch (mode) {
    case PauseMode::Never: return false;
    case PauseMode::Error: return prg_rtrn_code != 0;
    case PauseMode::Always: return true;
  }
  return false;
}

std::string menu_end_line(std::string_view menu, bool started, int status, int error) {
  std::string line = "KVLODER: ";
  if (!started) return line + "cannot start " + std::string(menu) + ": " + std::strerror(error);
  line += std::string(menu);
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    const char* name = ::sigabbrev_np(sig);
    return line + " was killed by signal " + std::to_string(sig) + (name ? " (SIG" + std::string(name) + ")" : "");
  }
  if (WIFEXITED(status)) return line + " ended with return code " + std::to_string(WEXITSTATUS(status));
  return line + " ended abnormally";
}

}  // namespace kv
