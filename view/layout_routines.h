// The layout dialect's routines: setting the facets of the faces it makes.
#pragma once
#include "runtime/cell.h"

namespace zel::view_routines {

// Values the change rule treats as it treats a string, a block or an
// object (ownership), or as a plain value (nothing); anything else goes to
// the rule.
enum Kind { OTHER, PLAIN, OWNED };
Kind kind_of(const Cell* v);
// Whether the face is one whose changes can be taken here at all: not
// shown, nothing reacting to it, face!'s own change handler.
bool fresh_face(const Cell* face, const Cell* sys);
// Sets field i of the face to the value: here when the change is one the
// rule would only give ownership for (fresh), else through the change
// handler; false when the handler was called.
bool set_facet(Cell* face, uint32_t i, const Cell* value, bool fresh);
// Whether a face appended to the pane needs nothing from the deep-change
// rule: its owner a face not shown, with face!'s own handler.
bool quiet_pane(const Cell* pane, const Cell* sys);

void set_facet_routine(Cell* args, int count);
void place_plain(Cell* args, int count);
void fixed_height_q(Cell* args, int count);
// select on a block with a word key and no refinement, as the action
// answers it, while the cells it passes are words (any kind: the same
// symbol in other letters matches, an issue only an issue) and blocks or
// parens (which no word equals): the cell after the match (valid until the
// next allocation), or none; null where it meets another value, whose own
// compare the action asks.
const Cell* select_word_key(const Cell* blk, const Cell* key);
void set_facets_routine(Cell* args, int count);
// set-facets with its three values in args, for a face its caller has
// just found fresh (fresh_face) when `fresh`.
void set_facets(Cell* args, bool fresh);
void append_face_routine(Cell* args, int count);
void plain_finish_q(Cell* args, int count);
void with_coord(Cell* args, int count);
void fit_plain(Cell* args, int count);
void layout_functions_routine(Cell* args, int count);
void plain_entry(Cell* args, int count);
void aligned_q(Cell* args, int count);
void plain_options(Cell* args, int count);
void find_style(Cell* args, int count);
void template_face(Cell* args, int count);
void optimize_ranges(Cell* args, int count);
void pop_style(Cell* args, int count);

}  // namespace zel::view_routines
