// The mouse driver and the menu's click decision over terminal bytes and
// service calls in any order: the pointer stays on the screen, the
// answers are in driver units of it, a press taken in while the pointer
// shows is never lost before a state query has reported it, without a
// driver nothing answers, and a click's action follows from where it is.
#include <string_view>
#include <vector>

#include "menu/menu.h"
#include "platform/pc/mousedrv.h"
#include "platform/terminal/keys.h"
#include "tests/fuzz/fuzz.h"

namespace {

namespace drv = kv::platform::mousedrv;
using kv::platform::MouseReport;

void check_click(int row, int col, int bar_row) {
  const int half = col / 2;
  const kv::Click c = kv::click_action(row, half, bar_row);
  const bool in_columns = half >= 8 && half <= 30;
  const bool on_lines = row >= kv::kFirstRow && row <= kv::kExit2Row;
  if (!in_columns || (!on_lines && row != bar_row)) KV_FUZZ_CHECK(c == kv::Click::None);
  else if (row == bar_row) KV_FUZZ_CHECK(c == kv::Click::Launch);
  else KV_FUZZ_CHECK(c == kv::Click::MoveBar);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool detected = data[0] & 1;
  std::size_t i = 1;
  const auto next = [&]() -> std::uint8_t { return i < size ? data[i++] : 0; };
  drv::DriverState s;
  kv::platform::DecoderState dec;
  std::vector<MouseReport> arrived;
  std::vector<kv::platform::Key> keys;
  int bar_row = kv::kFirstRow;
  while (i < size) {
    const std::uint8_t op = next();
    if (op % 8 == 0 || op % 8 == 7) {
      // Terminal bytes, decoded as they would arrive; 7 also times out.
      const std::size_t n = next() % 24;
      std::string bytes;
      for (std::size_t k = 0; k < n && i < size; ++k) bytes += static_cast<char>(next());
      kv::platform::decode_input(dec, bytes, op % 8 == 7, keys, arrived);
      continue;
    }
    static constexpr std::uint16_t kFunctions[] = {0, 1, 2, 3, 4, 6};
    kv::REGS r{};
    r.x.ax = kFunctions[(op % 8) - 1];
    r.x.bx = next() % 4;
    r.x.cx = static_cast<std::uint16_t>(next() * 4);
    r.x.dx = static_cast<std::uint16_t>(next() * 2);
    const kv::REGS before = r;
    const drv::DriverState pre = s;
    const bool room = s.held.size() + arrived.size() <= drv::kMaxHeld;
    drv::driver_call(s, r, arrived, detected);
    arrived.clear();

    KV_FUZZ_CHECK(s.row >= 0 && s.row < drv::kRows && s.col >= 0 && s.col < drv::kCols);
    KV_FUZZ_CHECK(s.held.size() <= drv::kMaxHeld);
    if (!pre.installed && before.x.ax != 0) {
      KV_FUZZ_CHECK(r.x.ax == before.x.ax && r.x.bx == before.x.bx && r.x.cx == before.x.cx &&
                    r.x.dx == before.x.dx);
      continue;
    }
    if (pre.installed && pre.shown && room && before.x.ax != 0)
      for (int b = 0; b < drv::kButtonCount; ++b)
        if (pre.buttons[b].down && !pre.buttons[b].seen) KV_FUZZ_CHECK(s.buttons[b].down);
    if (before.x.ax == 3) {
      KV_FUZZ_CHECK((r.x.bx & ~7u) == 0);
      KV_FUZZ_CHECK(r.x.cx % drv::kCell == 0 && r.x.cx / drv::kCell < drv::kCols);
      KV_FUZZ_CHECK(r.x.dx % drv::kCell == 0 && r.x.dx / drv::kCell < drv::kRows);
      const int row = r.x.dx / drv::kCell, col = r.x.cx / drv::kCell;
      check_click(row, col, bar_row);
      if (kv::click_action(row, col / 2, bar_row) == kv::Click::MoveBar) bar_row = row;
    }
    if (before.x.ax == 6 && before.x.bx < drv::kButtonCount) {
      KV_FUZZ_CHECK(s.buttons[before.x.bx].releases == 0);
      KV_FUZZ_CHECK(r.x.cx / drv::kCell < drv::kCols && r.x.dx / drv::kCell < drv::kRows);
    }
  }
  return 0;
}
