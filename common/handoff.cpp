// Hand-off files: the argument relay through accs.tmp (kept in memory
// where the system allows) and the launch file.
#include "common/handoff.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/files/safefile.h"

namespace kv {

namespace {

// Reads the first word back from the start, cut to capacity - 1 characters.
bool relay_read(std::FILE* f, char* out, std::size_t capacity) {
  std::rewind(f);
  std::string word;
  int c;
  while ((c = std::fgetc(f)) != EOF && std::isspace(static_cast<unsigned char>(c))) {
  }
  while (c != EOF && !std::isspace(static_cast<unsigned char>(c))) {
    word.push_back(static_cast<char>(c));
    c = std::fgetc(f);
  }
  if (std::ferror(f)) return false;
  const std::size_t n = std::min(word.size(), capacity - 1);
  std::memcpy(out, word.data(), n);
  out[n] = '\0';
  return true;
}

}  // namespace

bool arg_relay(const char* arg, char* out, std::size_t capacity) {
  if (capacity == 0) return false;
  out[0] = '\0';
  if (!arg) return false;
  // In memory where the system allows: a full or read-only home does not
  // stop a program at its start.  The scratch file is the fallback.
  std::string name;
  std::FILE* f = platform::create_memory_stream(kScratchFile);
  if (!f) f = platform::create_scratch_stream(kScratchFile, name);
  if (!f) return false;
  bool ok = std::fprintf(f, "%s", arg) >= 0 && std::fflush(f) == 0 && relay_read(f, out, capacity);
  if (std::fclose(f) != 0) ok = false;
  if (!name.empty() && !platform::remove_file(name.c_str())) ok = false;
  if (!ok) out[0] = '\0';
  return ok;
}

LaunchBlock make_launch_block(std::string_view command, std::string_view code) {
  LaunchBlock block{};
  // The request and its zero byte must fit; the code always stays whole at
  // the end, so an over-long command part is cut (path slots hold 127).
  if (code.size() > kLaunchBlockSize - 1) code = code.substr(0, kLaunchBlockSize - 1);
  const std::size_t room = kLaunchBlockSize - 1 - code.size();
  if (command.size() > room) command = command.substr(0, room);
  std::memcpy(block.data(), command.data(), command.size());
  std::memcpy(block.data() + command.size(), code.data(), code.size());
  return block;
}

LaunchWrite write_launch_block(const LaunchBlock& block) {
  switch (platform::create_file(kLaunchFile, block.data(), block.size())) {
    case platform::FileCreate::Ok: return LaunchWrite::Ok;
    case platform::FileCreate::CreateFailed: return LaunchWrite::CreateFailed;
    case platform::FileCreate::Link: return LaunchWrite::Link;
    case platform::FileCreate::NotRegular: return LaunchWrite::NotRegular;
    case platform::FileCreate::WriteFailed: break;
  }
  return LaunchWrite::WriteFailed;
}

bool is_accessor_code(std::string_view code) {
  return code == kMainCode || code == kSub1Code || code == kSub2Code || code == kSub3Code;
}

LaunchRead read_launch_block(LaunchBlock& buf, std::size_t& got) {
  // The loader's own request file: a link there was planted.
  switch (platform::read_file_start(kLaunchFile, buf.data(), buf.size(), got, platform::Links::Refuse)) {
    case platform::FileRead::Ok: return LaunchRead::Ok;
    case platform::FileRead::NotOpened: return LaunchRead::OpenFailed;
    case platform::FileRead::Link: return LaunchRead::Link;
    case platform::FileRead::NotRegular: return LaunchRead::NotRegular;
    case platform::FileRead::Failed: break;
  }
  return LaunchRead::ReadFailed;
}

namespace {

std::string link_line(std::string_view file) { return std::string(file) + ": is a symbolic link"; }

}  // namespace

std::string not_regular_line(std::string_view file) { return std::string(file) + ": not a regular file"; }

std::string refusal_line(std::string_view file, LaunchWrite w) {
  if (w == LaunchWrite::Link) return link_line(file);
  if (w == LaunchWrite::NotRegular) return not_regular_line(file);
  return {};
}

std::string refusal_line(std::string_view file, LaunchRead r) {
  if (r == LaunchRead::Link) return link_line(file);
  if (r == LaunchRead::NotRegular) return not_regular_line(file);
  return {};
}

std::optional<LaunchRequest> split_request(const char* buf, std::size_t got) {
  const void* zero = std::memchr(buf, '\0', got);
  if (!zero) return std::nullopt;
  const std::string_view text(buf, static_cast<const char*>(zero) - buf);
  if (text.size() < 8) return std::nullopt;
  return LaunchRequest{text.substr(0, text.size() - 8), text.substr(text.size() - 8)};
}

RequestAction classify_request(std::string_view command, std::string_view code) {
  const auto begins = [command](std::string_view token) {
    return command.substr(0, token.size()) == token;
  };
  if (begins(kQuitToken)) return {RequestKind::Quit, {}};
  if (begins(kSub1Return) || begins(kSub2Return) || begins(kSub3Return))
    return {RequestKind::ReturnToMain, kMainCode};
  for (std::string_view sub : {kSub1Code, kSub2Code, kSub3Code})
    if (command == sub) return {RequestKind::SwitchSub, sub};
  return {RequestKind::Command, code};
}

}  // namespace kv
