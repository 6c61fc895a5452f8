// The installed tool: make install's layout and make uninstall, the
// korvane command on a fresh and on a lived-in home, its usage, the
// manual pages, mkhome --link and the Debian package.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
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
const std::set<std::string> kLayout = [] {
  std::set<std::string> files = {
      "bin/korvane",
      "bin/kvitems",
      "lib/korvane/KCSUB1.EXE",
      "lib/korvane/KCSUB2.EXE",
      "lib/korvane/KCSUB3.EXE",
      "lib/korvane/KORVAN1.EXE",
      "lib/korvane/KVLHWS.COM",
      "lib/korvane/KVLODER",
      "share/doc/korvane/changelog.Debian.gz",
      "share/doc/korvane/copyright",
      "share/korvane/default-items.txt",
      "share/man/man1/korvane.1.gz",
      "share/man/man1/kvitems.1.gz",
  };
  // What lintian is to know of statically linked programs.
  if (KV_STATIC_PROGRAMS) files.insert("share/lintian/overrides/korvane");
  return files;
}();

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
  std::string lib() const { return prefix() + "/lib/korvane"; }
  kvtest::TempDir dest;
  bool ok = false;
  std::string error;
};

TEST(Install, PutsTheStrippedProgramsInPlaceAndUninstallTakesBackExactlyThat) {
  Installed tree;
  ASSERT_TRUE(tree.ok) << tree.error;
  EXPECT_EQ(files_under(tree.prefix()), kLayout);
  for (const std::string& f : kLayout) {
    if (f.rfind("lib/", 0) != 0 && f != "bin/kvitems") continue;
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
  for (const char* d : {"lib/korvane", "share/korvane", "share/doc/korvane"})
    EXPECT_FALSE(fs::exists(tree.prefix() + "/" + d)) << d;
}

// The environment a test's korvane starts with: nothing of the caller's.
kvtest::Options korvane_options(const std::string& korvane, const std::string& home_root,
                                std::vector<std::string> args = {}) {
  kvtest::Options o;
  o.argv = {korvane};
  o.argv.insert(o.argv.end(), args.begin(), args.end());
  o.env = {{"HOME", home_root}, {"KORVANE_SYSCONF", home_root + "/no-etc"}};
  o.unset_env = {"KORVANE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "KORVANE_PAUSE", "KORVANE_LOG", "SHELL"};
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
  kvtest::write_script(home + "/KVLHWS.COM", "env > \"$PWD/env.txt\"\n");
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
  kvtest::TempDir scratch;
  ASSERT_EQ(kvtest::import_items(scratch.path() + "/defaults",
                                 read_file(kSource + "/share/default-items.txt")), 0);
  EXPECT_EQ(exported(home + "/ACCSD15.DAT"), exported(scratch.path() + "/defaults"));
  EXPECT_TRUE(fs::is_directory(user.path() + "/.local/state/korvane"));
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
       {"KORVANE_PAUSE=error", "KORVANE_LOG=@/.local/state/korvane/launch.log"}},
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
    kvtest::Options o = korvane_options(tree.korvane(), t.path(), c.args);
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
      see_menu_and_quit(p, c.env.count("KORVANE_SYSCONF") ? "Site Item" : "Bash Shell");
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
  const Result asked = sh(env + quoted(korvane));
  EXPECT_EQ(asked.status, 1);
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

  // --take-over asks nothing; a session that runs ends at its SIGHUP.
  kvtest::Pty third(korvane_options(korvane, user.path(), {"--take-over"}));
  EXPECT_EQ(next.wait_exit(std::chrono::seconds(10)), 128 + SIGHUP) << next.dump();
  EXPECT_FALSE(third.screen_contains("[y/N]")) << third.dump();
  see_menu_and_quit(third, "Bash Shell");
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

TEST(Korvane, HelpVersionAndWrongUsage) {
  const std::string korvane = quoted(kBuild + "/bin/korvane");
  struct Case {
    std::string args;
    int status;
    std::vector<std::string> out, err;  // texts each stream must hold
  };
  const std::vector<Case> cases = {
      {"--help", 0, {"usage: korvane [--home DIR] [OFF]", "KORVANE_PAUSE", "KORVANE_LOG", "man korvane"}, {}},
      {"-h", 0, {"usage: korvane"}, {}},
      {"--version", 0, {std::string("korvane ") + KV_VERSION + "\n"}, {}},
      {"--bogus", 2, {}, {"korvane: unknown option --bogus", "usage: korvane"}},
      {"-c ls", 2, {}, {"unknown option -c", "usage: korvane"}},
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
    EXPECT_EQ(r.out.find('@'), std::string::npos) << "left unconfigured";
  }
}

TEST(Mkhome, LinkMakesAHomeOfLinksThatTheLoaderTakes) {
  kvtest::TempDir t;
  const std::string home = t.path() + "/home";
  const std::string mkhome = "KORVANE_BIN=" + quoted(kvtest::bin_dir()) + " sh " + quoted(kSource + "/scripts/mkhome");
  ASSERT_EQ(sh(mkhome + " --link " + quoted(home)).status, 0);
  for (const std::string prog : {"KVLODER", "KORVAN1.EXE", "KCSUB1.EXE", "KCSUB2.EXE", "KCSUB3.EXE", "KVLHWS.COM"})
    EXPECT_EQ(fs::read_symlink(home + "/" + prog).string(), kvtest::bin_dir() + "/" + prog);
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

TEST(Deb, PackageHoldsTheLayoutUnderUsrAndLintianFindsNoError) {
  for (const char* tool : {"dpkg-deb", "dpkg-shlibdeps", "lintian"})
    if (!have(tool)) GTEST_SKIP() << tool << " is not installed";
  kvtest::TempDir out;
  const Result built = sh(std::string(KV_CPACK) + " -G DEB --config " + quoted(kBuild + "/CPackConfig.cmake") +
                          " -B " + quoted(out.path()));
  ASSERT_EQ(built.status, 0) << built.out << built.err;
  const std::string deb = out.path() + "/korvane_" + KV_VERSION + "-1_" +
                          arch() + ".deb";
  ASSERT_TRUE(fs::exists(deb)) << built.out;

  const Result contents = sh("dpkg-deb --contents " + quoted(deb));
  ASSERT_EQ(contents.status, 0) << contents.err;
  std::set<std::string> files, expected;
  std::istringstream in(contents.out);
  for (std::string line; std::getline(in, line);) {
    EXPECT_NE(line.find(" root/root "), std::string::npos) << line;
    const std::string path = line.substr(line.rfind(' ') + 1);
    if (path.back() != '/') files.insert(path);
  }
  for (const std::string& f : kLayout) expected.insert("./usr/" + f);
  EXPECT_EQ(files, expected);

  const Result info = sh("dpkg-deb --info " + quoted(deb));
  for (const std::string& field : std::vector<std::string>{"Package: korvane", std::string("Version: ") + KV_VERSION + "-1", "Section: utils",
                                   "Maintainer: ", "Description: ", "Depends: "})
    EXPECT_NE(info.out.find("\n " + field), std::string::npos) << field << "\n" << info.out;
  EXPECT_NE(info.out.find("libc6"), std::string::npos) << "dependencies from the shared libraries";

  const Result lint = sh("lintian --tag-display-limit 0 " + quoted(deb));
  EXPECT_TRUE(lines_with(lint.out, "E:").empty()) << lint.out;
}

}  // namespace
