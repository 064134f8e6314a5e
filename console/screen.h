// What the editor has drawn on the terminal below the prompt's first row,
// and the escape sequences that turn it into a new layout. Only the glyphs
// from the first one that differs are written again, so a keystroke at the
// end of the line writes that character alone.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "console/line_layout.h"

namespace zel::console {

class Screen {
public:
    explicit Screen(uint32_t columns) : columns_(columns < 2 ? 2 : columns) {}

    // Appends to `out` what turns the drawn glyphs into the layout's, and
    // places the cursor.
    void render(const Layout& next, std::string& out);
    // Moves the cursor below the drawn input, at the start of a new row.
    void finish(std::string& out);
    // The window changed width: the rows drawn are cleared, from the
    // prompt's first row as far as it can still be found, and nothing
    // counts as drawn.
    void resize(uint32_t columns, std::string& out);
    // Takes the drawn input off the screen: the cursor goes to the prompt's
    // first row, which is cleared with all below it; nothing counts as drawn.
    void clear(std::string& out);
    // The whole window was cleared, the cursor put at its top left.
    void forget();
    uint32_t columns() const { return columns_; }

private:
    void move_to(Position p, std::string& out);

    uint32_t columns_;
    std::vector<Glyph> shown_;
    Position shown_end_{};
    Position at_{};        // the cursor; col == columns_ right after the last cell of a row was written
    uint32_t rows_ = 1;    // rows from the prompt's first that exist on the terminal
};

}  // namespace zel::console
