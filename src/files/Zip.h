// Writing ZIP archives for the package formats: TZipFile writes one entry after another (raw
// deflate at level 9, or stored), ZipFolder packs a prepared folder. Reading is in UnpackedZip.h.
//
// Written archives have no data descriptors, extra fields, comments or ZIP64 records: sizes and
// offsets must fit in 32 bits and the entry count in 16, or writing fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "framework/Classes.h"
#include "framework/Memory.h"
#include "platform/Kernel.h"

class TFileStream;
struct z_stream_s;

inline constexpr int kZipBufferSize = 16384;

// General-purpose flags and methods as written.
inline constexpr std::uint16_t kZipFlagMaxCompression = 0x0002;
inline constexpr std::uint16_t kZipFlagUtf8 = 0x0800;
inline constexpr std::uint16_t kZipMethodStored = 0;
inline constexpr std::uint16_t kZipMethodDeflated = 8;

// The standard CRC-32; chains like zlib's (pass the previous result, 0 to start).
std::uint32_t ZipCrc32(std::uint32_t crc, const void* data, std::size_t length);

// What the writer needs of the shell: the error box and the status-bar progress. Wired at
// start-up; without it errors and progress go nowhere.
class IZipFeedback {
public:
    virtual ~IZipFeedback() = default;
    virtual void ShowError(const std::u16string& text) = 0;
    // The text shortened to the status bar's width.
    virtual std::u16string ShortenStatusText(const std::u16string& text) { return text; }
    virtual void BeginProgress(std::int64_t maximum, const std::u16string& text) = 0;
    virtual void SetProgress(std::int64_t position) = 0;
    virtual void EndProgress() = 0;
};
// Not owned; null switches feedback off.
void SetZipFeedback(IZipFeedback* feedback);

// Program-wide state set by the package writers.
extern std::string ZipMimeType;                            // first, stored entry of ZipFolder
extern std::vector<std::u16string> ZipSubstitutedPaths;   // files whose content comes from…
extern std::vector<std::u16string> ZipSubstituteSources;  // …the file at the same index
extern bool ZipStorePictures;                              // store .png, .jpeg and .jpg files
extern bool ZipShowProgress;                               // on at start

// The pending memory entry: the next AddFile of path takes buffer as its data (and frees it).
void SetPendingZipEntry(const std::u16string& path, std::unique_ptr<TMemory> buffer);
bool HasPendingZipEntry();
// Unit shut-down: clears the mimetype text and the pending entry.
void DoneZip();

// Creates a folder and every missing folder above it; true when it exists afterwards.
bool ForceFolders(const std::u16string& folder);

class TZipFile : public TObject {
public:
    TZipFile();
    // An archive still open is thrown away, as after a failure.
    ~TZipFile() override;

    // Creates the archive; it replaces an existing file only when Close succeeds.
    bool Open(const std::u16string& path);
    // Adds a file under entryName ("folder/name"); a taken name becomes "name (2).ext" and so
    // on. Failure (source missing, read or write error, a size over 32 bits) sets Failed.
    bool AddFile(const std::u16string& source, const std::u16string& entryName);
    // The same for data in memory, stamped with the current time.
    bool AddMemory(std::string_view data, const std::u16string& entryName);
    // Writes the central directory and puts the archive in place. False, with the archive
    // thrown away and any old file kept, when writing failed or any entry failed.
    bool Close();

    std::u16string Path;
    // Entry names written so far, in order.
    std::vector<std::u16string> Names;
    bool StoreNext = false;  // the next entry is stored; cleared by each entry
    bool Failed = false;
    std::int32_t EntryCount = 0;

private:
    using ChunkReader = int (*)(void* context, std::uint8_t* buffer, int count);

    // Names the entry, writes it and records the outcome (Failed, Names).
    bool AddEntry(const std::u16string& entryName, WORD dosDate, WORD dosTime, DWORD attributes, std::int64_t size,
                  ChunkReader read, void* context);
    bool WriteEntry(const std::u16string& name, WORD dosDate, WORD dosTime, DWORD attributes, std::int64_t size,
                    ChunkReader read, void* context);
    bool WriteOut(const void* data, std::size_t count);
    bool FlushDeflater(int flush);
    std::u16string UniqueName(const std::u16string& name) const;

    std::unique_ptr<TFileStream> Stream;
    TMemory CentralDirectory;
    std::unique_ptr<z_stream_s> Deflater;
    std::uint32_t LocalHeaderOffset = 0;
    std::set<std::u16string> folded_;  // Names folded to lower case, for the duplicate check
    std::uint8_t OutBuffer[kZipBufferSize];
};

// Packs every file under folder, sorted by path, after the mimetype entry when ZipMimeType is
// set. Any failure leaves no archive behind.
bool ZipFolder(const std::u16string& folder, const std::u16string& archivePath);
