// The block decoder on any bytes: the first 3 bytes are the stated size
// (20 bits used, up to 1 MiB), the rest is the block. The output buffer has exactly the
// stated size, so any write past it is a sanitizer report. The decoder must
// give the frozen reference decoder's verdict, length and bytes. The input
// is also compressed: the stream must be the reference compressor's bytes
// (the format fixes it) and must come back unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "basic/files/codec.h"
#include "codec_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || size > (1u << 24)) return 0;
    uint32_t stated =
        (data[0] | (static_cast<uint32_t>(data[1]) << 8) | (static_cast<uint32_t>(data[2]) << 16)) & 0xFFFFF;
    const uint8_t* block = data + 3;
    auto length = static_cast<uint32_t>(size - 3);
    static BlockCodecWork work;
    static BlockCodecWork refWork;

    std::unique_ptr<uint8_t[]> out(new uint8_t[stated ? stated : 1]);
    std::unique_ptr<uint8_t[]> refOut(new uint8_t[stated ? stated : 1]);
    uint32_t produced = 0, refProduced = 0;
    bool ok = BlockDecompress(work, block, length, out.get(), stated, &produced);
    bool refOk = codec_reference::Decompress(refWork, block, length, refOut.get(), stated, &refProduced);
    if (produced > stated) std::abort();
    if (ok != refOk || produced != refProduced || std::memcmp(out.get(), refOut.get(), produced) != 0) std::abort();

    std::unique_ptr<uint8_t[]> packed(new uint8_t[length + kBlockCompressSlack]);
    std::unique_ptr<uint8_t[]> refPacked(new uint8_t[length + kBlockCompressSlack]);
    uint32_t n = BlockCompress(work, block, length, packed.get());
    if (n > length + 32) std::abort();
    if (codec_reference::Compress(refWork, block, length, refPacked.get()) != n ||
        std::memcmp(packed.get(), refPacked.get(), n) != 0)
        std::abort();
    std::unique_ptr<uint8_t[]> back(new uint8_t[length ? length : 1]);
    if (!BlockDecompress(work, packed.get(), n, back.get(), length, &produced) || produced != length ||
        std::memcmp(back.get(), block, length) != 0)
        std::abort();
    return 0;
}
