// The kvitems tool: export, import, its refusals and a round trip.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "menu/items.h"
#include "tests/harness/harness.h"

namespace {

using kvtest::read_file;
using kvtest::write_file;

struct Result {
  int status;
  std::string out, err;
};

class Kvitems : public ::testing::Test {
 protected:
  Result run(const std::string& args, const std::string& input = "") {
    write_file(dir_ + "/in", input);
    std::string cmd = std::string(KVITEMS_PATH) + " " + args + " <'" + dir_ + "/in' >'" + dir_ +
                      "/out' 2>'" + dir_ + "/err'";
    int st = std::system(cmd.c_str());
    return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, read_file(dir_ + "/out"), read_file(dir_ + "/err")};
  }
  kvtest::TempDir tmp_;  // made for each test, removed after it
  const std::string dir_ = tmp_.path(), file_ = dir_ + "/ACCSD15.DAT";
};

// The 28 export lines with the given items filled in.
std::string all_lines(const std::string& a1, const std::string& d7) {
  std::string s;
  for (char l = 'A'; l <= 'D'; ++l)
    for (int n = 1; n <= 7; ++n) {
      std::string line = std::string(1, l) + "\t" + std::to_string(n) + "\t\t\n";
      if (l == 'A' && n == 1) line = a1;
      if (l == 'D' && n == 7) line = d7;
      s += line;
    }
  return s;
}

TEST_F(Kvitems, ImportWritesAWholeScrambledFileAndExportReadsIt) {
  Result r = run("import " + file_,
              "# comment\n\nA\t1\tShell\t/bin/bash\nD\t7\tTop view\t/usr/bin/top -d 2\n");
  ASSERT_EQ(r.status, 0) << r.err;
  std::string f = read_file(file_);
  ASSERT_EQ(f.size(), 4800u);
  std::string plain = f;
  kv::unscramble(plain.data(), plain.size());
  EXPECT_EQ(plain.substr(0, 6), std::string("Shell\0", 6));
  EXPECT_EQ(plain.substr(1064, 10), std::string("/bin/bash\0", 10));
  EXPECT_EQ(plain.substr(38 * 27, 9), std::string("Top view\0", 9));
  EXPECT_NE(f.substr(0, 5), "Shell");  // stored scrambled
  EXPECT_EQ(std::count(plain.begin() + 38, plain.begin() + 38 * 27, '\0'), 38 * 26);

  r = run("export " + file_);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, all_lines("A\t1\tShell\t/bin/bash\n", "D\t7\tTop view\t/usr/bin/top -d 2\n"));
}

TEST_F(Kvitems, RoundTripOfTheDefaultItemsAndOfLimits) {
  std::string limits = "B\t3\t" + std::string(37, 'N') + "\t" + std::string(127, 'p') + "\n" +
                       "C\t5\t ~!@#$%^&*()_+{}|:\"<>?`-=[]\\;',./\t \n";
  for (const std::string& text :
       {read_file(std::string(KV_SOURCE_DIR_FOR_TESTS) + "/share/default-items.txt"), limits}) {
    ASSERT_EQ(run("import " + file_, text).status, 0);
    Result first = run("export " + file_);
    ASSERT_EQ(first.status, 0);
    std::string bytes = read_file(file_);
    ASSERT_EQ(run("import " + file_, first.out).status, 0);
    EXPECT_EQ(read_file(file_), bytes);
    EXPECT_EQ(run("export " + file_).out, first.out);
  }
}

TEST_F(Kvitems, RefusalsNameTheLineAndLeaveTheFile) {
  ASSERT_EQ(run("import " + file_, "A\t1\tOld\t/bin/true\n").status, 0);
  const std::string old = read_file(file_);
  struct Case { std::string line; const char* why; } cases[] = {
      {"A\t1\t" + std::string(38, 'n') + "\t/bin/true", "name longer"},
      {"A\t1\tx\t" + std::string(128, 'p'), "path data longer"},
      {"A\t1\tna\x01me\t/bin/true", "0x20"},
      {"A\t1\tname\t/bin/tr\xC3\xA9", "0x20"},
      {"A\t1\tname\t/bin/true\r", "0x20"},
      {"E\t1\tname\t/bin/true", "listing"},
      {"a\t1\tname\t/bin/true", "listing"},
      {"AB\t1\tname\t/bin/true", "listing"},
      {"A\t0\tname\t/bin/true", "number"},
      {"A\t8\tname\t/bin/true", "number"},
      {"A\t12\tname\t/bin/true", "number"},
      {"A\t1\tname", "expected"},
      {"A\t1\tname\t/bin/true\textra", "expected"},
      {"A 1 name /bin/true", "expected"},
      {"A\t2\tagain\t/bin/true", "twice"},
  };
  for (const auto& c : cases) {
    // The faulty line is the fourth: after a comment, a blank and a good line.
    Result r = run("import " + file_, "# menus\n\nA\t2\tGood\t/bin/ls\n" + c.line + "\nB\t1\tx\ty\n");
    EXPECT_EQ(r.status, 1) << c.line;
    EXPECT_NE(r.err.find("line 4"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
    EXPECT_EQ(read_file(file_), old) << c.line;
  }
  EXPECT_EQ(std::system(("test $(ls -A '" + dir_ + "' | wc -l) -eq 4").c_str()), 0)
      << "no temporary file left beside the item file";
}

TEST_F(Kvitems, MissingFileAndBadUsageFail) {
  EXPECT_EQ(run("export " + dir_ + "/none").status, 1);
  EXPECT_EQ(run("frobnicate " + file_).status, 2);
  EXPECT_EQ(run("export").status, 2);
  // A short file exports with the placeholders of the menus.
  write_file(file_, "");
  Result r = run("export " + file_);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.substr(0, 10), "A\t1\t#L\t#P\n");
}

TEST_F(Kvitems, HelpAndVersionOnStdoutUnknownOptionsUsageOnStderr) {
  const std::string usage = "usage: kvitems export FILE   print the 28 items of FILE\n"
                            "       kvitems import FILE   write FILE from the items on standard input\n";
  for (const char* args : {"--help", "--help export"}) {
    Result r = run(args);
    EXPECT_EQ(r.status, 0) << args;
    EXPECT_EQ(r.out.substr(0, usage.size()), usage) << args;
    EXPECT_NE(r.out.find("LETTER<TAB>NUMBER<TAB>NAME<TAB>PATH"), std::string::npos);
    EXPECT_NE(r.out.find("man korvane"), std::string::npos);
    EXPECT_EQ(r.err, "") << args;
  }
  Result v = run("--version");
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out, "kvitems (Korvane) " KV_VERSION "\n");
  EXPECT_EQ(v.err, "");
  for (const char* args : {"--frob", "-h", "--help=1", "--HELP x", "", "export a b"}) {
    Result r = run(args);
    EXPECT_EQ(r.status, 2) << "[" << args << "]";
    EXPECT_EQ(r.out, "") << args;
    EXPECT_EQ(r.err, usage) << args;
  }
  EXPECT_FALSE(std::ifstream(file_).good());  // nothing written
}

}  // namespace
