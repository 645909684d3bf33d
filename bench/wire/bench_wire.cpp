// Throughput of the scrambler and the lenient reader on about 1 MB of text.
#include "wire/Json.h"
#include "wire/Scrambler.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

namespace {

// Rows like a synchronisation payload: bare and quoted keys, Chinese texts, numbers.
std::string MakeJson(size_t targetBytes) {
    // The bare keys and the bare unit value are not valid in strict JSON, so the text exercises
    // the lenient reader.
    std::string s = "{cmmdt:[";
    // The length is tested before a row is added, so the text ends slightly above the target and
    // is never cut inside a row.
    for (int i = 0; s.size() < targetBytes; ++i) {
        if (i)
            s += ',';
        s += "{CM_ID:" + std::to_string(i) + ",\"CM_Name\":\"商品名称" + std::to_string(i) +
             "\",CM_Unit:个,\"CM_Price\":" + std::to_string(i % 1000) +
             ".25,\"UpdateDate\":\"2026-01-01 10:00:00\",tags:[true,null,\"a\\\"b\"]}";
    }
    return s + "]}";
}

// Divides the bytes of all timed rounds by the elapsed time, in units of 1024 * 1024. The untimed
// first call also leaves its result behind for the caller.
double MegabytesPerSecond(size_t bytes, int rounds, const std::function<void()>& work) {
    work(); // warm up
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
        work();
    const double secs =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return static_cast<double>(bytes) * rounds / (1024.0 * 1024.0) / secs;
}

} // namespace

int main() {
    const std::string text = MakeJson(1 << 20);
    const std::string key = "731";
    const int rounds = 10;

    std::string encoded;
    const double enc = MegabytesPerSecond(text.size(), rounds,
                                          [&] { encoded = wire::XorHexCodeUtf8(text, key, true); });
    // Decodes what the step above left in encoded, with the same key. The rate counts the hex
    // text, not the shorter original.
    std::string decoded;
    const double dec = MegabytesPerSecond(
        encoded.size(), rounds, [&] { decoded = wire::XorHexCodeUtf8(encoded, key, false); });
    size_t items = 0;
    const double parse = MegabytesPerSecond(text.size(), rounds, [&] {
        const wire::ParseResult r = wire::ParseLenient(text);
        // A failed parse leaves 0 rows, which turns into exit code 1 at the end.
        items = r.ok ? r.value["cmmdt"].size() : 0;
    });
    // Parses again in each round, so writing alone takes the difference in time: 100 MB/s for
    // parsing and 50 MB/s for both would mean 100 MB/s for writing.
    const double dump = MegabytesPerSecond(text.size(), rounds, [&] {
        const wire::ParseResult r = wire::ParseLenient(text);
        (void)wire::DumpAscii(r.value);
    });

    std::printf("input: %zu bytes of JSON text, %zu rows, %d rounds\n", text.size(), items, rounds);
    std::printf("XorHexCode encode: %8.1f MB/s (input)\n", enc);
    std::printf("XorHexCode decode: %8.1f MB/s (hex input)\n", dec);
    std::printf("ParseLenient:      %8.1f MB/s\n", parse);
    std::printf("ParseLenient+DumpAscii: %8.1f MB/s\n", dump);
    // Success needs the decoded text to equal the input and at least one row to have been read.
    return decoded == text && items > 0 ? 0 : 1;
}
