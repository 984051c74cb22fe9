// Encrypted documents (".cod"): RTF enciphered with the PC1 stream cipher under keys derived
// from a password. The encryption manager holds the two cipher states, the running checksum
// of the plain content, the random pool the content keys come from and the start-up block
// that scrambles passwords kept in memory. Here too: the password check of a whole file, the
// password step of the open flow, and the writer's header, cipher and trailer.
//
// What a ".cod" file protects against: someone who gets the file but not the password cannot
// read it without guessing the password. The cipher, the hash and the unsalted key stretch are
// fixed by the file format and are not a modern construction: a short or common password can
// be found by trying candidates offline. Use a long password; for strong protection keep the
// files on encrypted storage as well.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace model {
class TDoc;
}

namespace files {

class OpenContext;

inline constexpr std::size_t kEncryptedSignatureSize = 10;
inline constexpr std::size_t kEncryptedKeysEnd = 42;  // signature and the two enciphered content keys
inline constexpr std::size_t kEncryptedTrailerSize = 16;
// The shortest file that can be an encrypted document: header, trailer and one content byte.
inline constexpr std::size_t kEncryptedMinimumSize = kEncryptedKeysEnd + kEncryptedTrailerSize + 1;
extern const std::uint8_t kEncryptedDocumentSignature[kEncryptedSignatureSize];
// The saving dialog refuses shorter passwords.
inline constexpr int kMinimumPasswordLength = 8;
inline constexpr int kMaximumPasswordLength = 64;

// Bits of the "ReuseEncPass" setting.
namespace ReusePassword {
enum : int { TryOnOpen = 1, SuggestOnSave = 2 };
}  // namespace ReusePassword

using Digest = std::array<std::uint8_t, 16>;

// One PC1 state: the 128-bit key, fed back with every byte, and the two working values.
struct Pc1State {
    std::array<std::uint8_t, 16> key{};
    std::uint16_t si = 0;
    std::uint16_t x1a2 = 0;
    void Rekey(const std::uint8_t* newKey);
    // The keystream byte of the next step (the working values advance).
    std::uint8_t NextKeystream();
    void Feed(std::uint8_t plain);
    std::uint8_t EncipherByte(std::uint8_t plain);
    std::uint8_t DecipherByte(std::uint8_t cipher);
    bool operator==(const Pc1State&) const = default;
};

// Bytes that are zeroed before they are given back.
class SecretBytes {
public:
    SecretBytes() = default;
    explicit SecretBytes(std::string_view bytes) : data_(bytes) {}
    SecretBytes(const SecretBytes& other) : data_(other.data_) {}
    SecretBytes& operator=(const SecretBytes& other);
    ~SecretBytes() { Wipe(); }
    void Wipe();
    const std::string& Bytes() const { return data_; }
    std::string& Bytes() { return data_; }
    bool Empty() const { return data_.empty(); }

private:
    std::string data_;
};

class TEncryptionManager {
public:
    // The pool and the start-up block come from the system's random generator.
    TEncryptionManager();
    ~TEncryptionManager();

    // Both passes over the bytes in place; see the file format.
    void Encrypt(std::uint8_t* bytes, std::size_t count);
    void Decrypt(std::uint8_t* bytes, std::size_t count);
    Digest Hash(const std::uint8_t* bytes, std::size_t count);
    // The signature and both enciphered content keys; keys both states for the content. Fresh
    // system randomness is mixed into the pool first, so no two headers share their keys.
    std::array<std::uint8_t, kEncryptedKeysEnd> BuildHeader(std::string_view password, bool showProgress);
    // Deciphers the content keys of the header in place and keys both states with them.
    void ReadHeader(std::uint8_t* header, std::string_view password);
    // The random pool's input: keys, mouse events, window and font handles.
    void AddEntropy(std::uint8_t value);
    // Passwords kept in memory: valid only while the program runs. The cipher states of an
    // operation under way are kept.
    std::string ScrambleText(std::string_view text);
    SecretBytes UnscrambleText(std::string_view scrambled);

    // The checksum of the content enciphered or deciphered since the states were keyed.
    const Digest& Checksum() const { return checksum_; }
    // Replaces the checksum by its digest: the trailer's plain bytes.
    Digest TrailerDigest();

    // The cipher states, checksum included, for a nested use (a preview read during a save).
    struct State {
        Pc1State first, second;
        Digest checksum{};
        int checksumPosition = 0;
        bool operator==(const State&) const = default;
    };
    State SaveState() const;
    void RestoreState(const State& state);
    // Everything a load may touch: the cipher states, the random pool and the remembered and
    // lent passwords. A preview keeps the program's state with it.
    struct WholeState {
        State ciphers;
        std::array<std::uint8_t, 32> pool{};
        int poolPosition = 0;
        std::string rememberedOpenPassword, rememberedSavePassword;
        std::u16string lentPath;
        std::string lentPassword;
        bool operator==(const WholeState&) const = default;
    };
    WholeState SaveWholeState() const;
    void RestoreWholeState(const WholeState& state);

    // The password step's program-wide memory, scrambled.
    std::string rememberedOpenPassword;
    std::string rememberedSavePassword;
    // The password of the document the Save As dialog is saving, lent to a preview of the
    // same file; an empty path when none.
    std::u16string lentPath;
    std::string lentPassword;

private:
    void KeyFromStretchedPassword(std::string_view password, bool showProgress);
    void MixSystemRandomness();

    Pc1State first_, second_;
    Digest checksum_{};
    int checksumPosition_ = 0;
    std::array<std::uint8_t, 32> pool_{};
    int poolPosition_ = 0;
    std::array<std::uint8_t, 16> startupBlock_{};
};

// The program's single instance, made on first use.
TEncryptionManager& EncryptionManager();
// The pool's input for the services of the lower layers (the forms' AddEntropy with a new
// dialog's handle, the font manager's with a new layout font's handle): the low byte.
void AddEntropyValue(std::uintptr_t value);

// True when the scrambled password opens the file: the whole content is deciphered and the
// trailer compared. A read error shows "Error reading file" and counts as wrong. The file
// position is kept.
bool CheckEncryptedFile(void* file, const std::u16string& name, const std::string& scrambledPassword);

// Asks for the password of an encrypted document until one fits or the user gives up; the
// document keeps it scrambled. False when none was found (the load ends silently).
bool ObtainDocumentPassword(OpenContext& context);
// Run by every refill of an encrypted document's read buffer outside the format check: the
// first fill takes the password and deciphers after the header, later ones decipher the new
// bytes. Throws a read error when no password was found.
void DecipherReadBuffer(OpenContext& context, std::uint8_t* fresh, std::size_t count, bool first);

// The dialogs' entry points: the saving password of a document (asked and kept scrambled;
// false when cancelled).
bool AskDocumentSavePassword(model::TDoc& document);

// Installs the writer's header, cipher and trailer of encrypted documents.
void InstallEncryptedWriter();

}  // namespace files
