/*
 * Enciphers and deciphers documents with two chained PC1 ciphers and checks passwords against
 * whole files. A file holds a signature in clear, two random keys enciphered under the stretched
 * password, the content under those keys, and a trailer made from a checksum of the plain content.
 * Reading goes from ObtainDocumentPassword through CheckEncryptedFile to ReadHeader and Decrypt;
 * writing goes from BuildHeader through Encrypt to TrailerDigest. One shared manager holds the
 * running ciphers and the checksum, so the order of calls matters, and other work in between must
 * save and restore that state.
 */
#include "files/Encrypt.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "files/DocOpen.h"
#include "files/FileFlow.h"
#include "files/OpenContext.h"
#include "files/WriterBuffer.h"
#include "platform/Kernel.h"

namespace files {

// Written in clear at the start of the file and compared by CheckEncryptedFile; with other bytes
// here, files written before would no longer be accepted.
const std::uint8_t kEncryptedDocumentSignature[kEncryptedSignatureSize] = {0x39, 0x38, 0x37, 0x44, 0x20,
                                                                           0x54, 0x74, 0x63, 0x61, 0x64};

namespace {

// The initial key of the password hash. It is part of the file format: a file written under
// another value cannot be opened, so it never changes. It is not a secret.
constexpr std::uint8_t kHashInitialKey[16] = {0xd2, 0x96, 0xfc, 0x8e, 0xad, 0x65, 0xdf, 0xde,
                                              0x93, 0x98, 0x9f, 0xca, 0x6c, 0x72, 0x26, 0xd9};
// This count and the next are as much part of the format as the key above: another number gives
// another digest, and existing files would not open.
constexpr int kStretchRounds = 2048;
constexpr int kHashTailSteps = 160;
// The first chunk has to hold the whole header, because the check deciphers the keys in place
// there; the size may change but not fall below kEncryptedKeysEnd.
constexpr std::size_t kCheckChunk = 16384;

void WipeMemory(void* data, std::size_t size) {
    if (size)
        explicit_bzero(data, size);
}

// Fills the bytes from the system's random generator; throws when it cannot.
void SystemRandom(std::uint8_t* out, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = getrandom(out + got, size - got, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error("no system randomness");
        }
        got += static_cast<std::size_t>(n);
    }
}

// Reads exactly count bytes; false on an error or a file shorter than expected.
bool ReadExactly(HANDLE file, std::uint8_t* out, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        DWORD got = 0;
        // ReadFile counts in 32 bits, so one request is capped at 1 GiB and the loop asks for the
        // rest.
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(count - done, 1u << 30));
        if (!ReadFile(file, out + done, ask, &got, nullptr) || got == 0)
            return false;
        done += got;
    }
    return true;
}

// Goes through all 16 bytes whatever differs, so the time taken does not tell where the first
// difference is.
bool SameDigest(const std::uint8_t* a, const std::uint8_t* b) {
    std::uint8_t difference = 0;
    for (std::size_t i = 0; i < 16; ++i)
        difference |= static_cast<std::uint8_t>(a[i] ^ b[i]);
    return difference == 0;
}

}  // namespace

// ---- PC1 ---------------------------------------------------------------------------------

void Pc1State::Rekey(const std::uint8_t* newKey) {
    // The two working values start from zero with each new key; otherwise reader and writer could
    // get different streams from the same key.
    std::memcpy(key.data(), newKey, key.size());
    si = 0;
    x1a2 = 0;
}

namespace {
std::uint16_t Mul16(std::uint16_t a, std::uint16_t b) {
    // Widened first, because two 16-bit values would be multiplied as signed int and could
    // overflow. The low 16 bits remain: 0x4e35 times 4 is 0x138d4 and gives 0x38d4.
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(a) * b);
}
}  // namespace

// Moves si and x1a2 on but leaves the key alone, which Feed changes. A byte of text therefore
// takes one call here and then one Feed of the plain byte, in that order, for enciphering and
// deciphering alike.
std::uint8_t Pc1State::NextKeystream() {
    // The key's eight words, each chained to the round result of the word before; every round
    // moves the two working values on. Registers are 16 bits wide, as the cipher defines.
    std::uint16_t x1a0[8];
    std::uint16_t inter = 0;
    for (std::uint16_t i = 0; i < 8; ++i) {
        const auto word = static_cast<std::uint16_t>((key[2u * i] << 8) | key[2u * i + 1]);
        x1a0[i] = i == 0 ? word : static_cast<std::uint16_t>(x1a0[i - 1] ^ word);
        std::uint16_t dx = static_cast<std::uint16_t>(x1a2 + i);
        std::uint16_t ax = x1a0[i];
        std::uint16_t cx = 0x015a;
        const std::uint16_t bx = 0x4e35;
        // With w for the chained word, and modulo 65536, the swaps amount to this: si becomes
        // 0x015a times w; x1a2 becomes 0x4e35 times (x1a2 + i), plus 0x015a times w, plus the old
        // si; the stored word becomes 0x4e35 times w, plus 1. In the first round after Rekey, w =
        // 1 gives si and x1a2 0x015a, the word 0x4e36 and inter 0x4f6c.
        std::swap(ax, si);
        std::swap(ax, dx);
        if (ax != 0)
            ax = Mul16(ax, bx);
        std::swap(ax, cx);
        if (ax != 0) {
            ax = Mul16(ax, si);
            cx = static_cast<std::uint16_t>(ax + cx);
        }
        std::swap(ax, si);
        ax = Mul16(ax, bx);
        dx = static_cast<std::uint16_t>(cx + dx);
        ax = static_cast<std::uint16_t>(ax + 1);
        x1a2 = dx;
        x1a0[i] = ax;
        inter = static_cast<std::uint16_t>(inter ^ (ax ^ dx));
    }
    // Both halves go into the one byte: an inter of 0x4f6c gives 0x4f ^ 0x6c = 0x23.
    return static_cast<std::uint8_t>((inter >> 8) ^ (inter & 0xFF));
}

// Each plain byte alters the whole key, so the stream from here on depends on the text before it,
// and a cipher cannot start in the middle of a document.
void Pc1State::Feed(std::uint8_t plain) {
    for (std::uint8_t& k : key)
        k = static_cast<std::uint8_t>(k ^ plain);
}

std::uint8_t Pc1State::EncipherByte(std::uint8_t plain) {
    const std::uint8_t stream = NextKeystream();
    Feed(plain);
    return static_cast<std::uint8_t>(plain ^ stream);
}

std::uint8_t Pc1State::DecipherByte(std::uint8_t cipher) {
    const auto plain = static_cast<std::uint8_t>(cipher ^ NextKeystream());
    Feed(plain);
    return plain;
}

// ---- SecretBytes ---------------------------------------------------------------------------

SecretBytes& SecretBytes::operator=(const SecretBytes& other) {
    if (this != &other) {
        Wipe();
        data_ = other.data_;
    }
    return *this;
}

void SecretBytes::Wipe() {
    // The whole capacity, so that text from before a shrink goes too.
    data_.resize(data_.capacity());
    // Growing to the capacity does not move the buffer, so it is the same memory that is
    // overwritten.
    WipeMemory(data_.data(), data_.size());
    data_.clear();
}

// ---- The manager ---------------------------------------------------------------------------

TEncryptionManager::TEncryptionManager() {
    SystemRandom(pool_.data(), pool_.size());
    SystemRandom(startupBlock_.data(), startupBlock_.size());
    // The time goes in as well; it adds nothing secret but keeps the block's original parts.
    const auto now = std::chrono::system_clock::now().time_since_epoch().count();
    for (std::size_t i = 0; i < sizeof now && i < startupBlock_.size(); ++i)
        startupBlock_[i] ^= static_cast<std::uint8_t>(static_cast<std::uint64_t>(now) >> (8 * i));
}

TEncryptionManager::~TEncryptionManager() {
    WipeMemory(&first_, sizeof first_);
    WipeMemory(&second_, sizeof second_);
    WipeMemory(pool_.data(), pool_.size());
    WipeMemory(startupBlock_.data(), startupBlock_.size());
    WipeMemory(checksum_.data(), checksum_.size());
}

// The checksum takes the plain bytes in a ring of 16, so the 17th byte falls on slot 0 again.
// Ciphers and position carry over between calls, so the result does not depend on how the content
// is cut into buffers.
void TEncryptionManager::Encrypt(std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        checksum_[static_cast<std::size_t>(checksumPosition_)] ^= bytes[i];
        checksumPosition_ = (checksumPosition_ + 1) & 15;
        bytes[i] = first_.EncipherByte(bytes[i]);
    }
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = second_.EncipherByte(bytes[i]);
}

// Undoes Encrypt in reverse: the second cipher comes off first, and the checksum takes the bytes
// once they are plain, so it ends equal to the writer's.
void TEncryptionManager::Decrypt(std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = second_.DecipherByte(bytes[i]);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = first_.DecipherByte(bytes[i]);
        checksum_[static_cast<std::size_t>(checksumPosition_)] ^= bytes[i];
        checksumPosition_ = (checksumPosition_ + 1) & 15;
    }
}

// Borrows first_ and puts it back, so it can be called in the middle of a document. With more than
// 16 input bytes the digest slots are overwritten in turn, but the earlier bytes live on in the
// fed key.
Digest TEncryptionManager::Hash(const std::uint8_t* bytes, std::size_t count) {
    const Pc1State saved = first_;
    first_.Rekey(kHashInitialKey);
    Digest digest{};
    std::size_t position = 0;
    for (std::size_t i = 0; i < count; ++i) {
        digest[position] = first_.NextKeystream();
        first_.Feed(bytes[i]);
        position = (position + 1) & 15;
    }
    // Ten more passes over the 16 slots feed the digest back into the cipher, so the last input
    // byte, fed after its slot was filled, counts too. After 20 input bytes the position is 4, and
    // 160 steps end at 4 again. Empty input gets just these steps.
    for (int step = 0; step < kHashTailSteps; ++step) {
        const std::uint8_t before = digest[position];
        digest[position] = first_.NextKeystream();
        first_.Feed(before);
        position = (position + 1) & 15;
    }
    first_ = saved;
    return digest;
}

void TEncryptionManager::KeyFromStretchedPassword(std::string_view password, bool showProgress) {
    SaveProgressSink* sink = showProgress ? GetSaveProgressSink() : nullptr;
    if (sink)
        sink->ShowProgress("Initializing encryption ...", kStretchRounds);
    Digest p = Hash(reinterpret_cast<const std::uint8_t*>(password.data()), password.size());
    // A round costs 16 + 160 keystream steps, which makes 360,448 over the 2048 rounds, a price
    // paid for each password tried.
    for (int round = 0; round < kStretchRounds; ++round) {
        p = Hash(p.data(), p.size());
        if (sink)
            sink->SetProgress(round + 1);
    }
    first_.Rekey(p.data());
    second_.Rekey(p.data());
    WipeMemory(p.data(), p.size());
}

void TEncryptionManager::MixSystemRandomness() {
    std::array<std::uint8_t, 32> fresh{};
    SystemRandom(fresh.data(), fresh.size());
    // XOR keeps what AddEntropy gathered, and the fresh bytes give two saves under one password
    // different file keys.
    for (std::size_t i = 0; i < pool_.size(); ++i)
        pool_[i] ^= fresh[i];
    WipeMemory(fresh.data(), fresh.size());
}

std::array<std::uint8_t, kEncryptedKeysEnd> TEncryptionManager::BuildHeader(std::string_view password,
                                                                             bool showProgress) {
    MixSystemRandomness();
    std::array<std::uint8_t, kEncryptedKeysEnd> header{};
    std::memcpy(header.data(), kEncryptedDocumentSignature, kEncryptedSignatureSize);
    Digest key1 = Hash(pool_.data(), 16);
    Digest key2 = Hash(pool_.data() + 16, 16);
    KeyFromStretchedPassword(password, showProgress);
    // The two keys sit at bytes 10 to 25 and 26 to 41 and are enciphered under the password; the
    // content then goes under the keys themselves.
    std::memcpy(header.data() + 10, key1.data(), 16);
    std::memcpy(header.data() + 26, key2.data(), 16);
    Encrypt(header.data() + 10, 32);
    first_.Rekey(key1.data());
    second_.Rekey(key2.data());
    // Enciphering the keys has run through the checksum, so it starts again here and the trailer
    // covers the content alone. The ciphers are now ready for the first content byte.
    checksum_.fill(0);
    checksumPosition_ = 0;
    WipeMemory(key1.data(), key1.size());
    WipeMemory(key2.data(), key2.size());
    return header;
}

// Deciphers the keys in place. A wrong password is not noticed here; it merely gives wrong keys,
// which CheckEncryptedFile finds out by the trailer.
void TEncryptionManager::ReadHeader(std::uint8_t* header, std::string_view password) {
    KeyFromStretchedPassword(password, false);
    Decrypt(header + 10, 32);
    first_.Rekey(header + 10);
    second_.Rekey(header + 26);
    checksum_.fill(0);
    checksumPosition_ = 0;
}

void TEncryptionManager::AddEntropy(std::uint8_t value) {
    const auto tick = static_cast<std::uint8_t>(GetTickCount() & 0xFF);
    pool_[static_cast<std::size_t>(poolPosition_)] ^= static_cast<std::uint8_t>(value ^ tick);
    poolPosition_ = (poolPosition_ + 1) & 31;
}

// The cipher state is saved around the work, so this may be called while a document is being read
// or written. The text keeps its length, so empty stays empty, which the callers take to mean no
// password. The block is drawn anew at each start, so the result can be read back just in this
// run.
std::string TEncryptionManager::ScrambleText(std::string_view text) {
    const State saved = SaveState();
    const Digest key = Hash(startupBlock_.data(), startupBlock_.size());
    first_.Rekey(key.data());
    second_.Rekey(key.data());
    std::string out(text);
    Encrypt(reinterpret_cast<std::uint8_t*>(out.data()), out.size());
    RestoreState(saved);
    return out;
}

SecretBytes TEncryptionManager::UnscrambleText(std::string_view scrambled) {
    const State saved = SaveState();
    const Digest key = Hash(startupBlock_.data(), startupBlock_.size());
    first_.Rekey(key.data());
    second_.Rekey(key.data());
    SecretBytes out{scrambled};
    Decrypt(reinterpret_cast<std::uint8_t*>(out.Bytes().data()), out.Bytes().size());
    RestoreState(saved);
    return out;
}

// Replaces the checksum by its own hash, so it is to be called once per document, after the last
// content byte.
Digest TEncryptionManager::TrailerDigest() {
    checksum_ = Hash(checksum_.data(), checksum_.size());
    return checksum_;
}

TEncryptionManager::State TEncryptionManager::SaveState() const {
    return State{first_, second_, checksum_, checksumPosition_};
}

void TEncryptionManager::RestoreState(const State& state) {
    first_ = state.first;
    second_ = state.second;
    checksum_ = state.checksum;
    checksumPosition_ = state.checksumPosition;
}

// Adds the pool and the kept passwords to the cipher state. startupBlock_ is left out, and the
// passwords can be read back only under the block they were scrambled with.
TEncryptionManager::WholeState TEncryptionManager::SaveWholeState() const {
    return WholeState{SaveState(),           pool_,         poolPosition_, rememberedOpenPassword,
                      rememberedSavePassword, lentPath, lentPassword};
}

void TEncryptionManager::RestoreWholeState(const WholeState& state) {
    RestoreState(state.ciphers);
    pool_ = state.pool;
    poolPosition_ = state.poolPosition;
    rememberedOpenPassword = state.rememberedOpenPassword;
    rememberedSavePassword = state.rememberedSavePassword;
    lentPath = state.lentPath;
    lentPassword = state.lentPassword;
}

TEncryptionManager& EncryptionManager() {
    static TEncryptionManager instance;
    return instance;
}

void AddEntropyValue(std::uintptr_t value) { EncryptionManager().AddEntropy(static_cast<std::uint8_t>(value & 0xFF)); }

// ---- Checking a password against a whole file ---------------------------------------------

bool CheckEncryptedFile(void* handle, const std::u16string& name, const std::string& scrambledPassword) {
    HANDLE file = static_cast<HANDLE>(handle);
    FileFlow& flow = GetFileFlow();
    TEncryptionManager& manager = EncryptionManager();
    // kept holds the caller's file position, which is put back at the end so that reading can go
    // on from there.
    LARGE_INTEGER zero{}, kept{}, size{};
    if (!file || !SetFilePointerEx(file, zero, &kept, FILE_CURRENT) || !GetFileSizeEx(file, &size))
        return false;
    const std::int64_t fileSize = size.QuadPart;
    const bool progress = !flow.SilentMode();
    if (progress)
        flow.ShowProgress(u"CRC check ...", fileSize);
    const TEncryptionManager::State outer = manager.SaveState();
    std::vector<std::uint8_t> chunk(kCheckChunk);
    std::uint8_t trailer[kEncryptedTrailerSize] = {};
    bool readFailed = false;
    bool fits = false;
    // A file too short for header, content and trailer is damaged: no password fits it.
    if (fileSize >= static_cast<std::int64_t>(kEncryptedMinimumSize)) {
        LARGE_INTEGER at{};
        // The trailer is read first, then the file from the start up to it: 40,000 bytes before
        // the trailer come as 16,384, 16,384 and 7,232.
        at.QuadPart = fileSize - static_cast<std::int64_t>(kEncryptedTrailerSize);
        readFailed = !SetFilePointerEx(file, at, nullptr, FILE_BEGIN) || !ReadExactly(file, trailer, sizeof trailer) ||
                     !SetFilePointerEx(file, zero, nullptr, FILE_BEGIN);
        const std::int64_t content = at.QuadPart;
        std::int64_t done = 0;
        bool signatureFits = true;
        while (!readFailed && done < content) {
            const auto n = static_cast<std::size_t>(std::min<std::int64_t>(content - done, kCheckChunk));
            if (!ReadExactly(file, chunk.data(), n)) {
                readFailed = true;
                break;
            }
            if (done == 0) {
                signatureFits = std::memcmp(chunk.data(), kEncryptedDocumentSignature, kEncryptedSignatureSize) == 0;
                SecretBytes password = manager.UnscrambleText(scrambledPassword);
                manager.ReadHeader(chunk.data(), password.Bytes());
                manager.Decrypt(chunk.data() + kEncryptedKeysEnd, n - kEncryptedKeysEnd);
            } else {
                manager.Decrypt(chunk.data(), n);
            }
            done += static_cast<std::int64_t>(n);
            if (progress)
                flow.SetProgress(done);
        }
        if (!readFailed && signatureFits) {
            // Copied first, because deciphering the trailer adds its bytes to the running
            // checksum. The hash of the copy must equal what TrailerDigest gave the writer.
            const Digest copy = manager.Checksum();
            manager.Decrypt(trailer, sizeof trailer);
            const Digest expected = manager.Hash(copy.data(), copy.size());
            fits = SameDigest(expected.data(), trailer);
        }
    }
    // The deciphered content must not stay behind in memory.
    WipeMemory(chunk.data(), chunk.size());
    manager.RestoreState(outer);
    SetFilePointerEx(file, kept, nullptr, FILE_BEGIN);
    if (readFailed)
        flow.Message(FlowMessage::Error, FormatFlowText(u"Error reading file \"%s\".", name), FlowButtons::Ok, false);
    if (progress) {
        if (fits)
            flow.SetProgress(fileSize);
        flow.EndProgress();
    }
    return fits && !readFailed;
}

// ---- The password step of reading --------------------------------------------------------------

bool ObtainDocumentPassword(OpenContext& context) {
    DocFileState& state = FileStateOf(context.document);
    TEncryptionManager& manager = EncryptionManager();
    FileFlow& flow = GetFileFlow();
    bool remembered = false;
    // A password already with the document comes first, then one lent for this very path, then the
    // remembered one if the setting allows it; failing these, the user is asked. The flag
    // remembered marks the lent and the remembered one, whose misfit is passed over without a
    // message.
    if (state.scrambledPassword.empty()) {
        if (!manager.lentPath.empty() && manager.lentPath == context.fileName) {
            state.scrambledPassword = manager.lentPassword;
            remembered = true;
        } else if ((flow.ReuseEncPass() & ReusePassword::TryOnOpen) && !manager.rememberedOpenPassword.empty()) {
            state.scrambledPassword = manager.rememberedOpenPassword;
            remembered = true;
        }
    }
    const bool progress = !flow.SilentMode();
    for (;;) {
        if (state.scrambledPassword.empty()) {
            // A preview or another hidden load asks nothing.
            if (context.withoutQuestions)
                break;
            SecretBytes typed;
            if (!flow.AskOpenPassword(typed.Bytes()))
                break;
            state.scrambledPassword = manager.ScrambleText(typed.Bytes());
            remembered = false;
        }
        // The check shows its own progress, so the loading display is closed before it and opened
        // again after.
        if (progress)
            flow.EndProgress();
        const bool fits = CheckEncryptedFile(context.file, context.fileName, state.scrambledPassword);
        if (progress)
            flow.ShowProgress(FormatFlowText(u"Loading document \"%s\" ...", context.fileName), context.fileSize);
        if (fits)
            return true;
        if (remembered) {
            // A remembered password that does not fit is simply asked for again.
            state.scrambledPassword.clear();
            remembered = false;
            continue;
        }
        if (context.withoutQuestions ||
            flow.Message(FlowMessage::Question,
                         u"Incorrect password. Would you like to try opening this encrypted document with another "
                         u"password?",
                         FlowButtons::YesNo, false) != FlowAnswer::Yes)
            break;
        state.scrambledPassword.clear();
    }
    state.scrambledPassword.clear();
    return false;
}

void DecipherReadBuffer(OpenContext& context, std::uint8_t* fresh, std::size_t count, bool first) {
    TEncryptionManager& manager = EncryptionManager();
    // Later buffers continue the running ciphers, so they have to come in file order without gaps.
    if (!first) {
        manager.Decrypt(fresh, count);
        return;
    }
    if (count < kEncryptedKeysEnd || !ObtainDocumentPassword(context)) {
        context.userCancelled = true;
        throw ReadError("no password");
    }
    DocFileState& state = FileStateOf(context.document);
    state.encrypted = true;
    SecretBytes password = manager.UnscrambleText(state.scrambledPassword);
    // CheckEncryptedFile has put the earlier cipher state back, so the header is read again here
    // to key the ciphers for the content.
    manager.ReadHeader(fresh, password.Bytes());
    manager.Decrypt(fresh + kEncryptedKeysEnd, count - kEncryptedKeysEnd);
}

// ---- Writing ------------------------------------------------------------------------------------

namespace {

void CipherOutput(std::uint8_t* bytes, std::size_t count) { EncryptionManager().Encrypt(bytes, count); }

void WriteEncryptedHeader(SaveFrame& frame) {
    // Nothing goes out without a password: the write fails and the old file stays.
    if (!frame.document || frame.options.toMemory)
        throw std::runtime_error("no encrypted target");
    DocFileState& state = FileStateOf(*frame.document);
    if (state.scrambledPassword.empty())
        throw std::runtime_error("no password");
    TEncryptionManager& manager = EncryptionManager();
    std::array<std::uint8_t, kEncryptedKeysEnd> header{};
    {
        SecretBytes password = manager.UnscrambleText(state.scrambledPassword);
        header = manager.BuildHeader(password.Bytes(), !frame.options.silent);
    }
    // BuildHeader may have shown its own progress, so the saving display is put up again.
    ShowSaveProgress(frame);
    WriteOutputBytes(header.data(), header.size(), frame);
}

void WriteEncryptedTrailer(SaveFrame& frame) {
    const Digest trailer = EncryptionManager().TrailerDigest();
    WriteOutputBytes(trailer.data(), trailer.size(), frame);
}

}  // namespace

void InstallEncryptedWriter() {
    SetOutputCipher(CipherOutput);
    SetEncryptedEnvelope(EncryptedEnvelope{WriteEncryptedHeader, WriteEncryptedTrailer});
}

// ---- The saving password of a document ------------------------------------------------------

bool AskDocumentSavePassword(model::TDoc& document) {
    TEncryptionManager& manager = EncryptionManager();
    FileFlow& flow = GetFileFlow();
    SecretBytes password;
    if ((flow.ReuseEncPass() & ReusePassword::SuggestOnSave) && !manager.rememberedSavePassword.empty())
        password = manager.UnscrambleText(manager.rememberedSavePassword);
    if (!flow.AskNewPassword(password.Bytes()))
        return false;
    // Reached on OK only: after Cancel the document keeps the password it had.
    DocFileState& state = FileStateOf(document);
    state.scrambledPassword = manager.ScrambleText(password.Bytes());
    return true;
}

}  // namespace files
