/*
 * Reads the size, orientation and capture time of JPEG, PNG and HEIF files, and decodes them to
 * RGB bitmaps fitted into a given side. The public readers choose the format from the first bytes
 * of the file, not from its name, and hand over to one pair of functions per format. JPEG turns
 * its pixels here by the EXIF orientation, whereas libheif has already applied the file's
 * rotation. To save work, JPEG is decoded at a reduced scale and HEIF from an embedded thumbnail
 * where these are still large enough; scaledToFit then does the rest. Failures come back as an
 * empty optional.
 */
#include "PlatformKit/ImageDecoding.h"

#include <fcntl.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "CleanerCore/SharedLibrary.h"

extern "C" {
#include <jpeglib.h>
#include <libexif/exif-data.h>
#include <libheif/heif.h>
#include <png.h>
}

namespace kiv::platform {

namespace {

// Opens without following a link at the end: the walk never took one for a photo.
FILE* openImage(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return nullptr;
    FILE* f = ::fdopen(fd, "rb");
    // fdopen takes over the descriptor only when it succeeds.
    if (!f) ::close(fd);
    return f;
}

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// ---- EXIF ----

std::optional<std::string> exifText(ExifData* data, ExifIfd ifd, ExifTag tag) {
    ExifEntry* e = exif_content_get_entry(data->ifd[ifd], tag);
    if (!e || e->format != EXIF_FORMAT_ASCII || !e->data || e->size == 0) return std::nullopt;
    // The entry is counted, not necessarily terminated, so the string is built from its size and
    // then cut at the first NUL.
    std::string s(reinterpret_cast<const char*>(e->data), e->size);
    if (auto nul = s.find('\0'); nul != std::string::npos) s.resize(nul);
    return s;
}

// The defaults stand for a picture without usable EXIF: upright, with no known time.
struct ExifFacts {
    int orientation = 1;
    std::optional<Date> taken;
};

// Expects the data to begin with the "Exif\0\0" header. A missing or malformed field leaves its
// default and does not spoil the other one.
ExifFacts exifFacts(const unsigned char* bytes, size_t size) {
    ExifFacts facts;
    if (!bytes || size == 0) return facts;
    ExifData* data = exif_data_new_from_data(bytes, static_cast<unsigned>(size));
    if (!data) return facts;
    if (ExifEntry* e = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
        e && e->format == EXIF_FORMAT_SHORT && e->size >= 2) {
        // EXIF data comes in either byte order, so the number has to be read with the order its
        // own header states.
        int o = exif_get_short(e->data, exif_data_get_byte_order(data));
        if (o >= 1 && o <= 8) facts.orientation = o;
    }
    if (auto when = exifText(data, EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL))
        facts.taken = exifDate(*when, exifText(data, EXIF_IFD_EXIF, EXIF_TAG_OFFSET_TIME_ORIGINAL));
    exif_data_unref(data);
    return facts;
}

// ---- JPEG ----

struct JpegError {
    // Has to stay the first member: libjpeg hands back a pointer to the manager, and jpegFail
    // casts it to the whole JpegError to reach the jump buffer.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg's own error_exit ends the process, and a replacement must not return. The jump lands in
// whichever of jpegHeader and jpegPixels is running.
void jpegFail(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
// Warnings would otherwise go to stderr; decoding goes on after them.
void jpegQuiet(j_common_ptr, int) {}

// Holds one decompression from header to pixels. info points to the error member beside it, so the
// object has to stay where it was built.
struct JpegReader {
    jpeg_decompress_struct info {};
    JpegError error {};
    File file;

    explicit JpegReader(File f) : file(std::move(f)) {
        info.err = jpeg_std_error(&error.manager);
        error.manager.error_exit = jpegFail;
        error.manager.emit_message = jpegQuiet;
    }
    // info starts zeroed, so this also holds when jpeg_create_decompress failed or was not
    // reached. The file member is closed only after this body has run.
    ~JpegReader() { jpeg_destroy_decompress(&info); }
};

// libjpeg leaves by longjmp: nothing with a destructor is made between setjmp and the calls.
bool jpegHeader(JpegReader& r, bool keepExif) {
    // A jump buffer is valid only while the function that called setjmp is still running, so
    // jpegPixels sets its own again.
    if (setjmp(r.error.jump)) return false;
    jpeg_create_decompress(&r.info);
    jpeg_stdio_src(&r.info, r.file.get());
    // Must come before the header is read, since markers passed by then are dropped. 0xffff keeps
    // a marker at its full length.
    if (keepExif) jpeg_save_markers(&r.info, JPEG_APP0 + 1, 0xffff);
    return jpeg_read_header(&r.info, TRUE) == JPEG_HEADER_OK;
}

// APP1 also carries XMP, so the marker number alone is not enough. The six header bytes stay in
// front because libexif looks for them.
ExifFacts jpegExif(const jpeg_decompress_struct& info) {
    for (jpeg_saved_marker_ptr m = info.marker_list; m; m = m->next)
        if (m->marker == JPEG_APP0 + 1 && m->data_length > 6 && std::memcmp(m->data, "Exif\0\0", 6) == 0)
            return exifFacts(m->data, m->data_length);
    return {};
}

// Needs a reader on which jpegHeader has succeeded. After false, out may be partly filled and is
// not to be used.
bool jpegPixels(JpegReader& r, unsigned scaleNum, Bitmap& out) {
    if (setjmp(r.error.jump)) return false;
    // libjpeg scales by scaleNum / 8 during the transform itself, which is much cheaper than
    // decoding in full and shrinking afterwards.
    r.info.scale_num = scaleNum;
    r.info.scale_denom = 8;
    r.info.out_color_space = JCS_RGB;
    // The fast transform and plain upsampling: the picture is only looked at small, where their
    // losses do not show.
    r.info.dct_method = JDCT_IFAST;
    r.info.do_fancy_upsampling = FALSE;
    r.info.do_block_smoothing = FALSE;
    jpeg_start_decompress(&r.info);
    // The output size is known only after jpeg_start_decompress: 4000 × 3000 at 3/8 becomes 1500 ×
    // 1125.
    out.width = static_cast<int>(r.info.output_width);
    out.height = static_cast<int>(r.info.output_height);
    out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
    // jpeg_read_scanlines moves output_scanline on by itself, so the row pointer is worked out
    // anew each time.
    while (r.info.output_scanline < r.info.output_height) {
        JSAMPROW row = out.rgb.data() + static_cast<size_t>(r.info.output_scanline) * out.width * 3;
        jpeg_read_scanlines(&r.info, &row, 1);
    }
    jpeg_finish_decompress(&r.info);
    return true;
}

// The smallest M of M/8 whose scaled picture still covers the picture fitted into the target.
unsigned jpegScale(int width, int height, double side) {
    if (!(side > 0)) return 8;
    double fit = std::min({1.0, side / width, side / height});
    // For 4000 × 3000 and side 1024, fit is 0.256: 2/8 is just too small, so 3 is returned, and
    // scaledToFit brings 1500 × 1125 down to 1024 × 768.
    for (unsigned m = 1; m < 8; ++m)
        if (static_cast<double>(m) / 8 >= fit) return m;
    return 8;
}

std::optional<ImageFacts> jpegFacts(const std::string& path) {
    File f(openImage(path));
    if (!f) return std::nullopt;
    JpegReader r(std::move(f));
    if (!jpegHeader(r, true)) return std::nullopt;
    ExifFacts exif = jpegExif(r.info);
    ImageFacts facts{ImageFormat::jpeg, static_cast<int>(r.info.image_width), static_cast<int>(r.info.image_height),
                     exif.orientation, exif.taken};
    // Orientations 5 to 8 exchange rows and columns; the size is reported as the picture is seen,
    // not as it is stored.
    if (facts.orientation >= 5) std::swap(facts.width, facts.height);
    return facts;
}

std::optional<Bitmap> jpegDecode(const std::string& path, double side) {
    File f(openImage(path));
    if (!f) return std::nullopt;
    JpegReader r(std::move(f));
    if (!jpegHeader(r, true)) return std::nullopt;
    int orientation = jpegExif(r.info).orientation;
    int w = static_cast<int>(r.info.image_width), h = static_cast<int>(r.info.image_height);
    if (orientation >= 5) std::swap(w, h);
    Bitmap image;
    if (!jpegPixels(r, jpegScale(w, h, side), image)) return std::nullopt;
    // Shrinking comes first so that fewer pixels have to be turned. The order does not change the
    // fit, since one side bounds both width and height.
    return oriented(scaledToFit(image, side > 0 ? side : 0), orientation);
}

// ---- PNG ----

std::optional<ImageFacts> pngFacts(const std::string& path) {
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    File f(openImage(path));
    if (!f || !png_image_begin_read_from_stdio(&image, f.get())) return std::nullopt;
    ImageFacts facts{ImageFormat::png, static_cast<int>(image.width), static_cast<int>(image.height), 1, std::nullopt};
    // Only the header was read; without a finishing read, libpng's state has to be released by
    // hand.
    png_image_free(&image);
    return facts;
}

std::optional<Bitmap> pngDecode(const std::string& path, double side) {
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    File f(openImage(path));
    if (!f || !png_image_begin_read_from_stdio(&image, f.get())) return std::nullopt;
    // Has to be set before PNG_IMAGE_SIZE, which works out the buffer from the format, and before
    // the finishing read, which converts to it: three bytes a pixel, whatever the file holds.
    image.format = PNG_FORMAT_RGB;
    Bitmap out{static_cast<int>(image.width), static_cast<int>(image.height), {}};
    out.rgb.resize(PNG_IMAGE_SIZE(image));
    // Transparent parts are shown over white, as a viewer shows them.
    png_color white{255, 255, 255};
    // A row stride of 0 means rows without padding, as Bitmap lays them out.
    if (!png_image_finish_read(&image, &white, out.rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return scaledToFit(out, side);
}

// ---- HEIF ----

// libheif, with the HEVC and AV1 codecs it brings, opens at the first HEIC file: no start of a
// program waits for it. Without it a HEIC file cannot be read, as a damaged one cannot.
struct Heif {
    // decltype takes the signatures from the header without calling the functions, so the program
    // does not link against libheif.
    decltype(&heif_context_alloc) context_alloc = nullptr;
    decltype(&heif_context_free) context_free = nullptr;
    decltype(&heif_context_get_primary_image_handle) context_get_primary_image_handle = nullptr;
    decltype(&heif_context_read_from_file) context_read_from_file = nullptr;
    decltype(&heif_decode_image) decode_image = nullptr;
    decltype(&heif_image_get_height) image_get_height = nullptr;
    decltype(&heif_image_get_plane_readonly) image_get_plane_readonly = nullptr;
    decltype(&heif_image_get_width) image_get_width = nullptr;
    decltype(&heif_image_handle_get_height) image_handle_get_height = nullptr;
    decltype(&heif_image_handle_get_list_of_metadata_block_IDs) image_handle_get_list_of_metadata_block_IDs = nullptr;
    decltype(&heif_image_handle_get_list_of_thumbnail_IDs) image_handle_get_list_of_thumbnail_IDs = nullptr;
    decltype(&heif_image_handle_get_metadata) image_handle_get_metadata = nullptr;
    decltype(&heif_image_handle_get_metadata_size) image_handle_get_metadata_size = nullptr;
    decltype(&heif_image_handle_get_number_of_thumbnails) image_handle_get_number_of_thumbnails = nullptr;
    decltype(&heif_image_handle_get_thumbnail) image_handle_get_thumbnail = nullptr;
    decltype(&heif_image_handle_get_width) image_handle_get_width = nullptr;
    decltype(&heif_image_handle_release) image_handle_release = nullptr;
    decltype(&heif_image_release) image_release = nullptr;
    bool usable = false;
};

const Heif& libheif() {
    // Runs once, at the first call, even with several threads; a failed load is remembered too and
    // not tried again.
    static const Heif loaded = [] {
        Heif h;
        SharedLibrary library("libheif.so.1");
// BIND(decode_image) fills h.decode_image from the symbol heif_decode_image. The chain stops at
// the first name that fails, and usable then stays false.
#define BIND(name) library.bind(h.name, "heif_" #name)
        h.usable = BIND(context_alloc) &&
                   BIND(context_free) &&
                   BIND(context_get_primary_image_handle) &&
                   BIND(context_read_from_file) &&
                   BIND(decode_image) &&
                   BIND(image_get_height) &&
                   BIND(image_get_plane_readonly) &&
                   BIND(image_get_width) &&
                   BIND(image_handle_get_height) &&
                   BIND(image_handle_get_list_of_metadata_block_IDs) &&
                   BIND(image_handle_get_list_of_thumbnail_IDs) &&
                   BIND(image_handle_get_metadata) &&
                   BIND(image_handle_get_metadata_size) &&
                   BIND(image_handle_get_number_of_thumbnails) &&
                   BIND(image_handle_get_thumbnail) &&
                   BIND(image_handle_get_width) &&
                   BIND(image_handle_release) &&
                   BIND(image_release);
#undef BIND
        return h;
    }();
    return loaded;
}

// Owns the context and the primary handle for one file. Without a usable library the context stays
// null and open returns false, so the other library calls may be made only after open has
// succeeded.
struct HeifContext {
    heif_context* context = libheif().usable ? libheif().context_alloc() : nullptr;
    heif_image_handle* primary = nullptr;
    ~HeifContext() {
        // The handle came out of the context and is released before it.
        if (primary) libheif().image_handle_release(primary);
        if (context) libheif().context_free(context);
    }
    bool open(const std::string& path) {
        // libheif takes a path; make sure it is no link before handing it over.
        File f(openImage(path));
        if (!f || !context) return false;
        if (libheif().context_read_from_file(context, path.c_str(), nullptr).code != heif_error_Ok) return false;
        return libheif().context_get_primary_image_handle(context, &primary).code == heif_error_Ok;
    }
};

// Asks for one Exif block at most and takes only the time from it. The orientation is left out,
// because libheif has already turned the picture.
std::optional<Date> heifTaken(heif_image_handle* handle) {
    heif_item_id id;
    if (libheif().image_handle_get_list_of_metadata_block_IDs(handle, "Exif", &id, 1) < 1) return std::nullopt;
    size_t size = libheif().image_handle_get_metadata_size(handle, id);
    // Four bytes hold the offset alone, with no data after it.
    if (size <= 4) return std::nullopt;
    std::vector<unsigned char> raw(size);
    if (libheif().image_handle_get_metadata(handle, id, raw.data()).code != heif_error_Ok) return std::nullopt;
    // Four bytes of offset to the TIFF header, then the data; libexif wants its own header first.
    size_t offset = 4 + ((size_t(raw[0]) << 24) | (size_t(raw[1]) << 16) | (size_t(raw[2]) << 8) | raw[3]);
    if (offset >= size) return std::nullopt;
    std::vector<unsigned char> exif = {'E', 'x', 'i', 'f', 0, 0};
    exif.insert(exif.end(), raw.begin() + static_cast<std::ptrdiff_t>(offset), raw.end());
    return exifFacts(exif.data(), exif.size()).taken;
}

// Reads sizes and metadata without decoding pixels. Orientation is given as 1 so that nobody turns
// the picture a second time.
std::optional<ImageFacts> heifFacts(const std::string& path) {
    HeifContext heif;
    if (!heif.open(path)) return std::nullopt;
    // libheif reports the size after the file's own rotation, which it also applies when decoding.
    return ImageFacts{ImageFormat::heif, libheif().image_handle_get_width(heif.primary),
                      libheif().image_handle_get_height(heif.primary), 1, heifTaken(heif.primary)};
}

// Works for the primary picture and for a thumbnail alike. The handle stays with the caller; the
// decoded image is released here on each path after a successful decode.
std::optional<Bitmap> heifPixels(heif_image_handle* handle) {
    heif_image* image = nullptr;
    if (libheif().decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr).code !=
        heif_error_Ok)
        return std::nullopt;
    int stride = 0;
    const uint8_t* plane = libheif().image_get_plane_readonly(image, heif_channel_interleaved, &stride);
    Bitmap out{libheif().image_get_width(image, heif_channel_interleaved), libheif().image_get_height(image, heif_channel_interleaved), {}};
    if (!plane || out.isEmpty()) {
        libheif().image_release(image);
        return std::nullopt;
    }
    out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
    // libheif may pad its rows, so stride can exceed width * 3. Copying row by row drops the
    // padding.
    for (int y = 0; y < out.height; ++y)
        std::memcpy(out.rgb.data() + static_cast<size_t>(y) * out.width * 3, plane + static_cast<size_t>(y) * stride,
                    static_cast<size_t>(out.width) * 3);
    libheif().image_release(image);
    return out;
}

std::optional<Bitmap> heifDecode(const std::string& path, double side) {
    HeifContext heif;
    if (!heif.open(path)) return std::nullopt;
    int w = libheif().image_handle_get_width(heif.primary), h = libheif().image_handle_get_height(heif.primary);
    // With no side to fit into, the full picture is wanted and thumbnails are passed over.
    if (side > 0 && w > 0 && h > 0 && libheif().image_handle_get_number_of_thumbnails(heif.primary) > 0) {
        double fit = std::min({1.0, side / w, side / h});
        heif_item_id id;
        heif_image_handle* thumb = nullptr;
        if (libheif().image_handle_get_list_of_thumbnail_IDs(heif.primary, &id, 1) == 1 &&
            libheif().image_handle_get_thumbnail(heif.primary, id, &thumb).code == heif_error_Ok) {
            // For 4000 × 3000 and side 256, at least about 256 × 192 is needed: a 320 × 240
            // thumbnail will do, a 160 × 120 one would have to be enlarged and is refused.
            bool covers = libheif().image_handle_get_width(thumb) >= w * fit && libheif().image_handle_get_height(thumb) >= h * fit;
            std::optional<Bitmap> small = covers ? heifPixels(thumb) : std::nullopt;
            libheif().image_handle_release(thumb);
            // A thumbnail that is too small or does not decode is no failure; the full picture is
            // tried next.
            if (small) return scaledToFit(*small, side);
        }
    }
    auto full = heifPixels(heif.primary);
    if (!full) return std::nullopt;
    return scaledToFit(*full, side);
}

}  // namespace

// A file shorter than 12 bytes has no format here. For HEIF only the "ftyp" box is checked, not
// the brand after it, so libheif decides whether it can read the contents.
std::optional<ImageFormat> sniffImageFormat(const std::string& path) {
    File f(openImage(path));
    if (!f) return std::nullopt;
    unsigned char head[12] {};
    if (std::fread(head, 1, sizeof head, f.get()) != sizeof head) return std::nullopt;
    if (head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return ImageFormat::jpeg;
    if (std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0) return ImageFormat::png;
    if (std::memcmp(head + 4, "ftyp", 4) == 0) return ImageFormat::heif;
    return std::nullopt;
}

std::optional<ImageFacts> readImageFacts(const std::string& path) {
    // An unrecognised file is tried as JPEG, whose header check decides; decodeImage gives up on
    // it at once.
    switch (sniffImageFormat(path).value_or(ImageFormat::jpeg)) {
        case ImageFormat::jpeg: return jpegFacts(path);
        case ImageFormat::png: return pngFacts(path);
        case ImageFormat::heif: return heifFacts(path);
    }
    return std::nullopt;
}

// A side of 0 or less decodes at full size. JPEG and HEIF pictures come back upright.
std::optional<Bitmap> decodeImage(const std::string& path, double side) {
    auto format = sniffImageFormat(path);
    if (!format) return std::nullopt;
    switch (*format) {
        case ImageFormat::jpeg: return jpegDecode(path, side);
        case ImageFormat::png: return pngDecode(path, side);
        case ImageFormat::heif: return heifDecode(path, side);
    }
    return std::nullopt;
}

std::optional<Date> exifDate(const std::string& dateTime, const std::optional<std::string>& offset) {
    std::tm t {};
    char tail = 0;
    // Six numbers are required. The trailing %c makes a seventh result when more text follows, and
    // that is accepted as well.
    if (std::sscanf(dateTime.c_str(), "%4d:%2d:%2d %2d:%2d:%2d%c", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour,
                    &t.tm_min, &t.tm_sec, &tail) < 6)
        return std::nullopt;
    // Cameras without a clock write zeros or blanks.
    if (t.tm_year < 1900 || t.tm_mon < 1 || t.tm_mon > 12 || t.tm_mday < 1 || t.tm_mday > 31 || t.tm_hour > 23 ||
        t.tm_min > 59 || t.tm_sec > 60)
        return std::nullopt;
    // std::tm counts years from 1900 and months from 0, so 2024:03 becomes 124 and 2.
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    int sign = 0, oh = 0, om = 0;
    if (offset && offset->size() == 6 && ((*offset)[0] == '+' || (*offset)[0] == '-') &&
        std::sscanf(offset->c_str() + 1, "%2d:%2d", &oh, &om) == 2 && oh <= 14 && om < 60) {
        sign = (*offset)[0] == '+' ? 1 : -1;
        // The written time is local to the camera: 12:00:00 with "+02:00" is read as if UTC, then
        // 7200 seconds are taken off, giving 10:00 UTC.
        return dateFromSeconds(static_cast<double>(::timegm(&t)) - sign * (oh * 3600 + om * 60));
    }
    // Without a usable offset, the time is taken in this computer's time zone; -1 lets mktime find
    // out whether summer time applied.
    t.tm_isdst = -1;
    std::time_t local = std::mktime(&t);
    if (local == static_cast<std::time_t>(-1)) return std::nullopt;
    return dateFromSeconds(static_cast<double>(local));
}

// Turns stored pixels into the upright picture for EXIF orientations 2 to 8. For 1, an unknown
// value or an empty picture, it returns an unchanged copy.
Bitmap oriented(const Bitmap& image, int orientation) {
    if (orientation < 2 || orientation > 8 || image.isEmpty()) return image;
    const int W = image.width, H = image.height;
    const bool swaps = orientation >= 5;
    Bitmap out{swaps ? H : W, swaps ? W : H, std::vector<std::uint8_t>(image.rgb.size())};
    // Walks the output and looks up the source of each pixel, so none is left unfilled. With
    // orientation 6, a stored 4 × 3 picture becomes 3 × 4: output (0, 0) comes from stored (0, 2),
    // the bottom left, and output (2, 0) from stored (0, 0), a quarter turn clockwise.
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            int sx = x, sy = y;
            switch (orientation) {
                case 2: sx = W - 1 - x; break;
                case 3: sx = W - 1 - x; sy = H - 1 - y; break;
                case 4: sy = H - 1 - y; break;
                case 5: sx = y; sy = x; break;
                case 6: sx = y; sy = H - 1 - x; break;
                case 7: sx = W - 1 - y; sy = H - 1 - x; break;
                case 8: sx = W - 1 - y; sy = x; break;
            }
            std::memcpy(out.rgb.data() + (static_cast<size_t>(y) * out.width + x) * 3,
                        image.rgb.data() + (static_cast<size_t>(sy) * W + sx) * 3, 3);
        }
    return out;
}

}  // namespace kiv::platform
