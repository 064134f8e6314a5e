// The image libraries opened at first use. The codecs call the libraries'
// functions by their own names, declared by the libraries' headers; this
// file defines each of those names as a small function that calls the
// library's entry of that name, found once. A codec that calls a function
// not defined here fails to link: define it here alongside the others.
//
// When the library cannot be opened each entry returns zero (a null handle,
// a failure code), which every codec already takes as a failed call; the
// image backend asks missing_library first and raises a clear error.
#include "platform/image/libraries.h"
#include <cstdlib>
#include <dlfcn.h>
#include <gif_lib.h>
#include <png.h>
#include <tiffio.h>
#include <turbojpeg.h>
#include <cstdarg>

namespace zel::image_codec {

namespace {

// One shared library and what is known of its loading. The four objects below are the only state:
// the generated entry functions reach them through entry(), the image backend through
// missing_library(), and both go through open(), so whichever comes first does the loading and the
// others reuse its outcome. Nothing ever calls dlclose, and that must stay so: each entry function
// keeps the address it found in a static, which would dangle once the library was unloaded.
struct Library {
    // The name given to dlopen, and also the text missing_library() returns. It has no slash, so
    // the dynamic loader looks for it along its usual search path.
    const char* file;
    // Set at the first attempt, whether it succeeds or not. It is what tells a handle that is null
    // because nothing has happened yet from one that is null because the library would not open.
    bool tried = false;
    // Null until a successful open. Read it through open(), since before the first attempt null
    // says nothing about the library.
    void* handle = nullptr;
};

// The number in each name is the library's binary interface version. It has to agree with the
// headers included above, whose types and signatures the calls are compiled against, so moving to
// headers of another interface means changing the name too. Only the name is given here; the other
// members take their defaults, and no library is loaded at program start.
Library png_library{"libpng16.so.16"};
Library jpeg_library{"libturbojpeg.so.0"};
Library gif_library{"libgif.so.7"};
Library tiff_library{"libtiff.so.6"};

// Gives the library's handle, loading it on the first call only. A failure is remembered as well:
// with libpng absent, the first call runs dlopen and gets null, and later calls skip dlopen and
// return that same null. A library installed while the program runs is therefore not noticed until
// it restarts.
void* open(Library& lib) {
    if (!lib.tried) {
        lib.tried = true;
        // RTLD_NOW resolves the library's own undefined functions here, so one with unmet
        // dependencies fails as a null handle rather than later in the middle of a decode.
        // RTLD_LOCAL keeps its symbols from being offered to objects loaded afterwards.
        lib.handle = dlopen(lib.file, RTLD_NOW | RTLD_LOCAL);
    }
    return lib.handle;
}

}  // namespace

// The entry `name` of the library, opened now if need be; null when either
// is missing.
void* entry(Library& lib, const char* name) {
    void* handle = open(lib);
    // Looking up through the handle searches that library and its dependencies, not the whole
    // program. This matters because the functions defined below bear the same names: a
    // program-wide lookup could find the forwarding function itself, which would then call itself
    // without end.
    return handle ? dlsym(handle, name) : nullptr;
}

// The file name of the library the format needs when it cannot be opened, or null when there is
// nothing to report. Asking loads the library, so a codec call that follows finds it ready. Only
// the opening is checked: a library that opens but lacks some function still gives null here, and
// that function's entry then returns zero.
const char* missing_library(Format format) {
    Library* lib = nullptr;
    // Each enumerator either sets lib or returns, which is what lets lib be dereferenced after the
    // switch. A new Format needs a case of its own here.
    switch (format) {
        case PNG: lib = &png_library; break;
        case JPEG: lib = &jpeg_library; break;
        case GIF: lib = &gif_library; break;
        case TIFF: lib = &tiff_library; break;
        // BMP is coded without a library and NONE names no format, so neither can have one
        // missing.
        case BMP:
        case NONE: return nullptr;
    }
    return open(*lib) ? nullptr : lib->file;
}

}  // namespace zel::image_codec

using zel::image_codec::gif_library;
using zel::image_codec::jpeg_library;
using zel::image_codec::png_library;
using zel::image_codec::tiff_library;

// NAME PARAMS, returning RET, calls the entry NAME of LIB with ARGS; zero
// (or nothing) when LIB or the entry is missing.
#define ZEL_ENTRY(LIB, RET, NAME, PARAMS, ARGS)                                                                 \
    RET NAME PARAMS {                                                                                         \
        using Result = RET;                                                                                   \
        static const auto fn = reinterpret_cast<decltype(&NAME)>(zel::image_codec::entry(LIB, #NAME)); \
        if (!fn) return Result();                                                                             \
        return fn ARGS;                                                                                       \
    }

extern "C" {

// libpng's simplified API.
ZEL_ENTRY(png_library, int, png_image_begin_read_from_memory, (png_imagep image, png_const_voidp memory, size_t size),
          (image, memory, size))
ZEL_ENTRY(png_library, int, png_image_finish_read,
          (png_imagep image, png_const_colorp background, void* buffer, png_int_32 row_stride, void* colormap),
          (image, background, buffer, row_stride, colormap))
ZEL_ENTRY(png_library, void, png_image_free, (png_imagep image), (image))
ZEL_ENTRY(png_library, int, png_image_write_to_memory,
          (png_imagep image, void* memory, png_alloc_size_t* PNG_RESTRICT memory_bytes, int convert_to_8_bit,
           const void* buffer, png_int_32 row_stride, const void* colormap),
          (image, memory, memory_bytes, convert_to_8_bit, buffer, row_stride, colormap))

// libpng's full API, for the files its simplified API reads wrongly
// (16-bit interlaced).
ZEL_ENTRY(png_library, png_structp, png_create_read_struct,
          (png_const_charp version, png_voidp error_ptr, png_error_ptr error_fn, png_error_ptr warn_fn),
          (version, error_ptr, error_fn, warn_fn))
ZEL_ENTRY(png_library, png_infop, png_create_info_struct, (png_const_structrp png), (png))
ZEL_ENTRY(png_library, void, png_destroy_read_struct, (png_structpp png, png_infopp info, png_infopp end_info),
          (png, info, end_info))
ZEL_ENTRY(png_library, jmp_buf*, png_set_longjmp_fn, (png_structrp png, png_longjmp_ptr longjmp_fn, size_t size),
          (png, longjmp_fn, size))
ZEL_ENTRY(png_library, void, png_set_read_fn, (png_structrp png, png_voidp io, png_rw_ptr read_fn), (png, io, read_fn))
ZEL_ENTRY(png_library, void, png_read_info, (png_structrp png, png_inforp info), (png, info))
ZEL_ENTRY(png_library, void, png_read_update_info, (png_structrp png, png_inforp info), (png, info))
ZEL_ENTRY(png_library, void, png_read_image, (png_structrp png, png_bytepp rows), (png, rows))
ZEL_ENTRY(png_library, void, png_set_scale_16, (png_structrp png), (png))
ZEL_ENTRY(png_library, void, png_set_expand, (png_structrp png), (png))
ZEL_ENTRY(png_library, void, png_set_gray_to_rgb, (png_structrp png), (png))
ZEL_ENTRY(png_library, void, png_set_bgr, (png_structrp png), (png))
ZEL_ENTRY(png_library, void, png_set_add_alpha, (png_structrp png, png_uint_32 filler, int flags), (png, filler, flags))
ZEL_ENTRY(png_library, int, png_set_interlace_handling, (png_structrp png), (png))
ZEL_ENTRY(png_library, png_voidp, png_get_io_ptr, (png_const_structrp png), (png))
// The two that never return: reached only inside a read the library began.
void png_error(png_const_structrp png, png_const_charp message) {
    // Written out because ZEL_ENTRY returns to its caller, which a function declared never to
    // return must not do. The static is fully initialised before the call below, so leaving by a
    // long jump does not interrupt its initialisation.
    static const auto fn = reinterpret_cast<decltype(&png_error)>(zel::image_codec::entry(png_library, "png_error"));
    // libpng's own function leaves through the error handler or a long jump, passing over this
    // frame. Keep objects with destructors out of it, since such a jump would not run them.
    if (fn) fn(png, message);
    // Reached when the entry is missing. There is no failure value to hand back, as callers are
    // compiled on the promise that control does not come back.
    std::abort();
}
void png_longjmp(png_const_structrp png, int value) {
    static const auto fn = reinterpret_cast<decltype(&png_longjmp)>(zel::image_codec::entry(png_library, "png_longjmp"));
    // Control resumes at the setjmp whose buffer was registered through png_set_longjmp_fn, with
    // value as its result; by the rules of longjmp, a value of 0 arrives there as 1.
    if (fn) fn(png, value);
    // As in png_error, ending the process is all that is left when the library's function could
    // not be found.
    std::abort();
}

// TurboJPEG.
ZEL_ENTRY(jpeg_library, tjhandle, tjInitCompress, (void), ())
ZEL_ENTRY(jpeg_library, tjhandle, tjInitDecompress, (void), ())
ZEL_ENTRY(jpeg_library, int, tjDestroy, (tjhandle handle), (handle))
ZEL_ENTRY(jpeg_library, void, tjFree, (unsigned char* buffer), (buffer))
ZEL_ENTRY(jpeg_library, unsigned long, tjBufSize, (int width, int height, int subsamp), (width, height, subsamp))
ZEL_ENTRY(jpeg_library, int, tjCompress2,
          (tjhandle handle, const unsigned char* src, int width, int pitch, int height, int pixel_format,
           unsigned char** jpeg, unsigned long* jpeg_size, int subsamp, int quality, int flags),
          (handle, src, width, pitch, height, pixel_format, jpeg, jpeg_size, subsamp, quality, flags))
ZEL_ENTRY(jpeg_library, int, tjDecompressHeader3,
          (tjhandle handle, const unsigned char* jpeg, unsigned long jpeg_size, int* width, int* height, int* subsamp,
           int* colorspace),
          (handle, jpeg, jpeg_size, width, height, subsamp, colorspace))
ZEL_ENTRY(jpeg_library, int, tjDecompress2,
          (tjhandle handle, const unsigned char* jpeg, unsigned long jpeg_size, unsigned char* dst, int width,
           int pitch, int height, int pixel_format, int flags),
          (handle, jpeg, jpeg_size, dst, width, pitch, height, pixel_format, flags))

// giflib.
ZEL_ENTRY(gif_library, GifFileType*, DGifOpen, (void* user, InputFunc read, int* error), (user, read, error))
ZEL_ENTRY(gif_library, int, DGifCloseFile, (GifFileType * gif, int* error), (gif, error))
ZEL_ENTRY(gif_library, int, DGifGetRecordType, (GifFileType * gif, GifRecordType* type), (gif, type))
ZEL_ENTRY(gif_library, int, DGifGetImageDesc, (GifFileType * gif), (gif))
ZEL_ENTRY(gif_library, int, DGifGetLine, (GifFileType * gif, GifPixelType* line, int length), (gif, line, length))
ZEL_ENTRY(gif_library, int, DGifGetExtension, (GifFileType * gif, int* code, GifByteType** extension),
          (gif, code, extension))
ZEL_ENTRY(gif_library, int, DGifGetExtensionNext, (GifFileType * gif, GifByteType** extension), (gif, extension))
ZEL_ENTRY(gif_library, int, GifQuantizeBuffer,
          (unsigned int width, unsigned int height, int* map_size, GifByteType* red, GifByteType* green,
           GifByteType* blue, GifByteType* output, GifColorType* output_map),
          (width, height, map_size, red, green, blue, output, output_map))

// libtiff. Its variadic field functions go through their va_list forms.
ZEL_ENTRY(tiff_library, TIFF*, TIFFClientOpen,
          (const char* name, const char* mode, thandle_t handle, TIFFReadWriteProc read, TIFFReadWriteProc write,
           TIFFSeekProc seek, TIFFCloseProc close, TIFFSizeProc size, TIFFMapFileProc map, TIFFUnmapFileProc unmap),
          (name, mode, handle, read, write, seek, close, size, map, unmap))
ZEL_ENTRY(tiff_library, void, TIFFClose, (TIFF * tif), (tif))
ZEL_ENTRY(tiff_library, int, TIFFFlush, (TIFF * tif), (tif))
ZEL_ENTRY(tiff_library, TIFFErrorHandler, TIFFSetErrorHandler, (TIFFErrorHandler handler), (handler))
ZEL_ENTRY(tiff_library, TIFFErrorHandler, TIFFSetWarningHandler, (TIFFErrorHandler handler), (handler))
ZEL_ENTRY(tiff_library, int, TIFFVGetField, (TIFF * tif, uint32_t tag, va_list ap), (tif, tag, ap))
ZEL_ENTRY(tiff_library, int, TIFFVGetFieldDefaulted, (TIFF * tif, uint32_t tag, va_list ap), (tif, tag, ap))
ZEL_ENTRY(tiff_library, int, TIFFVSetField, (TIFF * tif, uint32_t tag, va_list ap), (tif, tag, ap))
ZEL_ENTRY(tiff_library, int, TIFFIsTiled, (TIFF * tif), (tif))
ZEL_ENTRY(tiff_library, uint32_t, TIFFDefaultStripSize, (TIFF * tif, uint32_t request), (tif, request))
ZEL_ENTRY(tiff_library, uint64_t, TIFFScanlineSize64, (TIFF * tif), (tif))
ZEL_ENTRY(tiff_library, uint64_t, TIFFTileSize64, (TIFF * tif), (tif))
ZEL_ENTRY(tiff_library, tmsize_t, TIFFReadTile, (TIFF * tif, void* buf, uint32_t x, uint32_t y, uint32_t z, uint16_t sample),
          (tif, buf, x, y, z, sample))
ZEL_ENTRY(tiff_library, int, TIFFReadScanline, (TIFF * tif, void* buf, uint32_t row, uint16_t sample),
          (tif, buf, row, sample))
ZEL_ENTRY(tiff_library, int, TIFFWriteScanline, (TIFF * tif, void* buf, uint32_t row, uint16_t sample),
          (tif, buf, row, sample))
ZEL_ENTRY(tiff_library, int, TIFFRGBAImageOK, (TIFF * tif, char message[1024]), (tif, message))
ZEL_ENTRY(tiff_library, int, TIFFReadRGBAImageOriented,
          (TIFF * tif, uint32_t width, uint32_t height, uint32_t* raster, int orientation, int stop_on_error),
          (tif, width, height, raster, orientation, stop_on_error))

// NAME(tif, tag, ...) through VNAME(tif, tag, va_list).
#define ZEL_VARIADIC(NAME, VNAME)              \
    int NAME(TIFF* tif, uint32_t tag, ...) {   \
        va_list ap;                            \
        va_start(ap, tag);                     \
        int ok = VNAME(tif, tag, ap);          \
        va_end(ap);                            \
        return ok;                             \
    }

ZEL_VARIADIC(TIFFGetField, TIFFVGetField)
ZEL_VARIADIC(TIFFGetFieldDefaulted, TIFFVGetFieldDefaulted)
ZEL_VARIADIC(TIFFSetField, TIFFVSetField)

}  // extern "C"
