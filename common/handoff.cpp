// Hand-off files: the argument relay through accs.tmp and the launch file.
#include "common/handoff.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/safefile.h"

namespace kv {

namespace {

bool relay_write(const char* arg) {
  std::FILE* f = platform::create_new_stream(kScratchFile);
  if (!f) return false;
  bool ok = std::fprintf(f, "%s", arg) >= 0;
  if (std::fclose(f) != 0) ok = false;
  return ok;
}

// Reads the first word back, cut to capacity - 1 characters.
bool relay_read(char* out, std::size_t capacity) {
  std::FILE* f = platform::open_read_stream(kScratchFile);
  if (!f) return false;
  std::string word;
  int c;
  while ((c = std::fgetc(f)) != EOF && std::isspace(static_cast<unsigned char>(c))) {
  }
  while (c != EOF && !std::isspace(static_cast<unsigned char>(c))) {
    word.push_back(static_cast<char>(c));
    c = std::fgetc(f);
  }
  const bool ok = !std::ferror(f);
  std::fclose(f);
  if (!ok) return false;
  const std::size_t n = std::min(word.size(), capacity - 1);
  std::memcpy(out, word.data(), n);
  out[n] = '\0';
  return true;
}

}  // namespace

bool arg_relay(const char* arg, char* out, std::size_t capacity) {
  if (capacity == 0) return false;
  out[0] = '\0';
  // A scratch file left behind, or planted there as a link, goes first.
  if (!arg || !platform::remove_file(kScratchFile)) return false;
  bool ok = relay_write(arg) && relay_read(out, capacity);
  if (!platform::remove_file(kScratchFile)) ok = false;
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
    case platform::FileReplace::Ok: return LaunchWrite::Ok;
    case platform::FileReplace::CreateFailed: return LaunchWrite::CreateFailed;
    case platform::FileReplace::WriteFailed: break;
  }
  return LaunchWrite::WriteFailed;
}

bool is_accessor_code(std::string_view code) {
  return code == kMainCode || code == kSub1Code || code == kSub2Code || code == kSub3Code;
}

LaunchRead read_launch_block(LaunchBlock& buf, std::size_t& got) {
  switch (platform::read_file_start(kLaunchFile, buf.data(), buf.size(), got)) {
    case platform::FileRead::Ok: return LaunchRead::Ok;
    case platform::FileRead::NotOpened: return LaunchRead::OpenFailed;
    case platform::FileRead::Failed: break;
  }
  return LaunchRead::ReadFailed;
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
