/*
 * Turns the link's requests and answers into bytes and back. A writer lays down room for the size,
 * then version and operation, then the fields its caller appends in wire order, and Frame() closes
 * it; a reader is given the payload without its size and must be asked for the same fields in the
 * same order. Reads shorten one shared view through Take(), so a caller that wants an exact
 * message finishes with AtEnd().
 */
#include "host/socket/wire_format.h"

#include <optional>
#include <utility>

#include "host/activation_token.h"
#include "kernel/codepage.h"

namespace host::socket_link {

namespace {

static_assert(kMaxActivationTokenBytes <= UINT8_MAX, "a token's byte count is one byte");

// UTF-16 to UTF-8; nullopt for a lone surrogate, which UTF-8 cannot carry.
std::optional<std::string> Utf8FromUtf16(std::u16string_view text) {
  bool loneSurrogate = false;
  std::string out = kernel::ConvertToUtf8(text, &loneSurrogate);
  if (loneSurrogate) return std::nullopt;
  return out;
}

// Well-formed UTF-8 to UTF-16; nullopt for a cut sequence, an overlong form,
// an encoded surrogate or a value beyond U+10FFFF.
std::optional<std::u16string> Utf16FromUtf8(std::string_view bytes) {
  bool malformed = false;
  std::u16string out = kernel::ConvertFromUtf8(bytes, &malformed);
  if (malformed) return std::nullopt;
  return out;
}

}  // namespace

// Needs at least four bytes; the length is not checked here. Each byte passes through uint8_t
// first, because a signed char of 0x80 or more would otherwise spread its sign over the higher
// bytes. The bytes 02 01 00 00 give 258.
uint32_t ReadLittle32(std::string_view bytes) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << (8 * i);
  return value;
}

// ---- Writing ------------------------------------------------------------------

WireWriter::WireWriter(uint8_t op) : bytes_(kFrameHeaderBytes, '\0') {
  U8(kWireVersion);
  U8(op);
}

void WireWriter::U64(uint64_t value) {
  for (int i = 0; i < 8; ++i) U8(static_cast<uint8_t>(value >> (8 * i)));
}

bool WireWriter::Text(std::u16string_view text) {
  std::optional<std::string> utf8 = Utf8FromUtf16(text);
  // Every check comes before the first append, so a refused text leaves the frame as it was. In a
  // new frame the version, the operation and the count take 4 bytes, which leaves 8188 for the
  // text.
  if (!utf8 || utf8->size() > UINT16_MAX || PayloadSize() + 2 + utf8->size() > kMaxRequestBytes) return false;
  U8(static_cast<uint8_t>(utf8->size()));
  U8(static_cast<uint8_t>(utf8->size() >> 8));
  bytes_ += *utf8;
  return true;
}

bool WireWriter::Token(std::string_view token) {
  if (!IsActivationToken(token) || PayloadSize() + 1 + token.size() > kMaxRequestBytes) return false;
  U8(static_cast<uint8_t>(token.size()));
  bytes_ += token;
  return true;
}

// Moves the buffer out, so the writer is spent afterwards. The size leaves out its own four bytes:
// a raise without a token has a payload of 2 + 8 + 1 = 11 bytes and makes a frame of 15.
std::string WireWriter::Frame() && {
  uint32_t size = static_cast<uint32_t>(PayloadSize());
  for (size_t i = 0; i < 4; ++i) bytes_[i] = static_cast<char>(size >> (8 * i));
  return std::move(bytes_);
}

// ---- Reading ------------------------------------------------------------------

bool WireReader::Opening(uint8_t* op) {
  uint8_t version = 0;
  // The operation is read only after the version matched, and any value of it passes; telling
  // known operations apart is left to the caller.
  return U8(&version) && version == kWireVersion && U8(op);
}

bool WireReader::U8(uint8_t* value) {
  std::string_view bytes;
  if (!Take(1, &bytes)) return false;
  *value = static_cast<uint8_t>(bytes[0]);
  return true;
}

bool WireReader::Flag(bool* value) {
  uint8_t byte = 0;
  // A byte above 1 is refused but already consumed. After any failed read the reader may stand in
  // the middle of a field, so the payload should be given up.
  if (!U8(&byte) || byte > 1) return false;
  *value = byte == 1;
  return true;
}

bool WireReader::U64(uint64_t* value) {
  std::string_view bytes;
  if (!Take(8, &bytes)) return false;
  *value = 0;
  // Widened to 64 bits before the shift, since the upper four bytes move by 32 to 56 bits.
  for (size_t i = 0; i < 8; ++i) *value |= static_cast<uint64_t>(static_cast<uint8_t>(bytes[i])) << (8 * i);
  return true;
}

bool WireReader::Text(std::u16string* value) {
  std::string_view size, bytes;
  if (!Take(2, &size)) return false;
  // The low byte comes first: 2C 01 is 0x012C, a text of 300 bytes.
  size_t count = static_cast<uint8_t>(size[0]) | static_cast<size_t>(static_cast<uint8_t>(size[1])) << 8;
  if (!Take(count, &bytes)) return false;
  std::optional<std::u16string> text = Utf16FromUtf8(bytes);
  if (!text) return false;
  *value = std::move(*text);
  return true;
}

bool WireReader::Token(std::string* value) {
  uint8_t count = 0;
  std::string_view bytes;
  if (!U8(&count) || !Take(count, &bytes) || !IsActivationToken(bytes)) return false;
  *value = bytes;
  return true;
}

// The one place that moves through the payload. The count is compared with what is left before
// anything is cut, so a failure consumes nothing. The result is a view into the caller's payload,
// which must outlive it.
bool WireReader::Take(size_t count, std::string_view* bytes) {
  if (count > rest_.size()) return false;
  *bytes = rest_.substr(0, count);
  rest_.remove_prefix(count);
  return true;
}

}  // namespace host::socket_link
