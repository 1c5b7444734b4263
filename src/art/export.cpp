/*
 * Turns a rendered canvas into PNG bytes carrying text chunks that name the source, its SHA-256,
 * the program and the settings. export_texts resolves Auto into the concrete style from the
 * analysis, so the title and settings text name the style that would be drawn. export_png hands
 * the encoder 8-bit rows, quantised with grain only when the encoder asks for them. It turns an
 * allocation failure into a readable error instead of letting it escape.
 */
#include "art/export.hpp"

#include <limits>
#include <new>
#include <span>
#include <string>

#include "analysis/analysis.hpp"
#include "analysis/record.hpp"
#include "art/auto_style.hpp"
#include "art/numbers.hpp"
#include "art/paint.hpp"
#include "platform/program.hpp"
#include "render/png_encode.hpp"
#include "render/post.hpp"
#include "render/rgb8.hpp"

namespace morvale::art {

namespace {

// Builds space-separated key=value pairs in the fixed order style, palette, aspect, frame,
// variation.
std::string settings_text(Style style, ArtSettings settings) {
  std::string text = "style=";
  text += style_text(style);
  text += " palette=";
  text += palette_text(settings.palette);
  text += " aspect=";
  text += aspect_text(settings.aspect);
  text += " frame=";
  text += frame_text(settings.frame);
  text += " variation=" + std::to_string(settings.variation);
  return text;
}

// The 8-bit image and, at most about as large, the file.
std::string out_of_memory(const render::Canvas& canvas) {
  // Three bytes per pixel; for example, 8000 × 8000 gives 192,000,000 bytes.
  const std::uint64_t image_bytes = canvas.pixel_count() * 3;
  return "not enough memory to encode the " + std::to_string(canvas.width) + " x " +
         std::to_string(canvas.height) + " PNG (it needs about " + human_size(image_bytes) + ")";
}

}  // namespace

render::PngTexts export_texts(const analysis::Analysis& analysis, ArtSettings settings) {
  // The style is resolved before the title is built, so an Auto setting is shown as the style it
  // resolves to.
  const Style style = resolve_style(analysis, settings.style);
  std::string title = analysis::display_name(analysis);
  title += " \u2014 ";
  title += platform::PROGRAM_NAME;
  title += ' ';
  title += style_text(style);
  std::string digest;
  analysis::hex_string(analysis.sha256, digest);
  render::PngTexts texts;
  texts.emplace_back("Title", std::move(title));
  texts.emplace_back("Software", std::string(platform::PROGRAM_NAME) + " " +
                                     std::string(platform::PROGRAM_VERSION));
  texts.emplace_back("Source", analysis.name);
  texts.emplace_back("Source SHA-256", std::move(digest));
  texts.emplace_back("morvale settings", settings_text(style, settings));
  return texts;
}

std::expected<std::vector<std::uint8_t>, std::string> export_png(const render::Canvas& canvas,
                                                                 const analysis::Analysis& analysis,
                                                                 ArtSettings settings) {
  // Every step below, from building the texts to encoding, can allocate. Only bad_alloc is caught
  // here; any other exception propagates.
  try {
    const render::PngTexts texts = export_texts(analysis, settings);
    // Seeding the grain from the data's seed makes the grain follow the file's contents, and the
    // same on every export of it.
    const std::uint64_t seed = analysis.data_seed ^ render::OUTPUT_GRAIN_SALT;
    // to_rgb8's rows, made band by band as the encoder takes them: at export size the whole 8-bit
    // image would sit in memory beside the canvas only to be read once.
    const render::PngRowSource rows = [&](std::size_t y, std::span<std::uint8_t> scratch) {
      render::quantise_rows(scratch, y, canvas, render::OUTPUT_GRAIN, seed);
      return std::span<const std::uint8_t>(scratch);
    };
    // PNG stores width and height as 32-bit fields. Checking here keeps the narrowing casts below
    // from silently truncating.
    constexpr std::uint64_t max_side = std::numeric_limits<std::uint32_t>::max();
    if (canvas.width > max_side || canvas.height > max_side) {
      return std::unexpected(std::string("image too large for PNG"));
    }
    return render::png_encode(rows, static_cast<std::uint32_t>(canvas.width),
                              static_cast<std::uint32_t>(canvas.height), texts);
  } catch (const std::bad_alloc&) {
    return std::unexpected(out_of_memory(canvas));
  }
}

}  // namespace morvale::art
