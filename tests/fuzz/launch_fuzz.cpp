// The launch request: split and classification of whatever bytes the
// launch file holds, and a block written by make_launch_block read back.
#include <cstring>
#include <string_view>

#include "common/handoff.h"
#include "tests/fuzz/fuzz.h"

namespace {

bool has_zero(std::string_view s) { return s.find('\0') != std::string_view::npos; }

bool inside(std::string_view part, const char* buf, std::size_t got) {
  return part.data() >= buf && part.data() + part.size() <= buf + got;
}

void check_action(std::string_view command, std::string_view code) {
  const kv::RequestAction a = kv::classify_request(command, code);
  switch (a.kind) {
    case kv::RequestKind::Quit:
      KV_FUZZ_CHECK(a.next.empty());
      KV_FUZZ_CHECK(command.substr(0, kv::kQuitToken.size()) == kv::kQuitToken);
      return;
    case kv::RequestKind::ReturnToMain:
      KV_FUZZ_CHECK(a.next == kv::kMainCode);
      return;
    case kv::RequestKind::SwitchSub:
      KV_FUZZ_CHECK(a.next == command && kv::is_accessor_code(a.next) && a.next != kv::kMainCode);
      return;
    case kv::RequestKind::Command:
      // The program runs and the accessor that asked for it comes back.
      KV_FUZZ_CHECK(a.next == code);
      return;
  }
  KV_FUZZ_CHECK(!"a kind of request outside the four");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* buf = reinterpret_cast<const char*>(data);
  const std::string_view all(buf, size);

  // The file's bytes as read: the request ends at the first zero byte.
  const auto req = kv::split_request(buf, size);
  const std::size_t zero = all.find('\0');
  if (zero == std::string_view::npos || zero < 8) {
    KV_FUZZ_CHECK(!req);
  } else {
    KV_FUZZ_CHECK(req);
    KV_FUZZ_CHECK(inside(req->command, buf, size) && inside(req->code, buf, size));
    KV_FUZZ_CHECK(req->code.size() == 8 && req->command.size() + 8 == zero);
    KV_FUZZ_CHECK(req->command.data() == buf && req->code.data() == buf + zero - 8);
    check_action(req->command, req->code);
  }

  // A block the accessors write: the input's last 8 bytes as the code,
  // the rest as the command part.  Read back it gives both, the command
  // cut to what fits beside the code and the zero byte.
  if (size < 8) return 0;
  const std::string_view command = all.substr(0, size - 8), code = all.substr(size - 8);
  if (has_zero(command) || has_zero(code)) return 0;
  const kv::LaunchBlock block = kv::make_launch_block(command, code);
  const auto back = kv::split_request(block.data(), block.size());
  KV_FUZZ_CHECK(back);
  KV_FUZZ_CHECK(back->code == code);
  KV_FUZZ_CHECK(back->command == command.substr(0, kv::kLaunchBlockSize - 1 - 8));
  check_action(back->command, back->code);
  return 0;
}
