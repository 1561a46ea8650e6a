// Sizes of test images and planes from the int32_t dimensions the record, the
// JPEG builder and libjpeg-turbo use: the product of counts that are never
// negative, taken in size_t so that no factor wraps.
#pragma once

#include <cstddef>

namespace rmxtest {

template <typename... Counts>
constexpr size_t sizeProduct(Counts... counts) {
  return (size_t{1} * ... * static_cast<size_t>(counts));
}

}  // namespace rmxtest
