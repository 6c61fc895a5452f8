// The prompt area of the editor's screens.
#include "editor/edit_screen.h"

#include <string>

#include "common/console.h"
#include "editor/edit_texts.h"

namespace kv::edscreen {

void clear_prompt(int width) {
  const std::string blanks(static_cast<std::size_t>(width), ' ');
  for (int row = 15; row <= 22; ++row) ScreenPutString(blanks.c_str(), edtext::kPlain, 0, row);
}

}  // namespace kv::edscreen
