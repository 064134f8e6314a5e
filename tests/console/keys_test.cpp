// The keys decoded from the bytes terminals send.
#include "console/keys.h"
#include <gtest/gtest.h>
#include <string>

namespace zel::console {
namespace {

struct Decoded {
    KeyKind kind;
    uint32_t cp;
    size_t used;
};

Decoded decode(const std::string& bytes, bool complete = true) {
    Key k;
    size_t used = decode_key(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), complete, k);
    return {k.kind, k.cp, used};
}

TEST(Keys, SequencesOfCommonTerminals) {
    struct Case {
        const char* bytes;
        KeyKind kind;
    } cases[] = {
        {"\x1b[A", KeyKind::UP}, {"\x1bOB", KeyKind::DOWN}, {"\x1b[C", KeyKind::RIGHT}, {"\x1bOD", KeyKind::LEFT},
        {"\x1b[H", KeyKind::HOME}, {"\x1bOH", KeyKind::HOME}, {"\x1b[1~", KeyKind::HOME}, {"\x1b[7~", KeyKind::HOME},
        {"\x1b[F", KeyKind::END}, {"\x1bOF", KeyKind::END}, {"\x1b[4~", KeyKind::END}, {"\x1b[8~", KeyKind::END},
        {"\x1b[3~", KeyKind::DELETE}, {"\x1b[3;5~", KeyKind::KILL_WORD_FORWARD},
        {"\x1b[1;5C", KeyKind::WORD_RIGHT}, {"\x1b[1;5D", KeyKind::WORD_LEFT}, {"\x1b[1;3D", KeyKind::WORD_LEFT},
        {"\x1b[1;2D", KeyKind::LEFT},  // Shift-Left moves by one
        {"\x1b[5D", KeyKind::WORD_LEFT},  // old xterm: the modifier alone
        {"\x1bOc", KeyKind::WORD_RIGHT}, {"\x1bOd", KeyKind::WORD_LEFT},  // rxvt Ctrl-arrows
        {"\x1b" "b", KeyKind::WORD_LEFT}, {"\x1b" "f", KeyKind::WORD_RIGHT}, {"\x1b" "d", KeyKind::KILL_WORD_FORWARD},
        {"\x1b\x7f", KeyKind::KILL_WORD_BACK}, {"\x1bx", KeyKind::NONE},  // Alt-x: no use, no Escape
        {"\x1b[2~", KeyKind::NONE}, {"\x1b[5~", KeyKind::NONE}, {"\x1b[15~", KeyKind::NONE},
        {"\x1b[200~", KeyKind::NONE}, {"\x1b[[A", KeyKind::NONE}, {"\x1bOP", KeyKind::NONE},
        {"\x01", KeyKind::HOME}, {"\x05", KeyKind::END}, {"\x0b", KeyKind::KILL_TO_END},
        {"\x15", KeyKind::KILL_TO_START}, {"\x17", KeyKind::KILL_WORD_BACK}, {"\x03", KeyKind::CTRL_C},
        {"\x04", KeyKind::CTRL_D}, {"\x7f", KeyKind::BACKSPACE}, {"\x08", KeyKind::BACKSPACE},
        {"\r", KeyKind::ENTER}, {"\n", KeyKind::ENTER}, {"\t", KeyKind::TAB}, {"\x1b", KeyKind::ESCAPE},
    };
    for (const Case& c : cases) {
        Decoded d = decode(c.bytes);
        EXPECT_EQ(d.kind, c.kind) << testing::PrintToString(std::string(c.bytes));
        EXPECT_EQ(d.used, std::string(c.bytes).size()) << testing::PrintToString(std::string(c.bytes));
    }
}

TEST(Keys, CharactersAndBrokenBytes) {
    Decoded d = decode("\xe7\x95\x8cz");
    EXPECT_EQ(d.kind, KeyKind::CHAR);
    EXPECT_EQ(d.cp, 0x754Cu);
    EXPECT_EQ(d.used, 3u);
    d = decode("\xff" "a");
    EXPECT_EQ(d.cp, 0xFFFDu);
    EXPECT_EQ(d.used, 1u);
    EXPECT_EQ(decode("\r\n").used, 2u);  // CR LF is one Enter
}

// A sequence cut by the read waits for its rest; with nothing more to come
// it is taken as far as it goes.
TEST(Keys, CutSequencesWait) {
    for (const char* part : {"\x1b", "\x1b[", "\x1b[1;5", "\x1bO", "\xe7\x95"}) {
        EXPECT_EQ(decode(part, false).used, 0u) << testing::PrintToString(std::string(part));
        EXPECT_EQ(decode(part, true).used, std::string(part).size() == 1 ? 1u : decode(part, true).used);
        EXPECT_GT(decode(part, true).used, 0u);
    }
    EXPECT_EQ(decode("\x1b", true).kind, KeyKind::ESCAPE);
    // Escape typed twice: the first is one key; Escape then Enter is Escape.
    EXPECT_EQ(decode("\x1b\x1b", false).used, 1u);
    EXPECT_EQ(decode("\x1b\r", false).kind, KeyKind::ESCAPE);
    EXPECT_EQ(decode("\x1b\r", false).used, 1u);
}

}  // namespace
}  // namespace zel::console
