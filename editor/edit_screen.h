// Drawing helpers shared by the editor's screens.
#pragma once
#include <string_view>
#include <vector>

namespace kv::edscreen {

// A copy of the whole screen, taken when made; put_back writes it again.
class SavedScreen {
 public:
  SavedScreen();
  void put_back() const;

 private:
  std::vector<unsigned char> cells_;
};

// Writes a run of one character with one attribute from (row, col) on
// through the video service; the cursor is left at (row, col).
void put_run(int row, int col, unsigned char ch, int attr, int count);
void put_text(int row, int col, int attr, std::string_view text);
// Blanks rows 15 to 22 from column 0, `width` blanks a row, light gray
// on black.
void clear_prompt(int width = 78);
// Sounds the speaker at hz for ms milliseconds.
void beep(int hz, unsigned ms);
// Reads keys until Esc.
void wait_esc();

}  // namespace kv::edscreen
