#ifndef ICONGLYPH_H
#define ICONGLYPH_H

// Glyph codes of icon fonts as the widgets store them: texts such as "0xe614"
// (settings and style sheets carry them in this form) and plain integers.
// Internal to the toolkit.
#include <QString>

namespace iconglyph {

// The code point of "0x" followed by one to six hexadecimal digits; false for
// any other text and for values that are not Unicode scalar values.
bool parseCode(const QString &text, uint *code);

// The one-character text of a code point; empty when it is not a Unicode
// scalar value (negative, a surrogate, or beyond U+10FFFF).
QString textOf(qint64 code);

}  // namespace iconglyph

#endif  // ICONGLYPH_H
