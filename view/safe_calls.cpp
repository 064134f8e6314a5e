// Handler code run so that what goes wrong in it is reported rather than
// ending the event loop: do-safe, and do-actor, which calls a face's actor
// that way. Both run the code between the frames `try/all [catch/name [...]
// 'console]` would mark, and take what reaches each frame as those natives
// take it, so that a handler's error, throw, break or return ends the same
// way as under the Zel rule it stands for.
#include "view/fast_paths.h"
#include "runtime/actions.h"
#include "runtime/cells.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/context.h"
#include "runtime/datatypes/event.h"
#include "runtime/datatypes/object.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/symbol.h"
#include "runtime/datatypes/word.h"
#include "runtime/errors.h"
#include "runtime/evaluator/calls_internal.h"
#include "runtime/memory/gc.h"
#include "runtime/memory/guards.h"
#include "runtime/memory/mark.h"
#include "runtime/natives/natives_support.h"
#include "runtime/words.h"

namespace zel::view_routines {

namespace {

uint32_t resolved(const char* name) { return symbol::resolve(symbol::make(name)); }

bool named(const Cell* c, uint32_t id) {
    return cell::type(c) == TYPE_WORD && symbol::resolve(word::symbol(c)) == id;
}

// Runs `run` (which leaves its value in the current frame's result cell)
// inside a try/all frame and a catch frame for throws named console. True
// when it ran to its end, its value in *out; false when something was
// caught, the error or the thrown value in *out (unset for nothing to
// report). The stacks are as they were on the way out.
template <class Run>
bool run_guarded(Run run, Cell* out) {
    static const uint32_t console = resolved("console");
    Cell* base = stack::arguments;
    Cell* top = stack::top;
    CallFrame* depth = stack::call_top;
    auto leave = [&] {
        stack::call_top = depth;
        stack::arguments = base;
        stack::top = top;
    };
    // (Both frames are named as bodies: an error names the call that made them.)
    stack::mark_try_all(&words::_body_tag);
    Cell* try_base = stack::arguments;
    try {
        stack::mark_catch(&words::_body_tag);
        CallFrame* catch_frame = stack::top_frame();
        uint32_t code = 0;
        try {
            run();
            code = interpreter::pending;
        } catch (const Thrown& t) {
            if (t.code != THROWN_THROW) throw;
            code = t.code;
        }
        if (code == 0) {
            *out = *stack::arguments;
            leave();
            return true;
        }
        interpreter::pending = 0;
        if (code != THROWN_THROW) {
            // (No exit but a throw gets past the try/all frame; the Zel
            // rule then reports nothing.)
            set_unset(out);
            leave();
            return false;
        }
        stack::error_frame = nullptr;
        Cell value = stack::arguments[0];
        Cell name = stack::arguments[1];
        if (named(&name, console)) {
            *out = value;
            leave();
            return false;
        }
        // Not ours: on to the try/all frame, which makes it an error.
        interpreter::pending = stack::pass_throw(catch_frame, try_base, value, name);
        interpreter::pending = 0;  // (not reached: the try/all frame stops it)
        set_unset(out);
        leave();
        return false;
    } catch (const Thrown& t) {
        // An interrupt's halt goes on to the console's entry.
        if (t.code != THROWN_ERROR) throw;
        *out = *stack::top_cell();  // the error waits on top
        leave();
        return false;
    }
}

// The words of the Zel rules these routines hand work to, as the view
// scripts gave them (bound where those scripts' words are, so that a
// script's words of the same names change nothing here).
Cell rule_words;
enum Rule { REPORT_CAUGHT, DO_ACTOR_RULE, EVENT_LEVEL_RULE, AWAKE_RULE, CAPTURE_RULE, EVENT_FUNCS_RULE, RULE_COUNT };

void mark_rule_words() {
    if (cell::type(&rule_words) == TYPE_BLOCK) gc::mark_block(series::node(&rule_words));
}

// The rule's function.
Cell rule_function(Rule rule) {
    if (cell::type(&rule_words) != TYPE_BLOCK || block::rs_length_q(&rule_words) < RULE_COUNT)
        fire(ERR_INTERNAL, "not-done");
    Cell word = *block::rs_abs_at(&rule_words, series::index(&rule_words) + rule);
    return *context::get(&word);
}

// Calls a rule with the values; its answer, valid until the next call.
Cell* call_rule(Rule rule, const Cell* values, int count) {
    Cell fn = rule_function(rule);
    // (Unnamed, as the rule's own calls are not the script's: an error
    // names the script's call, as when the script calls the rule.)
    return interpreter::call_with(&fn, values, count, 0, 0);
}

// What a guarded run caught: the rule report-caught prints an error and
// ends the event loop on a halt request; anything else it ignores.
void report(const Cell* caught) {
    uint32_t t = cell::type(caught);
    if (t == TYPE_ERROR || t == TYPE_WORD) call_rule(REPORT_CAUGHT, caught, 1);
}

Sym s_actors{"actors"}, s_view{"view"}, s_debug{"debug?"}, s_evt_names{"evt-names"};

// The actor's name for an event type as select finds it in evt-names: the
// value after the first word equal to the type. False when the list holds
// anything but words before it, or no name follows (the rule decides).
bool actor_name(const Cell* names, const Cell* type, uint32_t* id) {
    if (cell::type(names) != TYPE_HASH && cell::type(names) != TYPE_BLOCK) return false;
    uint32_t want = symbol::resolve(word::symbol(type));
    uint32_t head = series::index(names);
    int32_t n = block::rs_length_q(names);
    for (int32_t i = 0; i + 1 < n; ++i) {
        const Cell* c = block::rs_abs_at(names, head + static_cast<uint32_t>(i));
        if (cell::type(c) != TYPE_WORD) return false;
        if (symbol::resolve(word::symbol(c)) != want) continue;
        const Cell* next = c + 1;
        if (cell::type(next) != TYPE_WORD) return false;
        *id = symbol::resolve(word::symbol(next));
        return true;
    }
    return false;
}

enum ActorCall { NO_ACTOR, ACTOR, RULE };

// What do-actor has to do for the face and type; with ACTOR, the actor's
// function in *fn.
ActorCall find_actor(const Cell* face, const Cell* event, const Cell* type, Cell* fn) {
    const Cell* actors = field_of(face, s_actors);
    if (!actors) return RULE;  // (the rule raises)
    if (cell::type(actors) != TYPE_OBJECT) return NO_ACTOR;
    const Cell* sys = context::get_global_value(words::system_);
    const Cell* view = field_of(sys, s_view);
    const Cell* debug = view ? field_of(view, s_debug) : nullptr;
    const Cell* names = view ? field_of(view, s_evt_names) : nullptr;
    uint32_t id;
    if (!debug || cell::type(debug) != TYPE_LOGIC || debug->w1 || !names || !actor_name(names, type, &id))
        return RULE;
    const Cell* actor = object::field(actors, id);
    if (!actor || cell::type(actor) == TYPE_UNSET) return NO_ACTOR;
    Cell values[2] = {*face, *event};
    int used = 0;
    if (cell::type(actor) != TYPE_FUNCTION || !takes_plainly(actor, values, 2, &used) || used != 2) return RULE;
    *fn = *actor;
    return ACTOR;
}

// The face's actor for the event type called with the face and event under
// do-safe, or unset when the face has none. Where the actor is not a
// function called plainly with the two, or the trace print is on, the Zel
// rule do-actor-rule decides. The answer in *out.
void actor_answer(const Cell* face, const Cell* event, const Cell* type, Cell* out) {
    collector::RootedCell fn;
    switch (find_actor(face, event, type, fn.get())) {
        case NO_ACTOR:
            set_unset(out);
            return;
        case RULE: {
            Cell call[3] = {*face, *event, *type};
            *out = *call_rule(DO_ACTOR_RULE, call, 3);
            return;
        }
        case ACTOR:
            break;
    }
    Cell values[2] = {*face, *event};
    collector::Root keep_face(&values[0]), keep_event(&values[1]);
    bool finished = run_guarded(
        [&] {
            Cell* r = interpreter::call_with(fn.get(), values, 2, 0, 0);
            *stack::arguments = *r;
        },
        out);
    if (!finished) {
        report(out);
        set_unset(out);
    }
}

uint32_t word_id(const Cell* w) { return symbol::resolve(word::symbol(w)); }

Sym s_parent{"parent"}, s_done{"done"}, s_continue{"continue"};

// One face's part of awake (past the handlers and the capture phase) and
// its parents', as event-level-rule does it: the face's actor, then, unless
// it answered done or continue, the parent's part, whose stop stops this
// one too. A close event, an event of no type and a face without a parent
// facet are the rule's.
void pass_to(const Cell* face_in, const Cell* event, const Cell* type, Cell* out) {
    stack::check_machine_stack();
    collector::RootedCell face, result, parent;
    *face.get() = *face_in;
    static const uint32_t close = resolved("close");
    const Cell* p = field_of(face.get(), s_parent);
    if (!p || cell::type(type) != TYPE_WORD || word_id(type) == close) {
        Cell call[2] = {*face.get(), *event};
        *out = *call_rule(EVENT_LEVEL_RULE, call, 2);
        return;
    }
    actor_answer(face.get(), event, type, result.get());
    const Cell* r = result.get();
    bool ends = cell::type(r) == TYPE_WORD &&
                (word_id(r) == s_done.get() || word_id(r) == s_continue.get());
    p = field_of(face.get(), s_parent);  // (read after the actor, as the rule reads it)
    if (p && cell::type(p) == TYPE_OBJECT && !ends) {
        *parent.get() = *p;
        pass_to(parent.get(), event, type, out);
        Cell stop;
        word::load("stop", &stop);
        if (actions::compare(&stop, out, COMP_EQUAL)) {
            *out = stop;
            return;
        }
    }
    *out = *result.get();
}

}  // namespace

// do-safe code: the code's value, or unset when it was stopped (an error
// printed, a halt request thrown to the console ending the event loop).
void do_safe(Cell* args, int) {
    Cell body = args[0];
    collector::RootedCell value;
    if (!run_guarded([&] { interpreter::eval_block(&body, true); }, value.get())) {
        report(value.get());
        set_unset(value.get());
    }
    args[0] = *value.get();
}

// do-actor face event type: as actor_answer.
void do_actor(Cell* args, int) {
    collector::RootedCell value;
    actor_answer(&args[0], &args[1], &args[2], value.get());
    args[0] = *value.get();
}

// pass-event face event: the answer of the face's part of awake and its
// parents'.
void pass_event(Cell* args, int) {
    collector::RootedCell type, value;
    *type.get() = *event::get_type(&args[1]);
    stack::pop(1);
    pass_to(&args[0], &args[1], type.get(), value.get());
    args[0] = *value.get();
}

// awake-event view event face with?: system/view/awake's answer for the
// event (or, with with?, for the face's part and its parents'), as
// awake-rule gives it: the view object's chain of event functions under
// do-safe, then the event's way from its face up. A face that is no object,
// handlers that are no block, and the capture phase go to the Zel rules.
void awake_event(Cell* args, int) {
    static Sym s_handlers{"handlers"}, s_capturing{"capturing?"};
    collector::RootedCell view(args[0]), event(args[1]), face(args[2]), type, value;
    bool with = natives::truthy(&args[3]);
    auto rule = [&] {
        Cell call[4] = {*view.get(), *event.get(), *face.get(), args[3]};
        *value.get() = *call_rule(AWAKE_RULE, call, 4);
    };
    if (with) {
        if (cell::type(face.get()) != TYPE_OBJECT) {
            rule();
        } else {
            *type.get() = *event::get_type(event.get());
            stack::pop(1);
            pass_to(face.get(), event.get(), type.get(), value.get());
        }
        args[0] = *value.get();
        return;
    }
    *face.get() = *event::get_field(event.get(), event::F_FACE);
    stack::pop(1);
    if (!natives::truthy(face.get())) {
        set_unset(&args[0]);
        return;
    }
    const Cell* handlers = field_of(view.get(), s_handlers);
    if (cell::type(face.get()) != TYPE_OBJECT || !handlers || cell::type(handlers) != TYPE_BLOCK) {
        rule();
        args[0] = *value.get();
        return;
    }
    if (block::rs_length_q(handlers) > 0) {
        Cell chain[4] = {*handlers, *face.get(), *event.get(), rule_function(EVENT_FUNCS_RULE)};
        collector::Root keep(&chain[0]), keep_rule(&chain[3]);
        bool finished = run_guarded(
            [&] {
                run_event_funcs(chain, 4);
                *stack::arguments = chain[0];
            },
            value.get());
        if (!finished) {
            report(value.get());
            set_unset(&args[0]);
            return;
        }
        if (cell::type(value.get()) != TYPE_EVENT) {
            args[0] = *value.get();
            return;
        }
        *event.get() = *value.get();
    }
    const Cell* capturing = field_of(view.get(), s_capturing);
    if (!capturing || natives::truthy(capturing)) {
        // (The capture phase and the rest: the rule's.)
        Cell call[3] = {*view.get(), *face.get(), *event.get()};
        args[0] = *call_rule(CAPTURE_RULE, call, 3);
        return;
    }
    *type.get() = *event::get_type(event.get());
    stack::pop(1);
    pass_to(face.get(), event.get(), type.get(), value.get());
    args[0] = *value.get();
}

// handler-rules words: the words of report-caught, do-actor-rule,
// event-level-rule, awake-rule, capture-rule and event-funcs-rule, in that
// order, for the routines above (once, as the view scripts load).
void handler_rules(Cell* args, int) {
    if (cell::type(&rule_words) != TYPE_BLOCK) gc::add_marker(mark_rule_words);
    rule_words = args[0];
    set_unset(&args[0]);
}

}  // namespace zel::view_routines
