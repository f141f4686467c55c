#pragma once
// Sound files: RIFF WAVE files read as stored, Ogg Vorbis files decoded on the
// fly into 16-bit PCM, and the WAVE writer used by the capture recorder.
//
// Files are opened through a replaceable opener, so the virtual disk can hand
// out its files (loose or from an archive) while tests hand out bytes from
// memory. The default opener reads loose files (backslashes become slashes;
// relative names are relative to the current folder).
//
// A CSoundFile is used by one thread at a time; the opener may be called from
// streaming threads and must be thread-safe.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// PCM format record as stored in WAVE files (18 bytes on disk).
struct WaveFormat {
    uint16_t FormatTag = 0;
    uint16_t Channels = 0;
    uint32_t SamplesPerSec = 0;
    uint32_t AvgBytesPerSec = 0;
    uint16_t BlockAlign = 0;
    uint16_t BitsPerSample = 0;
    uint16_t ExtraSize = 0;
};
constexpr uint16_t kWaveFormatPcm = 1;
// Sample rates above this are refused (they would only make huge blocks).
constexpr uint32_t kMaxSampleRate = 384000;
// The usual format of the program: PCM, 2 channels, 44100 Hz, 16 bits.
WaveFormat MakePcmFormat(uint16_t channels, uint32_t rate, uint16_t bits);

// A sequential source of bytes.
class CSoundStream {
public:
    virtual ~CSoundStream() = default;
    // Copies up to `bytes` bytes; returns how many (0 at the end).
    virtual uint32_t Read(void* dst, uint32_t bytes) = 0;
};

// Bytes held in memory.
class CMemorySoundStream : public CSoundStream {
public:
    explicit CMemorySoundStream(std::shared_ptr<const std::vector<uint8_t>> bytes)
        : bytes_(std::move(bytes)) {}
    uint32_t Read(void* dst, uint32_t bytes) override;

private:
    std::shared_ptr<const std::vector<uint8_t>> bytes_;
    size_t pos_ = 0;
};

// Opens a sound file by the name the game uses; null when it does not exist.
using SoundOpener = std::function<std::unique_ptr<CSoundStream>(const char* name)>;
// Replaces the opener (null restores the default loose-file opener). Set it
// before any sound plays; it is not guarded against concurrent change.
void SetSoundOpener(SoundOpener opener);
// Makes the virtual disk the opener: files are found as every data file is
// (mod, loose, patch, archive) and streamed, never read whole.
class CVDisk;
void SetSoundDisk(CVDisk* disk);
std::unique_ptr<CSoundStream> OpenSoundStream(const char* name);

class CSoundFile {
public:
    CSoundFile();
    ~CSoundFile();
    CSoundFile(const CSoundFile&) = delete;
    CSoundFile& operator=(const CSoundFile&) = delete;

    // Stores the name (".ogg" in any case means Ogg Vorbis) and opens it.
    bool Open(const char* name);
    // Closes and opens the file again from its start, reading the headers.
    bool Reopen();
    // Delivers up to `bytes` bytes of PCM; fewer at the end of the data or
    // of a truncated file.
    uint32_t Read(void* dst, uint32_t bytes);
    void Close();
    // Seconds of sound in a WAVE file (0 for Ogg Vorbis, whose length is not
    // known before decoding).
    float Duration() const;
    bool IsOpen() const { return stream_ != nullptr; }

    char Name[260] = {};
    WaveFormat Format;
    uint32_t DataBytes = 0;
    uint32_t Remaining = 0;
    bool IsOgg = false;

    // What the Ogg Vorbis decoder reads through (internal).
    struct OggAccess {
        CSoundStream* stream;
        uint8_t* head;
        uint32_t* headBytes;
    };

private:
    struct Ogg;
    bool OpenWave();
    bool OpenOgg();
    uint32_t ReadOgg(void* dst, uint32_t bytes);
    std::unique_ptr<CSoundStream> stream_;
    std::unique_ptr<Ogg> ogg_;
};

// Writes a RIFF WAVE file: a 46-byte header with an 18-byte format record,
// then the sample data appended by the owner. Close writes both lengths.
class CWaveWriter {
public:
    CWaveWriter() = default;
    ~CWaveWriter();
    CWaveWriter(const CWaveWriter&) = delete;
    CWaveWriter& operator=(const CWaveWriter&) = delete;

    bool Open(const char* name, const WaveFormat& format);
    // Appends sample bytes and counts them in DataBytes.
    bool Append(const void* data, uint32_t bytes);
    // Completes the lengths and closes; false when a write failed.
    bool Close();

    char Name[260] = {};
    WaveFormat Format;
    uint32_t DataBytes = 0;

private:
    void* file_ = nullptr;  // FILE*
    bool failed_ = false;
};

// Little-endian field writers shared with the sound-track records.
void PutLE16(uint8_t* p, uint16_t v);
void PutLE32(uint8_t* p, uint32_t v);
uint16_t GetLE16(const uint8_t* p);
uint32_t GetLE32(const uint8_t* p);
