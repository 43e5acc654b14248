/*
 * Splits an INI file into lines that hold both the decoded text and the original bytes, and edits
 * them in place. load() feeds setData(), which settles the encoding before it splits, since
 * decode() and encode() depend on it. Lookups and edits search the text, while data() joins the
 * raw bytes, so untouched lines come back unchanged. save() writes that result only after
 * readsBackAsWritten() agrees.
 */
#include "util/IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>

#include "util/TextFile.h"

namespace {

// Views, not copies: a file is searched line by line for every key read or written.
bool isComment(QStringView trimmed) {
    return trimmed.startsWith(u';') || trimmed.startsWith(u'#');
}

std::optional<QStringView> sectionName(QStringView trimmed) {
    // A lone "[" fails the second test, so at least two characters are left to slice. "[ Main ]"
    // gives "Main".
    if (trimmed.startsWith(u'[') && trimmed.endsWith(u']'))
        return trimmed.sliced(1, trimmed.size() - 2).trimmed();
    return std::nullopt;
}

bool isUtf16(IniFile::Encoding encoding) {
    return encoding == IniFile::Encoding::Utf16LE || encoding == IniFile::Encoding::Utf16BE;
}

}  // namespace

bool IniFile::load(const QString& path, QString* error) {
    // Emptied before the file is looked at, so a missing or unreadable file does not leave the
    // lines of an earlier load.
    setData(QByteArray());
    QFile file(path);
    if (!file.exists()) return true;
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = file.errorString();
        return false;
    }
    setData(file.readAll());
    return true;
}

namespace {

bool IsNonAsciiUtf8(const QByteArray& data) {
    // Plain ASCII counts as no sign of UTF-8: setData() then settles on Windows-1252, and text set
    // later is encoded that way.
    if (std::all_of(data.begin(), data.end(), [](char c) { return uchar(c) < 0x80; })) return false;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Only the error state matters, but the decoder runs lazily: converting its result to a
    // QString does the work. Stateless makes a sequence cut off at the end count as an error too.
    [[maybe_unused]] const QString text = utf8(data);
    return !utf8.hasError();
}

}  // namespace

void IniFile::setData(const QByteArray& data) {
    lines_.clear();
    newEol_.clear();
    tail_.clear();
    if (data.startsWith("\xEF\xBB\xBF")) {
        encoding_ = Encoding::Utf8;
        bom_ = data.left(3);
    } else if (data.startsWith("\xFF\xFE")) {
        encoding_ = Encoding::Utf16LE;
        bom_ = data.left(2);
    } else if (data.startsWith("\xFE\xFF")) {
        encoding_ = Encoding::Utf16BE;
        bom_ = data.left(2);
    } else {
        // Without a mark: Debian's editors save UTF-8, Windows' Notepad of old its code page. Bytes
        // beyond ASCII that form valid UTF-8 are hardly ever meant as Windows-1252 ("Ã¼" for "ü").
        bom_.clear();
        encoding_ = IsNonAsciiUtf8(data) ? Encoding::Utf8 : Encoding::Windows1252;
    }

    QByteArray body = data.mid(bom_.size());
    const qsizetype unitSize = isUtf16(encoding_) ? 2 : 1;
    // Seven bytes after a UTF-16 mark make three units and one spare byte. The spare is set aside
    // so that unit() reads whole pairs, and data() puts it back at the end.
    if (body.size() % unitSize != 0) {
        tail_ = body.right(1);
        body.chop(1);
    }
    // Reads the i-th code unit, not byte: in UTF-16 the character U+010A contains the byte 0x0A
    // without being a line break.
    const auto unit = [&](qsizetype i) -> char16_t {
        const auto* const b = reinterpret_cast<const uint8_t*>(body.constData()) + i * unitSize;
        if (encoding_ == Encoding::Utf16LE) return char16_t(b[0] | b[1] << 8);
        if (encoding_ == Encoding::Utf16BE) return char16_t(b[0] << 8 | b[1]);
        return b[0];
    };
    // A line break byte never occurs inside a UTF-8 sequence, and UTF-16 is scanned by unit.
    const qsizetype units = body.size() / unitSize;
    // The three line breaks are shared by every line that has them rather than copied per line.
    const QByteArray lf = encode(QStringLiteral("\n")), cr = encode(QStringLiteral("\r")),
                     crLf = encode(QStringLiteral("\r\n"));
    // An upper bound: CRLF is counted twice, and the extra one is for a last line without a break.
    lines_.reserve(body.count('\n') + body.count('\r') + 1);
    qsizetype start = 0;
    for (qsizetype i = 0; i < units; ++i) {
        const char16_t c = unit(i);
        if (c != u'\n' && c != u'\r') continue;
        // For "a\r\nb" the CR at 1 sees the LF at 2: the line "a" gets the pair as its break, i
        // moves on to 2 and start becomes 3. Without that skip the LF would add an empty line.
        const bool crlf = c == u'\r' && i + 1 < units && unit(i + 1) == u'\n';
        Line line;
        line.raw = body.mid(start * unitSize, (i - start) * unitSize);
        line.text = decode(line.raw);
        line.eol = crlf ? crLf : c == u'\r' ? cr : lf;
        if (newEol_.isEmpty()) newEol_ = line.eol;
        lines_.append(std::move(line));
        if (crlf) ++i;
        start = i + 1;
    }
    // What follows the last break becomes a line with an empty eol. A file that ends in a break
    // gets no extra empty line.
    if (start < units) {
        Line line;
        line.raw = body.mid(start * unitSize);
        line.text = decode(line.raw);
        lines_.append(std::move(line));
    }
    if (newEol_.isEmpty()) newEol_ = encode(QStringLiteral("\n"));
}

QByteArray IniFile::data() const {
    qsizetype size = bom_.size() + tail_.size();
    for (const Line& line : lines_) size += line.raw.size() + line.eol.size();
    QByteArray out;
    out.reserve(size);
    out += bom_;
    for (const Line& line : lines_) {
        out += line.raw;
        out += line.eol;
    }
    return out += tail_;
}

QList<QByteArray> IniFile::lines() const {
    QList<QByteArray> out;
    out.reserve(lines_.size());
    for (const Line& line : lines_) out.append(line.raw + line.eol);
    return out;
}

QString IniFile::decode(const QByteArray& raw) const {
    switch (encoding_) {
        case Encoding::Windows1252:
            return FromWindows1252(raw);
        case Encoding::Utf8:
            return QString::fromUtf8(raw);
        case Encoding::Utf16LE:
        case Encoding::Utf16BE:
            break;
    }
    // The length is even, because setData() cuts lines at whole units. Surrogate pairs need no
    // care: both halves are copied as they are.
    QString text(raw.size() / 2, Qt::Uninitialized);
    const auto* const b = reinterpret_cast<const uint8_t*>(raw.constData());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const uint8_t first = b[2 * i], second = b[2 * i + 1];
        text[i] = QChar(encoding_ == Encoding::Utf16LE ? char16_t(first | second << 8)
                                                       : char16_t(first << 8 | second));
    }
    return text;
}

QByteArray IniFile::encode(const QString& text) const {
    switch (encoding_) {
        case Encoding::Windows1252:
            return ToWindows1252(text);
        case Encoding::Utf8:
            return text.toUtf8();
        case Encoding::Utf16LE:
        case Encoding::Utf16BE:
            break;
    }
    QByteArray raw(text.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Split by shifts, so the byte order in the file does not depend on the machine's own.
        const char16_t c = text[i].unicode();
        const char high = char(c >> 8), low = char(c & 0xFF);
        raw[2 * i] = encoding_ == Encoding::Utf16LE ? low : high;
        raw[2 * i + 1] = encoding_ == Encoding::Utf16LE ? high : low;
    }
    return raw;
}

void IniFile::insertLine(int index, const QString& text) {
    // A last line without a line break gets one before anything is added after it.
    if (index == lines_.size() && !lines_.isEmpty() && lines_.last().eol.isEmpty())
        lines_.last().eol = newEol_;
    // Text and raw bytes are stored together, and the new line has a break even when it is the
    // last.
    lines_.insert(index, Line{text, encode(text), newEol_});
}

int IniFile::findSection(const QString& section) const {
    for (int i = 0; i < lines_.size(); ++i) {
        const auto name = sectionName(QStringView(lines_[i].text).trimmed());
        // The first section of that name wins; value() and setValue() do not look into a later one
        // with the same name.
        if (name && name->compare(section, Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
}

std::optional<QString> IniFile::value(const QString& section, const QString& key) const {
    const int start = findSection(section);
    if (start < 0) return std::nullopt;
    for (int i = start + 1; i < lines_.size(); ++i) {
        const QStringView trimmed = QStringView(lines_[i].text).trimmed();
        if (sectionName(trimmed)) break;
        if (trimmed.isEmpty() || isComment(trimmed)) continue;
        // The first equals sign divides the line, so "a=b=c" has the value "b=c". A key with
        // nothing after the sign yields an empty string, not nullopt.
        const qsizetype eq = trimmed.indexOf(u'=');
        if (eq < 0) continue;
        if (trimmed.first(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return trimmed.sliced(eq + 1).trimmed().toString();
    }
    return std::nullopt;
}

void IniFile::setValue(const QString& section, const QString& key, const QString& value) {
    int start = findSection(section);
    if (start < 0) {
        insertLine(int(lines_.size()), QLatin1Char('[') + section + QLatin1Char(']'));
        // The size is taken again, since the header just added has moved the end by one.
        insertLine(int(lines_.size()), key + QLatin1Char('=') + value);
        return;
    }
    int insertAt = start + 1;
    for (int i = start + 1; i < lines_.size(); ++i) {
        const QStringView trimmed = QStringView(lines_[i].text).trimmed();
        if (sectionName(trimmed)) break;
        if (trimmed.isEmpty() || isComment(trimmed)) continue;
        // Moves past each line that is neither blank nor a comment, so a new key goes before the
        // blanks and comments that close the section. With the header at 0, a key at 1 and a blank
        // at 2, it is inserted at 2.
        insertAt = i + 1;
        const qsizetype eq = trimmed.indexOf(u'=');
        if (eq >= 0 && trimmed.first(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0) {
            // Keep the key's spelling and the blanks the user put around the value.
            Line& line = lines_[i];
            // Positions are counted in the untrimmed text. Setting "Port = 80 " to 81 finds the
            // value from 7 up to 9 and gives "Port = 81 ".
            qsizetype valueStart = line.text.indexOf(QLatin1Char('=')) + 1;
            while (valueStart < line.text.size() && line.text[valueStart].isSpace()) ++valueStart;
            qsizetype valueEnd = line.text.size();
            while (valueEnd > valueStart && line.text[valueEnd - 1].isSpace()) --valueEnd;
            if (QStringView(line.text).sliced(valueStart, valueEnd - valueStart) == value) return;
            line.text = line.text.left(valueStart) + value + line.text.mid(valueEnd);
            // Both forms must change together: value() reads the text, data() writes the raw
            // bytes.
            line.raw = encode(line.text);
            return;
        }
    }
    insertLine(insertAt, key + QLatin1Char('=') + value);
}

bool IniFile::readsBackAsWritten() const {
    if (!bom_.isEmpty()) return true;
    const QByteArray bytes = data();
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; }))
        return true;  // plain ASCII reads the same in either encoding
    // Repeats the choice setData() makes without a mark. An ASCII file given "ü" holds the byte
    // FC, which is not valid UTF-8, so it stays Windows-1252 and passes. Given "Ã¼" it holds C3
    // BC, which would be read as "ü", so it fails.
    return (IsNonAsciiUtf8(bytes) ? Encoding::Utf8 : Encoding::Windows1252) == encoding_;
}

bool IniFile::save(const QString& path, QString* error) const {
    if (!readsBackAsWritten()) {
        if (error)
            *error = QStringLiteral(
                "its lines are partly UTF-8 and partly Windows-1252, and written back they would "
                "read differently; save the file in one encoding");
        return false;
    }
    // Replaced in one step, which would give the new file the default mode: it keeps its own.
    const QFileInfo before(path);
    // Looked up before the write, because afterwards the path leads to the new file. A file that
    // did not exist keeps the mode it is created with.
    const bool existed = before.isFile();
    const QFileDevice::Permissions mode =
        existed ? before.permissions() : QFileDevice::Permissions();
    if (!WriteFileAtomically(path, data(), error)) return false;
    if (existed) QFile::setPermissions(path, mode);
    return true;
}

std::optional<bool> IniBoolean(const QString& text) {
    bool isNumber = false;
    // Numbers are tried first and in the C locale: "0.0" is false, "-1" is true, and "1,5" is no
    // number and ends as nullopt.
    const double number = text.toDouble(&isNumber);
    if (isNumber) return number != 0.0;
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return true;
    if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return false;
    return std::nullopt;
}
