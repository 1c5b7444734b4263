#pragma once
// The embedded faces, loaded once per test suite.
#include <gtest/gtest.h>

#include "render/fonts.hpp"

namespace morvale::render {

class WithFonts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { fonts_ = new Fonts(load_fonts()); }
  static void TearDownTestSuite() {
    delete fonts_;
    fonts_ = nullptr;
  }
  static const FontFace& sans() { return fonts_->sans; }
  static const FontFace& mono() { return fonts_->mono; }

 private:
  static inline Fonts* fonts_ = nullptr;
};

}  // namespace morvale::render