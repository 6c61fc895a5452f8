// The argument relay and the launch block.
#include "common/handoff.h"
#include "platform/files/safefile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <fcntl.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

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
    EXPECT_TRUE(fs::is_empty(dir.path())) << r.arg;  // no scratch file of any name
  }
}

TEST(ArgRelay, CutsAWordToTheBuffer) {
  TmpCwd dir;
  char out[9];
  EXPECT_TRUE(kv::arg_relay("OFFOFFOFFOFF", out, sizeof out));
  EXPECT_STREQ(out, "OFFOFFOF");
}

// Mended: a file of the user's named accs.tmp, or a link of that name, is
// neither removed, read, nor written through.
TEST(ArgRelay, LeavesAUsersOwnAccsTmpAlone) {
  TmpCwd dir;
  const std::string victim = dir.file("victim");
  kvtest::write_file(victim, "victim-data");
  const std::function<void()> plant[] = {
      [&] { kvtest::write_file(dir.file("accs.tmp"), "users-own"); },
      [&] { fs::create_symlink(victim, dir.file("accs.tmp")); },
      [&] { fs::create_symlink(dir.file("nowhere"), dir.file("accs.tmp")); },
  };
  for (const auto& p : plant) {
    fs::remove(dir.file("accs.tmp"));
    p();
    const auto before = fs::symlink_status(dir.file("accs.tmp")).type();
    char out[130];
    ASSERT_TRUE(kv::arg_relay("mine too", out, sizeof out));
    EXPECT_STREQ(out, "mine");
    EXPECT_EQ(fs::symlink_status(dir.file("accs.tmp")).type(), before);
    EXPECT_EQ(kvtest::read_file(victim), "victim-data");
    EXPECT_FALSE(fs::exists(dir.file("nowhere")));
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 2u);  // accs.tmp and the victim, no scratch file
  }
}

// The relay's scratch file has no name where the file system allows, and
// elsewhere a new one of the owner's only, never made through a link.
TEST(ArgRelay, ScratchFileUnnamedOrNewAndPrivate) {
  TmpCwd dir;
  const auto entries = [&] {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++n;
    return n;
  };
  std::string name = "x";
  std::FILE* f = kv::platform::create_scratch_stream("accs.tmp", name);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(name.empty());  // a test directory's file system makes unnamed files
  EXPECT_EQ(entries(), 0u);
  std::fclose(f);

  fs::create_symlink(dir.file("nowhere"), dir.file("accs.tmp"));
  f = kv::platform::create_named_scratch_stream("accs.tmp", name);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(name.rfind("accs.tmp.", 0), 0u) << name;
  const fs::file_status st = fs::symlink_status(name);
  EXPECT_EQ(st.type(), fs::file_type::regular);
  EXPECT_EQ(st.permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_FALSE(fs::exists(dir.file("nowhere")));
  std::fclose(f);
  EXPECT_TRUE(kv::platform::remove_file(name.c_str()));
  EXPECT_EQ(entries(), 1u);  // the planted link alone
}

// Mended: relays at the same moment in one directory (programs started
// together) each get their own word back.
TEST(ArgRelay, SimultaneousRelaysInOneDirectoryDoNotMeet) {
  TmpCwd dir;
  constexpr int kThreads = 8, kRounds = 100;
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &wrong] {
      const std::string word = "word" + std::to_string(t);
      for (int i = 0; i < kRounds; ++i) {
        char out[130];
        if (!kv::arg_relay(word.c_str(), out, sizeof out) || word != out) ++wrong[t];
      }
    });
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// Mended: the relay needs no room in the directory (a full or read-only
// home): a current directory that is gone, where no file can be made,
// still relays.
TEST(ArgRelay, NeedsNoFileInTheDirectory) {
  TmpCwd dir;
  fs::create_directory(dir.file("gone"));
  ASSERT_EQ(::chdir(dir.file("gone").c_str()), 0);
  fs::remove(dir.file("gone"));
  char out[130] = "stale";
  EXPECT_TRUE(kv::arg_relay("word and more", out, sizeof out));
  EXPECT_STREQ(out, "word");
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
}

TEST(ArgRelay, FailureLeavesAnEmptyBuffer) {
  TmpCwd dir;
  // No descriptor left: neither a file in memory nor one in the directory
  // can be made.
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
  rlimit low = old;
  low.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<int> fds;
  for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fds.push_back(fd);
  char out[130] = "stale";
  const bool relayed = kv::arg_relay("word", out, sizeof out);
  for (int fd : fds) ::close(fd);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &old), 0);
  EXPECT_FALSE(relayed);
  EXPECT_STREQ(out, "");
  EXPECT_TRUE(fs::is_empty(dir.path()));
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
  // The current directory is gone: nothing can be created in it.
  fs::create_directory(dir.file("gone"));
  ASSERT_EQ(::chdir(dir.file("gone").c_str()), 0);
  fs::remove(dir.file("gone"));
  EXPECT_EQ(kv::write_launch_block(kv::make_launch_block("X.EXE", kv::kMainCode)),
            kv::LaunchWrite::CreateFailed);
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
}

// What may stand at the launch file's name instead of a file.
struct Planted {
  const char* what;
  std::function<void(const TmpCwd&)> make;
  kv::LaunchWrite write;
  kv::LaunchRead read;
};

int bound_socket(const std::string& path) {
  const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
  EXPECT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  return s;
}

// Mended: the launch file is never written or read through a link, and
// nothing but a regular file is written or read, none of them waited on.
TEST(LaunchBlock, OnlyARegularFileIsWrittenOrRead) {
  const auto link_to = [](const char* target_name) {
    return [target_name](const TmpCwd& d) { fs::create_symlink(d.file(target_name), d.file("ACCSLNCH.DAT")); };
  };
  using W = kv::LaunchWrite;
  using R = kv::LaunchRead;
  int fifo_reader = -1, sock = -1;
  std::vector<Planted> cases = {
      {"link to a file", link_to("victim"), W::Link, R::Link},
      {"link to nothing", link_to("nowhere"), W::Link, R::Link},
      {"link to a FIFO", link_to("fifo"), W::Link, R::Link},
      {"FIFO", [](const TmpCwd& d) { ::mkfifo(d.file("ACCSLNCH.DAT").c_str(), 0600); }, W::NotRegular,
       R::NotRegular},
      {"FIFO with a reader",
       [&](const TmpCwd& d) {
         ::mkfifo(d.file("ACCSLNCH.DAT").c_str(), 0600);
         fifo_reader = ::open(d.file("ACCSLNCH.DAT").c_str(), O_RDONLY | O_NONBLOCK);
       },
       W::NotRegular, R::NotRegular},
      {"directory", [](const TmpCwd& d) { fs::create_directory(d.file("ACCSLNCH.DAT")); }, W::NotRegular,
       R::NotRegular},
      {"socket", [&](const TmpCwd& d) { sock = bound_socket(d.file("ACCSLNCH.DAT")); }, W::NotRegular,
       R::NotRegular},
  };
  if (::geteuid() == 0)  // only root makes device nodes: /dev/null's
    cases.push_back({"device",
                     [](const TmpCwd& d) {
                       ASSERT_EQ(::mknod(d.file("ACCSLNCH.DAT").c_str(), S_IFCHR | 0600, makedev(1, 3)), 0);
                     },
                     W::NotRegular, R::NotRegular});
  for (const Planted& c : cases) {
    TmpCwd dir;
    const kv::LaunchBlock b = kv::make_launch_block("C:\\APPS\\RUN.EXE", kv::kMainCode);
    const std::string request(b.data(), b.size());
    kvtest::write_file(dir.file("victim"), request);
    ::mkfifo(dir.file("fifo").c_str(), 0600);
    c.make(dir);
    EXPECT_EQ(kv::write_launch_block(kv::make_launch_block(kv::kQuitToken, kv::kMainCode)), c.write) << c.what;
    kv::LaunchBlock buf{};
    std::size_t got = 99;
    EXPECT_EQ(kv::read_launch_block(buf, got), c.read) << c.what;
    EXPECT_EQ(got, 0u) << c.what;
    EXPECT_EQ(kvtest::read_file(dir.file("victim")), request) << c.what;
    EXPECT_FALSE(fs::exists(dir.file("nowhere"))) << c.what;
    if (fifo_reader >= 0) {
      char fifo_bytes[8];
      EXPECT_LT(::read(fifo_reader, fifo_bytes, sizeof fifo_bytes), 1) << c.what << ": something was written into the FIFO";
      ::close(fifo_reader);
      fifo_reader = -1;
    }
    if (sock >= 0) ::close(sock), sock = -1;
  }
  EXPECT_EQ(kv::refusal_line("ACCSLNCH.DAT", W::Link), "ACCSLNCH.DAT: is a symbolic link");
  EXPECT_EQ(kv::refusal_line("ACCSLNCH.DAT", R::NotRegular), "ACCSLNCH.DAT: not a regular file");
  EXPECT_EQ(kv::refusal_line("ACCSLNCH.DAT", W::CreateFailed), "");
  EXPECT_EQ(kv::refusal_line("ACCSLNCH.DAT", R::OpenFailed), "");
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
  // A directory of that name is not read at all.
  fs::remove(dir.file("ACCSLNCH.DAT"));
  fs::create_directory(dir.file("ACCSLNCH.DAT"));
  EXPECT_EQ(kv::read_launch_block(buf, got), kv::LaunchRead::NotRegular);
}

}  // namespace
