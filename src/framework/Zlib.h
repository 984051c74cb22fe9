// Whole-buffer zlib compression for the program's compressed resources, settings blobs and
// caches. Streamed data (PNG rows, ZIP entries) keeps its own z_stream.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

// Inflates one complete zlib stream. Empty when the data is damaged, ends before the stream
// does, or would inflate to more than `limit` bytes (data from files is never trusted).
std::optional<std::string> ZlibInflate(const void* data, std::size_t size, std::size_t limit = std::size_t(1) << 30);
// Deflates a buffer into one zlib stream; empty only when zlib itself fails.
std::optional<std::string> ZlibDeflate(const void* data, std::size_t size);
