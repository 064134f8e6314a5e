// Deflate compressor and decoder throughput. The data is the file named by
// ZEL_DEFLATE_DATA, or else 16 MiB of mixed text, small-alphabet and random
// bytes made here; ZEL_DEFLATE_STREAMS names zlib streams of that data made
// by other tools (bench/deflate_bench.py makes them with zlib at levels 1 and
// 6), whose decoding is timed too.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>
#include "platform/deflate/deflate.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A path that cannot be opened gives an empty vector, the same result as an empty file.
Bytes read_file(const std::string& path) {
    Bytes b;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t chunk[1 << 16];
        // fread may return less than a full chunk at the end, so only the n bytes it read are
        // appended; a count of 0 ends the loop.
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) b.insert(b.end(), chunk, chunk + n);
        std::fclose(f);
    }
    return b;
}

Bytes mixed() {
    std::mt19937 rng(5);
    const char* words[] = {"block ", "word ", "context ", "series ", "value\n", "the ", "of ", "binds "};
    Bytes b;
    while (b.size() < (16u << 20)) {
        unsigned kind = rng() % 10;
        for (size_t i = 0; i < 16384; ++i) {
            if (kind < 6) {
                for (const char* w = words[rng() % 8]; *w; ++w) b.push_back(static_cast<uint8_t>(*w));
            } else if (kind < 8) {
                b.push_back(static_cast<uint8_t>(rng() % 8));
            } else {
                b.push_back(static_cast<uint8_t>(rng()));
            }
        }
    }
    return b;
}

// Built on the first call and shared from then on, so the compressor and the decoders work on the
// same bytes and the file is read once.
const Bytes& data() {
    static const Bytes d = [] {
        const char* path = std::getenv("ZEL_DEFLATE_DATA");
        return path ? read_file(path) : mixed();
    }();
    return d;
}

void Compress(benchmark::State& state) {
    const Bytes& in = data();
    // Leaves room for output longer than the input, as random bytes can give: 16 MiB of input gets
    // 18 MiB and 64 bytes.
    Bytes out(in.size() + in.size() / 8 + 64);
    size_t size = 0;
    for (auto _ : state) {
        // The size goes in as the room available and comes back as the length written, so it must
        // be reset before each pass; otherwise the last compressed length would become the next
        // limit.
        size = out.size();
        zel::deflate::zlib_compress(out.data(), size, in.data(), in.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
    state.counters["ratio"] = static_cast<double>(size) / static_cast<double>(in.size());
}

// The stream must decode to exactly the bytes of data(), since the output buffer has that size and
// no slack.
void Decompress(benchmark::State& state, Bytes stream) {
    const Bytes& in = data();
    Bytes out(in.size());
    for (auto _ : state) {
        size_t size = out.size();
        if (zel::deflate::zlib_decompress(out.data(), size, stream.data(), stream.size()) != zel::deflate::OK) {
            state.SkipWithError("stream did not decode");
            break;
        }
    }
    // Counts decoded bytes, not stream bytes, so the rate compares directly with the compressor's
    // and between streams of different ratios.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

int register_all() {
    benchmark::RegisterBenchmark("deflate/compress", Compress)->Unit(benchmark::kMillisecond);
    const Bytes& in = data();
    Bytes own(in.size() + in.size() / 8 + 64);
    size_t size = own.size();
    zel::deflate::zlib_compress(own.data(), size, in.data(), in.size());
    // Cuts the spare room off, so that the decoder is handed the stream alone.
    own.resize(size);
    benchmark::RegisterBenchmark("deflate/decompress own", Decompress, own)->Unit(benchmark::kMillisecond);
    if (const char* list = std::getenv("ZEL_DEFLATE_STREAMS")) {
        std::stringstream names(list);
        // One benchmark per path, split at colons: "a.z:b.z" registers two.
        for (std::string path; std::getline(names, path, ':');)
            benchmark::RegisterBenchmark(("deflate/decompress " + path).c_str(), Decompress, read_file(path))
                ->Unit(benchmark::kMillisecond);
    }
    return 0;
}
// The initialiser runs the registration at program start-up; the value itself carries nothing.
const int registered = register_all();

}  // namespace
