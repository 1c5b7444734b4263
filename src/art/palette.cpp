/*
 * Builds the painting's palette and region colours. A hue is hashed from the analysis's identity
 * seed and the variation, and one of six recipes is picked (Auto scores the analysis's byte
 * ratios). Each of the recipe's ten entries becomes an sRGB colour through OKLCH; out-of-gamut
 * colours lose chroma by bisection rather than being clipped per channel. Region colours are
 * palette colours, some shifted in lightness through an OKLab round trip.
 */
#include "art/palette.hpp"

#include "fmath/fmath.hpp"
#include "platform/hash.hpp"

namespace morvale::art {

namespace {

// Linear-light sRGB channels, unbounded until the gamut test.
struct LinearRgb {
  double r, g, b;
};

// OKLab to linear sRGB; every sum is taken left to right, as the pixels depend on it.
LinearRgb oklab_to_linear(double l, double a, double b) {
  // Cube roots of the LMS cone responses, which are cubed below.
  const double lp = (l + 0.3963377774 * a) + 0.2158037573 * b;
  const double mp = (l - 0.1055613458 * a) - 0.0638541728 * b;
  const double sp = (l - 0.0894841775 * a) - 1.291485548 * b;
  const double lc = (lp * lp) * lp;
  const double mc = (mp * mp) * mp;
  const double sc = (sp * sp) * sp;
  return {
      (4.0767416621 * lc - 3.3077115913 * mc) + 0.2309699292 * sc,
      (-1.2684380046 * lc + 2.6097574011 * mc) - 0.3413193965 * sc,
      (-0.0041960863 * lc - 0.7034186147 * mc) + 1.707614701 * sc,
  };
}

// Bounds included; a NaN channel fails both comparisons and so is out of gamut.
bool channel_in_gamut(double x) { return x >= -0.0001 && x <= 1.0001; }

bool in_gamut(const LinearRgb& c) {
  return channel_in_gamut(c.r) && channel_in_gamut(c.g) && channel_in_gamut(c.b);
}

// Clamps to 0..1 and applies the sRGB transfer curve; 0.4166… is 1/2.4.
float encode_srgb(double x) {
  x = fmath::clamp(x, 0.0, 1.0);
  const double e = x <= 0.0031308 ? 12.92 * x : 1.055 * fmath::pow(x, 0.4166666666666667) - 0.055;
  return static_cast<float>(e);
}

// Inverse of encode_srgb: gives linear light from an encoded channel.
double decode_srgb(float channel) {
  const double c = channel;
  return c <= 0.04045 ? c / 12.92 : fmath::pow((c + 0.055) / 1.055, 2.4);
}

// Hue folded into 0..360 with the sign of the dividend first, as the floating remainder gives.
double fold_hue(double hue) {
  // fmod keeps the dividend's sign, so −30 gives −30, which becomes 330, and 720 gives 0.
  double r = fmath::fmod(hue, 360.0);
  if (r < 0.0) r += 360.0;
  return r;
}

}  // namespace

render::Rgb oklch(double l, double c, double hue) {
  const double angle = (fold_hue(hue) * fmath::PI) / 180.0;
  const double cos_h = fmath::cos(angle);
  const double sin_h = fmath::sin(angle);
  LinearRgb rgb = oklab_to_linear(l, c * cos_h, c * sin_h);
  // A colour already in gamut is kept exactly, without bisection.
  if (!in_gamut(rgb)) {
    // Largest chroma that fits at this lightness and hue, rather than clipping per channel.
    double lo = 0.0;
    // After 24 halvings the bracket is c/2^24 wide, and lo is the largest chroma that tested in
    // gamut. If none did, lo stays 0, and encode_srgb's clamp settles the channels.
    double hi = c;
    for (int round = 0; round < 24; ++round) {
      const double mid = (hi + lo) * 0.5;
      if (in_gamut(oklab_to_linear(l, mid * cos_h, mid * sin_h))) {
        lo = mid;
      } else {
        hi = mid;
      }
    }
    rgb = oklab_to_linear(l, lo * cos_h, lo * sin_h);
  }
  return {encode_srgb(rgb.r), encode_srgb(rgb.g), encode_srgb(rgb.b)};
}

OkLab srgb_to_oklab(render::Rgb colour) {
  const double r = decode_srgb(colour.r);
  const double g = decode_srgb(colour.g);
  const double b = decode_srgb(colour.b);
  const double l = (0.5363325363 * g + 0.4122214708 * r) + 0.0514459929 * b;
  const double m = (0.6806995451 * g + 0.2119034982 * r) + 0.1073969566 * b;
  const double s = (0.2817188376 * g + 0.0883024619 * r) + 0.6299787005 * b;
  // cbrt keeps the sign of negative inputs.
  const double lp = fmath::cbrt(l);
  const double mp = fmath::cbrt(m);
  const double sp = fmath::cbrt(s);
  return {
      (0.2104542553 * lp + 0.793617785 * mp) - 0.0040720468 * sp,
      0.4505937099 * sp + (1.9779984951 * lp - 2.428592205 * mp),
      (0.7827717662 * mp + 0.0259040371 * lp) - 0.808675766 * sp,
  };
}

// Only colours with chroma above 0.05 change (a NaN chroma fails the test too). The weight u is 1
// at hue 98 and falls linearly to 0 at 60 and 136, and lightness moves toward 0.87 by u but never
// drops. Example: l = 0.5 at hue 117 gives u = 0.5 and l = 0.685.
double lift_yellow(double l, double c, double hue) {
  if (!(c > 0.05)) return l;
  const double hw = fold_hue(hue);
  const double u = 1.0 - fmath::min(fmath::abs(hw - 98.0) / 38.0, 1.0);
  return l + fmath::max(0.87 - l, 0.0) * u;
}

// Moves lightness by dl, clamped to 0..1, and scales chroma by k while keeping the hue. oklch then
// refits the gamut, which can lower the chroma further.
render::Rgb shift_colour(render::Rgb colour, double dl, double k) {
  const OkLab lab = srgb_to_oklab(colour);
  double l2 = fmath::min(fmath::max(lab.l + dl, 0.0), 1.0);
  const double c = fmath::sqrt(lab.a * lab.a + lab.b * lab.b) * k;
  // atan2 gives −180..180 degrees; oklch folds the hue later.
  const double hue = (fmath::atan2(lab.b, lab.a) * 180.0) / fmath::PI;
  l2 = lift_yellow(l2, c, hue);
  return oklch(l2, c, hue);
}

namespace {

// How a table entry derives its hue from the palette hue h.
struct HueRule {
  enum class Kind : std::uint8_t { Fixed, Turn, Tilt } kind;
  double value;  // the fixed hue, the turn added to h, or the tilt's added constant
  double slope;  // tilt only: (h - 180) * slope + value

  // Example of a tilt: h = 260, slope 0.05, value 38 gives 80·0.05 + 38 = 42.
  double apply(double h) const {
    switch (kind) {
      case Kind::Fixed: return value;
      case Kind::Turn: return h + value;
      case Kind::Tilt: break;
    }
    return (h - 180.0) * slope + value;
  }
};

constexpr HueRule fixed(double hue) { return {HueRule::Kind::Fixed, hue, 0.0}; }
constexpr HueRule turn(double offset) { return {HueRule::Kind::Turn, offset, 0.0}; }
constexpr HueRule tilt(double slope, double offset) { return {HueRule::Kind::Tilt, offset, slope}; }

struct Entry {
  double l;
  double c;
  bool scaled;  // chroma is c times the file's chroma scale
  HueRule hue;
};

constexpr Entry plain(double l, double c, HueRule hue) { return {l, c, false, hue}; }
constexpr Entry scaled(double l, double c, HueRule hue) { return {l, c, true, hue}; }

struct PaletteRecipe {
  PaletteChoice choice;  // its caption name is the palette's name
  // background, background_end, ink, muted, then accents 0..5
  std::array<Entry, 10> entries;
  // Whether the six accents pass through lift_yellow; the first four entries never do.
  bool lift_accents;
  // Copied into Palette::dark, where region_colour uses it to choose the sign of its lightness
  // shift.
  bool dark;
};

// build_palette takes entry slot − 1 for choice value slot, so this table's order decides which
// recipe each choice gets.
const std::array<PaletteRecipe, 6> RECIPES = {{
    {PaletteChoice::Paper,
     {{plain(0.955, 0.014, fixed(85)), plain(0.925, 0.02, fixed(80)), plain(0.23, 0.025, turn(250)),
       plain(0.8, 0.02, fixed(80)), scaled(0.5, 0.14, turn(0)), scaled(0.7, 0.13, turn(32)),
       scaled(0.6, 0.1, turn(170)), scaled(0.78, 0.11, turn(-40)), plain(0.4, 0.1, turn(200)),
       plain(0.84, 0.07, turn(90))}},
     true,
     false},
    {PaletteChoice::Nocturne,
     {{plain(0.17, 0.03, turn(200)), plain(0.12, 0.025, turn(230)), plain(0.94, 0.02, turn(40)),
       plain(0.42, 0.04, turn(200)), scaled(0.8, 0.14, turn(0)), scaled(0.86, 0.1, turn(40)),
       scaled(0.7, 0.15, turn(160)), scaled(0.74, 0.16, turn(-50)), plain(0.9, 0.07, turn(95)),
       scaled(0.64, 0.17, turn(205))}},
     true,
     true},
    {PaletteChoice::Terra,
     {{plain(0.935, 0.022, fixed(78)), plain(0.905, 0.03, fixed(70)), plain(0.27, 0.035, fixed(45)),
       plain(0.78, 0.03, fixed(70)), scaled(0.56, 0.13, tilt(0.05, 38)),
       scaled(0.74, 0.12, fixed(78)), plain(0.52, 0.08, fixed(125)), plain(0.42, 0.1, turn(0)),
       plain(0.66, 0.09, fixed(55)), plain(0.35, 0.05, fixed(40))}},
     false,
     false},
    {PaletteChoice::Graphite,
     {{plain(0.965, 0.004, turn(0)), plain(0.94, 0.006, turn(0)), plain(0.2, 0.01, turn(0)),
       plain(0.82, 0.006, turn(0)), plain(0.3, 0.012, turn(0)), scaled(0.55, 0.19, turn(0)),
       plain(0.48, 0.01, turn(0)), plain(0.7, 0.12, turn(35)), plain(0.66, 0.008, turn(0)),
       plain(0.4, 0.08, turn(180))}},
     true,
     false},
    {PaletteChoice::Ember,
     {{plain(0.15, 0.012, fixed(45)), plain(0.11, 0.01, fixed(30)), plain(0.93, 0.035, fixed(85)),
       plain(0.38, 0.025, fixed(50)), scaled(0.8, 0.13, tilt(0.06, 75)),
       plain(0.9, 0.07, fixed(90)), scaled(0.66, 0.16, fixed(45)), scaled(0.7, 0.15, turn(0)),
       plain(0.56, 0.15, fixed(28)), plain(0.76, 0.1, turn(150))}},
     false,
     true},
    {PaletteChoice::Tide,
     {{plain(0.965, 0.012, turn(180)), plain(0.935, 0.02, turn(200)), plain(0.26, 0.04, turn(220)),
       plain(0.84, 0.02, turn(190)), scaled(0.5, 0.11, turn(220)), plain(0.78, 0.09, turn(170)),
       scaled(0.66, 0.12, turn(20)), scaled(0.6, 0.1, turn(260)), plain(0.86, 0.06, turn(90)),
       plain(0.4, 0.08, turn(230))}},
     true,
     false},
}};

render::Rgb entry_colour(const Entry& e, double h, double chroma_scale, bool lift) {
  // Only entries marked scaled follow the file's chroma scale.
  const double c = e.scaled ? e.c * chroma_scale : e.c;
  // Hues stay unreduced here; oklch folds them.
  const double hue = e.hue.apply(h);
  const double l = lift ? lift_yellow(e.l, c, hue) : e.l;
  return oklch(l, c, hue);
}

double palette_hue(std::uint64_t hue_word) {
  // The top 53 bits times 2^−53 give a unit value in [0, 1), so the hue lies in [0, 360).
  return (static_cast<double>(hue_word >> 11) * 0x1.0p-53) * 360.0;
}

}  // namespace

std::uint64_t palette_hue_word(const analysis::Analysis& analysis, std::uint32_t variation) {
  // The same analysis seed and variation always give the same hue word, and with it the same hue
  // and Auto choice.
  return platform::mix_seed(static_cast<std::uint64_t>(variation), analysis.identity_seed);
}

PaletteChoice auto_palette(const analysis::Analysis& a, std::uint32_t variation) {
  // r both picks between paired palettes and jitters the score by ±0.25.
  const double r = platform::hash_unit(palette_hue_word(a, variation), 0x9A11);
  const double s =
      (r - 0.5) * 0.5 + (((a.high_ratio * 0.5 + a.mean_entropy * 1.3) - a.printable_ratio * 0.7) -
                         a.zero_ratio * 0.4);
  // Example: r = 0.5 (no jitter), high 0.6, entropy 0.9, printable 0.1, zero 0 gives s = 0.3 +
  // 1.17 − 0.07 = 1.4. That is above 0.72, r is not below 0.5 and printable is not above 0.32, so
  // the palette is Ember.
  if (s > 0.72) {
    return r < 0.5 || a.printable_ratio > 0.32 ? PaletteChoice::Nocturne : PaletteChoice::Ember;
  }
  if (a.printable_ratio > 0.42) return r < 0.5 ? PaletteChoice::Graphite : PaletteChoice::Tide;
  if (a.code_ratio > 0.35) return r >= 0.62 ? PaletteChoice::Terra : PaletteChoice::Paper;
  return r < 0.5 ? PaletteChoice::Tide : PaletteChoice::Paper;
}

Palette build_palette(const analysis::Analysis& analysis, PaletteChoice choice,
                      std::uint32_t variation) {
  const double h = palette_hue(palette_hue_word(analysis, variation));
  // 0.75 plus half the entropy spread, capped at 1.15: a spread of 0 gives 0.75, and 0.8 or more
  // gives 1.15.
  const double chroma_scale = fmath::min(0.5 * analysis.entropy_spread + 0.75, 1.15);
  // Auto is resolved after the hue, which does not depend on the choice.
  if (choice == PaletteChoice::Auto) choice = auto_palette(analysis, variation);
  auto slot = static_cast<std::size_t>(choice);
  // A stored value beyond the six palettes has no recipe; the first one stands in.
  if (slot < 1 || slot > RECIPES.size()) slot = 1;
  const PaletteRecipe& recipe = RECIPES[slot - 1];

  Palette p;
  p.name = PALETTE_SETTING.choice(recipe.choice).caption;
  p.dark = recipe.dark;
  // Background, its end colour, ink and muted are never lifted.
  p.background = entry_colour(recipe.entries[0], h, chroma_scale, false);
  p.background_end = entry_colour(recipe.entries[1], h, chroma_scale, false);
  p.ink = entry_colour(recipe.entries[2], h, chroma_scale, false);
  p.muted = entry_colour(recipe.entries[3], h, chroma_scale, false);
  for (std::size_t i = 0; i < p.accents.size(); ++i) {
    p.accents[i] = entry_colour(recipe.entries[4 + i], h, chroma_scale, recipe.lift_accents);
  }
  return p;
}

namespace {

render::Rgb base_colour(const Palette& p, analysis::RegionKind kind) {
  switch (kind) {
    case analysis::RegionKind::Header: return p.ink;
    case analysis::RegionKind::Code: return p.accents[0];
    case analysis::RegionKind::ReadOnly: return p.accents[1];
    case analysis::RegionKind::Data: return p.accents[2];
    case analysis::RegionKind::Resources: return p.accents[3];
    case analysis::RegionKind::Relocations: return p.accents[4];
    case analysis::RegionKind::Debug: return p.muted;
    case analysis::RegionKind::Overlay: return p.accents[5];
    case analysis::RegionKind::Signature: return p.accents[4];
    case analysis::RegionKind::Compressed: return p.accents[3];
    case analysis::RegionKind::TextData: return p.accents[1];
    case analysis::RegionKind::Padding: return p.muted;
    case analysis::RegionKind::BinaryData: break;
  }
  // BinaryData, and any value outside the enum, fall back to accents[2].
  return p.accents[2];
}

}  // namespace

render::Rgb region_colour(const Palette& palette, analysis::RegionKind kind, std::uint64_t index) {
  // Cycled by region index, so every fifth region, starting with index 0, gets the exact base
  // colour.
  static constexpr std::array<double, 5> STEPS = {0.0, 0.06, -0.05, 0.11, -0.09};
  const render::Rgb base = base_colour(palette, kind);
  const double step = STEPS[index % 5];
  // Exactly the palette colour: no round trip through OKLab.
  if (step == 0.0) return base;
  // Dark palettes use the step as given and light ones flip its sign, so index 1 lightens by 0.06
  // on a dark palette and darkens by 0.06 on a light one.
  return shift_colour(base, palette.dark ? step : -step, 1.0);
}

}  // namespace morvale::art
