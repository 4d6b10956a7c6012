#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace corvalis::testing {

// Writes `bytes` as the whole file; throws if it cannot.
void writeFile(const std::filesystem::path& path, const std::string& bytes);

// The whole file; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);

// A file of `size` bytes that holds no data blocks.
void makeSparseFile(const std::filesystem::path& path, std::uint64_t size);

}  // namespace corvalis::testing
