/* Writes a four-component JPEG with libjpeg (Debian's libjpeg62-turbo-dev), which cjpeg cannot
 * make: CMYK, or YCCK (libjpeg turns the CMYK samples into YCCK), both flagged by an Adobe marker.
 * Run by make_fixtures.py beside it:
 *   make_cmyk_jpeg <raw CMYK bytes> <width> <height> cmyk|ycck <HxV,HxV,HxV,HxV> [progressive] <out.jpg>
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <jpeglib.h>

int main(int argc, char** argv)
{
    if (argc != 7 && argc != 8) {
        fprintf(stderr, "usage: %s raw width height cmyk|ycck HxV,HxV,HxV,HxV [progressive] out.jpg\n", argv[0]);
        return 1;
    }
    const int width = atoi(argv[2]), height = atoi(argv[3]);
    const int progressive = argc == 8 && strcmp(argv[6], "progressive") == 0;
    FILE* in = fopen(argv[1], "rb");
    FILE* out = fopen(argv[argc - 1], "wb");
    if (!in || !out) return 1;
    unsigned char* pixels = malloc((size_t)width * height * 4);
    if (fread(pixels, 4, (size_t)width * height, in) != (size_t)width * height) return 1;

    struct jpeg_compress_struct c;
    struct jpeg_error_mgr errors;
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, out);
    c.image_width = (JDIMENSION)width;
    c.image_height = (JDIMENSION)height;
    c.input_components = 4;
    c.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&c);
    jpeg_set_colorspace(&c, strcmp(argv[4], "ycck") == 0 ? JCS_YCCK : JCS_CMYK);
    jpeg_set_quality(&c, 85, TRUE);
    const char* sampling = argv[5];
    for (int i = 0; i < 4; ++i) {
        int h = 1, v = 1;
        if (sscanf(sampling, "%dx%d", &h, &v) != 2) return 1;
        c.comp_info[i].h_samp_factor = h;
        c.comp_info[i].v_samp_factor = v;
        sampling = strchr(sampling, ',');
        if (!sampling && i < 3) return 1;
        if (sampling) ++sampling;
    }
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = pixels + (size_t)c.next_scanline * width * 4;
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    fclose(out);
    fclose(in);
    free(pixels);
    return 0;
}
