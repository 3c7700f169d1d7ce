// Frames and shapes: what places text or a picture elsewhere on the page.
// A paragraph in a frame is read as any other, its frame's words kept for
// the writer; a shape (\shp) is shown as its picture, its stand-in's, or a
// placeholder of its box, and kept whole.

#include "rtf/read/Reader.h"

#include "rtf/ContentSink.h"

#include <string_view>

namespace pelmora::rtf::reader {

namespace {

// Words that say one thing (the horizontal place, the vertical anchor...)
// share a group: a later one replaces an earlier one. The others are each
// their own. (\wrapdefault, which Word gives every paragraph, says
// nothing and is not kept.)
int frameWordGroup(std::string_view name)
{
    static constexpr std::pair<std::string_view, int> Groups[] = {
        {"posx", 1},   {"posnegx", 1}, {"posxc", 1},   {"posxi", 1},      {"posxo", 1},      {"posxl", 1},
        {"posxr", 1},  {"posy", 2},    {"posnegy", 2}, {"posyc", 2},      {"posyt", 2},      {"posyb", 2},
        {"posyil", 2}, {"posyin", 2},  {"posyout", 2}, {"phmrg", 3},      {"phpg", 3},       {"phcol", 3},
        {"pvmrg", 4},  {"pvpg", 4},    {"pvpara", 4},  {"wraparound", 5}, {"wraptight", 5},
        {"wrapthrough", 5}, {"frmtxlrtb", 6}, {"frmtxtbrl", 6}, {"frmtxbtlr", 6}, {"frmtxlrtbv", 6}, {"frmtxtbrlv", 6},
    };
    for (const auto &[word, group] : Groups) {
        if (word == name)
            return group;
    }
    return 0;
}

// The name of the word `words` holds at `start` (just past its backslash),
// and where the next one starts.
std::string_view wordNameAt(const QByteArray &words, qsizetype start, qsizetype &next)
{
    qsizetype end = start;
    while (end < words.size() && words[end] >= 'a' && words[end] <= 'z')
        ++end;
    next = words.indexOf('\\', end);
    if (next < 0)
        next = words.size();
    return std::string_view(words.constData() + start, size_t(end - start));
}

bool sameFrameWord(std::string_view a, std::string_view b)
{
    const int group = frameWordGroup(a);
    return a == b || (group != 0 && group == frameWordGroup(b));
}

// The box \shpleft, \shptop, \shpright and \shpbottom give a shape, in
// pixels; the first of each counts.
QSizeF shapeBox(QByteArrayView group)
{
    std::optional<int> left, top, right, bottom;
    Tokenizer tokens(group);
    for (Token token = tokens.next(); token.kind != Token::Kind::End; token = tokens.next()) {
        if (token.kind != Token::Kind::ControlWord || !token.hasParameter)
            continue;
        std::optional<int> *side = token.data == "shpleft" ? &left
            : token.data == "shptop"                       ? &top
            : token.data == "shpright"                     ? &right
            : token.data == "shpbottom"                    ? &bottom
                                                           : nullptr;
        if (side && !*side)
            *side = qBound(-MaxIndentTwips, token.parameter, MaxIndentTwips);
    }
    const auto side = [](const std::optional<int> &from, const std::optional<int> &to) {
        const int twips = from && to ? *to - *from : 0;
        return twips > 0 ? qMin(twips / TwipsPerPixel, MaxShownPixels) : 32.0;
    };
    return QSizeF(side(left, right), side(top, bottom));
}

} // namespace

// A frame word of the paragraph: the frame's words so far with it (in
// place of one saying the same), each set of words kept once.
void Reader::frameWord(const Token &token)
{
    const int frame = current().frame;
    const QByteArray &before = frame != 0 ? m_frames[size_t(frame - 1)] : QByteArray();
    const std::string_view name(token.data.data(), size_t(token.data.size()));
    QByteArray words;
    for (qsizetype at = before.indexOf('\\'), next = 0; at >= 0 && at < before.size(); at = next) {
        if (!sameFrameWord(wordNameAt(before, at + 1, next), name))
            words += before.mid(at, next - at);
    }
    words += '\\' + token.data.toByteArray();
    if (token.hasParameter)
        words += QByteArray::number(token.parameter);
    int &number = m_frameNumbers[words];
    if (number == 0) {
        if (keptSize() + words.size() > MaxKeptBytes) {
            m_frameNumbers.remove(words);
            qCDebug(lcRtfRead) << "frame words past the kept bytes' bound at byte" << m_tokens.offset() << ": dropped";
            return;
        }
        m_framesKept += words.size();
        m_frames.push_back(words);
        number = int(m_frames.size());
    }
    if (number != frame)
        state().frame = number;
}

// \shp or \shpgrp in the text: read for its picture, and kept from here.
void Reader::beginShape(const Token &token)
{
    const State &s = current();
    const bool kept = s.destination == Destination::Body && m_shapeDepth == 0 && m_groups.depth() >= 2
        && !s.chars.has(CharProps::Hidden) && !s.inListText && !token.data.isEmpty();
    openPictureDestination(Keyword::Shape);
    if (!kept)
        return;
    m_shapeStart = token.data.data() - m_data.data() - 1;
    m_shapeDepth = m_groups.depth();
    m_shapePicture.reset();
}

// The kept shape's stand-in puts text in the document: it shows as other
// readers without shapes show it, and the shape is not kept.
void Reader::showShapeStandIn()
{
    m_shapeDepth = 0;
    if (auto held = std::exchange(m_shapePicture, std::nullopt)) {
        beginAppend();
        flushRun();
        m_sink.insertPicture(held->first, held->second);
    }
}

// The kept shape's group has closed: its picture, or a placeholder of its
// box, goes into the text with the group.
void Reader::finishShape()
{
    m_shapeDepth = 0;
    std::optional<std::pair<Picture, QTextCharFormat>> held = std::exchange(m_shapePicture, std::nullopt);
    const QByteArrayView group = m_data.sliced(m_shapeStart, m_tokens.offset() - m_shapeStart);
    const bool fits = keptSize() + group.size() + 1 <= MaxKeptBytes;
    if (!held) {
        if (!fits || m_pictures >= MaxPictures)
            return;
        ++m_pictures;
        Picture placeholder;
        placeholder.shown = shapeBox(group);
        held.emplace(placeholder, m_charFormats.format(current().chars.western()));
    }
    QTextCharFormat &format = held->second;
    if (fits) {
        QByteArray shape;
        shape.reserve(group.size() + 1);
        shape += '{';
        shape += group;
        m_shapesKept += shape.size();
        format.setProperty(ShapeProperty, shape);
        format.setProperty(ShapeHashProperty, int(qHash(shape)));
        KeptTables tables;
        QSet<qint64> seen;
        addTables(group, tables, seen);
        if (!tables.isEmpty())
            format.setProperty(ShapeTablesProperty, QVariant::fromValue(tables));
    } else {
        qCDebug(lcRtfRead) << "a shape past the kept bytes' bound at byte" << m_tokens.offset() << ": its picture alone";
    }
    beginAppend();
    flushRun();
    m_sink.insertPicture(held->first, format);
}

} // namespace pelmora::rtf::reader
