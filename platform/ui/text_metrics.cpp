/*
 * Measures texts by an estimate from character count and font size until another measurer is
 * installed.
 */
#include "platform/ui/text_metrics.h"

#include <atomic>
#include <cmath>

#include "platform/core/text.h"
#include "platform/ui/window.h"

namespace plr::ui {
namespace {

constexpr int kDefaultPointSize = 9;

EstimatingTextMeasurer& Estimate() {
  static EstimatingTextMeasurer measurer;
  return measurer;
}

std::atomic<TextMeasurer*> gMeasurer{nullptr};

}  // namespace

int EstimatingTextMeasurer::Width(const Window& window, const Font& font, std::string_view text) {
  const int base = window.font.size > 0 ? window.font.size : kDefaultPointSize;
  const int size = font.size > 0 ? font.size : base;
  // The low twelve bits of the style hold the weight; zero means unset and takes the window's.
  const int weight = (font.style & 0xFFF) != 0 ? (font.style & 0xFFF) : (window.font.style & 0xFFF);
  // Ten characters at 12 points in a 9-point window give 53.3, answered as 54; bold gives 58.7,
  // answered as 59.
  double width = 4.0 * static_cast<double>(core::Utf8Length(text)) * size / base;
  if (weight >= 600) width *= 1.1;
  return static_cast<int>(std::ceil(width));
}

TextMargins EstimatingTextMeasurer::HeaderMargins(const Window&, int) {
  return {1, 1, 0, 0};
}

TextMargins EstimatingTextMeasurer::CellMargins(const Window&, int, int) {
  return {1, 1, 0, 0};
}

TextMeasurer& CurrentTextMeasurer() {
  // Loaded once, so the null test and the returned object agree even if another thread installs a
  // measurer meanwhile.
  TextMeasurer* m = gMeasurer.load();
  return m ? *m : Estimate();
}

void SetTextMeasurer(TextMeasurer* measurer) {
  gMeasurer.store(measurer);
}

}  // namespace plr::ui
