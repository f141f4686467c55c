/*
 * Reads and writes files through one buffered object, with optional position-keyed scrambling and
 * block compression. An open call sets the mode, Read or Write then moves bytes through buffer_,
 * and Close finishes the output and releases everything. Input comes from a descriptor, from a
 * source object supplied by the disk opener or the caller, or from a byte range of another open
 * file. Compressed input is unpacked whole at opening, while compressed output gathers in memory
 * until its block is closed. Output to a regular file goes to a temporary file that replaces the
 * target only in Close, so a failed write leaves the old file in place.
 */
#include "basic/files/vfile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "basic/files/codec.h"
#include "basic/files/textformat.h"
#include "basic/core/error.h"
#include "platform/atomicfile.h"

namespace {

std::atomic<CVFileDiskOpener> g_diskOpener{nullptr};

// Names in data use '\'; the file system wants '/'.
void ToHostPath(const char* name, char* out, size_t size) {
    // Cuts the name at size - 1 characters and still ends it with a zero, so size must be at least
    // 1.
    size_t i = 0;
    for (; name[i] && i + 1 < size; ++i) out[i] = name[i] == '\\' ? '/' : name[i];
    out[i] = 0;
}

inline void PutLe32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

inline uint32_t GetLe32(const uint8_t* p) {
    return p[0] | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// XORs bytes with the running key and returns the key after them.
inline uint8_t Scramble(uint8_t* p, uint32_t n, uint8_t key) {
    for (uint32_t i = 0; i < n; ++i) {
        p[i] ^= key;
        key = static_cast<uint8_t>(key + kScrambleKeyStep);
    }
    return key;
}

inline uint8_t AdvanceKey(uint8_t key, uint32_t n) {
    // The key is a byte, so only n modulo 256 matters: 300 bytes move it as far as 44 do, because
    // 256 steps add a multiple of 256.
    return static_cast<uint8_t>(key + kScrambleKeyStep * static_cast<uint8_t>(n));
}

}  // namespace

// ---------------------------------------------------------------------------

CVMemorySource::CVMemorySource(const void* data, uint32_t size) : size_(size) {
    // An empty source still gets one byte, so a null data_ means only that the allocation failed.
    // The source then acts as empty.
    data_ = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (!data_) {
        size_ = 0;
        return;
    }
    if (size) std::memcpy(data_, data, size);
}

CVMemorySource::~CVMemorySource() { std::free(data_); }

uint32_t CVMemorySource::Read(void* destination, uint32_t count) {
    // Seek holds position_ at or below size_, and this subtraction relies on it: beyond the end it
    // would wrap to a huge count.
    uint32_t n = size_ - position_ < count ? size_ - position_ : count;
    if (n) std::memcpy(destination, data_ + position_, n);
    position_ += n;
    return n;
}

uint32_t CVMemorySource::Seek(uint32_t position) {
    position_ = position < size_ ? position : size_;
    return position_;
}

void CVFileSetDiskOpener(CVFileDiskOpener opener) { g_diskOpener.store(opener); }

// ---------------------------------------------------------------------------

CVFile::~CVFile() { Close(); }

bool CVFile::SetName(const char* name) {
    if (!name || std::strlen(name) > kVFileMaxName) {
        LogPrint("CVFile: file name too long: \"%.60s...\"", name ? name : "");
        return false;
    }
    std::snprintf(name_, sizeof name_, "%s", name);
    return true;
}

bool CVFile::Fail(const char* what, int error) {
    // Only the first failure is logged. failed_ stays set until Release and makes later writes
    // fail, so one error decides the result of the whole file. It returns false so that callers
    // can return the call itself.
    if (!failed_) LogPrint("CVFile: cannot %s \"%s\": %s", what, name_, std::strerror(error));
    failed_ = true;
    return false;
}

// Drops everything without flushing and without removing a temporary file; Close does both before
// it comes here. name_ is kept, and the cleared fields let the object be opened again.
void CVFile::Release() {
    if (HasFd()) ::close(Fd());
    delete source_;
    std::free(buffer_);
    handle_ = 0;
    source_ = nullptr;
    buffer_ = nullptr;
    capacity_ = index_ = fill_ = blocksWritten_ = 0;
    readLimit_ = 0;
    keepPlain_ = open_ = writing_ = compressed_ = scrambled_ = false;
    size_ = position_ = 0;
    key_ = 0;
    base_ = rawSize_ = rawPosition_ = 0;
    streamOut_ = failed_ = false;
    tempName_[0] = targetPath_[0] = 0;
}

bool CVFile::GrowBuffer(uint32_t capacity) {
    // realloc keeps the old contents, which compressed reading and writing need as their data
    // grows. On failure the old buffer stays valid and owned.
    auto* grown = static_cast<uint8_t*>(std::realloc(buffer_, capacity ? capacity : 1));
    if (!grown) return false;
    buffer_ = grown;
    capacity_ = capacity;
    return true;
}

// ---------------------------------------------------------------------------
// Reading

bool CVFile::OpenIn(const char* name, const char* signature, bool fromDisk, bool scrambled, bool compressed,
                    uint32_t maxBlocks) {
    Close();
    if (fromDisk) {
        // Loaded once into a local, so the pointer tested is the one called even if another thread
        // sets the opener in between.
        CVFileDiskOpener opener = g_diskOpener.load();
        if (!opener) {
            LogPrint("CVFile: no virtual disk to open \"%s\" from", name ? name : "");
            return false;
        }
        CVFileSource* source = opener(name);
        if (!source) return false;
        return OpenIn(source, name, signature, scrambled, compressed, maxBlocks);
    }
    if (!SetName(name)) return false;
    char path[kVFileMaxName + 1];
    ToHostPath(name, path, sizeof path);
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        Release();
        return false;
    }
    struct stat st {};
    // Sizes and positions are 32-bit throughout, so a larger file is refused rather than read in
    // part. Folders and devices are refused as well.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > static_cast<off_t>(UINT32_MAX)) {
        ::close(fd);
        Release();
        return false;
    }
    SetFd(fd);
    rawSize_ = static_cast<uint32_t>(st.st_size);
    return OpenInCommon(signature, scrambled, compressed, maxBlocks);
}

bool CVFile::OpenIn(CVFileSource* source, const char* name, const char* signature, bool scrambled, bool compressed,
                    uint32_t maxBlocks) {
    Close();
    if (!source) return false;
    // From here the object owns the source and deletes it in Release, on failure too, so the
    // caller must not delete it after passing it in.
    source_ = source;
    if (!SetName(name ? name : "")) {
        Release();
        return false;
    }
    source_->Seek(0);
    rawSize_ = source_->Size();
    return OpenInCommon(signature, scrambled, compressed, maxBlocks);
}

bool CVFile::OpenInCommon(const char* signature, bool scrambled, bool compressed, uint32_t maxBlocks) {
    // CheckSignature reads into a fixed array of this size, and it runs only for scrambled files.
    if (scrambled && signature && std::strlen(signature) > kVFileMaxSignature) {
        Release();
        return false;
    }
    // The state is set before any data is read, because LoadCompressed and CheckSignature go
    // through ReadRaw and Read, which depend on these fields.
    open_ = true;
    writing_ = false;
    scrambled_ = scrambled;
    compressed_ = compressed;
    key_ = kScrambleStartKey;
    position_ = rawPosition_ = 0;
    if (compressed) {
        if (!LoadCompressed(maxBlocks)) {
            LogPrint("CVFile: damaged compressed data in \"%s\"", name_);
            Release();
            return false;
        }
    } else {
        size_ = rawSize_;
        if (!GrowBuffer(kVFileBufferSize)) {
            Release();
            return false;
        }
    }
    // The check consumes the signature, so the caller's first Read starts just after it. In a
    // compressed file the signature is part of the unpacked data.
    if (scrambled && !CheckSignature(signature)) {
        Release();
        return false;
    }
    return true;
}

bool CVFile::LoadCompressed(uint32_t maxBlocks) {
    auto work = std::make_unique<BlockCodecWork>();
    uint32_t total = 0;
    uint32_t blocks = 0;
    uint8_t key = kScrambleStartKey;
    // Gives an empty file a valid buffer although no block will be loaded.
    if (!GrowBuffer(0)) return false;
    // A maxBlocks of 0 loads every block; any other value stops early, so the start of a file can
    // be read without unpacking the rest.
    while (maxBlocks == 0 || blocks < maxBlocks) {
        uint8_t header[12];
        uint32_t got = ReadRaw(header, 4);
        if (got == 0) break;  // end of the file
        // Zero bytes at a block boundary is a normal end, but one to three bytes mean a cut
        // header.
        if (got < 4 || GetLe32(header) != kCompressedBlockMarker) return false;
        if (ReadRaw(header + 4, 8) < 8) return false;
        uint32_t u = GetLe32(header + 4);
        uint32_t c = GetLe32(header + 8);
        // Sizes come from the file: the payload must be in the file, and a
        // block cannot produce more than kBlockMaxExpansion times its length.
        if (c > rawSize_ - rawPosition_) return false;
        if (u > kBlockMaxExpansion * c) return false;
        if (u > UINT32_MAX - total) return false;
        std::unique_ptr<uint8_t[]> payload(new (std::nothrow) uint8_t[c ? c : 1]);
        if (!payload) return false;
        if (ReadRaw(payload.get(), c) < c) return false;
        // The key runs over payload bytes only and carries on from block to block; headers are
        // stored plain. With a first payload of 10 bytes, the second block starts 10 key steps on,
        // although its payload lies at file position 34. WriteCompressedBlock counts the same way.
        if (scrambled_) key = Scramble(payload.get(), c, key);
        if (!GrowBuffer(total + u)) return false;
        uint32_t produced = 0;
        if (!BlockDecompress(*work, payload.get(), c, buffer_ + total, u, &produced) || produced != u) return false;
        total += u;
        ++blocks;
    }
    size_ = total;
    return true;
}

bool CVFile::CheckSignature(const char* signature) {
    if (!signature) return true;
    uint32_t n = static_cast<uint32_t>(std::strlen(signature));
    char got[kVFileMaxSignature];
    return Read(got, n) == n && std::memcmp(got, signature, n) == 0;
}

// Returns fewer bytes than asked at the end of the data or after a read error. rawPosition_ counts
// from base_ and moves only by what was really read.
uint32_t CVFile::ReadRaw(void* destination, uint32_t count) {
    if (rawPosition_ >= rawSize_) return 0;
    if (count > rawSize_ - rawPosition_) count = rawSize_ - rawPosition_;
    uint32_t done = 0;
    auto* out = static_cast<uint8_t*>(destination);
    if (source_) {
        done = source_->Read(out, count);
    } else {
        while (done < count) {
            // pread leaves the descriptor's own offset alone. Files from OpenRange share that
            // offset with their host, so plain reads would disturb each other.
            ssize_t r = ::pread(Fd(), out + done, count - done,
                                static_cast<off_t>(base_) + rawPosition_ + done);
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) {
                LogPrint("CVFile: cannot read \"%s\": %s", name_, std::strerror(errno));
                break;
            }
            if (r == 0) break;
            done += static_cast<uint32_t>(r);
        }
    }
    rawPosition_ += done;
    return done;
}

uint32_t CVFile::Read(void* destination, uint32_t count) {
    if (!open_ || writing_) return 0;
    // A readLimit_ of 0 means no limit. With size_ 100, readLimit_ 40 and position_ 30, a request
    // for 20 bytes gives 10.
    uint32_t end = size_;
    if (readLimit_ && readLimit_ < end) end = readLimit_;
    if (position_ >= end) return 0;
    if (count > end - position_) count = end - position_;
    auto* out = static_cast<uint8_t*>(destination);
    if (compressed_) {
        if (count) std::memcpy(out, buffer_ + position_, count);
        position_ += count;
        return count;
    }
    uint32_t done = 0;
    while (done < count) {
        // While reading, index_ is the next unread byte in buffer_ and fill_ the number of bytes
        // loaded, so rawPosition_ runs ahead of position_ by the difference.
        if (index_ >= fill_) {
            index_ = 0;
            fill_ = ReadRaw(buffer_, capacity_);
            if (fill_ == 0) break;
        }
        uint32_t n = fill_ - index_;
        if (n > count - done) n = count - done;
        std::memcpy(out + done, buffer_ + index_, n);
        // Bytes are unscrambled in the destination, leaving buffer_ as stored. Plain data still
        // moves the key, so that it always matches the position.
        if (scrambled_ && !keepPlain_)
            key_ = Scramble(out + done, n, key_);
        else
            key_ = AdvanceKey(key_, n);
        index_ += n;
        done += n;
    }
    position_ += done;
    return done;
}

bool CVFile::OpenRange(const CVFile& host, uint32_t offset, uint32_t length, bool scrambled) {
    // Close below would shut the host before it could be copied from.
    if (&host == this) return false;
    if (!host.open_ || host.writing_ || host.compressed_ || !host.HasFd()) {
        LogPrint("CVFile: cannot open a part of \"%s\": not a plain file open for reading", host.name_);
        return false;
    }
    Close();
    if (offset > host.rawSize_) return false;
    uint32_t available = host.rawSize_ - offset;
    // The duplicate gives the range its own descriptor, so it stays readable after the host is
    // closed.
    int fd = ::fcntl(host.Fd(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return false;
    std::memcpy(name_, host.name_, sizeof name_);
    SetFd(fd);
    // Adding the host's base lets a range be opened inside a range. With a host base of 100, a raw
    // size of 1000, offset 900 and length 300, the new base is 1000 and the length is cut to 100.
    base_ = host.base_ + offset;
    rawSize_ = size_ = length < available ? length : available;
    position_ = rawPosition_ = 0;
    open_ = true;
    scrambled_ = host.scrambled_;
    keepPlain_ = !scrambled;
    // The key follows the position in the whole file, not in the range, because that is how the
    // bytes were scrambled.
    key_ = ScrambleKeyAt(base_);
    if (!GrowBuffer(kVFileBufferSize)) {
        Release();
        return false;
    }
    return true;
}

bool CVFile::Seek(uint32_t position) {
    if (!open_ || compressed_) return false;
    uint32_t limit = size_;
    if (readLimit_ && readLimit_ < limit) limit = readLimit_;
    if (position > limit) position = limit;
    if (position == position_) return true;
    // Pending bytes belong at the old position and must go out before rawPosition_ changes. A
    // device or pipe cannot move, so seeking there fails after the flush.
    if (writing_) {
        if (!FlushPending()) return false;
        if (streamOut_) return false;
    }
    uint32_t reached = position;
    // The source may stop short of the request, so its answer sets the position and the key.
    if (source_) reached = source_->Seek(position);
    position_ = rawPosition_ = reached;
    // Discards what was buffered for the old position, so the next Read loads from the new one.
    index_ = fill_ = 0;
    key_ = ScrambleKeyAt(static_cast<uint64_t>(base_) + position_);
    return true;
}

// ---------------------------------------------------------------------------
// Writing

bool CVFile::OpenOut(const char* name, const char* signature, bool scrambled, bool compressed, bool append) {
    bool hasSignature = signature && *signature;
    // These refusals come before Close, so a file already open in this object stays open.
    // Compressed files cannot be appended to.
    if ((scrambled && !hasSignature) || (compressed && append)) return false;
    if (hasSignature && scrambled && std::strlen(signature) > kVFileMaxSignature) return false;
    Close();
    if (!SetName(name)) return false;
    ToHostPath(name, targetPath_, sizeof targetPath_);

    // Through a symbolic link, the file it names is replaced, not the link.
    struct stat lst {};
    if (::lstat(targetPath_, &lst) == 0 && S_ISLNK(lst.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(targetPath_, resolved)) {
            size_t n = std::strlen(resolved);
            if (n <= kVFileMaxName) std::memcpy(targetPath_, resolved, n + 1);
        }
    }
    struct stat st {};
    bool exists = ::stat(targetPath_, &st) == 0;
    if (exists && ::access(targetPath_, W_OK) != 0) {
        // A file the user may not write stays as it is.
        Fail("write", errno);
        Release();
        return false;
    }
    if (exists && S_ISDIR(st.st_mode)) {
        LogPrint("CVFile: cannot write \"%s\": it is a folder", name_);
        Release();
        return false;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        // A device or pipe: there is nothing to keep, write in place.
        SetFd(::open(targetPath_, O_WRONLY | O_CLOEXEC));
        if (!HasFd()) {
            Fail("open", errno);
            Release();
            return false;
        }
        streamOut_ = true;
    } else {
        // Created exclusively under a name no other writer uses.
        std::string temp;
        const int fd = CreateTempBeside(targetPath_, 0666, &temp);
        // A path too long for tempName_ could not be renamed or removed later, so the new file is
        // dropped at once. errno is set by hand because Fail below reports it.
        if (fd >= 0 && temp.size() >= sizeof tempName_) {
            ::close(fd);
            ::unlink(temp.c_str());
            errno = ENAMETOOLONG;
        } else if (fd >= 0) {
            std::memcpy(tempName_, temp.c_str(), temp.size() + 1);
            SetFd(fd);
        }
        if (!HasFd()) {
            Fail("create", errno);
            tempName_[0] = 0;
            Release();
            return false;
        }
        // The new file replaces the old one, so it takes over the old permission bits.
        if (exists) ::fchmod(Fd(), st.st_mode & 07777);
    }
    open_ = writing_ = true;
    scrambled_ = scrambled;
    compressed_ = compressed;
    key_ = kScrambleStartKey;
    // From here on failures go through Close rather than Release: with open_ and failed_ set,
    // Close also removes the temporary file.
    if (!GrowBuffer(kVFileBufferSize)) {
        Fail("allocate a buffer for", ENOMEM);
        Close();
        return false;
    }
    if (append && exists && !streamOut_) {
        // Continue a copy of the old file, so a failure leaves the old one.
        int old = ::open(targetPath_, O_RDONLY | O_CLOEXEC);
        if (old < 0 || st.st_size > static_cast<off_t>(UINT32_MAX)) {
            if (old >= 0) ::close(old);
            Fail("open", old < 0 ? errno : EFBIG);
            Close();
            return false;
        }
        // The old bytes are copied with WriteOut, not Write, because they are already in stored
        // form and Write would scramble them a second time.
        for (;;) {
            ssize_t r = ::read(old, buffer_, capacity_);
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) Fail("read", errno);
            if (r <= 0) break;
            if (!WriteOut(buffer_, static_cast<uint32_t>(r))) break;
        }
        ::close(old);
        if (failed_) {
            Close();
            return false;
        }
        // After copying 500 bytes, size_ is 500 while position_ is still 0, so the Seek below does
        // not return early and moves every position to the end.
        size_ = rawPosition_;
        rawPosition_ = 0;
    }
    if (append && size_ > 0) {
        Seek(size_);  // also sets the key for that position
        return true;
    }
    // A new file, or an empty one we append to: it starts with its signature
    // so that it can be opened again.
    if (scrambled) Write(signature, static_cast<uint32_t>(std::strlen(signature)));
    return !failed_;
}

bool CVFile::WriteOut(const void* data, uint32_t count) {
    const auto* p = static_cast<const uint8_t*>(data);
    uint32_t done = 0;
    while (done < count) {
        // Pipes and devices take bytes in order and may not accept an offset, so they get write;
        // regular files get pwrite at rawPosition_.
        ssize_t r = streamOut_ ? ::write(Fd(), p + done, count - done)
                               : ::pwrite(Fd(), p + done, count - done,
                                          static_cast<off_t>(base_) + rawPosition_ + done);
        if (r < 0 && errno == EINTR) continue;
        // A write of zero bytes counts as an error, since retrying it could loop forever.
        if (r <= 0) {
            rawPosition_ += done;
            return Fail("write", r < 0 ? errno : EIO);
        }
        done += static_cast<uint32_t>(r);
    }
    rawPosition_ += done;
    return true;
}

bool CVFile::FlushPending() {
    // While writing, index_ is the number of bytes waiting in buffer_. It is cleared before the
    // write, so a failed block is not sent again.
    if (index_ == 0) return !failed_;
    uint32_t n = index_;
    index_ = 0;
    return WriteOut(buffer_, n);
}

bool CVFile::Flush() {
    // Compressed output is refused because its buffer holds unpacked bytes; EndCompressedBlock is
    // the call for it. For a regular file the flushed bytes reach the temporary file, and the
    // target changes only in Close.
    if (!open_ || !writing_ || compressed_) return false;
    return FlushPending();
}

bool CVFile::EndCompressedBlock() {
    if (!open_ || !writing_ || !compressed_ || failed_) return false;
    return index_ == 0 || WriteCompressedBlock();
}

bool CVFile::Write(const void* source, uint32_t count) {
    if (!open_ || !writing_ || failed_) return false;
    const auto* in = static_cast<const uint8_t*>(source);
    while (count > 0) {
        if (index_ == capacity_) {
            if (compressed_) {
                // A block is compressed as a whole, so its buffer grows instead of being flushed.
                // The bound keeps the length plus kBlockCompressSlack within 32 bits when
                // WriteCompressedBlock adds them.
                if (capacity_ > UINT32_MAX - kBlockCompressSlack - kVFileCompressedGrowth ||
                    !GrowBuffer(capacity_ + kVFileCompressedGrowth))
                    return Fail("hold the data of", EFBIG);
            } else if (!FlushPending()) {
                return false;
            }
        }
        uint32_t n = capacity_ - index_;
        if (n > count) n = count;
        std::memcpy(buffer_ + index_, in, n);
        // Scrambling happens in buffer_, so the caller's data is not changed. Compressed data is
        // scrambled only after packing, in WriteCompressedBlock.
        if (!compressed_) {
            if (scrambled_ && !keepPlain_)
                key_ = Scramble(buffer_ + index_, n, key_);
            else
                key_ = AdvanceKey(key_, n);
        }
        index_ += n;
        position_ += n;
        // Overwriting earlier bytes after a Seek leaves the size alone; only writing past the end
        // raises it.
        if (position_ > size_) size_ = position_;
        in += n;
        count -= n;
    }
    return true;
}

bool CVFile::WriteByte(uint8_t value) { return Write(&value, 1); }

bool CVFile::WriteCompressedBlock() {
    uint32_t u = index_;
    // The first 12 bytes are kept for the header of marker, unpacked size and packed size, so
    // header and payload go out in one WriteOut.
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[static_cast<size_t>(u) + kBlockCompressSlack + 12]);
    if (!block) return Fail("compress", ENOMEM);
    uint32_t c = 0;
    if (!BlockCodec(kBlockActionCompress, buffer_, u, block.get() + 12, u + kBlockCompressSlack, &c))
        return Fail("compress", EINVAL);
    if (scrambled_) key_ = Scramble(block.get() + 12, c, key_);
    PutLe32(block.get(), kCompressedBlockMarker);
    PutLe32(block.get() + 4, u);
    PutLe32(block.get() + 8, c);
    index_ = 0;
    ++blocksWritten_;
    return WriteOut(block.get(), c + 12);
}

bool CVFile::Close() {
    // Closing an object that is not open succeeds, so a second call does no harm. The destructor
    // calls Close too but drops the result, so a writer that must know about failure has to call
    // it itself.
    if (!open_) {
        Release();
        return true;
    }
    bool ok = true;
    // The order matters: pending data is written, synced and closed before the rename, so the
    // target name never points at unfinished content. A compressed file with no data still gets
    // one empty block.
    if (writing_) {
        // A compressed file ends with its pending block; one whose blocks were
        // all closed already gets no empty block after them.
        ok = !failed_ &&
             (compressed_ ? (index_ == 0 && blocksWritten_ > 0) || WriteCompressedBlock() : FlushPending());
        // Some file systems report a full disk only here.
        if (ok && tempName_[0] && ::fsync(Fd()) != 0) ok = Fail("write", errno);
        if (HasFd()) {
            int r = ::close(Fd());
            // Keeps Release from closing the same descriptor again.
            handle_ = 0;
            if (r != 0 && ok) ok = Fail("close", errno);
        }
        if (tempName_[0]) {
            // Until this rename the old target is untouched, and any earlier failure only removes
            // the temporary file. If syncing the folder fails afterwards, the result is false
            // although the target already has the new content.
            if (ok && ::rename(tempName_, targetPath_) != 0) ok = Fail("replace", errno);
            if (!ok) ::unlink(tempName_);
            // The rename itself reaches the disk only with its folder.
            if (ok && !SyncFolderOf(targetPath_)) ok = Fail("sync the folder of", errno);
        }
        if (!ok) LogPrint("CVFile: \"%s\" was not written", name_);
    }
    Release();
    return ok;
}

// ---------------------------------------------------------------------------
// Formatted writers

bool CVFile::WriteFormattedV(const char* format, va_list args) {
    if (!open_ || !writing_) return false;
    // The text gathers here (formatted without printf for the common
    // conversions, its line feeds already CR LF); a byte past the limit is
    // kept so that the cut below knows whether a CR LF pair still fits.
    constexpr size_t kLimit = 1023;
    struct Gathered {
        char text[kLimit + 2];
        size_t size = 0;
    } g;
    const TextPieceWriter to{[](void* context, const char* text, size_t count) {
                                 auto* into = static_cast<Gathered*>(context);
                                 // Text beyond the array is dropped but still reported as taken,
                                 // so a long line is cut rather than failing.
                                 const size_t n = std::min(count, sizeof into->text - into->size);
                                 std::memcpy(into->text + into->size, text, n);
                                 into->size += n;
                                 return true;
                             },
                             &g};
    // Formatting uses up a va_list, so it works on a copy and leaves the caller's as it was.
    va_list ap;
    va_copy(ap, args);
    WriteFormattedLines(to, format, ap);
    va_end(ap);
    // At most kLimit bytes, and never half of the CR LF of a line feed.
    size_t o = g.size;
    // Steps through whole units, counting CR LF as one of two bytes. With CR at index 1022 the
    // pair would end at 1024, so the cut falls at 1022; with CR at 1021 it ends at exactly 1023
    // and is kept.
    if (o > kLimit) {
        o = 0;
        for (;;) {
            const size_t need = g.text[o] == '\r' && o + 1 < g.size && g.text[o + 1] == '\n' ? 2 : 1;
            if (o + need > kLimit) break;
            o += need;
        }
    }
    return Write(g.text, static_cast<uint32_t>(o));
}

bool CVFile::WriteFormatted(const char* format, ...) {
    va_list args;
    va_start(args, format);
    bool ok = WriteFormattedV(format, args);
    va_end(args);
    return ok;
}

bool CVFile::WriteMatrix(const float* m) {
    char text[512];
    // Needs 16 floats. %G keeps six significant digits, so 0.1234567 is written as 0.123457 and a
    // value read back may differ slightly.
    int n = std::snprintf(text, sizeof text, " <<%G, %G, %G, %G>, <%G, %G, %G, %G>, <%G, %G, %G, %G>, <%G, %G, %G, %G>>",
                          m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11], m[12], m[13],
                          m[14], m[15]);
    if (n < 0) return false;
    return Write(text, static_cast<uint32_t>(n < static_cast<int>(sizeof text) ? n : sizeof text - 1));
}

bool CVFile::WriteHexBytes(const uint8_t* bytes, uint32_t count) {
    // Saves hold whole ship and scene images this way: the digits come from
    // a table and go out a chunk at a time, not a formatted write a byte.
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // The bytes 0A FF give " { 0A FF }" and an empty list gives " { }".
    bool ok = Write(" {", 2);
    char chunk[3 * 256];
    for (uint32_t i = 0; i < count && ok;) {
        // Each byte becomes three characters, so 300 bytes go out as chunks of 768 and 132
        // characters.
        const uint32_t n = std::min<uint32_t>(count - i, 256);
        for (uint32_t k = 0; k < n; ++k) {
            const uint8_t b = bytes[i + k];
            chunk[3 * k] = ' ';
            chunk[3 * k + 1] = kDigits[b >> 4];
            chunk[3 * k + 2] = kDigits[b & 15];
        }
        ok = Write(chunk, 3 * n);
        i += n;
    }
    return ok && Write(" }", 2);
}

bool CVFile::WriteFlagIndices(uint32_t first, uint32_t end, const uint8_t* flags) {
    bool ok = open_ && writing_;
    // flags is indexed by the number itself, not from first, so it needs at least end entries.
    // With first 2, end 6 and flags 3 and 5 set, the output is "3 5 ;" and a line end; with none
    // set, only the semicolon and line end remain.
    for (uint32_t i = first; i < end && ok; ++i) {
        if (!flags[i]) continue;
        char text[16];
        int n = std::snprintf(text, sizeof text, "%u ", i);
        ok = Write(text, static_cast<uint32_t>(n));
    }
    return ok && Write(";\r\n", 3);
}
