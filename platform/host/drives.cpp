// The drives: letters that name host directories, each with its own
// current directory.
#include "platform/host/drives.h"

#include <sys/stat.h>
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

}  // namespace

bool is_drive_path(std::string_view path) {
  return path.size() >= 2 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) && path[1] == ':';
}

bool host_path(const char* path, std::string& out) {
  Place p;
  if (!path || !*path || !place_of(path, p)) return false;
  out = p.host;
  return true;
}

bool file_present(const char* path) {
  std::string host;
  struct stat st;
  return host_path(path, host) && !host.empty() && ::stat(host.c_str(), &st) == 0;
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

}  // namespace kv::platform
