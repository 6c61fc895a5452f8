// The argument relay and the launch block.
#include "common/handoff.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/loader/tmpcwd.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(ArgRelay, KeepsFirstWordAndLeavesNoScratchFile) {
  struct Row {
    const char* arg;
    const char* word;
  };
  const Row rows[] = {
      {"/home/user/korvane", "/home/user/korvane"},
      {"C:\\KORVANE", "C:\\KORVANE"},
      {"two words", "two"},
      {"  leading", "leading"},
      {"tab\tsplit", "tab"},
      {"line\nend", "line"},
      {"   ", ""},
      {"", ""},
      {"OFF", "OFF"},
  };
  TmpCwd dir;
  for (const Row& r : rows) {
    char out[130] = "stale";
    EXPECT_TRUE(kv::arg_relay(r.arg, out, sizeof out)) << r.arg;
    EXPECT_STREQ(out, r.word) << r.arg;
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.file("accs.tmp")))) << r.arg;
  }
}

TEST(ArgRelay, CutsAWordToTheBuffer) {
  TmpCwd dir;
  char out[9];
  EXPECT_TRUE(kv::arg_relay("OFFOFFOFFOFF", out, sizeof out));
  EXPECT_STREQ(out, "OFFOFFOF");
}

TEST(ArgRelay, RemovesALeftoverFileAndAPlantedLink) {
  TmpCwd dir;
  { std::ofstream(dir.file("accs.tmp")) << "stale-word"; }
  char out[130];
  ASSERT_TRUE(kv::arg_relay("fresh", out, sizeof out));
  EXPECT_STREQ(out, "fresh");

  // A link to a file elsewhere: the relay must neither write through it
  // nor read from it.
  const std::string victim = dir.file("victim");
  { std::ofstream(victim) << "victim-data"; }
  fs::create_symlink(victim, dir.file("accs.tmp"));
  ASSERT_TRUE(kv::arg_relay("mine", out, sizeof out));
  EXPECT_STREQ(out, "mine");
  EXPECT_EQ(slurp(victim), "victim-data");
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir.file("accs.tmp"))));
}

TEST(ArgRelay, FailureLeavesAnEmptyBuffer) {
  TmpCwd dir;
  // Something of that name that cannot be removed.
  fs::create_directory(dir.file("accs.tmp"));
  { std::ofstream(dir.file("accs.tmp/inside")) << "x"; }
  char out[130] = "stale";
  EXPECT_FALSE(kv::arg_relay("word", out, sizeof out));
  EXPECT_STREQ(out, "");
}

TEST(LaunchBlock, RequestThenCodeThenZero) {
  const kv::LaunchBlock b = kv::make_launch_block("C:\\APPS\\EDIT.EXE NOTES.TXT", kv::kMainCode);
  const std::string want = std::string("C:\\APPS\\EDIT.EXE NOTES.TXT") + std::string(kv::kMainCode);
  EXPECT_EQ(std::string(b.data(), want.size()), want);
  for (std::size_t i = want.size(); i < b.size(); ++i) EXPECT_EQ(b[i], '\0') << i;

  // A command part too long for the block is cut; the code stays whole.
  const kv::LaunchBlock l = kv::make_launch_block(std::string(300, 'x'), kv::kSub2Code);
  EXPECT_EQ(l[199], '\0');
  EXPECT_EQ(std::string(l.data() + 191, 8), std::string(kv::kSub2Code));
}

TEST(LaunchBlock, WritesTheWholeBlockAndTruncates) {
  TmpCwd dir;
  { std::ofstream(dir.file("ACCSLNCH.DAT"), std::ios::binary) << std::string(500, 'z'); }
  const kv::LaunchBlock b = kv::make_launch_block(kv::kQuitToken, kv::kMainCode);
  ASSERT_EQ(kv::write_launch_block(b), kv::LaunchWrite::Ok);
  const std::string got = slurp(dir.file("ACCSLNCH.DAT"));
  ASSERT_EQ(got.size(), 200u);
  EXPECT_EQ(got, std::string(b.data(), b.size()));
}

TEST(LaunchBlock, CreateFailureIsReported) {
  TmpCwd dir;
  fs::create_directory(dir.file("ACCSLNCH.DAT"));
  EXPECT_EQ(kv::write_launch_block(kv::make_launch_block("X.EXE", kv::kMainCode)),
            kv::LaunchWrite::CreateFailed);
}

}  // namespace
