#include "ticker/text_codes.h"

#include <iconv.h>

#include <bit>
#include <cerrno>
#include <stdexcept>

#include "ticker/glyph_table.h"

namespace ticker {
namespace {

// glibc's converter, opened once: Windows-1251 is stateless, so one
// descriptor serves every conversion. No //TRANSLIT: a transliteration would
// show a different character than the one typed; no //IGNORE: a character
// must keep its place in the text.
class Windows1251Converter {
public:
    Windows1251Converter() {
        cd_ = iconv_open("WINDOWS-1251", std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE");
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error("iconv has no conversion from UTF-16 to WINDOWS-1251");
    }
    ~Windows1251Converter() { iconv_close(cd_); }
    Windows1251Converter(const Windows1251Converter&) = delete;
    Windows1251Converter& operator=(const Windows1251Converter&) = delete;

    std::vector<std::uint8_t> convert(const QString& text) {
        std::vector<std::uint8_t> codes;
        codes.reserve(static_cast<std::size_t>(text.size()));
        const char16_t* units = reinterpret_cast<const char16_t*>(text.utf16());
        const qsizetype n = text.size();
        // Character by character: a character the code page lacks, or a
        // broken surrogate, costs only its own place.
        for (qsizetype i = 0; i < n;) {
            const bool pair = QChar::isHighSurrogate(units[i]) && i + 1 < n && QChar::isLowSurrogate(units[i + 1]);
            const qsizetype width = pair ? 2 : 1;
            codes.push_back(QChar::isSurrogate(units[i]) && !pair ? GlyphTable::kBlankCode : one(units + i, width));
            i += width;
        }
        return codes;
    }

private:
    std::uint8_t one(const char16_t* units, qsizetype width) {
        char* in = const_cast<char*>(reinterpret_cast<const char*>(units));
        std::size_t inLeft = static_cast<std::size_t>(width) * sizeof(char16_t);
        char out[4];
        char* outPtr = out;
        std::size_t outLeft = sizeof out;
        const std::size_t r = iconv(cd_, &in, &inLeft, &outPtr, &outLeft);
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // back to the initial state, whatever happened
        if (r == static_cast<std::size_t>(-1) || inLeft != 0 || outPtr - out != 1) return GlyphTable::kBlankCode;
        return static_cast<std::uint8_t>(out[0]);
    }

    iconv_t cd_;
};

}  // namespace

QString upperCased(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            const char32_t upper = QChar::toUpper(QChar::surrogateToUcs4(c, text[i + 1]));
            // The upper case of a character beyond the BMP lies beyond it too.
            const QChar pair[2] = {QChar::highSurrogate(upper), QChar::lowSurrogate(upper)};
            out.append(pair, 2);
            ++i;
        } else {
            out.append(c.toUpper());
        }
    }
    return out;
}

std::vector<std::uint8_t> windows1251Codes(const QString& text) {
    static thread_local Windows1251Converter converter;
    return converter.convert(text);
}

}  // namespace ticker
