// point2D! and point3D!: points of two or three 32-bit floats, in words 1-3
// (word 3 is 0 for a point2D!). Every computation is done in double and
// rounded to float when stored. The two types share one engine (point.cpp);
// each registers its row in its own file.
#pragma once
#include <cstring>
#include "runtime/cell.h"

namespace zel::point {

inline bool any_point(uint32_t t) { return t == TYPE_POINT2D || t == TYPE_POINT3D; }
inline int dims_of(uint32_t t) { return t == TYPE_POINT3D ? 3 : 2; }
// Coordinate k (0 x, 1 y, 2 z) of either kind.
inline float coordinate(const Cell* c, int k) {
    ZEL_PAYLOAD_CHECK(c, any_point(cell::type(c)), "point::coordinate");
    const uint32_t bits = k == 0 ? c->w1 : k == 1 ? c->w2 : c->w3;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
// Writes a point of the type from 2 or 3 doubles (each rounded to float).
Cell* make_in(Cell* c, uint32_t type, const double* v);

// The field a path element or pick index names (1 x, 2 y, 3 z), or 0; a
// pair! has the dims 2.
int field_of(const Cell* element, int dims);

// The actions the two kinds share.
void do_math(int32_t op);
int32_t compare(Cell* a, Cell* b, int32_t op);
int32_t form(Cell* value, Cell* buffer, Cell* arg, int32_t part);
int32_t mold(Cell* value, Cell* buffer, bool only, bool all, bool flat, Cell* arg, int32_t part, int32_t indent);
Cell* random(Cell* value, bool seed, bool secure, bool only);
Cell* eval_path(Cell* parent, Cell* element, Cell* value, Cell* path, Cell* gparent, Cell* p_item, int32_t index,
                bool case_, bool get, bool tail, bool evt);
Cell* pick(Cell* value, int32_t index, Cell* index_cell);
void absolute();
Cell* negate(Cell* value);
Cell* round(Cell* value, Cell* scale, bool even, bool down, bool half_down, bool floor, bool ceiling,
            bool half_ceiling);
// make and to of either kind (the type says which).
Cell* make(Cell* proto, Cell* spec, uint32_t type);
// Registers a kind's row: the shared actions and the kind's own reverse.
void register_kind(uint32_t type, const char* name, Cell* (*reverse)(Cell* value, Cell* part, Cell* skip));

}  // namespace zel::point

namespace zel::point2D {
// Writes a point2D! into the cell.
Cell* make_in(Cell* c, float x, float y);
void init();
}  // namespace zel::point2D

namespace zel::point3D {
// Writes a point3D! into the cell.
Cell* make_in(Cell* c, float x, float y, float z);
void init();
}  // namespace zel::point3D
