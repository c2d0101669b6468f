// libFuzzer target for the reading of line 1 of a path file. It checks what
// the reader promises, not only that it survives: no CR, LF or byte 26 in the
// result; the same line as a plain byte-by-byte reading written here; nothing
// after the first line end matters; and the way the bytes are cut into reads
// changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/path_file.h"

namespace {

constexpr char kCr = 13;
constexpr char kLf = 10;
constexpr char kCtrlZ = 26;

// Line 1 as the rules state it, one byte at a time and nothing clever.
struct Reference {
    std::string Line;
    bool Ended = false;  // a line end (LF, CR LF, byte 26) was found in the data
    size_t Next = 0;     // the first byte after the line end (or the data's size)
};

Reference ReadByRules(const std::string& data) {
    Reference result;
    size_t i = 0;
    while (i < data.size()) {
        char byte = data[i];
        if (byte == kLf || byte == kCtrlZ) {
            result.Ended = true;
            result.Next = i + 1;
            return result;
        }
        if (byte == kCr) {
            if (i + 1 < data.size() && data[i + 1] == kLf) {
                result.Ended = true;
                result.Next = i + 2;
                return result;
            }
            ++i;  // a lone CR is dropped
            continue;
        }
        result.Line += byte;
        ++i;
    }
    result.Next = data.size();
    return result;
}

std::string Text(const ByteString& line) { return std::string(line.CStr(), line.Length()); }

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "line 1 property broken: %s\n", what);
    std::abort();
}

void Check(bool holds, const char* what) {
    if (!holds) Fail(what);
}

std::string CutWhole(const std::string& data) {
    ByteString line;
    Check(CutLine1(data.data(), data.size(), line), "CutLine1 ran out of memory");
    Check(line.CStr()[line.Length()] == '\0', "the line is not NUL-terminated");
    return Text(line);
}

// Feeds the data in pieces of the given sizes (the last piece takes the rest).
std::string CutInPieces(const std::string& data, const std::vector<size_t>& sizes, bool& ended) {
    Line1Reader reader;
    ByteString line;
    size_t at = 0;
    for (size_t size : sizes) {
        if (at >= data.size() || reader.Ended()) break;
        size_t piece = size < data.size() - at ? size : data.size() - at;
        reader.Feed(data.data() + at, piece, line);
        at += piece;
    }
    if (at < data.size() && !reader.Ended()) reader.Feed(data.data() + at, data.size() - at, line);
    ended = reader.Ended();
    Check(!reader.OutOfMemory(), "the reader ran out of memory");
    reader.Finish();
    Check(reader.Ended(), "Finish did not end the line");
    return Text(line);
}

uint64_t Mix(const std::string& data) {
    uint64_t hash = 1469598103934665603ull;
    for (unsigned char byte : data) hash = (hash ^ byte) * 1099511628211ull;
    return hash;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const std::string data(reinterpret_cast<const char*>(bytes), size);
    const Reference expected = ReadByRules(data);
    const std::string line = CutWhole(data);

    Check(line.find(kCr) == std::string::npos, "CR in the line");
    Check(line.find(kLf) == std::string::npos, "LF in the line");
    Check(line.find(kCtrlZ) == std::string::npos, "byte 26 in the line");
    Check(line == expected.Line, "differs from the reading by the rules");

    // Whatever follows the first line end is ignored: cut the data there, or
    // put other bytes after it.
    if (expected.Ended) {
        std::string head = data.substr(0, expected.Next);
        Check(CutWhole(head) == line, "the bytes after the line end changed it (cut off)");
        std::string other = head + std::string(data.rbegin(), data.rend()) + "\r\n\x1A";
        Check(CutWhole(other) == line, "the bytes after the line end changed it (replaced)");
    }

    // The same bytes cut into reads at points derived from the input.
    const uint64_t hash = Mix(data);
    const size_t split = size ? static_cast<size_t>(hash % (size + 1)) : 0;
    bool ended = false;
    Check(CutInPieces(data, {split}, ended) == line, "one split changed the line");
    Check(ended == expected.Ended, "one split changed whether the line ended");

    std::vector<size_t> sizes;
    for (uint64_t state = hash, total = 0; total < size; state = state * 6364136223846793005ull + 1) {
        size_t piece = 1 + static_cast<size_t>((state >> 33) % 7);
        sizes.push_back(piece);
        total += piece;
    }
    Check(CutInPieces(data, sizes, ended) == line, "small reads changed the line");
    Check(ended == expected.Ended, "small reads changed whether the line ended");

    std::vector<size_t> single(size, 1);
    Check(CutInPieces(data, single, ended) == line, "byte-by-byte reads changed the line");
    return 0;
}
