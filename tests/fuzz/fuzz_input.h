#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "search/searches.h"

namespace corvalis::fuzz {

// The largest image and field texts an input may carry: small enough that
// the literal searches, quadratic on purpose, finish one input in
// milliseconds.
inline constexpr std::size_t kMaxImage = 4096;
inline constexpr std::size_t kMaxField = 24;

// One fuzz input, decoded. Layout of the raw bytes:
//   0      the search (low 3 bits, modulo 7); bit 3: no file chosen;
//          bit 4: a second search follows on the same window
//   1      the second search (modulo 7)
//   2..4   lengths of the address, depth and reach texts (each modulo
//          kMaxField + 1)
//   then   the three texts, then the image (cut to kMaxImage bytes)
// Missing bytes read as zero, so every input decodes.
struct FuzzCase {
  SearchKind first = SearchKind::Displacement16;
  std::vector<SearchKind> then;
  bool noFileChosen = false;
  std::string address;
  std::string depth;
  std::string reach;
  std::vector<std::uint8_t> image;
};

FuzzCase decodeFuzzInput(const std::uint8_t* data, std::size_t size);

}  // namespace corvalis::fuzz
