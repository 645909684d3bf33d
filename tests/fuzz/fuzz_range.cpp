// Range headers of /data/ files: a range it accepts always lies inside the file.
#include "FuzzCheck.h"
#include "http/DataFiles.h"

#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    unsigned long long fileSize = 0;
    if (size >= 5) {
        std::memcpy(&fileSize, data, 5);
        data += 5;
        size -= 5;
    }
    const std::string header(reinterpret_cast<const char*>(data), size);
    const service::ByteRange r = service::ParseByteRange(header, fileSize);
    if (r.valid && r.satisfiable) {
        FUZZ_CHECK(r.first <= r.last);
        FUZZ_CHECK(r.last < fileSize);
    }
    return 0;
}
