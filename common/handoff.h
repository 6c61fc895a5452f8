// Hand-off between the loader and the accessors: accessor codes, the quit
// and return tokens, the launch file and the argument relay.
#pragma once
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kv {

// Accessor codes: 8 characters each, letters, digits, '-' and '_' only
// (they travel on command lines that a shell reads).
constexpr std::string_view kMainCode = "KVACC-M1";
constexpr std::string_view kSub1Code = "KVACC-S1";
constexpr std::string_view kSub2Code = "KVACC-S2";
constexpr std::string_view kSub3Code = "KVACC-S3";
// Written by the main accessor's second EXIT line: ends the system (16).
constexpr std::string_view kQuitToken = "KV-QUIT-SYSTEM-0";
// Written by each sub-accessor's second EXIT line: back to the main (18).
constexpr std::string_view kSub1Return = "KV-RETURN-SUB1-000";
constexpr std::string_view kSub2Return = "KV-RETURN-SUB2-000";
constexpr std::string_view kSub3Return = "KV-RETURN-SUB3-000";

static_assert(kMainCode.size() == 8 && kSub1Code.size() == 8 &&
              kSub2Code.size() == 8 && kSub3Code.size() == 8);
static_assert(kQuitToken.size() == 16);
static_assert(kSub1Return.size() == 18 && kSub2Return.size() == 18 &&
              kSub3Return.size() == 18);

constexpr const char* kLaunchFile = "ACCSLNCH.DAT";
// Set by the loader, with KORVANE_KEEP_BAR, for the menu that runs after
// a user program: the command part that program was started from.
constexpr const char* kBarCommandVar = "KV_BAR_COMMAND";
constexpr const char* kScratchFile = "accs.tmp";
constexpr std::size_t kLaunchBlockSize = 200;
using LaunchBlock = std::array<char, kLaunchBlockSize>;

// The argument relay: passes `arg` through a scratch file and leaves its
// first word in `out` (capacity bytes, terminator included).  The file is
// one in memory where the system can make one, so that the relay needs no
// room in the home; otherwise one in the current directory, without a
// name or named accs.tmp, a dot and a suffix of its own, so that relays of
// programs started at the same moment never meet and a file of the user's
// named accs.tmp is left alone; it is gone when the relay returns.  False when the relay failed; `out` then holds
// an empty text and must not be used as the argument.
bool arg_relay(const char* arg, char* out, std::size_t capacity);

// The launch block: command part, then the writer's code, then a zero byte.
LaunchBlock make_launch_block(std::string_view command, std::string_view code);

// Link, NotRegular: what stands at the launch file's name is a link, or a
// FIFO, device, socket or directory; it was neither written nor waited on.
enum class LaunchWrite { Ok, CreateFailed, WriteFailed, Link, NotRegular };
// Writes the whole 200-byte block to ACCSLNCH.DAT in the current directory,
// never through a link and only into a regular file.
LaunchWrite write_launch_block(const LaunchBlock& block);

// True for the code of one of the four accessors (exact comparison).
bool is_accessor_code(std::string_view code);

enum class LaunchRead { Ok, OpenFailed, ReadFailed, Link, NotRegular };
// Reads up to 200 bytes of ACCSLNCH.DAT in the current directory into
// `buf`; `got` receives the number of bytes read.  As for writing, only a
// regular file is read, never through a link.
LaunchRead read_launch_block(LaunchBlock& buf, std::size_t& got);

// The error-stream line for a hand-off file refused for what stands at its
// name ("ACCSLNCH.DAT: is a symbolic link", "ACCSLNCH.DAT: not a regular
// file"); empty for any other outcome, which the screen alone reports.
std::string refusal_line(std::string_view file, LaunchWrite w);
std::string refusal_line(std::string_view file, LaunchRead r);
// The line for a file that is not a regular file.
std::string not_regular_line(std::string_view file);

// A launch request split into its command part and the writer's code.
struct LaunchRequest {
  std::string_view command;
  std::string_view code;
};
// The request text is the bytes before the first zero byte among the `got`
// bytes read; its last 8 characters are the code.  Empty when there is no
// zero byte or the text is shorter than 8 characters.
std::optional<LaunchRequest> split_request(const char* buf, std::size_t got);

enum class RequestKind { Quit, ReturnToMain, SwitchSub, Command };
struct RequestAction {
  RequestKind kind;
  std::string_view next;  // code of the accessor to run next (none on Quit)
};
// Decides what a command part asks for; `code` is the writer's code.
RequestAction classify_request(std::string_view command, std::string_view code);

}  // namespace kv
