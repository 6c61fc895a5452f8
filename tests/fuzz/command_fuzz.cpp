// A launch request to the command that runs: the split and the kind of
// request, the program's directory, the shell test and the words run
// without a shell, and the drive paths among them.  The directory is a
// part of the command from its start; a command run without the shell is
// its words as the request has them, none holding what a shell would
// act on; a drive path never leads above the drive's root, whatever the
// drive's current directory.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/handoff.h"
#include "loader/loader.h"
#include "platform/host/command.h"
#include "platform/host/drives.h"
#include "tests/fuzz/fuzz.h"

namespace {

namespace fs = std::filesystem;
namespace dos = kv::platform;

constexpr std::string_view kShellSpecial = "|&;<>()$`\\\"' *?[#~=%\n";

// Drive C: a folder with a few folders in it.
const std::string& drive_root() {
  static const std::string root = [] {
    char tmpl[] = "/tmp/kv-fuzz-drive-XXXXXX";
    const char* made = ::mkdtemp(tmpl);
    if (!made) std::abort();
    const std::string r = made;
    static std::string to_remove = r;
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(to_remove, ec);
    });
    fs::create_directories(r + "/APPS/SUB");
    fs::create_directories(r + "/TOOLS");
    ::setenv("KORVANE_DRIVE_C", r.c_str(), 1);
    return r;
  }();
  return root;
}

bool drive_path(std::string_view w) {
  return w.size() >= 2 && ((w[0] >= 'A' && w[0] <= 'Z') || (w[0] >= 'a' && w[0] <= 'z')) && w[1] == ':';
}

// A host path under the root, with no "." or ".." among its names.
void check_under_root(const std::string& host) {
  const std::string& root = drive_root();
  KV_FUZZ_CHECK(host.compare(0, root.size(), root) == 0);
  KV_FUZZ_CHECK(host.size() == root.size() || host[root.size()] == '/');
  std::size_t i = root.size();
  while (i < host.size()) {
    const std::size_t j = host.find('/', i + 1);
    const std::string_view name = std::string_view(host).substr(i + 1, (j == std::string::npos ? host.size() : j) - i - 1);
    KV_FUZZ_CHECK(name != ".." && name != "." && !name.empty());
    i = j == std::string::npos ? host.size() : j;
  }
}

// Each word that names a place on the drive: a drive path, or, while the
// drive is current, any word that is not a host path ("/...").
void check_words(std::string_view command, bool on_drive) {
  for (const std::string& w : dos::command_words(command)) {
    std::string host;
    if ((drive_path(w) || (on_drive && w[0] != '/')) && dos::host_path(w.c_str(), host)) check_under_root(host);
  }
}

void check_command(std::string_view command) {
  // Each run from the same place: drive C at its root, the fuzzer's own
  // directory current (it writes its files there).
  static const std::string start = fs::current_path().string();
  dos::change_dir("C:\\");
  dos::change_dir(start.c_str());
  const std::string dir = kv::program_dir(command);
  KV_FUZZ_CHECK(command.substr(0, dir.size()) == dir);

  const std::vector<std::string> words = dos::command_words(command);
  std::string joined, blanks_out;
  for (const std::string& w : words) {
    KV_FUZZ_CHECK(!w.empty() && w.find_first_of(" \t") == std::string::npos);
    joined += w;
  }
  for (char c : command)
    if (c != ' ' && c != '\t') blanks_out += c;
  KV_FUZZ_CHECK(joined == blanks_out);
  if (!dos::needs_shell(command)) {
    KV_FUZZ_CHECK(!words.empty());
    for (std::size_t k = 1; k < words.size(); ++k)
      KV_FUZZ_CHECK(words[k].find_first_of(kShellSpecial) == std::string::npos);
    if (!drive_path(words[0])) KV_FUZZ_CHECK(words[0].find_first_of(kShellSpecial) == std::string::npos);
  }

  // The drive paths as they lie from the host and from the drive, once
  // its directory is the program's, as the loader goes there to run it.
  check_words(command, false);
  if (dos::change_dir("C:\\APPS") == 0) {
    if (drive_path(dir)) dos::change_dir(dir.c_str());
    check_words(command, true);
    const std::string here = dos::current_dir();
    std::string host;
    if (dos::host_path(here.c_str(), host)) check_under_root(host);
  }
  dos::change_dir(start.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  drive_root();
  const char* buf = reinterpret_cast<const char*>(data);
  const std::string_view all(buf, size);
  // The launch file's bytes: a command of the request runs.
  if (const auto req = kv::split_request(buf, size)) {
    const kv::RequestAction a = kv::classify_request(req->command, req->code);
    if (a.kind == kv::RequestKind::Command) check_command(req->command);
    return 0;
  }
  // Else the bytes up to a zero byte as a command part, as an item's
  // path data holds one.
  check_command(all.substr(0, std::min(all.find('\0'), std::size_t{191})));
  return 0;
}
