// The argument relay and the launch block.
#include "common/handoff.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/harness/harness.h"

namespace fs = std::filesystem;

namespace {

using kvtest::TmpCwd;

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
  kvtest::write_file(dir.file("accs.tmp"), "stale-word");
  char out[130];
  ASSERT_TRUE(kv::arg_relay("fresh", out, sizeof out));
  EXPECT_STREQ(out, "fresh");

  // A link to a file elsewhere: the relay must neither write through it
  // nor read from it.
  const std::string victim = dir.file("victim");
  kvtest::write_file(victim, "victim-data");
  fs::create_symlink(victim, dir.file("accs.tmp"));
  ASSERT_TRUE(kv::arg_relay("mine", out, sizeof out));
  EXPECT_STREQ(out, "mine");
  EXPECT_EQ(kvtest::read_file(victim), "victim-data");
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir.file("accs.tmp"))));
}

TEST(ArgRelay, FailureLeavesAnEmptyBuffer) {
  TmpCwd dir;
  // Something of that name that cannot be removed.
  fs::create_directory(dir.file("accs.tmp"));
  kvtest::write_file(dir.file("accs.tmp/inside"), "x");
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
  kvtest::write_file(dir.file("ACCSLNCH.DAT"), std::string(500, 'z'));
  const kv::LaunchBlock b = kv::make_launch_block(kv::kQuitToken, kv::kMainCode);
  ASSERT_EQ(kv::write_launch_block(b), kv::LaunchWrite::Ok);
  const std::string got = kvtest::read_file(dir.file("ACCSLNCH.DAT"));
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

namespace {

using kv::RequestKind;

// A block as the loader reads it: request text, zero byte, then junk.
std::string request(std::string_view text, char junk = '\0') {
  std::string b(text);
  b.push_back('\0');
  b.resize(200, junk);
  return b;
}

TEST(LaunchRequest, SplitAndClassify) {
  using std::string;
  const string M(kv::kMainCode), S1(kv::kSub1Code), S2(kv::kSub2Code), S3(kv::kSub3Code);
  const string Q(kv::kQuitToken), R1(kv::kSub1Return), R2(kv::kSub2Return), R3(kv::kSub3Return);
  struct Row {
    string text;
    RequestKind kind;
    string next;     // accessor to run next
    string command;  // command part after the split
  };
  const Row rows[] = {
      // sub-accessor 2's code written by sub-accessor 1
      {S2 + S1, RequestKind::SwitchSub, S2, S2},
      {S1 + M, RequestKind::SwitchSub, S1, S1},
      {S3 + S2, RequestKind::SwitchSub, S3, S3},
      // quit token, alone and followed by more characters
      {Q + M, RequestKind::Quit, "", Q},
      {Q + "MORE" + M, RequestKind::Quit, "", Q + "MORE"},
      // a return token followed by sub-accessor 3's code: the main comes next
      {R3 + S3, RequestKind::ReturnToMain, M, R3},
      {R1 + S1, RequestKind::ReturnToMain, M, R1},
      {R2 + S2, RequestKind::ReturnToMain, M, R2},
      // a code followed by more is a command line, not a switch
      {S1 + "X" + M, RequestKind::Command, M, S1 + "X"},
      // the main accessor's own code is a command line
      {M + S2, RequestKind::Command, S2, M},
      // an item: the writer comes back
      {"C:\\APPS\\EDIT.EXE NOTES.TXT" + M, RequestKind::Command, M, "C:\\APPS\\EDIT.EXE NOTES.TXT"},
      {"C:\\APPS\\EDIT.EXE NOTES.TXT" + S2, RequestKind::Command, S2, "C:\\APPS\\EDIT.EXE NOTES.TXT"},
      // a bare code: empty command part
      {M, RequestKind::Command, M, ""},
      // shorter than a token: no match
      {Q.substr(0, 10) + M, RequestKind::Command, M, Q.substr(0, 10)},
  };
  for (const Row& r : rows) {
    for (char junk : {'\0', 'J'}) {  // bytes after the zero byte change nothing
      const string b = request(r.text, junk);
      const auto req = kv::split_request(b.data(), b.size());
      ASSERT_TRUE(req) << r.text;
      EXPECT_EQ(string(req->command), r.command) << r.text;
      const kv::RequestAction a = kv::classify_request(req->command, req->code);
      EXPECT_EQ(a.kind, r.kind) << r.text;
      if (r.kind != RequestKind::Quit) {
        EXPECT_EQ(string(a.next), r.next) << r.text;
      }
    }
  }
}

TEST(LaunchRequest, MalformedBlocksAreRefused) {
  const std::string none(200, 'A');  // no zero byte
  EXPECT_FALSE(kv::split_request(none.data(), none.size()));
  const std::string short_text = request("KVACC-M");  // 7 characters
  EXPECT_FALSE(kv::split_request(short_text.data(), short_text.size()));
  const std::string empty(200, '\0');
  EXPECT_FALSE(kv::split_request(empty.data(), empty.size()));
  // Only the bytes read count: the zero byte beyond them is not seen.
  const std::string b = request("X.EXEKVACC-M1");
  EXPECT_FALSE(kv::split_request(b.data(), 13));
  EXPECT_TRUE(kv::split_request(b.data(), 14));
}

TEST(LaunchRequest, AccessorCodes) {
  for (std::string_view c : {kv::kMainCode, kv::kSub1Code, kv::kSub2Code, kv::kSub3Code})
    EXPECT_TRUE(kv::is_accessor_code(c)) << c;
  for (std::string_view c : {"", "KVACC-M", "KVACC-M1 ", "kvacc-m1", "KVACC-S4"})
    EXPECT_FALSE(kv::is_accessor_code(c)) << c;
}

TEST(LaunchRequest, ReadsWhatWasWritten) {
  TmpCwd dir;
  kv::LaunchBlock buf{};
  std::size_t got = 99;
  EXPECT_EQ(kv::read_launch_block(buf, got), kv::LaunchRead::OpenFailed);
  EXPECT_EQ(got, 0u);
  ASSERT_EQ(kv::write_launch_block(kv::make_launch_block("RUN.SH", kv::kSub3Code)), kv::LaunchWrite::Ok);
  ASSERT_EQ(kv::read_launch_block(buf, got), kv::LaunchRead::Ok);
  ASSERT_EQ(got, 200u);
  const auto req = kv::split_request(buf.data(), got);
  ASSERT_TRUE(req);
  EXPECT_EQ(req->command, "RUN.SH");
  EXPECT_EQ(req->code, kv::kSub3Code);
  // A short file: only its bytes count.
  kvtest::write_file(dir.file("ACCSLNCH.DAT"), std::string("A.EXEKVACC-S1\0", 14));
  ASSERT_EQ(kv::read_launch_block(buf, got), kv::LaunchRead::Ok);
  EXPECT_EQ(got, 14u);
  // A directory of that name opens but cannot be read.
  fs::remove(dir.file("ACCSLNCH.DAT"));
  fs::create_directory(dir.file("ACCSLNCH.DAT"));
  EXPECT_EQ(kv::read_launch_block(buf, got), kv::LaunchRead::ReadFailed);
}

}  // namespace
