// The installed tool: make install's layout and make uninstall, the
// korvane command on a fresh and on a lived-in home, its usage, the
// manual pages, mkhome --link and the Debian package.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/harness.h"

namespace {

namespace fs = std::filesystem;
using kvtest::read_file;
using kvtest::write_file;

const std::string kBuild = KV_BUILD_DIR;
const std::string kSource = KV_SOURCE_DIR_FOR_TESTS;
const std::string kPrograms[] = {"KORVAN1.EXE", "KCSUB1.EXE", "KCSUB2.EXE", "KCSUB3.EXE", "KVLHWS.COM"};

struct Result {
  int status;
  std::string out, err;
};

std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs a /bin/sh command line; its status and what it wrote.
Result sh(const std::string& cmd) {
  kvtest::TempDir io;
  const std::string out = io.path() + "/out", err = io.path() + "/err";
  const int st = std::system(("(" + cmd + ") >" + quoted(out) + " 2>" + quoted(err) + " </dev/null").c_str());
  return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, read_file(out), read_file(err)};
}

std::string arch() {
  std::string a = sh("dpkg --print-architecture").out;
  while (!a.empty() && a.back() == '\n') a.pop_back();
  return a;
}

bool have(const std::string& program) { return sh("command -v " + program).status == 0; }

// Files (not folders) under root, as paths relative to it.
std::set<std::string> files_under(const std::string& root) {
  std::set<std::string> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); ++it)
    if (!it->is_directory()) out.insert(fs::relative(it->path(), root).string());
  return out;
}

std::string exported(const std::string& item_file) {
  return sh(quoted(kBuild + "/bin/kvitems") + " export " + quoted(item_file)).out;
}

// What make install puts under PREFIX.
const std::set<std::string> kLayout = {
    "bin/korvane",
    "bin/kvitems",
    "libexec/korvane/KCSUB1.EXE",
    "libexec/korvane/KCSUB2.EXE",
    "libexec/korvane/KCSUB3.EXE",
    "libexec/korvane/KORVAN1.EXE",
    "libexec/korvane/KVLHWS.COM",
    "libexec/korvane/KVLODER",
    "share/doc/korvane/LICENSE",
    "share/korvane/Korvane.doc",
    "share/korvane/default-items.txt",
    "share/man/man1/korvane.1.gz",
    "share/man/man1/kvitems.1.gz",
};

// The compiled programs among the installed files.
bool is_program(const std::string& f) { return f.rfind("libexec/", 0) == 0 || f == "bin/kvitems"; }

// An installed tree in a temporary DESTDIR, as make install makes it.
struct Installed {
  Installed() {
    const Result r = sh("DESTDIR=" + quoted(dest.path()) + " " + KV_CMAKE + " --install " + quoted(kBuild) +
                        " --prefix /usr/local --strip");
    ok = r.status == 0;
    error = r.out + r.err;
  }
  std::string prefix() const { return dest.path() + "/usr/local"; }
  std::string korvane() const { return prefix() + "/bin/korvane"; }
  std::string lib() const { return prefix() + "/libexec/korvane"; }
  kvtest::TempDir dest;
  bool ok = false;
  std::string error;
};

TEST(Install, PutsTheStrippedProgramsInPlaceAndUninstallTakesBackExactlyThat) {
  Installed tree;
  ASSERT_TRUE(tree.ok) << tree.error;
  std::set<std::string> layout = kLayout;
  if (!KV_INSTALL_LICENSE) layout.erase("share/doc/korvane/LICENSE");  // the Debian package's copyright has it
  EXPECT_EQ(files_under(tree.prefix()), layout);
  for (const std::string& f : layout) {
    if (!is_program(f)) continue;
    const std::string bytes = read_file(tree.prefix() + "/" + f);
    EXPECT_EQ(bytes.substr(0, 4), "\x7f" "ELF") << f;
    EXPECT_EQ(bytes.find(std::string(".symtab\0", 8)), std::string::npos) << f << " is not stripped";
  }
  EXPECT_EQ(fs::status(tree.korvane()).permissions() & fs::perms::others_exec, fs::perms::others_exec);

  // Someone else's file in the same folders stays.
  write_file(tree.prefix() + "/bin/other", "x");
  const Result r = sh("sh " + quoted(kSource + "/scripts/uninstall") + " " + quoted(kBuild) + " /usr/local " +
                      quoted(tree.dest.path()));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(files_under(tree.prefix()), std::set<std::string>{"bin/other"});
  for (const char* d : {"libexec/korvane", "share/korvane", "share/doc/korvane"})
    EXPECT_FALSE(fs::exists(tree.prefix() + "/" + d)) << d;
}

// The environment a test's korvane starts with: nothing of the caller's.
kvtest::Options korvane_options(const std::string& korvane, const std::string& home_root,
                                std::vector<std::string> args = {}) {
  kvtest::Options o;
  o.argv = {korvane};
  o.argv.insert(o.argv.end(), args.begin(), args.end());
  o.env = {{"HOME", home_root}, {"KORVANE_SYSCONF", home_root + "/no-etc"}};
  o.unset_env = {"KORVANE_HOME",   "XDG_DATA_HOME",    "XDG_STATE_HOME",      "KORVANE_PAUSE",
                 "KORVANE_LOG",    "SHELL",            "KORVANE_DIGITS",      "KORVANE_KEEP_BAR",
                 "KORVANE_FIND",   "KORVANE_LOCKED",   "KORVANE_CP437_INPUT", "KORVANE_ITEMS_UTF8",
                 "KORVANE_QUIT_KEY", "KORVANE_POINTER"};
  return o;
}

// Waits for the main menu with `item` on it and leaves by the last EXIT line.
void see_menu_and_quit(kvtest::Pty& p, const std::string& item) {
  ASSERT_TRUE(p.wait_text("Main Accessor Selections")) << p.dump();
  ASSERT_TRUE(p.wait_text(item)) << p.dump();
  p.send(kvtest::keys::Up);  // from line 1 round to the last EXIT line
  p.send(kvtest::keys::Enter);
  ASSERT_EQ(p.wait_exit(), 0) << p.dump();
}


// A KVLHWS.COM of the user's own that notes the environment it runs in.
void put_env_recorder(const std::string& home) {
  fs::create_directories(home);
  kvtest::write_script(home + "/KVLHWS.COM", "{ env; echo \"umask=$(umask)\"; } > \"$PWD/env.txt\"\n");
}

std::vector<std::string> lines_with(const std::string& text, const std::string& prefix) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  return out;
}

TEST(Korvane, MakesTheHomeOnFirstUseAndKeepsTheUsersFilesOnTheNext) {
  Installed tree;
  ASSERT_TRUE(tree.ok) << tree.error;
  kvtest::TempDir user;
  const std::string home = user.path() + "/.local/share/korvane";
  {
    kvtest::Pty p(korvane_options(tree.korvane(), user.path()));
    see_menu_and_quit(p, "Bash Shell (type exit to return)");
  }
  for (const std::string& prog : kPrograms) {
    ASSERT_TRUE(fs::is_symlink(home + "/" + prog)) << prog;
    EXPECT_EQ(fs::read_symlink(home + "/" + prog).string(), tree.lib() + "/" + prog);
  }
  EXPECT_TRUE(fs::is_regular_file(home + "/ACCSLNCH.DAT"));
  EXPECT_EQ(fs::read_symlink(home + "/Korvane.doc").string(), tree.prefix() + "/share/korvane/Korvane.doc");
  kvtest::TempDir scratch;
  ASSERT_EQ(kvtest::import_items(scratch.path() + "/defaults",
                                 read_file(kSource + "/share/default-items.txt")), 0);
  EXPECT_EQ(exported(home + "/ACCSD15.DAT"), exported(scratch.path() + "/defaults"));
  EXPECT_TRUE(fs::is_directory(user.path() + "/.local/state/korvane"));
  // The menus and the log name the user's commands: theirs alone.
  const auto mode = [](const std::string& f) { return fs::status(f).permissions() & fs::perms::mask; };
  EXPECT_EQ(mode(home), fs::perms::owner_all);
  EXPECT_EQ(mode(user.path() + "/.local/state/korvane"), fs::perms::owner_all);
  for (const char* f : {"ACCSD15.DAT", "ACCSLNCH.DAT"})
    EXPECT_EQ(mode(home + "/" + f), fs::perms::owner_read | fs::perms::owner_write) << f;
  std::uintmax_t bytes = 0;
  for (const auto& e : fs::directory_iterator(home))
    if (!e.is_symlink()) bytes += e.file_size();
  EXPECT_LT(bytes, 8192u) << "a home holds links, not programs";

  // The user changes an item and puts a KVLHWS.COM of their own; an
  // upgrade has left a link pointing elsewhere.
  ASSERT_EQ(kvtest::import_items(home + "/ACCSD15.DAT", "A\t1\tChanged Item\t/bin/true\n"), 0);
  const std::string items = read_file(home + "/ACCSD15.DAT"), items_text = exported(home + "/ACCSD15.DAT");
  fs::remove(home + "/KVLHWS.COM");
  put_env_recorder(home);
  fs::remove(home + "/KCSUB1.EXE");
  fs::create_symlink("/old/lib/korvane/KCSUB1.EXE", home + "/KCSUB1.EXE");
  {
    kvtest::Pty p(korvane_options(tree.korvane(), user.path()));
    see_menu_and_quit(p, "Changed Item");
  }
  EXPECT_EQ(exported(home + "/ACCSD15.DAT"), items_text);
  EXPECT_TRUE(read_file(home + "/ACCSD15.DAT") == items) << "the item file was rewritten";
  EXPECT_FALSE(fs::is_symlink(home + "/KVLHWS.COM"));
  EXPECT_EQ(fs::read_symlink(home + "/KCSUB1.EXE").string(), tree.lib() + "/KCSUB1.EXE");
  const std::string env = read_file(home + "/env.txt");
  EXPECT_EQ(lines_with(env, "KORVANE_PAUSE="), std::vector<std::string>{"KORVANE_PAUSE=error"}) << env;
  EXPECT_EQ(lines_with(env, "KORVANE_ROWS="), std::vector<std::string>{"KORVANE_ROWS=24"}) << env;
  EXPECT_EQ(lines_with(env, "KORVANE_HELP_KEY="), std::vector<std::string>{"KORVANE_HELP_KEY=?"}) << env;
  EXPECT_EQ(lines_with(env, "KORVANE_QUIT_KEY="), std::vector<std::string>{"KORVANE_QUIT_KEY=F10"}) << env;
  EXPECT_EQ(lines_with(env, "KORVANE_POINTER="), std::vector<std::string>{"KORVANE_POINTER=used"}) << env;
  // The session's programs have the user's umask, not korvane's own.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  char want[16];
  std::snprintf(want, sizeof want, "umask=%04o", static_cast<unsigned>(mask));
  EXPECT_EQ(lines_with(env, "umask="), std::vector<std::string>{want}) << env;
  EXPECT_EQ(lines_with(env, "KORVANE_LOG="),
            std::vector<std::string>{"KORVANE_LOG=" + user.path() + "/.local/state/korvane/launch.log"});
}

TEST(Korvane, TheHomeAndTheSettingsComeFromTheCommandLineThenTheEnvironment) {
  Installed tree;
  ASSERT_TRUE(tree.ok) << tree.error;
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;  // "@" stands for the test's folder
    std::string home;                        // relative to it
    std::vector<std::string> expected_env;   // lines of the program's environment
  };
  const std::vector<Case> cases = {
      {"--home with a blank in a relative name, over KORVANE_HOME",
       {"--home", "my home"},
       {{"KORVANE_HOME", "@/kh"}},
       "my home",
       {"KORVANE_PAUSE=error", "KORVANE_LOG=@/.local/state/korvane/launch.log", "KORVANE_DIGITS=1",
        "KORVANE_KEEP_BAR=1", "KORVANE_FIND=path", "KORVANE_CP437_INPUT=1", "KORVANE_ITEMS_UTF8=1",
        "KORVANE_QUIT_KEY=F10", "KORVANE_POINTER=used"}},
      {"a setting set empty stays off",
       {},
       {{"KORVANE_DIGITS", ""}, {"KORVANE_KEEP_BAR", ""}, {"KORVANE_FIND", ""}, {"KORVANE_CP437_INPUT", ""},
        {"KORVANE_ITEMS_UTF8", ""}, {"KORVANE_LOCKED", ""}, {"KORVANE_QUIT_KEY", ""}, {"KORVANE_POINTER", ""}},
       ".local/share/korvane",
       {"KORVANE_DIGITS=", "KORVANE_KEEP_BAR=", "KORVANE_FIND=", "KORVANE_CP437_INPUT=", "KORVANE_ITEMS_UTF8=",
        "KORVANE_LOCKED=", "KORVANE_QUIT_KEY=", "KORVANE_POINTER="}},
      {"KORVANE_HOME over XDG_DATA_HOME; settings already set stay; a korvane SHELL is not passed on",
       {"OFF"},
       {{"KORVANE_HOME", "@/kh"}, {"XDG_DATA_HOME", "@/xd"}, {"KORVANE_PAUSE", "always"}, {"KORVANE_LOG", ""},
        {"SHELL", "/usr/bin/korvane"}},
       "kh",
       {"KORVANE_PAUSE=always", "KORVANE_LOG=", "SHELL=/bin/sh"}},
      {"the XDG folders; the administrator's menus",
       {},
       {{"XDG_DATA_HOME", "@/xd"}, {"XDG_STATE_HOME", "@/xs"}, {"KORVANE_SYSCONF", "@/etc"}},
       "xd/korvane",
       {"KORVANE_LOG=@/xs/korvane/launch.log"}},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.what);
    kvtest::TempDir t;
    const auto at = [&t](std::string s) {
      for (std::size_t i; (i = s.find('@')) != std::string::npos;) s.replace(i, 1, t.path());
      return s;
    };
    // Only the build tree's korvane lets KORVANE_SYSCONF move the
    // administrator's folder.
    const bool sysconf = c.env.count("KORVANE_SYSCONF") != 0;
    kvtest::Options o = korvane_options(sysconf ? kBuild + "/bin/korvane" : tree.korvane(), t.path(), c.args);
    o.cwd = t.path();
    for (const auto& [k, v] : c.env) {
      o.env[k] = at(v);
      o.unset_env.erase(std::remove(o.unset_env.begin(), o.unset_env.end(), k), o.unset_env.end());
    }
    fs::create_directories(t.path() + "/etc");
    write_file(t.path() + "/etc/items.txt", "A\t1\tSite Item\t/bin/true\n");
    const std::string home = t.path() + "/" + c.home;
    put_env_recorder(home);
    {
      kvtest::Pty p(o);
      see_menu_and_quit(p, sysconf ? "Site Item" : "Bash Shell");
    }
    EXPECT_TRUE(fs::is_symlink(home + "/KORVAN1.EXE"));
    const std::string env = read_file(home + "/env.txt");
    for (const std::string& line : c.expected_env) {
      const std::string want = at(line);
      EXPECT_EQ(lines_with(env, want.substr(0, want.find('=') + 1)), std::vector<std::string>{want}) << env;
    }
    if (!c.env.count("XDG_STATE_HOME") && !c.env.count("KORVANE_LOG")) {
      EXPECT_TRUE(fs::is_directory(t.path() + "/.local/state/korvane"));
    }
  }
}

// The name of this process's user and of its group, as id(1) gives them.
std::string my_name(const char* opt) {
  std::string n = sh(std::string("id ") + opt).out;
  while (!n.empty() && n.back() == '\n') n.pop_back();
  return n;
}

// The administrator's files (the build tree's korvane, KORVANE_SYSCONF for
// /etc/korvane): items.txt for new homes (its letters beyond ASCII taken,
// a faulty one replaced by the defaults with a word), and the lock, which
// names accounts.  A locked session runs the installed programs and the
// administrator's menus: the KVLHWS.COM, main menu and menus the user put
// in the home are neither run nor read.
TEST(Korvane, TheAdministratorsItemsAndLock) {
  const std::string korvane = kBuild + "/bin/korvane";
  const std::string me = my_name("-un"), group = my_name("-gn");
  struct Case {
    const char* what;
    std::string items_txt;  // empty: none
    const char* locked;     // the lock file's text; null: none
    bool admin_items;
    std::map<std::string, std::string> env;
    const char* shown;      // on the main menu (code page 437 bytes); null: no menu
    const char* said;       // on the error stream, before the menus
    bool kiosk;             // a locked session
  };
  const Case cases[] = {
      {"letters of code page 437", "A\t1\tCaf\xc3\xa9 \xc3\x9c" "bersicht\t/bin/true\n", nullptr, false, {},
       "Caf\x82 \x9a" "bersicht", "", false},
      {"a faulty items.txt", "A\t1\tPrice \xe2\x82\xac\t/bin/true\n", nullptr, false, {}, "Bash Shell",
       "cannot make the menus from", false},
      {"an empty lock locks every account", "", "", true, {{"KORVANE_LOCKED", "0"}}, "Kiosk Item", "", true},
      {"a lock of comments only names nobody: every account", "", "# nobody yet\n\n", true, {}, "Kiosk Item", "",
       true},
      {"the lock names the account", "", nullptr, true, {}, "Kiosk Item", "", true},
      {"the lock names a group of the account", "", nullptr, true, {}, "Kiosk Item", "", true},
      {"the lock names others: not locked", "", "not-" "me\n@not-my-group # a comment\n", true, {}, "Bash Shell",
       "", false},
      {"locked by the environment alone", "", nullptr, true, {{"KORVANE_LOCKED", "1"}}, "Kiosk Item", "", true},
      {"not locked: the administrator's item file is not used", "", nullptr, true, {}, "Bash Shell", "", false},
      {"locked without the administrator's menus: refused", "", "", false, {}, nullptr,
       "korvane: this account is locked, and there are no menus in", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kvtest::TempDir t;
    const std::string etc = t.path() + "/etc", home = t.path() + "/.local/share/korvane";
    fs::create_directories(etc);
    if (!c.items_txt.empty()) write_file(etc + "/items.txt", c.items_txt);
    std::string lock = c.locked ? c.locked : "";
    if (std::string(c.what) == "the lock names the account") lock = "# the kiosk\nsomeone\n  " + me + "  \n";
    if (std::string(c.what) == "the lock names a group of the account") lock = "@" + group + "\n";
    if (c.locked || !lock.empty()) write_file(etc + "/locked", lock);
    if (c.admin_items) {
      ASSERT_EQ(kvtest::import_items(etc + "/ACCSD15.DAT", "A\t1\tKiosk Item\t/bin/true\n"), 0);
    }
    put_env_recorder(home);
    const std::string planted = t.path() + "/planted";
    if (c.kiosk) {
      // What a user with sftp could put there.
      kvtest::write_script(home + "/KORVAN1.EXE", "echo \"$0\" >> '" + planted + "'\n");
      ASSERT_EQ(kvtest::import_items(home + "/ACCSD15.DAT", "A\t1\tOwn Item\t/bin/true\n"), 0);
    }
    kvtest::Options o = korvane_options(korvane, t.path());
    o.env["KORVANE_SYSCONF"] = etc;
    for (const auto& [k, v] : c.env) {
      o.env[k] = v;
      o.unset_env.erase(std::remove(o.unset_env.begin(), o.unset_env.end(), k), o.unset_env.end());
    }
    {
      kvtest::Pty p(o);
      if (c.shown) {
        see_menu_and_quit(p, c.shown);
      } else {
        EXPECT_EQ(p.wait_exit(), 1) << p.dump();
      }
      if (*c.said) {
        EXPECT_NE(p.output().find(c.said), std::string::npos) << p.output();
      }
    }
    EXPECT_FALSE(fs::is_symlink(home + "/ACCSD15.DAT"));
    EXPECT_FALSE(fs::exists(planted)) << "the home's main menu ran";
    const std::string env = read_file(home + "/env.txt");
    if (c.kiosk) {
      EXPECT_EQ(env, "") << "the home's KVLHWS.COM ran";
    } else {
      EXPECT_NE(env, "");
      EXPECT_EQ(lines_with(env, "KORVANE_LOCKED=1").size(), 0u) << env;
    }
  }
}

// A home locked the old way (its menus a link to the administrator's, its
// own kept aside) gets its own back, or a copy of what it showed, once
// its account is no longer locked: a file of its own that a save can
// replace.
TEST(Korvane, AnAccountNoLongerLockedGetsItsOwnMenusBack) {
  const std::string korvane = kBuild + "/bin/korvane";
  for (const bool own : {true, false}) {
    SCOPED_TRACE(own ? "its own kept aside" : "none of its own");
    kvtest::TempDir t;
    const std::string etc = t.path() + "/etc", home = t.path() + "/.local/share/korvane";
    fs::create_directories(etc);
    fs::create_directories(home);
    ASSERT_EQ(kvtest::import_items(etc + "/ACCSD15.DAT", "A\t1\tKiosk Item\t/bin/true\n"), 0);
    if (own) {
      ASSERT_EQ(kvtest::import_items(home + "/ACCSD15.DAT.own", "A\t1\tOwn Item\t/bin/true\n"), 0);
    }
    fs::create_symlink(etc + "/ACCSD15.DAT", home + "/ACCSD15.DAT");
    kvtest::Options o = korvane_options(korvane, t.path());
    o.env["KORVANE_SYSCONF"] = etc;
    {
      kvtest::Pty p(o);
      see_menu_and_quit(p, own ? "Own Item" : "Kiosk Item");
    }
    EXPECT_FALSE(fs::is_symlink(home + "/ACCSD15.DAT"));
    EXPECT_TRUE(fs::is_regular_file(home + "/ACCSD15.DAT"));
    EXPECT_FALSE(fs::exists(home + "/ACCSD15.DAT.own"));
    // A save of the user's goes into that file, not the administrator's.
    const std::string admin = read_file(etc + "/ACCSD15.DAT");
    ASSERT_EQ(kvtest::import_items(home + "/ACCSD15.DAT", "A\t2\tSaved\t/bin/true\n"), 0);
    EXPECT_NE(exported(home + "/ACCSD15.DAT").find("Saved"), std::string::npos);
    EXPECT_TRUE(read_file(etc + "/ACCSD15.DAT") == admin);
  }
}

// An installed korvane looks for the administrator's files where it was
// built to, whatever the environment says: KORVANE_SYSCONF neither locks
// nor (in a mount namespace whose /etc/korvane locks every account)
// unlocks.
TEST(Korvane, TheEnvironmentDoesNotMoveTheAdministratorsFiles) {
  Installed tree;
  ASSERT_TRUE(tree.ok) << tree.error;
  EXPECT_NE(read_file(tree.korvane()).find("sysconf='/etc/korvane'"), std::string::npos);
  kvtest::TempDir t;
  const std::string etc = t.path() + "/etc";
  fs::create_directories(etc + "/korvane");
  write_file(etc + "/korvane/locked", "");
  ASSERT_EQ(kvtest::import_items(etc + "/korvane/ACCSD15.DAT", "A\t1\tKiosk Item\t/bin/true\n"), 0);
  if (!fs::exists("/etc/korvane")) {
    kvtest::Options o = korvane_options(tree.korvane(), t.path());
    o.env["KORVANE_SYSCONF"] = etc + "/korvane";
    kvtest::Pty p(o);
    see_menu_and_quit(p, "Bash Shell");
  }
  if (::geteuid() != 0 || sh("unshare -m true").status != 0) GTEST_SKIP() << "needs root and mount namespaces";
  // The machine's /etc with the test's korvane folder laid over it, for
  // this one process.
  fs::create_directories(t.path() + "/work");
  fs::create_directories(t.path() + "/upper");
  kvtest::Options o = korvane_options("/usr/bin/unshare", t.path());
  o.env["KORVANE_SYSCONF"] = "/nonexistent";
  o.argv = {"/usr/bin/unshare", "-m", "/bin/sh", "-c",
            "mount --make-rprivate / && mount -t overlay overlay -o lowerdir=" + quoted(etc) + ":/etc /etc && exec " +
                quoted(tree.korvane())};
  kvtest::Pty p(o);
  see_menu_and_quit(p, "Kiosk Item");
}

// As a login shell is called for a command (ssh host cmd, scp, sftp,
// su -c): run by /bin/sh for an account that is not locked, refused in
// one line for one that is.
TEST(Korvane, ACommandRunsForAnUnlockedAccountOnly) {
  const std::string korvane = quoted(kBuild + "/bin/korvane");
  kvtest::TempDir t;
  const std::string env = "KORVANE_SYSCONF=" + quoted(t.path()) + " ";
  const Result hi = sh(env + korvane + " -c 'echo hi'");
  EXPECT_EQ(hi.status, 0);
  EXPECT_EQ(hi.out, "hi\n");
  EXPECT_EQ(hi.err, "");
  const Result args = sh(env + korvane + " -c 'echo \"$0 $1\"; exit 3' zero one");
  EXPECT_EQ(args.status, 3);
  EXPECT_EQ(args.out, "zero one\n");
  write_file(t.path() + "/locked", my_name("-un") + "\n");
  const Result locked = sh(env + korvane + " -c 'echo hi'");
  EXPECT_EQ(locked.status, 1);
  EXPECT_EQ(locked.out, "");
  EXPECT_EQ(locked.err, "korvane: this account runs the Korvane menus only\n");
}

// The guide the screens name: plain ASCII of at most 78 columns.
TEST(Guide, IsPlainAsciiOf78Columns) {
  const std::string doc = read_file(kSource + "/share/Korvane.doc");
  ASSERT_GT(doc.size(), 1000u);
  std::istringstream in(doc);
  int n = 0;
  for (std::string line; std::getline(in, line);) {
    ++n;
    EXPECT_LE(line.size(), 78u) << "line " << n;
    for (const char c : line) EXPECT_TRUE(c >= 0x20 && c <= 0x7E) << "line " << n;
  }
  for (const char* heading : {"THE KEYS", "THE MENU EDITOR", "THE SETTINGS", "THE ERROR SCREENS", "SEVERAL USERS",
                              "THE FILES OF A HOME", "KORVANE_DIGITS", "KORVANE_LOCKED"})
    EXPECT_NE(doc.find(heading), std::string::npos) << heading;
}

// Mended: a session that hangs (its loader stopped, as behind a dead
// link) no longer locks its user out.  korvane names it; without a
// terminal to ask on it ends nothing; asked on a terminal and answered
// "y", it ends it (SIGHUP, then SIGKILL of its group after 5 s) and starts
// here.  KVLODER alone still refuses.
TEST(Korvane, TakesOverAStoppedSessionOfTheSameUser) {
  const std::string korvane = kBuild + "/bin/korvane";
  kvtest::TempDir user;
  kvtest::Pty old(korvane_options(korvane, user.path()));
  ASSERT_TRUE(old.wait_text("Main Accessor Selections")) << old.dump();
  const pid_t loader = old.pid();
  const std::string home = user.path() + "/.local/share/korvane";
  ASSERT_EQ(::kill(loader, SIGSTOP), 0);

  const std::string env = "HOME=" + quoted(user.path()) + " KORVANE_SYSCONF=/nonexistent ";
  const std::string named = "Korvane is already running for you on " + old.slave_name() + " since ";
  const std::string process = ", process " + std::to_string(loader) + ".";
  // No key for 2 h 14 min, as w(1) would tell from the terminal.
  ASSERT_EQ(sh("touch -a -d @$(($(date +%s) - 8040 - 30)) " + quoted(old.slave_name())).status, 0);
  const Result asked = sh(env + quoted(korvane));
  EXPECT_EQ(asked.status, 1);
  EXPECT_NE(asked.err.find("That session is idle for 2 h 14 min.\n"), std::string::npos) << asked.err;
  EXPECT_NE(asked.err.find(named), std::string::npos) << asked.err;
  EXPECT_NE(asked.err.find(process), std::string::npos) << asked.err;
  EXPECT_NE(asked.err.find("korvane --take-over"), std::string::npos) << asked.err;
  {
    kvtest::Options o;
    o.argv = {kBuild + "/bin/KVLODER", home};
    kvtest::Pty alone(o);
    EXPECT_EQ(alone.wait_exit(), 1) << alone.dump();
    const std::string line = alone.row_text(0) + kvtest::rtrim(alone.row_text(1));  // wrapped
    EXPECT_NE(line.find("is in use by another KVLODER, process " + std::to_string(loader)), std::string::npos)
        << alone.dump();
  }
  EXPECT_EQ(::kill(loader, 0), 0) << "a session was ended without asking";
  {
    kvtest::Pty no(korvane_options(korvane, user.path()));
    ASSERT_TRUE(no.wait_text("End that session and start here? [y/N]")) << no.dump();
    no.send("n\r");
    EXPECT_EQ(no.wait_exit(), 1) << no.dump();
    EXPECT_EQ(::kill(loader, 0), 0) << "ended though the answer was no";
  }

  kvtest::Pty next(korvane_options(korvane, user.path()));
  ASSERT_TRUE(next.wait_text("End that session and start here? [y/N]")) << next.dump();
  EXPECT_TRUE(next.screen_contains(named)) << next.dump();
  next.send("y\r");
  // Stopped, the old loader takes its SIGHUP only with the SIGKILL 5 s later.
  EXPECT_EQ(old.wait_exit(std::chrono::seconds(15)), 128 + SIGKILL);
  ASSERT_TRUE(next.wait_text("Main Accessor Selections")) << next.dump();

  // --take-over asks nothing; a session that runs ends at its SIGHUP, and
  // its terminal is told why once it has it back.
  kvtest::Pty third(korvane_options(korvane, user.path(), {"--take-over"}));
  EXPECT_EQ(next.wait_exit(std::chrono::seconds(10)), 128 + SIGHUP) << next.dump();
  next.pump();
  const std::string& said = next.output();
  const std::size_t line = said.find("KVLODER: you took this session over from another login\r\n");
  EXPECT_NE(line, std::string::npos) << said;
  EXPECT_LT(said.rfind("\x1b[?1049l"), line) << "the line came before the terminal was given back";
  EXPECT_FALSE(third.screen_contains("[y/N]")) << third.dump();
  EXPECT_TRUE(third.wait_for([&] { return third.output().find("That session is in use: a key ") != std::string::npos; }))
      << third.output();
  see_menu_and_quit(third, "Bash Shell");
}

// korvane needs no program outside Debian's Essential packages: with only
// theirs on PATH it makes a home and shows the menus, and names a session
// that holds the home (the take-over's question) with nothing "not found".
TEST(Korvane, RunsWithOnlyTheProgramsOfEssentialPackages) {
  if (!have("dpkg-query")) GTEST_SKIP() << "not a Debian system";
  kvtest::TempDir essential, user;
  const Result linked = sh(
      "dpkg-query -W -f '${binary:Package} ${Essential}\\n' | while read -r p e; do"
      "  [ \"$e\" = yes ] && dpkg -L \"$p\"; done | grep -E '^/(usr/)?s?bin/[^/]+$' | sort -u |"
      "  while read -r f; do [ -f \"$f\" ] && [ -x \"$f\" ] && ln -sf \"$f\" " + quoted(essential.path()) +
      "/\"${f##*/}\"; done; ls " + quoted(essential.path()));
  ASSERT_EQ(linked.status, 0) << linked.err;
  ASSERT_NE(linked.out.find("\nsh\n"), std::string::npos) << linked.out;
  ASSERT_EQ(linked.out.find("\nawk\n"), std::string::npos) << "awk's provider is not Essential";

  const std::string korvane = kBuild + "/bin/korvane";
  kvtest::Options o = korvane_options(korvane, user.path());
  o.env["PATH"] = essential.path();
  kvtest::Pty first(o);
  ASSERT_TRUE(first.wait_text("Main Accessor Selections")) << first.dump();
  const Result asked = sh("PATH=" + quoted(essential.path()) + " HOME=" + quoted(user.path()) +
                          " KORVANE_SYSCONF=/nonexistent " + quoted(korvane));
  EXPECT_EQ(asked.status, 1);
  EXPECT_NE(asked.err.find("Korvane is already running for you on " + first.slave_name()), std::string::npos)
      << asked.err;
  EXPECT_EQ(asked.err.find("not found"), std::string::npos) << asked.err;
  EXPECT_EQ(first.output().find("not found"), std::string::npos) << first.dump();
  see_menu_and_quit(first, "Bash Shell");
}

// Another user's session on the home is named as such and never ended,
// not even with --take-over.
TEST(Korvane, NeverEndsAnotherUsersSession) {
  if (::geteuid() != 0 || !have("setpriv")) GTEST_SKIP() << "needs root and setpriv";
  const std::string korvane = kBuild + "/bin/korvane";
  kvtest::TempDir place;
  const std::string home = place.path() + "/home";
  ASSERT_EQ(kvtest::make_home(home), 0);
  ASSERT_EQ(sh("chmod 755 " + quoted(place.path()) + " && chown -R 65534:65534 " + quoted(home)).status, 0);
  kvtest::Options o;
  o.argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", home + "/KVLODER", home};
  o.cwd = home;
  kvtest::Pty theirs(o);
  ASSERT_TRUE(theirs.wait_text("Main Accessor Selections")) << theirs.dump();
  const pid_t loader = theirs.pid();
  for (const char* how : {"", " --take-over"}) {
    SCOPED_TRACE(how);
    const Result r = sh(quoted(korvane) + " --home " + quoted(home) + how);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("is in use by another user's session, process " + std::to_string(loader)),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("Korvane is already running for you"), std::string::npos) << r.err;
  }
  EXPECT_FALSE(theirs.exited());
  theirs.pump();
  EXPECT_TRUE(theirs.screen_contains("Main Accessor Selections"));
}

// Under a process limit korvane names the cause, not the first thing
// that failed because of it.
TEST(Korvane, UnderAProcessLimitSaysItCannotStartAProcess) {
  if (::geteuid() != 0 || !have("setpriv")) GTEST_SKIP() << "needs root and setpriv";
  kvtest::TempDir place;
  const std::string copy = place.path() + "/korvane";
  fs::copy_file(kBuild + "/bin/korvane", copy);
  ASSERT_EQ(sh("chmod 755 " + quoted(place.path()) + " " + quoted(copy)).status, 0);
  if (!have("prlimit")) GTEST_SKIP() << "needs prlimit";
  const Result r = sh("/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups prlimit --nproc=1 " +
                      quoted(copy) + " --home /nonexistent/home");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("korvane: cannot start a process: Resource temporarily unavailable\n"), std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("cannot find my directory"), std::string::npos) << r.err;
}

// korvane needs nothing outside Debian's Essential packages: with awk
// made to fail (in a mount namespace), a take-over still names the
// session and ends it.
TEST(Korvane, NeedsNoAwk) {
  if (::geteuid() != 0 || sh("unshare -m true").status != 0) GTEST_SKIP() << "needs root and mount namespaces";
  const Result found = sh("readlink -f \"$(command -v awk)\"");
  if (found.status != 0 || found.out.empty()) GTEST_SKIP() << "no awk to take away";
  const std::string awk = found.out.substr(0, found.out.find('\n'));
  const std::string korvane = kBuild + "/bin/korvane";
  kvtest::TempDir user;
  kvtest::Pty old(korvane_options(korvane, user.path()));
  ASSERT_TRUE(old.wait_text("Main Accessor Selections")) << old.dump();
  const std::string marker = user.path() + "/awk-ran";
  kvtest::write_script(user.path() + "/fake-awk", "echo >> " + quoted(marker) + "; exit 2");
  kvtest::Options o = korvane_options("/usr/bin/unshare", user.path());
  o.argv = {"/usr/bin/unshare", "-m", "/bin/sh", "-c",
            "mount --make-rprivate / && mount --bind " + quoted(user.path() + "/fake-awk") + " " + quoted(awk) +
                " && exec " + quoted(korvane) + " --take-over"};
  kvtest::Pty next(o);
  EXPECT_EQ(old.wait_exit(std::chrono::seconds(10)), 128 + SIGHUP) << old.dump();
  EXPECT_TRUE(next.wait_for([&] {
    return next.output().find(", process " + std::to_string(old.pid()) + ".") != std::string::npos;
  })) << next.output();
  see_menu_and_quit(next, "Bash Shell");
  EXPECT_FALSE(fs::exists(marker)) << "korvane ran awk";
}

TEST(Korvane, HelpVersionAndWrongUsage) {
  const std::string korvane = quoted(kBuild + "/bin/korvane");
  struct Case {
    std::string args;
    int status;
    std::vector<std::string> out, err;  // texts each stream must hold
  };
  const std::vector<Case> cases = {
      {"--help", 0, {"usage: korvane [--home DIR] [OFF]", "KORVANE_PAUSE", "KORVANE_LOG", "KORVANE_DIGITS=1",
                     "KORVANE_KEEP_BAR=1", "KORVANE_FIND=path", "KORVANE_CP437_INPUT=1", "KORVANE_ITEMS_UTF8=1",
                     "KORVANE_QUIT_KEY=F10", "KORVANE_POINTER=used",
                     "KORVANE_LOCKED=1", "/etc/korvane/locked", "-c COMMAND", "man korvane"}, {}},
      {"-h", 0, {"usage: korvane"}, {}},
      {"--version", 0, {std::string("korvane ") + KV_VERSION + "\n"}, {}},
      {"--bogus", 2, {}, {"korvane: unknown option --bogus", "usage: korvane"}},
      {"--home", 2, {}, {"--home needs a directory", "usage: korvane"}},
      {"OFF more", 2, {}, {"one word at most", "usage: korvane"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = sh(korvane + " " + c.args);
    EXPECT_EQ(r.status, c.status);
    for (const std::string& t : c.out) EXPECT_NE(r.out.find(t), std::string::npos) << r.out;
    for (const std::string& t : c.err) EXPECT_NE(r.err.find(t), std::string::npos) << r.err;
    if (c.status == 0) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_EQ(r.out, "");
    }
  }
  EXPECT_EQ(sh(korvane + " --version").out, std::string("korvane ") + KV_VERSION + "\n");
}

TEST(Manual, PagesRenderWithoutWarnings) {
  if (!have("man")) GTEST_SKIP() << "man is not installed";
  for (const char* page : {"korvane", "kvitems"}) {
    SCOPED_TRACE(page);
    const std::string file = kBuild + "/man/" + page + ".1";
    const Result r = sh("LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l " + quoted(file));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("NAME"), std::string::npos);
    EXPECT_NE(r.out.find("EXIT STATUS"), std::string::npos);
    // A variable CMake should have put in (@NAME@); "@group" is the page's own.
    EXPECT_FALSE(std::regex_search(r.out, std::regex("@[A-Z_]+@"))) << "left unconfigured";
  }
}

TEST(Mkhome, LinkMakesAHomeOfLinksThatTheLoaderTakes) {
  kvtest::TempDir t;
  const std::string home = t.path() + "/home";
  const std::string mkhome = "KORVANE_BIN=" + quoted(kvtest::bin_dir()) + " sh " + quoted(kSource + "/scripts/mkhome");
  ASSERT_EQ(sh(mkhome + " --link " + quoted(home)).status, 0);
  for (const std::string prog : {"KVLODER", "KORVAN1.EXE", "KCSUB1.EXE", "KCSUB2.EXE", "KCSUB3.EXE", "KVLHWS.COM"})
    EXPECT_EQ(fs::read_symlink(home + "/" + prog).string(), kvtest::bin_dir() + "/" + prog);
  EXPECT_EQ(read_file(home + "/Korvane.doc"), read_file(kSource + "/share/Korvane.doc"));
  EXPECT_TRUE(fs::is_symlink(home + "/Korvane.doc"));
  {
    kvtest::Options o;
    o.argv = {home + "/KVLODER", home};
    kvtest::Pty p(o);
    see_menu_and_quit(p, "Bash Shell");
  }
  // Without --link, copies as before; the menus stay.
  ASSERT_EQ(kvtest::import_items(home + "/ACCSD15.DAT", "A\t1\tMine\t/bin/true\n"), 0);
  ASSERT_EQ(sh(mkhome + " " + quoted(home)).status, 0);
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(home + "/KORVAN1.EXE")));
  EXPECT_NE(exported(home + "/ACCSD15.DAT").find("A\t1\tMine\t/bin/true\n"), std::string::npos);
}

// make run starts the menus as korvane does, on the home it names: the
// first session anyone sees takes the keys the README lists (a digit
// here), and korvane made the home.
TEST(MakeRun, StartsTheMenusAsKorvaneDoes) {
  if (!have("make")) GTEST_SKIP() << "make is not installed";
  kvtest::TempDir t;
  const std::string home = t.path() + "/home";
  // The build is this test's own, already made: the recipe's last step alone.
  kvtest::Options o = korvane_options("make", t.path());
  o.argv = {"make", "-s", "-C", kSource, "run", "-o", "deps-run", "MAKE=true", "KORVANE=" + kBuild + "/bin/korvane",
            "HOME_DIR=" + home};
  o.unset_env.push_back("MAKEFLAGS");
  o.unset_env.push_back("MFLAGS");
  kvtest::Pty p(o);
  ASSERT_TRUE(p.wait_text("Main Accessor Selections")) << p.dump();
  ASSERT_TRUE(p.wait_for([&] { return p.cell(9, 25).attr == 0x0B; })) << p.dump();
  p.send("3");
  ASSERT_TRUE(p.wait_for([&] { return p.cell(11, 25).attr == 0x0B; })) << p.dump();
  p.send("9");
  ASSERT_TRUE(p.wait_for([&] { return p.cell(17, 25).attr == 0x0B; })) << p.dump();
  p.send("9");
  ASSERT_EQ(p.wait_exit(), 0) << p.dump();
  EXPECT_EQ(fs::read_symlink(home + "/KORVAN1.EXE").string(), kBuild + "/bin/KORVAN1.EXE");
  EXPECT_TRUE(fs::is_directory(t.path() + "/.local/state/korvane"));  // the log's, as korvane makes it
}

// The field `name` of a control file's text, without its continuation lines.
std::string field(const std::string& control, const std::string& name) {
  for (const std::string& line : lines_with(control, name + ": ")) return line.substr(name.size() + 2);
  return "";
}

// The commands an item's path data runs: the first word of each command
// of the line, through `sh -c '...'`, pipes, lists and subshells.
std::vector<std::string> commands_of(std::string path) {
  for (char& c : path)
    if (c == '\'' || c == '|' || c == ';' || c == '(' || c == ')' || c == '&') c = '\n';
  std::vector<std::string> out;
  std::istringstream lines(path);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string word;
    if (!(words >> word)) continue;
    if (word == "exec" && !(words >> word)) continue;
    out.push_back(word.substr(word.rfind('/') + 1));
  }
  return out;
}

// Every program the default menus run is on a minimal Debian system
// (the packages of priority required, which debootstrap's minbase holds)
// or comes with the package's Recommends; and no item uses a file that
// all users share.
TEST(DefaultMenus, RunOnAMinimalSystemWithTheRecommendsAndUseNoSharedFile) {
  // Each command's Debian package; "" for the shell's own commands.
  const std::map<std::string, std::string> kPackage = {
      {"bash", "bash"}, {"cd", ""}, {"date", "coreutils"}, {"df", "coreutils"}, {"du", "coreutils"},
      {"env", "coreutils"}, {"find", "findutils"}, {"free", "procps"}, {"help", ""}, {"id", "coreutils"},
      {"ip", "iproute2"}, {"less", "less"}, {"ls", "coreutils"}, {"lsblk", "util-linux"}, {"man", "man-db"},
      {"mount", "mount"}, {"ps", "procps"}, {"sh", "dash"}, {"sort", "coreutils"}, {"top", "procps"},
      {"uname", "coreutils"}, {"uptime", "procps"}, {"vi", "vim-tiny"}, {"w", "procps"},
  };
  const std::set<std::string> kMinimal = {"bash", "coreutils", "dash", "findutils", "mount", "util-linux"};
  const std::string control = read_file(kSource + "/debian/control");
  const std::string recommends = field(control, "Recommends");
  std::set<std::string> offered;
  std::istringstream names(recommends + ", " + field(control, "Depends"));
  for (std::string name; std::getline(names, name, ',');) {
    std::istringstream alternatives(name);
    std::string first;
    if (alternatives >> first) offered.insert(first);
  }
  std::istringstream in(read_file(kSource + "/share/default-items.txt"));
  int items = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::string path = line.substr(line.rfind('\t') + 1);
    SCOPED_TRACE(line);
    ++items;
    EXPECT_EQ(path.find("/tmp"), std::string::npos) << "a file every user shares";
    for (const std::string& command : commands_of(path)) {
      const auto p = kPackage.find(command);
      ASSERT_NE(p, kPackage.end()) << command << ": which package has it?";
      if (p->second.empty() || kMinimal.count(p->second)) continue;
      EXPECT_TRUE(offered.count(p->second)) << command << " (" << p->second << ") is in neither Depends nor Recommends: "
                                            << recommends;
    }
  }
  EXPECT_EQ(items, 28);
}

// The programs start as a C program does: linked to the shared C library
// (the loader and kvitems to the terminfo library too: the menus take the
// entry the loader read, and load the library only when started alone),
// and to nothing of the C++ runtime (libstdc++, libm, libgcc_s), whose
// loading would cost more than the rest of a start.
// kvitems, started by hand, may take libgcc_s's helpers.  Under flags the
// project does not set (a distribution's -D_GLIBCXX_DEBUG, say) a library
// may come back: the programs still work, so there the test names it and
// the symbols that brought it, and fails only with the project's own flags.
TEST(Programs, NeedNoCxxRuntimeLibrary) {
#if !KV_LEAN_RUNTIME
  GTEST_SKIP() << "a static or sanitized build";
#endif
  if (!have("readelf") || !have("c++filt")) GTEST_SKIP() << "readelf or c++filt is not installed";
  const std::string tinfo = "[libtinfo.so.6]";
  const std::pair<std::string, std::vector<std::string>> programs[] = {
      {"KVLODER", {"[libc.so.6]", tinfo}}, {"KORVAN1.EXE", {"[libc.so.6]"}}, {"KCSUB1.EXE", {"[libc.so.6]"}},
      {"KCSUB2.EXE", {"[libc.so.6]"}},     {"KCSUB3.EXE", {"[libc.so.6]"}},  {"KVLHWS.COM", {"[libc.so.6]"}},
      {"kvitems", {"[libc.so.6]", "[libgcc_s.so.1]", tinfo}},
  };
  std::string report;
  for (const auto& [name, allowed] : programs) {
    const std::string program = quoted(kBuild + "/bin/" + name);
    const Result r = sh("readelf -d " + program);
    ASSERT_EQ(r.status, 0) << name << r.err;
    std::vector<std::string> extra;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);)
      if (line.find("(NEEDED)") != std::string::npos && line.find('[') != std::string::npos) {
        const std::string lib = line.substr(line.find('['), line.find(']') - line.find('[') + 1);
        if (std::find(allowed.begin(), allowed.end(), lib) == allowed.end()) extra.push_back(lib);
      }
    if (extra.empty()) continue;
    // Why: the symbols it takes from the C++ runtime's versions.
    const std::string why = sh("readelf --dyn-syms -W " + program +
                               " | sed -n 's/.* UND \\([^ ]*@\\(GLIBCXX\\|CXXABI\\|GCC\\)_[^ ]*\\).*/\\1/p'"
                               " | sort -u | head -n 8 | c++filt").out;
    report += name + " needs";
    for (const std::string& lib : extra) report += " " + lib;
    report += ", for:\n" + (why.empty() ? std::string("(symbols of libm or of no versioned library)\n") : why);
  }
  if (report.empty()) return;
#if KV_OWN_FLAGS
  ADD_FAILURE() << report;
#else
  GTEST_SKIP() << "built with flags the project does not set; the C++ runtime came back:\n" << report;
#endif
}

// The programs' runtime under a distribution's -D_GLIBCXX_ASSERTIONS: a
// program built and linked as the programs are still needs no libstdc++,
// a failed check ends it with the check's text (SIGABRT), and the aligned
// nothrow operator new answers a size it cannot give with nullptr.
TEST(Programs, TheirRuntimeServesTheLibrarysAssertionsAndEveryOperatorNew) {
#if !KV_LEAN_RUNTIME
  GTEST_SKIP() << "a static or sanitized build";
#endif
  if (!have("readelf")) GTEST_SKIP() << "readelf is not installed";
  kvtest::TempDir t;
  write_file(t.path() + "/probe.cpp", R"(#include <cstdint>
#include <cstdio>
#include <new>
#include <vector>
int main(int argc, char**) {
  void* big = ::operator new[](SIZE_MAX / static_cast<std::size_t>(argc + 1), std::align_val_t(64), std::nothrow);
  void* small = ::operator new(100, std::align_val_t(64), std::nothrow);
  std::printf("%s %s\n", big ? "big" : "none", small && reinterpret_cast<std::uintptr_t>(small) % 64 == 0 ? "aligned" : "?");
  std::fflush(stdout);
  ::operator delete(small, std::align_val_t(64), std::nothrow);
  std::vector<int> v(2);
  return v[static_cast<std::size_t>(argc) + 5];
}
)");
  const std::string probe = quoted(t.path() + "/probe");
  const Result built = sh(std::string(KV_CXX) + " -std=c++20 -O2 -D_GLIBCXX_ASSERTIONS -fno-exceptions -fno-rtti " +
                          "-fno-threadsafe-statics -Wl,--as-needed -o " + probe + " " +
                          quoted(t.path() + "/probe.cpp") + " " + quoted(kSource + "/platform/host/runtime.cpp"));
  ASSERT_EQ(built.status, 0) << built.err;
  const std::string needed = sh("readelf -d " + probe).out;
  EXPECT_EQ(needed.find("[libstdc++.so.6]"), std::string::npos) << needed;
  const Result ran = sh(probe + "; echo \"status $?\"");
  EXPECT_EQ(ran.out, "none aligned\nstatus " + std::to_string(128 + SIGABRT) + "\n") << ran.err;
  EXPECT_NE(ran.err.find("probe: "), std::string::npos) << ran.err;
  EXPECT_NE(ran.err.find("Assertion '__n < this->size()' failed."), std::string::npos) << ran.err;
}

// The package as a maintainer builds it: dpkg-buildpackage from the
// sources, then what is in it, what it depends on, the hardening of every
// program and lintian, as a reviewer runs them.
TEST(Deb, TheSourcePackageBuildsAPackageThatDebiansToolsAccept) {
  for (const char* tool : {"dpkg-buildpackage", "dh", "lintian", "hardening-check", "readelf"})
    if (!have(tool)) GTEST_SKIP() << tool << " is not installed";
  kvtest::TempDir out;
  const Result built = sh("JOBS=4 sh " + quoted(kSource + "/scripts/deb") + " " + quoted(out.path()));
  ASSERT_EQ(built.status, 0) << built.out << built.err;
  const std::string name = std::string("korvane_") + KV_VERSION + "-1_" + arch();
  const std::string deb = out.path() + "/" + name + ".deb";
  ASSERT_TRUE(fs::exists(deb)) << built.out;

  const Result contents = sh("dpkg-deb --contents " + quoted(deb));
  ASSERT_EQ(contents.status, 0) << contents.err;
  std::set<std::string> files, expected = {"./etc/korvane/items.txt", "./usr/share/doc/korvane/copyright",
                                           "./usr/share/doc/korvane/changelog.Debian.gz"};
  std::istringstream in(contents.out);
  for (std::string line; std::getline(in, line);) {
    EXPECT_NE(line.find(" root/root "), std::string::npos) << line;
    const std::string path = line.substr(line.rfind(' ') + 1);
    if (path.back() != '/') files.insert(path);
  }
  for (const std::string& f : kLayout)
    if (f != "share/doc/korvane/LICENSE") expected.insert("./usr/" + f);
  for (const char* f : {"README.Debian", "changelog.Debian.gz"}) expected.insert(std::string("./usr/share/doc/korvane/") + f);
  expected.insert("./usr/share/lintian/overrides/korvane");
  EXPECT_EQ(files, expected);

  const std::string control = sh("dpkg-deb --field " + quoted(deb)).out;
  EXPECT_EQ(field(control, "Version"), std::string(KV_VERSION) + "-1");
  EXPECT_EQ(field(control, "Section"), "shells");
  EXPECT_EQ(field(control, "Multi-Arch"), "foreign");
  EXPECT_EQ(field(read_file(kSource + "/debian/control"), "Architecture"), "linux-any");
  const std::string depends = field(control, "Depends");
  for (const char* lib : {"libc6 ", "libtinfo6 "})
    EXPECT_NE(depends.find(lib), std::string::npos) << lib << " in " << depends;
  // The programs do without the C++ runtime library (Programs.NeedNoCxxRuntimeLibrary).
  EXPECT_EQ(depends.find("libstdc++"), std::string::npos) << depends;
  const std::string recommends = field(control, "Recommends");
  for (const char* p : {"less", "man-db", "procps", "iproute2", "vim-tiny"})
    EXPECT_NE(recommends.find(p), std::string::npos) << p << " in " << recommends;

  // The administrator's menus are a conffile, the default set; the
  // package registers its login shell and takes it back on remove.
  const Result unpacked = sh("cd " + quoted(out.path()) + " && dpkg-deb -x " + quoted(deb) + " root && dpkg-deb -e " +
                             quoted(deb) + " control");
  ASSERT_EQ(unpacked.status, 0) << unpacked.err;
  EXPECT_EQ(read_file(out.path() + "/control/conffiles"), "/etc/korvane/items.txt\n");
  EXPECT_EQ(read_file(out.path() + "/root/etc/korvane/items.txt"), read_file(kSource + "/share/default-items.txt"));
  EXPECT_NE(read_file(out.path() + "/control/postinst").find("add-shell /usr/bin/korvane"), std::string::npos);
  EXPECT_NE(read_file(out.path() + "/control/postrm").find("remove-shell /usr/bin/korvane"), std::string::npos);
  // Before it goes, the package names the accounts whose shell goes with it.
  fs::create_directories(out.path() + "/fake");
  kvtest::write_script(out.path() + "/fake/getent",
                       "printf '%s\\n' 'root:x:0:0:root:/root:/bin/bash' 'kiosk:x:1001:1001::/home/kiosk:/usr/bin/korvane'"
                       " 'ann:x:1002:1002::/home/ann:/bin/korvane' 'bob:x:1003:1003::/home/bob:/usr/bin/korvane-old'\n");
  const Result named = sh("PATH=" + quoted(out.path() + "/fake") + ":$PATH sh " + quoted(out.path() + "/control/prerm") +
                          " remove");
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_NE(named.err.find("korvane: the login shell of these accounts goes with this package: kiosk ann\n"),
            std::string::npos) << named.err;
  EXPECT_EQ(sh("PATH=" + quoted(out.path() + "/fake") + ":$PATH sh " + quoted(out.path() + "/control/prerm") +
               " upgrade 1.0.0-2").err, "");

  // Built as Debian builds it: warnings are no errors, and the suite ran.
  int compiled = 0;
  std::istringstream log(built.out);
  for (std::string line; std::getline(log, line);)
    if (line.find(" -c ") != std::string::npos && line.find(".cpp") != std::string::npos &&
        line.find("-Wall") != std::string::npos) {
      ++compiled;
      // -Werror=format-security, Debian's own, names one warning.
      EXPECT_EQ((line + " ").find(" -Werror "), std::string::npos) << line;
    }
  EXPECT_GT(compiled, 20) << "no compile lines in the build log";
  EXPECT_FALSE(lines_with(built.out, "100% tests passed, 0 tests failed out of ").empty())
      << "the build ran no tests:\n" << built.out.substr(built.out.size() > 4000 ? built.out.size() - 4000 : 0);

  // The autopkgtests that need no installed package, on the unpacked one
  // (login-shell-c makes accounts and registered-shell reads /etc/shells:
  // autopkgtest runs those on an installed system).
  const std::string tests = read_file(kSource + "/debian/tests/control");
  for (const char* test : {"main-menu", "items-roundtrip", "login-shell-c", "registered-shell"})
    EXPECT_NE(tests.find(std::string("Tests: ") + test + "\n"), std::string::npos) << test;
  for (const char* test : {"main-menu", "items-roundtrip"}) {
    const Result r = sh("KV_ROOT=" + quoted(out.path() + "/root") + " sh " +
                        quoted(kSource + "/debian/tests/" + test));
    EXPECT_EQ(r.status, 0) << test << "\n" << r.out << r.err;
  }

  // Every program linked to the shared C library and hardened as Debian's
  // build flags make it, bound at start besides.
  for (const std::string& f : kLayout) {
    if (!is_program(f)) continue;
    SCOPED_TRACE(f);
    const std::string program = quoted(out.path() + "/root/usr/" + f);
    const std::string dynamic = sh("readelf -d " + program).out;
    EXPECT_NE(dynamic.find("[libc.so.6]"), std::string::npos) << "not linked to libc.so.6";
    EXPECT_EQ(dynamic.find("[libstdc++.so.6]"), std::string::npos) << "linked to libstdc++.so.6";
    const Result hardened = sh("hardening-check --nocfprotection " + program);
    EXPECT_EQ(hardened.status, 0) << hardened.out << hardened.err;
  }

  // lintian as a reviewer runs it: nothing but the note that a first
  // upload closes no bug, and no override but the two of the files the
  // programs read from share/korvane (explained in the overrides file).
  const Result lint = sh("lintian -EvIL +pedantic --show-overrides --tag-display-limit 0 " +
                         quoted(out.path() + "/" + name + ".changes"));
  std::vector<std::string> findings = lines_with(lint.out, "E: ");
  for (const std::string& w : lines_with(lint.out, "W: "))
    if (w.find(" initial-upload-closes-no-bugs ") == std::string::npos) findings.push_back(w);
  EXPECT_EQ(findings, std::vector<std::string>{}) << lint.out;
  EXPECT_EQ(lines_with(lint.out, "O: "),
            (std::vector<std::string>{
                "O: korvane: package-contains-documentation-outside-usr-share-doc [usr/share/korvane/Korvane.doc]",
                "O: korvane: package-contains-documentation-outside-usr-share-doc "
                "[usr/share/korvane/default-items.txt]"}))
      << lint.out;
}

}  // namespace
