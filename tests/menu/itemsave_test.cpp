// The editor's save of a shared item file: only this session's changes go
// onto the file as it is on disk, through links to where they end, under a
// lock; and what a save killed half way leaves is recognised and removed.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "menu/items.h"
#include "platform/files/sharedfile.h"
#include "tests/harness/harness.h"

namespace {

namespace fs = std::filesystem;
using kvtest::read_file;
using kvtest::write_file;

// A plain block with a text in every slot and bytes behind the zeros.
std::string block_of(const std::string& tag) {
  std::string plain(kv::kItemFileSize, '\0');
  for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<char>('a' + i % 26);
  for (int i = 0; i < kv::kItemTableSize; ++i) {
    const std::string text = tag + " " + std::to_string(i);
    std::memcpy(&plain[kv::slot_offset(i)], text.c_str(), text.size() + 1);
  }
  return plain;
}

std::string scrambled(std::string plain) {
  kv::scramble(plain.data(), plain.size());
  return plain;
}

std::string text_at(const std::string& plain, int index) {
  return std::string(plain.c_str() + kv::slot_offset(index));
}

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A pid that belonged to a process that has ended.
long dead_pid() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

class SharedItems : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::mkdir(home_.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(shared_.c_str(), 0755), 0);
  }
  // The session's block as loaded from `plain`, with its table.
  void load(const std::string& plain) {
    std::memcpy(buf.data(), plain.data(), plain.size());
    for (int i = 0; i < kv::kItemTableSize; ++i) ar[i] = buf.data() + kv::slot_offset(i);
  }
  void edit(int index, const char* text) {
    std::strcpy(ar[index], text);
    marks.set(static_cast<std::size_t>(index));
  }
  kv::ItemSaveReport save(const std::string& file) {
    return kv::item_file_merge(file.c_str(), buf.data(), marks);
  }
  std::string plain_on_disk(const std::string& file) {
    std::string s = read_file(file);
    kv::unscramble(s.data(), s.size());
    return s;
  }

  kvtest::TempDir dir_;
  const std::string home_ = dir_.path() + "/home";
  const std::string shared_ = dir_.path() + "/shared";
  std::array<char, kv::kItemFileSize> buf;
  std::array<char*, kv::kItemTableSize> ar;
  kv::ItemMarks marks;
};

TEST_F(SharedItems, SaveWritesOnlyTheMarkedSlotsOverTheFileOnDisk) {
  const std::string file = home_ + "/ACCSD15.DAT";
  const std::string start = block_of("Old");
  write_file(file, scrambled(start));
  load(start);
  edit(0, "Mine");
  edit(30, "MINE.EXE");
  // Another session saved meanwhile: item 2's name, path 5 and the tail.
  std::string theirs = start;
  std::strcpy(&theirs[kv::slot_offset(1)], "Theirs");
  std::strcpy(&theirs[kv::slot_offset(33)], "THEIRS.EXE");
  theirs[4799] = 'T';
  write_file(file, scrambled(theirs));

  const auto r = save(file);
  ASSERT_EQ(r.result, kv::ItemSave::Ok);
  EXPECT_EQ(r.error, 0);
  std::string want = theirs;
  // The whole slot goes, with the bytes behind its zero byte.
  std::memcpy(&want[kv::slot_offset(0)], buf.data() + kv::slot_offset(0), 38);
  std::memcpy(&want[kv::slot_offset(30)], buf.data() + kv::slot_offset(30), 128);
  EXPECT_TRUE(plain_on_disk(file) == want);
  EXPECT_EQ(text_at(want, 0), "Mine");
  EXPECT_EQ(text_at(want, 1), "Theirs");
  // The block is what the file holds now; nothing is left to save.
  EXPECT_TRUE(std::string(buf.data(), buf.size()) == want);
  EXPECT_STREQ(ar[33], "THEIRS.EXE");
  EXPECT_TRUE(marks.none());
  EXPECT_EQ(names_in(home_), std::vector<std::string>{"ACCSD15.DAT"});
}

// A file that holds no save of ours, or none at all: the whole block goes.
TEST_F(SharedItems, FileThatCannotBeMergedGetsTheWholeBlock) {
  struct Case {
    const char* what;
    bool exists;
    std::string on_disk;
  };
  const std::string start = block_of("Old");
  const std::vector<Case> cases = {
      {"no file", false, ""},
      {"short file", true, scrambled(block_of("Short").substr(0, 1064))},
      {"empty file", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = home_ + "/ACCSD15.DAT";
    ::unlink(file.c_str());
    if (c.exists) write_file(file, c.on_disk);
    load(start);
    edit(3, "Mine");
    ASSERT_EQ(save(file).result, kv::ItemSave::Ok);
    EXPECT_TRUE(plain_on_disk(file) == std::string(buf.data(), buf.size()));
    EXPECT_EQ(text_at(plain_on_disk(file), 4), "Old 4");
    EXPECT_EQ(text_at(plain_on_disk(file), 3), "Mine");
  }
}

// Homes share one item file through links; the save replaces the file
// where the links end and leaves every link in place.
TEST_F(SharedItems, SaveThroughLinksReplacesTheirEndAndKeepsTheLinks) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;  // name, points to
    std::string end;
  };
  const std::vector<Case> cases = {
      {"relative link", {{home_ + "/ACCSD15.DAT", "../shared/menus.dat"}}, shared_ + "/menus.dat"},
      {"absolute link", {{home_ + "/ACCSD15.DAT", shared_ + "/menus.dat"}}, shared_ + "/menus.dat"},
      {"chain of two",
       {{home_ + "/ACCSD15.DAT", "../shared/step"}, {shared_ + "/step", "menus.dat"}},
       shared_ + "/menus.dat"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& [name, to] : c.links) {
      ::unlink(name.c_str());
      ASSERT_EQ(::symlink(to.c_str(), name.c_str()), 0);
    }
    write_file(c.end, scrambled(block_of("Old")));
    ASSERT_EQ(::chmod(c.end.c_str(), 0664), 0);
    const std::string file = home_ + "/ACCSD15.DAT";
    EXPECT_EQ(fs::path(kv::platform::link_end(file.c_str())).lexically_normal(), c.end);
    load(block_of("Old"));
    edit(7, "Shared");
    ASSERT_EQ(save(file).result, kv::ItemSave::Ok);
    for (const auto& [name, to] : c.links) {
      EXPECT_TRUE(fs::is_symlink(name)) << name;
      char got[PATH_MAX] = {};
      ASSERT_GT(::readlink(name.c_str(), got, sizeof got - 1), 0);
      EXPECT_EQ(std::string(got), to);
    }
    EXPECT_EQ(text_at(plain_on_disk(c.end), 7), "Shared");
    struct stat st;
    ASSERT_EQ(::lstat(c.end.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0664u);
    // No save file left in either directory.
    for (const auto& dir : {home_, shared_})
      for (const auto& name : names_in(dir)) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    for (const auto& [name, to] : c.links) ::unlink(name.c_str());
    ::unlink(c.end.c_str());
  }
  // A link that ends nowhere: the save creates the file it points at.
  const std::string file = home_ + "/ACCSD15.DAT";
  ASSERT_EQ(::symlink("../shared/new.dat", file.c_str()), 0);
  load(block_of("Old"));
  edit(0, "First");
  ASSERT_EQ(save(file).result, kv::ItemSave::Ok);
  EXPECT_TRUE(fs::is_symlink(file));
  EXPECT_EQ(text_at(plain_on_disk(shared_ + "/new.dat"), 0), "First");
  EXPECT_EQ(text_at(plain_on_disk(shared_ + "/new.dat"), 1), "Old 1");
}

TEST_F(SharedItems, FailedSaveKeepsFileBlockAndMarksAndSaysWhy) {
  // A link into a directory that does not exist: nothing can be created.
  const std::string file = home_ + "/ACCSD15.DAT";
  ASSERT_EQ(::symlink("../gone/menus.dat", file.c_str()), 0);
  load(block_of("Old"));
  edit(2, "Kept");
  const std::string before(buf.data(), buf.size());
  const auto r = save(file);
  EXPECT_EQ(r.result, kv::ItemSave::CreateFailed);
  EXPECT_EQ(r.error, ENOENT);
  EXPECT_TRUE(std::string(buf.data(), buf.size()) == before);
  EXPECT_TRUE(marks.test(2));
  EXPECT_EQ(marks.count(), 1u);
  // A directory in the file's place: the rename fails, nothing is left.
  ::unlink(file.c_str());
  ASSERT_EQ(::mkdir(file.c_str(), 0755), 0);
  const auto d = save(file);
  EXPECT_EQ(d.result, kv::ItemSave::WriteFailed);
  EXPECT_NE(d.error, 0);
  EXPECT_TRUE(marks.test(2));
  EXPECT_EQ(names_in(home_), std::vector<std::string>{"ACCSD15.DAT"});
}

// Another session holds the lock and renames its file over the name; the
// waiting save must merge onto that new file, not the one it opened first.
TEST_F(SharedItems, SaveWaitingForTheLockMergesOntoTheFileThatReplacedIt) {
  const std::string file = shared_ + "/ACCSD15.DAT";
  const std::string start = block_of("Old");
  write_file(file, scrambled(start));
  load(start);
  edit(5, "Waited");
  // Forked before the lock is taken, so the child holds no copy of it.
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    char c;
    if (::read(go[0], &c, 1) != 1) ::_exit(2);
    ::_exit(save(file).result == kv::ItemSave::Ok ? 0 : 1);
  }
  auto held = std::make_unique<kv::platform::LockedFile>(file, 0);
  ASSERT_EQ(held->state(), kv::platform::LockedFile::State::Locked);
  ASSERT_EQ(::write(go[1], "g", 1), 1);
  ::close(go[0]);
  ::close(go[1]);
  // Until the child has the old file open, it cannot be waiting on it.
  const std::string fds = "/proc/" + std::to_string(child) + "/fd";
  bool open_in_child = false;
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       !open_in_child && std::chrono::steady_clock::now() < until;) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(fds, ec)) {
      std::error_code ec2;
      if (fs::read_symlink(e.path(), ec2) == file) open_in_child = true;
    }
    if (!open_in_child) std::this_thread::yield();
  }
  ASSERT_TRUE(open_in_child);
  std::string theirs = start;
  std::strcpy(&theirs[kv::slot_offset(6)], "Renamed Over");
  write_file(shared_ + "/theirs", scrambled(theirs));
  ASSERT_EQ(::rename((shared_ + "/theirs").c_str(), file.c_str()), 0);
  held.reset();
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(text_at(plain_on_disk(file), 5), "Waited");
  EXPECT_EQ(text_at(plain_on_disk(file), 6), "Renamed Over");
}

// Only save files of processes that have ended are removed.
TEST_F(SharedItems, LeftoversOfDeadSavesAreRemovedAndNothingElse) {
  const std::string file = home_ + "/ACCSD15.DAT";
  write_file(file, scrambled(block_of("Old")));
  const std::string dead = std::to_string(dead_pid());
  const std::string other_dead = std::to_string(dead_pid());
  const std::string locked_dead = std::to_string(dead_pid());
  const std::string self = std::to_string(::getpid());
  struct Case {
    std::string name;
    char kind;  // f file, d directory, l link
    bool removed;
  };
  const std::vector<Case> cases = {
      {"ACCSD15.DAT." + dead + ".tmp", 'f', true},
      {"ACCSD15.DAT." + self + ".tmp", 'f', true},  // our pid: nobody saving
      {"ACCSD15.DAT.1.tmp", 'f', false},            // a live process
      {"ACCSD15.DAT." + locked_dead + ".tmp", 'f', false},  // its writer holds it
      {"ACCSD15.DAT." + other_dead + ".tmp", 'l', false},
      {"ACCSD15.DAT." + other_dead + "0.tmp", 'd', false},
      {"ACCSD15.DAT.0" + dead + ".tmp", 'f', false},
      {"ACCSD15.DAT." + dead + ".tmp.bak", 'f', false},
      {"ACCSD15.DAT." + dead + "x.tmp", 'f', false},
      {"ACCSD15.DAT..tmp", 'f', false},
      {"ACCSD15.DAT.a1B2c3", 'f', false},
      {"OTHER.DAT." + dead + ".tmp", 'f', false},
  };
  for (const auto& c : cases) {
    const std::string path = home_ + "/" + c.name;
    if (c.kind == 'f') write_file(path, "part");
    if (c.kind == 'd') {
      ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
    }
    if (c.kind == 'l') {
      ASSERT_EQ(::symlink("ACCSD15.DAT", path.c_str()), 0);
    }
  }
  const int holder = ::open((home_ + "/ACCSD15.DAT." + locked_dead + ".tmp").c_str(), O_RDONLY);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  int removed = 0;
  for (const auto& c : cases) removed += c.removed;
  EXPECT_EQ(kv::platform::remove_dead_save_files(file), removed);
  ::close(holder);
  for (const auto& c : cases) {
    std::error_code ec;
    EXPECT_EQ(fs::exists(fs::symlink_status(home_ + "/" + c.name, ec)), !c.removed) << c.name;
  }
  EXPECT_EQ(read_file(file), scrambled(block_of("Old")));
}

}  // namespace
