// The dialog template walker (dialog_template.h): pure parsing of the
// template's bytes, checked against their end at every step.
#include "kernel/dialog_template.h"

#include "kernel/byte_reader.h"

namespace {

using kernel::ByteReader;

constexpr WORD kEmptyArray = 0x0000;
constexpr WORD kOrdinalArray = 0xFFFF;
constexpr size_t kItemFixedSize = 18;
constexpr WORD kExtendedVersion = 1;
constexpr WORD kExtendedSignature = 0xFFFF;

// One array, by its first word.
bool ReadArray(ByteReader& in, DlgTemplateArray& array) {
  array = {};
  array.offset = in.Offset();
  ByteReader peek = in;
  WORD first = 0;
  if (!peek.ReadWord(first)) return false;
  if (first == kEmptyArray) {
    array.form = DlgArrayForm::Empty;
    in.Skip(2);
  } else if (first == kOrdinalArray) {
    array.form = DlgArrayForm::Ordinal;
    if (!in.Skip(2) || !in.ReadWord(array.ordinal)) return false;
  } else {
    array.form = DlgArrayForm::String;
    if (!in.ReadString(array.text)) return false;
  }
  array.size = in.Offset() - array.offset;
  return true;
}

bool ReadShort(ByteReader& in, SHORT& value) {
  WORD word = 0;
  if (!in.ReadWord(word)) return false;
  value = static_cast<SHORT>(word);
  return true;
}

bool ReadHeader(ByteReader& in, DlgTemplateHeader& h) {
  if (!in.ReadDword(h.style) || !in.ReadDword(h.exStyle) || !in.ReadWord(h.itemCount) ||
      !ReadShort(in, h.x) || !ReadShort(in, h.y) || !ReadShort(in, h.cx) || !ReadShort(in, h.cy))
    return false;
  if (!ReadArray(in, h.menu) || !ReadArray(in, h.windowClass) || !ReadArray(in, h.title)) return false;
  h.hasFont = (h.style & DS_SETFONT) != 0;
  if (h.hasFont && (!in.ReadWord(h.pointSize) || !ReadArray(in, h.typeface))) return false;
  h.end = in.Offset();
  return true;
}

DlgTemplateError ReadItem(ByteReader& in, std::span<const BYTE> bytes, DlgTemplateItem& item) {
  if (!in.AlignToDword()) return DlgTemplateError::Truncated;
  item.offset = in.Offset();
  if (in.Remaining() < kItemFixedSize) return DlgTemplateError::Truncated;
  in.ReadDword(item.style);
  in.ReadDword(item.exStyle);
  ReadShort(in, item.x);
  ReadShort(in, item.y);
  ReadShort(in, item.cx);
  ReadShort(in, item.cy);
  in.ReadWord(item.id);
  if (!ReadArray(in, item.windowClass) || !ReadArray(in, item.title)) return DlgTemplateError::Truncated;

  item.creationDataSizeOffset = in.Offset();
  WORD dataSize = 0;
  if (!in.ReadWord(dataSize)) return DlgTemplateError::Truncated;
  if (dataSize == 1) return DlgTemplateError::Malformed;
  if (dataSize > 2) {
    if (!in.Skip(dataSize - 2u)) return DlgTemplateError::Truncated;
    item.creationData = bytes.subspan(item.creationDataSizeOffset + 2, dataSize - 2u);
  }
  item.end = in.Offset();
  return DlgTemplateError::None;
}

std::optional<DlgTemplate> Refuse(DlgTemplateError why, DlgTemplateError* error) {
  if (error) *error = why;
  return std::nullopt;
}

}  // namespace

std::optional<DlgTemplate> WalkDialogTemplate(const void* bytes, size_t size, DlgTemplateError* error) {
  if (error) *error = DlgTemplateError::None;
  if (!bytes) return Refuse(DlgTemplateError::Truncated, error);
  std::span<const BYTE> all(static_cast<const BYTE*>(bytes), size);
  ByteReader in(all);

  ByteReader signature = in;
  WORD version = 0;
  WORD marker = 0;
  if (signature.ReadWord(version) && signature.ReadWord(marker) && version == kExtendedVersion &&
      marker == kExtendedSignature)
    return Refuse(DlgTemplateError::Unsupported, error);

  DlgTemplate result;
  if (!ReadHeader(in, result.header)) return Refuse(DlgTemplateError::Truncated, error);
  // Every item takes at least its fixed part, so a count the bytes cannot
  // hold is refused before anything is reserved for it.
  if (result.header.itemCount > in.Remaining() / kItemFixedSize)
    return Refuse(DlgTemplateError::Truncated, error);
  result.items.resize(result.header.itemCount);
  for (DlgTemplateItem& item : result.items) {
    DlgTemplateError why = ReadItem(in, all, item);
    if (why != DlgTemplateError::None) return Refuse(why, error);
  }
  return result;
}
