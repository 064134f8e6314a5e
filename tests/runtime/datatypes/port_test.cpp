// port!: the action lookup of a port follows its actor: an object actor
// takes the port's own forwarding methods, a handle! actor the handle
// type's row, where an empty slot is no-port-action.
#include <gtest/gtest.h>
#include "runtime/actions.h"
#include "runtime/datatype.h"
#include "runtime/datatypes/context.h"
#include "runtime/datatypes/object.h"
#include "runtime/names.h"
#include "tests/runtime/test_support.h"

namespace zel::test {
namespace {

class PortType : public RuntimeTest {};

Cell port_with_actor(const Cell& actor) {
    Cell port, word;
    object::make_at(&port, 2);
    names::word("actor", &word);
    context::put_value(object::context(&port), &word, &actor);
    cell::set_type(&port, TYPE_PORT);
    return port;
}

TEST_F(PortType, HandleActorTakesTheHandleRow) {
    Cell handle;
    cell::set(&handle, TYPE_HANDLE, 0, 5, 0xFFFFFFFFu);
    Cell port = port_with_actor(handle);
    for (int slot : {ACT_APPEND, ACT_READ, ACT_WRITE}) {
        ASSERT_EQ(datatype::action(TYPE_HANDLE, slot), nullptr);
        EXPECT_EQ(raised_id([&] { actions::get_action(TYPE_PORT, &port, slot); }), "no-port-action");
    }
    // Below append the port's own row serves.
    EXPECT_EQ(actions::get_action(TYPE_PORT, &port, ACT_MOLD), datatype::action(TYPE_PORT, ACT_MOLD));
}

TEST_F(PortType, ObjectActorTakesThePortRow) {
    Cell actor;
    object::make_at(&actor, 1);
    Cell port = port_with_actor(actor);
    for (int slot : {ACT_APPEND, ACT_TAIL_Q, ACT_READ, ACT_WRITE})
        EXPECT_EQ(actions::get_action(TYPE_PORT, &port, slot), datatype::action(TYPE_PORT, slot));
    EXPECT_EQ(datatype::action(TYPE_PORT, ACT_OPEN_Q), nullptr);
    EXPECT_EQ(datatype::action(TYPE_PORT, ACT_COMPARE), datatype::action(TYPE_OBJECT, ACT_COMPARE));
}

}  // namespace
}  // namespace zel::test
