// The prompt area of the editor's screens.
#pragma once

namespace kv::edscreen {

// Blanks rows 15 to 22 from column 0, `width` blanks a row, light gray
// on black.
void clear_prompt(int width = 78);

}  // namespace kv::edscreen
