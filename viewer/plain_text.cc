/*
 * Renders a document as text by walking each line's markup steps and passing its glyph bytes
 * through a 256-entry table. write_plain_text builds that table from the current locale, renders
 * everything in memory, then writes it in one go, so the caller must set the locale first.
 */
#include "viewer/plain_text.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <cwchar>

#include "viewer/cp437.h"
#include "viewer/markup.h"

std::string plain_text(const ManualDocument& doc, const GlyphTable& glyphs) {
  std::string out;
  out.reserve(doc.length);
  for (int line = 0; line < line_count(doc); ++line) {
    for (int pos = line_start(doc, line);;) {
      MarkupStep step = markup_step(doc, pos);
      if (step.kind == MarkupStep::end) break;
      if (step.kind == MarkupStep::glyph) out += glyphs[step.value];
      pos = step.next;
    }
    out += '\n';
  }
  return out;
}

GlyphTable locale_glyphs() {
  GlyphTable glyphs;
  for (int b = 0; b < 256; ++b) {
    auto byte = static_cast<std::uint8_t>(b);
    char buf[MB_LEN_MAX];
    // Fresh for each byte, as a failed conversion leaves the state unspecified.
    std::mbstate_t state{};
    std::size_t n = std::wcrtomb(buf, static_cast<wchar_t>(cp437_unicode(byte)), &state);
    glyphs[b] = n == static_cast<std::size_t>(-1) ? std::string(1, cp437_ascii(byte))
                                                  : std::string(buf, n);
  }
  return glyphs;
}

bool write_plain_text(const ManualDocument& doc, std::FILE* out, std::string* error) {
  const std::string text = plain_text(doc, locale_glyphs());
  errno = 0;
  bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  // fflush stands first so that it runs even after a short write; errors on buffered bytes may
  // show only here.
  written = std::fflush(out) == 0 && written;
  if (!written || std::ferror(out)) {
    *error = errno != 0 ? std::strerror(errno) : "write error";
    return false;
  }
  return true;
}
