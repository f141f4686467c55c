// An engine movie file from outside (movies are shared between players):
// the header, the frame index, the name table, the tracks and every frame's
// object records are read with all their checks. A damaged movie must end
// in a fault with an offset inside the file; a crash, a sanitizer report,
// a read past the input or an allocation larger than it is a fault of the
// reader.
#include <cstdint>
#include <cstdlib>

#include "tactics/movie/tmoviefile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    movie::Fault fault;
    if (!movie::CheckMovieBytes(data, size, &fault) && (!fault.What || fault.Offset > size)) std::abort();
    return 0;
}
