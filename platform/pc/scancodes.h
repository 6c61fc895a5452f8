// Scan codes of the PC keyboard keys the system knows, as the keyboard
// service reports them: the key decoder makes them, the console's key
// codes and the editor's input filters read them.
#pragma once
#include <cstdint>

namespace kv::platform {

namespace scan {
constexpr std::uint8_t kEsc = 0x01;
constexpr std::uint8_t kBackspace = 0x0E;
constexpr std::uint8_t kTab = 0x0F;
// No PC key: a typed character that code page 437 lacks, where the decoder
// is asked to tell of one (DecoderState::report_unmapped).
constexpr std::uint8_t kUnmapped = 0xFF;
constexpr std::uint8_t kEnter = 0x1C;
constexpr std::uint8_t kF1 = 0x3B;  // F2..F10 follow: 0x3C..0x44
constexpr std::uint8_t kF4 = 0x3E;
constexpr std::uint8_t kF11 = 0x85;
constexpr std::uint8_t kF12 = 0x86;
constexpr std::uint8_t kHome = 0x47;
constexpr std::uint8_t kUp = 0x48;
constexpr std::uint8_t kPgUp = 0x49;
constexpr std::uint8_t kLeft = 0x4B;
constexpr std::uint8_t kRight = 0x4D;
constexpr std::uint8_t kEnd = 0x4F;
constexpr std::uint8_t kDown = 0x50;
constexpr std::uint8_t kPgDn = 0x51;
constexpr std::uint8_t kIns = 0x52;
constexpr std::uint8_t kDel = 0x53;
}  // namespace scan

// getkey's code of a key without a character: 256 + its scan code.
constexpr int extended_key(std::uint8_t scan_code) { return 256 + scan_code; }

}  // namespace kv::platform
