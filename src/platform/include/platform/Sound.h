// Sound output: PlaySoundW and a DirectSound-shaped device with looping secondary buffers.
//
// On a desktop every playing buffer streams to the ALSA PCM named by QUILLORA_SOUND_DEVICE, else
// "default" (the sound server or dmix mixes them), and format conversion and resampling are
// left to ALSA's plug layer. The headless world uses the null device instead: play cursors
// advance on the platform clock (the virtual clock in tests) and the bytes they pass are
// recorded, so tests can read exactly what would have been heard (platform/sound/NullDevice.h).
// Without a device DirectSoundCreate fails with DSERR_NODRIVER and PlaySoundW returns FALSE,
// both quietly.
//
// Only PCM is played: 8 or 16 bits, one or two channels, 8000 to 192000 samples a second.
#pragma once

#include "platform/Types.h"

#pragma pack(push, 1)
// The format block of a RIFF WAVE "fmt " chunk: 18 bytes; PCM blocks may end before cbSize.
struct WAVEFORMATEX {
    WORD wFormatTag = 0;
    WORD nChannels = 0;
    DWORD nSamplesPerSec = 0;
    DWORD nAvgBytesPerSec = 0;
    WORD nBlockAlign = 0;
    WORD wBitsPerSample = 0;
    WORD cbSize = 0;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);

inline constexpr WORD WAVE_FORMAT_PCM = 1;

// PlaySoundW. A sound named without SND_FILENAME or SND_MEMORY would be an alias of the desktop's
// sound scheme, which has no counterpart here: such calls return FALSE, and so SND_NODEFAULT
// always holds (there is never a default sound to fall back on).
inline constexpr DWORD SND_SYNC = 0x0000;
inline constexpr DWORD SND_ASYNC = 0x0001;
inline constexpr DWORD SND_NODEFAULT = 0x0002;
inline constexpr DWORD SND_MEMORY = 0x0004;
inline constexpr DWORD SND_NOSTOP = 0x0010;
inline constexpr DWORD SND_NOWAIT = 0x2000;
inline constexpr DWORD SND_FILENAME = 0x00020000;

// Plays a RIFF WAVE image once, from a file (SND_FILENAME, `sound` is the path) or from memory
// (SND_MEMORY, `sound` points at the image, whose length is taken from its RIFF header). The
// image is checked before anything plays: every chunk inside the image, a "fmt " of at least 16
// bytes with a format named above, and a "data" chunk of 1 byte to 64 MiB; the samples are
// copied, so the caller's memory may go at once. SND_ASYNC returns while the sound plays on a
// stream of its own; without it the call returns when the sound has ended (the null device
// returns at once). A new sound stops the one playing, unless SND_NOSTOP is given, in which case
// the call fails while one plays. A null `sound` stops the current one and returns TRUE.
// SND_NOWAIT is accepted: the device is never busy in the sense it waits for. `module` is unused.
BOOL PlaySoundW(const char16_t* sound, HMODULE module, DWORD flags);

// DirectSound results.
inline constexpr HRESULT DS_OK = 0;
inline constexpr HRESULT DSERR_INVALIDPARAM = E_INVALIDARG;
inline constexpr HRESULT DSERR_OUTOFMEMORY = E_OUTOFMEMORY;
inline constexpr HRESULT DSERR_INVALIDCALL = static_cast<HRESULT>(0x88780032u);
inline constexpr HRESULT DSERR_BADFORMAT = static_cast<HRESULT>(0x88780064u);
inline constexpr HRESULT DSERR_NODRIVER = static_cast<HRESULT>(0x88780078u);

// Cooperative levels: accepted, without effect (the sound server shares the device).
inline constexpr DWORD DSSCL_NORMAL = 1;
inline constexpr DWORD DSSCL_PRIORITY = 2;
inline constexpr DWORD DSSCL_EXCLUSIVE = 3;
inline constexpr DWORD DSSCL_WRITEPRIMARY = 4;

// Buffer flags. Only secondary buffers exist; the control flags are accepted and reported back
// by GetCaps, with DSBCAPS_LOCSOFTWARE added.
inline constexpr DWORD DSBCAPS_PRIMARYBUFFER = 0x00000001;
inline constexpr DWORD DSBCAPS_LOCSOFTWARE = 0x00000008;
inline constexpr DWORD DSBCAPS_CTRLFREQUENCY = 0x00000020;
inline constexpr DWORD DSBCAPS_CTRLPAN = 0x00000040;
inline constexpr DWORD DSBCAPS_CTRLVOLUME = 0x00000080;
inline constexpr DWORD DSBCAPS_GLOBALFOCUS = 0x00008000;
inline constexpr DWORD DSBCAPS_GETCURRENTPOSITION2 = 0x00010000;

inline constexpr DWORD DSBSIZE_MIN = 4;
inline constexpr DWORD DSBSIZE_MAX = 0x0FFFFFFF;

inline constexpr DWORD DSBPLAY_LOOPING = 0x00000001;

struct DSBUFFERDESC {
    DWORD dwSize = 0;  // sizeof(DSBUFFERDESC), or 36, its size in 32-bit programs
    DWORD dwFlags = 0;
    DWORD dwBufferBytes = 0;
    DWORD dwReserved = 0;
    const WAVEFORMATEX* lpwfxFormat = nullptr;  // read as far as cbSize only for non-PCM tags
    GUID guid3DAlgorithm;
};
inline constexpr DWORD kDsBufferDesc32Size = 36;

struct DSBCAPS {
    DWORD dwSize = 0;  // must be 20
    DWORD dwFlags = 0;
    DWORD dwBufferBytes = 0;
    DWORD dwUnlockTransferRate = 0;
    DWORD dwPlayCpuOverhead = 0;
};
static_assert(sizeof(DSBCAPS) == 20);

// A secondary buffer: a ring of dwBufferBytes with a play cursor. While it plays, the cursor
// moves through the ring at the format's byte rate, wrapping when looping and stopping at the
// end (back at 0) when not. Thread-safe: a device thread reads the ring while the owner refills it.
class IDirectSoundBuffer {
public:
    virtual ULONG AddRef() = 0;
    // The last Release stops the buffer, ends its device thread and frees it.
    virtual ULONG Release() = 0;

    virtual HRESULT GetCaps(DSBCAPS* caps) = 0;
    // With a null block: *written = the format's size. Else copies up to `allocated` bytes of it
    // (at least 16) and sets *written, when given, to what was copied.
    virtual HRESULT GetFormat(WAVEFORMATEX* format, DWORD allocated, DWORD* written) = 0;
    // Byte offsets in the ring. The write cursor is where data not yet handed to the device
    // starts (the play cursor itself on the null device); either pointer may be null.
    virtual HRESULT GetCurrentPosition(DWORD* play, DWORD* write) = 0;
    virtual HRESULT SetCurrentPosition(DWORD position) = 0;
    // Opens `bytes` (1 .. the buffer's size) of the ring at `offset` for writing: a range that
    // crosses the end comes back as two regions, else the second is null with 0 bytes. Only one
    // lock may be open (DSERR_INVALIDCALL otherwise); `flags` must be 0. The regions hold a copy
    // of the ring; Unlock writes back the bytes the caller says it wrote (at most what Lock gave).
    virtual HRESULT Lock(DWORD offset, DWORD bytes, void** region1, DWORD* bytes1, void** region2,
                         DWORD* bytes2, DWORD flags) = 0;
    virtual HRESULT Unlock(void* region1, DWORD bytes1, void* region2, DWORD bytes2) = 0;
    // `reserved` and `priority` must be 0; flags 0 or DSBPLAY_LOOPING.
    virtual HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) = 0;
    virtual HRESULT Stop() = 0;

protected:
    virtual ~IDirectSoundBuffer() = default;
};

class IDirectSound {
public:
    virtual ULONG AddRef() = 0;
    // The device holds nothing of its own: it is never freed, and a Release too many is harmless.
    virtual ULONG Release() = 0;
    virtual HRESULT SetCooperativeLevel(HWND hwnd, DWORD level) = 0;
    // DSERR_BADFORMAT for a format other than the ones this header names (the caller may fall
    // back on PlaySoundW); DSERR_INVALIDPARAM for a primary buffer, a size outside DSBSIZE_MIN ..
    // DSBSIZE_MAX or a malformed description; `outer` must be null.
    virtual HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** buffer, void* outer) = 0;

protected:
    virtual ~IDirectSound() = default;
};

// The default device (`device` must be null); DSERR_NODRIVER when there is none. `outer` must be
// null.
HRESULT DirectSoundCreate(const GUID* device, IDirectSound** sound, void* outer);

namespace platform {

// Which device sound goes to. Automatic: the null device under the headless back end, else ALSA.
// Start-up need not set it; tests use it to reach either device whatever the back end.
enum class SoundOutput { Automatic, Null, Alsa };
// Test-only by design: the program keeps Automatic.
void SetSoundOutput(SoundOutput output);

}  // namespace platform
