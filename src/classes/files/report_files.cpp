#include "classes/files/report_files.h"

#include <QStringDecoder>

#include <filesystem>
#include <system_error>

#include "store/file.h"

namespace ordavo {

namespace fs = std::filesystem;

namespace {

// Counted in bytes, not letters: 128 two-byte letters already take 256.
constexpr std::size_t kNameMax = 255;

// The length of the UTF-8 sequence `lead` starts, or 0 when it starts none.
std::size_t sequenceLength(unsigned char lead) {
  // Bytes 0x80 to 0xC1 and those above 0xF4 cannot start a character in UTF-8, so they fall
  // through to 0.
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Whether the bytes at `i` start one well-formed UTF-8 character of `n` bytes.
bool wellFormed(const std::string& s, std::size_t i, std::size_t n) {
  if (n == 0 || i + n > s.size()) return false;
  if (n == 1) return true;
  // The lead byte alone proves little; the decoder also rejects wrong continuation bytes, overlong
  // forms and surrogates.
  const std::string piece = s.substr(i, n);
  QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decode(QByteArrayView(piece.data(), static_cast<qsizetype>(piece.size())));
  return !decode.hasError() && !text.isEmpty() && text.at(0) != QChar::ReplacementCharacter;
}

}  // namespace

std::string safeFileName(const std::string& name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    const auto c = static_cast<unsigned char>(name[i]);
    const std::size_t n = sequenceLength(c);
    if (!wellFormed(name, i, n)) {
      // Only one byte is given up, so reading resumes at the next possible start. A three-byte
      // character cut to two bytes becomes "__".
      out += '_';
      ++i;
      continue;
    }
    if (n == 1) {
      out += (c < 0x20 || c == 0x7F || c == '/' || c == '\\') ? '_' : static_cast<char>(c);
    } else if (n == 2 && c == 0xC2 && static_cast<unsigned char>(name[i + 1]) < 0xA0) {
      out += '_';  // C1 control characters
    } else {
      out.append(name, i, n);
    }
    i += n;
  }
  // "." and ".." name folders, and an empty name names nothing; they become "_.", "_.." and "_".
  if (out.empty() || out == "." || out == "..") out = "_" + out;
  if (out.size() <= kNameMax) return out;

  // Keep the extension; cut the stem at a character boundary.
  std::string ext;
  const std::size_t dot = out.rfind('.');
  if (dot != std::string::npos && out.size() - dot <= 16) ext = out.substr(dot);
  // A 300-byte name ending in ".xlsx" keeps 250 bytes of stem and the 5 of its extension. The loop
  // steps back while the first byte cut off is a continuation byte.
  std::size_t cut = kNameMax - ext.size();
  while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
  return out.substr(0, cut) + ext;
}

namespace {

// The folder `workDir` and the safe name of `fileName` in it; throws
// DeskError when the folder cannot take it. Then runs `put` on the
// target's path, turning a file failure into a DeskError.
QString putIntoFolder(const QString& workDir, const std::string& fileName,
                      const std::function<void(const std::string& target)>& put) {
  const std::string name = safeFileName(fileName);
  const std::string message = "Could not write " + name;
  std::error_code ec;
  const fs::path base = fs::canonical(fs::path(workDir.toStdU16String()), ec);
  if (ec) throw DeskError(message, "working folder: " + ec.message());
  if (!fs::is_directory(base, ec)) throw DeskError(message, "the working folder is not a folder");

  const fs::path target = base / fs::path(std::u8string(name.begin(), name.end()));
  try {
    put(target.string());
  } catch (const store::FileError& e) {
    throw DeskError(message, e.reason());
  }
  return QString::fromStdU16String(target.u16string());
}

}  // namespace

// What the gateway picks up or the desk opens is whole on the disk before it
// takes the name; the files are for the desk's people to open (0644).
QString writeIntoFolder(const QString& workDir, const std::string& fileName,
                        const std::function<std::string(const std::string& scratchPath)>& write) {
  return putIntoFolder(workDir, fileName, [&](const std::string& target) {
    store::file::replaceDurablyWith(target, 0644, write);
  });
}

QString writeIntoFolder(const QString& workDir, const std::string& fileName, std::string_view bytes) {
  return putIntoFolder(workDir, fileName,
                       [&](const std::string& target) { store::file::replaceDurably(target, bytes, 0644); });
}

}  // namespace ordavo
