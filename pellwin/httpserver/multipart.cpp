#include "httpserver/multipart.h"

#include <openssl/rand.h>

#include <array>

namespace pellwin::httpserver {

MultipartWriter::MultipartWriter(StreamWriter& out, std::string boundary)
    : out_(out), boundary_(std::move(boundary)) {}

MultipartWriter::~MultipartWriter() { (void)Close(); }

std::string MultipartWriter::RandomBoundary() {
    std::array<unsigned char, 30> raw{};
    if (RAND_bytes(raw.data(), static_cast<int>(raw.size())) != 1) return {};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(raw.size() * 2);
    for (unsigned char b : raw) {
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 0x0F]);
    }
    return out;
}

Status MultipartWriter::WritePart(const HeaderList& headers, std::string_view body) {
    if (closed_) return Error("multipart: writer closed");
    std::string head = first_ ? "--" : "\r\n--";
    first_ = false;
    head += boundary_ + "\r\n";
    for (const auto& [name, value] : headers) head += name + ": " + value + "\r\n";
    head += "\r\n";
    if (auto s = out_.Write(head); !s) return s;
    return out_.Write(body);
}

Status MultipartWriter::Close() {
    if (closed_) return Ok();
    closed_ = true;
    return out_.Write("\r\n--" + boundary_ + "--\r\n");
}

}  // namespace pellwin::httpserver
