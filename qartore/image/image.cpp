/*
 * Turns PNG data into RGBA pixels and back through libpng, and resizes such images with a triangle
 * filter. Callers describe the work in a job struct, and `run_decode` or `run_encode` drives
 * libpng, whose callbacks reach the same job through the pointer libpng keeps. A libpng error, a
 * failed limit and a cancellation all jump back to the running function, which frees libpng's
 * structs and returns false with the text left in the job. Resizing makes one vertical and one
 * horizontal pass, each with weights computed beforehand.
 */
#include "qartore/image/image.hpp"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "qartore/core/file_open.hpp"

#include <fmt/format.h>

namespace qartore::image {
namespace {

// libpng reports errors by longjmp. Everything libpng touches lives in these
// plain structs, owned by the caller, and the jumps stay inside the two
// functions below, which own no object with a destructor.
struct DecodeJob {
  // The bytes come from `file` when it is set, else from `data`.
  std::FILE* file = nullptr;
  // Borrowed from the caller, so the bytes must outlive the run; unused when `file` is set.
  const png_byte* data = nullptr;
  std::size_t size = 0;
  // The next byte to read from `data`; never greater than `size`.
  std::size_t at = 0;
  bool header_only = false;
  ImageSize size_read;
  bool has_alpha = false;
  // The caller's vector for the decoded rows; may be null when `header_only` is set.
  std::vector<std::uint8_t>* pixels = nullptr;
  // Null means no progress is told and no stop is looked for.
  core::WorkControl* control = nullptr;
  // Thousandths of the rows made, for the progress.
  std::uint64_t rows_permille = 0;
  // A plain array, so the text survives the jump without an object that needs destroying.
  char message[256] = {};
};

struct EncodeJob {
  const RgbaImage* image = nullptr;
  std::string* out = nullptr;
  PngEffort effort = PngEffort::Smallest;
  char message[256] = {};
};

// Taking the array by reference keeps its real size for `sizeof`; a longer message is cut and
// still terminated.
void keep_message(char (&into)[256], png_const_charp message) {
  std::snprintf(into, sizeof into, "%s", message ? message : "unknown libpng error");
}

// libpng requires that its error handler not return, hence the jump after the message is kept.
void decode_failed(png_structp png, png_const_charp message) {
  keep_message(static_cast<DecodeJob*>(png_get_error_ptr(png))->message, message);
  png_longjmp(png, 1);
}

void encode_failed(png_structp png, png_const_charp message) {
  keep_message(static_cast<EncodeJob*>(png_get_error_ptr(png))->message, message);
  png_longjmp(png, 1);
}

void ignore_warning(png_structp, png_const_charp) {}

// Where a stop is looked for and progress told: every read, and every row.
void check_in(png_structp png, DecodeJob* job) {
  if (job->control == nullptr) return;
  // Does not return: a cancellation ends the run along the same path as a broken image.
  if (job->control->cancelled()) png_error(png, "cancelled");
  // At byte 500 of 2000 this is 250. The size is 0 when a file is the source, which must not
  // divide.
  const std::uint64_t bytes_permille = job->size == 0 ? 0 : std::uint64_t{job->at} * 1000 / job->size;
  job->control->set_progress(std::max(bytes_permille, job->rows_permille), 1000);
}

// Calls no `check_in`: the file path serves only `read_png_size`, which stops at the header and
// sets no control.
void read_file_bytes(png_structp png, png_bytep into, png_size_t count) {
  auto* job = static_cast<DecodeJob*>(png_get_io_ptr(png));
  if (std::fread(into, 1, count, job->file) != count) png_error(png, "unexpected end of file");
}

void read_bytes(png_structp png, png_bytep into, png_size_t count) {
  auto* job = static_cast<DecodeJob*>(png_get_io_ptr(png));
  // Subtracting cannot wrap because `at` stays within `size`, whereas adding `count` to `at`
  // could. With 10 bytes and `at` at 7, a read of 4 fails.
  if (count > job->size - job->at) png_error(png, "unexpected end of file");
  std::memcpy(into, job->data + job->at, count);
  job->at += count;
  // A small image can hold a huge compressed stream: its reads, not its
  // rows, are where the time goes.
  check_in(png, job);
}

void write_bytes(png_structp png, png_bytep data, png_size_t count) {
  static_cast<EncodeJob*>(png_get_io_ptr(png))->out->append(reinterpret_cast<const char*>(data), count);
}

bool run_decode(DecodeJob* job) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, job, decode_failed, ignore_warning);
  if (!png) {
    keep_message(job->message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    keep_message(job->message, "out of memory");
    return false;
  }
  // A later libpng error lands here a second time with a nonzero value. `png` and `info` were set
  // before this point and are not changed between it and a jump, so they are still valid to free.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  // Makes `png_read_info` reject a header with a side over `max_side`.
  png_set_user_limits(png, max_side, max_side);
  png_set_read_fn(png, job, job->file != nullptr ? read_file_bytes : read_bytes);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  // Two allowed sides can still make too large an area. The product is taken in 64 bits so it
  // cannot wrap, and is checked before memory is sized from it.
  if (std::uint64_t{width} * height > max_pixels) png_error(png, "image has too many pixels");
  job->size_read = ImageSize{width, height};
  const png_byte type = png_get_color_type(png, info);
  // A tRNS chunk gives transparency to images whose colour type has no alpha channel, such as
  // palette ones.
  job->has_alpha = (type & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (job->header_only) {
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
  }
  // From here each format is brought to 8-bit RGBA. This step turns palettes into RGB, widens
  // small grey depths to 8 bits and makes a tRNS chunk an alpha channel.
  png_set_expand(png);
  png_set_scale_16(png);
  if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  // An opaque alpha byte is added only when neither the colour type nor tRNS supplies one.
  if (!(type & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS)) {
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  }
  // Gives 7 passes for an interlaced image and 1 otherwise; it must precede
  // `png_read_update_info`, which settles the row layout.
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // `png_read_row` writes this many bytes, so a mismatch would overrun the rows sized below. A
  // width of 100 must give 400.
  if (png_get_rowbytes(png, info) != std::size_t{width} * 4) png_error(png, "unexpected row size after expansion");
  job->pixels->assign(std::size_t{width} * height * 4, 0);
  const std::uint64_t all_rows = std::uint64_t{height} * static_cast<std::uint64_t>(passes);
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < height; ++y) {
      // Each pass writes into the same rows: an interlaced pass fills in only some pixels and
      // relies on those of earlier passes staying there.
      png_read_row(png, job->pixels->data() + std::size_t{y} * width * 4, nullptr);
      // With 100 rows and 7 passes, row 49 of pass 1 gives (100 + 49 + 1) * 1000 / 700 = 214.
      job->rows_permille = (static_cast<std::uint64_t>(pass) * height + y + 1) * 1000 / all_rows;
      check_in(png, job);
    }
  }
  // Reads through to the end chunk, so a stream cut off after its last row still fails.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

bool run_encode(EncodeJob* job) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, job, encode_failed, ignore_warning);
  if (!png) {
    keep_message(job->message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    keep_message(job->message, "out of memory");
    return false;
  }
  // Errors from the write calls below return here, as in `run_decode`; whatever was already
  // appended to `out` is left for the caller to discard.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  const RgbaImage& image = *job->image;
  png_set_write_fn(png, job, write_bytes, nullptr);
  // This format matches the layout of `RgbaImage`, so rows go to libpng without conversion.
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (job->effort == PngEffort::Smallest) {
    png_set_compression_level(png, 9);
  } else {
    // A screen's flat runs of colour squeeze well with the sub filter alone
    // at the quickest level; the adaptive filters cost more than they save.
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  }
  png_write_info(png, info);
  for (png_uint_32 y = 0; y < image.height; ++y) {
    png_write_row(png, image.pixels.data() + std::size_t{y} * image.width * 4);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

// The returned job still points at `bytes` and `pixels`; callers take only the size and alpha flag
// from it.
std::expected<DecodeJob, ImageError> decode(std::string_view bytes, bool header_only,
                                            std::vector<std::uint8_t>* pixels, core::WorkControl* control = nullptr) {
  DecodeJob job;
  job.control = control;
  job.data = reinterpret_cast<const png_byte*>(bytes.data());
  job.size = bytes.size();
  job.header_only = header_only;
  job.pixels = pixels;
  if (!run_decode(&job)) return std::unexpected(ImageError{job.message});
  return job;
}

std::expected<std::string, ImageError> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(ImageError{std::strerror(errno)});
  std::string bytes(std::istreambuf_iterator<char>(in), {});
  if (in.bad()) return std::unexpected(ImageError{"read failed"});
  return bytes;
}

}  // namespace

std::expected<RgbaImage, ImageError> decode_png(std::string_view bytes, core::WorkControl* control) {
  RgbaImage image;
  // Rows land directly in `image.pixels`; if decoding fails midway, the partly filled image is
  // dropped with this function.
  auto job = decode(bytes, false, &image.pixels, control);
  if (!job) return std::unexpected(job.error());
  image.width = job->size_read.width;
  image.height = job->size_read.height;
  return image;
}

std::expected<RgbaImage, ImageError> read_png(const std::filesystem::path& path) {
  auto bytes = read_file(path);
  if (!bytes) return std::unexpected(bytes.error());
  return decode_png(*bytes);
}

std::expected<ImageSize, ImageError> decode_png_size(std::string_view bytes) {
  auto job = decode(bytes, true, nullptr);
  if (!job) return std::unexpected(job.error());
  return job->size_read;
}

std::expected<ImageSize, ImageError> read_png_size(const std::filesystem::path& path) {
  // Only as far as the header: the file may be hundreds of megabytes.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(core::open_file(path, "rb"), &std::fclose);
  if (!file) return std::unexpected(ImageError{std::strerror(errno)});
  DecodeJob job;
  // With `file` set, `run_decode` picks the file reader, and the byte fields stay empty.
  job.file = file.get();
  job.header_only = true;
  if (!run_decode(&job)) return std::unexpected(ImageError{job.message});
  return job.size_read;
}

std::expected<PngHeader, ImageError> decode_png_header(std::string_view bytes) {
  auto job = decode(bytes, true, nullptr);
  if (!job) return std::unexpected(job.error());
  return PngHeader{job->size_read, job->has_alpha};
}

std::expected<std::string, ImageError> encode_png(const RgbaImage& image, PngEffort effort) {
  // The encoder steps through the pixels by width alone, so a short vector would be read past its
  // end. A 2 x 2 image needs exactly 16 bytes.
  if (image.pixels.size() != std::size_t{image.width} * image.height * 4) {
    return std::unexpected(ImageError{
        fmt::format("{} pixel bytes for a {} x {} image", image.pixels.size(), image.width, image.height)});
  }
  std::string out;
  EncodeJob job;
  job.image = &image;
  job.out = &out;
  job.effort = effort;
  if (!run_encode(&job)) return std::unexpected(ImageError{job.message});
  return out;
}

std::expected<void, ImageError> write_png(const RgbaImage& image, const std::filesystem::path& path) {
  // Encoding comes before the file is opened, so a failed encode does not truncate an existing
  // file.
  auto bytes = encode_png(image);
  if (!bytes) return std::unexpected(bytes.error());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return std::unexpected(ImageError{std::strerror(errno)});
  out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
  // Flushing here brings a late write error into the stream's state, where the check below sees
  // it; the destructor would not report it.
  out.flush();
  if (!out) return std::unexpected(ImageError{"write failed"});
  return {};
}

}  // namespace qartore::image

namespace qartore::image {

namespace {

// The source samples one output sample reads, with their normalised weights.
struct Taps {
  // `weights[k]` belongs to source sample `first + k`.
  std::uint32_t first = 0;
  std::vector<float> weights;
};

// Needs both sizes to be at least 1. Shrinking 4 samples to 2 gives ratio 2; output 0 has its
// centre at 1.0 and reads samples 0 to 2 with raw weights 0.75, 0.75 and 0.25, which become about
// 0.43, 0.43 and 0.14.
std::vector<Taps> triangle_taps(std::uint32_t from, std::uint32_t to) {
  const float ratio = static_cast<float>(from) / static_cast<float>(to);
  // When enlarging, the triangle keeps its width of one sample; when shrinking, it widens so that
  // source samples between the output centres still count.
  const float scale = ratio < 1.0f ? 1.0f : ratio;
  const float support = scale;  // the triangle reaches one sample, stretched by the shrink factor
  std::vector<Taps> out(to);
  for (std::uint32_t i = 0; i < to; ++i) {
    const float centre = (static_cast<float>(i) + 0.5f) * ratio;
    const auto last_index = static_cast<std::int64_t>(from) - 1;
    // The clamps cut the range at the image's edges and leave at least one sample in it.
    const std::int64_t left = std::clamp(static_cast<std::int64_t>(std::floor(centre - support)), std::int64_t{0}, last_index);
    const std::int64_t right =
        std::clamp(static_cast<std::int64_t>(std::ceil(centre + support)), left + 1, static_cast<std::int64_t>(from));
    Taps& taps = out[i];
    taps.first = static_cast<std::uint32_t>(left);
    float sum = 0.0f;
    for (std::int64_t j = left; j < right; ++j) {
      // `centre` measures from the edge of sample 0, whose middle is at 0.5, so half a sample is
      // taken off to compare it with the index `j`.
      const float distance = std::fabs((static_cast<float>(j) - (centre - 0.5f)) / scale);
      const float w = distance < 1.0f ? 1.0f - distance : 0.0f;
      taps.weights.push_back(w);
      sum += w;
    }
    if (sum != 0.0f) {
      // Restores a sum of 1, so edge samples that lost part of their triangle do not come out
      // darker.
      for (float& w : taps.weights) w /= sum;
    }
  }
  return out;
}

}  // namespace

// Filters the four channels independently, alpha like the colours. It relies on `image.pixels`
// holding width x height x 4 bytes; a zero side on either image gives zeroed pixels of the
// requested size.
RgbaImage resize_triangle(const RgbaImage& image, std::uint32_t width, std::uint32_t height) {
  RgbaImage out{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4, 0)};
  if (image.width == 0 || image.height == 0 || width == 0 || height == 0) return out;

  // Vertical: source width × target height, as floats.
  const auto rows = triangle_taps(image.height, height);
  // Kept as floats so that rounding happens once, after the second pass.
  std::vector<float> tall(std::size_t{image.width} * height * 4, 0.0f);
  for (std::uint32_t y = 0; y < height; ++y) {
    const Taps& taps = rows[y];
    for (std::uint32_t x = 0; x < image.width; ++x) {
      float acc[4] = {};
      for (std::size_t k = 0; k < taps.weights.size(); ++k) {
        // Taps step down a column here, a whole source row apart; in the second pass they step
        // along one row of `tall`.
        const std::uint8_t* p = &image.pixels[((taps.first + k) * image.width + x) * 4];
        for (int c = 0; c < 4; ++c) acc[c] += static_cast<float>(p[c]) * taps.weights[k];
      }
      float* q = &tall[(std::size_t{y} * image.width + x) * 4];
      for (int c = 0; c < 4; ++c) q[c] = acc[c];
    }
  }

  // Horizontal: target width × target height, rounded at the end.
  const auto columns = triangle_taps(image.width, width);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const Taps& taps = columns[x];
      float acc[4] = {};
      for (std::size_t k = 0; k < taps.weights.size(); ++k) {
        const float* p = &tall[(std::size_t{y} * image.width + taps.first + k) * 4];
        for (int c = 0; c < 4; ++c) acc[c] += p[c] * taps.weights[k];
      }
      std::uint8_t* q = &out.pixels[(std::size_t{y} * width + x) * 4];
      // The weights are not negative and sum to about 1, so the clamp only has to catch float
      // error before the cast to a byte.
      for (int c = 0; c < 4; ++c) q[c] = static_cast<std::uint8_t>(std::clamp(std::round(acc[c]), 0.0f, 255.0f));
    }
  }
  return out;
}

}  // namespace qartore::image
