// The loader end to end in a pseudo-terminal, with stand-in menus that
// write the requests and return codes each test gives them.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/handoff.h"
#include "tests/harness/harness.h"

namespace fs = std::filesystem;
using kvtest::Pty;

namespace {

const std::string M(kv::kMainCode), S1(kv::kSub1Code), S2(kv::kSub2Code), S3(kv::kSub3Code);
const std::string Q(kv::kQuitToken), R1(kv::kSub1Return), R2(kv::kSub2Return), R3(kv::kSub3Return);
const std::string kHyphens(72, '-');

constexpr const char* kMenus[] = {"KORVAN1.EXE", "KCSUB1.EXE", "KCSUB2.EXE", "KCSUB3.EXE"};

using kvtest::lines_of;
using kvtest::rtrim;
using kvtest::write_script;

// A home directory made by scripts/mkhome, the menus replaced by
// stand-ins, and a drive C: beside it.
struct Home {
  kvtest::TempDir tmp;
  std::string dir = tmp.path() + "/home";
  std::string drive_c = tmp.path() + "/c";

  Home() {
    EXPECT_EQ(kvtest::make_home(dir), 0);
    for (const char* m : kMenus) fs::copy_file(KV_STANDIN, dir + "/" + m, fs::copy_options::overwrite_existing);
    fs::create_directories(drive_c + "/APPS");
    // A user program that logs where it ran and with what, then ends with
    // the code named by its first argument.
    write_script(drive_c + "/APPS/RUN.EXE",
                 "echo $$ > '" + tmp.path() + "/prog.pid'\n"
                 "echo \"$(pwd) $*\" >> '" + tmp.path() + "/runs.log'\n"
                 "if [ \"$2\" = wait ]; then read answer; fi\nexit \"$1\"");
  }
  void actions(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    kvtest::write_file(dir + "/STANDIN.TXT", s);
  }
  std::vector<std::string> menu_log() const { return lines_of(kvtest::read_file(dir + "/STANDIN.LOG")); }
  std::vector<std::string> runs() const { return lines_of(kvtest::read_file(tmp.path() + "/runs.log")); }
  // The process id the last menu or program run wrote, 0 when none.
  pid_t menu_pid() const { return pid_in(dir + "/STANDIN.PID"); }
  pid_t program_pid() const { return pid_in(tmp.path() + "/prog.pid"); }
  static pid_t pid_in(const std::string& file) {
    const auto l = lines_of(kvtest::read_file(file));
    return l.empty() ? 0 : static_cast<pid_t>(std::stol(l[0]));
  }
  std::string launch_file() const { return kvtest::read_file(dir + "/ACCSLNCH.DAT"); }

  // Whether the relay's scratch file is left in either place it is made in.
  bool scratch_left() const { return fs::exists(dir + "/accs.tmp") || fs::exists(tmp.path() + "/accs.tmp"); }

  kvtest::Options loader(std::vector<std::string> args, std::string cwd = "") const {
    kvtest::Options o;
    o.argv = {dir + "/KVLODER"};
    for (auto& a : args) o.argv.push_back(a);
    o.cwd = cwd.empty() ? tmp.path() : cwd;
    o.env["KORVANE_DRIVE_C"] = drive_c;
    return o;
  }
  // The loader on the home started by a shell: `before` it, `after` it.
  kvtest::Options loader_from_shell(const std::string& before, const std::string& after = "") const {
    kvtest::Options o = loader({});
    o.argv = {"/bin/sh", "-c", before + "'" + dir + "/KVLODER' '" + dir + "'" + after};
    return o;
  }
};

std::string block(const std::string& text) {
  const kv::LaunchBlock b = kv::make_launch_block(text, "");
  return std::string(b.data(), b.size());
}

// Rows of the screen from `from` on, blanks at the end dropped.
std::vector<std::string> rows(const Pty& p, int from, int count) {
  std::vector<std::string> out;
  for (int r = from; r < from + count; ++r) out.push_back(rtrim(p.row_text(r)));
  return out;
}

// Waits until the rows from `from` on read as expected: a frame may reach
// the terminal in more than one piece.
bool wait_rows(Pty& p, int from, const std::vector<std::string>& expected) {
  return p.wait_for([&] { return rows(p, from, static_cast<int>(expected.size())) == expected; });
}

int find_row(const Pty& p, const std::string& text) {
  for (int r = 0; r < 25; ++r)
    if (p.row_contains(r, text)) return r;
  return -1;
}

const std::string kVersion = "Kvloder Version 3.2, Release (1a). ";

TEST(LoaderStartUp, InvalidCommandLinesShowErrorScreenTwo) {
  Home h;
  const std::vector<std::vector<std::string>> cases = {
      {}, {h.dir, "OFF", "more"}, {""}, {std::string(128, 'a')}};
  for (const auto& args : cases) {
    Pty p(h.loader(args));
    ASSERT_EQ(p.wait_exit(), 0) << args.size();
    const int r = find_row(p, kVersion);
    ASSERT_GE(r, 0) << p.screen_text();
    EXPECT_EQ(rows(p, r + 1, 4), (std::vector<std::string>{
                                     "", "!! Error !! ... in Kvloder Accessor System Start Up Program.",
                                     "Invalid Command Line Paramerters ......", ""}))
        << p.screen_text();
    EXPECT_FALSE(p.screen_contains("Cannot find")) << p.screen_text();
    EXPECT_TRUE(h.menu_log().empty());
    EXPECT_FALSE(h.scratch_left());
  }
}

TEST(LoaderStartUp, MissingHomeDirectoryNamesTheFailure) {
  Home h;
  Pty p(h.loader({"nosuchdir"}));
  ASSERT_EQ(p.wait_exit(), 0);
  const int r = find_row(p, "Invalid Command Line Paramerters ......");
  ASSERT_GE(r, 0) << p.screen_text();
  EXPECT_EQ(rtrim(p.row_text(r + 1)), "nosuchdir: No such file or directory") << p.screen_text();
  EXPECT_FALSE(h.scratch_left());
}

TEST(LoaderStartUp, EachMissingPartnerFileShowsErrorScreenOne) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"KORVAN1.EXE"}, "Korvan1.exe"},   {{"KCSUB1.EXE"}, "Kcsub1.exe"},
      {{"KCSUB2.EXE", "ACCSD15.DAT"}, "Kcsub2.exe"},
      {{"KCSUB3.EXE"}, "Kcsub3.exe"},     {{"ACCSLNCH.DAT"}, "Accslnch.dat"},
      {{"ACCSD15.DAT"}, "Accsd15.dat"},   {{"KVLHWS.COM"}, "Kvlhws.com"},
  };
  for (const auto& [missing, shown] : cases) {
    Home h;
    for (const auto& f : missing) fs::remove(h.dir + "/" + f);
    Pty p(h.loader({h.dir}));
    ASSERT_TRUE(p.wait_text("Strike any key to continue ....")) << shown << "\n" << p.screen_text();
    const int r = find_row(p, kVersion);
    ASSERT_GE(r, 0);
    EXPECT_EQ(rows(p, r + 1, 7),
              (std::vector<std::string>{
                  "", "File ... !!!  Error  !!! ... in Kvloder Accessor System Start Up Program.",
                  "Check the Korvane Files and Directory, and ensure they are correct.",
                  "Read the Korvane.doc File for more detailed information ....",
                  "Cannot find the File ... " + shown, "", "Strike any key to continue ...."}))
        << p.screen_text();
    EXPECT_FALSE(p.exited());
    p.send("x");
    ASSERT_EQ(p.wait_exit(), 0) << shown;
    EXPECT_TRUE(h.menu_log().empty());
  }
}

TEST(LoaderStartUp, TheKeyThatEndsTheWaitStaysForTheShell) {
  Home h;
  fs::remove(h.dir + "/KCSUB3.EXE");
  Pty p(h.loader_from_shell("", "; echo loader-ended; read k; echo \"shell got [$k]\""));
  ASSERT_TRUE(p.wait_text("Cannot find the File ... Kcsub3.exe"));
  p.send("q");
  ASSERT_TRUE(p.wait_text("loader-ended"));
  p.send("\r");
  ASSERT_TRUE(p.wait_text("shell got [q]")) << p.screen_text();
}

TEST(LoaderStartUp, LongestHomeDirectoryIsAccepted) {
  Home h;
  // A relative path of exactly 127 characters that exists.
  std::string rel;
  while (rel.size() + 11 < 127) rel += "dddddddddd/";
  rel += std::string(127 - rel.size(), 'e');
  ASSERT_EQ(rel.size(), 127u);
  fs::create_directories(h.tmp.path() + "/" + rel);
  Pty p(h.loader({rel}));
  ASSERT_TRUE(p.wait_text("Cannot find the File ... Korvan1.exe")) << p.screen_text();
  p.send("x");
  EXPECT_EQ(p.wait_exit(), 0);
}

const std::string kMainName = "Korvane Main Accessor System Access ....";
const std::string kSub1Four = "Korvane Sub1 Accessor System Access ....";
const std::string kSub1Seven = "Korvane Sub1 Accessor System Access .......";
const std::string kSub3Seven = "Korvane Sub3 Accessor System Access .......";
const std::string kNotice = "[Kvloder] - Program Loading In Process For";
const std::string kReport = "[Kvloder] - Report For Program Return.";

void expect_memory_status(Pty& p, int row) {
  ASSERT_TRUE(p.wait_row(row + 7, "Max Pages In Paging File = ")) << p.screen_text();
  const std::vector<std::string> labels = {
      "Total Physical Memory = ", "Available Memory = ", "Linear Space = ", "Available Pages = ",
      "Available Physical Pages = ", "Available Lockable Pages = ", "Max Pages In Paging File = "};
  EXPECT_EQ(p.row_text(row).substr(0, 31), "___System's Memory Status____  ") << p.screen_text();
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const std::string r = rtrim(p.row_text(row + 1 + static_cast<int>(i)));
    ASSERT_EQ(r.substr(0, labels[i].size()), labels[i]) << p.screen_text();
    const std::string figure = r.substr(labels[i].size());
    EXPECT_FALSE(figure.empty());
    EXPECT_EQ(figure.find_first_not_of("0123456789abcdef"), std::string::npos) << r;
    EXPECT_TRUE(figure == "0" || figure[0] != '0') << r;
  }
  EXPECT_EQ(rtrim(p.row_text(row + 8)), "");
}

TEST(LoaderCycle, BannerUserProgramReportAndBackToTheSameMenu) {
  Home h;
  h.actions({"wait 0 C:\\APPS\\RUN.EXE 3 wait" + M, "wait 0 " + Q + M});
  write_script(h.dir + "/KVLHWS.COM", "pwd >> '" + h.tmp.path() + "/hws.log'; exit 9");
  Pty p(h.loader({h.dir}));
  // Banner and the main accessor's loading notice, no memory status.
  const std::vector<std::string> banner = {"Control Program Loading For Korvane Accessor System  Version 1.5.1",
                                           "Copyright (c) the Korvane project authors.",
                                           "Date Revised :  November 2001.", "", kNotice, kMainName, "", ""};
  ASSERT_TRUE(wait_rows(p, 1, banner)) << p.screen_text();
  EXPECT_EQ(p.row_text(0).substr(0, 37), "Kvloder Version 3.2, Release (1a).   ");
  EXPECT_TRUE(p.alt_screen());
  p.send("\r");

  // The main accessor's report, then the program's notice and memory status.
  const std::vector<std::string> main_report = {
      kReport, "", "End of Program Run For .... " + kMainName, "", "No Error on program return.",
      "Program Return Code = 0", kHyphens, "", kNotice, "C:\\APPS\\RUN.EXE 3 wait", ""};
  ASSERT_TRUE(wait_rows(p, 0, main_report)) << p.screen_text();
  expect_memory_status(p, 11);
  p.send("\r");

  // The program's report with its return code 3, then the main accessor again.
  const std::vector<std::string> program_report = {
      kReport, "", "End of Program Run For ...", "C:\\APPS\\RUN.EXE 3 wait", "", "!! ERROR !!  on program return.",
      "Program Return Code = 3", kHyphens, "", kNotice, kMainName, "", ""};
  ASSERT_TRUE(wait_rows(p, 0, program_report)) << p.screen_text();
  p.send("\r");
  ASSERT_EQ(p.wait_exit(), 0);

  EXPECT_EQ(h.runs(), (std::vector<std::string>{h.drive_c + "/APPS 3 wait"}));  // from its own directory
  // The outside program ran from the home directory before each run; its
  // return code changed nothing.
  EXPECT_EQ(lines_of(kvtest::read_file(h.tmp.path() + "/hws.log")), (std::vector<std::string>(3, h.dir)));
  EXPECT_EQ(h.menu_log(), (std::vector<std::string>{"KORVAN1.EXE [KVACC-M1]", "KORVAN1.EXE [KVACC-M1]"}));
  EXPECT_EQ(h.launch_file(), block(Q + M));
  EXPECT_FALSE(h.scratch_left());
}

TEST(LoaderCycle, SwitchesBetweenMenus) {
  Home h;
  h.actions({
      "0 " + S1 + M,
      "wait 0 " + S3 + S1,               // sub-accessor 1 leads to 3
      "wait 0 " + R3 + S3,               // sub-accessor 3's return token
      "0 " + S2 + M,
      "0 C:\\APPS\\RUN.EXE 0" + S2,      // an item of sub-accessor 2 brings it back
      "0 " + R2 + S2,
      "0 " + Q + M,
  });
  Pty p(h.loader({h.dir}));
  // Sub-accessor 1: four dots in the loading notice, and a memory status.
  ASSERT_TRUE(wait_rows(p, 8, {kNotice, kSub1Four, ""})) << p.screen_text();
  expect_memory_status(p, 11);
  p.send("\r");
  // Its report of a return code 0 has seven dots; sub-accessor 3 follows.
  const std::vector<std::string> sub1_report = {
      kReport, "", "End of Program Run For ...", kSub1Seven, "", "No Error on program return.",
      "Program Return Code = 0", kHyphens, "", kNotice, kSub3Seven, ""};
  ASSERT_TRUE(wait_rows(p, 0, sub1_report)) << p.screen_text();
  expect_memory_status(p, 12);
  p.send("\r");
  ASSERT_EQ(p.wait_exit(), 0) << p.screen_text();
  EXPECT_EQ(h.menu_log(), (std::vector<std::string>{
                              "KORVAN1.EXE [KVACC-M1]", "KCSUB1.EXE [KVACC-S1]", "KCSUB3.EXE [KVACC-S3]",
                              "KORVAN1.EXE [KVACC-M1]", "KCSUB2.EXE [KVACC-S2]", "KCSUB2.EXE [KVACC-S2]",
                              "KORVAN1.EXE [KVACC-M1]"}));
  EXPECT_EQ(h.runs().size(), 1u);
}

TEST(LoaderCycle, AnAccessorEndingWithOneEndsTheLoaderAndItsReportStays) {
  struct Case {
    std::vector<std::string> actions;
    std::vector<std::string> report;
  };
  const Case cases[] = {
      {{"1 -"},
       {kReport, "", "End of Program Run For .... " + kMainName, "", "!! ERROR !!  on program return.",
        "Program Return Code = 1", kHyphens}},
      {{"0 " + S1 + M, "1 -"},
       {kReport, "", "End of Program Run For ...", kSub1Four, "", "!! ERROR !!  on program return.",
        "Program Return Code = 1", kHyphens}},
  };
  for (const Case& c : cases) {
    Home h;
    h.actions(c.actions);
    Pty p(h.loader({h.dir}));
    ASSERT_EQ(p.wait_exit(), 0) << p.screen_text();
    const int r = find_row(p, kReport);
    ASSERT_GE(r, 0) << p.screen_text();
    EXPECT_EQ(rows(p, r, static_cast<int>(c.report.size())), c.report) << p.screen_text();
    EXPECT_EQ(h.menu_log().size(), c.actions.size());
  }
}

TEST(LoaderCycle, FullScreenProgramLeavesTheUsersScreenIntact) {
  // A program with a full screen of its own (an editor, a pager) switches
  // the terminal's screens as it starts and ends.
  Home h;
  write_script(h.drive_c + "/APPS/FULL.EXE", "printf '\\033[?1049h\\033[2JFULL SCREEN\\033[?1049l'");
  h.actions({"0 C:\\APPS\\FULL.EXE" + M, "wait 0 " + Q + M});
  Pty p(h.loader_from_shell("printf 'USER LINE 1\\n'; exec "));
  ASSERT_TRUE(wait_rows(p, 3, {"C:\\APPS\\FULL.EXE", ""})) << p.screen_text();
  ASSERT_TRUE(p.wait_row(10, kMainName)) << p.screen_text();
  EXPECT_TRUE(p.alt_screen());
  p.send("\r");
  ASSERT_EQ(p.wait_exit(), 0);
  EXPECT_FALSE(p.alt_screen());
  EXPECT_EQ(rtrim(p.row_text(0)), "USER LINE 1") << p.screen_text();
  EXPECT_FALSE(p.screen_contains("Kvloder")) << p.screen_text();
}

TEST(LoaderCycle, CtrlCEndsTheUserProgramNotTheSystem) {
  Home h;
  h.actions({"0 C:\\APPS\\RUN.EXE 0 wait" + M, "wait 0 " + Q + M});
  Pty p(h.loader({h.dir}));
  ASSERT_TRUE(p.wait_row(11, "___System's Memory Status____")) << p.screen_text();
  ASSERT_TRUE(p.wait_for([&] { return h.runs().size() == 1; }));  // the program is waiting
  p.send("\x03");
  ASSERT_TRUE(wait_rows(p, 5, {"!! ERROR !!  on program return.", "Program Return Code = 130", kHyphens, "",
                               kNotice, kMainName}))
      << p.screen_text();
  p.send("\r");
  EXPECT_EQ(p.wait_exit(), 0);
  EXPECT_EQ(h.menu_log().size(), 2u);
}

TEST(LoaderCycle, CtrlZInAUserProgramStopsTheSystemUntilContinued) {
  // Under a shell with job control the whole job stops and "fg" continues
  // it; the stop was the program's, so the cycle goes on after it.
  Home h;
  h.actions({"0 C:\\APPS\\RUN.EXE 0 wait" + M, "wait 0 " + Q + M});
  Pty p(h.loader_from_shell("set -m; ", "; echo job-stopped; fg >/dev/null; echo job-ended-$?"));
  ASSERT_TRUE(p.wait_row(11, "___System's Memory Status____")) << p.screen_text();
  ASSERT_TRUE(p.wait_for([&] { return h.runs().size() == 1; }));  // the program is waiting
  p.send("\x1a");
  // Written on the user's screen, which "fg" may already have left again.
  ASSERT_TRUE(p.wait_for([&] { return p.output().find("job-stopped") != std::string::npos; })) << p.screen_text();
  p.send("\r");  // for the program, once continued
  ASSERT_TRUE(wait_rows(p, 5, {"No Error on program return.", "Program Return Code = 0", kHyphens, "", kNotice,
                               kMainName}))
      << p.screen_text();
  p.send("\r");
  ASSERT_TRUE(p.wait_text("job-ended-0")) << p.screen_text();
  EXPECT_EQ(p.wait_exit(), 0);
  EXPECT_EQ(h.menu_log().size(), 2u);
}

// The loader follows every stop of what it started, whoever sent it:
// under a job-control shell it stops with the child and "fg" brings both
// back; with nobody to continue it, the child goes on at once.
TEST(LoaderSignals, AStopSignalToTheMenuOrAProgramNeverFreezesTheSession) {
  struct Case {
    bool program;  // the user program is stopped, else the menu
    bool job_control;
  };
  for (const Case c : {Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}}) {
    SCOPED_TRACE(std::string(c.program ? "program" : "menu") + (c.job_control ? ", job control" : ""));
    Home h;
    if (c.program)
      h.actions({"0 C:\\APPS\\RUN.EXE 0 wait" + M, "0 " + Q + M});
    else
      h.actions({"wait 0 " + Q + M});
    Pty p(c.job_control
              ? h.loader_from_shell("set -m; ", "; echo job-stopped; read go; fg >/dev/null; echo job-ended-$?")
              : h.loader({h.dir}));
    // The child is waiting for a key.
    ASSERT_TRUE(p.wait_for([&] { return c.program ? h.runs().size() == 1 : h.menu_pid() != 0; }))
        << p.screen_text();
    const pid_t child = c.program ? h.program_pid() : h.menu_pid();
    ASSERT_GT(child, 0);
    ASSERT_EQ(::kill(child, SIGTSTP), 0);
    if (c.job_control) {
      ASSERT_TRUE(p.wait_text("job-stopped")) << p.screen_text();
      // The shell's lines go to the user's screen, not over the menu's.
      EXPECT_FALSE(p.alt_screen());
      EXPECT_EQ(p.mouse_mode(), 0);
      EXPECT_TRUE(p.termios_canonical());
      p.send("go\r");
      ASSERT_TRUE(p.wait_for([&] { return p.alt_screen(); })) << p.screen_text();
    }
    p.send("\r");  // for the child, once it goes on
    if (c.program) {
      ASSERT_TRUE(wait_rows(p, 5, {"No Error on program return.", "Program Return Code = 0"})) << p.screen_text();
      EXPECT_TRUE(p.alt_screen());
    }
    if (c.job_control) {
      ASSERT_TRUE(p.wait_text("job-ended-0")) << p.screen_text();
    }
    ASSERT_EQ(p.wait_exit(), 0) << p.screen_text();
    EXPECT_EQ(h.menu_log().size(), c.program ? 2u : 1u);
  }
}

// SIGTERM or SIGHUP to the loader while a child runs reaches the child;
// the loader ends once the child has, as the signal says, with the
// terminal given back and nothing more started.
TEST(LoaderSignals, EndingTheLoaderEndsTheChildFirst) {
  struct Case {
    bool program;  // a user program runs, else the menu waits for a key
    int sig;
  };
  for (const Case c : {Case{true, SIGTERM}, Case{false, SIGTERM}, Case{false, SIGHUP}, Case{true, SIGHUP}}) {
    SCOPED_TRACE(std::string(c.program ? "program " : "menu ") + std::to_string(c.sig));
    Home h;
    if (c.program)
      h.actions({"0 C:\\APPS\\RUN.EXE 0 wait" + M, "0 C:\\APPS\\RUN.EXE 0" + M, "0 " + Q + M});
    else
      h.actions({"mouse wait 0 C:\\APPS\\RUN.EXE 0" + M, "0 " + Q + M});
    Pty p(h.loader({h.dir}));
    ASSERT_TRUE(p.wait_for([&] { return c.program ? h.runs().size() == 1 : h.menu_pid() != 0; }))
        << p.screen_text();
    const pid_t child = c.program ? h.program_pid() : h.menu_pid();
    ASSERT_GT(child, 0);
    ASSERT_EQ(::kill(p.pid(), c.sig), 0);
    EXPECT_EQ(p.wait_exit(), 128 + c.sig) << p.screen_text();
    EXPECT_NE(::kill(child, 0), 0) << "the child still runs";
    EXPECT_EQ(h.menu_log().size(), 1u);
    EXPECT_EQ(h.runs().size(), c.program ? 1u : 0u);
    p.pump();
    EXPECT_FALSE(p.alt_screen());
    EXPECT_EQ(p.mouse_mode(), 0);
    EXPECT_TRUE(p.cursor_visible());
    EXPECT_TRUE(p.termios_echo());
    EXPECT_TRUE(p.termios_canonical());
  }
}

// A menu killed outright leaves mouse reports on and the cursor hidden;
// the loader takes them back before its report, and ends with them off.
TEST(LoaderSignals, AMenuKilledOutrightLeavesNoMouseReportsOn) {
  Home h;
  h.actions({"mouse wait 0 " + Q + M});
  Pty p(h.loader({h.dir}));
  ASSERT_TRUE(p.wait_for([&] { return h.menu_pid() != 0 && p.mouse_mode() != 0; })) << p.screen_text();
  ASSERT_EQ(::kill(h.menu_pid(), SIGKILL), 0);
  ASSERT_EQ(p.wait_exit(), 0) << p.screen_text();
  EXPECT_TRUE(p.screen_contains("Program Return Code = 137")) << p.screen_text();
  EXPECT_EQ(p.mouse_mode(), 0);
  EXPECT_TRUE(p.cursor_visible());
  EXPECT_FALSE(p.alt_screen());
  EXPECT_TRUE(p.termios_canonical());
}

TEST(LoaderCycle, QuitTokenGivesBackTheUsersScreen) {
  Home h;
  h.actions({"0 " + Q + M});
  Pty p(h.loader_from_shell("printf 'USER LINE 1\\nUSER LINE 2\\n'; exec "));
  ASSERT_EQ(p.wait_exit(), 0);
  EXPECT_FALSE(p.alt_screen());
  EXPECT_EQ(rtrim(p.row_text(0)), "USER LINE 1") << p.screen_text();
  EXPECT_EQ(rtrim(p.row_text(1)), "USER LINE 2") << p.screen_text();
  EXPECT_FALSE(p.screen_contains("Kvloder")) << p.screen_text();
  EXPECT_TRUE(p.cursor_visible());
  EXPECT_GE(p.cursor_row(), 2);
  EXPECT_TRUE(p.termios_echo());
  EXPECT_TRUE(p.termios_canonical());
  EXPECT_EQ(h.launch_file(), block(Q + M));  // the quit request stays
  EXPECT_FALSE(h.scratch_left());
}

// Mended: the loader's second word reaches the main accessor as one
// argument, whatever the shell would make of it.
TEST(LoaderMended, SecondWordIsOneArgumentForTheShell) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{}, "KORVAN1.EXE [KVACC-M1]"},
      {{"OFF"}, "KORVAN1.EXE [KVACC-M1] [OFF]"},
      {{"OFF;>PWNED"}, "KORVAN1.EXE [KVACC-M1] [OFF;>PWNED]"},
      {{"$(>PWNED)`>PWNED`'"}, "KORVAN1.EXE [KVACC-M1] [$(>PWNED)`>PWNED`']"},
      {{"two words"}, "KORVAN1.EXE [KVACC-M1] [two]"},
  };
  for (const auto& [extra, logged] : cases) {
    Home h;
    h.actions({"0 " + Q + M});
    std::vector<std::string> args = {h.dir};
    for (const auto& a : extra) args.push_back(a);
    Pty p(h.loader(args));
    ASSERT_EQ(p.wait_exit(), 0);
    EXPECT_EQ(h.menu_log(), (std::vector<std::string>{logged}));
    EXPECT_FALSE(fs::exists(h.dir + "/PWNED"));
    EXPECT_FALSE(h.scratch_left());
  }
}

void expect_launch_file_error(Pty& p) {
  ASSERT_TRUE(p.wait_text("Cannot find the File ... Accslnch.dat")) << p.screen_text();
  ASSERT_TRUE(p.wait_text("Strike any key to continue ...."));
  EXPECT_FALSE(p.exited());
  p.send("x");
  EXPECT_EQ(p.wait_exit(), 0);
}

// Mended: a request counts only when the menu wrote it in this pass.
TEST(LoaderMended, AMenuThatWroteNothingDoesNotRepeatTheLastRequest) {
  Home h;
  h.actions({"0 C:\\APPS\\RUN.EXE 0" + M, "0 -"});
  Pty p(h.loader({h.dir}));
  expect_launch_file_error(p);
  EXPECT_EQ(h.runs().size(), 1u);
  EXPECT_EQ(h.menu_log().size(), 2u);
  EXPECT_EQ(h.launch_file(), std::string(200, '\0'));
}

TEST(LoaderMended, ALaunchFileThatCannotBeEmptiedRunsNoMenu) {
  Home h;
  fs::remove(h.dir + "/ACCSLNCH.DAT");
  fs::create_directory(h.dir + "/ACCSLNCH.DAT");  // present, but no file to write
  h.actions({"0 " + Q + M});
  Pty p(h.loader({h.dir}));
  expect_launch_file_error(p);
  EXPECT_TRUE(h.menu_log().empty());
}

// Mended: a launch file without a usable request is not acted on.
TEST(LoaderMended, MalformedRequestsEndWithTheLaunchFileError) {
  const std::vector<std::string> requests = {"nozero", "ABCDEFG", "C:\\APPS\\RUN.EXE 0KVACC-Q9",
                                             "C:\\APPS\\RUN.EXE 0kvacc-m1"};
  for (const std::string& req : requests) {
    Home h;
    h.actions({"0 " + req});
    Pty p(h.loader({h.dir}));
    expect_launch_file_error(p);
    EXPECT_TRUE(h.runs().empty()) << req;
    EXPECT_EQ(h.menu_log().size(), 1u) << req;
  }
}

// Mended: a home directory given relatively, or on a drive, is found again
// after a program ran in a directory of its own.
TEST(LoaderMended, HomeDirectoryIsKeptAsItResolved) {
  struct Case {
    std::string arg;
    bool from_home;  // started in the home directory itself
  };
  for (const Case& c : {Case{".", true}, Case{"home", false}, Case{"D:\\home", false}, Case{"D:home", false},
                      Case{"home keeps only its first word", false}}) {
    Home h;
    h.actions({"0 C:\\APPS\\RUN.EXE 0" + M, "0 " + Q + M});
    kvtest::Options o = h.loader({c.arg}, c.from_home ? h.dir : "");
    o.env["KORVANE_DRIVE_D"] = h.tmp.path();
    Pty p(o);
    ASSERT_EQ(p.wait_exit(), 0) << c.arg << "\n" << p.screen_text();
    EXPECT_FALSE(p.alt_screen()) << c.arg;  // ended on the quit token
    EXPECT_EQ(h.runs().size(), 1u) << c.arg;
    EXPECT_EQ(h.menu_log(), (std::vector<std::string>{"KORVAN1.EXE [KVACC-M1]", "KORVAN1.EXE [KVACC-M1]"}))
        << c.arg;
  }
}

TEST(LoaderCycle, UserProgramThatCannotStartGetsTheErrorReport) {
  Home h;
  h.actions({"0 C:\\APPS\\NONE.EXE" + M, "wait 0 " + Q + M});
  Pty p(h.loader({h.dir}));
  ASSERT_TRUE(wait_rows(p, 3, {"C:\\APPS\\NONE.EXE", "", "!! ERROR !!  on program return.",
                               "Program Return Code = -1", kHyphens, "", kNotice, kMainName}))
      << p.screen_text();
  p.send("\r");
  EXPECT_EQ(p.wait_exit(), 0);
}

TEST(MakeHome, CreatesDataFilesOnlyWhereMissing) {
  Home h;
  for (const char* f : {"KVLODER", "KVLHWS.COM"}) EXPECT_TRUE(fs::exists(h.dir + "/" + f)) << f;
  EXPECT_EQ(fs::file_size(h.dir + "/ACCSLNCH.DAT"), 200u);
  EXPECT_EQ(fs::file_size(h.dir + "/ACCSD15.DAT"), 4800u);
  EXPECT_EQ(h.launch_file(), std::string(200, '\0'));
  kvtest::write_file(h.dir + "/ACCSLNCH.DAT", "mine");
  kvtest::write_file(h.dir + "/ACCSD15.DAT", "my menus");
  ASSERT_EQ(kvtest::make_home(h.dir), 0);
  EXPECT_EQ(kvtest::read_file(h.dir + "/ACCSLNCH.DAT"), "mine");
  EXPECT_EQ(kvtest::read_file(h.dir + "/ACCSD15.DAT"), "my menus");
}

}  // namespace

// The loader's screen image is for the menus alone: the outside program
// and user programs get neither its descriptor nor its name.
TEST(LoaderCycle, OnlyTheMenusShareTheLoadersScreen) {
  Home h;
  const std::string probe = "echo \"${KV_SCREEN_FD-none} $(ls -l /proc/$$/fd | grep -c kv-screen)\" >> '" +
                            h.tmp.path() + "/probe.log'";
  write_script(h.dir + "/KVLHWS.COM", probe);
  write_script(h.drive_c + "/APPS/ENV.EXE", probe);
  h.actions({"0 C:\\APPS\\ENV.EXE" + M, "0 " + Q + M});
  Pty p(h.loader({h.dir}));
  ASSERT_EQ(p.wait_exit(), 0) << p.screen_text();
  // KVLHWS.COM before each of the two menu runs and before the program,
  // and the program itself.
  EXPECT_EQ(lines_of(kvtest::read_file(h.tmp.path() + "/probe.log")),
            (std::vector<std::string>(4, "none 0")));
  EXPECT_EQ(h.menu_log().size(), 2u);
}
