/*
 * Wraps zlib for buffers held whole in memory; a failure shows as an empty optional, never as
 * partial output.
 */
#include "framework/Zlib.h"

#include <zlib.h>

#include <climits>

std::optional<std::string> ZlibInflate(const void* data, std::size_t size, std::size_t limit) {
    // avail_in is a uInt, so a larger size would be cut short by the cast below.
    if (size > UINT_MAX)
        return std::nullopt;
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return std::nullopt;
    z.next_in = static_cast<Bytef*>(const_cast<void*>(data));
    z.avail_in = static_cast<uInt>(size);
    std::string out;
    char chunk[16384];
    int status = Z_OK;
    while (status == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        status = inflate(&z, Z_NO_FLUSH);
        out.append(chunk, sizeof chunk - z.avail_out);
        // Checked after each chunk, even when the stream has just ended, so out passes limit by at
        // most 16384 bytes before the data is refused.
        if (out.size() > limit)
            status = Z_DATA_ERROR;
        else if (status == Z_BUF_ERROR || (status == Z_OK && z.avail_in == 0 && z.avail_out != 0))
            status = Z_DATA_ERROR;  // the input ended before the stream did
    }
    inflateEnd(&z);
    if (status != Z_STREAM_END)
        return std::nullopt;
    return out;
}

std::optional<std::string> ZlibDeflate(const void* data, std::size_t size) {
    if (size > ULONG_MAX)
        return std::nullopt;
    uLongf packed = compressBound(static_cast<uLong>(size));
    std::string out(packed, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &packed, static_cast<const Bytef*>(data),
                  static_cast<uLong>(size), Z_DEFAULT_COMPRESSION) != Z_OK)
        return std::nullopt;
    // packed held the capacity going in and now holds the real length.
    out.resize(packed);
    return out;
}
