// The image backend: the fill rules of a made image, locks, pixels, the
// scaler and the copies, pixels from memory, and the pixel blocks' life
// through the handle table and the collector's count of outside bytes.
#include "runtime/image/backend.h"
#include <algorithm>
#include <cstring>
#include <vector>
#include "runtime/datatypes/binary.h"
#include "runtime/datatypes/image.h"
#include "runtime/datatypes/tuple.h"
#include "runtime/memory/collector.h"
#include "runtime/memory/gc.h"
#include "runtime/memory/handles.h"
#include "runtime/memory/memory.h"
#include "tests/runtime/test_support.h"

namespace zel {
namespace {

namespace ib = image_backend;

class ImageBackend : public test::RuntimeTest {
protected:
    void TearDown() override {
        collector::stress = false;
        RuntimeTest::TearDown();
    }
    static Cell binary_of(std::vector<uint8_t> bytes) {
        Cell c;
        bytes.reserve(1);  // (a buffer, even for no bytes)
        binary::make_from(&c, bytes.data(), static_cast<uint32_t>(bytes.size()));
        return c;
    }
    static Cell tuple_of(std::vector<uint8_t> bytes) {
        Cell c;
        bytes.resize(std::max<size_t>(bytes.size(), 3));
        tuple::make_in(&c, bytes.data(), static_cast<uint32_t>(bytes.size()));
        return c;
    }
    static std::vector<uint32_t> pixels(Node node) {
        uint64_t n = uint64_t{ib::width(node)} * ib::height(node);
        const uint32_t* p = ib::lock_node(node, false).pixels;
        return std::vector<uint32_t>(p, p + n);
    }
    static Cell image_of(Node node) {
        Cell c;
        image::make_at(&c, node);
        return c;
    }
};

TEST_F(ImageBackend, MadeImagesFollowTheFillRules) {
    struct Case {
        uint32_t w, h;
        std::vector<uint8_t> rgb, alpha, colour;
        std::vector<uint32_t> want;
    } cases[] = {
        // rgb and alpha: A = 255 - t.
        {2, 1, {0xFF, 0, 0, 0, 0xFF, 0}, {0x00, 0x80}, {}, {0xFFFF0000u, 0x7F00FF00u}},
        // one whole triple for four pixels: the rest white.
        {2, 2, {1, 2, 3}, {}, {}, {0xFF010203u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}},
        // a broken triple counts for nothing; alpha runs out: opaque.
        {2, 1, {1, 2, 3, 4, 5}, {0x10}, {}, {0xEF010203u, 0xFFFFFFFFu}},
        // no bytes at all: white.
        {1, 1, {}, {}, {}, {0xFFFFFFFFu}},
        // a colour with transparency 40 everywhere.
        {2, 2, {}, {}, {10, 20, 30, 40}, std::vector<uint32_t>(4, 0xD70A141Eu)},
        // a 3-byte colour is opaque.
        {1, 2, {}, {}, {10, 20, 30}, std::vector<uint32_t>(2, 0xFF0A141Eu)},
    };
    for (const Case& c : cases) {
        collector::RootedCell rgb(binary_of(c.rgb)), alpha(binary_of(c.alpha)), colour(tuple_of(c.colour));
        Node node = ib::make_image(c.w, c.h, c.rgb.empty() ? nullptr : rgb.get(),
                                   c.alpha.empty() ? nullptr : alpha.get(),
                                   c.colour.empty() ? nullptr : colour.get());
        ASSERT_NE(node, 0u);
        EXPECT_EQ(ib::width(node), c.w);
        EXPECT_EQ(ib::height(node), c.h);
        EXPECT_EQ(pixels(node), c.want);
    }
    EXPECT_EQ(ib::make_image(0, 5, nullptr, nullptr, nullptr), 0u);
    EXPECT_EQ(ib::make_image(5, 0, nullptr, nullptr, nullptr), 0u);
}

TEST_F(ImageBackend, TooLargeIsNoMemory) {
    EXPECT_EQ(test::raised_id([] { ib::make_node(0, 65535, 65535); }), "no-memory");
    EXPECT_EQ(test::raised_id([] { ib::make_node(0, 65536, 1); }), "no-memory");
}

TEST_F(ImageBackend, LocksAndPixelsStayPutAcrossACollectionThatMovesBuffers) {
    collector::RootedCell img;
    image::make_at(img.get(), ib::make_image(3, 2, nullptr, nullptr, nullptr));
    ib::Lock before = ib::lock(img.get(), true);
    uint32_t stride = 0;
    uint32_t* p = ib::buffer(before, &stride);
    EXPECT_EQ(stride, 12u);
    p[4] = 0x80112233u;
    ib::unlock(img.get(), before);
    EXPECT_TRUE(ib::words_of(series::node(img.get()))->flags & ib::FLAG_WRITTEN);
    collector::stress = true;
    gc::collect();
    collector::stress = false;
    ib::Lock after = ib::lock(img.get(), false);
    EXPECT_EQ(after.pixels, p);
    EXPECT_EQ(ib::get_pixel(series::node(img.get()), 4), 0x80112233u);
    ib::set_pixel(series::node(img.get()), 5, 7u);
    EXPECT_EQ(after.pixels[5], 7u);
}

TEST_F(ImageBackend, ResizeIsNearestNeighbour) {
    collector::RootedCell img;
    image::make_at(img.get(), ib::make_node(0, 2, 2));
    uint32_t* p = ib::lock(img.get(), true).pixels;
    p[0] = 1, p[1] = 2, p[2] = 3, p[3] = 4;
    Node up = ib::resize(img.get(), 4, 4);
    EXPECT_EQ(pixels(up), (std::vector<uint32_t>{1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}));
    // A target pixel's centre on a cell edge takes the later cell.
    Node down = ib::resize(img.get(), 1, 1);
    EXPECT_EQ(pixels(down), (std::vector<uint32_t>{4}));
    EXPECT_EQ(ib::resize(img.get(), 0, 3), 0u);
    Cell* pushed = image::push_resized(img.get(), 2, 1);
    EXPECT_EQ(image::width(pushed), 2u);
    EXPECT_EQ(pixels(series::node(pushed)), (std::vector<uint32_t>{3, 4}));
}

TEST_F(ImageBackend, CopiesOfTheRasterAndOfARectangle) {
    collector::RootedCell img, whole, part;
    image::make_at(img.get(), ib::make_node(0, 3, 2));
    uint32_t* p = ib::lock(img.get(), true).pixels;
    for (uint32_t i = 0; i < 6; ++i) p[i] = i;
    ib::copy(img.get(), whole.get());
    EXPECT_NE(series::node(whole.get()), series::node(img.get()));
    EXPECT_EQ(pixels(series::node(whole.get())), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
    ib::copy_part(img.get(), part.get(), 1, 0, 2, 2);
    EXPECT_EQ(part->w3, ib::size_word(2, 2));
    EXPECT_EQ(pixels(series::node(part.get())), (std::vector<uint32_t>{1, 2, 4, 5}));
}

TEST_F(ImageBackend, FromMemoryWithAndWithoutAStride) {
    const uint32_t rows[] = {1, 2, 99, 3, 4, 99};
    Node node = 0;
    EXPECT_EQ(ib::make_from_memory(2, 2, 12, 0, reinterpret_cast<const uint8_t*>(rows), &node), 0);
    EXPECT_EQ(pixels(node), (std::vector<uint32_t>{1, 2, 3, 4}));
    EXPECT_EQ(ib::make_from_memory(3, 2, 0, 0, reinterpret_cast<const uint8_t*>(rows), &node), 0);
    EXPECT_EQ(pixels(node), (std::vector<uint32_t>{1, 2, 99, 3, 4, 99}));
    EXPECT_EQ(ib::make_from_memory(0, 2, 0, 0, reinterpret_cast<const uint8_t*>(rows), &node), -1);
    EXPECT_EQ(node, 0u);
    EXPECT_EQ(ib::make_from_memory(3, 1, 8, 0, reinterpret_cast<const uint8_t*>(rows), &node), -1);
}

TEST_F(ImageBackend, UnreachedPixelsAreFreedAtTheSweepAndUncounted) {
    gc::collect();
    uint32_t handles_before = handles::used_count();
    uint64_t bytes_before = memory::outside_bytes;
    collector::RootedCell kept;
    image::make_at(kept.get(), ib::make_node(0, 10, 10));
    ib::make_node(0, 20, 20);  // nothing holds it
    EXPECT_EQ(handles::used_count(), handles_before + 2);
    EXPECT_EQ(memory::outside_bytes, bytes_before + 400 + 1600);
    gc::collect();
    EXPECT_EQ(handles::used_count(), handles_before + 1);
    EXPECT_EQ(memory::outside_bytes, bytes_before + 400);
    // The kept image's entry survives with its mark cleared.
    const handles::Entry* e = handles::entry(static_cast<int32_t>(ib::words_of(series::node(kept.get()))->handle));
    EXPECT_FALSE(e->type & handles::ENTRY_MARK);
    // Released by its owner: freed once, the node left without pixels.
    image::delete_(kept.get());
    EXPECT_EQ(handles::used_count(), handles_before);
    EXPECT_EQ(memory::outside_bytes, bytes_before);
    EXPECT_EQ(test::raised_id([&] { ib::lock(kept.get(), false); }), "bad-media");
    gc::collect();
    EXPECT_EQ(handles::used_count(), handles_before);
}

TEST_F(ImageBackend, PixelBytesCountTowardTheNextCollection) {
    gc::collect();
    // Images of more pixel bytes than the pixels' budget: the collection's
    // budget, never under the floor. (The request itself waits for the
    // collector to be switched on.)
    uint64_t before = memory::outside_bytes;
    uint64_t budget = std::max(memory::collect_budget, memory::OUTSIDE_FLOOR);
    uint32_t images = static_cast<uint32_t>(budget / (4 * 4000 * 1000) + 1);
    for (uint32_t i = 0; i < images; ++i) ib::make_node(0, 4000, 1000);
    EXPECT_GT(memory::outside_since, budget);
    gc::collect();
    EXPECT_EQ(memory::outside_bytes, before);
    EXPECT_EQ(memory::outside_since, 0u);
}

}  // namespace
}  // namespace zel
