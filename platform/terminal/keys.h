// Key decoder: terminal input bytes in, PC keys and mouse reports out.
// Pure: it touches no terminal, so it tests without one.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc/mouse_report.h"
#include "platform/pc/scancodes.h"

namespace kv::platform {

// A key as the PC keyboard service gives it: scan code and character.
struct Key {
  std::uint8_t scan = 0;
  std::uint8_t ch = 0;
  // getkey's code: the character, or the extended code of a key without one.
  int code() const { return ch ? ch : extended_key(scan); }
  bool operator==(const Key& o) const { return scan == o.scan && ch == o.ch; }
};

// How long a lone ESC waits for the rest of a sequence before it counts
// as the Esc key: short on a terminal at hand, longer over a remote link,
// where the bytes of one key may arrive apart.
constexpr int kEscTimeoutMs = 50;
constexpr int kRemoteEscTimeoutMs = 500;
// The wait for these values of ESCDELAY (milliseconds, as ncurses takes
// it) and SSH_CONNECTION (getenv's results, null when unset).
int esc_timeout_ms(const char* escdelay, const char* ssh_connection);

// Where in a control sequence that grew too long to keep the input is:
// its bytes are dropped as they come, up to and with its final byte (or
// the end of a string: BEL or ST).
enum class Overlong { No, CsiParams, CsiInters, Ss3Params, String };

// A sequence longer than this is not kept but dropped as it comes.
constexpr std::size_t kMaxPending = 1024;

struct DecoderState {
  std::string pending;  // bytes of a sequence not yet complete
  Overlong overlong = Overlong::No;
  MouseButton x10_button = MouseButton::None;  // the X10 form reports no button on release
  // A character code page 437 lacks comes as scan::kUnmapped instead of
  // nothing, so that a prompt can tell the user it cannot take it.
  bool report_unmapped = false;
};

// Takes the input bytes `in` after what is pending and appends the keys
// and mouse reports they complete.  A sequence cut short stays pending
// unless `final` is set (no further byte came within the Esc timeout, or
// input ended), when it is taken as it stands: a lone ESC is the Esc key,
// anything else incomplete is dropped.  An ESC that begins no sequence is
// the Esc key, and what follows it keys of their own.  Unknown or broken sequences are
// swallowed whole; mouse reports never reach the keys.
void decode_input(DecoderState& st, std::string_view in, bool final,
                  std::vector<Key>& keys, std::vector<MouseReport>& mouse);

// The PC scan code of the key that types this ASCII character (US layout).
std::uint8_t ascii_scan_code(std::uint8_t ch);

}  // namespace kv::platform
