// TMemory, the program's growable byte buffer, and the shared output buffer for texts assembled
// from many small pieces.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "framework/Classes.h"

// Capacity is 0 or the smallest 64 × 2^k that holds Size; it never shrinks until the buffer is
// emptied (Size 0 frees the block) or trimmed. Positions and counts are not checked.
class TMemory : public TObject {
public:
    TMemory() = default;
    ~TMemory() override;

    std::uint8_t* Data() const { return data_; }
    int Size() const { return size_; }
    int Capacity() const { return capacity_; }
    std::string_view View() const { return {reinterpret_cast<const char*>(data_), static_cast<std::size_t>(size_)}; }

    // A request above 2^30 bytes, or a failed allocation, raises EOutOfMemory and leaves the
    // buffer as it was.
    void SetSize(int n);
    void Clear() { SetSize(0); }
    // Takes ownership of a block allocated with std::malloc.
    void Attach(void* block, int n);
    // Gives back the room beyond Size when it is 64 bytes or more (a buffer that is done
    // growing); nothing when the smaller block cannot be had.
    void Trim();
    virtual void Assign(const TMemory& other);

    void SetData(const void* data, int n);
    void SetString(std::string_view text);
    void SetWideString(std::u16string_view text);

    void AppendByte(std::uint8_t b);
    void AppendWord(std::uint16_t w);
    void AppendWordAndByte(std::uint16_t w, std::uint8_t b);
    void AppendTwoWords(std::uint16_t w1, std::uint16_t w2);
    void AppendInt(std::int32_t i);
    void Append(const void* data, int n);
    void AppendString(std::string_view text);
    void AppendWideString(std::u16string_view text);
    void AppendMemory(const TMemory& other);

    void Insert(const void* data, int position, int n);
    void Delete(int position, int n);

    // A missing file gives an empty buffer; a file that exists but cannot be opened or read
    // raises Exception (a later save must not overwrite it with nothing).
    void LoadFromFile(const std::u16string& fileName);
    // Writes through a temporary file renamed over the target, so a failure keeps the old file;
    // failure raises the silent abort.
    void SaveToFile(const std::u16string& fileName) const;

private:
    void Grow(int n);

    std::uint8_t* data_ = nullptr;
    int size_ = 0;
    int capacity_ = 0;
};

// The shared output buffer (main thread). Users set its length to 0 before they start.
void InitOutputBuffer();
void AppendOutputByte(std::uint8_t b);
void AppendOutputWord(std::uint16_t w);
void AppendOutputText(std::string_view text);
void SetOutputLength(std::size_t length);
std::size_t OutputLength();
std::string OutputText();

// Overwrites the characters of a text with zeros where they lie (the compiler may not drop
// it), then empties it: password texts pass through these.
void WipeWideText(std::u16string& text);
