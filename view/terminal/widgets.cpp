/*
 * Hands out widget records from reusable slots and finds them by id, or from a face through the
 * handle in its state block. An id packs a generation above a one-based slot number, so the first
 * is 0x100001. make() can grow the vector and move its records, so Widget pointers must not be
 * kept across it.
 */
#include "view/terminal/widgets.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/handle.h"
#include "runtime/datatypes/object.h"
#include "runtime/datatypes/series.h"
#include "runtime/memory/mark.h"
#include "view/terminal/face_access.h"

namespace zel::view::terminal {

uint32_t WidgetStore::make() {
    uint32_t slot;
    if (!free_.empty()) {
        slot = free_.back();
        free_.pop_back();
    } else {
        slot = static_cast<uint32_t>(slots_.size());
        slots_.emplace_back();
    }
    Widget& w = slots_[slot];
    // The generation has 12 bits: after 4095 the mask gives 0, which is skipped for 1.
    uint32_t gen = (w.gen + 1) & ((1u << (32 - SLOT_BITS)) - 1);
    if (gen == 0) gen = 1;
    w = Widget{};
    w.gen = gen;
    w.live = true;
    return gen << SLOT_BITS | (slot + 1);
}

Widget* WidgetStore::get(uint32_t id) {
    uint32_t slot = id & SLOT_MASK;
    if (slot == 0 || slot > slots_.size()) return nullptr;
    Widget& w = slots_[slot - 1];
    return w.live && w.gen == id >> SLOT_BITS ? &w : nullptr;
}

void WidgetStore::free(uint32_t id) {
    // A repeated free of one id stops here, so its slot is not listed as free twice.
    Widget* w = get(id);
    if (!w) return;
    uint32_t gen = w->gen;
    *w = Widget{};
    w->gen = gen;  // the next record in the slot gets a new generation
    free_.push_back((id & SLOT_MASK) - 1);
}

WidgetStore& widgets() {
    static WidgetStore store;
    return store;
}

uint32_t handle_widget(const Cell* h) {
    if (!h || cell::type(h) != TYPE_HANDLE || handle::class_of(h) != handle::WINDOW) return 0;
    return static_cast<uint32_t>(handle::value(h));
}

void set_widget_handle(Cell* out, uint32_t id) { cell::set(out, TYPE_HANDLE, handle::WINDOW, id, 0xFFFFFFFFu); }

uint32_t face_widget(const Cell* face) {
    Cell* state = facet(face, fw().state);
    if (!state || cell::type(state) != TYPE_BLOCK || block::rs_length_q(state) < 1) {
        // A face without a usable state block still matches the record being made if both share an
        // object context.
        Widget* made = widgets().get(widgets().making);
        bool same = made && cell::type(face) == TYPE_OBJECT && object::context(face) == object::context(&made->face);
        return same ? widgets().making : 0;
    }
    uint32_t id = handle_widget(block::rs_abs_at(state, series::index(state)));
    // The handle may outlast its widget; a stale id gives 0.
    return widgets().get(id) ? id : 0;
}

void mark_widgets() {
    widgets().each_live([](Widget& w) { gc::mark_value(&w.face); });
}

}  // namespace zel::view::terminal
