// PNG files of the screen (libpng).
#include "pc_internal.h"
#include "platform.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <vector>

namespace {

// Failures come back as status values; libpng's own messages stay quiet.
void png_failed(png_structp png, png_const_charp) { png_longjmp(png, 1); }
// Returning lets libpng carry on after a warning, while png_failed must not return and so jumps.
void png_warned(png_structp, png_const_charp) {}

}  // namespace

// The picture replaces an earlier one whole or not at all.
int png_write_rgb(const char *file_name, int width, int height, const uint32_t *rgb) {
    replacement r;
    int status = output_open(file_name, r);
    if (status) return status;
    // Once the output is open, each way out ends the replacement once: abandoned on a failure,
    // committed after the end of the picture.
    FILE *f = r.file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_failed, png_warned);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        replace_abandon(r);
        return ENOMEM;
    }
    // Built before setjmp, so the jump back from a libpng error does not pass over its
    // construction.
    std::vector<png_byte> line(static_cast<size_t>(width) * 3);
    // setjmp gives 0 the first time; an error in a libpng call below, a failed write included,
    // comes back here with 1 and leaves as EIO.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        replace_abandon(r);
        return EIO;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int row = 0; row < height; ++row) {
        const uint32_t *in = rgb + static_cast<size_t>(row) * width;
        for (int col = 0; col < width; ++col) {
            // The cast keeps the low 8 bits after each shift: 0x123456 goes out as the bytes 12h,
            // 34h, 56h.
            line[3 * col] = static_cast<png_byte>(in[col] >> 16);
            line[3 * col + 1] = static_cast<png_byte>(in[col] >> 8);
            line[3 * col + 2] = static_cast<png_byte>(in[col]);
        }
        png_write_row(png, line.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return replace_commit(r);
}

int png_read_rgb(const char *file_name, int &width, int &height, std::vector<uint32_t> &rgb) {
    width = height = 0;
    rgb.clear();
    FILE *f = dos_fopen(file_name, "rb");
    // An open that fails without setting errno still has to give a nonzero status.
    if (!f) return errno ? errno : EIO;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, png_failed, png_warned);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return ENOMEM;
    }
    std::vector<png_byte> line;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        // Rows decoded before the error are dropped, so a damaged file leaves rgb empty and the
        // sizes at 0.
        rgb.clear();
        return EINVAL;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    // Whatever the file holds, read it as 8-bit RGB.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
    // Must follow the transformations and precede the row size query: a 1-bit picture 10 pixels
    // wide takes 2 bytes a row in the file but 30 once expanded to RGB.
    png_read_update_info(png, info);
    int w = static_cast<int>(png_get_image_width(png, info));
    int h = static_cast<int>(png_get_image_height(png, info));
    line.resize(png_get_rowbytes(png, info));
    rgb.resize(static_cast<size_t>(w) * h);
    for (int row = 0; row < h; ++row) {
        png_read_row(png, line.data(), nullptr);
        for (int col = 0; col < w; ++col)
            rgb[static_cast<size_t>(row) * w + col] = static_cast<uint32_t>(line[3 * col]) << 16 |
                                                      static_cast<uint32_t>(line[3 * col + 1]) << 8 | line[3 * col + 2];
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    width = w;
    height = h;
    return 0;
}

int pc_save_png(const char *file_name) {
    pc_screen s = pc_screen_now();
    // Only a text screen is refused; a blanked Hercules screen is decoded and written like the
    // graphics ones.
    if (s.kind == SCREEN_TEXT) return EINVAL;
    std::vector<uint32_t> rgb(static_cast<size_t>(s.width) * s.height);
    pc_decode_rgb(s, rgb.data());
    return png_write_rgb(file_name, s.width, s.height, rgb.data());
}
