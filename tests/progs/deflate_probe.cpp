// Runs one of the deflate entry points over standard input, for the oracle
// tests: `deflate_probe MODE` where MODE is compress, decompress,
// zlib-compress, zlib-decompress, gzip-compress or gzip-decompress. The
// result goes to standard output; a failure prints its status and reason on
// standard error and exits with the status. The output buffer starts at the
// input length + 32 and is made once more of the size answered, as the
// natives do.
#include <cstdio>
#include <cstring>
#include <vector>
#include "platform/deflate/deflate.h"

using namespace zel::deflate;

int main(int argc, char** argv) {
    struct Mode {
        const char* name;
        Status (*fn)(uint8_t*, size_t&, const uint8_t*, size_t);
    };
    const Mode modes[] = {{"compress", compress},           {"decompress", decompress},
                          {"zlib-compress", zlib_compress}, {"zlib-decompress", zlib_decompress},
                          {"gzip-compress", gzip_compress}, {"gzip-decompress", gzip_decompress}};
    const Mode* mode = nullptr;
    for (const Mode& m : modes)
        if (argc == 2 && std::strcmp(argv[1], m.name) == 0) mode = &m;
    if (!mode) {
        std::fprintf(stderr, "usage: deflate_probe compress|decompress|zlib-compress|...\n");
        return 64;
    }
    std::vector<uint8_t> in;
    uint8_t chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, stdin)) > 0;) in.insert(in.end(), chunk, chunk + n);
    size_t size = in.size() + 32;
    std::vector<uint8_t> out(size);
    Status status = mode->fn(out.data(), size, in.data(), in.size());
    if (status == NO_ROOM) {
        out.resize(size);
        status = mode->fn(out.data(), size, in.data(), in.size());
    }
    if (status != OK) {
        std::fprintf(stderr, "status %d: %s\n", status, status_text(status));
        return status;
    }
    std::fwrite(out.data(), 1, size, stdout);
    return 0;
}
