// The loader's decisions and texts.
#include "loader/loader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <string>
#include <vector>

#include "common/handoff.h"

namespace {

TEST(ProgramDir, Examples) {
  struct Row {
    const char* command;
    const char* dir;
  };
  const Row rows[] = {
      {"C:\\APPS\\EDIT.EXE NOTES.TXT", "C:\\APPS"},
      {"C:\\EDIT.EXE", "C:"},
      {"..\\TOOLS\\RUN.BAT", "..\\TOOLS"},
      {"C:\\MY.DIR\\APP.EXE", "C:"},
      {"\\EDIT.EXE", "\\EDIT"},
      {"EDIT.EXE", "EDIT"},
      {"C:\\UTIL\\RUN /X", "C:\\UTIL\\RUN "},
      // host paths
      {"/usr/bin/env.sh -x", "/usr/bin"},
      {"./run.sh", "."},
      {"prog", "prog"},
      {"", ""},
  };
  for (const Row& r : rows) EXPECT_EQ(kv::program_dir(r.command), r.dir) << r.command;
}

TEST(LogPath, RelativeNamesTakeTheStartingDirectory) {
  struct Row {
    const char* log;
    const char* cwd;
    const char* path;
  };
  const Row rows[] = {
      {"korvane.log", "/home/ann", "/home/ann/korvane.log"},
      {"logs/../k.log", "/home/ann", "/home/ann/logs/../k.log"},
      {"k.log", "/", "/k.log"},
      {"/var/log/k.log", "/home/ann", "/var/log/k.log"},
      {"k.log", "", "k.log"},
  };
  for (const Row& r : rows) EXPECT_EQ(kv::log_path(r.log, r.cwd), r.path) << r.log << " in " << r.cwd;
}

// The main accessor runs without a shell: the second word reaches it as
// one argument whatever a shell would make of it.
TEST(MainCommandLine, SecondWordIsOneArgumentAsItStands) {
  using Words = std::vector<std::string>;
  struct Row {
    const char* word;
    Words words;
  };
  const Row rows[] = {
      {"", {"KORVAN1.EXE", "KVACC-M1"}},
      {"OFF", {"KORVAN1.EXE", "KVACC-M1", "OFF"}},
      {"off", {"KORVAN1.EXE", "KVACC-M1", "off"}},
      {"OFF;rm", {"KORVAN1.EXE", "KVACC-M1", "OFF;rm"}},
      {"$(reboot)", {"KORVAN1.EXE", "KVACC-M1", "$(reboot)"}},
      {"it's", {"KORVAN1.EXE", "KVACC-M1", "it's"}},
      {"a`b`|c&>d", {"KORVAN1.EXE", "KVACC-M1", "a`b`|c&>d"}},
      {"C:\\X", {"KORVAN1.EXE", "KVACC-M1", "C:\\X"}},
  };
  for (const Row& r : rows) EXPECT_EQ(kv::main_command_line(r.word), r.words) << r.word;
}

// The name lines and command lines themselves show on the loader's screens
// and in the programs it starts: the golden pictures loader-* and the
// menu log of the end-to-end tests check them.  Here, that every code
// finds its own run and nothing else finds one.
TEST(AccessorRun, EachCodeFindsItsOwnRun) {
  for (std::string_view code : {kv::kMainCode, kv::kSub1Code, kv::kSub2Code, kv::kSub3Code}) {
    const kv::AccessorRun* a = kv::accessor_run(code);
    ASSERT_TRUE(a) << code;
    EXPECT_EQ(a->code, code);
    EXPECT_EQ(a->is_main, code == kv::kMainCode) << code;
    // The main accessor's command line is built with the loader's second
    // word; a sub-accessor's ends with its own code as the argument.
    if (a->is_main) {
      EXPECT_TRUE(a->command.empty());
    } else {
      EXPECT_EQ(a->command.substr(a->command.size() - code.size() - 1), " " + std::string(code));
    }
  }
  for (std::string_view other : {"KVACC-X1", "", "KVACC-M", "kvacc-m1", "KVACC-S1 "})
    EXPECT_FALSE(kv::accessor_run(other)) << other;
}

TEST(LoaderTexts, ReportsAndNotices) {
  EXPECT_EQ(kv::return_report_main(1),
            "[Kvloder] - Report For Program Return.\n\r\n\r"
            "End of Program Run For .... Korvane Main Accessor System Access ....\n\r\n\r"
            "!! ERROR !!  on program return.\n\r"
            "Program Return Code = 1\n\r" +
                std::string(72, '-') + "\n\r\n\r");
  EXPECT_EQ(kv::return_report("RUN.SH A", 0),
            "[Kvloder] - Report For Program Return.\n\r\n\r"
            "End of Program Run For ...\n\rRUN.SH A\n\r\n\r"
            "No Error on program return.\n\r"
            "Program Return Code = 0\n\r" +
                std::string(72, '-') + "\n\r\n\r");
  EXPECT_NE(kv::return_report("X", -1).find("Program Return Code = -1\n\r"), std::string::npos);
  EXPECT_EQ(kv::loading_notice("X.EXE"), "[Kvloder] - Program Loading In Process For\n\rX.EXE\n\r\n\r");
}

TEST(LoaderTexts, MemoryStatusInHexWithoutPrefix) {
  kv::platform::FreeMemory m{};
  m.physical_pages = 0x5e2a5;
  m.largest_free_bytes = 0x5c8a36000ULL;  // above 32 bits: printed whole
  m.linear_space_pages = 0x7ffffffff;
  m.max_unlocked_pages = 0x5c8a36;
  m.free_pages = 0;
  m.max_locked_pages = kv::platform::kFigureUnknown;
  m.paging_file_pages = 0xabc;
  EXPECT_EQ(kv::mem_status_text(m),
            "___System's Memory Status____ \n\r"
            "Total Physical Memory = 5e2a5\n\r"
            "Available Memory = 5c8a36000\n\r"
            "Linear Space = 7ffffffff\n\r"
            "Available Pages = 5c8a36\n\r"
            "Available Physical Pages = 0\n\r"
            "Available Lockable Pages = ffffffff\n\r"
            "Max Pages In Paging File = abc\n\r\n\r");
}

TEST(LoaderTexts, BannerAndErrorScreens) {
  const std::string b = kv::banner_text();
  EXPECT_EQ(b.substr(0, 37), "Kvloder Version 3.2, Release (1a).   ");
  EXPECT_NE(b.find("\n\rControl Program Loading For Korvane Accessor System  Version 1.5.1 \n\r"), std::string::npos);
  EXPECT_EQ(b.substr(b.size() - 34), "Date Revised :  November 2001.\n\r\n\r");
  const std::string e1 = kv::error_text(1, "Kcsub2.exe");
  EXPECT_EQ(e1.substr(0, 35), "Kvloder Version 3.2, Release (1a). ");
  EXPECT_NE(e1.find("\n\r\n\rFile ... !!!  Error  !!! ... in Kvloder Accessor System Start Up Program.\n\r"
                    "Check the Korvane Files and Directory, and ensure they are correct.\n\r"
                    "Read the Korvane.doc File for more detailed information ....\n\r"
                    "Cannot find the File ... Kcsub2.exe\n\r\n\r"
                    "Strike any key to continue ....\n\r"),
            std::string::npos);
  const std::string e2 = kv::error_text(2, "");
  EXPECT_NE(e2.find("\n\r\n\r!! Error !! ... in Kvloder Accessor System Start Up Program.\n\r"
                    "Invalid Command Line Paramerters ......\n\r"),
            std::string::npos);
  // Both credit lines fit on their row.
  EXPECT_LE(b.find("\n\r"), 80u);
  EXPECT_LE(e1.find("\n\r"), 80u);
}

TEST(LoaderSettings, PauseModeAndWhenItWaits) {
  struct Row {
    const char* value;
    kv::PauseMode mode;
  };
  const Row rows[] = {
      {nullptr, kv::PauseMode::Never}, {"", kv::PauseMode::Never},        {"never", kv::PauseMode::Never},
      {"error", kv::PauseMode::Error}, {"always", kv::PauseMode::Always}, {"ERROR", kv::PauseMode::Never},
      {"Always", kv::PauseMode::Never}, {"always ", kv::PauseMode::Never}, {"1", kv::PauseMode::Never},
      {"yes", kv::PauseMode::Never},
  };
  for (const Row& r : rows) EXPECT_EQ(kv::pause_mode(r.value), r.mode) << (r.value ? r.value : "(unset)");

  struct Wait {
    kv::PauseMode mode;
    int rc;
    bool waits;
  };
  const Wait waits[] = {
      {kv::PauseMode::Never, 0, false},  {kv::PauseMode::Never, 3, false},  {kv::PauseMode::Error, 0, false},
      {kv::PauseMode::Error, 3, true},   {kv::PauseMode::Error, -1, true},  {kv::PauseMode::Error, 130, true},
      {kv::PauseMode::Always, 0, true},  {kv::PauseMode::Always, 1, true},
  };
  for (const Wait& w : waits)
    EXPECT_EQ(kv::pause_after(w.mode, w.rc), w.waits) << static_cast<int>(w.mode) << " " << w.rc;
  EXPECT_EQ(kv::kPauseLine, "Press any key to return to the menu");
}

std::tm local_time(int year, int mon, int day, int h, int m, int sec, long gmtoff) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = mon - 1;
  t.tm_mday = day;
  t.tm_hour = h;
  t.tm_min = m;
  t.tm_sec = sec;
  t.tm_gmtoff = gmtoff;
  return t;
}

TEST(LaunchLog, OneTabSeparatedLinePerRun) {
  struct Row {
    std::tm start;
    const char* code;
    int rc;
    long long ms;
    std::string command;
    std::string line;
  };
  const Row rows[] = {
      {local_time(2026, 12, 22, 8, 15, 3, 0), "KVACC-M1", 3, 12, "/usr/bin/false",
       "2026-12-22T08:15:03+00:00\tKVACC-M1\t3\t12\t/usr/bin/false\n"},
      // Offsets east and west of UTC, and those of half and quarter hours.
      {local_time(2027, 1, 2, 23, 59, 59, 3600), "KVACC-S2", 0, 0, "C:\\APPS\\EDIT.EXE NOTES.TXT",
       "2027-01-02T23:59:59+01:00\tKVACC-S2\t0\t0\tC:\\APPS\\EDIT.EXE NOTES.TXT\n"},
      {local_time(2026, 7, 1, 0, 0, 0, -(3 * 3600 + 30 * 60)), "KVACC-S1", -1, 5, "NONE.EXE",
       "2026-07-01T00:00:00-03:30\tKVACC-S1\t-1\t5\tNONE.EXE\n"},
      {local_time(2026, 7, 1, 0, 0, 0, 5 * 3600 + 45 * 60), "KVACC-S3", 130, 86400000, "top",
       "2026-07-01T00:00:00+05:45\tKVACC-S3\t130\t86400000\ttop\n"},
      // The command part keeps its blanks; what would break the line or a
      // field does not get through.
      {local_time(2026, 12, 22, 8, 15, 3, 0), "KVACC-M1", 0, 1, std::string("a  b\tc\nd\re\x7f\x01"),
       "2026-12-22T08:15:03+00:00\tKVACC-M1\t0\t1\ta  b?c?d?e??\n"},
      {local_time(2026, 12, 22, 8, 15, 3, 0), "KVACC-M1", 0, 1, "", "2026-12-22T08:15:03+00:00\tKVACC-M1\t0\t1\t\n"},
      // C1 controls too, raw (8-bit CSI) and in UTF-8; a well-formed
      // character keeps its bytes, though they lie in 0x80..0x9F.
      {local_time(2026, 12, 22, 8, 15, 3, 0), "KVACC-M1", 0, 1, "x\x9b" "2J \xc2\x9b" "2J \xc3\xa9 \xe2\x9c\x93 \x82\xc3",
       "2026-12-22T08:15:03+00:00\tKVACC-M1\t0\t1\tx?2J ?2J \xc3\xa9 \xe2\x9c\x93 ?\xc3\n"},
  };
  for (const Row& r : rows) EXPECT_EQ(kv::launch_log_line(r.start, r.code, r.rc, r.ms, r.command), r.line);
  // A launch a menu refused: why, the file it looked for, then the command.
  EXPECT_EQ(kv::refused_log_line(local_time(2026, 12, 22, 8, 15, 3, 0), "KVACC-S1", "not executable",
                                 "/home/u/bin/de\x1bploy.sh", "~/bin/de\x1bploy.sh prod\tx"),
            "2026-12-22T08:15:03+00:00\tKVACC-S1\trefused\tnot executable\t/home/u/bin/de?ploy.sh\t"
            "~/bin/de?ploy.sh prod?x\n");
}

TEST(LaunchLog, MovedAsideOnlyOnceItHasPassedOneMegabyte) {
  struct Row {
    std::uintmax_t size;
    bool due;
  };
  for (const Row& r : {Row{0, false}, Row{1000000, false}, Row{1048576, false}, Row{1048577, true},
                       Row{50000000, true}})
    EXPECT_EQ(kv::log_rotation_due(r.size), r.due) << r.size;
}

TEST(LoaderOptions, HelpAndVersionOnlyForTheExactWords) {
  const auto help = kv::info_option_text("--help");
  ASSERT_TRUE(help);
  EXPECT_EQ(help->substr(0, help->find('\n')), "usage: KVLODER HOME [WORD]");
  for (const char* word : {"KORVANE_PAUSE=never|error|always", "KORVANE_LOG=FILE", "KORVANE_MOUSE=0|1",
                           "KORVANE_DRIVE_<X>=DIR", "man korvane"})
    EXPECT_NE(help->find(word), std::string::npos) << word;
  for (std::size_t start = 0, end; (end = help->find('\n', start)) != std::string::npos; start = end + 1)
    EXPECT_LE(end - start, 79u) << help->substr(start, end - start);
  EXPECT_EQ(kv::info_option_text("--version"), "KVLODER (Korvane) " KV_VERSION "\n");
  // Anything else is a home directory, as it always was.
  for (const char* arg : {"", "-h", "--HELP", "--help=1", "--help ", "-help", "--versions", "-V", "home"})
    EXPECT_FALSE(kv::info_option_text(arg)) << arg;
}

}  // namespace

namespace {

// An item file's bytes with `path` in the path slot of item n of listing l.
std::string image_with(int l, int n, const std::string& path) {
  std::string image(kv::kItemFileSize, '\0');
  for (std::size_t i = 0; i < path.size(); ++i)
    image[static_cast<std::size_t>(kv::slot_offset(kv::path_index(l, n))) + i] =
        static_cast<char>(static_cast<unsigned char>(path[i]) - kv::kScrambleOffset);
  return image;
}

}  // namespace

// A locked session's check: the request is the path data of an item of
// the menu whose code it carries, read as the menus read the file.
TEST(LockedRequest, HeldOnlyByAnItemOfItsOwnMenu) {
  const std::string ls = image_with(1, 3, "ls -l"), full = image_with(3, 7, std::string(130, 'x'));
  const std::size_t b3 = static_cast<std::size_t>(kv::slot_offset(kv::path_index(1, 3)));
  struct Case {
    const char* what;
    const std::string& image;
    std::size_t got;
    std::string command;
    std::string_view code;
    bool held;
  } cases[] = {
      {"its item", ls, ls.size(), "ls -l", kv::kSub1Code, true},
      {"another menu's item", ls, ls.size(), "ls -l", kv::kMainCode, false},
      {"a part of it", ls, ls.size(), "ls", kv::kSub1Code, false},
      {"more than it", ls, ls.size(), "ls -l;sh", kv::kSub1Code, false},
      {"not a code", ls, ls.size(), "ls -l", "KVACC-Q9", false},
      {"a file too short to reach it: the placeholder", ls, b3, "#P", kv::kSub1Code, true},
      {"a file too short to reach it: not the item", ls, b3, "ls -l", kv::kSub1Code, false},
      {"a slot without its end: 127 characters", full, full.size(), std::string(127, 'x'), kv::kSub3Code, true},
      {"a slot without its end: 128 are not", full, full.size(), std::string(128, 'x'), kv::kSub3Code, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kv::request_in_menus(c.image.data(), c.got, c.command, c.code), c.held) << c.what;
}

TEST(MenuEndLine, NamesHowTheMenuEnded) {
  struct Case {
    bool started;
    int status;  // as waitpid gives it
    int error;
    const char* line;
  };
  const Case cases[] = {
      {false, 0, EAGAIN, "KVLODER: cannot start KORVAN1.EXE: Resource temporarily unavailable"},
      {false, 0, ENOENT, "KVLODER: cannot start KORVAN1.EXE: No such file or directory"},
      {true, SIGKILL, 0, "KVLODER: KORVAN1.EXE was killed by signal 9 (SIGKILL)"},
      {true, SIGSEGV | 0x80, 0, "KVLODER: KORVAN1.EXE was killed by signal 11 (SIGSEGV)"},
      {true, 3 << 8, 0, "KVLODER: KORVAN1.EXE ended with return code 3"},
  };
  for (const Case& c : cases) EXPECT_EQ(kv::menu_end_line("KORVAN1.EXE", c.started, c.status, c.error), c.line);
}
