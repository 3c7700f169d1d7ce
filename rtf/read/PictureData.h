/*
 * Collects one picture group piece by piece and turns it into a Picture at the end. Reader starts
 * a fresh object at each \pict, then passes in control words, hex text and raw bytes as the tokens
 * come. Nothing is judged until finish(), so size and type words may stand before or after the
 * data. Hex and binary input fill the same buffer under one size limit, and passing it sets a flag
 * that stays set, after which finish() gives a placeholder without data.
 */
#pragma once

#include "rtf/Picture.h"
#include "rtf/ReaderLimits.h"
#include "rtf/Tokenizer.h"
#include "rtf/ControlWords.h"

#include <QByteArray>

namespace pelmora::rtf::reader {

// A \pict group as it is read: its type, sizes and data.
class PictureData {
public:
    void word(const ControlWord &word, const Token &token)
    {
        // A missing parameter reads as 0, which shownSide() takes as not given: a size falls to
        // the next source, a scale to 100 percent.
        const int value = token.hasParameter ? token.parameter : 0;
        switch (word.keyword) {
        case Keyword::PictPng:
        case Keyword::PictJpeg:
        case Keyword::PictOther:
            m_kind = word.keyword == Keyword::PictPng ? PictureKind::Png
                : word.keyword == Keyword::PictJpeg   ? PictureKind::Jpeg
                                                      : PictureKind::Placeholder;
            // Kept with its number, as in "wmetafile8", so a placeholder can name its source type;
            // the metafile checks compare only the start.
            m_typeWord = token.data.toByteArray();
            if (token.hasParameter)
                m_typeWord += QByteArray::number(token.parameter);
            break;
        case Keyword::PicWidth: m_width = value; break;
        case Keyword::PicHeight: m_height = value; break;
        case Keyword::PicGoalWidth: m_goalWidth = value; break;
        case Keyword::PicGoalHeight: m_goalHeight = value; break;
        case Keyword::PicScaleX: m_scaleX = value; break;
        case Keyword::PicScaleY: m_scaleY = value; break;
        default: break;
        }
    }

    void hex(QByteArrayView text)
    {
        for (char c : text) {
            const int digit = tokenizer_detail::hexValue(c);
            if (digit < 0)
                continue; // white space between the digits
            // The first digit of a pair waits in a member, so a pair may be split between two
            // calls: '4', then '1', gives 4 << 4 | 1 = 0x41.
            if (m_highNibble < 0) {
                m_highNibble = digit;
                continue;
            }
            appendByte(char(m_highNibble << 4 | digit));
            m_highNibble = -1;
        }
    }

    void binary(QByteArrayView bytes)
    {
        // A block that would pass the limit is dropped whole, not cut.
        if (m_data.size() + bytes.size() > MaxPictureBytes) {
            m_tooLarge = true;
            return;
        }
        m_data.append(bytes);
    }

    Picture finish() const;
    bool tooLarge() const { return m_tooLarge; }

private:
    void appendByte(char byte)
    {
        if (m_data.size() >= MaxPictureBytes)
            m_tooLarge = true;
        else
            m_data.append(byte);
    }
    bool isMetafile() const
    {
        return m_typeWord.startsWith("wmetafile") || m_typeWord.startsWith("emfblip")
            || m_typeWord.startsWith("pmmetafile");
    }
    // Data that does not start as a metafile of its kind does is not one:
    // written back, it would stop other readers from opening the file.
    bool isBrokenMetafile() const
    {
        if (m_data.isEmpty())
            return false;
        if (m_typeWord.startsWith("wmetafile")) // METAHEADER: type 1 or 2, 9 words long
            return !(m_data.startsWith(QByteArrayView("\x01\x00\x09\x00", 4))
                     || m_data.startsWith(QByteArrayView("\x02\x00\x09\x00", 4)));
        if (m_typeWord.startsWith("emfblip")) // EMR_HEADER
            return !m_data.startsWith(QByteArrayView("\x01\x00\x00\x00", 4));
        // Other types have no check here, so finish() keeps their data as it came.
        return false;
    }
    // A metafile with no goal, a declared side of 2540 and scale 50 gives 2540 * 96 / 2540 * 0.5 =
    // 48 pixels.
    static qreal shownSide(int goal, int declared, qreal metafileScale, int pixels, int scale);

    PictureKind m_kind = PictureKind::Placeholder;
    QByteArray m_typeWord;
    int m_width = 0, m_height = 0;         // \picw, \pich
    int m_goalWidth = 0, m_goalHeight = 0; // twips
    int m_scaleX = 100, m_scaleY = 100;    // percent
    QByteArray m_data;
    // -1 when no digit is waiting, since 0 is a digit's value.
    int m_highNibble = -1;
    bool m_tooLarge = false;
};

} // namespace pelmora::rtf::reader
