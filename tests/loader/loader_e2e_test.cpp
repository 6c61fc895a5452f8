// The loader end to end in a pseudo-terminal, with stand-in menus that
// write the requests and return codes each test gives them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/handoff.h"
#include "tests/harness/golden.h"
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

  // Scratch files of the relay ("accs.tmp.<suffix>") left in either place
  // it is made in.
  std::vector<std::string> scratch_files() const {
    std::vector<std::string> out;
    for (const std::string& d : {dir, tmp.path()})
      for (const auto& e : fs::directory_iterator(d))
        if (e.path().filename().string().rfind("accs.tmp.", 0) == 0) out.push_back(e.path().string());
    return out;
  }
  // Whether the relay left a scratch file, of either name.
  bool scratch_left() const {
    return fs::exists(dir + "/accs.tmp") || fs::exists(tmp.path() + "/accs.tmp") || !scratch_files().empty();
  }
  // The outside program made to log each run, and those runs.
  void log_hws() const { write_script(dir + "/KVLHWS.COM", "echo ran >> '" + tmp.path() + "/hws.log'"); }
  std::size_t hws_runs() const { return lines_of(kvtest::read_file(tmp.path() + "/hws.log")).size(); }
  // The loader's error stream, when started by loader_logged.
  std::string err_log() const { return tmp.path() + "/err.log"; }
  std::string errors() const { return kvtest::read_file(err_log()); }

  kvtest::Options loader(std::vector<std::string> args, std::string cwd = "") const {
    kvtest::Options o;
    o.argv = {dir + "/KVLODER"};
    for (auto& a : args) o.argv.push_back(a);
    o.cwd = cwd.empty() ? tmp.path() : cwd;
    o.env["KORVANE_DRIVE_C"] = drive_c;
    return o;
  }
  // The loader with its error stream going to err_log() (arguments
  // without quotes).
  kvtest::Options loader_logged(const std::vector<std::string>& args) const {
    kvtest::Options o = loader({});
    std::string cmd = "exec 2>'" + err_log() + "' '" + dir + "/KVLODER'";
    for (const auto& a : args) cmd += " '" + a + "'";
    o.argv = {"/bin/sh", "-c", cmd};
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

// The memory figures differ from machine to machine: a figure of the
// right shape (hex without a prefix or leading zeros) reads as "1f00" in
// the pictures, so the comparison checks everything else about its line.
void mask_memory(kvtest::Picture& p) {
  static const char* const kLabels[] = {
      "Total Physical Memory = ", "Available Memory = ", "Linear Space = ", "Available Pages = ",
      "Available Physical Pages = ", "Available Lockable Pages = ", "Max Pages In Paging File = "};
  for (int r = 0; r < p.rows; ++r) {
    const std::string row = p.text(r, 0, p.cols);
    for (const std::string label : kLabels) {
      if (row.compare(0, label.size(), label) != 0) continue;
      const std::string figure = rtrim(row.substr(label.size()));
      if (figure.empty() || figure.find_first_not_of("0123456789abcdef") != std::string::npos ||
          (figure != "0" && figure[0] == '0'))
        continue;
      std::string masked = "1f00";
      masked.resize(p.cols - label.size(), ' ');
      p.put_text(r, static_cast<int>(label.size()), masked);
    }
  }
}

::testing::AssertionResult looks_like(Pty& p, const std::string& picture) {
  return kvtest::wait_golden(p, picture, mask_memory);
}

const std::string kVersion = "Kvloder Version 3.2, Release (1a). ";

TEST(LoaderStartUp, InvalidCommandLinesShowErrorScreenTwo) {
  Home h;
  const std::vector<std::vector<std::string>> cases = {
      {}, {h.dir, "OFF", "more"}, {""}, {std::string(128, 'a')}};
  for (const auto& args : cases) {
    Pty p(h.loader(args));
    ASSERT_EQ(p.wait_exit(), 1) << args.size();
    const int r = find_row(p, kVersion);
    ASSERT_GE(r, 0) << p.screen_text();
    EXPECT_EQ(rows(p, r + 1, 4), (std::vector<std::string>{
                                     "", "!! Error !! ... in Kvloder Accessor System Start Up Program.",
                                     "Invalid Command Line Paramerters ......", ""}))
        << p.screen_text();
    EXPECT_FALSE(p.screen_contains("Cannot find")) << p.screen_text();
    EXPECT_TRUE(looks_like(p, "loader-error-2"));
    EXPECT_TRUE(h.menu_log().empty());
    EXPECT_FALSE(h.scratch_left());
  }
}

TEST(LoaderStartUp, MissingHomeDirectoryNamesTheFailure) {
  Home h;
  Pty p(h.loader({"nosuchdir"}));
  ASSERT_EQ(p.wait_exit(), 1);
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
    if (shown == "Korvan1.exe") {
      EXPECT_TRUE(looks_like(p, "loader-error-1"));
    }
    EXPECT_FALSE(p.exited());
    p.send("x");
    ASSERT_EQ(p.wait_exit(), 1) << shown;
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
  EXPECT_EQ(p.wait_exit(), 1);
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
  EXPECT_TRUE(looks_like(p, "loader-banner"));
  EXPECT_TRUE(p.alt_screen());
  p.send("\r");

  // The main accessor's report, then the program's notice and memory status.
  const std::vector<std::string> main_report = {
      kReport, "", "End of Program Run For .... " + kMainName, "", "No Error on program return.",
      "Program Return Code = 0", kHyphens, "", kNotice, "C:\\APPS\\RUN.EXE 3 wait", ""};
  ASSERT_TRUE(wait_rows(p, 0, main_report)) << p.screen_text();
  expect_memory_status(p, 11);
  EXPECT_TRUE(looks_like(p, "loader-program-start"));
  // Once the program runs: an Enter that came while the loader still had
  // the terminal raw would stay a carriage return the program never sees.
  ASSERT_TRUE(p.wait_for([&] { return h.runs().size() == 1; }));
  p.send("\r");

  // The program's report with its return code 3, then the main accessor again.
  const std::vector<std::string> program_report = {
      kReport, "", "End of Program Run For ...", "C:\\APPS\\RUN.EXE 3 wait", "", "!! ERROR !!  on program return.",
      "Program Return Code = 3", kHyphens, "", kNotice, kMainName, "", ""};
  ASSERT_TRUE(wait_rows(p, 0, program_report)) << p.screen_text();
  EXPECT_TRUE(looks_like(p, "loader-program-end"));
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
      "wait 0 " + S1 + M,
      "wait 0 " + S3 + S1,               // sub-accessor 1 leads to 3
      "wait 0 " + R3 + S3,               // sub-accessor 3's return token
      "wait 0 " + S2 + M,
      "wait 0 C:\\APPS\\RUN.EXE 0" + S2,  // an item of sub-accessor 2 brings it back
      "wait 0 " + R2 + S2,
      "wait 0 " + Q + M,
  });
  Pty p(h.loader({h.dir}));
  // While each menu runs, the screen the loader left: the report of the
  // last run, the notice of this one and, for a sub-accessor, the memory
  // status.  Each name line has its dots: four in sub-accessor 1's notice,
  // seven in its report.
  const char* const pictures[] = {"loader-banner",   "loader-sub1-start", "loader-sub1-end",
                                  "loader-sub3-end", "loader-sub2-start", nullptr,
                                  "loader-sub2-end"};
  for (std::size_t run = 0; run < std::size(pictures); ++run) {
    ASSERT_TRUE(p.wait_for([&] { return h.menu_log().size() == run + 1; })) << run << "\n" << p.screen_text();
    if (run == 1) {
      ASSERT_TRUE(wait_rows(p, 8, {kNotice, kSub1Four, ""})) << p.screen_text();
      expect_memory_status(p, 11);
    }
    if (run == 2) {
      ASSERT_TRUE(wait_rows(p, 0, {kReport, "", "End of Program Run For ...", kSub1Seven, "",
                                   "No Error on program return.", "Program Return Code = 0", kHyphens, "",
                                   kNotice, kSub3Seven, ""}))
          << p.screen_text();
      expect_memory_status(p, 12);
    }
    if (pictures[run]) {
      EXPECT_TRUE(looks_like(p, pictures[run])) << run;
    }
    p.send("\r");
  }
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
    const char* picture;  // the screen left behind, each accessor's name line in it
  };
  const Case cases[] = {
      {{"1 -"},
       {kReport, "", "End of Program Run For .... " + kMainName, "", "!! ERROR !!  on program return.",
        "Program Return Code = 1", kHyphens},
       "loader-main-failed"},
      {{"0 " + S1 + M, "1 -"},
       {kReport, "", "End of Program Run For ...", kSub1Four, "", "!! ERROR !!  on program return.",
        "Program Return Code = 1", kHyphens},
       "loader-sub1-failed"},
      {{"0 " + S2 + M, "1 -"}, {kReport}, "loader-sub2-failed"},
      {{"0 " + S2 + M, "0 " + S3 + S2, "1 -"}, {kReport}, "loader-sub3-failed"},
  };
  for (const Case& c : cases) {
    Home h;
    h.actions(c.actions);
    // The error stream apart, so that the picture is the screen alone.
    Pty p(h.loader_logged({h.dir}));
    ASSERT_EQ(p.wait_exit(), 1) << p.screen_text();
    const int r = find_row(p, kReport);
    ASSERT_GE(r, 0) << p.screen_text();
    EXPECT_EQ(rows(p, r, static_cast<int>(c.report.size())), c.report) << p.screen_text();
    EXPECT_TRUE(looks_like(p, c.picture));
    EXPECT_EQ(h.menu_log().size(), c.actions.size());
    // One line, naming the menu that failed.
    const std::string err = h.errors();
    EXPECT_EQ(err.rfind("KVLODER: K", 0), 0u) << err;
    EXPECT_NE(err.find(".EXE ended with return code 1\n"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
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

// Inside tmux or GNU screen, which keep the alternate screen as it is when
// a program enters it again (xterm clears it): a user's program starts on
// a clear screen, after the loading notice has been shown.  Elsewhere it
// starts below the notices, where the terminal clears for a program that
// asks.
TEST(LoaderCycle, AUsersProgramInsideAMultiplexerStartsOnAClearScreen) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> env;
    bool cleared;
  };
  const Case cases[] = {{"tmux", {{"TMUX", "/tmp/tmux-0/default,42,0"}}, true},
                        {"GNU screen", {{"TERM", "screen"}, {"STY", "42.pts-1.host"}}, true},
                        {"xterm", {}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Home h;
    write_script(h.drive_c + "/APPS/FULL.EXE", "printf 'PROGRAM-START'");
    h.actions({"0 C:\\APPS\\FULL.EXE" + M, "wait 0 " + Q + M});
    kvtest::Options o = h.loader({h.dir});
    for (const auto& [k, v] : c.env) o.env[k] = v;
    Pty p(o);
    ASSERT_TRUE(p.wait_for([&] { return p.output().find("PROGRAM-START") != std::string::npos; })) << p.dump();
    const std::string& out = p.output();
    const std::size_t program = out.find("PROGRAM-START");
    const std::size_t notice = out.rfind("Program Loading In Process For", program);
    ASSERT_NE(notice, std::string::npos);
    const std::size_t clear = out.find("\x1b[H\x1b[2J", notice);
    EXPECT_EQ(clear < program, c.cleared) << out.substr(notice);
    ASSERT_TRUE(p.wait_row(10, kMainName)) << p.screen_text();
    p.send("\r");
    ASSERT_EQ(p.wait_exit(), 0);
  }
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

// Ctrl-Z among random keys into pagers that stop themselves from their
// own handler, alone or under a man-like parent (one that stops with them
// and one that ignores the stop): every stop is continued, so each program
// takes its keys to the end and the session ends with its quit line.
TEST(LoaderJobControl, CtrlZAmongRandomKeysNeverLeavesAPagerStopped) {
  constexpr int kRuns = 240;
  const std::string kinds[] = {"pager", "man", "man-ignoring"};
  const std::string strokes[] = {"a", "j", " ", "\x1a", "\x1a", "\x1a\x1a", kvtest::keys::Down.data(), "\r"};
  Home h;
  fs::copy_file(KV_FAKE_PAGER, h.drive_c + "/APPS/PAGER.EXE");
  std::vector<std::string> actions;
  for (int i = 0; i < kRuns; ++i) actions.push_back("0 C:\\APPS\\PAGER.EXE " + kinds[i % 3] + M);
  actions.push_back("0 " + Q + M);
  h.actions(actions);
  const std::string log = h.drive_c + "/APPS/pager.log";
  const auto count = [&log](const std::string& what) {
    std::size_t n = 0;
    for (const auto& l : lines_of(kvtest::read_file(log))) n += l.rfind(what + " ", 0) == 0;
    return n;
  };
  std::mt19937 random(24);
  Pty p(h.loader({h.dir}));
  for (int i = 0; i < kRuns; ++i) {
    ASSERT_TRUE(p.wait_for([&] { return count("start") > static_cast<std::size_t>(i); }))
        << "run " << i << " (" << kinds[i % 3] << ") did not start\n" << p.screen_text();
    std::string keys;
    for (int k = static_cast<int>(random() % 10); k > 0; --k) keys += strokes[random() % std::size(strokes)];
    p.send(keys);
    p.send("q");
    ASSERT_TRUE(p.wait_for([&] { return count("end") > static_cast<std::size_t>(i); }))
        << "run " << i << " (" << kinds[i % 3] << ") hangs after keys ["
        << std::count(keys.begin(), keys.end(), '\x1a') << " Ctrl-Z]\n" << p.screen_text();
  }
  EXPECT_EQ(p.wait_exit(), 0) << p.screen_text();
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

// A terminal that takes no output (its reader stopped, here by the flow
// control of the terminal itself): a signal to end still ends the session
// within seconds, the menu with it, and the home is free again.
TEST(LoaderSignals, ASignalToEndEndsASessionWhoseTerminalTakesNothing) {
  for (const int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    Home h;
    h.actions({"mouse wait 0 " + Q + M});
    Pty p(h.loader({h.dir}));
    ASSERT_TRUE(p.wait_for([&] { return h.menu_pid() != 0 && p.mouse_mode() != 0; })) << p.screen_text();
    const pid_t menu = h.menu_pid();
    const int slave = ::open(p.slave_name().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    ASSERT_EQ(::tcflow(slave, TCOOFF), 0);
    ASSERT_EQ(::kill(p.pid(), sig), 0);
    const auto t0 = std::chrono::steady_clock::now();
    const int status = p.wait_exit(std::chrono::seconds(15));
    const auto took = std::chrono::steady_clock::now() - t0;
    ::tcflow(slave, TCOON);
    ::close(slave);
    EXPECT_EQ(status, 128 + sig);
    EXPECT_LT(took, std::chrono::seconds(8));
    EXPECT_NE(::kill(menu, 0), 0) << "the menu still runs";
    // The home is free: another loader runs its menu on it.
    h.actions({"0 " + Q + M});
    Pty again(h.loader({h.dir}));
    EXPECT_EQ(again.wait_exit(), 0) << again.screen_text();
    EXPECT_EQ(h.menu_log().size(), 2u);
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
  ASSERT_EQ(p.wait_exit(), 1) << p.screen_text();
  EXPECT_TRUE(p.screen_contains("Program Return Code = 137")) << p.screen_text();
  EXPECT_EQ(p.mouse_mode(), 0);
  EXPECT_TRUE(p.cursor_visible());
  EXPECT_FALSE(p.alt_screen());
  EXPECT_TRUE(p.termios_canonical());
}

// A menu that cannot start, is killed or fails ends the session with 1
// and one line on the error stream that names the cause.
TEST(LoaderMended, AMenuThatFailsEndsTheSessionWithItsCause) {
  struct Case {
    std::string what;
    std::string action;             // the menu's
    std::function<void(Home&)> at;  // before the start, or once the menu waits
    std::string line;
  };
  const Case cases[] = {
      {"cannot start", "0 " + Q + M,
       [](Home& h) { fs::permissions(h.dir + "/KORVAN1.EXE", fs::perms::owner_read | fs::perms::owner_write); },
       "KVLODER: cannot start KORVAN1.EXE: Permission denied"},
      {"killed", "wait 0 " + Q + M, {}, "KVLODER: KORVAN1.EXE was killed by signal 9 (SIGKILL)"},
      {"failed", "3 -", {}, "KVLODER: KORVAN1.EXE ended with return code 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Home h;
    h.actions({c.action});
    if (c.at) c.at(h);
    Pty p(h.loader_logged({h.dir}));
    if (c.what == "killed") {
      ASSERT_TRUE(p.wait_for([&] { return h.menu_pid() != 0; })) << p.screen_text();
      ASSERT_EQ(::kill(h.menu_pid(), SIGKILL), 0);
    }
    EXPECT_EQ(p.wait_exit(), 1) << p.screen_text();
    EXPECT_EQ(h.errors(), c.line + "\n");
    EXPECT_TRUE(p.screen_contains("Program Return Code = ")) << p.screen_text();
  }
}

// Too few descriptors to open the launch file: the line gives the
// system's reason, not a missing file.
TEST(LoaderMended, ALaunchFileThatCannotBeOpenedIsNamedWithTheReason) {
  int failed = 0;
  for (int n = 4; n <= 16; ++n) {
    SCOPED_TRACE("ulimit -n " + std::to_string(n));
    Home h;
    h.actions({"0 " + Q + M});
    kvtest::Options o = h.loader({});
    // The error stream first: the shell keeps a copy of it above 10.
    o.argv = {"/bin/sh", "-c", "exec 2>'" + h.err_log() + "'; ulimit -n " + std::to_string(n) + "; exec '" + h.dir +
                                   "/KVLODER' '" + h.dir + "'"};
    Pty p(o);
    ASSERT_TRUE(p.wait_for([&] { return p.exited() || p.screen_contains("Strike any key"); })) << p.screen_text();
    p.send("x");
    const int rc = p.wait_exit();
    // Got through with so few, or too few for the dynamic linker to start it.
    if (rc == 0 || rc == 127) continue;
    EXPECT_EQ(rc, 1);
    // The loader's one line (a menu that failed under the same limit may
    // have written lines of its own before it).
    std::vector<std::string> ours;
    for (const auto& l : lines_of(h.errors()))
      if (l.rfind("KVLODER: ", 0) == 0) ours.push_back(l);
    ASSERT_EQ(ours.size(), 1u) << h.errors();
    EXPECT_EQ(ours[0].find("No such file"), std::string::npos) << ours[0];
    if (ours[0].find(kv::kLaunchFile) != std::string::npos) {
      EXPECT_NE(ours[0].find(std::strerror(EMFILE)), std::string::npos) << ours[0];
      ++failed;
    }
  }
  EXPECT_GT(failed, 0) << "no limit left the launch file unopened";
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
  EXPECT_EQ(p.wait_exit(), 1);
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
  for (const Case& c : {Case{".", true}, Case{"home", false}, Case{"D:\\home", false}, Case{"D:home", false}}) {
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

// Mended: one loader per home.  A second one refuses at once, with a line
// naming the home and the first loader's process, and touches nothing of
// the home: no program runs, no file changes.  The first goes on.
TEST(LoaderMended, ASecondLoaderOnAHomeInUseRefuses) {
  Home h;
  h.log_hws();
  h.actions({"wait 0 " + Q + M, "0 " + Q + M});
  Pty first(h.loader({h.dir}));
  ASSERT_TRUE(first.wait_for([&] { return h.menu_log().size() == 1; })) << first.screen_text();
  EXPECT_EQ(kvtest::read_file(h.dir + "/.kvloder.lock"), std::to_string(first.pid()) + "\n");
  const std::string launch = h.launch_file(), actions = kvtest::read_file(h.dir + "/STANDIN.TXT");
  const std::size_t hws = h.hws_runs();
  const std::string refusal =
      "KVLODER: " + h.dir + " is in use by another KVLODER, process " + std::to_string(first.pid());
  struct Case {
    std::vector<std::string> args;
    std::string cwd;
  };
  // By its full name, and as "." from the home itself with a second word
  // that would be relayed in the home.
  for (const Case& c : {Case{{h.dir}, ""}, Case{{".", "OFF"}, h.dir}}) {
    Pty second(h.loader(c.args, c.cwd));
    ASSERT_EQ(second.wait_exit(), 1) << second.screen_text();
    EXPECT_EQ(rtrim(second.row_text(0)), refusal) << second.screen_text();
    EXPECT_EQ(rtrim(second.row_text(1)), "") << second.screen_text();
    EXPECT_FALSE(second.alt_screen());
    EXPECT_EQ(h.menu_log().size(), 1u);
    EXPECT_EQ(h.hws_runs(), hws);
    EXPECT_EQ(h.launch_file(), launch);
    EXPECT_EQ(kvtest::read_file(h.dir + "/STANDIN.TXT"), actions);
    EXPECT_EQ(kvtest::read_file(h.dir + "/.kvloder.lock"), std::to_string(first.pid()) + "\n");
    EXPECT_FALSE(h.scratch_left());
  }
  first.send("\r");
  ASSERT_EQ(first.wait_exit(), 0) << first.screen_text();
  EXPECT_FALSE(first.alt_screen());  // ended on its menu's quit token
  EXPECT_EQ(h.launch_file(), block(Q + M));
}

// Mended: the lock goes with its loader, however it ends.
TEST(LoaderMended, AHomeIsFreeAgainWhenItsLoaderDies) {
  Home h;
  h.actions({"wait 0 " + Q + M, "0 " + Q + M, "0 " + Q + M});
  {
    Pty killed(h.loader({h.dir}));
    ASSERT_TRUE(killed.wait_for([&] { return h.menu_log().size() == 1; })) << killed.screen_text();
    ASSERT_EQ(::kill(killed.pid(), SIGKILL), 0);
    ASSERT_EQ(killed.wait_exit(), 128 + SIGKILL);
    // Its menu still runs (the harness ends it with the terminal): a menu
    // does not hold its loader's lock.
    Pty next(h.loader({h.dir}));
    ASSERT_EQ(next.wait_exit(), 0) << next.screen_text();
    EXPECT_FALSE(next.alt_screen());  // ended on the quit token
  }
  Pty after(h.loader({h.dir}));
  ASSERT_EQ(after.wait_exit(), 0) << after.screen_text();
  EXPECT_EQ(h.menu_log().size(), 3u);
}

// Mended: a link, a FIFO or a directory in the launch file's place is
// neither written (nor its target) nor waited on: error screen kind 1 for
// the launch file, and a line on the error stream saying why, at once.
TEST(LoaderMended, ALaunchFileThatIsNoFileEndsWithItsErrorScreen) {
  struct Case {
    std::string what;
    std::function<void(const Home&)> plant;  // before the loader starts
    std::string menu_action;                 // or: what the menu leaves
    std::string line;
  };
  const auto at_start = [](std::function<void(const std::string&)> make) {
    return [make](const Home& h) {
      fs::remove(h.dir + "/ACCSLNCH.DAT");
      make(h.dir + "/ACCSLNCH.DAT");
    };
  };
  const auto nothing = [](const Home&) {};
  const std::string victim_name = "../victim";
  const Case cases[] = {
      {"link to a request", at_start([&](const std::string& f) { fs::create_symlink(victim_name, f); }), "",
       "ACCSLNCH.DAT: is a symbolic link"},
      {"link to nothing", at_start([](const std::string& f) { fs::create_symlink("../nowhere", f); }), "",
       "ACCSLNCH.DAT: is a symbolic link"},
      {"FIFO", at_start([](const std::string& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }), "",
       "ACCSLNCH.DAT: not a regular file"},
      {"directory", at_start([](const std::string& f) { fs::create_directory(f); }), "",
       "ACCSLNCH.DAT: not a regular file"},
      {"link left by the menu", nothing, "0 link:" + victim_name, "ACCSLNCH.DAT: is a symbolic link"},
      {"FIFO left by the menu", nothing, "0 fifo", "ACCSLNCH.DAT: not a regular file"},
  };
  for (const Case& c : cases) {
    Home h;
    h.log_hws();
    // A request for a program that nobody chose.
    const std::string request = block("C:\\APPS\\RUN.EXE 0" + M);
    kvtest::write_file(h.tmp.path() + "/victim", request);
    c.plant(h);
    if (!c.menu_action.empty()) h.actions({c.menu_action});
    Pty p(h.loader_logged({h.dir}));
    ASSERT_TRUE(p.wait_text("Cannot find the File ... Accslnch.dat")) << c.what << "\n" << p.screen_text();
    ASSERT_TRUE(p.wait_for([&] { return h.errors() == c.line + "\n"; })) << c.what << ": " << h.errors();
    ASSERT_TRUE(p.wait_text("Strike any key to continue ....")) << c.what;
    EXPECT_FALSE(p.exited()) << c.what;
    p.send("x");
    EXPECT_EQ(p.wait_exit(), 1) << c.what;
    EXPECT_EQ(kvtest::read_file(h.tmp.path() + "/victim"), request) << c.what;
    EXPECT_FALSE(fs::exists(fs::symlink_status(h.tmp.path() + "/nowhere"))) << c.what;
    EXPECT_TRUE(h.runs().empty()) << c.what;
    EXPECT_EQ(h.menu_log().size(), c.menu_action.empty() ? 0u : 1u) << c.what;
    EXPECT_EQ(h.hws_runs(), c.menu_action.empty() ? 0u : 1u) << c.what;
  }
}

// With the error stream on the terminal, the line follows the screen text
// once the key has ended the wait.
TEST(LoaderMended, TheLaunchFilesLineFollowsTheScreenOnTheTerminal) {
  Home h;
  fs::remove(h.dir + "/ACCSLNCH.DAT");
  ASSERT_EQ(::mkfifo((h.dir + "/ACCSLNCH.DAT").c_str(), 0600), 0);
  Pty p(h.loader({h.dir}));
  ASSERT_TRUE(p.wait_text("Strike any key to continue ....")) << p.screen_text();
  const int r = find_row(p, "Strike any key to continue ....");
  EXPECT_EQ(rows(p, r - 2, 2), (std::vector<std::string>{"Cannot find the File ... Accslnch.dat", ""}));
  p.send("x");
  ASSERT_EQ(p.wait_exit(), 1);
  EXPECT_EQ(rtrim(p.row_text(r + 1)), "ACCSLNCH.DAT: not a regular file") << p.screen_text();
}

// Mended: a home directory named with a blank was taken by its first word,
// and that directory's programs were run.
TEST(LoaderMended, AHomeDirectoryOfMoreThanOneWordIsRefused) {
  Home h;
  h.log_hws();
  h.actions({"0 " + Q + M});
  fs::create_directory(h.tmp.path() + "/home x");
  const std::vector<std::string> cases = {h.tmp.path() + "/home x", "home x", " " + h.dir, h.dir + " ", "   "};
  for (const std::string& arg : cases) {
    Pty p(h.loader({arg}));
    ASSERT_EQ(p.wait_exit(), 1) << "[" << arg << "]";
    const int r = find_row(p, kVersion);
    ASSERT_GE(r, 0) << p.screen_text();
    EXPECT_EQ(rows(p, r + 1, 4), (std::vector<std::string>{
                                     "", "!! Error !! ... in Kvloder Accessor System Start Up Program.",
                                     "Invalid Command Line Paramerters ......",
                                     rtrim(arg + ": the home directory must be one word")}))
        << p.screen_text();
    EXPECT_TRUE(h.menu_log().empty()) << "[" << arg << "]";
    EXPECT_EQ(h.hws_runs(), 0u) << "[" << arg << "]";
    EXPECT_FALSE(fs::exists(h.dir + "/.kvloder.lock")) << "[" << arg << "]";
    EXPECT_FALSE(h.scratch_left()) << "[" << arg << "]";
  }
}

// Mended: the relay removed a file of the user's named accs.tmp, in the
// starting directory and in the home.
TEST(LoaderMended, AUsersOwnAccsTmpIsLeftAlone) {
  Home h;
  kvtest::write_file(h.tmp.path() + "/accs.tmp", "start directory's own");
  kvtest::write_file(h.dir + "/accs.tmp", "home's own");
  h.actions({"0 " + Q + M});
  Pty p(h.loader({h.dir, "OFF"}));
  ASSERT_EQ(p.wait_exit(), 0) << p.screen_text();
  EXPECT_EQ(h.menu_log(), (std::vector<std::string>{"KORVAN1.EXE [KVACC-M1] [OFF]"}));
  EXPECT_EQ(kvtest::read_file(h.tmp.path() + "/accs.tmp"), "start directory's own");
  EXPECT_EQ(kvtest::read_file(h.dir + "/accs.tmp"), "home's own");
  EXPECT_TRUE(h.scratch_files().empty());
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

// KORVANE_PAUSE: after a user program's report, "Press any key to return to
// the menu" and a wait for one key, as the setting says; the run is shown
// on the terminal's own screen, its output above the report.
TEST(LoaderSettings, PauseAfterAUserProgramAsTheSettingSays) {
  struct Case {
    const char* pause;
    int rc;
    bool waits;
  };
  const Case cases[] = {{"error", 3, true}, {"always", 0, true}, {"error", 0, false}, {"never", 3, false}};
  const std::string kPause = "Press any key to return to the menu";
  for (const Case& c : cases) {
    const std::string what = std::string(c.pause) + " " + std::to_string(c.rc);
    Home h;
    write_script(h.drive_c + "/APPS/SAY.EXE", "echo \"THE PROGRAM SAID $1\"\nexit \"$1\"");
    // The outside program marks each pass that follows the program's.
    write_script(h.dir + "/KVLHWS.COM", "echo x >> '" + h.tmp.path() + "/hws.log'");
    const std::string command = "C:\\APPS\\SAY.EXE " + std::to_string(c.rc);
    h.actions({"0 " + command + M, "0 " + Q + M});
    kvtest::Options o = h.loader({h.dir});
    o.env["KORVANE_PAUSE"] = c.pause;
    Pty p(o);
    const std::vector<std::string> report = {kReport,
                                             "",
                                             "End of Program Run For ...",
                                             command,
                                             "",
                                             c.rc ? "!! ERROR !!  on program return." : "No Error on program return.",
                                             "Program Return Code = " + std::to_string(c.rc),
                                             kHyphens,
                                             ""};
    if (c.waits) {
      ASSERT_TRUE(p.wait_text(kPause)) << what << "\n" << p.screen_text();
      const int r = find_row(p, kPause);
      ASSERT_GE(r, 9);
      EXPECT_EQ(rows(p, r - 9, 9), report) << what << "\n" << p.screen_text();
      EXPECT_EQ(rtrim(p.row_text(r)), kPause);
      const int said = find_row(p, "THE PROGRAM SAID");
      EXPECT_TRUE(said >= 0 && said < r - 9) << p.screen_text();  // the output above the report
      EXPECT_FALSE(p.alt_screen());
      // It waits: neither the next pass nor the end comes without a key.
      EXPECT_FALSE(p.wait_for([&] { return p.exited() || h.menu_log().size() > 1; },
                              std::chrono::milliseconds(300)));
      EXPECT_EQ(lines_of(kvtest::read_file(h.tmp.path() + "/hws.log")).size(), 2u);
      p.send("x");  // one key, and not Enter, is enough
    }
    ASSERT_EQ(p.wait_exit(), 0) << what << "\n" << p.screen_text();
    EXPECT_EQ(h.menu_log().size(), 2u);
    // On the user's screen, after the end: the run with a pause set, nothing
    // of it without.
    if (std::string(c.pause) == "never") {
      EXPECT_FALSE(p.screen_contains("THE PROGRAM SAID")) << p.screen_text();
      EXPECT_FALSE(p.screen_contains(kReport)) << p.screen_text();
    } else {
      const int said = find_row(p, "THE PROGRAM SAID"), rep = find_row(p, kReport);
      ASSERT_GE(said, 0) << what << "\n" << p.screen_text();
      ASSERT_GT(rep, said) << p.screen_text();
      EXPECT_EQ(rows(p, rep, 9), report) << what << "\n" << p.screen_text();
      EXPECT_EQ(rtrim(p.row_text(rep + 9)), c.waits ? kPause : "") << p.screen_text();
    }
  }
}

// Keys typed while the program ran, which it never read, do not answer
// the pause: it waits for one typed after its line shows.
TEST(LoaderSettings, KeysTypedDuringTheRunDoNotEndThePause) {
  Home h;
  // The program says it runs, then waits (reading nothing) for a file.
  write_script(h.drive_c + "/APPS/SLOW.EXE",
               "echo SLOW RUNS\nwhile [ ! -e '" + h.tmp.path() + "/go' ]; do sleep 0.02; done\nexit 3");
  h.actions({"0 C:\\APPS\\SLOW.EXE" + M, "0 " + Q + M});
  kvtest::Options o = h.loader({h.dir});
  o.env["KORVANE_PAUSE"] = "error";
  Pty p(o);
  ASSERT_TRUE(p.wait_text("SLOW RUNS")) << p.screen_text();
  p.send("xy\r");
  ASSERT_TRUE(p.wait_text("xy")) << p.screen_text();  // echoed: the terminal has them
  kvtest::write_file(h.tmp.path() + "/go", "");
  ASSERT_TRUE(p.wait_text("Press any key to return to the menu")) << p.screen_text();
  EXPECT_FALSE(p.wait_for([&] { return p.exited() || h.menu_log().size() > 1; },
                          std::chrono::milliseconds(300)));
  p.send("z");
  EXPECT_EQ(p.wait_exit(), 0) << p.screen_text();
  EXPECT_EQ(h.menu_log().size(), 2u);
}

// With a pause set, the text screen after the key is the one it would
// have been: the report from the top, the next menu's notice under it.
TEST(LoaderSettings, TheTextScreenComesBackAfterThePause) {
  Home h;
  h.actions({"0 C:\\APPS\\RUN.EXE 3" + M, "wait 0 " + Q + M});
  kvtest::Options o = h.loader({h.dir});
  o.env["KORVANE_PAUSE"] = "always";
  Pty p(o);
  ASSERT_TRUE(p.wait_text("Press any key to return to the menu")) << p.screen_text();
  p.send("\x1bOP");  // F1: an extended key is one key too
  ASSERT_TRUE(wait_rows(p, 0, {kReport, "", "End of Program Run For ...", "C:\\APPS\\RUN.EXE 3", "",
                               "!! ERROR !!  on program return.", "Program Return Code = 3", kHyphens, "",
                               kNotice, kMainName, "", ""}))
      << p.screen_text();
  EXPECT_TRUE(p.alt_screen());
  EXPECT_FALSE(p.screen_contains("Press any key")) << p.screen_text();
  p.send("\r");
  EXPECT_EQ(p.wait_exit(), 0);
}

std::vector<std::string> fields_of(const std::string& line) {
  std::vector<std::string> f;
  std::size_t start = 0;
  for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
    f.push_back(line.substr(start, tab - start));
  f.push_back(line.substr(start));
  return f;
}

bool iso_time(const std::string& s) {
  // 2026-12-22T08:15:03+00:00
  const std::string shape = "dddd-dd-ddTdd:dd:dd+dd:dd";
  if (s.size() != shape.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const bool ok = shape[i] == 'd' ? std::isdigit(static_cast<unsigned char>(s[i])) != 0
                    : shape[i] == '+' ? s[i] == '+' || s[i] == '-'
                                      : s[i] == shape[i];
    if (!ok) return false;
  }
  return true;
}

// KORVANE_LOG: a line for each user program run, appended; the menus' own
// runs are not logged.
TEST(LoaderSettings, LogHasALinePerRunWithItsReturnCode) {
  Home h;
  const std::string log = h.tmp.path() + "/state/korvane/launch.log";
  kvtest::write_file(h.tmp.path() + "/old.log", "a line from before\n");
  h.actions({"0 C:\\APPS\\RUN.EXE 3" + M, "0 " + S2 + M, "0 C:\\APPS\\RUN.EXE 0 two  blanks" + S2, "0 " + R2 + S2,
             "0 " + Q + M});
  kvtest::Options o = h.loader({h.dir});
  o.env["KORVANE_LOG"] = log;
  o.env["TZ"] = "UTC";
  Pty p(o);
  ASSERT_EQ(p.wait_exit(), 0) << p.screen_text();
  ASSERT_EQ(h.runs().size(), 2u);
  const std::vector<std::string> lines = lines_of(kvtest::read_file(log));
  ASSERT_EQ(lines.size(), 2u) << kvtest::read_file(log);
  const std::vector<std::vector<std::string>> expected = {{"KVACC-M1", "3", "C:\\APPS\\RUN.EXE 3"},
                                                          {"KVACC-S2", "0", "C:\\APPS\\RUN.EXE 0 two  blanks"}};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto f = fields_of(lines[i]);
    ASSERT_EQ(f.size(), 5u) << lines[i];
    EXPECT_TRUE(iso_time(f[0])) << f[0];
    EXPECT_EQ(f[0].substr(19), "+00:00");
    EXPECT_EQ(f[1], expected[i][0]);
    EXPECT_EQ(f[2], expected[i][1]);
    EXPECT_FALSE(f[3].empty());
    EXPECT_EQ(f[3].find_first_not_of("0123456789"), std::string::npos) << f[3];
    EXPECT_EQ(f[4], expected[i][2]);
  }
  EXPECT_EQ(kvtest::read_file(log).back(), '\n');

  // Appended to a log that is there; a log past 1 MB is moved aside first,
  // over the older generation.
  const std::string big(1024 * 1024 + 1, 'x');
  kvtest::write_file(log, big);
  kvtest::write_file(log + ".1", "the oldest generation\n");
  Home h2;
  h2.actions({"0 C:\\APPS\\RUN.EXE 1" + M, "0 C:\\APPS\\RUN.EXE 2" + M, "0 " + Q + M});
  kvtest::Options o2 = h2.loader({h2.dir});
  o2.env["KORVANE_LOG"] = log;
  Pty p2(o2);
  ASSERT_EQ(p2.wait_exit(), 0) << p2.screen_text();
  EXPECT_EQ(kvtest::read_file(log + ".1"), big);
  const std::vector<std::string> after = lines_of(kvtest::read_file(log));
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(fields_of(after[0])[2], "1");
  EXPECT_EQ(fields_of(after[1])[2], "2");
  EXPECT_FALSE(fs::exists(log + ".2"));
}

// A relative log file name is taken from where the loader was started,
// whatever directory the programs run in.
TEST(LoaderSettings, RelativeLogIsInTheStartingDirectory) {
  Home h;
  h.actions({"0 C:\\APPS\\RUN.EXE 3" + M, "0 C:\\APPS\\RUN.EXE 4" + M, "0 " + Q + M});
  kvtest::Options o = h.loader({h.dir});
  o.env["KORVANE_LOG"] = "logs/launch.log";
  Pty p(o);
  ASSERT_EQ(p.wait_exit(), 0) << p.screen_text();
  const std::vector<std::string> lines = lines_of(kvtest::read_file(h.tmp.path() + "/logs/launch.log"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(fields_of(lines[1])[2], "4");
  EXPECT_FALSE(fs::exists(h.drive_c + "/APPS/logs"));
  EXPECT_FALSE(fs::exists(h.dir + "/logs"));
}

// A log that cannot be written changes nothing of the launch or the screen.
TEST(LoaderSettings, ALogThatCannotBeWrittenNeverStopsALaunch) {
  Home h;
  const std::string fifo = h.tmp.path() + "/fifo";  // nobody reads it
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  kvtest::write_file(h.tmp.path() + "/file", "");
  for (const std::string& log : {h.tmp.path(), fifo, h.tmp.path() + "/file/launch.log"}) {
    Home g;
    g.actions({"0 C:\\APPS\\RUN.EXE 3" + M, "wait 0 " + Q + M});
    kvtest::Options o = g.loader({g.dir});
    o.env["KORVANE_LOG"] = log;
    Pty p(o);
    ASSERT_TRUE(wait_rows(p, 0, {kReport, "", "End of Program Run For ...", "C:\\APPS\\RUN.EXE 3", "",
                                 "!! ERROR !!  on program return.", "Program Return Code = 3", kHyphens, "",
                                 kNotice, kMainName, "", ""}))
        << log << "\n" << p.screen_text();
    EXPECT_EQ(rtrim(p.row_text(13)), "") << p.screen_text();
    p.send("\r");
    ASSERT_EQ(p.wait_exit(), 0) << log;
    EXPECT_EQ(g.runs().size(), 1u) << log;
    EXPECT_EQ(g.menu_log().size(), 2u) << log;
  }
  EXPECT_EQ(kvtest::read_file(h.tmp.path() + "/file"), "");
}

// A log aimed at a link (to another's file) or at a FIFO that is read is
// never written: the loader says why once and runs as ever; a link put
// there during the session is said once, after the run that found it.
TEST(LoaderSettings, ALogIsNeverWrittenThroughALinkOrIntoAFifo) {
  kvtest::TempDir t;
  const std::string other = t.path() + "/other", link = t.path() + "/link", fifo = t.path() + "/fifo";
  kvtest::write_file(other, "another's\n");
  ASSERT_EQ(::symlink(other.c_str(), link.c_str()), 0);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  for (const auto& [log, is] : {std::pair<std::string, std::string>{link, "a symbolic link"}, {fifo, "a FIFO"}}) {
    Home h;
    h.actions({"0 C:\\APPS\\RUN.EXE 3" + M, "0 C:\\APPS\\RUN.EXE 4" + M, "0 " + Q + M});
    kvtest::Options o = h.loader_logged({h.dir});
    o.env["KORVANE_LOG"] = log;
    Pty p(o);
    ASSERT_EQ(p.wait_exit(), 0) << log << "\n" << p.screen_text();
    EXPECT_EQ(h.runs().size(), 2u) << log;
    EXPECT_EQ(h.errors(), "KVLODER: KORVANE_LOG: " + log + " is " + is + "; nothing is written to it\n");
    EXPECT_EQ(h.menu_log().size(), 3u);
  }
  // Regular at the start; the first program puts a link in its place.
  Home h;
  const std::string log = h.tmp.path() + "/launch.log";
  kvtest::write_script(h.drive_c + "/APPS/SWAP.EXE", "rm -f '" + log + "'; ln -s '" + other + "' '" + log + "'");
  h.actions({"0 C:\\APPS\\SWAP.EXE" + M, "0 C:\\APPS\\RUN.EXE 4" + M, "0 C:\\APPS\\RUN.EXE 5" + M, "0 " + Q + M});
  kvtest::Options o = h.loader_logged({h.dir});
  o.env["KORVANE_LOG"] = log;
  Pty p(o);
  ASSERT_EQ(p.wait_exit(), 0) << p.screen_text();
  EXPECT_EQ(h.runs().size(), 2u);
  EXPECT_EQ(h.errors(), "KVLODER: KORVANE_LOG: " + log + " is a symbolic link; nothing is written to it\n");
  char got[8];
  EXPECT_EQ(::read(reader, got, sizeof got), 0) << "nothing reached the FIFO";
  ::close(reader);
  EXPECT_EQ(kvtest::read_file(other), "another's\n");
}

struct Output {
  int status;
  std::string out, err;
};

Output run_loader(const std::string& args) {
  kvtest::TempDir t;
  const std::string cmd = "cd '" + t.path() + "' && '" + kvtest::bin_dir() + "/KVLODER' " + args + " >out 2>err </dev/null";
  const int st = std::system(cmd.c_str());
  Output o{WIFEXITED(st) ? WEXITSTATUS(st) : -1, kvtest::read_file(t.path() + "/out"),
           kvtest::read_file(t.path() + "/err")};
  EXPECT_FALSE(fs::exists(t.path() + "/accs.tmp"));
  return o;
}

TEST(LoaderOptions, HelpAndVersionOnStdout) {
  for (const char* args : {"--help", "--help more words"}) {
    const Output o = run_loader(args);
    EXPECT_EQ(o.status, 0) << args;
    EXPECT_EQ(o.out.substr(0, 27), "usage: KVLODER HOME [WORD]\n") << o.out;
    for (const char* word : {"KORVANE_PAUSE", "KORVANE_LOG", "KORVANE_MOUSE", "KORVANE_DRIVE_<X>", "man korvane"})
      EXPECT_NE(o.out.find(word), std::string::npos) << word;
    EXPECT_EQ(o.out.find('\x1b'), std::string::npos);  // the terminal is not touched
    EXPECT_EQ(o.err, "");
  }
  const Output v = run_loader("--version");
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out, "KVLODER (Korvane) " KV_VERSION "\n");
  EXPECT_EQ(v.err, "");
}

// Any other first word is the home directory, as it always was.
TEST(LoaderOptions, OtherOptionsAreHomeDirectories) {
  Home h;
  for (const std::string arg : {"-h", "--HELP", "--version=2"}) {
    Pty p(h.loader({arg}));
    ASSERT_EQ(p.wait_exit(), 1) << arg;
    const int r = find_row(p, "Invalid Command Line Paramerters ......");
    ASSERT_GE(r, 0) << p.screen_text();
    EXPECT_EQ(rtrim(p.row_text(r + 1)), arg + ": No such file or directory") << p.screen_text();
  }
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

// A process that runs (a zombie waiting for its parent no longer does).
bool running(pid_t pid) {
  const std::string stat = kvtest::read_file("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// The report of `command` ending with 0, then Enter for the menu that
// waits after it, which quits.
void report_of_0_then_quit(Pty& p, const std::string& command) {
  ASSERT_TRUE(wait_rows(p, 0, {kReport, "", "End of Program Run For ...", command, "",
                               "No Error on program return.", "Program Return Code = 0"}))
      << p.screen_text();
  p.send("\r");
  ASSERT_EQ(p.wait_exit(), 0) << p.screen_text();
}

bool have_mount_namespace() { return std::system("unshare -m true 2>/dev/null") == 0; }

// Mended: a home that cannot be written is refused before anything is
// drawn, with one line that names it and the system's reason, and status
// 1 (it showed the invalid-command-line screen and ended with 0).
TEST(LoaderMended, AHomeThatCannotBeWrittenIsRefusedWithItsReason) {
  if (!have_mount_namespace()) GTEST_SKIP() << "no mount namespace";
  struct Case {
    const char* what;
    const char* mounts;  // run in the loader's own mount namespace, $H the home
    std::string line;    // after "KVLODER: <home>"
  };
  const Case cases[] = {
      {"read-only home", "mount --bind \"$H\" \"$H\" && mount -o remount,ro,bind \"$H\"",
       " is read-only: Read-only file system"},
      {"read-only launch file",
       "mount --bind \"$H/ACCSLNCH.DAT\" \"$H/ACCSLNCH.DAT\" && mount -o remount,ro,bind \"$H/ACCSLNCH.DAT\"",
       ": ACCSLNCH.DAT cannot be written: Read-only file system"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Home h;
    h.log_hws();
    h.actions({"0 " + Q + M});
    const std::string launch = h.launch_file();
    kvtest::Options o = h.loader({});
    o.env["H"] = h.dir;
    o.argv = {"/bin/sh", "-c",
              "exec 2>'" + h.err_log() + "' unshare -m sh -c '" + c.mounts + " && exec \"$H/KVLODER\" \"$H\"'"};
    Pty p(o);
    ASSERT_EQ(p.wait_exit(), 1) << p.screen_text() << h.errors();
    EXPECT_EQ(h.errors(), "KVLODER: " + h.dir + c.line + "\n");
    EXPECT_EQ(p.screen_text().find_first_not_of(" \n"), std::string::npos) << p.screen_text();
    EXPECT_FALSE(p.alt_screen());
    EXPECT_EQ(h.menu_log().size(), 0u);
    EXPECT_EQ(h.hws_runs(), 0u);
    EXPECT_EQ(h.launch_file(), launch);
  }
}

// Mended: a launch log over the file-size limit is skipped as any log that
// cannot be written (the loader died of SIGXFSZ at the first program and
// left the terminal raw); programs started get the signal's default back.
TEST(LoaderMended, ALogOverTheFileSizeLimitStopsNothing) {
  Home h;
  const std::string log = h.tmp.path() + "/launch.log", big(8192, 'x');
  kvtest::write_file(log, big);
  // The program reports whether SIGXFSZ would end it (its default).
  write_script(h.drive_c + "/APPS/XFSZ.EXE",
               "grep -q '^SigIgn:.*[13579bdf]......$' /proc/$$/status && exit 5; exit 0");
  h.actions({"0 C:\\APPS\\XFSZ.EXE" + M, "wait 0 " + Q + M});
  kvtest::Options o = h.loader_from_shell("ulimit -f 4; exec ");
  o.env["KORVANE_LOG"] = log;
  Pty p(o);
  report_of_0_then_quit(p, "C:\\APPS\\XFSZ.EXE");
  EXPECT_EQ(h.menu_log().size(), 2u);
  EXPECT_EQ(kvtest::read_file(log), big);
  EXPECT_TRUE(p.termios_canonical());
  EXPECT_TRUE(p.termios_echo());
}

// Mended: what a program leaves running ends with the session.  After a
// hang-up every process group the loader started that still has members
// gets SIGHUP, and SIGKILL 2 s later; so does a program that runs at the
// hang-up and ignores it, and so do they when the loader quits as the
// session's leader (a login shell's logout).  (An sh busy in a loop stayed
// at 100 % of a core after the user quit and logged out.)
TEST(LoaderMended, NothingOutlivesTheSession) {
  struct Case {
    const char* what;
    std::string command;      // the item, which writes its pids into pids.txt
    std::string menu_action;  // the menu after it (the hang-up comes there)
    std::size_t pids;
    bool hang_up;             // else the menu quits, and the loader leads the session
  };
  const std::string pids = "pids.txt";
  const std::string children =
      "sleep 600 & echo $! >>" + pids + "; (trap '' HUP; while :; do :; done) & echo $! >>" + pids + "; exit 0";
  const Case cases[] = {
      {"background children of a program that ended", children, "wait 0 " + Q + M, 2, true},
      {"a program that ignores SIGHUP, running at the hang-up",
       "trap '' HUP; echo $$ >>" + pids + "; while :; do sleep 1; done", "", 1, true},
      {"background children when the session's leader quits", children, "wait 0 " + Q + M, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Home h;
    std::vector<std::string> actions = {"0 " + c.command + M};
    if (!c.menu_action.empty()) actions.push_back(c.menu_action);
    h.actions(actions);
    Pty p(h.loader({h.dir}));
    const std::string file = h.dir + "/" + pids;
    ASSERT_TRUE(p.wait_for([&] {
      return lines_of(kvtest::read_file(file)).size() == c.pids && (c.menu_action.empty() || h.menu_log().size() == 2);
    })) << p.screen_text();
    std::vector<pid_t> left;
    for (const std::string& l : lines_of(kvtest::read_file(file))) left.push_back(std::stoi(l));
    for (pid_t pid : left) ASSERT_TRUE(running(pid)) << pid;
    if (c.hang_up) {
      p.hangup();
      EXPECT_EQ(p.wait_exit(std::chrono::seconds(15)), 128 + SIGHUP);
    } else {
      p.send("\r");
      EXPECT_EQ(p.wait_exit(std::chrono::seconds(15)), 0) << p.screen_text();
    }
    for (pid_t pid : left)
      EXPECT_TRUE(p.wait_for([&] { return !running(pid); }, std::chrono::seconds(5))) << pid << " outlived it";
  }
}

// Mended: a program that leaves O_NONBLOCK on the terminal leaves it for
// itself alone (the next program's read ended at once).
TEST(LoaderMended, TheTerminalsFileFlagsComeBackAfterAProgram) {
  Home h;
  write_script(h.drive_c + "/APPS/NONBLOCK.EXE", "exec perl -e 'use Fcntl; fcntl(STDIN, F_SETFL, O_NONBLOCK)'");
  write_script(h.drive_c + "/APPS/CHECK.EXE",
               "exec perl -e 'use Fcntl; exit((fcntl(STDIN, F_GETFL, 0) & O_NONBLOCK) ? 4 : 0)'");
  h.actions({"0 C:\\APPS\\NONBLOCK.EXE" + M, "0 C:\\APPS\\CHECK.EXE" + M, "wait 0 " + Q + M});
  Pty p(h.loader({h.dir}));
  report_of_0_then_quit(p, "C:\\APPS\\CHECK.EXE");
  EXPECT_EQ(h.menu_log().size(), 3u);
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

// What the loader adds to the environment for the menus alone (the
// screen image's name among it) reaches neither the outside program nor
// a user program.
TEST(LoaderCycle, OnlyTheMenusGetTheSystemsVariables) {
  Home h;
  const std::string probe = "env | sed 's/=.*//' | tr '\\n' ' ' >> '" + h.tmp.path() + "/names.log'; echo >> '" +
                            h.tmp.path() + "/names.log'";
  write_script(h.dir + "/KVLHWS.COM", probe);
  write_script(h.drive_c + "/APPS/ENV.EXE", probe);
  h.actions({"0 C:\\APPS\\ENV.EXE" + M, "0 " + Q + M});
  kvtest::write_file(h.dir + "/STANDIN.ENV", "");
  const kvtest::Options o = h.loader({h.dir});
  Pty p(o);
  ASSERT_EQ(p.wait_exit(), 0) << p.screen_text();
  const auto names = [](const std::string& line) {
    std::set<std::string> out;
    std::istringstream words(line);
    for (std::string w; words >> w;) out.insert(w);
    return out;
  };
  // The loader's own: the test's environment as the harness hands it on.
  std::set<std::string> loaders = {"TERM", "LC_ALL", "PWD"};
  for (char** e = environ; *e; ++e) {
    const std::string var = *e;
    loaders.insert(var.substr(0, var.find('=')));
  }
  for (const auto& [k, v] : o.env) loaders.insert(k);
  std::set<std::string> systems;
  for (const std::string& line : lines_of(kvtest::read_file(h.dir + "/STANDIN.ENV")))
    for (const std::string& n : names(line))
      if (!loaders.count(n)) systems.insert(n);
  EXPECT_TRUE(systems.count("KV_SCREEN_FD")) << "the menus share the screen";
  const auto others = lines_of(kvtest::read_file(h.tmp.path() + "/names.log"));
  EXPECT_EQ(others.size(), 4u) << "KVLHWS.COM twice before the menus, once before the program, and the program";
  for (const std::string& line : others)
    for (const std::string& n : names(line)) EXPECT_FALSE(systems.count(n)) << n << " in: " << line;
}

namespace {

// A locked session (KORVANE_LOCKED=1) whose programs are installed apart
// (KORVANE_PROGRAMS) and whose menus are the administrator's
// (KORVANE_ITEMS); the home is the user's, who put programs of their own
// there.
struct LockedHome : Home {
  std::string programs = tmp.path() + "/lib";
  std::string items = tmp.path() + "/etc/ACCSD15.DAT";
  std::string planted = tmp.path() + "/planted.log";

  explicit LockedHome(const std::string& admin_items) {
    fs::create_directories(programs);
    fs::create_directories(tmp.path() + "/etc");
    for (const char* m : kMenus) fs::copy_file(KV_STANDIN, programs + "/" + m);
    fs::copy_file(dir + "/KVLHWS.COM", programs + "/KVLHWS.COM", fs::copy_options::overwrite_existing);
    EXPECT_EQ(kvtest::import_items(items, admin_items), 0);
    // The user's own: a hook, a main menu, menus and a program named as an
    // administrator's item, none of which may run or be read.
    const std::string mark = "echo \"$0\" >> '" + planted + "'\n";
    fs::remove(dir + "/KVLHWS.COM");
    write_script(dir + "/KVLHWS.COM", mark);
    fs::remove(dir + "/KORVAN1.EXE");
    write_script(dir + "/KORVAN1.EXE", mark + "exit 1");
    write_script(dir + "/true", mark);
    fs::remove(dir + "/ACCSD15.DAT");
    EXPECT_EQ(kvtest::import_items(dir + "/ACCSD15.DAT", "A\t1\tOwn\tC:\\APPS\\RUN.EXE 0\n"), 0);
  }
  kvtest::Options locked_loader() const {
    kvtest::Options o = loader({dir});
    o.env["KORVANE_LOCKED"] = "1";
    o.env["KORVANE_PROGRAMS"] = programs;
    o.env["KORVANE_ITEMS"] = items;
    o.env["KORVANE_LOG"] = tmp.path() + "/launch.log";
    return o;
  }
};

}  // namespace

// A locked session runs the installed programs only, and of the requests
// only those a line of the administrator's menus gives (command and the
// code of its menu): one written by hand, or one of the user's own menus,
// runs nothing and is reported as a program that cannot be found.
TEST(LoaderLocked, RunsOnlyTheInstalledProgramsAndWhatTheAdministratorsMenusHold) {
  LockedHome h("A\t1\tKiosk\tC:\\APPS\\RUN.EXE 5\nA\t2\tTrue\ttrue\nB\t1\tSub\tC:\\APPS\\RUN.EXE 7\n");
  h.actions({
      "0 C:\\APPS\\RUN.EXE 0" + M,                       // the user's own item: refused
      "0 C:\\APPS\\RUN.EXE 7" + M,                       // the sub-menu's item, asked by the main menu
      "0 C:\\APPS\\RUN.EXE 5;touch " + h.dir + "/C" + M,  // more than the item
      "0 C:\\APPS\\RUN.EXE 5" + M,                       // the administrator's item: runs
      "0 true" + M,                                      // along the search path, not from the home
      "wait 0 " + Q + M,
  });
  Pty p(h.locked_loader());
  ASSERT_TRUE(p.wait_for([&] { return h.menu_log().size() == 6; })) << p.screen_text();
  p.send("\r");
  EXPECT_EQ(p.wait_exit(), 0) << p.screen_text();
  EXPECT_EQ(h.runs(), std::vector<std::string>{h.drive_c + "/APPS 5"});
  EXPECT_FALSE(fs::exists(h.dir + "/C"));
  EXPECT_EQ(kvtest::read_file(h.planted), "") << "a program of the user's ran";
  const std::vector<std::string> log = lines_of(kvtest::read_file(h.tmp.path() + "/launch.log"));
  ASSERT_EQ(log.size(), 5u);
  for (std::size_t i : {0u, 1u, 2u})
    EXPECT_NE(log[i].find("\tKVACC-M1\trefused\tnot in the menus\t"), std::string::npos) << log[i];
  EXPECT_NE(log[3].find("\t5\t"), std::string::npos) << log[3];
  EXPECT_NE(log[4].find("\t0\t"), std::string::npos) << log[4];
}

// Mended: a request's first word is checked as the shell will read it
// (after ";", quotes, a tab or a line end), so a request not written by a
// menu cannot start a second command behind a program that is not there.
TEST(LoaderMended, ARequestsFirstWordIsCheckedAsTheShellReadsIt) {
  Home h;
  const std::string touch = ";touch " + h.dir + "/C";
  h.actions({"0 /nonexistent/x" + touch + M, "0 \t/nonexistent/x" + touch + M, "0 <LF>/nonexistent/x" + touch + M,
             "0 '/nonexistent/x'" + touch + M, "wait 0 " + Q + M});
  Pty p(h.loader({h.dir}));
  ASSERT_TRUE(p.wait_for([&] { return h.menu_log().size() == 5; })) << p.screen_text();
  EXPECT_TRUE(p.wait_text("Program Return Code = -1")) << p.screen_text();
  p.send("\r");
  EXPECT_EQ(p.wait_exit(), 0) << p.screen_text();
  EXPECT_FALSE(fs::exists(h.dir + "/C"));
}
