// The loader end to end in a pseudo-terminal, with stand-in menus that
// write the requests and return codes each test gives them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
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

void write_script(const std::string& path, const std::string& body) {
  kvtest::write_file(path, "#!/bin/sh\n" + body + "\n");
  ::chmod(path.c_str(), 0755);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// A home directory made by scripts/mkhome, the menus replaced by
// stand-ins, and a drive C: beside it.
struct Home {
  kvtest::TempDir tmp;
  std::string dir = tmp.path() + "/home";
  std::string drive_c = tmp.path() + "/c";

  Home() {
    const std::string cmd = "KORVANE_BIN='" + kvtest::bin_dir() + "' sh '" KV_SOURCE_DIR "/scripts/mkhome' '" + dir + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    for (const char* m : kMenus) fs::copy_file(KV_STANDIN, dir + "/" + m, fs::copy_options::overwrite_existing);
    fs::create_directories(drive_c + "/APPS");
    // A user program that logs where it ran and with what, then ends with
    // the code named by its first argument.
    write_script(drive_c + "/APPS/RUN.EXE",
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
  std::string launch_file() const { return kvtest::read_file(dir + "/ACCSLNCH.DAT"); }

  kvtest::Options loader(std::vector<std::string> args, std::string cwd = "") const {
    kvtest::Options o;
    o.argv = {dir + "/KVLODER"};
    for (auto& a : args) o.argv.push_back(a);
    o.cwd = cwd.empty() ? tmp.path() : cwd;
    o.env["KORVANE_DRIVE_C"] = drive_c;
    return o;
  }
};

[[maybe_unused]] std::string block(const std::string& text) {
  const kv::LaunchBlock b = kv::make_launch_block(text, "");
  return std::string(b.data(), b.size());
}

// Rows of the screen from `from` on, blanks at the end dropped.
std::vector<std::string> rows(const Pty& p, int from, int count) {
  std::vector<std::string> out;
  for (int r = from; r < from + count; ++r) out.push_back(rtrim(p.row_text(r)));
  return out;
}

int find_row(const Pty& p, const std::string& text) {
  for (int r = 0; r < 25; ++r)
    if (p.row_text(r).find(text) != std::string::npos) return r;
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
    EXPECT_FALSE(fs::exists(h.tmp.path() + "/accs.tmp"));
  }
}

TEST(LoaderStartUp, MissingHomeDirectoryNamesTheFailure) {
  Home h;
  Pty p(h.loader({"nosuchdir"}));
  ASSERT_EQ(p.wait_exit(), 0);
  const int r = find_row(p, "Invalid Command Line Paramerters ......");
  ASSERT_GE(r, 0) << p.screen_text();
  EXPECT_EQ(rtrim(p.row_text(r + 1)), "nosuchdir: No such file or directory") << p.screen_text();
  EXPECT_FALSE(fs::exists(h.tmp.path() + "/accs.tmp"));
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
  kvtest::Options o = h.loader({});
  o.argv = {"/bin/sh", "-c", "'" + h.dir + "/KVLODER' '" + h.dir + "'; echo loader-ended; read k; echo \"shell got [$k]\""};
  Pty p(o);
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

}  // namespace
