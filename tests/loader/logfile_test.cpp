// The launch log's file service (appends, private files, never a wait,
// never anything but a regular file) and outside text in error lines.
#include "platform/files/logfile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/files/errtext.h"
#include "tests/harness/harness.h"

namespace fs = std::filesystem;
namespace dos = kv::platform;

namespace {

mode_t mode_of(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(LogFile, AppendsToAPrivateFileMakingItsDirectories) {
  kvtest::TempDir t;
  const std::string log = t.path() + "/state/korvane/launch.log";
  ASSERT_TRUE(dos::append_file(log.c_str(), "one\n"));
  ASSERT_TRUE(dos::append_file(log.c_str(), "two\n"));
  EXPECT_EQ(kvtest::read_file(log), "one\ntwo\n");
  EXPECT_EQ(mode_of(log), 0600u);
  EXPECT_EQ(mode_of(t.path() + "/state"), 0700u);
  EXPECT_EQ(mode_of(t.path() + "/state/korvane"), 0700u);
  std::uintmax_t size = 0;
  ASSERT_TRUE(dos::file_size(log.c_str(), size));
  EXPECT_EQ(size, 8u);

  // A file that is there keeps its mode and what it holds.
  const std::string mine = t.path() + "/mine.log";
  kvtest::write_file(mine, "kept\n");
  ::chmod(mine.c_str(), 0644);
  ASSERT_TRUE(dos::append_file(mine.c_str(), "added\n"));
  EXPECT_EQ(kvtest::read_file(mine), "kept\nadded\n");
  EXPECT_EQ(mode_of(mine), 0644u);

  ASSERT_TRUE(dos::rename_over(mine.c_str(), log.c_str()));
  EXPECT_EQ(kvtest::read_file(log), "kept\nadded\n");
  EXPECT_FALSE(fs::exists(mine));
}

// Mended: under a file-size limit a line that would cross it is not
// written (no part of it, no SIGXFSZ); one that fits still is.
TEST(LogFile, ALineOverTheFileSizeLimitIsSkippedWhole) {
  kvtest::TempDir t;
  const std::string log = t.path() + "/launch.log";
  kvtest::write_file(log, std::string(1000, 'x'));
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit low = old;
  low.rlim_cur = 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &low), 0);
  const bool over = dos::append_file(log.c_str(), std::string(25, 'o') + "\n");
  const bool fits = dos::append_file(log.c_str(), std::string(23, 'f') + "\n");
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old), 0);
  EXPECT_FALSE(over);
  EXPECT_TRUE(fits);
  EXPECT_EQ(kvtest::read_file(log), std::string(1000, 'x') + std::string(23, 'f') + "\n");
}

TEST(LogFile, WhatCannotBeWrittenFailsAtOnce) {
  kvtest::TempDir t;
  const std::string fifo = t.path() + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  kvtest::write_file(t.path() + "/file", "");
  for (const std::string& bad : {t.path(), fifo, t.path() + "/file/launch.log", std::string("")}) {
    EXPECT_FALSE(dos::append_file(bad.c_str(), "line\n")) << bad;  // a pipe nobody reads: no wait
  }
  std::uintmax_t size = 0;
  EXPECT_FALSE(dos::file_size((t.path() + "/none").c_str(), size));
  EXPECT_FALSE(dos::rename_over((t.path() + "/none").c_str(), (t.path() + "/x").c_str()));
}

// A log or trace is appended to a regular file only: never through a link
// at its name (where it might end in another user's file), never to a
// FIFO or a device, and each refusal can say what stood there.
TEST(LogFile, NeverThroughALinkNorIntoAnythingButAFile) {
  kvtest::TempDir t;
  const std::string other = t.path() + "/other", fifo = t.path() + "/fifo";
  kvtest::write_file(other, "another's\n");
  ASSERT_EQ(::symlink(other.c_str(), (t.path() + "/link").c_str()), 0);
  ASSERT_EQ(::symlink((t.path() + "/none").c_str(), (t.path() + "/dangling").c_str()), 0);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);  // a FIFO someone reads
  ASSERT_GE(reader, 0);
  struct Case { std::string name; const char* is; } cases[] = {
      {t.path() + "/link", "a symbolic link"}, {t.path() + "/dangling", "a symbolic link"},
      {fifo, "a FIFO"}, {t.path(), "a directory"}, {"/dev/null", "a device"}};
  for (const Case& c : cases) {
    EXPECT_FALSE(dos::append_file(c.name.c_str(), "line\n")) << c.name;
    EXPECT_EQ(dos::open_to_append(c.name.c_str(), 0600), -1) << c.name;
    EXPECT_EQ(dos::not_a_file_line("KORVANE_TRACE", c.name.c_str()),
              "KORVANE_TRACE: " + c.name + " is " + c.is + "; nothing is written to it");
  }
  char got[8];
  EXPECT_EQ(::read(reader, got, sizeof got), 0) << "nothing reached the FIFO";
  ::close(reader);
  EXPECT_EQ(kvtest::read_file(other), "another's\n");
  EXPECT_FALSE(fs::exists(t.path() + "/none"));
  std::uintmax_t size = 0;
  EXPECT_FALSE(dos::file_size((t.path() + "/link").c_str(), size)) << "a link is never moved aside";
  // A regular file, or none: nothing to say.
  EXPECT_EQ(dos::not_a_file_line("KORVANE_LOG", other.c_str()), "");
  EXPECT_EQ(dos::not_a_file_line("KORVANE_LOG", (t.path() + "/new").c_str()), "");
  const int fd = dos::open_to_append((t.path() + "/new").c_str(), 0600);
  EXPECT_GE(fd, 0);
  ::close(fd);
}

// Nothing from outside drives the terminal an error line is read on, or
// breaks the line; letters stay readable.
TEST(ErrText, ControlsAndBrokenUtf8AreEscaped) {
  struct Case { std::string in, out; } cases[] = {
      {"/home/ann/korvane", "/home/ann/korvane"},
      {"\x1b]0;PWNED\x07\x1b[2J", "\\x1b]0;PWNED\\x07\\x1b[2J"},
      {"a\tb\nc\rd", "a\\x09b\\x0ac\\x0dd"},
      {std::string("nul\0del\x7f", 8), "nul\\x00del\\x7f"},
      {"caf\xc3\xa9 \xe2\x94\x80 \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x94\x80 \xf0\x9f\x98\x80"},  // UTF-8 letters
      {"\x9b" "31m", "\\x9b31m"},                 // C1 CSI, raw
      {"\xc2\x9b" "31m \xc2\x85", "\\xc2\\x9b31m \\xc2\\x85"},  // C1 as UTF-8
      {"\xc3(\xe2\x94 \xff", "\\xc3(\\xe2\\x94 \\xff"},  // cut short, invalid
      {"\xc0\xaf \xed\xa0\x80", "\\xc0\\xaf \\xed\\xa0\\x80"},  // overlong, a surrogate
      {"C:\\APPS\\x \\x1b \\x1", "C:\\APPS\\x \\x5cx1b \\x1"},  // a backslash only where it reads as an escape
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(kv::platform::err_text(c.in), c.out) << c.in;
}

}  // namespace
