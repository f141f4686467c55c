#pragma once
// Room files: everything that reads or writes a game file. The buffered file class
// with its scrambled and compressed encodings (vfile.h) and the block codec
// (codec.h), the virtual disk over archives, patch and mod disks and loose
// files (vdisk.h) with the archive writer (vdiskwriter.h), the keyword
// tokenizer (vreader.h), named constants (consts.h) and the option files
// (options.h).
//
// CVFile: the one buffered file class. Every file the game writes (saves,
// option files, message logs, lists, recordings, editor output) and every
// binary file it reads outside the tokenizer goes through it. A file is
// plain, scrambled (a signature text at the start and a position-keyed XOR
// over the whole file), block-compressed (see codec.h), or both:
//
//   scrambled:   signature + data; the byte at absolute file position p is
//                XORed with key(p) = (kScrambleStartKey + kScrambleKeyStep * p)
//                mod 256, so a reader can seek and an archive can open an
//                entry at any offset.
//   compressed:  blocks of  marker 0x42424242, uncompressed size U,
//                compressed size C (little-endian 32-bit), C payload bytes;
//                the data is the blocks' output in order. We write exactly
//                one block at Close; readers accept any number.
//   both:        the same blocks; the signature is the first bytes of the
//                uncompressed data; only payload bytes are XORed, with a key
//                that starts at kScrambleStartKey and advances by
//                kScrambleKeyStep per payload byte across all blocks.
//
// Writing is safe against failures: a file opened with OpenOut is written to
// a temporary file beside the target ("<name>.tmp.<pid>.<n>") and renamed
// over the target only when Close succeeds. The temporary file is created
// exclusively (O_EXCL), so no other writer's file is ever opened. Any write
// error is logged and makes Close return false; the old file is then left
// as it was. The data is synced before the rename and the folder after
// it. A target that is a symbolic link replaces the file it names; a file
// the user may not write is refused at OpenOut; a target that exists and is
// not a regular file (a device) is written in place. Append copies the old
// file into the temporary one first.
// Names may use '\' as folder separator; they are not matched without
// regard to case here (the virtual disk does that for data files).
//
// Reading bounds every size taken from the file: compressed block headers
// that claim more than the file holds, or more output than a block can
// produce, fail the open.
//
// One object is used by one thread at a time; objects are independent (every
// read uses its own position), so readers on several threads may share one
// archive through OpenRange.

#include <cstdarg>
#include <cstdint>

// ---------------------------------------------------------------------------
// Constants of the scrambled file format. Every scrambled data file of the
// game (archives, saves, configurations, background and galaxy files) and
// every tool that writes one depends on these values: changing them makes
// all existing files unreadable. The step is odd so that the key runs
// through all 256 values before it repeats.
constexpr uint8_t kScrambleStartKey = 0x6B;
constexpr uint8_t kScrambleKeyStep = 0x3D;
// Marker at the start of every compressed block.
constexpr uint32_t kCompressedBlockMarker = 0x42424242u;
// ---------------------------------------------------------------------------

constexpr uint32_t kVFileBufferSize = 10240;        // read and write buffer
constexpr uint32_t kVFileCompressedGrowth = 524288; // growth of a compressed file being written
constexpr uint32_t kVFileMaxName = 259;             // bytes of a name, UTF-8
constexpr uint32_t kVFileMaxSignature = 108;        // characters of a signature

// Scramble key of the byte at an absolute position.
constexpr uint8_t ScrambleKeyAt(uint64_t position) {
    return static_cast<uint8_t>(kScrambleStartKey + kScrambleKeyStep * static_cast<uint8_t>(position));
}

// A byte stream a CVFile can read instead of an operating-system file: what
// the virtual disk hands out for a file opened "from disk", or memory.
// Positions are 0-based within the stream.
class CVFileSource {
public:
    virtual ~CVFileSource() = default;
    virtual uint32_t Size() const = 0;
    // Reads up to count bytes at the current position; short at the end.
    virtual uint32_t Read(void* destination, uint32_t count) = 0;
    // Moves the position (clamped to Size); returns the position reached.
    virtual uint32_t Seek(uint32_t position) = 0;
};

// A source over bytes in memory (copied, owned).
class CVMemorySource final : public CVFileSource {
public:
    CVMemorySource(const void* data, uint32_t size);
    ~CVMemorySource() override;
    CVMemorySource(const CVMemorySource&) = delete;
    CVMemorySource& operator=(const CVMemorySource&) = delete;
    uint32_t Size() const override { return size_; }
    uint32_t Read(void* destination, uint32_t count) override;
    uint32_t Seek(uint32_t position) override;

private:
    uint8_t* data_ = nullptr;
    uint32_t size_ = 0;
    uint32_t position_ = 0;
};

// How OpenIn(fromDisk = true) reaches the virtual disk: the disk registers an
// opener at start-up that returns a new source for a name (owned by the
// caller) or null when the file is not found. Without one, opening from the
// disk fails with a log line.
using CVFileDiskOpener = CVFileSource* (*)(const char* name);
void CVFileSetDiskOpener(CVFileDiskOpener opener);

class CVFile {
public:
    CVFile() = default;
    ~CVFile();
    CVFile(const CVFile&) = delete;
    CVFile& operator=(const CVFile&) = delete;

    // Opens a file for reading. fromDisk: through the virtual disk, else the
    // file system. scrambled: the signature is read and compared. compressed:
    // the whole content is decompressed now; maxBlocks (0 = all) limits the
    // blocks read. Closes whatever was open first; false leaves it closed.
    bool OpenIn(const char* name, const char* signature, bool fromDisk, bool scrambled, bool compressed,
                uint32_t maxBlocks = 0);
    // The same over a source (taken over, deleted at Close, also on failure).
    bool OpenIn(CVFileSource* source, const char* name, const char* signature, bool scrambled, bool compressed,
                uint32_t maxBlocks = 0);

    // Opens bytes [offset, offset + length) of a host file that is open for
    // reading (plain or scrambled, not compressed) as a file of its own:
    // position 0 is the host's byte at `offset`, the size is `length` (cut at
    // the host's end). When the host is scrambled and `scrambled` is set,
    // bytes are unscrambled with the key of their absolute host position;
    // with `scrambled` clear they are taken as stored (the key still counts
    // them). The view has its own handle and position, so the host may be
    // used or closed independently. This is how the virtual disk opens an
    // archive entry.
    bool OpenRange(const CVFile& host, uint32_t offset, uint32_t length, bool scrambled);

    // Opens a file for writing (see the header comment for the temporary
    // file). Refuses a scrambled file without signature and a compressed
    // file in append mode, touching nothing. Append continues the existing
    // file (created when missing) at its end, its key by position, without
    // writing a signature.
    bool OpenOut(const char* name, const char* signature, bool scrambled, bool compressed, bool append = false);

    // Completes the file (compresses a compressed one as one block, flushes,
    // renames the temporary file over the target) and closes it. False when
    // anything failed while the file was written; the target is then left
    // untouched. Closing a closed file does nothing and returns true.
    bool Close();

    // Bytes read, short at the end of the data or the read limit; 0 on a
    // closed or writing file.
    uint32_t Read(void* destination, uint32_t count);
    // Append at the position; false on a closed or reading file, or once a
    // write error has happened.
    bool Write(const void* source, uint32_t count);
    bool WriteByte(uint8_t value);
    // Moves the position of a plain or scrambled file (clamped to the size
    // and the read limit); ignored (false) on a closed or compressed file.
    bool Seek(uint32_t position);
    // Writes the pending bytes of a plain or scrambled file.
    bool Flush();
    // Closes the current block of a compressed file being written, so that a
    // reader limited to the first blocks sees everything written so far (a
    // saved game's header, read for the load list). Nothing pending writes
    // nothing; false on a file that is not being written compressed.
    bool EndCompressedBlock();

    // printf-style text; every line feed becomes CR LF; at most 1,023
    // characters per call after that expansion.
    bool WriteFormatted(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool WriteFormattedV(const char* format, va_list args);
    // " <" then the four rows "<%G, %G, %G, %G>" separated by ", " then ">";
    // the matrix is 16 floats, row by row.
    bool WriteMatrix(const float* matrix);
    // " {", " %02X" per byte, " }"; count at least 1.
    bool WriteHexBytes(const uint8_t* bytes, uint32_t count);
    // "%u " for each i in [first, end) with flags[i] != 0, then ";" CR LF.
    bool WriteFlagIndices(uint32_t first, uint32_t end, const uint8_t* flags);

    // Only the virtual disk uses these, for an archive entry read in place:
    // reading stops at the absolute position `limit` (0 = no limit), and
    // while keep-plain is set bytes are not unscrambled (the key still
    // advances).
    void SetReadLimit(uint32_t limit) { readLimit_ = limit; }
    void SetKeepPlain(bool keepPlain) { keepPlain_ = keepPlain; }

    bool IsOpen() const { return open_; }
    bool IsWriting() const { return writing_; }
    bool IsScrambled() const { return scrambled_; }
    bool IsCompressed() const { return compressed_; }
    // A write error happened since the file was opened.
    bool Failed() const { return failed_; }
    const char* Name() const { return name_; }
    uint32_t Size() const { return size_; }
    uint32_t Position() const { return position_; }
    uint8_t Key() const { return key_; }
    uint32_t ReadLimit() const { return readLimit_; }

private:
    bool OpenInCommon(const char* signature, bool scrambled, bool compressed, uint32_t maxBlocks);
    bool LoadCompressed(uint32_t maxBlocks);
    bool CheckSignature(const char* signature);
    uint32_t ReadRaw(void* destination, uint32_t count);
    bool WriteOut(const void* data, uint32_t count);
    bool FlushPending();
    bool WriteCompressedBlock();
    bool GrowBuffer(uint32_t capacity);
    bool Fail(const char* what, int error);
    void Release();
    bool SetName(const char* name);
    int Fd() const { return handle_ - 1; }
    bool HasFd() const { return handle_ > 0; }
    void SetFd(int fd) { handle_ = fd + 1; }

    char name_[kVFileMaxName + 1] = {};
    uint32_t readLimit_ = 0;
    bool keepPlain_ = false;
    bool open_ = false;
    bool writing_ = false;
    uint32_t size_ = 0;
    uint32_t position_ = 0;
    int handle_ = 0;  // file descriptor + 1, 0 = none: a zero-filled object is closed
    CVFileSource* source_ = nullptr;
    uint8_t* buffer_ = nullptr;
    uint32_t capacity_ = 0;
    uint32_t index_ = 0;  // next byte in the buffer (reading) or bytes pending (writing)
    uint32_t fill_ = 0;   // bytes the last refill delivered (reading)
    bool compressed_ = false;
    bool scrambled_ = false;
    uint8_t key_ = 0;
    uint32_t blocksWritten_ = 0;

    // Our additions: where the data starts in the handle's file (OpenRange),
    // the next raw position to read or write, and the write bookkeeping.
    uint32_t base_ = 0;
    uint32_t rawSize_ = 0;      // bytes behind the handle or source, from base_
    uint32_t rawPosition_ = 0;
    bool streamOut_ = false;    // writing in place to a device: no positioning
    bool failed_ = false;
    char tempName_[kVFileMaxName + 32] = {};  // empty when writing in place
    char targetPath_[kVFileMaxName + 1] = {};
};
