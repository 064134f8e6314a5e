// Whether aligning a row of faces would move none of them: the faces of a
// row aligned to its top or left edge keep their offsets unless a margin
// entry of their type shifts them. align-faces asks this first and skips
// its walk over the row when the answer is yes.
#include "view/layout_routines.h"
#include "view/fast_paths.h"
#include "runtime/actions.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/word.h"
#include "runtime/natives/natives_support.h"

namespace zel::view_routines {

namespace {

Sym n_top{"top"}, n_left{"left"}, n_view{"view"}, n_metrics{"metrics"}, n_margins{"margins"}, n_type{"type"},
    n_options{"options"};

}  // namespace

// aligned? pane align system: true when align is top or left, and every
// face of the pane has a type that the margins table (a map or block) selects
// nothing for; false for anything else, the rule then decides.
void aligned_q(Cell* args, int) {
    Cell pane = args[0];
    const Cell* align = &args[1];
    const Cell* view = field_of(&args[2], n_view);
    const Cell* metrics = view ? field_of(view, n_metrics) : nullptr;
    const Cell* margins = metrics ? field_of(metrics, n_margins) : nullptr;
    auto plain = [&]() {
        if (cell::type(align) != TYPE_WORD || !margins) return false;
        if (cell::type(margins) != TYPE_MAP && cell::type(margins) != TYPE_BLOCK) return false;
        uint32_t a = symbol::resolve(word::symbol(align));
        if (a != n_top.get() && a != n_left.get()) return false;
        Cell table = *margins;
        int32_t n = block::rs_length_q(&pane);
        for (int32_t i = 0; i < n; ++i) {
            Cell face = *block::rs_abs_at(&pane, series::index(&pane) + static_cast<uint32_t>(i));
            const Cell* type = field_of(&face, n_type);
            if (!type || !has_field(&face, n_options)) return false;
            // (select reads the table only: nothing it does can move the pane.)
            Cell probe = table, key = *type;
            const Cell* entry = actions::select(&probe, &key, nullptr, false, false, false, false, nullptr,
                                                nullptr, false, false);
            if (natives::truthy(entry)) return false;
        }
        return true;
    };
    set_logic(&args[0], plain());
}

}  // namespace zel::view_routines
