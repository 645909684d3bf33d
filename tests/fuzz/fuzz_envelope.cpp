// The request envelope (scrambled user part and request, up to the first line end) and the
// reply reader.
#include "wire/Envelope.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = text.find('\n');
    const std::string user = text.substr(0, cut);
    const std::string rest = cut == std::string::npos ? std::string() : text.substr(cut + 1);
    const wire::DecodedRequest r = wire::DecodeRequest(user, rest, "731");
    if (r.ok)
        (void)wire::BuildServiceRequest(r.op, r.args);
    (void)wire::ReadReply(text);
    return 0;
}
