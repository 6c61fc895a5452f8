// The kvitems tool: export, import, its refusals and a round trip.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <string>

#include "menu/items.h"
#include "tests/harness/harness.h"

namespace {

using kvtest::read_file;
using kvtest::write_file;

// What one run left behind: the exit status, or -1 when the shell itself did not exit normally,
// and everything written to the two output streams.
struct Result {
  int status;
  std::string out, err;
};

class Kvitems : public ::testing::Test {
 protected:
  // `env`: assignments put before the command ("KORVANE_ITEMS_UTF8=1"),
  // after the C locale and no setting of the caller's.
  Result run(const std::string& args, const std::string& input = "", const std::string& env = "") {
    write_file(dir_ + "/in", input);
    std::string cmd = "env -u KORVANE_ITEMS_UTF8 LC_ALL=C " + env + " " + std::string(KVITEMS_PATH) + " " + args + " <'" + dir_ + "/in' >'" + dir_ +
                      "/out' 2>'" + dir_ + "/err'";
    int st = std::system(cmd.c_str());
    return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, read_file(dir_ + "/out"), read_file(dir_ + "/err")};
  }
  kvtest::TempDir tmp_;  // made for each test, removed after it
  const std::string dir_ = tmp_.path(), file_ = dir_ + "/ACCSD15.DAT";
};

// The 28 export lines with the given items filled in.
std::string all_lines(const std::string& a1, const std::string& d7) {
  // Both arguments must bring their own newline, because they replace a whole line.
  std::string s;
  for (char l = 'A'; l <= 'D'; ++l)
    for (int n = 1; n <= 7; ++n) {
      // An empty item keeps its three tabs, so its line is 6 bytes long. The last test relies on
      // that length to find the line of A3.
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
  // Works in place, hence the copy: `f` keeps the stored bytes for the check further down that the
  // name cannot be read in them.
  kv::unscramble(plain.data(), plain.size());
  // The length is given because a string made from a bare literal would stop at the zero, and the
  // zero after the name is part of what is checked.
  EXPECT_EQ(plain.substr(0, 6), std::string("Shell\0", 6));
  // Names take 28 slots of 38 bytes, so the first path starts at 28 * 38 = 1064.
  EXPECT_EQ(plain.substr(1064, 10), std::string("/bin/bash\0", 10));
  // D7 is the last slot: three listings of seven and six more make index 27, byte 1026.
  EXPECT_EQ(plain.substr(38 * 27, 9), std::string("Top view\0", 9));
  EXPECT_NE(f.substr(0, 5), "Shell");  // stored scrambled
  // The 26 name slots between A1 and D7, 988 bytes, must be zeros throughout: items the input does
  // not name are stored empty.
  EXPECT_EQ(std::count(plain.begin() + 38, plain.begin() + 38 * 27, '\0'), 38 * 26);

  r = run("export " + file_);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, all_lines("A\t1\tShell\t/bin/bash\n", "D\t7\tTop view\t/usr/bin/top -d 2\n"));
}

TEST_F(Kvitems, RoundTripOfTheDefaultItemsAndOfLimits) {
  // 37 and 127 characters are the longest name and path accepted; the refusals test tries one more
  // of each. The C5 line adds punctuation, a name that begins with a space and a path that is a
  // single space, none of which may be trimmed.
  std::string limits = "B\t3\t" + std::string(37, 'N') + "\t" + std::string(127, 'p') + "\n" +
                       "C\t5\t ~!@#$%^&*()_+{}|:\"<>?`-=[]\\;',./\t \n";
  for (const std::string& text :
       {read_file(std::string(KV_SOURCE_DIR_FOR_TESTS) + "/share/default-items.txt"), limits}) {
    // The input cannot be compared with the export, which has 28 lines and no comments. So the
    // export is imported again, and must give the same file bytes and the same export.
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
  // Each faulty line with a piece of the message it must cause. The last is valid by itself and
  // fails only because the good line before it already names A2.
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
    // Comments and blank lines count, so the number is the one an editor would show for the input.
    EXPECT_NE(r.err.find("line 4"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
    // The good lines around the faulty one must not reach the file either: an import is taken
    // whole or not at all.
    EXPECT_EQ(read_file(file_), old) << c.line;
  }
  // The four are `in`, `out`, `err` and the item file. `ls -A` lists dot files too, so a hidden
  // temporary file would also be counted.
  EXPECT_EQ(std::system(("test $(ls -A '" + dir_ + "' | wc -l) -eq 4").c_str()), 0)
      << "no temporary file left beside the item file";
}

TEST_F(Kvitems, MissingFileAndBadUsageFail) {
  // Status 1 means the command was understood but failed; 2 means the command line itself was
  // wrong.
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
                            "       kvitems import FILE   write FILE from the items on standard input\n"
                            "       kvitems import --merge FILE\n"
                            "                             change only the items standard input names\n"
                            "       kvitems set FILE LETTER NUMBER NAME PATH\n"
                            "                             change one item of FILE\n";
  for (const char* args : {"--help", "--help export"}) {
    Result r = run(args);
    EXPECT_EQ(r.status, 0) << args;
    // Only the start is compared, since the help goes on after the usage. On a bad command line
    // the usage must be the whole of the error output.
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

// The 4800 bytes of a file whose block holds `plain` from its start.
std::string item_file_of(const std::string& plain) {
  // The result has the size of an item file only while `plain` is no longer than that; a longer
  // one would make the block grow.
  std::string block(kv::kItemFileSize, '\0');
  block.replace(0, plain.size(), plain);
  kv::scramble(block.data(), block.size());
  return block;
}

// kvitems touches nothing but a regular file: what stands at FILE, and what
// each command does with it.
TEST_F(Kvitems, OnlyARegularFileOrALinkToOneIsReadOrWritten) {
  ASSERT_EQ(::mkfifo((dir_ + "/fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir((dir_ + "/dir").c_str(), 0700), 0);
  // Link targets here are relative, so they are looked up in the directory that holds the link,
  // not in the one the test runs from.
  ASSERT_EQ(::symlink("nowhere", (dir_ + "/dangling").c_str()), 0);
  ASSERT_EQ(::symlink("fifo", (dir_ + "/to-fifo").c_str()), 0);
  // A device node only where we may make one: root, inside the test's own
  // directory (the null device's numbers; nothing outside it is named).
  const bool device = ::mknod((dir_ + "/device").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
  struct Case { const char* name; const char* says; } cases[] = {
      {"fifo", "a FIFO"}, {"dir", "a directory"}, {"dangling", "a link to nothing"},
      {"to-fifo", "a FIFO"}, {"device", "a device"}};
  for (const Case& c : cases) {
    if (std::string(c.name) == "device" && !device) continue;
    const std::string path = dir_ + "/" + c.name;
    // lstat looks at the entry itself: stat would fail on the dangling link and would report the
    // FIFO in place of the link to it.
    struct stat before {};
    ASSERT_EQ(::lstat(path.c_str(), &before), 0) << c.name;
    for (const std::string& args : {"import " + path, "import --merge " + path, "export " + path,
                                    "set " + path + " A 1 name /bin/true"}) {
      Result r = run(args, "A\t1\tname\t/bin/true\n");
      EXPECT_EQ(r.status, 1) << args;
      EXPECT_NE(r.err.find(c.says), std::string::npos) << args << ": " << r.err;
      EXPECT_NE(r.err.find("left alone"), std::string::npos) << r.err;
      struct stat after {};
      ASSERT_EQ(::lstat(path.c_str(), &after), 0) << args;
      EXPECT_EQ(after.st_mode, before.st_mode) << args;
      // The same inode shows that the entry was not replaced by a new one under the same name,
      // which a comparison of the mode alone could miss.
      EXPECT_EQ(after.st_ino, before.st_ino) << args;
    }
  }
  // An empty result would also fit an empty file, so the next check asks that the target cannot be
  // opened at all.
  EXPECT_EQ(read_file(dir_ + "/nowhere"), "") << "the dangling link's target is not made";
  EXPECT_FALSE(std::ifstream(dir_ + "/nowhere").good());
  // A link to a regular file is followed; the link stays a link.
  ASSERT_EQ(run("import " + dir_ + "/real", "A\t1\told\t/bin/true\n").status, 0);
  ASSERT_EQ(::symlink("real", (dir_ + "/link").c_str()), 0);
  ASSERT_EQ(run("import " + dir_ + "/link", "A\t1\tnew\t/bin/true\n").status, 0);
  struct stat st {};
  ASSERT_EQ(::lstat((dir_ + "/link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  // The first line is 18 bytes; the 19th is the A of the next item, which shows that nothing
  // follows the path on its line.
  EXPECT_EQ(run("export " + dir_ + "/real").out.substr(0, 19), "A\t1\tnew\t/bin/true\nA");
}

// A file that is there and is no item file (not 4800 bytes, or a slot
// without the end of its text, as in any text file) is neither read nor
// written, whatever the command; a new or empty file, and every file an
// item file can be, are taken.
TEST_F(Kvitems, AFileThatIsNoItemFileIsLeftAlone) {
  std::string text;
  while (text.size() < 2048) text += "root:x:0:0:root:/root:/bin/bash\n";
  text.resize(2048);
  std::string passwd = text + text + text;
  passwd.resize(kv::kItemFileSize);
  std::string open_path = item_file_of("");
  open_path.replace(kv::slot_offset(kv::path_index(3, 7)), kv::kPathSlotSize, std::string(kv::kPathSlotSize, 'p'));
  struct Case { const char* name; std::string bytes; const char* says; } cases[] = {
      {"2 kB of text", text, "(2048 bytes, not 4800)"},
      {"4800 bytes of text", passwd, "(name slot 1 holds no end of a text)"},
      {"an item file and more", item_file_of("") + "x", "(more than 4800 bytes)"},
      {"a path without its end", open_path, "(path slot 28 holds no end of a text)"},
  };
  // The name is the user's and may hold anything: the message shows it escaped.
  const std::string file = dir_ + "/not\x1b]0;items\x07";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(file, c.bytes);
    for (const std::string args : {"export", "import", "import --merge", "set"}) {
      const std::string tail = args == "set" ? " A 1 name /bin/true" : "";
      Result r = run(args + " '" + file + "'" + tail, "A\t1\tname\t/bin/true\n");
      EXPECT_EQ(r.status, 1) << args;
      EXPECT_EQ(r.out, "") << args;
      EXPECT_EQ(r.err, "kvitems: " + dir_ + "/not\\x1b]0;items\\x07 is not an item file " + c.says + "; left alone\n")
          << args;
      EXPECT_EQ(read_file(file), c.bytes) << args;
    }
  }
  // Taken: an empty file, and 4800 bytes whose every slot ends its text,
  // in its last byte at the longest.
  std::string longest(kv::kPathSlotsOffset, '\0');
  for (int i = 0; i < kv::kNameSlots; ++i) longest.replace(kv::slot_offset(i), 37, std::string(37, 'n'));
  longest += std::string(kv::kPathSlotSize - 1, 'p') + '\0';
  for (const std::string& bytes : {std::string(), std::string(kv::kItemFileSize, '\0'), item_file_of(longest)}) {
    write_file(file_, bytes);
    EXPECT_EQ(run("export " + file_).status, 0) << bytes.size();
    Result r = run("set " + file_ + " D 7 Seven /bin/true");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(run("export " + file_).out.find("D\t7\tSeven\t/bin/true\n"), std::string::npos);
  }
  EXPECT_EQ(run("export " + file_).out.substr(0, 4 + 37 + 1 + 127), "A\t1\t" + std::string(37, 'n') + "\t" +
                                                                          std::string(127, 'p'));
}

// Control characters and bytes from 0x80 up leave export as escapes (or,
// in UTF-8, as the letters the menus show), never as themselves, and come
// back to the same bytes.
TEST_F(Kvitems, ExportEscapesControlCharactersAndTheRoundTripIsExact) {
  // The literal is split after \x9b because a hex escape takes in every hex digit that follows,
  // here the 3 and the 1.
  static constexpr char kName[] = "Clear\x1b[2J\x9b" "31m\x7f\x01\t\n\xc2\x9b";
  // Holds the four characters \x1b as plain text, which must not come back as an escape character,
  // and backslashes of a DOS path, which need no escape.
  static constexpr char kPath[] = "caf\x82 \\x1b C:\\APPS\\EDIT.EXE \xff\xb4\x80";
  std::string plain(kName, sizeof kName - 1);
  // Fills up with zeros to the first path slot, so that the two strings become the name and the
  // path of A1.
  plain.resize(kv::kPathSlotsOffset, '\0');
  plain.append(kPath, sizeof kPath - 1);
  write_file(file_, item_file_of(plain));
  const std::string bytes = read_file(file_);
  for (const char* env : {"", "KORVANE_ITEMS_UTF8=1"}) {
    SCOPED_TRACE(env);
    Result r = run("export " + file_, "", env);
    ASSERT_EQ(r.status, 0) << r.err;
    // The name contains a newline byte of its own; written raw, it would make a 29th line.
    ASSERT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 28);
    for (std::size_t i = 0; i < r.out.size(); ++i) {
      // Plain char may be signed: bytes from 0x80 up would then be negative and fail the
      // comparison with 0x20.
      const auto c = static_cast<unsigned char>(r.out[i]);
      EXPECT_TRUE(c >= 0x20 ? c != 0x7F : c == '\t' || c == '\n') << "byte " << int(c) << " at " << i;
      if (env[0] == '\0') {
        EXPECT_LT(c, 0x80) << i;
      }
    }
    const std::string first = r.out.substr(0, r.out.find('\n') + 1);
    if (env[0] == '\0') {
      // Only the backslash before an x is written as \x5c; those in C:\APPS\EDIT.EXE stay as they
      // are.
      EXPECT_EQ(first, "A\t1\tClear\\x1b[2J\\x9b31m\\x7f\\x01\\x09\\x0a\\xc2\\x9b\t"
                       "caf\\x82 \\x5cx1b C:\\APPS\\EDIT.EXE \\xff\\xb4\\x80\n");
    } else {
      // Bytes from 0x80 up become their code page 437 characters, such as 0x9b the cent sign and
      // 0xb4 a box line, while control characters remain escapes in this mode too.
      EXPECT_EQ(first, "A\t1\tClear\\x1b[2J\xc2\xa2" "31m\\x7f\\x01\\x09\\x0a\xe2\x94\xac\xc2\xa2\t"
                       "caf\xc3\xa9 \\x5cx1b C:\\APPS\\EDIT.EXE \xc2\xa0\xe2\x94\xa4\xc3\x87\n");
    }
    ASSERT_EQ(run("import " + file_, r.out, env).status, 0);
    EXPECT_EQ(read_file(file_), bytes);
    EXPECT_EQ(run("export " + file_, "", env).out, r.out);
  }
}

// KORVANE_ITEMS_UTF8: the letters code page 437 has go in as their bytes
// and come out as themselves; the rest is refused at its line and column.
TEST_F(Kvitems, Cp437LettersRoundTripInUtf8) {
  const std::string text = "A\t1\tCaf\xc3\xa9 \xc3\x9c" "bersicht Stra\xc3\x9f" "e\t/bin/true\n"
                           "B\t2\t\xc3\x85 \xc2\xa3 \xc3\xb1 \xc2\xbd\t/usr/bin/less Ma\xc3\xb1" "ana\n";
  Result r = run("import " + file_, text, "KORVANE_ITEMS_UTF8=1");
  ASSERT_EQ(r.status, 0) << r.err;
  std::string plain = read_file(file_);
  kv::unscramble(plain.data(), plain.size());
  EXPECT_EQ(plain.substr(0, 22), std::string("Caf\x82 \x9a" "bersicht Stra\xe1" "e\0", 22));
  // B2 is slot 8, after the seven of listing A and B1. Each letter takes one byte here, though it
  // took two in the input.
  EXPECT_EQ(plain.substr(38 * 8, 8), std::string("\x8f \x9c \xa4 \xab\0", 8));
  const std::string out = run("export " + file_, "", "KORVANE_ITEMS_UTF8=1").out;
  EXPECT_EQ(out.substr(0, out.find("A\t2")), text.substr(0, text.find('\n') + 1));
  EXPECT_NE(out.find(text.substr(text.find("B\t2"))), std::string::npos) << out;

  const std::string old = read_file(file_);
  // Columns count from 1 and tabs count as one: in the first case A, tab, 1, tab and "Price " fill
  // columns 1 to 10, so the euro sign is at 11. An escape is reported at its backslash, and an
  // escaped zero is refused with the same message as 0xB5.
  struct Case { std::string line; const char* why; int column; } cases[] = {
      {"A\t1\tPrice \xe2\x82\xac" "5\t/bin/true", "not in code page 437", 11},
      {"A\t1\tname\t/bin/x \xe2\x95\xa1", "0xB5", 17},  // the byte stored as zero
      {"A\t1\tname\t/bin/x\\xb5", "0xB5", 16},
      {"A\t1\tna\\x00me\t/bin/x", "0xB5", 7},
      {"A\t1\tbad \xc3\t/bin/true", "not UTF-8", 9},
      {"A\t1\tover\xc0\xaflong\t/bin/true", "not UTF-8", 9},
      {"A\t1\t\x1b[2J\t/bin/true", "\\xHH", 5},
  };
  for (const Case& c : cases) {
    Result bad = run("import " + file_, "# x\n" + c.line + "\n", "KORVANE_ITEMS_UTF8=1");
    EXPECT_EQ(bad.status, 1) << c.line;
    // The ": " ends the number, so that an expected column 1 could not be met by 11 or 17.
    EXPECT_NE(bad.err.find("line 2, column " + std::to_string(c.column) + ": "), std::string::npos) << bad.err;
    EXPECT_NE(bad.err.find(c.why), std::string::npos) << bad.err;
    EXPECT_EQ(read_file(file_), old);
  }
  // Without the setting a letter is refused as before, with a word on how.
  Result off = run("import " + file_, text);
  EXPECT_EQ(off.status, 1);
  EXPECT_NE(off.err.find("line 1, column 8: characters must be 0x20 to 0x7E"), std::string::npos) << off.err;
  EXPECT_NE(off.err.find("KORVANE_ITEMS_UTF8=1"), std::string::npos) << off.err;
  EXPECT_EQ(read_file(file_), old);
}

// A UTF-8 locale makes the text UTF-8; the setting only overrides it.
TEST_F(Kvitems, TheLocaleSaysWhetherTheTextIsUtf8) {
  const std::string cafe = "A\t1\tCaf\xc3\xa9\t/bin/true\n";
  struct Case {
    const char* env;
    bool utf8;
  } const cases[] = {
      {"LC_ALL=C.UTF-8", true},
      {"LC_ALL= LC_CTYPE=C.UTF-8", true},
      {"LC_ALL=C.UTF-8 KORVANE_ITEMS_UTF8=0", false},
      {"LC_ALL=C.UTF-8 KORVANE_ITEMS_UTF8=", false},
      {"LC_ALL=C KORVANE_ITEMS_UTF8=1", true},
      {"LC_ALL=C", false},
  };
  const std::string escaped = "A\t1\tCaf\\x82\t/bin/true\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env);
    std::remove(file_.c_str());
    const Result in = run("import " + file_, cafe, c.env);
    EXPECT_EQ(in.status, c.utf8 ? 0 : 1) << in.err;
    ASSERT_EQ(run("import " + file_, escaped).status, 0);
    const std::string out = run("export " + file_, "", c.env).out;
    EXPECT_EQ(out.substr(0, out.find('\n') + 1), c.utf8 ? cafe : escaped);
  }
}

// A line longer than any valid one is refused without reading on.
TEST_F(Kvitems, AnOverlongLineStopsTheImport) {
  ASSERT_EQ(run("import " + file_, "A\t1\told\t/bin/true\n").status, 0);
  const std::string old = read_file(file_);
  const std::string longest = "A\t1\t" + std::string(37, 'n') + "\t" + std::string(127, 'p');
  // The longest valid line has every character as a four-byte escape: 4 + 37 * 4 + 1 + 127 * 4 =
  // 661 bytes.
  std::string escaped = "A\t1\t";
  for (int i = 0; i < 37; ++i) escaped += "\\x41";
  escaped += "\t";
  for (int i = 0; i < 127; ++i) escaped += "\\x42";
  ASSERT_EQ(escaped.size(), 661u);
  EXPECT_EQ(run("import " + file_, escaped + "\n").status, 0);
  EXPECT_EQ(run("import " + file_, longest + "\n").status, 0);
  // A comment of 662 bytes, one over the limit: the length is checked for comments as well, and
  // the good line before it is not kept.
  Result r = run("import " + file_, "A\t2\tx\ty\n# " + std::string(660, 'c') + "\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("line 2: line longer than 661 bytes"), std::string::npos) << r.err;
  // Endless input without a newline ends at once, the file untouched.
  ASSERT_EQ(run("import " + file_, "A\t1\told\t/bin/true\n").status, 0);
  // Built by hand because `run` would have to put the endless input into a file first.
  const std::string cmd = std::string(KVITEMS_PATH) + " import '" + file_ + "' </dev/zero 2>'" + dir_ + "/err'";
  const int st = std::system(cmd.c_str());
  EXPECT_EQ(WEXITSTATUS(st), 1);
  EXPECT_NE(read_file(dir_ + "/err").find("line 1: line longer"), std::string::npos);
  EXPECT_EQ(read_file(file_), old);
}

// Under a file-size limit the write fails with its reason; the file and
// the directory are as they were.
TEST_F(Kvitems, AFileSizeLimitIsReportedAndLeavesTheFile) {
  ASSERT_EQ(run("import " + file_, "A\t1\told\t/bin/true\n").status, 0);
  const std::string old = read_file(file_);
  write_file(dir_ + "/in", "A\t1\tnew\t/bin/true\n");
  for (const char* args : {"import", "import --merge"}) {
    // One block, 512 or 1024 bytes depending on the shell, is less than the 4800 of an item file.
    // With `exec` the program takes the shell's place, so a death by signal shows in the wait
    // status.
    const std::string cmd = "ulimit -f 1; exec " + std::string(KVITEMS_PATH) + " " + args + " '" + file_ + "' <'" +
                            dir_ + "/in' 2>'" + dir_ + "/err'";
    const int st = std::system(cmd.c_str());
    // Writing past the limit raises SIGXFSZ, which ends a process by default; the program must get
    // as far as the write error and exit by itself.
    ASSERT_TRUE(WIFEXITED(st)) << "ended by signal " << WTERMSIG(st);
    EXPECT_EQ(WEXITSTATUS(st), 1) << args;
    EXPECT_NE(read_file(dir_ + "/err").find("File too large; left as it was"), std::string::npos)
        << read_file(dir_ + "/err");
    EXPECT_EQ(read_file(file_), old);
  }
  EXPECT_EQ(std::system(("test $(ls -A '" + dir_ + "' | wc -l) -eq 4").c_str()), 0)
      << "no temporary file left beside the item file";
}

// kvitems set and import --merge change what they name and keep the rest;
// a plain import says how many items it left empty.
TEST_F(Kvitems, SetAndMergeChangeOnlyTheItemsNamed) {
  Result r = run("import " + file_, "A\t1\tShell\t/bin/bash\nB\t2\tTop\t/usr/bin/top\n");
  ASSERT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("26 of 28 items left empty"), std::string::npos) << r.err;
  // The steps build on one another, as the file is not reset: the second expects the D7 that the
  // first one set, and the third the A1 of the second.
  struct Step { std::string args, input, a1, b2, d7; } steps[] = {
      {"set " + file_ + " D 7 'Disk use' 'df -h'", "", "A\t1\tShell\t/bin/bash\n", "B\t2\tTop\t/usr/bin/top\n",
       "D\t7\tDisk use\tdf -h\n"},
      {"set " + file_ + " A 1 Bash /bin/bash", "", "A\t1\tBash\t/bin/bash\n", "B\t2\tTop\t/usr/bin/top\n",
       "D\t7\tDisk use\tdf -h\n"},
      {"import --merge " + file_, "# one\nB\t2\thtop\t/usr/bin/htop\n", "A\t1\tBash\t/bin/bash\n",
       "B\t2\thtop\t/usr/bin/htop\n", "D\t7\tDisk use\tdf -h\n"},
  };
  for (const Step& s : steps) {
    Result step = run(s.args, s.input);
    ASSERT_EQ(step.status, 0) << s.args << ": " << step.err;
    // Unlike a plain import, these say nothing about empty items, even though most are still empty
    // here.
    EXPECT_EQ(step.err, "") << s.args;
    const std::string out = run("export " + file_).out;
    EXPECT_EQ(out.substr(0, s.a1.size()), s.a1) << s.args;
    EXPECT_NE(out.find(s.b2), std::string::npos) << out;
    EXPECT_NE(out.find(s.d7), std::string::npos) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 28);
  }
  // Refused: the file as it was.
  const std::string old = read_file(file_);
  // A letter and a number out of range, a name one character too long, and a tab inside a name,
  // which the single quotes carry through the shell.
  for (const std::string& args : {"set " + file_ + " E 1 x y", "set " + file_ + " A 8 x y",
                                  "set " + file_ + " A 1 " + std::string(38, 'n') + " y",
                                  "set " + file_ + " A 1 'a\tb' y"}) {
    Result bad = run(args);
    EXPECT_EQ(bad.status, 1) << args;
    EXPECT_NE(bad.err.find("left as it was"), std::string::npos) << bad.err;
    EXPECT_EQ(read_file(file_), old) << args;
  }
  EXPECT_EQ(run("set " + file_ + " A 1 x").status, 2);
  // A new file: one item, the other 27 empty.
  ASSERT_EQ(run("set " + dir_ + "/new A 3 Three /bin/true").status, 0);
  // The lines of A1 and A2 take 6 bytes each, so the empty line of A3 is bytes 12 to 17 and is
  // exchanged for the full one.
  EXPECT_EQ(run("export " + dir_ + "/new").out, all_lines("A\t1\t\t\n", "D\t7\t\t\n").replace(12, 6, "A\t3\tThree\t/bin/true\n"));
}

}  // namespace
