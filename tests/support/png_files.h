#pragma once

#include <cstdint>
#include <string>

// Writes an opaque PNG of the given size.
void writePng(const std::string& path, int width, int height);
// Writes just a PNG signature and a valid header chunk claiming this size, with no image data:
// what a hostile or broken file can look like.
void writePngHeaderOnly(const std::string& path, std::uint32_t width, std::uint32_t height);
// Writes the first `bytes` bytes of a valid PNG.
void writeTruncatedPng(const std::string& path, int width, int height, std::size_t bytes);
void writeText(const std::string& path, const std::string& text);
