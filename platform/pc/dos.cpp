// Process, directory and file services of the PC platform, on the host.
#include "platform/pc/dos.h"

#include "platform/pc/command_word.h"
#include "platform/pc/process.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace kv::platform {

namespace {

using Components = std::vector<std::string>;

// The drives: which one is current (0: none, the host's own file system)
// and each drive's current directory below its root.
struct Drives {
  char current = 0;
  std::array<Components, 26> cwd;
};

Drives& drives() {
  static Drives d;
  return d;
}

bool is_drive_path(const char* path) {
  return path && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

char drive_letter(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

bool drive_root(char letter, std::string& root) {
  const std::string var = std::string("KORVANE_DRIVE_") + letter;
  const char* v = std::getenv(var.c_str());
  if (!v || !*v) return false;
  root = v;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return true;
}

bool is_sep(char c) { return c == '\\' || c == '/'; }

// Names of `rest` taken from `base` (or from the root when it begins with
// a separator); "." and ".." as on the original platform, never above root.
Components resolve(const Components& base, std::string_view rest) {
  Components out;
  if (rest.empty() || !is_sep(rest.front())) out = base;
  std::size_t i = 0;
  while (i <= rest.size()) {
    std::size_t j = i;
    while (j < rest.size() && !is_sep(rest[j])) ++j;
    const std::string_view part = rest.substr(i, j - i);
    if (part == "..") {
      if (!out.empty()) out.pop_back();
    } else if (!part.empty() && part != ".") {
      out.emplace_back(part);
    }
    i = j + 1;
  }
  return out;
}

std::string join(const std::string& root, const Components& names) {
  std::string out = root;
  for (const std::string& n : names) {
    if (out.empty() || out.back() != '/') out += '/';
    out += n;
  }
  return out;
}

// Where a path lies: on which drive (0 for the host), and its names there.
struct Place {
  char drive = 0;
  Components names;
  std::string host;
};

bool place_of(const char* path, Place& p) {
  Drives& d = drives();
  std::string_view rest;
  if (is_drive_path(path)) {
    p.drive = drive_letter(path[0]);
    rest = std::string_view(path + 2);
  } else if (d.current && path[0] != '/') {
    p.drive = d.current;
    rest = std::string_view(path);
  } else {
    p.drive = 0;
    p.host = path;
    return true;
  }
  std::string root;
  if (!drive_root(p.drive, root)) return false;
  p.names = resolve(d.cwd[p.drive - 'A'], rest);
  p.host = join(root, p.names);
  return true;
}

std::string shell_quote(std::string_view s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

bool executable_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

bool regular_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The file `word` names along the search path; empty when none.
std::string search_path(const std::string& word) {
  const char* path = std::getenv("PATH");
  const std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t i = 0;
  while (i <= dirs.size()) {
    std::size_t j = dirs.find(':', i);
    if (j == std::string::npos) j = dirs.size();
    std::string dir = dirs.substr(i, j - i);
    if (dir.empty()) dir = ".";
    if (executable_file(dir + "/" + word)) return dir + "/" + word;
    i = j + 1;
  }
  return {};
}

// A plain name is looked for in the current directory first, unless a
// locked session said otherwise.
bool g_current_dir_first = true;

bool in_current_dir(const std::string& word) { return g_current_dir_first && regular_file(word); }

enum class FirstWord { Checked, Missing, MaybeBuiltin, ShellDecides };

// A word the shell takes as it stands (no quoting, expansion or globbing).
bool plain_word(std::string_view word) {
  for (unsigned char c : word) {
    const bool ok = std::isalnum(c) || std::string_view("._/+-,:@%=").find(static_cast<char>(c)) != std::string_view::npos;
    if (!ok) return false;
  }
  return true;
}

// Applies the current-directory-first rule and the drive translation to the
// first word, and tells whether the program it names can be started.
FirstWord prepare(std::string& cmd) {
  const std::size_t b = cmd.find_first_not_of(" \t");
  if (b == std::string::npos) return FirstWord::MaybeBuiltin;
  std::size_t e = cmd.find_first_of(" \t", b);
  if (e == std::string::npos) e = cmd.size();
  const std::string word = cmd.substr(b, e - b);
  if (is_drive_path(word.c_str())) {
    Place p;
    if (!place_of(word.c_str(), p) || !executable_file(p.host)) return FirstWord::Missing;
    cmd.replace(b, e - b, shell_quote(p.host));
    return FirstWord::Checked;
  }
  if (!plain_word(word)) {
    // Quotes, ";" or a line end: the program the shell will start, read
    // as the shell reads it, must be there all the same.
    const char* home = std::getenv("HOME");
    const LaunchWord w = launch_word(cmd, home ? home : "");
    if (w.kind != LaunchWord::Kind::Program) return FirstWord::ShellDecides;
    std::string tested;
    return look_for_program(w.word, tested) == ProgramFound::Yes ? FirstWord::ShellDecides : FirstWord::Missing;
  }
  if (word.find('/') != std::string::npos)
    return executable_file(word) ? FirstWord::Checked : FirstWord::Missing;
  if (in_current_dir(word)) {
    if (!executable_file(word)) return FirstWord::Missing;
    cmd.insert(b, "./");
    return FirstWord::Checked;
  }
  return search_path(word).empty() ? FirstWord::MaybeBuiltin : FirstWord::Checked;
}

// The program a first word names, by the same rule as prepare: a drive
// path translated, a path as it stands, a file of the current directory,
// then the search path.  `arg0` is the name the program is given, as the
// shell would give it.  False when no program can be started.
bool find_program(const std::string& word, std::string& file, std::string& arg0) {
  if (is_drive_path(word.c_str())) {
    Place p;
    if (!place_of(word.c_str(), p) || !executable_file(p.host)) return false;
    file = arg0 = p.host;
    return true;
  }
  if (word.find('/') != std::string::npos || in_current_dir(word)) {
    file = arg0 = word.find('/') != std::string::npos ? word : "./" + word;
    return executable_file(file);
  }
  arg0 = word;
  file = search_path(word);
  return !file.empty();
}

int return_code(const ChildEnd& end) {
  if (!end.started) return -1;
  if (WIFSIGNALED(end.status)) return 128 + WTERMSIG(end.status);
  if (!WIFEXITED(end.status)) return -1;
  return WEXITSTATUS(end.status);
}

}  // namespace

bool host_path(const char* path, std::string& out) {
  Place p;
  if (!path || !*path || !place_of(path, p)) return false;
  out = p.host;
  return true;
}

HomeLock::~HomeLock() {
  if (fd_ >= 0) ::close(fd_);  // releases the lock
}

HomeLock::Take HomeLock::take() {
  holder_ = 0;
  // A holder may end between our try and our question: then try again.
  for (int attempt = 0; attempt < 10; ++attempt) {
    struct stat st;
    // Nothing but a regular file is opened: not a FIFO, not a device.
    if (::lstat(kHomeLockFile, &st) == 0 && !S_ISREG(st.st_mode)) {
      errno = S_ISLNK(st.st_mode) ? ELOOP : EINVAL;
      return Take::Failed;
    }
    const int fd = ::open(kHomeLockFile, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) return Take::Failed;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      errno = EINVAL;
      return Take::Failed;
    }
    struct flock lk {};
    lk.l_type = F_WRLCK;
    lk.l_whence = SEEK_SET;
    if (::fcntl(fd, F_SETLK, &lk) == 0) {
      fd_ = fd;
      const std::string line = std::to_string(::getpid()) + "\n";
      // Written over the last holder's line and cut only where that was
      // longer: truncating to nothing makes the file system flush it,
      // which costs milliseconds at every start.
      const ssize_t n = ::pwrite(fd, line.data(), line.size(), 0);
      struct stat st {};
      if (n == static_cast<ssize_t>(line.size()) && ::fstat(fd, &st) == 0 && st.st_size > n)
        (void)!::ftruncate(fd, n);
      return Take::Held;
    }
    const int err = errno;
    if (err != EACCES && err != EAGAIN) {
      ::close(fd);
      errno = err;
      return Take::Failed;
    }
    struct flock who = lk;
    const bool asked = ::fcntl(fd, F_GETLK, &who) == 0;
    // Closing our descriptor drops no lock of the holder's.
    ::close(fd);
    if (asked && who.l_type != F_UNLCK) {
      holder_ = who.l_pid;
      return Take::InUse;
    }
  }
  errno = EAGAIN;
  return Take::Failed;
}

int write_refused(const char* path) {
  if (::access(path, W_OK) == 0 || errno == ENOENT) return 0;
  return errno;
}

bool file_present(const char* path) {
  std::string host;
  struct stat st;
  return host_path(path, host) && !host.empty() && ::stat(host.c_str(), &st) == 0;
}

ProgramFound look_for_program(const std::string& word, std::string& tested) {
  const auto status = [](const std::string& file) {
    struct stat st;
    if (::stat(file.c_str(), &st) != 0) return ProgramFound::NotFound;
    return executable_file(file) ? ProgramFound::Yes : ProgramFound::NotExecutable;
  };
  tested = word;
  if (is_drive_path(word.c_str())) {
    Place p;
    if (!place_of(word.c_str(), p)) return ProgramFound::NotFound;
    tested = p.host;
    return status(tested);
  }
  if (word.empty()) return ProgramFound::NotFound;
  if (word.find('/') != std::string::npos || in_current_dir(word)) return status(word);
  const std::string found = search_path(word);
  if (found.empty()) return ProgramFound::NotFound;
  tested = found;
  return ProgramFound::Yes;
}

int change_dir(const char* path) {
  if (!path || !*path) {
    errno = ENOENT;
    return -1;
  }
  Drives& d = drives();
  // A drive letter and colon alone change the drive only.
  const bool drive_only = is_drive_path(path) && path[2] == '\0';
  Place p;
  if (!place_of(path, p)) {
    errno = ENOENT;
    return -1;
  }
  if (p.host.empty()) {
    errno = ENOENT;
    return -1;
  }
  if (::chdir(p.host.c_str()) != 0) return -1;
  d.current = p.drive;
  if (p.drive && !drive_only) d.cwd[p.drive - 'A'] = p.names;
  return 0;
}

std::string current_dir() {
  const Drives& d = drives();
  if (d.current) {
    std::string out = std::string(1, d.current) + ":\\";
    const Components& names = d.cwd[d.current - 'A'];
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i) out += '\\';
      out += names[i];
    }
    return out;
  }
  char buf[PATH_MAX];
  return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

int run_program(std::vector<std::string> argv) {
  if (argv.empty()) return -1;
  std::string file;
  errno = 0;
  if (!find_program(argv[0], file, argv[0])) {
    note_failed_start(errno != 0 ? errno : ENOENT);
    return -1;
  }
  // PWD names the directory the program starts in, as a shell between
  // would have set it.
  char here[PATH_MAX];
  if (::getcwd(here, sizeof here)) ::setenv("PWD", here, 1);
  return return_code(run_process(file, argv));
}

void set_current_dir_first(bool on) { g_current_dir_first = on; }

int run_program_in(const std::string& dir, const std::vector<std::string>& argv) {
  if (argv.empty()) return -1;
  char here[PATH_MAX];
  if (::getcwd(here, sizeof here)) ::setenv("PWD", here, 1);
  return return_code(run_process(dir + "/" + argv[0], argv));
}

int run_command(const char* command_line) {
  std::string cmd = command_line ? command_line : "";
  if (!needs_shell(cmd)) return run_program(command_words(cmd));

  const FirstWord first = prepare(cmd);
  if (first == FirstWord::Missing) return -1;
  const int rc = return_code(run_process("/bin/sh", {"sh", "-c", cmd}));
  // The command processor's own "not found" for a name we could not find.
  if (rc == 127 && first == FirstWord::MaybeBuiltin) return -1;
  if ((rc == 126 || rc == 127) && first == FirstWord::ShellDecides) return -1;
  return rc;
}

}  // namespace kv::platform
