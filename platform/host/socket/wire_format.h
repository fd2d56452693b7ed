// The socket link's wire format: one request and one answer per
// connection. Every message is a frame: a 32-bit little-endian payload
// size, then the payload. A payload starts with the format version (1) and
// an operation byte:
//   find        0x01  text class, text title
//   find answer 0x81  u8 found (0 or 1), u64 id (0 when not found)
//   raise       0x02  u64 id, u8 with owned windows (0 or 1)
//   raise with a token
//               0x03  u64 id, u8 with owned windows (0 or 1), token
//   raise answer 0x82 u8 accepted (0 or 1), to either raise
// Numbers are little-endian; a text is a 16-bit little-endian byte count and
// that many bytes of well-formed UTF-8; a token (host/activation_token.h) an
// 8-bit byte count of 1 to 255 and that many bytes of printable ASCII
// without the space. A raise without a token goes as 0x02, as before there
// were tokens, so that copies of before and after understand each other; a
// copy of before drops a 0x03, and the caller then asks again without the
// token. A request payload is at most 8 KiB, an answer at most 16 bytes,
// and either side gives up on the other after SocketLink::kAnswerTimeout.
// The owner drops, without answering, any connection whose request is not
// exactly one of these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace host::socket_link {

constexpr uint8_t kWireVersion = 1;
constexpr uint8_t kOpFind = 0x01;
constexpr uint8_t kOpRaise = 0x02;
constexpr uint8_t kOpRaiseWithToken = 0x03;
constexpr uint8_t kOpFindAnswer = 0x81;
constexpr uint8_t kOpRaiseAnswer = 0x82;
constexpr size_t kFrameHeaderBytes = 4;
constexpr size_t kMinPayloadBytes = 2;     // version and operation
constexpr size_t kMaxRequestBytes = 8192;  // a window title of some 2700 kana still fits
constexpr size_t kMaxAnswerBytes = 16;

// The payload size of a frame header (its first four bytes).
uint32_t ReadLittle32(std::string_view bytes);

// Builds one frame: the size is filled in by Frame().
class WireWriter {
 public:
  explicit WireWriter(uint8_t op);
  void U8(uint8_t value) { bytes_ += static_cast<char>(value); }
  void U64(uint64_t value);
  // False when the text is not valid UTF-16 or does not fit a frame.
  bool Text(std::u16string_view text);
  // False when it is not a token (IsActivationToken).
  bool Token(std::string_view token);
  size_t PayloadSize() const { return bytes_.size() - kFrameHeaderBytes; }
  std::string Frame() &&;

 private:
  std::string bytes_;
};

// Reads one payload; every read is checked against its end.
class WireReader {
 public:
  explicit WireReader(std::string_view payload) : rest_(payload) {}

  // The version and the operation; false for another version of the format.
  bool Opening(uint8_t* op);
  bool U8(uint8_t* value);
  // A byte that is 0 or 1.
  bool Flag(bool* value);
  bool U64(uint64_t* value);
  // Well-formed UTF-8 of its byte count, as UTF-16.
  bool Text(std::u16string* value);
  // A token as IsActivationToken takes it, its bytes unchanged.
  bool Token(std::string* value);
  bool AtEnd() const { return rest_.empty(); }

 private:
  bool Take(size_t count, std::string_view* bytes);

  std::string_view rest_;
};

}  // namespace host::socket_link
